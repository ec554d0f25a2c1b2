function on_frame() error("boom in on_frame") end
