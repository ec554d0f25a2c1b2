function on_draw() ui.begin_window("erring"); error("boom inside a window") end
