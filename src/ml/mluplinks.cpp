// The tables through which the physics reaches the persona and the interface, and their neutral
// defaults.
#include "ml/mluplinks.h"

#include <cstdarg>
#include <cstdio>

namespace {

const ML_PERSONA_OPS kNoPersona = {
    .localModel = [] { return static_cast<mlVEHICLE*>(nullptr); },
    .vehicle = [] { return static_cast<vehVehicle*>(nullptr); },
    .vehicleObject = [] { return static_cast<OBJECT*>(nullptr); },
    .crewPosition = [] { return 0; },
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

const ML_INTERFACE_OPS kNoInterface = {
    .chatText = [](const char*) {},
    .chatWide = [](const wchar_t*) {},
    .chatLoc = [](int, int) {},
    .chatLocalized = [](int, int, bool, const wchar_t*, const wchar_t*) {},
    .chatTemplate = [](const wchar_t*, const wchar_t* const*) {},
    .lessonObjectUsed = [](const char*) {},
    .lessonVehicleState = [] {},
};

const ML_PERSONA_OPS* gPersona = &kNoPersona;
const ML_INTERFACE_OPS* gInterface = &kNoInterface;

}  // namespace

void mlSetPersonaOps(const ML_PERSONA_OPS* ops) { gPersona = ops ? ops : &kNoPersona; }
void mlSetInterfaceOps(const ML_INTERFACE_OPS* ops) { gInterface = ops ? ops : &kNoInterface; }
const ML_PERSONA_OPS& mlPersona() { return *gPersona; }
const ML_INTERFACE_OPS& mlInterface() { return *gInterface; }

void mlChatPrintf(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    gInterface->chatText(line);
}
