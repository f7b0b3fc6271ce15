// What the Lua packages "vehicle", "player", "fp" and "weapon" read of the vehicles, the persona,
// the infantry and the weapon types, gathered in one place for the bindings. Each is a small
// accessor over the owning subsystem's record, declared as that subsystem's own header declares
// it (pers/pers.h, fp/fpqueries.h, fp/fpsoldier.h, fp/fpweapon.h, veh/vehscript.h) and defined
// there, once; the game packages' tests answer some of them themselves through the linker's
// wrapping (tests/lua/CMakeLists.txt).
#pragma once

#include <cstdint>

#include "dorv/fields.h"
#include "ml/ml.h"
#include "veh/vehscript.h"
#include "weap/weap.h"

struct vehVehicle;
struct vehType;
struct weaponType;
struct OBJECT;
struct mlVEHICLE;
class Player;
namespace StratDB {
class StratObject;
}

// ---- the player ---------------------------------------------------------------------------------

// The local player object (null before the persona exists) and its current vehicle or body.
Player* playerGetPlayer();
vehVehicle* playerGetVehicle();
// (the player object's methods are the persona's: pers/pers.h)
// The HUD keys' handlers (value, control function code, information word); 0.
int persHUDToggleHUD(int value, uint32_t code, uint32_t info);
int persHUDToggleGameInfo(int value, uint32_t code, uint32_t info);
int persHUDToggleReadout(int value, uint32_t code, uint32_t info);
int persHUDResetHUD(int value, uint32_t code, uint32_t info);
void persHUDLock(bool locked);
void persHUDShowHUD();
void persHUDHideHUD(bool destroy);

// ---- the local soldier ----------------------------------------------------------------------------

int fpFPSGetPlayerPose();
// Applies one bound input function to the soldier.
int fpFPSControlInput(int value, uint32_t code, uint32_t extra);
void fpFPSKillTrooper();
int fpFPSGetCurrentWeapon();
// The raw state bits (or 0): swimming 1, prone 64, crouch 32, aim 8192, fast 4,
// walking 33554432, dead 32768.
uint32_t fpFPSIsSwimming();
uint32_t fpFPSIsProne();
uint32_t fpFPSIsCrouch();
uint32_t fpFPSIsAim();
uint32_t fpFPSIsFast();
uint32_t fpFPSIsWalking();
uint32_t fpFPSIsDead();
// 1 when the soldier's speed is above the given one.
int fpFPSIsMoving(double speed);
void fpFPSSelectNextWeapon();
void fpFPSSelectPreviousWeapon();
void fpFPSProcessTPSEmote(uint64_t playerId, int emote);
// The control blocks (CB_ masks).
bool fpFPSControlBlocked(int mask);
void fpFPSControlBlockSet(int mask);
void fpFPSControlBlockClear(int mask);
void fpFPSControlBlockReset();

// ---- what the player script object reads -----------------------------------------------------

// (the persona's own declarations, as pers/pers.h makes them)
int persGetPhysiology(float* oxygen, float* energy, float* pressure, float* blood);
bool persIsOversupplied();
int persIsCrewDead(unsigned position);
// (the physics model's ammunition state: mlGetAmmoLuaFields, ml/ml.h)
// The trooper's ammunition query n (-1 when it has no value), current weapon's icon index, the
// ammunition kind selected in the current weapon slot, and the parachute state.
int fpFPSGetAmmoInfo(int query);
int fpFPSGetWeaponIcon();
int fpFPSGetSelectedAmmoSlot();
bool fpFPSIsParachuting();
