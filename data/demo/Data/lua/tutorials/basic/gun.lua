-- The hoist lesson: a friendly launch comes alongside the towed gun with its hook over the gun's
-- top; the ride-transport key (Y) hangs the gun from the hook.
game.LoadLib("vehicle")

lesson = {}

-- The launch is placed relative to the gun: its hook hangs 3.5 m behind its origin, 2.3 m above
-- it, so the launch lies 3.5 m ahead of the gun and low enough that the hook is just over the top
-- of the gun.
local launchAt = {0, 3.5, -1.1}
local launch = nil

function lesson.start(h)
  say("Hoist lesson. A launch will lower its hook over your gun.")
  on(tutorial.TUT_EVENT_UPDATE, "arrive")
  return 0
end

-- On the first update with the gun in the world the launch arrives.
function lesson.arrive(h)
  local gun = vehicle.vehPlayerVehicle()
  if launch or not gun then
    return 1
  end
  launch = vehicle.vehmainAddSTO("Harbour_Launch", launchAt[1], launchAt[2], launchAt[3], 0, true)
  say("The launch's hook is over your gun. Press Y to be lifted.")
  tm:RemoveHandler("arrive")
  return 0
end

on(tutorial.TUT_EVENT_START, "start")
