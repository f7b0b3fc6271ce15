// What the cell window needs of its neighbours: the network pump between loading steps and the
// collision tile table's release.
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
  if (!cell)
    return;
  trncdFreeTileTable(cell->tileTable);
  cell->tileTable = nullptr;
}
