-- The first flying lesson: start the engine, open the throttle, take off, climb away and fire.
-- What the rounds hit is named from the terrain object, its world object and its strategic object.
game.LoadLib("input")
game.LoadLib("vehicle")
game.LoadLib("player")
game.LoadLib("terrain")
game.LoadLib("ob")
game.LoadLib("strat")
game.LoadLib("ui")

lesson = {}
local AIR = input.QX3_FUNC_CATEGORY_AIR  -- the key map the lesson names keys from

function lesson.start(h)
  player.persHUDShowHUD()
  say("Flying lesson.")
  -- The fighter's keys are named once it stands in the world: its key maps come with it, after
  -- the lesson has started.
  on(tutorial.TUT_EVENT_UPDATE, "keys")
  on(tutorial.TUT_EVENT_STATE_VEHICLE, "engine")
  on(tutorial.TUT_EVENT_HIT, "hit")
  return 0
end

function lesson.keys(h)
  if not vehicle.vehPlayerVehicle() then
    return 1  -- not in the world yet
  end
  say("Start the engine: hold " .. keyName(AIR, input.IMAP_MOM_STARTER_ON) .. " until it runs.")
  return 0
end

-- The vehicle's state changed: its engine caught (the vehicle model tells it when the engine
-- runs; the starter key alone is not enough, the engine may need several turns of the starter).
function lesson.engine(h)
  say("Engine running. Open the throttle with " .. keyName(AIR, input.IMAP_ASX_THROTTLE) ..
      ", hold the stick back and take off.")
  on(tutorial.TUT_EVENT_KEY, "throttle")
  return 0
end

function lesson.throttle(h, code, pressed, value)
  if code == input.IAC_W and pressed == 1 then
    say("Throttle open. Fire the guns with " .. keyName(AIR, input.IMAP_HOLD_MAINTRIGGER) .. ".")
    on(tutorial.TUT_EVENT_WEAPON_FIRE, "fire")
    return 0
  end
  return 1
end

-- A round hit a terrain object: its name, and the strategic object it belongs to.
function lesson.hit(h, target, object, x, y, z)
  local text = "Hit " .. (target and target:ObjName() or "the ground")
  local owner = target and target:StratObj()
  if owner then
    text = text .. " of " .. owner:Name()
  end
  say(text .. ".")
  return 1
end

-- The guns fired (the weapon type of the weapon package): the lesson is done.
function lesson.fire(h, weapon)
  say("Guns fired. Flying lesson complete.")
  ui.uiSetDespawnUI("offline")
  finish("basic.fighter", 0)
  return 0
end

on(tutorial.TUT_EVENT_START, "start")
