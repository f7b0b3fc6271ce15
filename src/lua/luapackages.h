// The binding packages the Lua host opens into a state (package table of luaOpenPackages).
#pragma once

struct lua_State;

// "tutorial": the tutorial manager, its handlers and constants.
int luaOpenTutorialPackage(lua_State* L);
