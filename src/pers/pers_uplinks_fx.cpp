// The persona's side of the effects' table: the local player's vehicle, crew place, hearing, view
// shake and the blackout screen effect, installed at start-up.
#include "fx/fxuplinks.h"
#include "pers/pers.h"

namespace {

const FX_PERSONA_OPS kPersonaForEffects = {
    .vehicleVelocity = persGetVehicleVelocity,
    .crewDead = persIsCrewDead,
    .firstOpeningOpen = persIsFirstOpeningOpen,
    .secondOpeningOpen = persIsSecondOpeningOpen,
    .hearing = persGetHearing,
    .addCameraShake = persAddCameraShake,
    .blackoutInit = persBlackoutInit,
    .blackoutUpdate = persBlackoutUpdate,
    .blackoutReset = persBlackoutReset,
    .blackoutShutdown = persBlackoutShutdown,
};

}  // namespace

void persInstallFxUplinks() { fxSetPersonaOps(&kPersonaForEffects); }
