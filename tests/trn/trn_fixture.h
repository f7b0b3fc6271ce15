// Cell files for the terrain tests, made with the project's cell-file writer.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "app/core/display.h"
#include "ogl/pi.h"
#include "support/data_dir.h"
#include "support/sdmfixture.h"
#include "trn/trn.h"
#include "trn/trnint.h"

namespace trntest {

using namespace qx3test;

// Opens a small window with its GL context and brings the graphics layer up; the reason when
// there is no display to draw on (the caller skips), else empty.
inline std::string openDrawingWindow()
{
  if (!std::getenv("DISPLAY"))
    return "no display server";
  try {
    ddpCreateWnd(nullptr, nullptr, 320, 240, 32, 0, 1, 0);
  } catch (const char* text) {
    return text;
  }
  if (sysMakeCurrent() != 1 || piInit() != 1)
    return "no GL context";
  return "";
}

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

constexpr double kCell = 12800.0;

// A data folder with the raster header, a flat default cell and sloped cells in a block around
// (2..8, 2..8); the window is started with its origin at the world's zero.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    dir_.write("Terrain/demo.hdr", hdr());
    dir_.write("Terrain/default.sdm", sdmCellBytes(flatCell(100)));
    for (int x = 2; x <= 8; ++x)
      for (int y = 2; y <= 8; ++y) {
        char name[64];
        snprintf(name, sizeof name, "Terrain/%04x_%04x.sdm", x, y);
        dir_.write(name, sdmCellBytes(slopedCell(x)));
      }
    trnSetViewerPosition(0, 0);
  }
  void TearDown() override { trnCellsShutdown(); }

  // Puts the viewer at a world position (the window follows the negated eye position).
  static void viewAt(double x, double y)
  {
    const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
    trnSetViewerPosition(float(o->x - x), float(o->y - y));
  }
  static void start(double x, double y)
  {
    viewAt(x, y);
    ASSERT_EQ(trnInitWindow("demo", 0, 0), 1);
  }
  static std::set<std::pair<int, int>> cells(bool inner)
  {
    std::set<std::pair<int, int>> out;
    for (int s = 0; s < TRN_SLOTS; ++s) {
      bool isInner = s % 5 >= 1 && s % 5 <= 3 && s / 5 >= 1 && s / 5 <= 3;
      if (isInner == inner)
        out.insert({trnGetSlot(s)->cellX, trnGetSlot(s)->cellY});
    }
    return out;
  }
  DataDir dir_;
};

}  // namespace trntest
