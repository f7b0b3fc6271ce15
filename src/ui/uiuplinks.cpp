// The interface's tables of calls up and their neutral answers while none is installed.
#include "ui/uiuplinks.h"

#include "app/core/services.h"

namespace {

// Every member is filled, so a caller can call through the table without testing for null. A
// member added to UI_PERSONA_OPS but not here would be a null pointer. The rank name is an empty
// text, not null.
const UI_PERSONA_OPS kNoPersona = {
    .hasRank = [](int) { return false; },
    .rankName = [](int, int, int) { return L""; },
    .convergence = [] { return 0.0f; },
    .setConvergence = [](float) {},
    .showHud = [] {},
    .hideHud = [](bool) {},
    .toggleHud = [](int, uint32_t, uint32_t) { return 0; },
    .toggleGameInfo = [](int, uint32_t, uint32_t) { return 0; },
    .toggleReadout = [](int, uint32_t, uint32_t) { return 0; },
    .resetHud = [](int, uint32_t, uint32_t) { return 0; },
};

// start answers -1, which the interface's contract reads as a lesson that cannot start.
// setComplete keeps nothing, so isComplete still answers false after it.
const UI_LESSON_OPS kNoLessons = {
    .running = [] { return false; },
    .start = [](const char*) { return -1; },
    .update = [] {},
    .isComplete = [](const char*, int) { return false; },
    .setComplete = [](const char*, int, bool) {},
};

const UI_PERSONA_OPS* gPersona = &kNoPersona;
const UI_LESSON_OPS* gLessons = &kNoLessons;

// The services above, as the start-up check names them.
Service uiPersonaOpsService("the interface's persona service (UI_PERSONA_OPS)");
Service uiLessonOpsService("the interface's lesson control service (UI_LESSON_OPS)");

}  // namespace

void uiSetPersonaOps(const UI_PERSONA_OPS* ops) { serviceInstallTable(gPersona, ops, kNoPersona, uiPersonaOpsService); }
// The reference names the table current at this call; one kept across a later change of gPersona
// would still reach the old table.
const UI_PERSONA_OPS& uiPersona() { return *gPersona; }
void uiSetLessonOps(const UI_LESSON_OPS* ops) { serviceInstallTable(gLessons, ops, kNoLessons, uiLessonOpsService); }
const UI_LESSON_OPS& uiLessons() { return *gLessons; }
