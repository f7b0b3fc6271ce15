// The physics operations of the vehicle manager and their default: no physics model is made, so
// every query answers for a model that is absent.
#include "veh/vehphys.h"

#include "app/core/services.h"

namespace {

mlVEHICLE* noCreate(vehVehicle*) { return nullptr; }
void noRelease(mlVEHICLE*) {}
int noCrew(const mlVEHICLE*) { return 0; }
void noSetCrew(mlVEHICLE*, int) {}
void noFrame(mlVEHICLE*) {}
int noPlace(mlVEHICLE*) { return 0; }
void noMotion(const mlVEHICLE*, VEH_PHYS_MOTION* out) {
  if (out) *out = VEH_PHYS_MOTION{};
}
void noSetMotion(mlVEHICLE*, const VEH_PHYS_MOTION&) {}
int noCrash(mlVEHICLE*) { return 0; }
int noCount(mlVEHICLE*) { return 0; }
uint32_t noFired(mlVEHICLE*) { return 0; }
void noAim(const mlVEHICLE*, int, int, double* first, double* second) {
  if (first) *first = 0;
  if (second) *second = 0;
}

void noZoneDamage(mlVEHICLE*, int, double, int) {}
void noMarkHit(mlVEHICLE*) {}
void noTurret(const mlVEHICLE*, int, double* traverse, double* elevation, int* keyStep) {
  *traverse = *elevation = 0;
  *keyStep = 0;
}

void noMarkDestroyed(mlVEHICLE*) {}
int noResupply(mlVEHICLE*, float) { return 0; }
int noAmmunition(const mlVEHICLE*) { return 0; }
void noNearestSpawn(mlVEHICLE*, const uint32_t*) {}

const VEH_PHYSICS_OPS kNone = {
    .create = noCreate,
    .release = noRelease,
    .crewPosition = noCrew,
    .setCrewPosition = noSetCrew,
    .frame = noFrame,
    .placeAtSpawn = noPlace,
    .getMotion = noMotion,
    .setMotion = noSetMotion,
    .takeCrash = noCrash,
    .countSend = noCount,
    .takeStationsFired = noFired,
    .aim = noAim,
    .zoneDamage = noZoneDamage,
    .markHit = noMarkHit,
    .turretMotion = noTurret,
    .markDestroyed = noMarkDestroyed,
    .resupplyMounts = noResupply,
    .mountsHaveAmmunition = noAmmunition,
    .setNearestSpawn = noNearestSpawn,
};

// The slot and its record, with the table's entries by name for the start-up check.
ServiceTable<VEH_PHYSICS_OPS, kNone> gOps("the vehicle physics model (VEH_PHYSICS_OPS)",
                                          {VEH_PHYSICS_OPS_ENTRIES(SERVICE_ENTRY_NAME)});

}  // namespace

const VEH_PHYSICS_OPS& vehPhysics() { return gOps.table(); }

void vehSetPhysicsOps(const VEH_PHYSICS_OPS* ops) { gOps.install(ops); }
