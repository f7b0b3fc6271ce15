// The functions of the package "map" that check the script's values before calling the map front
// end (generated bindings in map.pkg).
#pragma once

#include <libxml/tree.h>

#include "map/mapview.h"
#include "trn/trn.h"

void mapLuaHideIngameMap(bool close);
bool mapLuaIngameMapUp();
void mapLuaLock(bool lock);
void mapLuaActivateWaypoint(const char* handle);
void mapLuaAddWaypoint(const char* handle, double type, double subtype, double x, double y,
                       const char* text);
void mapLuaRemoveWaypoint(const char* handle);
void mapLuaClearWaypoints();
// Nothing happens without a view and an element.
void mapLuaAddLayer(SuperCellMapView* view, xmlNode* node);
// Nothing happens without an object.
void mapLuaStratUpdate(const StratDB::StratObject* object);
SuperCellMapView* mapLuaFind(const char* id);
