// The tables of what the effects and sounds reach above them, with their neutral entries.
#include "fx/fxuplinks.h"

#include "app/core/services.h"

namespace {

void stillVelocity(float velocity[3]) {
  if (velocity) velocity[0] = velocity[1] = velocity[2] = 0.0f;
}
// The answer to crewDead: 0 means not dead.
int alive(unsigned) { return 0; }
int closed(int) { return 0; }
void fullHearing(float* hearing, float* threshold) {
  if (hearing) *hearing = 1.0f;
  if (threshold) *threshold = 0.0f;
}
void noShake(float) {}
// Reports success, so a caller starting the blackout without a persona installed sees no failure.
int started() { return 1; }
void nothing() {}

// Every entry is filled, so callers can call through the table without testing for null.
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

// Both pointers start at the neutral tables, so the accessors below can dereference them before
// anything is installed.
const FX_PERSONA_OPS* gPersona = &kNoPersona;
const FX_INTERFACE_OPS* gInterface = &kNoInterface;

// The services above, as the start-up check names them.
Service fxPersonaOpsService("the effects' listener service (FX_PERSONA_OPS)");
Service fxInterfaceOpsService("the effects' interface service (FX_INTERFACE_OPS)");

}  // namespace

// The installed table is held by pointer, so it must outlive its use; the neutral table is passed
// along as the replacement for null.
void fxSetPersonaOps(const FX_PERSONA_OPS* ops) { serviceInstallTable(gPersona, ops, kNoPersona, fxPersonaOpsService); }
const FX_PERSONA_OPS& fxPersona() { return *gPersona; }
void fxSetInterfaceOps(const FX_INTERFACE_OPS* ops)
{
  serviceInstallTable(gInterface, ops, kNoInterface, fxInterfaceOpsService);
}
const FX_INTERFACE_OPS& fxInterface() { return *gInterface; }
