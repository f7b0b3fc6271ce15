// What the Lua host and packages read of subsystems that do not offer it yet. Weak, so the owning
// subsystem's own definitions replace them.
#include "lua/gamehooks.h"

// ---- what the packages "vehicle", "player", "fp" and "weapon" read of subsystems not
// built yet (lua/gamehooks.h; the vehicle types and the live vehicles are answered by the vehicle
// manager).

// The physics model and the trooper of the player object: nothing to read.
__attribute__((weak)) bool mlGetAmmoLuaFields(const mlVEHICLE*, mlAmmoLuaFields*) { return false; }
