-- The tow lesson: a friendly lorry backs up to the towed gun with its tow hitch at the gun's
-- trail; the tow-bar key (T) hitches the gun and the lorry drives off with it in tow; the key
-- again lets the gun go.
game.LoadLib("vehicle")

lesson = {}

-- The gun is turned to face south, the eye at the end of its trail 2.7 m behind its origin; the
-- lorry faces north with its hitch 3.1 m behind its own origin, so it stands 5.8 m north of the gun,
-- on the open side of the spawn hangar (its middle, where the gun may stand, has the capture table
-- to the south).
local lorryAt = {0, 5.8, 0}
local lorry = nil
local hitched = false

function lesson.start(h)
  say("Tow lesson. A lorry will back up to your gun's trail.")
  on(tutorial.TUT_EVENT_UPDATE, "arrive")
  return 0
end

-- On the first update with the gun in the world the lorry arrives.
function lesson.arrive(h)
  local gun = vehicle.vehPlayerVehicle()
  if lorry or not gun then
    return 1
  end
  gun:SetYaw(3.14159265)
  lorry = vehicle.vehmainAddSTO("Carrier_Lorry", lorryAt[1], lorryAt[2], lorryAt[3], 0, true)
  tm:RemoveHandler("arrive")
  on(tutorial.TUT_EVENT_UPDATE, "settle")
  return 0
end

-- The lorry's model (and its hitch) stands in the world from the frame after it was added: the
-- lesson waits a few frames before it asks for the tow-bar key.
local settling = 0
function lesson.settle(h)
  settling = settling + 1
  if settling < 10 then
    return 1
  end
  say("The lorry's hitch is at your trail. Press T to hitch the gun.")
  tm:RemoveHandler("settle")
  on(tutorial.TUT_EVENT_INPUT, "towbar")
  return 0
end

-- The tow-bar key (action 14; its event comes before the action itself): the first press sets the
-- lorry off north at 3 m/s with the gun, the second stops it and ends the lesson.
function lesson.towbar(h, code, value)
  if code ~= 14 or not lorry then
    return 1
  end
  if not hitched then
    hitched = true
    vehicle.vehmainDriveSTO(lorry, 0, 3, 0)
    say("The lorry drives off with your gun in tow. Press T to let go.")
    return 1
  end
  vehicle.vehmainDriveSTO(lorry, 0, 0, 0)
  say("Let go. Tow lesson complete.")
  finish("basic.tow", 0)
  return 0
end

on(tutorial.TUT_EVENT_START, "start")
