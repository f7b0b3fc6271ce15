// What the cell window needs of subsystems that are not built yet: object placement through the
// model manager, terrain collision records and building damage. Until they land, records are
// marked placed but no model is made, and damage reaches no collision record.
#include "dorv/dorv.h"
#include "rn/rn.h"
#include "trn/trn.h"
#include "trn/trnint.h"

void trnPumpNetwork()
{
  if (rnOnline)
    dorvPump(0);
}

void trnFreeTileTable(TRN_CELL* cell)
{
  if (cell)
    cell->tileTable = nullptr;
}

// No model manager yet: nothing is instantiated, so nothing is placed.
int trnPlaceCellObject(const char*, const float*, int, int, int, int, uint32_t*, int, int, int, int) { return 0; }

void trnRemoveCellObjectByRecord(TRN_CELL*, int, int) {}

void trnShiftPlacedObjects(const float*) {}

// Terrain collision keeps no building records yet: the state stays in the cell's table.
void trnSetBuildingDamage(int, int, int, int, int) {}
