// The tables through which the soldier reaches the persona and the interface, and their neutral
// defaults.
#include "fp/fpuplinks.h"

#include "app/core/services.h"

namespace {

// Without a persona there are no sights to load: a load neither fails nor reports.
const FP_PERSONA_OPS kNoPersona = {
    .inDeathView = [] { return 0; },
    .physiology = [](float*, float*, float*, float*) { return 0; },
    .applyWound = [](float, unsigned, int, int) { return 0; },
    .cameraShake = [](float) {},
    .shakeHead = [] {},
    .gunsightElevation = [](float*, const char*, float) { return 0; },
    .setFieldOfView = [](float) {},
    .sightDrawBinoculars = [] {},
    .sightDrawScopeOverlay = [](int) {},
    .sightResetAll = [] {},
    .sightLoadGunsight = [](const char*) { return 1; },
    .sightLoadInstrument = [](const char*) { return 1; },
    .sightSetBaseFov = [](float) {},
};

const FP_INTERFACE_OPS kNoInterface = {
    .gameEvent = [](int, const char*) {},
    .wideToUtf8 = [](const wchar_t*) { return ""; },
    .utf8ToWide = [](const char*) { return L""; },
    .playSound = [](const char*) {},
    .setContextTarget = [](const char*, bool) { return 0; },
    .setPlayerIcon = [](uint32_t, uint32_t, int, int, int32_t) {},
    .bindControl = [](uint32_t) {},
    .captureViewOpen = [] { return static_cast<void*>(nullptr); },
    .captureViewRun = [](void*, const char*) { return false; },
    .captureViewClose = [](void*) {},
    .lessonsRunning = [] { return false; },
};

const FP_PERSONA_OPS* gPersona = &kNoPersona;
const FP_INTERFACE_OPS* gInterface = &kNoInterface;

// The services above, as the start-up check names them.
Service fpPersonaOpsService("the soldier's body service (FP_PERSONA_OPS)");
Service fpInterfaceOpsService("the soldier's interface service (FP_INTERFACE_OPS)");

}  // namespace

void fpSetPersonaOps(const FP_PERSONA_OPS* ops) { serviceInstallTable(gPersona, ops, kNoPersona, fpPersonaOpsService); }
void fpSetInterfaceOps(const FP_INTERFACE_OPS* ops)
{
  serviceInstallTable(gInterface, ops, kNoInterface, fpInterfaceOpsService);
}
const FP_PERSONA_OPS& fpPersona() { return *gPersona; }
const FP_INTERFACE_OPS& fpInterface() { return *gInterface; }
