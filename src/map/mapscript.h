// What the map's script objects do beneath their properties and natives: waypoint handles, the
// approval of reports, layers added from XML text and the names of strategic types.
#pragma once

#include <cstdint>
#include <string>

class SuperCellMapView;

// The first handle of the letter ("R1", "R2", ...) that no waypoint of the client's list carries.
uint64_t mapNextFreeHandle(char letter);
// The next free handle as text for "rally" (R), "attack" (A) and "mortar" (M); "" otherwise.
std::string mapGetNextHandle(const char* kind);
// Renames every local shared report of the client's list to the next free C handles, in list
// order: the old ones are removed first, then the copies added.
void mapApproveReports();
// Builds layers from an XML text on the view; a parse failure adds nothing. Only the input
// callbacks installed here are removed afterwards.
void mapAddLayerText(SuperCellMapView* view, const char* text);
// The type name of a control point (class 1) or facility (class 2), "" beyond the table; null for
// other classes (the property is absent).
const char* mapStratTypeName(int objectClass, int type);
