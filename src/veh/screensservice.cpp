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

// The slot and its record, with the table's entries by name for the start-up check.
ServiceTable<SCREENS_SERVICE, kNoScreens> gScreens("the simulation's screens service (SCREENS_SERVICE)",
                                                   {SCREENS_SERVICE_ENTRIES(SERVICE_ENTRY_NAME)});

}  // namespace

void screensServiceInstall(const SCREENS_SERVICE* service)
{
  gScreens.install(service);
}
const SCREENS_SERVICE& screensService() { return gScreens.table(); }
