// The tables of what the vehicles reach in the physics module and the infantry, with their
// neutral entries.
#include "veh/vehuplinks_sim.h"

namespace {

int noCreateModel(mlObjectData**, const char*, int, vehVehicle*, int, const char* const*, int) { return 1; }
int noReleaseModel(mlObjectData**) { return 0; }
void noForgetModel(mlVEHICLE*, const mlObjectData*) {}
int noSetup(mlVEHICLE*, mlObjectData*) { return 0; }
int noPlace(OBJECT*, const double*, const double*) { return 0; }
int noVelocity(OBJECT*, const double*) { return 0; }
int noContains(const OBJECT*, const OBJECT*) { return 0; }
// Writes the world origin, so the caller never reads an uninitialised point; out must hold three
// doubles, as it is not tested for null.
void noPoint(const OBJECT*, double out[3]) { out[0] = out[1] = out[2] = 0; }
int noHook(const mlObjectData*, double*) { return 0; }
int noTrack(float* out, int) {
  if (out) *out = 0;
  return 0;
}
int noVisualDamage(mlVEHICLE*, const char*) { return 0; }
// The callback is never called, so a caller that gathers part names through it ends up with none.
void noDestroy(mlVEHICLE*, void (*)(void*, const char*), void*) {}
void noZones(vehType*, int, const char*, const char*) {}
int32_t noSpawnTime(const mlVEHICLE*) { return 0; }
int noSpawnObject(int, int, int, int) { return 0; }
int noSpawnPosition(int, double, double, double) { return 0; }
// Returns 1, the code for a file that could not be read, because 0 would claim that the weapon's
// slot had been filled.
int noAmmo(weapWeapon*, const char*, int) { return 1; }
// Null rather than an empty table, so callers must test the pointer before walking to the entry
// with code 0.
const VEH_CONTROL_ACTION* noActions() { return nullptr; }
// Serves all three look entries, which are handlers themselves and not getters. Code that copies
// one out of this table to bind it keeps this do-nothing handler even after the real table is
// installed.
int noLookKey(int, uint32_t, const imapHandlerInfo*) { return 0; }

const VEH_MODEL_OPS kNoModels = {.createModel = noCreateModel,
                                 .releaseModel = noReleaseModel,
                                 .forgetModel = noForgetModel,
                                 .setupWeaponObjects = noSetup,
                                 .placeObject = noPlace,
                                 .setObjectVelocity = noVelocity,
                                 .subtreeContains = noContains,
                                 .nodeWorldPoint = noPoint,
                                 .hoistHookPoint = noHook,
                                 .trackPosition = noTrack,
                                 .showVisualDamage = noVisualDamage,
                                 .destroyDamageableComponents = noDestroy,
                                 .markComponentZones = noZones,
                                 .spawnTime = noSpawnTime,
                                 .setSpawnObject = noSpawnObject,
                                 .setSpawnPosition = noSpawnPosition,
                                 .readAmmoFile = noAmmo,
                                 .controlActions = noActions,
                                 .lookViewAction = noLookKey,
                                 .toggleMouseLook = noLookKey,
                                 .mouseLookAction = noLookKey};

int noBlock(vehVehicle*) { return 0; }
int noBody(mlVEHICLE*) { return 0; }
int noRemote(vehVehicle*) { return 0; }
// Leaves the position as passed in, so the remote soldier stays at his unshifted place.
void noOffset(const OBJECT*, double*, double) {}
int32_t noTarget() { return 0; }
void noGrant(int) {}
vehVehicle* noSoldier() { return nullptr; }
uint32_t notDead() { return 0; }
int notDetached(const OBJECT*) { return 0; }
// Leaves *hit unwritten; the caller may read it only when the result is 1.
int noRepair(float*) { return 0; }
void noShell(OBJECT*, const float*, int) {}
void noCapture() {}
void noPlacing(const vehVehicle*, vehVehicle*) {}

const VEH_INFANTRY_OPS kNoInfantry = {.createInfantryBlock = noBlock,
                                      .releaseBody = noBody,
                                      .applyRemoteState = noRemote,
                                      .offsetRemoteModel = noOffset,
                                      .takeResupplyTarget = noTarget,
                                      .setBinocularsGranted = noGrant,
                                      .localSoldier = noSoldier,
                                      .isDead = notDead,
                                      .isModelDetached = notDetached,
                                      .bridgeRepairAmount = noRepair,
                                      .ejectShell = noShell,
                                      .closeCapture = noCapture,
                                      .placeOnCarrier = noPlacing};

// Initialised from constant addresses, so the accessors already work while other files' static
// objects are being constructed.
const VEH_MODEL_OPS* gModels = &kNoModels;
const VEH_INFANTRY_OPS* gInfantry = &kNoInfantry;

}  // namespace

// Stores the pointer without copying the table, so the caller's table must outlive its use here,
// normally as a static object. Null selects the neutral table, which keeps the accessor's
// dereference valid.
void vehSetModelOps(const VEH_MODEL_OPS* ops) { gModels = ops ? ops : &kNoModels; }
const VEH_MODEL_OPS& vehModelOps() { return *gModels; }
void vehSetInfantryOps(const VEH_INFANTRY_OPS* ops) { gInfantry = ops ? ops : &kNoInfantry; }
const VEH_INFANTRY_OPS& vehInfantry() { return *gInfantry; }
