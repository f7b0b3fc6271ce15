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

const PLAYER_SERVICE* gService = &kNeutral;
// The table's entries, for the start-up check to name one left empty.
const ServiceEntry kPlayerServiceEntries[] = {
    SERVICE_ENTRY(PLAYER_SERVICE, hasRank), SERVICE_ENTRY(PLAYER_SERVICE, rankName),
    SERVICE_ENTRY(PLAYER_SERVICE, setConvergence), SERVICE_ENTRY(PLAYER_SERVICE, showHud),
    SERVICE_ENTRY(PLAYER_SERVICE, hideHud), SERVICE_ENTRY(PLAYER_SERVICE, lessonStart),
    SERVICE_ENTRY(PLAYER_SERVICE, lessonUpdate), SERVICE_ENTRY(PLAYER_SERVICE, lessonIsComplete),
    SERVICE_ENTRY(PLAYER_SERVICE, lessonSetComplete),
};
Service gRecord("the interface's player service (PLAYER_SERVICE)", serviceEntries<PLAYER_SERVICE>(kPlayerServiceEntries));

}  // namespace

void playerServiceInstall(const PLAYER_SERVICE* service) { serviceInstallTable(gService, service, kNeutral, gRecord); }
const PLAYER_SERVICE& playerService() { return *gService; }
