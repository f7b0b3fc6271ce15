// What the animated-model layer reaches in the modules above it: the persona (the local player's
// death view), the vehicle physics, the vehicles and the soldier. Each is a table of functions the upper
// module installs at start-up; until then, and after null is installed, every entry gives a
// neutral answer (no death view, no vehicle, no soldier).
#pragma once

#include <cstdint>

struct vehVehicle;
struct mlVEHICLE;

// What the animated models need from the persona.
struct GR2_PERSONA_OPS {
  // Non-zero while the death view runs.
  int (*inDeathView)();
};
// Installs the persona's table; null restores the neutral one.
void gr2SetPersonaOps(const GR2_PERSONA_OPS* ops);
const GR2_PERSONA_OPS& gr2Persona();


struct OBJECT;

// What the animated models need from the vehicle physics above them.
struct GR2_PHYSICS_OPS {
  // A soldier's physics model's three aim values (the first aim pair's pitch and sideways value,
  // the second pair's pitch); false without a model.
  bool (*modelAim)(const mlVEHICLE* model, double out[3]);
  // A physics model's position and velocity; false without a model.
  bool (*modelMotion)(const mlVEHICLE* model, double position[3], double velocity[3]);
  // The ground-surface row of an object, -1 when it has none.
  int (*surfaceOf)(OBJECT* object);
};
void gr2SetPhysicsOps(const GR2_PHYSICS_OPS* ops);
const GR2_PHYSICS_OPS& gr2Physics();

struct vehType;

// What the animated models read of a soldier's (or any) vehicle: pointers into it, valid while it
// lives.
struct GR2_VEHICLE_VIEW {
  char* handle;               // the player's name, written as "self" while it is empty
  int handleSize;
  unsigned long long chatHandle;
  int id, side, unitNumber;
  const double* position;     // world metres
  const double* velocity;
  const double* attitude;
  mlVEHICLE* model;           // its physics model, null without one
  double aim[3];              // the received aim: first pair's pitch and sideways value, second's pitch
  bool shotPending;           // a shot waits for the weapon to come up
};

// What the animated models need from the vehicles above them.
struct GR2_VEHICLE_OPS {
  // Fills what the animated models read of a vehicle; false (view untouched) for null.
  bool (*view)(vehVehicle* vehicle, GR2_VEHICLE_VIEW* out);
  // The vehicle's drawn model root; null without one.
  OBJECT* (*modelRoot)(const vehVehicle* vehicle);
  // The soldier's weapon came up: his deferred shot shows through the vehicle's fire display.
  void (*showDeferredShot)(vehVehicle* vehicle);
  // The personal texture of a unit; negative when it has none.
  int (*personalTexture)(int unit);
  // The index of a vehicle type; -1 for null.
  int (*typeNumber)(const vehType* type);
};
void gr2SetVehicleOps(const GR2_VEHICLE_OPS* ops);
const GR2_VEHICLE_OPS& gr2Vehicles();

// What the animated models need from the soldier (the infantry module) above them. The third-person
// tables they index are the infantry's data (fp/fpdata.h), a library below both.
struct GR2_INFANTRY_OPS {
  // Loads the third-person tables, blends, mixins, faces and patches; releases them.
  int (*loadThirdPersonData)();
  void (*freeThirdPersonData)();
  // Fills the pool of shell-casing objects (0 when it cannot be filled); empties it.
  int (*loadCasings)();
  void (*freeCasings)();
  // Fills a soldier's ten loadout slots, infantry kind, last-resort slot and parachutist flag from
  // the visible loadout of his vehicle (or of the type number).
  int (*applyLoadout)(vehVehicle* vehicle, int typeNumber, int binoculars, int32_t slots[10], int32_t* kind,
                      int32_t* lastResort, uint32_t* paratrooper);
  // A player's combat emote shown on the map views.
  void (*processEmote)(uint64_t playerId, int emote);
  // Non-zero while the local soldier's own third-person model is shown.
  int (*ownModelVisible)();
  // The local soldier's body is in the third-person view.
  bool (*localThirdPerson)();
  // The local soldier's draw-time step (firstPerson: his first-person models are drawn); 0 when a
  // step fails.
  int (*updateModels)(OBJECT* model, int firstPerson);
  // Sound starts: at an object with its distances, looping with an end callback, and at a place
  // (the local soldier's own). Each gives the sound's handle, below 1 when none plays.
  int (*playObjectSound)(const char* name, OBJECT* owner, float referenceDistance, float maxDistance);
  int (*playObjectSoundLoop)(const char* name, OBJECT* owner, float referenceDistance, float maxDistance,
                             void* data, void (*endCallback)(void* data));
  int (*playSoundAt)(const char* name, int priorityClass, int playMode, const double* position, OBJECT* owner);
};
void gr2SetInfantryOps(const GR2_INFANTRY_OPS* ops);
const GR2_INFANTRY_OPS& gr2Infantry();
