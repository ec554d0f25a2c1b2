marker = 1
