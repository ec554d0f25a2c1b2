package.loadlib("libc.so.6", "puts")
