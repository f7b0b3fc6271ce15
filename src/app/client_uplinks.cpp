// The game's network handlers, each part filled by the module that owns what the record is about.
#include "app/startup.h"
#include "fp/fp.h"
#include "fx/fx.h"
#include "lua/lua.h"
#include "map/map.h"
#include "pers/persnet.h"
#include "rn/rn.h"
#include "sky/sky.h"
#include "trn/trn.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "weap/weap.h"

void startupInstallClientHandlers()
{
  uiRegisterClientHandlers();
  vehRegisterClientHandlers();
  fpRegisterClientHandlers();
  rnRegisterClientHandlers();
  persRegisterClientHandlers();
  skyRegisterClientHandlers();
  fxRegisterClientHandlers();
  weapRegisterClientHandlers();
  luaRegisterClientHandlers();
  mapRegisterClientHandlers();
  trnRegisterClientHandlers();
}
