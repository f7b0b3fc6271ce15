// The binding packages the Lua host opens into a state (package table of luaOpenPackages).
#pragma once

struct lua_State;

// "tutorial": the tutorial manager, its handlers and constants.
int luaOpenTutorialPackage(lua_State* L);
// "vorn": countries and sides.
int luaOpenVornPackage(lua_State* L);
// "cfg": saving the settings.
int luaOpenCfgPackage(lua_State* L);
// "ui": views, interface scripts, localised strings, chat and console lines.
int luaOpenUiPackage(lua_State* L);
// "map": the strategic map and its views.
int luaOpenMapPackage(lua_State* L);
// "input": the input mapping's codes and key names.
int luaOpenInputPackage(lua_State* L);
// "vehicle": live vehicles, vehicle types and weapon identities.
int luaOpenVehiclePackage(lua_State* L);
// "player": the player object and the HUD switches.
int luaOpenPlayerPackage(lua_State* L);
// "fp": the local infantry soldier.
int luaOpenFpPackage(lua_State* L);
// "strat": the strategic database.
int luaOpenStratPackage(lua_State* L);
// "weapon": weapon types.
int luaOpenWeaponPackage(lua_State* L);
// "terrain": terrain collision records.
int luaOpenTerrainPackage(lua_State* L);
// "ob": world objects.
int luaOpenObPackage(lua_State* L);
