function on_draw() ui.begin_window("left open"); ui.text("x") end
