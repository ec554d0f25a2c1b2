function on_load() error("boom in on_load") end
