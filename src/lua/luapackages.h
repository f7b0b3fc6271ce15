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
