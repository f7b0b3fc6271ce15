-- The first infantry lesson: greets the player, waits for the map key, then completes.
-- The input package names the player's map key, the map package frees the map key, the ui
-- package sets the screen shown after the lesson, the fp package names the soldier's stance.
game.LoadLib("input")
game.LoadLib("ui")
game.LoadLib("map")
game.LoadLib("fp")

lesson = {}

function lesson.start(h)
  map.uiMapLock(false)  -- the map key must work for this lesson
  say("Welcome, soldier. Press " .. keyName(-1, CONTROL_MAP_TOGGLE) .. " to see where you are.")
  return 0
end

function lesson.input(h, code, value)
  if code == CONTROL_MAP_TOGGLE and value ~= 0 then
    say("Good: that is the map. Lesson complete.")
    ui.uiSetDespawnUI("offline")  -- back to the offline screen after the lesson
    finish("basic.infantry", 0)
    return 0
  end
  return 1  -- keep waiting
end

-- The soldier's stance changed (standing, crouching, lying).
function lesson.pose(h, pose)
  say("Stance " .. tostring(pose) .. (fp.fpFPSIsProne() ~= 0 and ", lying down." or "."))
  return 1
end

on(tutorial.TUT_EVENT_START, "start")
on(tutorial.TUT_EVENT_FPS_POSE, "pose")
on(tutorial.TUT_EVENT_INPUT, "input")
