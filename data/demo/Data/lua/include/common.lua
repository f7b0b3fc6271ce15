-- Runs first in every Lua state of the game: small helpers all scripts share.

-- Control function codes the demo scripts wait for.
CONTROL_MAP_TOGGLE = 768
CONTROL_MAP_INPUT = 518

-- Shows a line in the chat window.
function say(text)
  print(tostring(text))
end

-- A table of the arguments, for handlers that take a variable number of values.
function pack(...)
  return { n = select("#", ...), ... }
end
