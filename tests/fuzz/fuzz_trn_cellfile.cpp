// Fuzzes the terrain reader: the input is the cell file of cell (0, 0) in a scratch data folder
// without a default cell, read into a window slot record; its ground is then built and every tile
// record applied to the texture pieces.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/file.h"
#include "ob/ob.h"
#include "trn/trn.h"
#include "trn/trnint.h"

namespace {

std::string scratchFolder()
{
  static std::string folder;
  if (folder.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-trn-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data()))
      folder = made;
    std::filesystem::create_directories(folder + "/Terrain");
    fileSetSourceMode(FILE_SOURCE_LOOSE);
    fileSetDataPrefix((folder + "/").c_str());
    atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
  }
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20))
    return 0;
  std::string folder = scratchFolder();
  std::ofstream(folder + "/Terrain/0000_0000.sdm", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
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
