// The simulation's screens service's slot and its neutral table.
#include "veh/screensservice.h"

#include "app/core/services.h"

namespace {

int noEvent(int, const char*, ...) { return 0; }

const SCREENS_SERVICE kNoScreens = {
    .showSpawnScreen = [] {},
    .showDespawnScreen = [] {},
    .exitDialogOpen = [] { return 0; },
    .openExitDialog = [] {},
    .captureViewOpen = [] { return static_cast<void*>(nullptr); },
    .captureViewRun = [](void*, const char*) { return false; },
    .captureViewClose = [](void*) {},
    .loadVehicleKeymaps = [](int) { return 0; },
    .bindFunction = [](uint32_t, imapHandler) {},
    .setFunctionHandler = [](uint32_t, imapHandler) {},
    .unbindAll = [] {},
    .gameEvent = noEvent,
    .runScript = [](const char*) {},
    .setContextTarget = [](const char*, bool) { return 0; },
    .setPlayerIcon = [](uint32_t, uint32_t, int, int, int32_t) {},
};

const SCREENS_SERVICE* gScreens = &kNoScreens;

// The table's entries, for the start-up check to name one left empty.
const ServiceEntry kScreensServiceEntries[] = {
    SERVICE_ENTRY(SCREENS_SERVICE, showSpawnScreen), SERVICE_ENTRY(SCREENS_SERVICE, showDespawnScreen),
    SERVICE_ENTRY(SCREENS_SERVICE, exitDialogOpen), SERVICE_ENTRY(SCREENS_SERVICE, openExitDialog),
    SERVICE_ENTRY(SCREENS_SERVICE, captureViewOpen), SERVICE_ENTRY(SCREENS_SERVICE, captureViewRun),
    SERVICE_ENTRY(SCREENS_SERVICE, captureViewClose), SERVICE_ENTRY(SCREENS_SERVICE, loadVehicleKeymaps),
    SERVICE_ENTRY(SCREENS_SERVICE, bindFunction), SERVICE_ENTRY(SCREENS_SERVICE, setFunctionHandler),
    SERVICE_ENTRY(SCREENS_SERVICE, unbindAll), SERVICE_ENTRY(SCREENS_SERVICE, gameEvent),
    SERVICE_ENTRY(SCREENS_SERVICE, runScript), SERVICE_ENTRY(SCREENS_SERVICE, setContextTarget),
    SERVICE_ENTRY(SCREENS_SERVICE, setPlayerIcon),
};
Service screensServiceRecord("the simulation's screens service (SCREENS_SERVICE)", serviceEntries<SCREENS_SERVICE>(kScreensServiceEntries));

}  // namespace

void screensServiceInstall(const SCREENS_SERVICE* service)
{
  serviceInstallTable(gScreens, service, kNoScreens, screensServiceRecord);
}
const SCREENS_SERVICE& screensService() { return *gScreens; }
