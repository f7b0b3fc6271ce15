// The near ground clutter's sprite atlas: 128 x 128, 4 x 4 cells of 32 x 32. The clutter variants
// use the top row's first two cells (atlas rows count from the top; the BMP stores the bottom row
// first): cell 0 a low heather bush, cell 1 a taller tuft, both green with purple flowers so that
// they stand out from the grass and the fields. Outside the shapes the alpha image is 0.
#include "clutteratlas.h"

#include <cmath>
#include <cstdint>

#include "support/texfixture.h"

namespace {

constexpr int kSize = 128, kCell = 32;

// A small, fixed hash of a texel for the flower and leaf speckles.
uint32_t speckle(int x, int y)
{
  uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return h ^ (h >> 15);
}

// Whether the texel (u, v) of a cell (u across, v up from the sprite's foot, both 0..1) is inside
// the variant's shape.
bool inside(int cell, double u, double v)
{
  const double du = (u - 0.5) / 0.48;
  if (cell == 0)
    return du * du + (v / 0.8) * (v / 0.8) <= 1.0;  // a dome
  const double half = 0.46 * (1.0 - v) + 0.06 * std::sin(u * 40.0);  // blades narrowing upwards
  return std::fabs(u - 0.5) <= half && v <= 0.95;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> clutterAtlasFiles()
{
  std::vector<uint8_t> bgr(size_t(kSize) * kSize * 3, 0);
  std::vector<uint8_t> alpha(size_t(kSize) * kSize, 0);
  for (int row = 0; row < kSize; row++)    // stored row: 0 is the image's bottom
    for (int x = 0; x < kSize; x++) {
      const int cellRow = (kSize - 1 - row) / kCell, cell = cellRow * 4 + x / kCell;
      if (cell > 1)
        continue;
      const double u = (x % kCell + 0.5) / kCell;
      const double v = (row % kCell + 0.5) / kCell;  // up from the cell's bottom edge
      if (!inside(cell, u, v))
        continue;
      const uint32_t h = speckle(x, row);
      uint8_t r = uint8_t(50 + h % 30), g = uint8_t(105 + (h >> 8) % 40), b = uint8_t(35 + (h >> 16) % 20);
      if ((h >> 4) % 3 != 0 && v > 0.25) {  // flowers, thicker towards the top
        r = uint8_t(185 + (h >> 20) % 40);
        g = uint8_t(55 + (h >> 12) % 25);
        b = uint8_t(200 + (h >> 24) % 40);
      }
      uint8_t* p = &bgr[(size_t(row) * kSize + size_t(x)) * 3];
      p[0] = b;
      p[1] = g;
      p[2] = r;
      alpha[size_t(row) * kSize + size_t(x)] = 255;
    }
  std::vector<uint32_t> grey;
  for (uint32_t i = 0; i < 256; i++)
    grey.push_back(i | i << 8 | i << 16);
  return {{"clutter1.bmp", qx3test::bmp24(kSize, kSize, bgr)},
          {"clutter1_alpha.bmp", qx3test::bmp8(kSize, kSize, grey, alpha, 0)}};
}
