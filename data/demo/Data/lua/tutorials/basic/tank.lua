-- The first tank lesson: put the gearbox in gear, drive off, take the gunner's seat and fire the gun. The player's side comes from the
-- player package and the country table, the keys from the input package, the nearest town from
-- the strategic data; the settings are saved when the lesson is done.
game.LoadLib("input")
game.LoadLib("vehicle")
game.LoadLib("player")
game.LoadLib("vorn")
game.LoadLib("weapon")
game.LoadLib("strat")
game.LoadLib("cfg")
game.LoadLib("ui")

lesson = {}
local TANK = input.QX3_FUNC_CATEGORY_TANK  -- the key map the lesson names keys from

function lesson.start(h)
  local me = player.playerGetPlayer()
  local side = me and me:GetSide() or 0
  local tank = vehicle.vehPlayerVehicle()
  local kind = tank and tank:GetType() and "tank" or "vehicle"
  if side > 0 then
    say("Tank lesson. Your " .. kind .. " fights for side " .. side .. "; the enemy is side " ..
        vorn.vornOtherSide(side) .. ".")
  else
    -- Offline nobody takes a side.
    say("Tank lesson. Your " .. kind .. " stands on the training ground; no enemy is about.")
  end
  local town = strat.StratDB.FindStratObject("Ashford", nil)
  if town then
    say("You stand near " .. town:Name() .. ".")
  end
  -- The tank's keys are named once it stands in the world: its key maps come with it, after the
  -- lesson has started.
  on(tutorial.TUT_EVENT_UPDATE, "keys")
  return 0
end

function lesson.keys(h)
  if not vehicle.vehPlayerVehicle() then
    return 1  -- not in the world yet
  end
  -- The gearbox starts in neutral, where the gas alone does not move the tank.
  say("The gearbox is in neutral: put it in first gear with " .. keyName(TANK, input.IMAP_MOM_SHIFTUP) ..
      ", then hold " .. keyName(TANK, input.IMAP_ASX_GAS) .. " to drive off.")
  on(tutorial.TUT_EVENT_KEY, "gear")
  return 0
end

function lesson.gear(h, code, pressed, value)
  if code == input.IAC_R and pressed == 1 then
    say("In gear.")
    on(tutorial.TUT_EVENT_KEY, "drive")
    return 0
  end
  return 1
end

function lesson.drive(h, code, pressed, value)
  if code == input.IAC_W and pressed == 1 then
    say("Moving. Take the gunner's seat with " .. keyName(TANK, input.IMAP_MOM_POSITION_2) ..
        " and fire the gun with " .. keyName(TANK, input.IMAP_HOLD_MAINTRIGGER) .. ".")
    on(tutorial.TUT_EVENT_WEAPON_FIRE, "shot")
    return 0
  end
  return 1
end

-- The gun fired (the weapon type of the weapon package): the round is away and the lesson done.
function lesson.shot(h, weapon)
  say("Shot away. Good shooting. Tank lesson complete.")
  cfg.cfgPrefsSave()
  ui.uiSetDespawnUI("offline")
  finish("basic.tank", 0)
  return 0
end

on(tutorial.TUT_EVENT_START, "start")
