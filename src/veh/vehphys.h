// The vehicle physics model: what the vehicle manager does with the physics model of the player's
// own vehicle, as one table of operations. The shell installs the physics part's operations
// (mlPhysicsOps) in gameloopInit, before the vehicle manager starts, and they stay for the
// program's life; the start-up check names the service when they are missing. Until then no
// vehicle gets a physics model (creation fails quietly and the own vehicle is drawn from its
// record alone). Tests install a model of their own.
#pragma once

#include <cstdint>

#include "app/core/servicelist.h"

struct mlVEHICLE;
struct vehVehicle;

// The motion of a physics model in the game's axes.
struct VEH_PHYS_MOTION {
  double position[3];      // world position (x, y, altitude), metres
  double velocity[3];      // metres per second
  double acceleration[3];  // metres per second squared
  double rates[3];         // angular rates, radians per second
  double attitude[3];      // radians: the turn the model is drawn with (mlPlaceObject)
  int32_t stepStamp;       // game ms of the model's last step; 0 none
  double modelOffset[3];   // the drawn model's origin from the position (world axes), metres
};

// The drawn attitude as the own-state record sends it, and back: the heading (third angle) counted
// clockwise from north, where the drawn turn counts it anticlockwise; the other two as drawn.
void vehSentAttitude(const double drawn[3], double sent[3]);
void vehDrawnAttitude(const double sent[3], double drawn[3]);

// Its entries in order, each ENTRY(return type, name, (parameters)) (app/core/servicelist.h).
#define VEH_PHYSICS_OPS_ENTRIES(ENTRY)                                                                          \
  /* Allocates and initialises the physics model of a vehicle and loads the type's vehicle file; null when it   \
     cannot. For a soldier the manager then hangs the infantry block on it (fpFPSCreateInfantryBlock). */       \
  ENTRY(mlVEHICLE*, create, (vehVehicle* vehicle))                                                              \
  /* Releases the model's data and the model. For a soldier the manager has released the body                   \
     (fpFPSReleaseBody) before. */                                                                              \
  ENTRY(void, release, (mlVEHICLE* model))                                                                      \
  ENTRY(int, crewPosition, (const mlVEHICLE* model))                                                            \
  ENTRY(void, setCrewPosition, (mlVEHICLE* model, int position))                                                \
  /* The physics model's frame. */                                                                              \
  ENTRY(void, frame, (mlVEHICLE* model))                                                                        \
  /* Places a new vehicle at the recorded spawn point: 0, or 1 when the spawn point cannot be found (the model  \
     is not placed and must not be stepped). */                                                                 \
  ENTRY(int, placeAtSpawn, (mlVEHICLE* model))                                                                  \
  ENTRY(void, getMotion, (const mlVEHICLE* model, VEH_PHYS_MOTION* out))                                        \
  /* Writes position, velocity, acceleration, attitude and rates (a gunner's vehicle driven by someone else, or \
     the extrapolated drawing state). */                                                                        \
  ENTRY(void, setMotion, (mlVEHICLE* model, const VEH_PHYS_MOTION& motion))                                     \
  /* 1 once for a crash the model reports that was not reported yet. */                                         \
  ENTRY(int, takeCrash, (mlVEHICLE* model))                                                                     \
  /* Counts one own-state send; the count before this one (the warm-up lasts 3 sends). */                       \
  ENTRY(int, countSend, (mlVEHICLE* model))                                                                     \
  /* The stations whose fired flag the weapons set since the last call (bit j: station j); clears them. */      \
  ENTRY(uint32_t, takeStationsFired, (mlVEHICLE* model))                                                        \
  /* Aim control pair of a control set (0 soldier aim j, 1 turret, 2 limited turret, 3 flexible mount) for crew \
     position or aim slot `index`, each in [-1, 1]. */                                                          \
  ENTRY(void, aim, (const mlVEHICLE* model, int set, int index, double* first, double* second))                 \
  /* A received hit on damage zone `zone` (1-127): energy and hit count, set while the model has no hit pending \
     and added while it has. */                                                                                 \
  ENTRY(void, zoneDamage, (mlVEHICLE* model, int zone, double energy, int hits))                                \
  /* Marks a hit pending for the model's next step. */                                                          \
  ENTRY(void, markHit, (mlVEHICLE* model))                                                                      \
  /* The turret of a crew position this step: the change of its commanded traverse and elevation and whether    \
     its last input was a key step. */                                                                          \
  ENTRY(void, turretMotion, (const mlVEHICLE* model, int position, double* traverse, double* elevation,         \
      int* keyStep))                                                                                            \
  /* The vehicle is a wreck: the model's destroyed (crash) flag, which ends its crash checks. */                \
  ENTRY(void, markDestroyed, (mlVEHICLE* model))                                                                \
  /* Resupplies every weapon of the model's weapon mounts (the guns that fire) with a fraction of their load (0 \
     the type's own rule); a weapon that took ammunition is shown again. The number that took some. */          \
  ENTRY(int, resupplyMounts, (mlVEHICLE* model, float fraction))                                                \
  /* 1 when a weapon of the model's mounts still holds a loaded or reserve round. */                            \
  ENTRY(int, mountsHaveAmmunition, (const mlVEHICLE* model))                                                    \
  /* The strategic key of the nearest spawn building (two words as the wire's object id lays them out), which   \
     the player object and the map read from the model. */                                                      \
  ENTRY(void, setNearestSpawn, (mlVEHICLE* model, const uint32_t key[2]))

struct VEH_PHYSICS_OPS {
  VEH_PHYSICS_OPS_ENTRIES(SERVICE_MEMBER)
};

// The operations in use (never null).
const VEH_PHYSICS_OPS& vehPhysics();
// Installs operations; null restores the default, which creates no physics model.
void vehSetPhysicsOps(const VEH_PHYSICS_OPS* ops);
