// The shell joins the vehicles, weapons, effects and animated models to what they reach above them:
// the persona's, the interface's and the lessons' tables, and the input map's (the input map knows
// no vehicles, so the shell fills that table itself).
#include "app/startup.h"
#include "imap/src/imap.h"
#include "lua/lua.h"
#include "pers/pers.h"
#include "ui/ui.h"
#include "veh/vehuplinks.h"

namespace {

const VEH_INPUT_MAP_OPS kInputMapForVehicles = {
    .bindFunction = imapBindFunction,
    .setFunctionHandler = imapSetFunctionHandler,
    .unbindAll = imapUnbindAll,
};

}  // namespace

void startupInstallVehWeapFxGr2Uplinks() {
  persInstallVehUplinks();
  uiInstallVehUplinks();
  luaInstallVehUplinks();
  vehSetInputMapOps(&kInputMapForVehicles);
  persInstallWeapUplinks();
  luaInstallWeapUplinks();
  persInstallFxUplinks();
  uiInstallFxUplinks();
  persInstallGr2Uplinks();
  uiInstallGr2Uplinks();
}
