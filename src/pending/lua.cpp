// What the Lua host and packages read of subsystems that do not offer it yet. Weak, so the owning
// subsystem's own definitions replace them.
#include "lua/gamehooks.h"
#include "lua/uihooks.h"

// The game interface: no dot commands, never in game, no chat channels.

__attribute__((weak)) bool uiIsDotCommand(const char*) { return false; }
__attribute__((weak)) int uiRunDotCommand(const char*) { return 1; }
__attribute__((weak)) bool uiIsInGame() { return false; }
__attribute__((weak)) int uiChatChannelType(int) { return 0; }

// The interface operations of the package "ui" not offered yet: nothing happens, nothing is found.
__attribute__((weak)) void uiSetDespawnUI(const char*, int) {}
__attribute__((weak)) void uiRunViewScript(kaui::View*, const char*) {}
__attribute__((weak)) bool uiHasLocString(const char*) { return false; }
__attribute__((weak)) int uiPlaySound(const char*, unsigned, float) { return -1; }
__attribute__((weak)) int uiConsoleprintf(const char*, ...) { return 0; }
__attribute__((weak)) kaui::View* uiLoadScreen(const char*, bool, bool) { return nullptr; }
__attribute__((weak)) kaui::View* uiFindView(const char*) { return nullptr; }

// The in-game map operations of the package "map" not offered yet: no map is shown, no waypoint
// is kept.
__attribute__((weak)) void uiMapHideIngameMap(bool) {}
__attribute__((weak)) bool uiMapIngameMapUp() { return false; }
__attribute__((weak)) void uiMapLock(bool) {}
__attribute__((weak)) void uiMapActivateWaypoint(const char*) {}
__attribute__((weak)) void uiMapAddWaypoint(const char*, int, int, int, int, const char*) {}
__attribute__((weak)) void uiMapRemoveWaypoint(const char*) {}
__attribute__((weak)) void uiMapClearWaypoints() {}

// ---- what the packages "vehicle", "player", "fp", "weapon" and "terrain" read of subsystems not
// built yet (lua/gamehooks.h; the vehicle types and the live vehicles are answered by the vehicle
// manager): no model placement, no tag colours, no player, no soldier.

__attribute__((weak)) bool vehSetModelPosition(vehVehicle*, double, double, double) { return false; }
__attribute__((weak)) bool vehSetModelYaw(vehVehicle*, double) { return false; }
__attribute__((weak)) bool vehGetTagColour(const vehVehicle*, float*) { return false; }


// No soldier: standing still, unarmed, alive; the control blocks are kept so scripts that block
// and release controls see their own changes.
namespace {
int controlBlocks = 0;
}
__attribute__((weak)) int fpFPSGetPlayerPose() { return 0; }
__attribute__((weak)) int fpFPSControlInput(int, uint32_t, uint32_t) { return 0; }
__attribute__((weak)) void fpFPSKillTrooper() {}
__attribute__((weak)) int fpFPSGetCurrentWeapon() { return 0; }
__attribute__((weak)) uint32_t fpFPSIsSwimming() { return 0; }
__attribute__((weak)) uint32_t fpFPSIsProne() { return 0; }
__attribute__((weak)) uint32_t fpFPSIsCrouch() { return 0; }
__attribute__((weak)) uint32_t fpFPSIsAim() { return 0; }
__attribute__((weak)) uint32_t fpFPSIsFast() { return 0; }
__attribute__((weak)) uint32_t fpFPSIsWalking() { return 0; }
__attribute__((weak)) uint32_t fpFPSIsDead() { return 0; }
__attribute__((weak)) int fpFPSIsMoving(double) { return 0; }
__attribute__((weak)) void fpFPSSelectNextWeapon() {}
__attribute__((weak)) void fpFPSSelectPreviousWeapon() {}
__attribute__((weak)) void fpFPSProcessTPSEmote(uint64_t, int) {}
__attribute__((weak)) bool fpFPSControlBlocked(int mask) { return (controlBlocks & mask) != 0; }
__attribute__((weak)) void fpFPSControlBlockSet(int mask) { controlBlocks |= mask; }
__attribute__((weak)) void fpFPSControlBlockClear(int mask) { controlBlocks &= ~mask; }
__attribute__((weak)) void fpFPSControlBlockReset() { controlBlocks = 0; }

__attribute__((weak)) bool weaponTypeGetLuaFields(const weaponType*, weaponTypeLuaFields*) { return false; }
__attribute__((weak)) bool trnCDTerrainObjectGetLuaFields(const trnCDTerrainObject*,
                                                          trnCDTerrainObjectLuaFields*) {
  return false;
}

// The physics model and the trooper of the player object: nothing to read.
__attribute__((weak)) int vehRTBCheck(StratDB::StratObject** facility) {
  if (facility) *facility = nullptr;
  return 2;  // no vehicle
}
__attribute__((weak)) bool mlGetAmmoLuaFields(const mlVEHICLE*, mlAmmoLuaFields*) { return false; }
__attribute__((weak)) int fpFPSGetAmmoInfo(int) { return -1; }
__attribute__((weak)) int fpFPSGetWeaponIcon() { return 0; }
__attribute__((weak)) int fpFPSCurrentAmmoKind() { return 0; }
__attribute__((weak)) bool fpFPSIsParachuting() { return false; }
