local s = string.rep("x", 2^40)
