// Fuzzes the terrain reader: the input is the cell file of cell (0, 0) in a scratch data folder
// without a default cell, read into a window slot record; its ground is then built and every tile
// record applied to the texture pieces.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_files.h"
#include "ob/ob.h"
#include "trn/trn.h"
#include "trn/trnint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20))
    return 0;
  fuzzfiles::writeInput("trn", "Terrain/0000_0000.sdm", data, size);
  static const bool store = obStoreInit() != 0;
  (void)store;
  TRN_CELL* cell = trnAllocCell();
  cell->cellX = cell->cellY = 0;
  if (trnReadCellFile(cell)) {
    if (cell->heightCount > TRN_GRID_POINTS || cell->normalCount > TRN_GRID_POINTS || cell->nameCount > 32 ||
        cell->tileCount > TRN_MAX_TILES || cell->objectCount > TRN_MAX_OBJECTS)
      __builtin_trap();
    for (int id = -2; id <= cell->buildingStateCount + 2; ++id)
      trnSetBuildingStateInCell(cell, id, 1, 1);
    // The ground, its texture pieces and the tile records, as the window's slot steps build them.
    cell->groundObject = trnNewMesh("fuzz_r0", TRN_TILES * TRN_TILE_VERTS, TRN_TILES * TRN_TILE_TRIS);
    if (trnInitGroundObject(cell) && trnSetGroundNormals(cell) && trnSetGroundHeights(cell) && trnPrepareGround(cell)) {
      cell->step = cell->nameCount;
      cell->step2 = cell->step3 = 0;
      trnStartTexturing(cell);
      int done = 0;
      for (int i = 0; i < 300 && !done && trnTextureStep(cell, &done);)
        ++i;
      cell->step = 0;
      for (int i = 0; i < TRN_MAX_TILES + 1 && !trnApplyTileRecord(cell); ++i) {
      }
    }
  }
  trnFreeCell(cell);
  return 0;
}
