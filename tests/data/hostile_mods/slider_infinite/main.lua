function on_draw() ui.slider_float("s", 0.5, -math.huge, math.huge) end
