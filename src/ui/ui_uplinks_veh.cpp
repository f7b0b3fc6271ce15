// The interface's side of the vehicles' table: chat lines, the spawn, despawn and exit-vehicle
// screens and the vehicle key maps, installed at start-up.
#include "kaui/src/Viewport.h"
#include "ui/input.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "veh/vehuplinks.h"

namespace {



int exitDialogOpen() {
  kaui::Viewport* viewport = uiGetViewport();
  return viewport && viewport->FindView("exitvehicle") ? 1 : 0;
}

void openExitDialog() {
  uiTemporaryCursor(0, 0, nullptr);
  if (!vehIsExitDialogOpen()) uiLoadScreen("exitvehicle", true, true);
}

const VEH_INTERFACE_OPS kInterfaceForVehicles = {
    .showSpawnScreen = uiShowSpawnScreen,
    .showDespawnScreen = uiShowDespawnScreen,
    .loadVehicleKeymaps = qx3LoadVehicleKeymaps,
    .exitDialogOpen = exitDialogOpen,
    .openExitDialog = openExitDialog,
    .toWide = uiUtf8ToWide,
};

}  // namespace

void uiInstallVehUplinks() { vehSetInterfaceOps(&kInterfaceForVehicles); }
