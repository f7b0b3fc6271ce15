// The tables of what the weapons reach above them, with their neutral entries.
#include "weap/weapuplinks.h"

#include "app/services.h"

namespace {

void noExplosion(weapAmmo*) {}

const WEAP_PERSONA_OPS kNoPersona = {
    .explosionNearby = noExplosion,
};

int firstSlot() { return 0; }
int mayFire() { return 1; }
float noSpread() { return 0.0f; }
void noAfterShot(weapWeapon*, const float[16]) {}
int noReload(const weapWeapon*, int) { return 0; }
void noStartReload() {}
float unitFactor() { return 1.0f; }

const WEAP_INFANTRY_OPS kNoInfantry = {
    .selectedAmmoSlot = firstSlot,
    .canFire = mayFire,
    .dispersion = noSpread,
    .afterShot = noAfterShot,
    .shouldAutoReload = noReload,
    .startReload = noStartReload,
    .throwStrength = unitFactor,
    .damageMultiplier = unitFactor,
};

vehVehicle* noFirst() { return nullptr; }
vehVehicle* noNext(const vehVehicle*) { return nullptr; }
bool noView(const vehVehicle*, WEAP_VEHICLE_VIEW*) { return false; }
int notLive(const vehVehicle*) { return 0; }
bool noHulk(const vehVehicle*) { return false; }
int noRecord(vehVehicle*, int, double, int) { return 0; }
int noApply(float, trnCDTerrainObject*, vehVehicle*, weapAmmo*) { return 0; }
int noZone(double*, const vehVehicle*, int) { return 1; }
void noMark(vehVehicle*) {}
void noDust(vehVehicle*, float) {}
OBJECT* noRoot(const vehVehicle*) { return nullptr; }
AUTOGUN* noFirstGun() { return nullptr; }
AUTOGUN* noNextGun(const AUTOGUN*) { return nullptr; }
void noGunView(const AUTOGUN*, WEAP_GUN_VIEW* out) { *out = WEAP_GUN_VIEW{}; }

const WEAP_VEHICLE_OPS kNoVehicles = {
    .first = noFirst,
    .next = noNext,
    .view = noView,
    .isLive = notLive,
    .isHulkShown = noHulk,
    .recordHit = noRecord,
    .applyHit = noApply,
    .zoneValue = noZone,
    .markShot = noMark,
    .shockDust = noDust,
    .modelRoot = noRoot,
    .firstGun = noFirstGun,
    .nextGun = noNextGun,
    .gunView = noGunView,
};

trnCDTerrainObject** noCandidates(mlVEHICLE*, bool, int* capacity) {
  *capacity = 0;
  return nullptr;
}
float noSurfaceKind(OBJECT*) { return 0.0f; }
bool noSurfaceRow(const char*, float*) { return false; }

const WEAP_PHYSICS_OPS kNoPhysics = {
    .candidates = noCandidates,
    .surfaceKind = noSurfaceKind,
    .surfaceKindByKey = noSurfaceRow,
};

const WEAP_PERSONA_OPS* gPersona = &kNoPersona;
const WEAP_VEHICLE_OPS* gVehicles = &kNoVehicles;
const WEAP_PHYSICS_OPS* gPhysics = &kNoPhysics;
const WEAP_INFANTRY_OPS* gInfantry = &kNoInfantry;

// The services above, as the start-up check names them.
Service weapPersonaOpsService("the weapons' concussion service (WEAP_PERSONA_OPS)");

}  // namespace

void weapSetPersonaOps(const WEAP_PERSONA_OPS* ops)
{
  serviceInstallTable(gPersona, ops, kNoPersona, weapPersonaOpsService);
}
const WEAP_PERSONA_OPS& weapPersona() { return *gPersona; }
void weapSetInfantryOps(const WEAP_INFANTRY_OPS* ops) { gInfantry = ops ? ops : &kNoInfantry; }
const WEAP_INFANTRY_OPS& weapInfantry() { return *gInfantry; }
void weapSetVehicleOps(const WEAP_VEHICLE_OPS* ops) { gVehicles = ops ? ops : &kNoVehicles; }
const WEAP_VEHICLE_OPS& weapVehicles() { return *gVehicles; }
void weapSetPhysicsOps(const WEAP_PHYSICS_OPS* ops) { gPhysics = ops ? ops : &kNoPhysics; }
const WEAP_PHYSICS_OPS& weapPhysics() { return *gPhysics; }
