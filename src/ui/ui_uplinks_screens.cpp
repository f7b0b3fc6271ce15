// The interface's side of the simulation's screens service (veh/screensservice.h), installed once
// at start-up.
#include "imap/src/imap.h"
#include "map/map.h"
#include "ui/input.h"
#include "ui/ui.h"
#include "veh/screensservice.h"

namespace {

// Forwards the simulation's requests for screens, scripts, key bindings and map icons straight to
// existing functions, adding no state or checks, so a gameEvent format must itself hold the quotes
// uiGameEvent expects.
const SCREENS_SERVICE kInterfaceScreens = {
    .showSpawnScreen = uiShowSpawnScreen,
    .showDespawnScreen = uiShowDespawnScreen,
    .exitDialogOpen = uiExitDialogOpen,
    .openExitDialog = uiOpenExitDialog,
    .captureViewOpen = uiCaptureViewOpen,
    .captureViewRun = uiCaptureViewRun,
    .captureViewClose = uiCaptureViewClose,
    .loadVehicleKeymaps = qx3LoadVehicleKeymaps,
    .bindFunction = imapBindFunction,
    .setFunctionHandler = imapSetFunctionHandler,
    .unbindAll = imapUnbindAll,
    .gameEvent = uiGameEvent,
    .runScript = uiRunScript,
    .setContextTarget = uiSetContextTarget,
    .setPlayerIcon = uiMapSetPlayerIconState,
};

}  // namespace

// The table has static storage, so the address passed here stays valid after this call returns.
void uiInstallScreensService() { screensServiceInstall(&kInterfaceScreens); }
