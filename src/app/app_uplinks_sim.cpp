// The shell joins the simulation (the vehicle physics, the soldier, the vehicles, weapons, effects
// and animated models) to what it reaches above it:
// the persona's, the interface's and the lessons' tables, and the input map's (the input map knows
// no vehicles, so the shell fills that table itself).
#include "app/startup.h"
#include "imap/src/imap.h"
#include "lua/lua.h"
#include "pers/pers.h"
#include "pers/pers_uplinks_fp.h"
#include "pers/pers_uplinks_ml.h"
#include "ui/ui.h"
#include "ui/ui_uplinks_fp.h"
#include "veh/vehuplinks.h"

namespace {

const VEH_INPUT_MAP_OPS kInputMapForVehicles = {
    .bindFunction = imapBindFunction,
    .setFunctionHandler = imapSetFunctionHandler,
    .unbindAll = imapUnbindAll,
};

}  // namespace

void startupInstallSimulationUplinks() {
  persInstallMlUplinks();
  persInstallFpUplinks();
  uiInstallFpUplinks();
  persInstallVehUplinks();
  uiInstallVehUplinks();
  vehSetInputMapOps(&kInputMapForVehicles);
  persInstallWeapUplinks();
  persInstallFxUplinks();
  uiInstallFxUplinks();
  persInstallGr2Uplinks();
}
