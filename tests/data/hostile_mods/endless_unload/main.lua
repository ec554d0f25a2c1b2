function on_unload() while true do end end
