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
