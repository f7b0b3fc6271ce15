// The package "map" (generated from map.pkg): the in-game map, waypoints, layers and map views.
#include "lua/mapbind.h"

#include "lua/luaconvert.h"
#include "lua/luapackages.h"
#include "lua/uihooks.h"
#include "map/frontend.h"

// Hands the script's map calls to the uiMap functions and stops those with a null handle, view,
// element or object before the map front end sees them.
int tolua_map_open(lua_State* L);

int luaOpenMapPackage(lua_State* L) { return tolua_map_open(L); }

void mapLuaHideIngameMap(bool close) { uiMapHideIngameMap(close); }
bool mapLuaIngameMapUp() { return uiMapIngameMapUp(); }
void mapLuaLock(bool lock) { uiMapLock(lock); }

void mapLuaActivateWaypoint(const char* handle) {
  if (handle)
    uiMapActivateWaypoint(handle);
}

// Numbers arrive as doubles and go through luaToInt; a null text is passed on as an empty string,
// so only the handle is required.
void mapLuaAddWaypoint(const char* handle, double type, double subtype, double x, double y,
                       const char* text) {
  if (handle)
    uiMapAddWaypoint(handle, luaToInt(type), luaToInt(subtype), luaToInt(x), luaToInt(y),
                     text ? text : "");
}

void mapLuaRemoveWaypoint(const char* handle) {
  if (handle)
    uiMapRemoveWaypoint(handle);
}

void mapLuaClearWaypoints() { uiMapClearWaypoints(); }

void mapLuaAddLayer(SuperCellMapView* view, xmlNode* node) {
  if (view && node)
    uiMapAddLayer(view, node);
}

void mapLuaStratUpdate(const StratDB::StratObject* object) {
  if (object)
    uiMapStratUpdate(object);
}

// An empty id gives null too, without a look-up.
SuperCellMapView* mapLuaFind(const char* id) { return id && *id ? uiMapFind(id) : nullptr; }
