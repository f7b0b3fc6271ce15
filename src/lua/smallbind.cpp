// The packages "vorn" and "cfg" (generated from vorn.pkg and cfg.pkg).
#include "lua/smallbind.h"

#include "app/cfg.h"
#include "lua/luaconvert.h"
#include "lua/luapackages.h"

int tolua_vorn_open(lua_State* L);
int tolua_cfg_open(lua_State* L);

int luaOpenVornPackage(lua_State* L) { return tolua_vorn_open(L); }
int luaOpenCfgPackage(lua_State* L) { return tolua_cfg_open(L); }

double vornLuaSide(double country) {
  switch (luaToUnsigned(country)) {
    case VORN_NO_COUNTRY:
      return VORN_NO_SIDE;
    case VORN_ENGLAND:
    case VORN_USA:
    case VORN_FRANCE:
    case VORN_COMMONWEALTH:
    case VORN_RUSSIA:
      return ALLIED;
    case VORN_GERMANY:
    case VORN_ITALY:
    case VORN_JAPAN:
      return AXIS;
    default:
      return NEUTRAL;
  }
}

double vornLuaOtherSide(double side) {
  switch (luaToUnsigned(side)) {
    case VORN_NO_SIDE:
      return VORN_NO_SIDE;
    case ALLIED:
      return AXIS;
    case AXIS:
      return ALLIED;
    default:
      return NEUTRAL;
  }
}

void cfgLuaPrefsSave() { cfgSave(); }
