// The shell joins each simulation module to the simulation modules listed above it in the layer
// table (cmake/layers.cmake): a lower module reaches a higher one only through the table the shell
// installs here.
#include "app/startup.h"
#include "fp/fp.h"
#include "fp/fpqueries.h"
#include "fp/fpsoldier.h"
#include "fx/fxuplinks.h"
#include "gr2/gr2anim.h"
#include "gr2/gr2uplinks.h"
#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "ml/mluplinks.h"
#include "veh/veh.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "weap/weapuplinks.h"

namespace {

// ---- the effects and sounds (fx) -> the vehicles, the physics model, the rounds, the soldiers ----

bool fxVehicleLive(const vehVehicle* vehicle) { return vehIsLiveVehicle(vehicle) != 0; }

// A null vehicle and a vehicle without a type both give -1, so callers need no null check of their
// own.
int fxVehicleCategory(const vehVehicle* vehicle) {
  const vehType* type = vehicle ? vehGetType(vehicle) : nullptr;
  return type ? type->Type : -1;
}

// The physics model's motion is preferred. The vehicle's own position and velocity are used when
// it has no model or mlGetMotion returns non-zero. False means only a null vehicle, and both
// outputs are then left as they were.
bool fxVehicleMotion(const vehVehicle* vehicle, double position[3], double velocity[3]) {
  if (!vehicle) return false;
  double acceleration[3];
  if (const mlVEHICLE* model = vehGetPhysicsModel(vehicle))
    if (mlGetMotion(model, position, velocity, acceleration) == 0) return true;
  for (int k = 0; k < 3; ++k) {
    position[k] = vehicle->position[k];
    velocity[k] = vehicle->velocity[k];
  }
  return true;
}

// Hands out the two-dimensional engineSound array as one flat run: a 2 by 3 array would give a
// count of 6. The pointer leads into the vehicle itself, so writes through it change the vehicle
// and it must not outlive it.
int* fxVehicleEngineSounds(vehVehicle* vehicle, int* count) {
  if (!vehicle) {
    *count = 0;
    return nullptr;
  }
  *count = int(sizeof vehicle->anim.engineSound / sizeof vehicle->anim.engineSound[0][0]);
  return &vehicle->anim.engineSound[0][0];
}

void fxUpdateTransforms(vehVehicle* vehicle) { vehUpdateModelTransforms(vehicle); }
bool fxSoldierFirePoint(const vehVehicle* owner, float out[16]) { return fpFPSGetFirePoint(owner, out) != 0; }
bool fxBodyFirePoint(OBJECT* body, float out[16]) { return gr2AnimGetFirepoint(body, out) != 0; }

// Counts the entries up to the first null: three pointers followed by a null give 3. The bound is
// tested before the entry is read, so a full list without a null stops at ML_CANDIDATES, and a
// null list gives 0.
int fxModelCandidates(mlVEHICLE* model, trnCDTerrainObject*** out) {
  trnCDTerrainObject** candidates = mlCandidateList(model);
  *out = candidates;
  int length = 0;
  while (candidates && length < ML_CANDIDATES && candidates[length]) length++;
  return length;
}

bool fxRoundFinished(const weapAmmo* round) { return (round->state & WEAP_STATE_FINISHED) != 0; }

// The round is read without a null check, here and in the other round accessors, so callers must
// pass an existing one.
void fxRoundMotion(const weapAmmo* round, double position[3], double velocity[3]) {
  for (int k = 0; k < 3; ++k) {
    position[k] = round->position[k];
    velocity[k] = round->velocity[k];
  }
}

// A round without a type has a null name, which callers must expect.
const char* fxRoundTypeName(const weapAmmo* round) { return round->type ? round->type->name : nullptr; }
OBJECT* fxRoundAttachedObject(const weapAmmo* round) { return round->attachedObject; }
int fxRoundSoundSlot(const weapAmmo* round) { return round->soundSlot; }

// Functions whose signatures already fit go in directly; the wrappers above adapt results, such as
// int to bool, or read fields of the vehicle and the round.
const FX_SIMULATION_OPS kSimulationForEffects = {
    .vehicleLive = fxVehicleLive,
    .vehicleCategory = fxVehicleCategory,
    .vehicleMotion = fxVehicleMotion,
    .vehicleModelRoot = vehGetModelRoot,
    .vehicleUpdateTransforms = fxUpdateTransforms,
    .vehicleEngineSounds = fxVehicleEngineSounds,
    .soldierFirePoint = fxSoldierFirePoint,
    .bodyFirePoint = fxBodyFirePoint,
    .modelCandidates = fxModelCandidates,
    .modelMass = mlGetTotalMass,
    .surfaceByTexture = mlGetSurfaceByTexture,
    .surfaceEffects = mlGetSurfaceEffects,
    .surfaceProperties = mlGetSurfaceProperties,
    .roundFinished = fxRoundFinished,
    .roundMotion = fxRoundMotion,
    .roundTypeName = fxRoundTypeName,
    .roundAttachedObject = fxRoundAttachedObject,
    .roundSoundSlot = fxRoundSoundSlot,
    .freeRoundsOfObject = weapAmmoFreeForObject,
    .segmentHitObject = weapSegmentHitObject,
};

// ---- the vehicle physics (ml) -> the infantry (fp) ----

int mlSegmentHitsVehicles(COLLISION_HIT** cursor, int* freeCount, const float start[3], const float end[3]) {
  // The cursor and the free count are passed on as pointers, so whatever the soldier code changes
  // in them reaches the physics caller.
  return fpFPSSegmentHitsVehicles(cursor, freeCount, start, end);
}

const ML_INFANTRY_OPS kInfantryForPhysics = {
    .updateBody = fpFPSUpdateBody,
    .clearMountFlags = fpFPSClearMountFlags,
    .lastUseTime = fpFPSGetLastUseTime,
    .useSegment = fpFPSGetUseSegment,
    .segmentHitsVehicles = mlSegmentHitsVehicles,
    .setCaptureTarget = fpFPSSetCaptureTarget,
    .setFacilityTarget = fpFPSSetFacilityTarget,
    .setUseTarget = fpFPSSetUseTarget,
    .setEnemyInView = fpFPSSetEnemyInView,
    .setGroundContact = fpFPSSetGroundContact,
    .controlInput = fpFPSControlInput,
};

// ---- the weapons (weap) -> the infantry (fp) ----

const WEAP_INFANTRY_OPS kInfantryForWeapons = {
    .selectedAmmoSlot = fpFPSGetSelectedAmmoSlot,
    .canFire = fpFPSCanFire,
    .dispersion = fpFPSGetDispersion,
    .afterShot = fpFPSAfterShot,
    .shouldAutoReload = fpFPSShouldAutoReload,
    .startReload = fpFPSStartReload,
    .throwStrength = fpFPSGetThrowStrength,
    .damageMultiplier = fpFPSGetDamageMultiplier,
};

// ---- the animated models (gr2layer) -> the vehicle physics (ml) ----

bool gr2ModelAim(const mlVEHICLE* model, double out[3]) {
  if (!model) return false;
  // The first pair is stored the other way round: index 1 goes to out[0] and index 0 to out[1].
  // The third value comes from index 1 of the second pair.
  out[0] = model->aim[0][0][1];
  out[1] = model->aim[0][0][0];
  out[2] = model->aim[0][1][1];
  return true;
}

// A null model gives false before mlGetMotion is called, and so does a non-zero result from it.
// Unlike fxVehicleMotion there is no fallback to the vehicle's fields. The acceleration is fetched
// only because the call returns it too.
bool gr2ModelMotion(const mlVEHICLE* model, double position[3], double velocity[3]) {
  double acceleration[3];
  return model && mlGetMotion(model, position, velocity, acceleration) == 0;
}

int gr2SurfaceOf(OBJECT* object) {
  // This stays the answer if the call below writes no surface; the null arguments are the
  // properties not wanted here.
  int surface = -1;
  mlGetSurfaceProperties(nullptr, nullptr, nullptr, nullptr, nullptr, &surface, object);
  return surface;
}

const GR2_PHYSICS_OPS kPhysicsForAnimation = {
    .modelAim = gr2ModelAim,
    .modelMotion = gr2ModelMotion,
    .surfaceOf = gr2SurfaceOf,
};

}  // namespace

// The setters receive addresses of constants with static storage, which stay valid until the
// program ends. The animated models get their physics table here and their vehicle and infantry
// tables from startupInstallAnimationUplinks.
void startupInstallSimulationInnerUplinks() {
  gr2SetPhysicsOps(&kPhysicsForAnimation);
  weapSetInfantryOps(&kInfantryForWeapons);
  startupInstallWeaponUplinks();
  startupInstallAnimationUplinks();
  fxSetSimulationOps(&kSimulationForEffects);
  mlSetInfantryOps(&kInfantryForPhysics);
}
