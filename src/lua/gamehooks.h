// What the Lua packages "vehicle", "player", "fp" and "weapon" read of subsystems whose
// module headers do not offer it yet (vehicles, the persona, infantry, weapon types). Each is a small accessor over the owning subsystem's record; the
// subsystem defines it when it is built, and src/pending/lua.cpp holds the stand-ins (weak, so
// the subsystem's own definitions win): no vehicle, no player, no soldier, nothing found.
#pragma once

#include <cstdint>

#include "dorv/fields.h"
#include "ml/ml.h"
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

// ---- vehicle types and live vehicles --------------------------------------------------------

// What a script reads of a vehicle type.
struct vehTypeLuaFields {
  uint32_t vehicleTypeNum = 0;  // the type's number in the vehicle database
  uint32_t category = 0;        // VEH_TYPE_ value
  WEAPON_SPEC* spec = nullptr;  // the identity inside the type record
  bool multiCrew = false;
  bool onlineOnly = false;
  const char* id = "";          // the type's identifier text
  const char* name = "";        // the type's display name
};
// False when the type is unknown.
bool vehTypeGetLuaFields(vehType* type, vehTypeLuaFields* out);
// The type of a database index or identifier, or null.
vehType* vehtypeGetByIndex(uint32_t index);
vehType* vehTypeGetById(const char* id);
// Places a local server-tracked vehicle of the type (at the point, or relative to the player's
// vehicle); its id, 0 when nothing was placed.
int vehmainAddSTO(vehType* type, double x, double y, double z, float yaw, bool relative);

// What a script reads of a live vehicle record.
struct vehVehicleLuaFields {
  vehType* type = nullptr;
  uint64_t chatHandle = 0;     // the packed name of its player
  int rank = 0;                // 16-bit
  int32_t country = 0, side = 0;
  int decal = 0;               // 8-bit
  uint32_t relation = 0;       // relation bits (5 squad mate ... 12 trainer)
  const char* handle = "";     // the player's handle text
  int vehicleHandle = 0;       // the vehicle manager's handle
  double position[3] = {};     // world units
  bool modelVisible = false;   // drawn as a model in the world
  int carrierHandle = 0;       // the vehicle carrying this body (0: none)
  int riderPosition = 255;     // its rider position on the carrier
};
bool vehVehicleGetLuaFields(const vehVehicle* vehicle, vehVehicleLuaFields* out);
// The vehicle manager's list of live vehicles (first, then each one's next; null at the end) and
// its look-up by handle.
vehVehicle* vehmainGetFirstVehicle();
vehVehicle* vehmainGetNextVehicle(const vehVehicle* vehicle);
vehVehicle* vehmainFindVehicle(int handle);
// Same side, or either one's type a floater.
bool vehIsFriendly(const vehVehicle* a, const vehVehicle* b);
// Writes the physics model's position or heading; false for a vehicle without a model.
bool vehSetModelPosition(vehVehicle* vehicle, double x, double y, double z);
bool vehSetModelYaw(vehVehicle* vehicle, double yaw);
// Straight-line distance from the vehicle to a point.
double vehDistanceTo(const vehVehicle* vehicle, double x, double y, double z);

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

// ---- weapon types -----------------------------------------------------------------------------

struct weaponTypeLuaFields {
  const char* name = "";
  uint32_t fireType = 0;
  float rateOfFire = 0;
  float dispersion = 0;
  uint32_t numRoundsInClip = 0;
  float reloadTime = 0;
  uint32_t isPlacedWeapon = 0;
  uint32_t maxOverSupply = 0;
  float infResupply = 0;
  int32_t clipType = 0;
};
bool weaponTypeGetLuaFields(const weaponType* type, weaponTypeLuaFields* out);

// ---- what the player script object reads -----------------------------------------------------

// (the persona's own declarations, as pers/pers.h makes them)
int persGetPhysiology(float* oxygen, float* energy, float* pressure, float* blood);
bool persIsOversupplied();
int persGetCrewPosition();
int persIsCrewDead(unsigned position);
// (the physics model's ammunition state: mlGetAmmoLuaFields, ml/ml.h)
// The trooper's ammunition query n (-1 when it has no value), current weapon's icon index, the
// ammunition kind selected in the current weapon slot, and the parachute state.
int fpFPSGetAmmoInfo(int query);
int fpFPSGetWeaponIcon();
int fpFPSGetSelectedAmmoSlot();
bool fpFPSIsParachuting();
