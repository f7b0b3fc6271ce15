// Four soft round particle cells on one sheet, left to right and top to bottom: grey smoke, warm
// glow, a small white-hot spark and brown dust. Each fades out from its centre; the glow and the
// spark keep a hard bright core.
#include "particletex.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "support/texfixture.h"

using namespace qx3test;

namespace {

struct Cell {
  uint8_t r, g, b;
  float core;     // radius (0..1) inside which alpha stays full
  float falloff;  // exponent of the fade towards the rim
};

const Cell kCells[4] = {
    {150, 150, 150, 0.0f, 1.5f},  // smoke
    {255, 200, 120, 0.2f, 2.0f},  // glow
    {255, 255, 230, 0.1f, 4.0f},  // spark
    {140, 110, 80, 0.0f, 1.2f},   // dust
};

std::string sheetDDS() {
  DDSSpec d;
  d.width = d.height = 64;
  return ddsFile(d, [](int, int, size_t) {
    std::string s;
    for (int y = 0; y < 64; y++)
      for (int x = 0; x < 64; x++) {
        const Cell& c = kCells[(y / 32) * 2 + x / 32];
        const float dx = (float(x % 32) + 0.5f - 16.0f) / 16.0f, dy = (float(y % 32) + 0.5f - 16.0f) / 16.0f;
        const float r = std::sqrt(dx * dx + dy * dy);
        float a = r <= c.core ? 1.0f : std::pow(std::max(0.0f, 1.0f - (r - c.core) / (1.0f - c.core)), c.falloff);
        const char px[4] = {char(c.b), char(c.g), char(c.r), char(uint8_t(std::lround(a * 255.0f)))};
        s.append(px, 4);
      }
    return s;
  });
}

}  // namespace

std::vector<std::pair<std::string, std::string>> particleTextureFiles() {
  return {{"fx/fx2.dds", sheetDDS()}};
}
