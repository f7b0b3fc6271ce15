// The shell joins the vehicles to the simulation modules listed above them in the layer table: the
// physics module (model instances, their parts, the component files, the spawn point, the look
// keys) and the infantry (the soldiers' bodies).
#include "app/startup.h"
#include "memmac/mem.h"
#include "fp/fp.h"
#include "fp/fpqueries.h"
#include "fp/fpsoldier.h"
#include "ml/ml.h"
#include "ml/mlcontrols.h"
#include "ml/mlrecords.h"
#include "ml/mlvars.h"
#include "veh/vehtype.h"
#include "veh/vehuplinks_sim.h"

namespace {

// ---- the vehicles (veh) -> the physics module (ml) ----

void forgetModel(mlVEHICLE* model, const mlObjectData* data) {
  // The link is cleared only while it still points at this data, so a model that has since been
  // given other object data keeps its newer link.
  if (model && model->objectData == data) model->objectData = nullptr;
}

// Walks the model's components and reports each one it newly destroys through the callback,
// passing the context through untouched. Components without a first visual damage name are skipped
// and keep their state.
void destroyDamageableComponents(mlVEHICLE* model, void (*each)(void* context, const char* part), void* context) {
  if (!model || !model->components) return;
  mlCOMPONENT_ITER it;
  for (mlFirstComponent(model->components, &it); it.current; mlNextComponent(&it)) {
    mlCOMPONENT* c = it.current;
    if (!c->visualDamage[0][0] || c->state == ML_STATE_DESTROYED) continue;
    // Set before the callback runs, so a second call finds the component already destroyed and
    // does not report the same part twice.
    c->state = ML_STATE_DESTROYED;
    each(context, c->visualDamage[0]);
  }
}

// Loads a temporary component list for the type only to learn which hit zones hold a component.
// Flags are set here and never cleared, and a failed read leaves the type as it was.
void markComponentZones(vehType* type, int typeIndex, const char* name, const char* folder) {
  mlCOMPONENT_LIST* list = nullptr;
  if (mlReadComponentSummary(&list, name, folder, typeIndex, type) != 0 || !list) return;
  mlCOMPONENT_ITER it;
  for (mlFirstComponent(list, &it); it.current; mlNextComponent(&it)) {
    const mlCOMPONENT* c = it.current;
    // A range test on the enum, both ends included: it depends on the order in which the component
    // types are declared.
    if (c->type < ML_COMP_AIRFOIL || c->type > ML_COMP_CREW) continue;
    // Zones count from 1 and the array from 0, so zone 1 sets entry 0 and zone VEH_MAX_ZONES sets
    // entry VEH_MAX_ZONES - 1. A zone of 0 or beyond the maximum is ignored.
    for (int zone : c->hitZones)
      if (zone >= 1 && zone <= VEH_MAX_ZONES) type->ZoneHasComponent[zone - 1] = 1;
  }
  // The list's contents go first, since this call still needs the list that memFree then releases.
  mlFreeComponentList(list);
  memFree(list);
}

// A null model gives 0, which the caller cannot tell from a stored spawn time of 0.
int32_t spawnTime(const mlVEHICLE* model) { return model ? model->spawnTime : 0; }

const VEH_MODEL_OPS kPhysicsForVehicles = {
    .createModel = mlCreateVehicleModel,
    .releaseModel = mlReleaseVehicleModel,
    .forgetModel = forgetModel,
    .setupWeaponObjects = mlSetupWeaponObjects,
    .placeObject = mlPlaceObject,
    .setObjectVelocity = mlSetObjectVelocity,
    .subtreeContains = mlSubtreeContains,
    .nodeWorldPoint = mlNodeWorldPoint,
    .hoistHookPoint = mlHoistHookPoint,
    .trackPosition = mlGetTrackPosition,
    .showVisualDamage = mlShowVisualDamage,
    .destroyDamageableComponents = destroyDamageableComponents,
    .markComponentZones = markComponentZones,
    .spawnTime = spawnTime,
    .setSpawnObject = mlSetSpawnObject,
    .setSpawnPosition = mlSetSpawnPosition,
    .readAmmoFile = mlReadAmmoFile,
    .controlActions = mlControlActions,
    .lookViewAction = mlLookViewAction,
    .toggleMouseLook = mlToggleMouseLook,
    .mouseLookAction = mlMouseLookAction,
};

// ---- the vehicles (veh) -> the infantry (fp) ----

vehVehicle* localSoldier() {
  // Null both when there is no local body and when that body has no vehicle.
  const fpFPSBody* local = fpFPSLocalBody();
  return local ? local->vehicle : nullptr;
}

const VEH_INFANTRY_OPS kInfantryForVehicles = {
    .createInfantryBlock = fpFPSCreateInfantryBlock,
    .releaseBody = fpFPSReleaseBody,
    .applyRemoteState = fpFPSApplyRemoteState,
    .offsetRemoteModel = fpFPSOffsetRemoteModel,
    .takeResupplyTarget = fpFPSTakeResupplyTarget,
    .setBinocularsGranted = fpFPSSetBinocularsGranted,
    .localSoldier = localSoldier,
    .isDead = fpFPSIsDead,
    .isModelDetached = fpFPSIsModelDetached,
    .bridgeRepairAmount = fpFPSGetBridgeRepairAmount,
    .ejectShell = fpFPSEjectShell,
    .closeCapture = fpFPSCloseCapture,
    .placeOnCarrier = fpFPSPlaceOnCarrier,
};

}  // namespace

// Hands over the addresses of the two constant tables; they have static storage, so the pointers
// stay valid until the process ends.
void startupInstallVehicleUplinks() {
  vehSetModelOps(&kPhysicsForVehicles);
  vehSetInfantryOps(&kInfantryForVehicles);
}
