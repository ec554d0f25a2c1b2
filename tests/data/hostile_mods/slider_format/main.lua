value = 0.5
function on_draw()
  ui.begin_window("format")
  value = ui.slider_float("s", value, 0, 1, "%s%n")
  ui.end_window()
end
