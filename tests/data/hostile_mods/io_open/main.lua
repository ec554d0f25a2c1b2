local f = io.open("written_by_a_mod.txt", "w")
