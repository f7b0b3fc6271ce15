// What scripts read of vehicle types and live vehicles, and the few things they may do to them.
#pragma once

#include <cstdint>

#include "weap/weap.h"

struct vehVehicle;
struct vehType;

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
