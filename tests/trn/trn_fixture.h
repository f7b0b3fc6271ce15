// Cell files for the terrain tests, made with the project's cell-file writer.
#pragma once

#include <cmath>
#include <string>

#include "support/sdmfixture.h"

namespace trntest {

using namespace qx3test;

// A cell whose ground rises 1 unit per 10 units east (heights in world units); the normals
// are all straight up.
inline SdmCell slopedCell(int cellX)
{
  SdmCell c;
  c.heights.resize(1089);
  c.normals.assign(1089, 63);
  for (int j = 0; j <= 32; ++j)
    for (int i = 0; i <= 32; ++i)
      c.heights[size_t(sdmEntry(i, j))] = int16_t((cellX * 32 + i) * 40);
  return c;
}

// A flat cell of one height, packed.
inline SdmCell flatCell(int16_t height)
{
  SdmCell c;
  c.heights.assign(1089, height);
  c.packHeights = true;
  c.normals.assign(1089, 63);
  c.packNormals = true;
  return c;
}

inline std::string hdr() { return sdmRasterHeader(100, 100, 0.0, 0.0, 400.0); }

}  // namespace trntest
