// The vehicles' demo textures:
//   vehicles/decals/{de,fr,uk}_{armor,plane}_individual.dds  64 x 64 atlases of 8 x 8 cells, each
//     cell a coloured plate with a bar pattern that counts the cell
//   vehicles/decals/personal.dds  64 x 64 atlas of 4 x 4 cells
//   vehicles/decals/units_uk.dds, units_de.dds  8 x 8 cell atlases of unit markings
//   vehicles/decals/personal/1.dds .. 3.dds  numbered personal textures
//   iconring1.bmp  32 x 32 white ring on magenta (transparent)
//   gamerank.bmp + gamerank.uv  64 x 64 strip of 40 rank and role icons of 8 x 8 texels
#include "vehicletex.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "support/texfixture.h"

using namespace qx3test;

namespace {

// A BGRA atlas of grid x grid cells; each cell a plate of the hue with `cell` shown as bars.
std::string atlas(int grid, const uint8_t hue[3]) {
  DDSSpec d;
  d.width = d.height = 64;
  return ddsFile(d, [grid, hue](int, int, size_t) {
    std::string s;
    const int side = 64 / grid;
    for (int y = 0; y < 64; y++)
      for (int x = 0; x < 64; x++) {
        const int cell = (y / side) * grid + x / side;
        const int cx = x % side, cy = y % side;
        const bool edge = cx == 0 || cy == 0 || cx == side - 1 || cy == side - 1;
        const bool bar = cy > side / 3 && cy < side * 2 / 3 && cx > 0 && (cx - 1) < (cell % side) && cx % 2 == 1;
        uint8_t r = hue[0], g = hue[1], b = hue[2];
        if (bar) r = g = b = 255;
        if (edge) r = g = b = 20;
        const char px[4] = {char(b), char(g), char(r), char(255)};
        s.append(px, 4);
      }
    return s;
  });
}

std::string ringBMP() {
  std::vector<uint8_t> bgr(32 * 32 * 3);
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      const double r = std::hypot(x + 0.5 - 16.0, y + 0.5 - 16.0);
      const bool on = r > 11.0 && r < 15.0;
      uint8_t* p = &bgr[size_t((y * 32 + x) * 3)];
      p[0] = on ? 255 : 255;
      p[1] = on ? 255 : 0;
      p[2] = on ? 255 : 255;
    }
  return bmp24(32, 32, bgr);
}

std::string rankBMP() {
  std::vector<uint8_t> bgr(64 * 64 * 3);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      const int top = 63 - y;
      const int icon = (top / 8) * 8 + x / 8;
      const int ix = x % 8, iy = top % 8;
      // Ranks: chevrons by their number; roles (35..39): filled squares.
      bool on = false;
      if (icon < 35) on = iy >= 1 && iy <= 6 && ix >= 1 && ix <= 6 && (iy - 1) <= (icon % 6) && (ix + iy) % 3 == 0;
      else if (icon < 40) on = ix >= 1 && ix <= 6 && iy >= 1 && iy <= 6;
      uint8_t* p = &bgr[size_t((y * 64 + x) * 3)];
      p[0] = on ? 255 : 255;
      p[1] = on ? 255 : 0;
      p[2] = on ? 255 : 255;
    }
  return bmp24(64, 64, bgr);
}

std::string rankUV() {
  std::string text;
  char line[64];
  for (int icon = 0; icon < 40; icon++) {
    const float u = float(icon % 8) * 0.125f, v = 1.0f - float(icon / 8 + 1) * 0.125f;
    std::snprintf(line, sizeof line, "%.4f %.4f %.4f %.4f\n", u, v, u + 0.125f, v + 0.125f);
    text += line;
  }
  return text;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> vehicleTextureFiles() {
  static const uint8_t kDe[3] = {90, 90, 80}, kFr[3] = {60, 80, 140}, kUk[3] = {80, 110, 60};
  static const uint8_t kPersonal[3] = {150, 40, 40}, kUnitUk[3] = {200, 180, 60}, kUnitDe[3] = {230, 230, 230};
  std::vector<std::pair<std::string, std::string>> files;
  const struct {
    const char* country;
    const uint8_t* hue;
  } countries[] = {{"de", kDe}, {"fr", kFr}, {"uk", kUk}};
  for (const auto& c : countries)
    for (const char* kind : {"armor", "plane"})
      files.push_back({std::string("vehicles/decals/") + c.country + "_" + kind + "_individual.dds", atlas(8, c.hue)});
  files.push_back({"vehicles/decals/personal.dds", atlas(4, kPersonal)});
  files.push_back({"vehicles/decals/units_uk.dds", atlas(8, kUnitUk)});
  files.push_back({"vehicles/decals/units_de.dds", atlas(8, kUnitDe)});
  for (int n = 1; n <= 3; ++n)
    files.push_back({"vehicles/decals/personal/" + std::to_string(n) + ".dds", atlas(1, kPersonal)});
  files.push_back({"iconring1.bmp", ringBMP()});
  files.push_back({"gamerank.bmp", rankBMP()});
  files.push_back({"gamerank.uv", rankUV()});
  return files;
}
