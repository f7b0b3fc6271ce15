// Writes the demo data's effect pictures into a data folder (default "data/demo/Data"):
//   sprites1.bmp + sprites1_alpha.bmp  256 x 256 sprite texture: cells 0..7 are 64 x 64 squares
//     in the upper half, cells 8..39 32 x 32 squares in the lower half (rows counted from the top)
//   fx/fx.bmp + fx/fx_alpha.bmp        256 x 256 fx atlas of 8 x 8 cells of 32 x 32
//   fx/fx.uv                           the atlas's 64 rectangles (u1 v1 u2 v2), row by row
// Every cell holds a soft round puff whose colour says what it is: grey smoke, tan dust, orange
// fire, yellow-white flashes and glows, small bright sparks and embers; the bullet holes' cells a
// black hole in a ragged, chipped rim that fills the cell, as the hole's quad is the size of the
// whole mark.
// Usage: fxgen [data folder]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/texfixture.h"

namespace {

struct Look {
  uint8_t r, g, b;
  double radius;  // of the puff, as a share of the half cell
};

constexpr Look kSmoke{120, 120, 118, 1.0}, kDarkSmoke{80, 80, 80, 1.0}, kDust{175, 150, 115, 1.0},
    kFire{255, 150, 40, 0.95}, kFireball{255, 185, 60, 1.0}, kFlash{255, 245, 210, 1.0},
    kGlow{255, 225, 140, 0.9}, kSpark{255, 215, 120, 0.45}, kEmber{255, 95, 25, 0.45}, kRing{230, 230, 230, 1.0},
    kScorch{22, 18, 15, 1.0}, kHole{12, 10, 10, 0.5};

// What each sprite cell shows (the builder's cells: 11 dust, 12 spark, 16 flash, 27 smoke,
// 28 flash, 29 fire, 30 fireball, 31 ember).
Look spriteLook(int cell)
{
  switch (cell) {
  case 4: case 5: case 6: case 7: return kFire;
  case 11: return kDust;
  case 12: return kSpark;
  case 16: case 28: return kFlash;
  case 27: return kDarkSmoke;
  case 29: return kFire;
  case 30: return kFireball;
  case 31: return kEmber;
  default: return kSmoke;
  }
}

// What each atlas cell shows: 0..4 smoke, 9..13 fire, 14..18 glows, 19 the shock ring, 29 flash,
// 30 the dark scorch mark of a blast, 33..41 the bullet holes (drawn by Image::hole).
Look atlasLook(int cell)
{
  if (cell == 30) return kScorch;
  if (cell >= 33 && cell <= 41) return kHole;
  if (cell <= 4) return kSmoke;
  if (cell <= 8) return kDust;
  if (cell <= 13) return kFire;
  if (cell <= 18) return kGlow;
  if (cell == 19) return kRing;
  if (cell == 29) return kFlash;
  return kSpark;
}

struct Image {
  int size;
  std::vector<uint8_t> bgr, alpha;  // rows from the image's top
  explicit Image(int n) : size(n), bgr(size_t(n) * n * 3, 0), alpha(size_t(n) * n, 0) {}

  // A soft puff filling the square at (left, top) of side n.
  void puff(int left, int top, int n, const Look& look)
  {
    const double c = n / 2.0, radius = look.radius * c;
    for (int y = 0; y < n; y++)
      for (int x = 0; x < n; x++) {
        const double d = std::hypot(x + 0.5 - c, y + 0.5 - c) / radius;
        if (d >= 1.0)
          continue;
        const double a = std::pow(1.0 - d, 1.2);
        const double bright = 0.8 + 0.2 * (1.0 - d);
        const size_t i = size_t(top + y) * size_t(size) + size_t(left + x);
        bgr[i * 3 + 0] = uint8_t(std::min(255.0, look.b * bright));
        bgr[i * 3 + 1] = uint8_t(std::min(255.0, look.g * bright));
        bgr[i * 3 + 2] = uint8_t(std::min(255.0, look.r * bright));
        alpha[i] = uint8_t(std::lround(255.0 * a));
      }
  }

