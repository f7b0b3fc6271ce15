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
const VEH_PHYSICS_OPS* gOps = &kNone;

// The table's entries, for the start-up check to name one left empty.
const ServiceEntry kVehPhysicsOpsEntries[] = {
    SERVICE_ENTRY(VEH_PHYSICS_OPS, create), SERVICE_ENTRY(VEH_PHYSICS_OPS, release),
    SERVICE_ENTRY(VEH_PHYSICS_OPS, crewPosition), SERVICE_ENTRY(VEH_PHYSICS_OPS, setCrewPosition),
    SERVICE_ENTRY(VEH_PHYSICS_OPS, frame), SERVICE_ENTRY(VEH_PHYSICS_OPS, placeAtSpawn),
    SERVICE_ENTRY(VEH_PHYSICS_OPS, getMotion), SERVICE_ENTRY(VEH_PHYSICS_OPS, setMotion),
    SERVICE_ENTRY(VEH_PHYSICS_OPS, takeCrash), SERVICE_ENTRY(VEH_PHYSICS_OPS, countSend),
    SERVICE_ENTRY(VEH_PHYSICS_OPS, takeStationsFired), SERVICE_ENTRY(VEH_PHYSICS_OPS, aim),
    SERVICE_ENTRY(VEH_PHYSICS_OPS, zoneDamage), SERVICE_ENTRY(VEH_PHYSICS_OPS, markHit),
    SERVICE_ENTRY(VEH_PHYSICS_OPS, turretMotion), SERVICE_ENTRY(VEH_PHYSICS_OPS, markDestroyed),
    SERVICE_ENTRY(VEH_PHYSICS_OPS, resupplyMounts), SERVICE_ENTRY(VEH_PHYSICS_OPS, mountsHaveAmmunition),
    SERVICE_ENTRY(VEH_PHYSICS_OPS, setNearestSpawn),
};
Service physicsServiceRecord("the vehicle physics model (VEH_PHYSICS_OPS)", serviceEntries<VEH_PHYSICS_OPS>(kVehPhysicsOpsEntries));

}  // namespace

const VEH_PHYSICS_OPS& vehPhysics() { return *gOps; }

void vehSetPhysicsOps(const VEH_PHYSICS_OPS* ops) { serviceInstallTable(gOps, ops, kNone, physicsServiceRecord); }
