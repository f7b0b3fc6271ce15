// Terrain stand-in until the terrain subsystem is built: neutral results, and a world-script
// command table that accepts every command and does nothing.
#include "trn/trn.h"

#include "ob/ob.h"

namespace {
int acceptCommand(int, PARSE_FIELD*) { return 1; }
}  // namespace

void trnWorldScriptUpdate() {}
int trnUpdate() { return 1; }
int trnDraw(int) { return 1; }
int trnRequestOriginShift(const float*) { return 0; }
int trnApplyOriginShift(int) { return 0; }
int trnSetResetFlag(int) { return 1; }

// The origin never moves until terrain is built.
const FLOAT64VECTOR* trnGetWorldOriginPtr()
{
  static const FLOAT64VECTOR origin{0, 0, 0};
  return &origin;
}

PARSE_HANDLER trnWorldScriptCommands[] = {
    {"backdrop", acceptCommand},         {"sphere", acceptCommand},
    {"spherevoxel", acceptCommand},      {"changeflags", acceptCommand},
    {"changeflag2", acceptCommand},      {"changelayer", acceptCommand},
    {"changename", acceptCommand},       {"loadmodel", acceptCommand},
    {"loadcockpitmodel", acceptCommand}, {"loaduimodel", acceptCommand},
    {"offset", acceptCommand},           {"offsetgroup", acceptCommand},
    {"placeonsphere", acceptCommand},    {"rotateplayer", acceptCommand},
    {"moveplayer", acceptCommand},       {"resetplayer", acceptCommand},
    {"staticlights", acceptCommand},     {"dynamiclights", acceptCommand},
    {"adddynamiclight", acceptCommand},  {"addshadow", acceptCommand},
    {"changelightflag", acceptCommand},  {"reversenormals", acceptCommand},
    {"loadterrain", acceptCommand},      {"reduceobject", acceptCommand},
    {"setterrainorigin", acceptCommand}, {"placeobjectonterrain", acceptCommand},
    {"loadsound", acceptCommand},        {"multitexture", acceptCommand},
    {"", nullptr},
};

// No cell is ever loaded: strategic reports stay queued.
TRNCELL* trnFindCell(int, int) { return nullptr; }
bool trnGetCellStratView(TRNCELL*, StrtCellView*) { return false; }
void trnSetBuildingState(TRNCELL*, int, int, int) {}
void trnUpdateStratObject(int, int, int, int, int) {}
void trnSetBuildingDamage(int, int, int, int, int) {}

// No strategic database is loaded: no object is found.
StratDB::StratObject* FindStratObject(const DorvObjectId&) { return nullptr; }

// No supercell is ever loaded: no object and no control point.
StratDB::StratObject* StratDB::Find(const DorvObjectId&) { return nullptr; }
void StratDB::GetSupercellCPs(std::vector<StratObject*>& out, int, int) { out.clear(); }
