// The tables of what the effects and sounds reach above them, with their neutral entries.
#include "fx/fxuplinks.h"

#include "app/services.h"

namespace {

void stillVelocity(float velocity[3]) {
  if (velocity) velocity[0] = velocity[1] = velocity[2] = 0.0f;
}
int alive(unsigned) { return 0; }
int closed(int) { return 0; }
void fullHearing(float* hearing, float* threshold) {
  if (hearing) *hearing = 1.0f;
  if (threshold) *threshold = 0.0f;
}
void noShake(float) {}
int started() { return 1; }
void nothing() {}

const FX_PERSONA_OPS kNoPersona = {
    .vehicleVelocity = stillVelocity,
    .crewDead = alive,
    .firstOpeningOpen = closed,
    .secondOpeningOpen = closed,
    .hearing = fullHearing,
    .addCameraShake = noShake,
    .blackoutInit = started,
    .blackoutUpdate = nothing,
    .blackoutReset = nothing,
    .blackoutShutdown = nothing,
};

bool notInGame() { return false; }
void noScript(const char*) {}

const FX_INTERFACE_OPS kNoInterface = {.inGame = notInGame, .runScript = noScript};

bool notLive(const vehVehicle*) { return false; }
int noCategoryOf(const vehVehicle*) { return -1; }
bool noMotion(const vehVehicle*, double[3], double[3]) { return false; }
OBJECT* noRoot(const vehVehicle*) { return nullptr; }
void noTransforms(vehVehicle*) {}
int* noEngineSounds(vehVehicle*, int* count) {
  if (count) *count = 0;
  return nullptr;
}
bool noSoldierFirePoint(const vehVehicle*, float[16]) { return false; }
bool noBodyFirePoint(OBJECT*, float[16]) { return false; }
int noCandidates(mlVEHICLE*, trnCDTerrainObject*** out) {
  if (out) *out = nullptr;
  return 0;
}
double noMass(const mlVEHICLE*) { return 0.0; }
int noSurfaceByTexture(const char**, float*, float*, const char*) { return -1; }
int noSurfaceEffects(int*, int*, int*, const char*) { return -1; }
int noSurfaceProperties(float*, float*, float*, float*, float*, int*, OBJECT*) { return -1; }
bool roundNotFinished(const weapAmmo*) { return false; }
void roundStill(const weapAmmo*, double position[3], double velocity[3]) {
  for (int k = 0; k < 3; ++k) position[k] = velocity[k] = 0.0;
}
const char* noTypeName(const weapAmmo*) { return nullptr; }
OBJECT* noObject(const weapAmmo*) { return nullptr; }
int noSlot(const weapAmmo*) { return -1; }
void noRounds(OBJECT*) {}
int noHits(COLLISION_HIT**, int*, OBJECT*, vehVehicle*, const float[3], const float[3], int, int) { return 0; }

const FX_SIMULATION_OPS kNoSimulation = {
    .vehicleLive = notLive,
    .vehicleCategory = noCategoryOf,
    .vehicleMotion = noMotion,
    .vehicleModelRoot = noRoot,
    .vehicleUpdateTransforms = noTransforms,
    .vehicleEngineSounds = noEngineSounds,
    .soldierFirePoint = noSoldierFirePoint,
    .bodyFirePoint = noBodyFirePoint,
    .modelCandidates = noCandidates,
    .modelMass = noMass,
    .surfaceByTexture = noSurfaceByTexture,
    .surfaceEffects = noSurfaceEffects,
    .surfaceProperties = noSurfaceProperties,
    .roundFinished = roundNotFinished,
    .roundMotion = roundStill,
    .roundTypeName = noTypeName,
    .roundAttachedObject = noObject,
    .roundSoundSlot = noSlot,
    .freeRoundsOfObject = noRounds,
    .segmentHitObject = noHits,
};

const FX_PERSONA_OPS* gPersona = &kNoPersona;
const FX_INTERFACE_OPS* gInterface = &kNoInterface;
const FX_SIMULATION_OPS* gSimulation = &kNoSimulation;

// The services above, as the start-up check names them.
Service fxPersonaOpsService("the effects' listener service (FX_PERSONA_OPS)");
Service fxInterfaceOpsService("the effects' interface service (FX_INTERFACE_OPS)");

}  // namespace

void fxSetPersonaOps(const FX_PERSONA_OPS* ops) { serviceInstallTable(gPersona, ops, kNoPersona, fxPersonaOpsService); }
const FX_PERSONA_OPS& fxPersona() { return *gPersona; }
void fxSetInterfaceOps(const FX_INTERFACE_OPS* ops)
{
  serviceInstallTable(gInterface, ops, kNoInterface, fxInterfaceOpsService);
}
const FX_INTERFACE_OPS& fxInterface() { return *gInterface; }
void fxSetSimulationOps(const FX_SIMULATION_OPS* ops) { gSimulation = ops ? ops : &kNoSimulation; }
const FX_SIMULATION_OPS& fxSimulation() { return *gSimulation; }
