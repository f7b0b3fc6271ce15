// Terrain: what the application shell calls of it.
#pragma once

#include <cstdint>
#include <vector>

#include "parse/parse.h"

// Per frame: runs the world script's pending step.
void trnWorldScriptUpdate();
// Per frame terrain update; 0 when the terrain is not ready.
int trnUpdate();
// Draws the terrain; 0 on failure.
int trnDraw(int pass);
// Records a pending world-origin shift from the view offset (two floats x, y: the negated
// render-space eye position); 1 when a shift is now pending.
int trnRequestOriginShift(const float* viewOffset);
// Applies a pending world-origin shift; returns 0.
int trnApplyOriginShift(int force);
// Sets the terrain reset flag; returns 1.
int trnSetResetFlag(int flag);
// The world origin that drawing positions are relative to, for read-only use.
struct FLOAT64VECTOR;
const FLOAT64VECTOR* trnGetWorldOriginPtr();

// The world-script commands, the record handler table that terrain passes to parseWorLoad.
extern PARSE_HANDLER trnWorldScriptCommands[];

// ---- strategic data of the loaded cells (the client's strategic update queue) -----------------
struct TRNCELL;        // a loaded terrain cell of the window
struct StrtCellView;   // the cell's facility table, control-point mark and building lists

// The loaded cell of the window with those supercell coordinates, or null.
TRNCELL* trnFindCell(int x, int y);
// Describes a loaded cell's strategic data; false when there is none.
bool trnGetCellStratView(TRNCELL* cell, StrtCellView* out);
// Sets the owner and/or damage state of a cell object and its linked parts (-1 leaves a value).
void trnSetBuildingState(TRNCELL* cell, int index, int owner, int damage);
// Updates the strategic object from a status report (country when >= 0, then the value).
void trnUpdateStratObject(int cellX, int cellY, int index, int country, int value);
// Sets a terrain object's damage state.
void trnSetBuildingDamage(int cellX, int cellY, int index, int state, int damage);

// ---- the strategic database -------------------------------------------------------------------
struct DorvObjectId;  // an 8-byte strategic-object key (sdm_lookup_id)

namespace StratDB {
// A strategic object of the world (the fields the client reads).
struct StratObject {
  int16_t sx = 0;          // supercell x
  int16_t sy = 0;          // supercell y
  uint16_t id = 0;
  uint8_t country = 0;     // owner
  uint32_t flags = 0;
  uint32_t changeTime = 0;
  uint8_t kind = 0;        // facility kind
  uint8_t type = 0;        // 5: a bridge
  float mapX = 0;
  float mapY = 0;
  const char* name = "";   // UTF-8
};
}  // namespace StratDB

// The strategic object of a key, or null.
StratDB::StratObject* FindStratObject(const DorvObjectId& key);

namespace StratDB {
// The strategic object of a key, loading its supercell on first use; null when absent.
StratObject* Find(const DorvObjectId& key);
// The control points of a supercell in cell-file order (entries may be null), loading the
// supercell on demand.
void GetSupercellCPs(std::vector<StratObject*>& out, int sx, int sy);
}  // namespace StratDB
