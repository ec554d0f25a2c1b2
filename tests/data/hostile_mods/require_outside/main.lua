package.path = "../?.lua;/tmp/?.lua"
require("outside")
