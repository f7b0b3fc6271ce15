// The tables through which the physics reaches the persona and the infantry, and their neutral
// defaults.
#include "ml/mluplinks.h"

#include <cstdarg>
#include <cstdio>

#include "app/core/services.h"

#include "app/core/chatsink.h"

namespace {

// Each member has a stub, so callers need no null test. The stubs with output pointers write
// nothing through them: a caller sets its defaults first or heeds the returned 0.
const ML_PERSONA_OPS kNoPersona = {
    .crewView = [](int) { return 0; },
    .setCrewView = [](int, int) {},
    .selectCrewView = [](int) {},
    .takeFirstPosition = [] {},
    .markCrewOccupied = [](unsigned) {},
    .isCrewDead = [](unsigned) { return 0; },
    .isCrewDisabled = [](unsigned) { return 0; },
    .applyWound = [](float, unsigned, int, int) { return 0; },
    .killCrew = [] { return 0; },
    .controlAbility = [](float*, int*) {},
    .setGLoad = [](float, vehVehicle*) {},
    .cameraShake = [](float) {},
    .convergence = [] { return 0.0f; },
    .aimAtConvergence = [](piMATRIX*, OBJECT*, OBJECT*, float) { return 0; },
    .gunsightElevation = [](float*, const char*, float) { return 0; },
    .sightRange = [] { return 0.0f; },
    .setSightSway = [](float) {},
    .bombsightSetup = [](unsigned, const char*, mlVEHICLE*) { return 0; },
    .bombsightClear = [] {},
};

// Starts at the neutral table, so mlPersona() can dereference it before anything is installed.
const ML_PERSONA_OPS* gPersona = &kNoPersona;

// The services above, as the start-up check names them.
Service mlPersonaOpsService("the physics' crew service (ML_PERSONA_OPS)");

}  // namespace

void mlSetPersonaOps(const ML_PERSONA_OPS* ops) { serviceInstallTable(gPersona, ops, kNoPersona, mlPersonaOpsService); }
// The reference is to the table installed now; one kept across a later mlSetPersonaOps call still
// names the old table.
const ML_PERSONA_OPS& mlPersona() { return *gPersona; }

void mlChatPrintf(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    // The size includes the terminator, so a text of 300 characters is cut to its first 255.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    chatText(line);
}
