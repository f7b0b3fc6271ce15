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

// The slot and its record, with the table's entries by name for the start-up check.
ServiceTable<CREW_SERVICE, kNoCrew> gCrew("the player's crew service (CREW_SERVICE)",
                                          {CREW_SERVICE_ENTRIES(SERVICE_ENTRY_NAME)});

}  // namespace

void crewServiceInstall(const CREW_SERVICE* service) { gCrew.install(service); }
const CREW_SERVICE& crewService() { return gCrew.table(); }
