print("x")
local t = {} for i = 1, 10 do t[i] = i end
