// The interface's side of the simulation's screens service (veh/screensservice.h): whether the
// game runs, the spawn, despawn, exit-vehicle and "capture" screens (ui/capturelayout.cpp), the
// interface's scripts, game events and map icon, its text conversions, and the keys in the input
// map, installed once at start-up.
#include "imap/src/imap.h"
#include "app/core/sys.h"
#include "kaui/src/Viewport.h"
#include "map/map.h"
#include "ui/input.h"
#include "ui/ui.h"
#include "ui/playerservice.h"
#include "veh/veh.h"
#include "veh/screensservice.h"

namespace {

int exitDialogOpen()
{
  kaui::Viewport* viewport = uiGetViewport();
  return viewport && viewport->FindView("exitvehicle") ? 1 : 0;
}

void openExitDialog()
{
  uiTemporaryCursor(0, 0, nullptr);
  if (!vehIsExitDialogOpen()) uiLoadScreen("exitvehicle", true, true);
}

const SCREENS_SERVICE kInterfaceScreens = {
    .showSpawnScreen = uiShowSpawnScreen,
    .showDespawnScreen = uiShowDespawnScreen,
    .exitDialogOpen = exitDialogOpen,
    .openExitDialog = openExitDialog,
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

void uiInstallScreensService() { screensServiceInstall(&kInterfaceScreens); }
