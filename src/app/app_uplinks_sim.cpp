// The shell joins the simulation (the vehicles, their physics model, the soldier, the weapons,
// effects and animated models) to what it reaches above it: the player's crew service (the
// persona's) and the simulation's screens service (the interface's).
#include "app/startup.h"
#include "pers/pers.h"
#include "ui/ui.h"

void startupInstallSimulationUplinks() {
  persInstallCrewService();
  uiInstallScreensService();
}
