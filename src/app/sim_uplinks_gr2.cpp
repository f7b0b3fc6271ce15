// The shell joins the animated-model layer to the vehicles and the soldier above it
// (cmake/layers.cmake lists the layer below them): a soldier's figure reads his vehicle's name,
// side, place, motion and received aim, and shows his deferred shot; the layer has the soldier
// load its third-person tables and casings, fill a figure's loadout, draw the local soldier and
// start footstep and death sounds, only through the tables installed here.
#include "app/startup.h"
#include "fp/fp.h"
#include "fp/fpdata.h"
#include "fp/fpqueries.h"
#include "fp/fpsoldier.h"
#include "gr2/gr2uplinks.h"
#include "veh/vehanim.h"
#include "veh/vehdecal.h"
#include "veh/veh.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"

namespace {

bool gr2ViewVehicle(vehVehicle* vehicle, GR2_VEHICLE_VIEW* out) {
  if (vehicle == nullptr) return false;
  out->handle = vehicle->handle;
  out->handleSize = int(sizeof vehicle->handle);
  out->chatHandle = vehicle->chatHandle;
  out->id = int(vehicle->id);
  out->side = int(vehicle->side);
  out->unitNumber = vehicle->unitNumber;
  out->position = vehicle->position;
  out->velocity = vehicle->velocity;
  out->attitude = vehicle->attitude;
  out->model = vehicle->ml;
  out->aim[0] = vehicle->elevationTarget[0];
  out->aim[1] = vehicle->traverseTarget[0];
  out->aim[2] = vehicle->elevationTarget[1];
  out->shotPending = vehicle->fireLoops.shotPending != 0;
  return true;
}

void gr2ShowDeferredShot(vehVehicle* vehicle) { vehUpdateWeaponFire(vehicle); }
int gr2TypeNumber(const vehType* type) { return type ? type->VehicleTypeNum : -1; }

const GR2_VEHICLE_OPS kVehiclesForAnimation = {
    .view = gr2ViewVehicle,
    .modelRoot = vehGetModelRoot,
    .showDeferredShot = gr2ShowDeferredShot,
    .personalTexture = vehdecalGetPersonalTexture,
    .typeNumber = gr2TypeNumber,
};

bool gr2LocalThirdPerson() {
  const fpInfantryBlock* block = fpFPSLocalBlock();
  return block && (block->flags & FPS_BLOCK_THIRD_PERSON);
}

const GR2_INFANTRY_OPS kInfantryForAnimation = {
    .loadThirdPersonData = fpTPSLoadData,
    .freeThirdPersonData = fpTPSFreeData,
    .loadCasings = fpLoadCasings,
    .freeCasings = fpFreeCasings,
    .applyLoadout = fpFPSApplyLoadout,
    .processEmote = fpFPSProcessTPSEmote,
    .ownModelVisible = fpFPSIsOwnModelVisible,
    .localThirdPerson = gr2LocalThirdPerson,
    .updateModels = fpFPSUpdateModels,
    .playObjectSound = fpPlayObjectSound,
    .playObjectSoundLoop = fpPlayObjectSoundLoop,
    .playSoundAt = fpPlaySoundAt,
};

}  // namespace

void startupInstallAnimationUplinks() {
  gr2SetVehicleOps(&kVehiclesForAnimation);
  gr2SetInfantryOps(&kInfantryForAnimation);
}
