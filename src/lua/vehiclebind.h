// The packages "vehicle" and "player": live vehicles, vehicle types, weapon identities, the
// player object and the HUD switches (generated bindings in vehicle.pkg and player.pkg). The
// functions convert the script's numbers as the binding rules say before calling the vehicle
// layer and the persona through their accessors (lua/gamehooks.h).
#pragma once

#include "lua/gamehooks.h"
#include "veh/veh.h"

// The generator writes the marker of a method implemented outside its class into the code.
#ifndef tolua_outside
#define tolua_outside
#endif

// The vehicle categories VEH_TYPE_ come with the vehicle module's header.

// HUD display modes.
enum { HUD_CYCLE_OFF = 0, HUD_CYCLE_RESET = 1, HUD_CYCLE_ON = 2, HUD_CYCLE_INVALID = 3 };

// ---- vehVehicle -------------------------------------------------------------------------------
// The relation bits of a vehicle's player, seen from the local player.
enum : uint32_t {
  VEH_REL_SQUADMATE = 1u << 5,
  VEH_REL_HC = 1u << 6,
  VEH_REL_BUILDER = 1u << 7,
  VEH_REL_BRIGADEMATE = 1u << 8,
  VEH_REL_MISSIONMATE = 1u << 9,
  VEH_REL_MISSIONLEADER = 1u << 10,
  VEH_REL_MYMISSIONLEADER = 1u << 11,
  VEH_REL_TRAINER = 1u << 12,
};

void vehLuaSetPosition(vehVehicle* self, double x, double y, double z);
void vehLuaSetYaw(vehVehicle* self, double yaw);
vehType* vehLuaGetType(vehVehicle* self);
const char* vehLuaGetHandle(vehVehicle* self);
double vehLuaGetChatHandle(vehVehicle* self);
double vehLuaGetRank(vehVehicle* self);
double vehLuaGetSide(vehVehicle* self);
double vehLuaGetCountry(vehVehicle* self);
double vehLuaGetDecal(vehVehicle* self);
double vehLuaDistanceTo(vehVehicle* self, double x, double y, double z);
bool vehLuaIsMyMissLeader(vehVehicle* self);
bool vehLuaIsMissLeader(vehVehicle* self);
bool vehLuaIsMissMate(vehVehicle* self);
bool vehLuaIsSquadMate(vehVehicle* self);
bool vehLuaIsBrigMate(vehVehicle* self);
bool vehLuaIsBldr(vehVehicle* self);
bool vehLuaIsTrnr(vehVehicle* self);
bool vehLuaIsHC(vehVehicle* self);
// Always false: scripts rely on it answering false, also for the player's own vehicle.
bool vehLuaIsMe(vehVehicle* self);

// ---- types, look-ups, local vehicles, identities ----------------------------------------------
vehType* vehLuaTypeGetBySpec(WEAPON_SPEC* spec);
vehType* vehLuaTypeGetByIndex(double index);
vehType* vehLuaTypeGetById(const char* id);
vehVehicle* vehLuaPlayerVehicle();
// 0 for a null type or an identifier that names no type.
double vehLuaAddSTO(vehType* type, double x, double y, double z, double yaw, bool relative);
double vehLuaAddSTOById(const char* id, double x, double y, double z, double yaw, bool relative);
bool vehLuaRemoveSTO(double id);
// Sets a server-tracked vehicle going at a world velocity (m/s, x east, y north, z up).
bool vehLuaDriveSTO(double id, double vx, double vy, double vz);
WEAPON_SPEC vehLuaCreateSpec(double country, double category, double wclass, double type);
WEAPON_SPEC vehLuaSpecFromString(const char* text);

// ---- the player package -------------------------------------------------------------------------
double playerLuaToggleHUD(double value, double code, double info);
double playerLuaToggleGameInfo(double value, double code, double info);
double playerLuaToggleReadout(double value, double code, double info);
void playerLuaHUDLock(bool locked);
double playerLuaResetHUD(double value, double code, double info);
void playerLuaShowHUD();
void playerLuaHideHUD(bool destroy);
vehVehicle* playerLuaGetVehicle(Player* self);
void playerLuaShakeHead(Player* self);
double playerLuaGetEnergy(Player* self);
double playerLuaGetHealth(Player* self);
double playerLuaGetSide(Player* self);
double playerLuaGetCountry(Player* self);
double playerLuaGetRangeSetting(Player* self);
Player* playerLuaGetPlayer();
vehVehicle* playerLuaGetVehicleOfPlayer();
