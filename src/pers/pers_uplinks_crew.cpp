// The persona's side of the player's crew service (veh/crewservice.h): his crew place, health,
// eye and sights, installed once at start-up.
#include "pers/pers.h"
#include "veh/crewservice.h"

namespace {

// Binds the crew service's entries to the persona's functions, so a call through the table runs
// directly in the persona with no state kept here. Entering goes to persTakeVehicle, not
// persEnterVehicle: it enters position 0, runs the seat switch for sights and weapons, then clears
// the remembered selections. Leaving does nothing unless the vehicle is the player's current one.
const CREW_SERVICE kPersonaCrew = {
    .enterVehicle = persTakeVehicle,
    .leaveVehicle = persLeaveVehicle,
    .positionKey = persOnPositionKey,
    .selectCrewView = persSelectCrewView,
    .markCrewOccupied = persMarkCrewOccupied,
    .crewIncapacitated = persIsCrewIncapacitated,
    .applyWound = persApplyWound,
    .killCrew = persKillCrew,
    .resetAllPhysiology = persResetAllPhysiology,
    .explosionNearby = persExplosionNearby,
    .cameraShake = persAddCameraShake,
    .shakeHead = persShakeHead,
    .setFieldOfView = persSetFieldOfView,
    .vehicleVelocity = persGetVehicleVelocity,
    .addHitSounds = persAddHitSounds,
    .blackoutReset = persBlackoutReset,
    .aimAtConvergence = persAimAtConvergence,
    .gunsightElevation = persGunsightElevation,
    .setSightSway = persSetSightSway,
    .bombsightSetup = persBombsightSetup,
    .bombsightClear = persBombsightClear,
    .sightDrawBinoculars = persSightDrawBinoculars,
    .sightDrawScopeOverlay = persSightDrawScopeOverlay,
    .sightsReset = persSightsReset,
    .sightLoadInstrument = persSightLoadInstrument,
};

}  // namespace

// The table has static storage, so the pointer handed over stays valid until the program ends.
void persInstallCrewService() { crewServiceInstall(&kPersonaCrew); }
