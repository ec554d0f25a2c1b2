frames = 0
function on_frame() frames = frames + 1 end
function on_draw() ui.draw_text(10, 10, "still here") end
