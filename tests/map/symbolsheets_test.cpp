// The demo data's map symbol sheets against the layers that draw them: every cell of the vehicle
// icon sheet that the player and waypoint layers name holds a sign that stays inside its cell, and
// the sheets drawn whole have a clear (magenta) rim so nothing shows past the symbol's square.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "map/playerlayer.h"
#include "map/waypointlayer.h"
#include "support/data_dir.h"

namespace {

// A 24-bit BMP's pixels, rows bottom first as the texture reads them (v upwards).
struct Sheet {
  int width = 0, height = 0;
  std::vector<uint8_t> bgr;
  bool Clear(int x, int y) const {
    const uint8_t* p = &bgr[size_t((y * width + x) * 3)];
    return p[0] == 255 && p[1] == 0 && p[2] == 255;
  }
  bool White(int x, int y) const {
    const uint8_t* p = &bgr[size_t((y * width + x) * 3)];
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
  }
};

uint32_t le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}

// The demo sheet `name` ("ui/textures/..."); empty when it is missing or not a 24-bit BMP.
Sheet load(const std::string& name) {
  std::ifstream in(qx3test::demoDataRoot() + name, std::ios::binary);
  const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Sheet sheet;
  if (s.size() < 54 || s.compare(0, 2, "BM") != 0 || (le32(s, 28) & 0xFFFF) != 24)
    return sheet;
  const uint32_t offset = le32(s, 10), width = le32(s, 18), height = le32(s, 22);
  const size_t pitch = (width * 3 + 3) & ~3u;
  if (width == 0 || height == 0 || width > 1024 || height > 1024 || offset + pitch * height > s.size())
    return sheet;
  sheet.width = int(width);
  sheet.height = int(height);
  for (uint32_t y = 0; y < height; ++y)
    sheet.bgr.insert(sheet.bgr.end(), s.begin() + offset + y * pitch, s.begin() + offset + y * pitch + width * 3);
  return sheet;
}

bool powerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Whether the rectangle's rim (its outermost texels) is clear and its inside holds white texels.
bool signInside(const Sheet& sheet, int x0, int y0, int x1, int y1) {
  int white = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const bool rim = x == x0 || y == y0 || x == x1 - 1 || y == y1 - 1;
      if (rim && !sheet.Clear(x, y))
        return false;
      white += sheet.White(x, y) ? 1 : 0;
    }
  return white > 0;
}

TEST(SymbolSheets, EveryVehicleCellTheLayersNameHoldsItsOwnSign) {
  const Sheet sheet = load("ui/textures/mapvehicles.bmp");
  ASSERT_EQ(sheet.width, 64);
  ASSERT_EQ(sheet.height, 64);
  std::set<std::pair<float, float>> cells;
  for (int category = 0; category <= 6; ++category)
    for (int vehicleClass = 0; vehicleClass <= 12; ++vehicleClass) {
      float u, v;
      VehicleMapObject::IconCell(category, vehicleClass, &u, &v);
      cells.insert({u, v});
    }
  for (uint32_t subtype = 0; subtype <= 10; ++subtype) {
    float u, v;
    WaypointMapObject::IconCell(subtype, &u, &v);
    cells.insert({u, v});
  }
  cells.insert({0.0f, 0.25f});  // the mortar position's cell
  EXPECT_EQ(cells.size(), 9u);
  for (const auto& [u, v] : cells) {
    const int x0 = int(u * 64), y0 = int(v * 64);
    EXPECT_TRUE(signInside(sheet, x0, y0, x0 + 16, y0 + 16)) << u << "," << v;
  }
  // Cells no layer names stay clear.
  EXPECT_TRUE(sheet.Clear(40, 24));
  EXPECT_TRUE(sheet.Clear(56, 8));
}

TEST(SymbolSheets, WholeSheetsHaveAClearRim) {
  for (const char* name : {"ui/textures/waypoint.bmp", "ui/textures/marker.bmp", "ui/textures/navring.bmp",
                           "ui/textures/navarrow.bmp", "ui/textures/navhome.bmp"}) {
    const Sheet sheet = load(name);
    ASSERT_TRUE(powerOfTwo(sheet.width) && sheet.width == sheet.height) << name;
    EXPECT_TRUE(signInside(sheet, 0, 0, sheet.width, sheet.height)) << name;
    // The middle of the ring is clear: what lies under the player's marker shows.
    if (std::string(name) == "ui/textures/navring.bmp") {
      EXPECT_TRUE(sheet.Clear(sheet.width / 2, sheet.height / 2));
    }
  }
}

// The arrows point up the texture (+v), which the marker turns to the heading: the sign's top
// half is narrower than its bottom half.
TEST(SymbolSheets, ArrowsPointUpTheTexture) {
  for (const char* name : {"ui/textures/navarrow.bmp", "ui/textures/navhome.bmp"}) {
    const Sheet sheet = load(name);
    ASSERT_GT(sheet.width, 0) << name;
    auto span = [&](int y) {
      int lo = sheet.width, hi = -1;
      for (int x = 0; x < sheet.width; ++x)
        if (sheet.White(x, y)) {
          lo = std::min(lo, x);
          hi = std::max(hi, x);
        }
      return hi < lo ? 0 : hi - lo + 1;
    };
    const int high = sheet.height * 4 / 5, low = sheet.height * 11 / 20;
    EXPECT_LT(span(high), span(low)) << name;
    EXPECT_GT(span(high), 0) << name;
  }
}

}  // namespace
