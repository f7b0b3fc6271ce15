local s = string.rep("a", 100) return loadstring(s)
