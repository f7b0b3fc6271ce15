// What the vehicles reach in the simulation modules above them: the physics module's model
// instances, parts, component files, spawn point and look keys (VEH_MODEL_OPS), and the infantry's
// soldier bodies (VEH_INFANTRY_OPS). The shell installs both at start-up; until then, and after
// null is installed, every entry gives a neutral answer (no model made, nothing placed, no
// soldier), so the vehicle code runs without them. The physics model of the player's own vehicle
// has a table of its own (veh/vehphys.h), which the tests replace with a fake.
#pragma once

#include <cstdint>

#include "veh/vehuplinks.h"

struct vehVehicle;
struct vehType;
struct mlVEHICLE;
struct mlObjectData;
struct OBJECT;
struct weapWeapon;
struct VEH_CONTROL_ACTION;

// What the vehicles need from the physics module.
struct VEH_MODEL_OPS {
  // Makes a vehicle's model instance into the slot and reads its parts (own: the player's
  // vehicle); the zone count, the reserved word and the zone names as the type gives them. 0, or
  // 1 with the slot left as it was.
  int (*createModel)(mlObjectData** slot, const char* path, int zoneCount, vehVehicle* vehicle, int reserved,
                     const char* const* zoneNames, int own);
  // Releases the instance and its records; the slot becomes empty; 0.
  int (*releaseModel)(mlObjectData** slot);
  // The physics model lets go of the model instance it was bound to, when it is that one.
  void (*forgetModel)(mlVEHICLE* model, const mlObjectData* data);
  // Binds the instance's parts to the physics model; 0.
  int (*setupWeaponObjects)(mlVEHICLE* model, mlObjectData* data);
  // Places an object's tree at a world position (metres, altitude up) with an attitude (null for
  // none); 0.
  int (*placeObject)(OBJECT* object, const double position[3], const double attitude[3]);
  // Stores a velocity (world metres a second) where the effects following the object read it; 0.
  int (*setObjectVelocity)(OBJECT* object, const double velocity[3]);
  // 1 when the target is the first node, one of its following siblings, or below one of them.
  int (*subtreeContains)(const OBJECT* first, const OBJECT* target);
  // A node's articulation point in the world (metres, altitude up).
  void (*nodeWorldPoint)(const OBJECT* node, double out[3]);
  // The hoist hook's point of a model instance in the world; 0 without a hook.
  int (*hoistHookPoint)(const mlObjectData* data, double out[3]);
  // The travel of a track (-1000..1000) into *out; 0.
  int (*trackPosition)(float* out, int track);
  // A visual-damage part of the player's vehicle shows: 1 when it turns the vehicle into its hulk.
  int (*showVisualDamage)(mlVEHICLE* model, const char* part);
  // Every live component of the model that has a visual-damage part is destroyed, in order, and
  // its first part's name handed to `each`.
  void (*destroyDamageableComponents)(mlVEHICLE* model, void (*each)(void* context, const char* part),
                                      void* context);
  // Marks in the type the damage zones that an airfoil, engine, gear, weapon mount or crew
  // component of the component file "folder\name" lies in (nothing when the file cannot be read).
  void (*markComponentZones)(vehType* type, int typeIndex, const char* name, const char* folder);
  // The game time (ms) the physics model started; 0 for none.
  int32_t (*spawnTime)(const mlVEHICLE* model);
  // Records the spawn point (strategic cell, spawn-object id, value) or an explicit spawn
  // position for the next placement; 0.
  int (*setSpawnObject)(int scx, int scy, int id, int value);
  int (*setSpawnPosition)(int value, double x, double y, double z);
  // Reads an ammunition list file into a weapon's ammunition slot; 0, or 1 when it cannot.
  int (*readAmmoFile)(weapWeapon* weapon, const char* name, int slot);
  // The vehicle control actions (a table ended by code 0); null for none.
  const VEH_CONTROL_ACTION* (*controlActions)();
  // The look-view, mouse-look toggle and mouse-look axis keys' handlers.
  vehKeyHandler lookViewAction;
  vehKeyHandler toggleMouseLook;
  vehKeyHandler mouseLookAction;
};
// Installs the physics module's table; null restores the neutral one.
void vehSetModelOps(const VEH_MODEL_OPS* ops);
const VEH_MODEL_OPS& vehModelOps();

// What the vehicles need from the infantry.
struct VEH_INFANTRY_OPS {
  // Hangs the infantry block on a soldier's new physics model; 0 when it cannot.
  int (*createInfantryBlock)(vehVehicle* vehicle);
  // Releases a soldier's body before his physics model goes.
  int (*releaseBody)(mlVEHICLE* model);
  // A remote soldier's received state applied to his animated body.
  int (*applyRemoteState)(vehVehicle* vehicle);
  // Moves a remote soldier's position by his model's offset for his heading.
  void (*offsetRemoteModel)(const OBJECT* model, double position[3], double heading);
  // The soldier last offered ammunition (taken once); 0 for none.
  int32_t (*takeResupplyTarget)();
  void (*setBinocularsGranted)(int granted);
  // The local soldier's vehicle record; null when there is none.
  vehVehicle* (*localSoldier)();
  // Non-zero while the local soldier is dead or dying.
  uint32_t (*isDead)();
  // Non-zero for a soldier model taken off its seat.
  int (*isModelDetached)(const OBJECT* root);
  // What the infantry's data makes a charge do to a bridge: 1 with *hit set, else 0.
  int (*bridgeRepairAmount)(float* hit);
  // A spent case thrown from a muzzle of a model.
  void (*ejectShell)(OBJECT* model, const float muzzle[16], int firstPerson);
  // Ends the local soldier's capture.
  void (*closeCapture)();
  // Places a soldier standing on a carrier (rider position 255) at his offset on it.
  void (*placeOnCarrier)(const vehVehicle* carrier, vehVehicle* rider);
};
// Installs the infantry's table; null restores the neutral one.
void vehSetInfantryOps(const VEH_INFANTRY_OPS* ops);
const VEH_INFANTRY_OPS& vehInfantry();
