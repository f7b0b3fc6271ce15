// The sight textures. The field-of-view window is black with a clear round middle that darkens
// towards its rim. The scope overlays are black masks (alpha 255) with clear lenses (alpha 0) and
// their reticle drawn opaque: a post and a cross hair for the British scope, three posts for the
// German one, a thin cross for the French one, and two overlapping lenses for the binoculars.
#include "sighttex.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "support/texfixture.h"

using namespace qx3test;

namespace {

const int kFov = 64;
const int kScope = 128;

// Position of a pixel centre in -1..1.
float unit(int i, int size) { return (float(i) + 0.5f) / float(size) * 2.0f - 1.0f; }

std::string fovBMP() { return bmp24Solid(kFov, kFov, 0, 0, 0); }

std::string fovAlpha()
{
  std::vector<uint32_t> palette;
  for (uint32_t i = 0; i < 256; i++) palette.push_back(i | i << 8 | i << 16);
  std::vector<uint8_t> a;
  for (int y = 0; y < kFov; y++)
    for (int x = 0; x < kFov; x++) {
      const float r = std::hypot(unit(x, kFov), unit(y, kFov));
      const float v = r < 0.8f ? 0.0f : std::min(1.0f, (r - 0.8f) / 0.2f);
      a.push_back(uint8_t(std::lround(v * 255.0f)));
    }
  return bmp8(kFov, kFov, palette, a, 0);
}

// An overlay whose pixel is opaque where `opaque` says so.
std::string overlayDDS(const std::function<bool(float, float)>& opaque)
{
  DDSSpec d;
  d.width = d.height = kScope;
  return ddsFile(d, [&opaque](int, int, size_t) {
    std::string s;
    for (int y = 0; y < kScope; y++)
      for (int x = 0; x < kScope; x++) {
        const char px[4] = {0, 0, 0, char(opaque(unit(x, kScope), unit(y, kScope)) ? 255 : 0)};
        s.append(px, 4);
      }
    return s;
  });
}

bool outsideLens(float x, float y) { return std::hypot(x, y) > 0.95f; }

}  // namespace

std::vector<std::pair<std::string, std::string>> sightTextureFiles()
{
  auto british = [](float x, float y) {
    return outsideLens(x, y) || (std::fabs(x) < 0.03f && y < 0.0f) || (std::fabs(y) < 0.01f);
  };
  auto german = [](float x, float y) {
    return outsideLens(x, y) || (std::fabs(x) < 0.03f && y < -0.05f) ||
           (std::fabs(y) < 0.03f && std::fabs(x) > 0.1f);
  };
  auto french = [](float x, float y) {
    return outsideLens(x, y) || std::fabs(x) < 0.008f || std::fabs(y) < 0.008f;
  };
  auto binoculars = [](float x, float y) {
    return std::hypot(x + 0.38f, y) > 0.6f && std::hypot(x - 0.38f, y) > 0.6f;
  };
  return {
      {"vehicles/vo/sightfov1.bmp", fovBMP()},
      {"vehicles/vo/sightfov1_alpha.bmp", fovAlpha()},
      {"vehicles/vo/britscope.dds", overlayDDS(british)},
      {"vehicles/vo/germscope.dds", overlayDDS(german)},
      {"vehicles/vo/frenscope.dds", overlayDDS(french)},
      {"vehicles/vo/binos.dds", overlayDDS(binoculars)},
  };
}
