// What the Lua host and packages read of subsystems that do not offer it yet. Weak, so the owning
// subsystem's own definitions replace them.
#include "lua/gamehooks.h"

// ---- what the packages "vehicle", "player", "fp", "weapon" and "terrain" read of subsystems not
// built yet (lua/gamehooks.h; the vehicle types and the live vehicles are answered by the vehicle
// manager): no model placement, no tag colours, no player, no soldier.

__attribute__((weak)) bool vehSetModelPosition(vehVehicle*, double, double, double) { return false; }
__attribute__((weak)) bool vehSetModelYaw(vehVehicle*, double) { return false; }
__attribute__((weak)) bool vehGetTagColour(const vehVehicle*, float*) { return false; }

__attribute__((weak)) Player* playerGetPlayer() { return nullptr; }
__attribute__((weak)) bool playerGetLuaFields(const Player*, PlayerLuaFields*) { return false; }
__attribute__((weak)) void playerShakeHead(Player*) {}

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
__attribute__((weak)) bool persIsOversupplied() { return false; }
__attribute__((weak)) int vehRTBCheck(StratDB::StratObject** facility) {
  if (facility) *facility = nullptr;
  return 2;  // no vehicle
}
__attribute__((weak)) bool mlGetAmmoLuaFields(const mlVEHICLE*, mlAmmoLuaFields*) { return false; }
__attribute__((weak)) int fpFPSGetAmmoInfo(int) { return -1; }
__attribute__((weak)) int fpFPSGetWeaponIcon() { return 0; }
__attribute__((weak)) int fpFPSCurrentAmmoKind() { return 0; }
__attribute__((weak)) bool fpFPSIsParachuting() { return false; }
