// The shell joins each simulation module to the simulation modules listed above it in the layer
// table (cmake/layers.cmake): a lower module reaches a higher one only through the table the shell
// installs here.
#include "app/startup.h"
#include "fp/fpsoldier.h"
#include "fx/fxuplinks.h"
#include "gr2/gr2anim.h"
#include "ml/ml.h"
#include "veh/veh.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

namespace {

// ---- the effects and sounds (fx) -> the vehicles, the physics model, the rounds, the soldiers ----

bool fxVehicleLive(const vehVehicle* vehicle) { return vehIsLiveVehicle(vehicle) != 0; }

int fxVehicleCategory(const vehVehicle* vehicle) {
  const vehType* type = vehicle ? vehGetType(vehicle) : nullptr;
  return type ? type->Type : -1;
}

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

int fxModelCandidates(mlVEHICLE* model, trnCDTerrainObject*** out) {
  trnCDTerrainObject** candidates = mlCandidateList(model);
  *out = candidates;
  int length = 0;
  while (candidates && length < ML_CANDIDATES && candidates[length]) length++;
  return length;
}

bool fxRoundFinished(const weapAmmo* round) { return (round->state & WEAP_STATE_FINISHED) != 0; }

void fxRoundMotion(const weapAmmo* round, double position[3], double velocity[3]) {
  for (int k = 0; k < 3; ++k) {
    position[k] = round->position[k];
    velocity[k] = round->velocity[k];
  }
}

const char* fxRoundTypeName(const weapAmmo* round) { return round->type ? round->type->name : nullptr; }
OBJECT* fxRoundAttachedObject(const weapAmmo* round) { return round->attachedObject; }
int fxRoundSoundSlot(const weapAmmo* round) { return round->soundSlot; }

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

}  // namespace

void startupInstallSimulationInnerUplinks() { fxSetSimulationOps(&kSimulationForEffects); }
