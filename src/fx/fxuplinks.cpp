// The tables of what the effects and sounds reach above them, with their neutral entries.
#include "fx/fxuplinks.h"

namespace {

vehVehicle* noVehicle() { return nullptr; }
mlVEHICLE* noModel() { return nullptr; }
int no() { return 0; }
int noCategory(int) { return 0; }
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
    .vehicle = noVehicle,
    .localModel = noModel,
    .vehicleCategoryIs = noCategory,
    .vehicleVelocity = stillVelocity,
    .crewPosition = no,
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

const FX_PERSONA_OPS* gPersona = &kNoPersona;
const FX_INTERFACE_OPS* gInterface = &kNoInterface;

}  // namespace

void fxSetPersonaOps(const FX_PERSONA_OPS* ops) { gPersona = ops ? ops : &kNoPersona; }
const FX_PERSONA_OPS& fxPersona() { return *gPersona; }
void fxSetInterfaceOps(const FX_INTERFACE_OPS* ops) { gInterface = ops ? ops : &kNoInterface; }
const FX_INTERFACE_OPS& fxInterface() { return *gInterface; }