  // A bullet hole filling the square at (left, top) of side n: an opaque black hole a third of the
  // cell across, in a dark rim chipped out to most of the cell, ragged round its edge and fading
  // there, so that the mark is as large as the quad it is drawn on.
  void hole(int left, int top, int n, const Look& look)
  {
    const double c = n / 2.0;
    for (int y = 0; y < n; y++)
      for (int x = 0; x < n; x++) {
        const double dx = x + 0.5 - c, dy = y + 0.5 - c;
        const double d = std::hypot(dx, dy) / c;
        const double angle = std::atan2(dy, dx);
        const double edge = 0.82 + 0.1 * std::sin(5.0 * angle) * std::cos(3.0 * angle + 1.0);
        if (d >= edge) continue;
        double a = 1.0, shade = 0.0;
        if (d > 0.3) {
          const double t = (d - 0.3) / (edge - 0.3);
          a = (0.95 - 0.15 * t) * std::min(1.0, (edge - d) / 0.08);
          shade = 2.0 + 2.5 * t;
        }
        const size_t i = size_t(top + y) * size_t(size) + size_t(left + x);
        bgr[i * 3 + 0] = uint8_t(std::min(255.0, look.b * shade));
        bgr[i * 3 + 1] = uint8_t(std::min(255.0, look.g * shade));
        bgr[i * 3 + 2] = uint8_t(std::min(255.0, look.r * shade));
        alpha[i] = uint8_t(std::lround(255.0 * a));
      }
  }

  // The 24-bit picture and the 8-bit grey alpha, bottom rows first as BMP stores them.
  std::string bmp() const
  {
    std::vector<uint8_t> rows;
    for (int y = size - 1; y >= 0; y--)
      rows.insert(rows.end(), bgr.begin() + ptrdiff_t(y) * size * 3, bgr.begin() + ptrdiff_t(y + 1) * size * 3);
    return qx3test::bmp24(size, size, rows);
  }
  std::string alphaBmp() const
  {
    std::vector<uint8_t> rows;
    for (int y = size - 1; y >= 0; y--)
      rows.insert(rows.end(), alpha.begin() + ptrdiff_t(y) * size, alpha.begin() + ptrdiff_t(y + 1) * size);
    std::vector<uint32_t> grey;
    for (uint32_t i = 0; i < 256; i++)
      grey.push_back(i | i << 8 | i << 16);
    return qx3test::bmp8(size, size, grey, rows, 0);
  }
};

bool write(const std::filesystem::path& root, const std::string& name, const std::string& bytes)
{
  const std::filesystem::path p = root / name;
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) {
    fprintf(stderr, "fxgen: cannot write %s\n", p.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv)
{
  const std::filesystem::path root = argc > 1 ? argv[1] : "data/demo/Data";
  constexpr int kSize = 256;

  Image sprites(kSize);
  for (int cell = 0; cell < 8; cell++)
    sprites.puff((cell % 4) * 64, (cell / 4) * 64, 64, spriteLook(cell));
  for (int cell = 8; cell < 40; cell++)
    sprites.puff(((cell - 8) % 8) * 32, 128 + ((cell - 8) / 8) * 32, 32, spriteLook(cell));

  Image atlas(kSize);
  std::string uv = "// fx atlas: u1 v1 u2 v2 of each 32 x 32 cell, row by row from the top\n";
  for (int cell = 0; cell < 64; cell++) {
    const int col = cell % 8, row = cell / 8;
    if (cell >= 33 && cell <= 41)
      atlas.hole(col * 32, row * 32, 32, atlasLook(cell));
    else
      atlas.puff(col * 32, row * 32, 32, atlasLook(cell));
    char line[80];
    // v counts up from the picture's bottom edge.
    snprintf(line, sizeof line, "%.5f %.5f %.5f %.5f\n", col * 0.125, 1.0 - (row + 1) * 0.125, (col + 1) * 0.125,
             1.0 - row * 0.125);
    uv += line;
  }

  const bool ok = write(root, "sprites1.bmp", sprites.bmp()) && write(root, "sprites1_alpha.bmp", sprites.alphaBmp()) &&
                  write(root, "fx/fx.bmp", atlas.bmp()) && write(root, "fx/fx_alpha.bmp", atlas.alphaBmp()) &&
                  write(root, "fx/fx.uv", uv);
  return ok ? 0 : 1;
}
