// The interface's player service and its neutral answers while none is installed.
#include "ui/playerservice.h"

#include "app/core/services.h"

namespace {

const PLAYER_SERVICE kNeutral = {
    .hasRank = [](int) { return false; },
    .rankName = [](int, int, int) { return L""; },
    .setConvergence = [](float) {},
    .showHud = [] {},
    .hideHud = [](bool) {},
    .lessonStart = [](const char*) { return -1; },
    .lessonUpdate = [] {},
    .lessonIsComplete = [](const char*, int) { return false; },
    .lessonSetComplete = [](const char*, int, bool) {},
};

// The slot and its record, with the table's entries by name for the start-up check.
ServiceTable<PLAYER_SERVICE, kNeutral> gService("the interface's player service (PLAYER_SERVICE)",
                                                {PLAYER_SERVICE_ENTRIES(SERVICE_ENTRY_NAME)});

}  // namespace

void playerServiceInstall(const PLAYER_SERVICE* service) { gService.install(service); }
const PLAYER_SERVICE& playerService() { return gService.table(); }
