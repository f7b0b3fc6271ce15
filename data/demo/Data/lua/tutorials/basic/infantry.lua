-- The first infantry lesson: greets the player, waits for the map key, then completes.
lesson = {}

function lesson.start(h)
  say("Welcome, soldier. Press the map key to see where you are.")
  return 0
end

function lesson.input(h, code, value)
  if code == CONTROL_MAP_TOGGLE and value ~= 0 then
    say("Good: that is the map. Lesson complete.")
    finish("basic.infantry", 0)
    return 0
  end
  return 1  -- keep waiting
end

on(tutorial.TUT_EVENT_START, "start")
on(tutorial.TUT_EVENT_INPUT, "input")
