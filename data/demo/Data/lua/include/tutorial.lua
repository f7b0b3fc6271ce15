-- Runs before every tutorial script: opens the tutorial package and offers the running manager.
game.LoadLib("tutorial")

tm = tutorial.TutorialManager:GetInstance()

-- Registers `fn` (a function of the table `lesson`) for an event under a name of its own.
function on(event, fn, name)
  return tm:AddHandler(event, "lesson." .. fn, name or fn)
end

-- Marks a lesson of the running tutorial complete and ends the tutorial at the next update.
function finish(tutorialName, lessonIndex)
  tm:SetComplete(tutorialName, lessonIndex, true)
  tm:Stop()
end

-- The display name of the key bound to a control function in a category's key map (-1: the
-- category of the function), or the function's own name when nothing is bound.
function keyName(category, code)
  game.LoadLib("input")
  local key = input.qx3imapGetFuncKeyname(category, -1, code, 0)
  if key == nil or key == "" then
    -- An axis function's keys sit in its "+" cell (10): the key that drives it up.
    key = input.qx3imapGetFuncKeyname(category, -1, code, 10)
  end
  if key == nil or key == "" then
    return input.qx3GetFuncName(code)
  end
  return key
end
