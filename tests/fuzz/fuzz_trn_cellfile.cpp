// Fuzzes the terrain reader: the input is the cell file of cell (0, 0) in a scratch data folder
// without a default cell, read into a window slot record; its ground is then built and every tile
// record applied to the texture pieces.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "ob/ob.h"
#include "trn/trn.h"
#include "trn/trnint.h"

namespace {

// The slot's ground as its steps lay it out before a cell's texturing: it is the same for every
// input (the layout step sets the heights and normals of an unread grid), so it is built once and
// put back for every input from the copy taken of it then.
struct Ground {
  OBJECT* mesh = nullptr;
  OBJECT header{};
  std::vector<piUNIFIED_VERTEX> vertices;
  std::vector<uint16_t> indices;
  std::vector<float> faceNormals, faceData;

  Ground()
  {
    TRN_CELL* cell = trnAllocCell();
    cell->cellX = cell->cellY = 0;
    cell->groundObject = trnNewMesh("fuzz_r0", TRN_TILES * TRN_TILE_VERTS, TRN_TILES * TRN_TILE_TRIS);
    if (!trnInitGroundObject(cell) || !trnSetGroundNormals(cell) || !trnSetGroundHeights(cell) ||
        !trnPrepareGround(cell))
      __builtin_trap();
    mesh = cell->groundObject;
    cell->groundObject = nullptr;
    trnFreeCell(cell);
    header = *mesh;
    vertices.assign(mesh->vertices, mesh->vertices + mesh->vertexCount);
    indices.assign(mesh->indices, mesh->indices + mesh->faceCount * 3);
    faceNormals.assign(mesh->faceNormals, mesh->faceNormals + mesh->faceCount * 3);
    faceData.assign(mesh->faceData, mesh->faceData + mesh->faceCount * 9);
  }

  // The ground as it was built: texturing moves its tiles out into the pieces.
  OBJECT* restore()
  {
    *mesh = header;
    std::memcpy(mesh->vertices, vertices.data(), vertices.size() * sizeof vertices[0]);
    std::memcpy(mesh->indices, indices.data(), indices.size() * sizeof indices[0]);
    std::memcpy(mesh->faceNormals, faceNormals.data(), faceNormals.size() * sizeof faceNormals[0]);
    std::memcpy(mesh->faceData, faceData.data(), faceData.size() * sizeof faceData[0]);
    return mesh;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (1u << 20))
    return 0;
  fuzzfiles::writeInput("trn", "Terrain/0000_0000.sdm", data, size);
  static const bool store = obStoreInit() != 0;
  (void)store;
  static Ground ground;
  TRN_CELL* cell = trnAllocCell();
  cell->cellX = cell->cellY = 0;
  if (trnReadCellFile(cell)) {
    if (cell->heightCount > TRN_GRID_POINTS || cell->normalCount > TRN_GRID_POINTS || cell->nameCount > 32 ||
        cell->tileCount > TRN_MAX_TILES || cell->objectCount > TRN_MAX_OBJECTS)
      __builtin_trap();
    for (int id = -2; id <= cell->buildingStateCount + 2; ++id)
      trnSetBuildingStateInCell(cell, id, 1, 1);
    // The ground, its texture pieces and the tile records, as the window's slot steps build them.
    cell->groundObject = ground.restore();
    cell->step = cell->nameCount;
    cell->step2 = cell->step3 = 0;
    trnStartTexturing(cell);
    int done = 0;
    for (int i = 0; i < 300 && !done && trnTextureStep(cell, &done);)
      ++i;
    cell->step = 0;
    for (int i = 0; i < TRN_MAX_TILES + 1 && !trnApplyTileRecord(cell); ++i) {
    }
    cell->groundObject = nullptr;  // the ground stays for the next input
  }
  trnFreeCell(cell);
  return 0;
}
