// What the effects and sounds read of the vehicles, physics models and rounds they follow.
#include "fx/fxsimulation.h"

#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "veh/veh.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

// A missing vehicle and a vehicle without a type both give -1, so a caller cannot tell the two
// apart.
int fxVehicleCategory(const vehVehicle* vehicle) {
  const vehType* type = vehicle ? vehGetType(vehicle) : nullptr;
  return type ? type->Type : -1;
}

bool fxVehicleMotion(const vehVehicle* vehicle, double position[3], double velocity[3]) {
  if (!vehicle) return false;
  double acceleration[3];
  if (const mlVEHICLE* model = vehGetPhysicsModel(vehicle))
    if (mlGetMotion(model, position, velocity, acceleration) == 0) return true;
  // Reached without a physics model or when mlGetMotion returns non-zero. All six values are
  // written here, so nothing a failed call may have left in the outputs survives.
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
  // The two-dimensional slot table is handed out as one flat run, matching the count, which covers
  // the elements of all rows. Callers write through this pointer into the vehicle itself.
  return &vehicle->anim.engineSound[0][0];
}

int fxModelCandidates(mlVEHICLE* model, trnCDTerrainObject*** out) {
  trnCDTerrainObject** candidates = mlCandidateList(model);
  *out = candidates;
  // Counts up to the first null entry or ML_CANDIDATES: two entries followed by a null give 2,
  // whatever comes later in the list.
  int length = 0;
  while (candidates && length < ML_CANDIDATES && candidates[length]) length++;
  return length;
}

// The round readers from here on dereference their argument at once, so the caller must pass a
// non-null round.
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
