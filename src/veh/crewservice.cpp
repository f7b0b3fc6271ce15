// The player's crew service's slot and its neutral table.
#include "veh/crewservice.h"

#include "app/core/services.h"

namespace {

// Without a persona the crew is alive and able, and there are no sights to load: a load neither
// fails nor reports.
const CREW_SERVICE kNoCrew = {
    .enterVehicle = [](vehVehicle*) {},
    .leaveVehicle = [](vehVehicle*) {},
    .positionKey = [](int, uint32_t, const imapHandlerInfo*) { return 0; },
    .selectCrewView = [](int) {},
    .markCrewOccupied = [](unsigned) {},
    .crewIncapacitated = [] { return 0; },
    .applyWound = [](float, unsigned, int, int) { return 0; },
    .killCrew = [] { return 0; },
    .resetAllPhysiology = [] {},
    .explosionNearby = [](weapAmmo*) {},
    .cameraShake = [](float) {},
    .shakeHead = [] {},
    .setFieldOfView = [](float) {},
    .vehicleVelocity =
        [](float velocity[3]) {
          if (velocity) velocity[0] = velocity[1] = velocity[2] = 0.0f;
        },
    .addHitSounds = [](OBJECT*, int, float) {},
    .blackoutReset = [] {},
    .aimAtConvergence = [](piMATRIX*, OBJECT*, OBJECT*, float) { return 0; },
    .gunsightElevation = [](float*, const char*, float) { return 0; },
    .setSightSway = [](float) {},
    .bombsightSetup = [](unsigned, const char*, mlVEHICLE*) { return 0; },
    .bombsightClear = [] {},
    .sightDrawBinoculars = [] {},
    .sightDrawScopeOverlay = [](int) {},
    .sightsReset = [](const char*, float) { return 1; },
    .sightLoadInstrument = [](const char*) { return 1; },
};

const CREW_SERVICE* gCrew = &kNoCrew;

// The table's entries, for the start-up check to name one left empty.
const ServiceEntry kCrewServiceEntries[] = {
    SERVICE_ENTRY(CREW_SERVICE, enterVehicle), SERVICE_ENTRY(CREW_SERVICE, leaveVehicle),
    SERVICE_ENTRY(CREW_SERVICE, positionKey), SERVICE_ENTRY(CREW_SERVICE, selectCrewView),
    SERVICE_ENTRY(CREW_SERVICE, markCrewOccupied), SERVICE_ENTRY(CREW_SERVICE, crewIncapacitated),
    SERVICE_ENTRY(CREW_SERVICE, applyWound), SERVICE_ENTRY(CREW_SERVICE, killCrew),
    SERVICE_ENTRY(CREW_SERVICE, resetAllPhysiology), SERVICE_ENTRY(CREW_SERVICE, explosionNearby),
    SERVICE_ENTRY(CREW_SERVICE, cameraShake), SERVICE_ENTRY(CREW_SERVICE, shakeHead),
    SERVICE_ENTRY(CREW_SERVICE, setFieldOfView), SERVICE_ENTRY(CREW_SERVICE, vehicleVelocity),
    SERVICE_ENTRY(CREW_SERVICE, addHitSounds), SERVICE_ENTRY(CREW_SERVICE, blackoutReset),
    SERVICE_ENTRY(CREW_SERVICE, aimAtConvergence), SERVICE_ENTRY(CREW_SERVICE, gunsightElevation),
    SERVICE_ENTRY(CREW_SERVICE, setSightSway), SERVICE_ENTRY(CREW_SERVICE, bombsightSetup),
    SERVICE_ENTRY(CREW_SERVICE, bombsightClear), SERVICE_ENTRY(CREW_SERVICE, sightDrawBinoculars),
    SERVICE_ENTRY(CREW_SERVICE, sightDrawScopeOverlay), SERVICE_ENTRY(CREW_SERVICE, sightsReset),
    SERVICE_ENTRY(CREW_SERVICE, sightLoadInstrument),
};
Service crewServiceRecord("the player's crew service (CREW_SERVICE)", serviceEntries<CREW_SERVICE>(kCrewServiceEntries));

}  // namespace

void crewServiceInstall(const CREW_SERVICE* service) { serviceInstallTable(gCrew, service, kNoCrew, crewServiceRecord); }
const CREW_SERVICE& crewService() { return *gCrew; }
