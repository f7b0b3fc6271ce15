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
Service gRecord("the interface's player service (PLAYER_SERVICE)");

}  // namespace

void playerServiceInstall(const PLAYER_SERVICE* service) { serviceInstallTable(gService, service, kNeutral, gRecord); }
const PLAYER_SERVICE& playerService() { return *gService; }
