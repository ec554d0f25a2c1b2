os.execute("touch written_by_a_mod.txt")
