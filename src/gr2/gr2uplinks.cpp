// The tables of what the animated-model layer reaches above it, with their neutral entries.
#include "gr2/gr2uplinks.h"

#include "app/services.h"

namespace {

int noDeathView() { return 0; }

const GR2_PERSONA_OPS kNoPersona = {.inDeathView = noDeathView};

bool noAim(const mlVEHICLE*, double[3]) { return false; }
bool noMotion(const mlVEHICLE*, double[3], double[3]) { return false; }
int noSurface(OBJECT*) { return -1; }

const GR2_PHYSICS_OPS kNoPhysics = {.modelAim = noAim, .modelMotion = noMotion, .surfaceOf = noSurface};

bool noView(vehVehicle*, GR2_VEHICLE_VIEW*) { return false; }
OBJECT* noRoot(const vehVehicle*) { return nullptr; }
void noShot(vehVehicle*) {}
int noTexture(int) { return -1; }
int noTypeNumber(const vehType*) { return -1; }

const GR2_VEHICLE_OPS kNoVehicles = {
    .view = noView,
    .modelRoot = noRoot,
    .showDeferredShot = noShot,
    .personalTexture = noTexture,
    .typeNumber = noTypeNumber,
};

int noLoad() { return 1; }
void noFree() {}
int noLoadout(vehVehicle*, int, int, int32_t[10], int32_t*, int32_t*, uint32_t*) { return 0; }
void noEmote(uint64_t, int) {}
int noOwnModel() { return 0; }
bool noThirdPerson() { return false; }
int noModels(OBJECT*, int) { return 1; }
int noObjectSound(const char*, OBJECT*, float, float) { return 0; }
int noSoundLoop(const char*, OBJECT*, float, float, void*, void (*)(void*)) { return 0; }
int noSoundAt(const char*, int, int, const double*, OBJECT*) { return 0; }

// Without the soldier there is nothing to load and no casing to throw: the animated layer still
// starts, its soldiers carry nothing and make no sound.
const GR2_INFANTRY_OPS kNoInfantry = {
    .loadThirdPersonData = noLoad,
    .freeThirdPersonData = noFree,
    .loadCasings = noLoad,
    .freeCasings = noFree,
    .applyLoadout = noLoadout,
    .processEmote = noEmote,
    .ownModelVisible = noOwnModel,
    .localThirdPerson = noThirdPerson,
    .updateModels = noModels,
    .playObjectSound = noObjectSound,
    .playObjectSoundLoop = noSoundLoop,
    .playSoundAt = noSoundAt,
};

const GR2_PERSONA_OPS* gPersona = &kNoPersona;
const GR2_VEHICLE_OPS* gVehicles = &kNoVehicles;
const GR2_PHYSICS_OPS* gPhysics = &kNoPhysics;
const GR2_INFANTRY_OPS* gInfantry = &kNoInfantry;

// The services above, as the start-up check names them.
Service gr2PersonaOpsService("the animated models' death view service (GR2_PERSONA_OPS)");

}  // namespace

void gr2SetPersonaOps(const GR2_PERSONA_OPS* ops)
{
  serviceInstallTable(gPersona, ops, kNoPersona, gr2PersonaOpsService);
}
const GR2_PERSONA_OPS& gr2Persona() { return *gPersona; }
void gr2SetPhysicsOps(const GR2_PHYSICS_OPS* ops) { gPhysics = ops ? ops : &kNoPhysics; }
const GR2_PHYSICS_OPS& gr2Physics() { return *gPhysics; }
void gr2SetVehicleOps(const GR2_VEHICLE_OPS* ops) { gVehicles = ops ? ops : &kNoVehicles; }
const GR2_VEHICLE_OPS& gr2Vehicles() { return *gVehicles; }
void gr2SetInfantryOps(const GR2_INFANTRY_OPS* ops) { gInfantry = ops ? ops : &kNoInfantry; }
const GR2_INFANTRY_OPS& gr2Infantry() { return *gInfantry; }
