function on_draw() ui.end_window() end
