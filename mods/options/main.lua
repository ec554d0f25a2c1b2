-- Options kept in `config`: the table is saved to settings.json whenever a widget changes it
-- and comes back when the mod starts again.
config.show = config.show ~= false
config.opacity = config.opacity or 0.8
config.corner = config.corner or 1
config.greeting = config.greeting or "Hello from a mod"

local corners = {"Top left", "Top right", "Bottom left", "Bottom right"}

function on_load()
  gv.log("started with greeting", config.greeting)
end

function on_draw()
  if not config.show then return end
  local x, y, w, h = gv.view()
  local px = (config.corner == 2 or config.corner == 4) and x + w - 220 or x + 20
  local py = (config.corner >= 3) and y + h - 60 or y + 40
  ui.draw_rect(px - 6, py - 4, 212, 30, 0, 0, 0, config.opacity * 0.6)
  ui.draw_text(px, py, config.greeting, 1, 1, 1, config.opacity)
end

function on_settings()
  config.show = ui.checkbox("Show the greeting", config.show)
  config.opacity = ui.slider_float("Opacity", config.opacity, 0.1, 1.0)
  config.corner = ui.combo("Corner", config.corner, corners)
  ui.tooltip("Where the greeting sits on the picture")
end
