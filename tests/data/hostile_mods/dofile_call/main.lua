dofile("main.lua")
