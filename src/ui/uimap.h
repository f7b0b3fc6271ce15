// The interface's side of the strategic map (ui/uimap.cpp): the map's start-up, the in-game map's
// toggle, hide and lock, the waypoints of this client and the joined mission's objects. The map
// views and layers themselves are the map module's (map/frontend.h).
#pragma once

struct DorvObjectId;

// Registers the "mapview" layout element, loads the map atlas and attaches the map key and the
// zoom keys; run once by the interface's start-up after the input mapping is set up.
void uiMapInit();
// Control function 768: shows or hides the in-game map (loading its layout on first use); posts
// the tutorial's input event. Nothing while the map is locked or for a release (value 0).
int uiMapToggleIngameMap(int value, int code);
// Hides the in-game map and its windows ("fullmap", "report", "waypoint", "mapcontext"),
// closing the map too when asked or when files are read loose; clears the tracked control point.
void uiMapHideIngameMap(bool close);
bool uiMapIngameMapUp();
// While locked, the map key does nothing.
void uiMapLock(bool locked);
// Waypoints of this client, by name (packed with nameEncode).
void uiMapActivateWaypoint(const char* name);
void uiMapRemoveWaypoint(const char* name);
// A local waypoint that is never sent to the host; the name is also its owner.
void uiMapAddWaypoint(const char* name, int type, int id, int x, int y, const char* label);
// Empties the client's waypoint list and clears the active waypoint.
void uiMapClearWaypoints();
// The two objects of the mission the player just joined (kept; nothing reads them yet).
void uiMapSetMissionObjects(const DorvObjectId& first, const DorvObjectId& second);
const DorvObjectId* uiMapMissionObjects();
