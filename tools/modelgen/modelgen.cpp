// Writes the demo data's models and bitmaps into a data folder (default "data/demo/Data"):
//   models/flagtable1.flt   the flag table: ten quads "flag0".."flag9", each with its flag texture
//   models/flag0..9.bmp     16 x 16 flag textures, one colour per country
//   models/debris2.flt      a small grey box
//   flare1..6.bmp           the lens-flare bitmaps (32 x 32 radial glows)
// Usage: modelgen [data folder]
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modelgen/fltwriter.h"
#include "support/texfixture.h"

using namespace modelgen;

namespace {

bool write(const std::filesystem::path& root, const std::string& name, const std::string& bytes)
{
  std::filesystem::path p = root / name;
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) fprintf(stderr, "modelgen: cannot write %s\n", p.c_str());
  return bool(out);
}

bool writeModel(const std::filesystem::path& root, const std::string& name, const FltWriter& w)
{
  return write(root, name, std::string(w.bytes.begin(), w.bytes.end()));
}

// A radial glow of one tint, bright in the middle.
std::string flare(int n)
{
  const int size = 32;
  const uint8_t tints[6][3] = {{255, 240, 200}, {200, 220, 255}, {255, 200, 160},
                               {180, 255, 200}, {255, 255, 255}, {220, 180, 255}};
  std::vector<uint8_t> bgr;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      double dx = (x + 0.5 - size / 2.0) / (size / 2.0), dy = (y + 0.5 - size / 2.0) / (size / 2.0);
      double k = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy));
      for (int c = 2; c >= 0; c--) bgr.push_back(uint8_t(tints[n][c] * k));
    }
  return qx3test::bmp24(size, size, bgr);
}

}  // namespace

int main(int argc, char** argv)
{
  std::filesystem::path root = argc > 1 ? argv[1] : "data/demo/Data";
  bool ok = true;

  // The flag table: one quad per country, side by side.
  std::vector<FltQuad> flags;
  std::vector<std::string> textures;
  const uint8_t colours[10][3] = {{200, 30, 30}, {30, 30, 200}, {30, 160, 30}, {220, 200, 40}, {240, 240, 240},
                                  {20, 20, 20},  {200, 100, 20}, {120, 40, 160}, {40, 180, 180}, {140, 90, 50}};
  for (int i = 0; i < 10; i++) {
    std::string name = "flag" + std::to_string(i);
    textures.push_back(name + ".bmp");
    ok &= write(root, "models/" + name + ".bmp", qx3test::bmp24Solid(16, 16, colours[i][0], colours[i][1], colours[i][2]));
    FltQuad q;
    q.name = name;
    double x = i * 2.0;
    double corners[4][3] = {{x, 0, 0}, {x + 1.5, 0, 0}, {x + 1.5, 0, -1}, {x, 0, -1}};
    memcpy(q.corners, corners, sizeof corners);
    q.texture = int16_t(i);
    flags.push_back(q);
  }
  ok &= writeModel(root, "models/flagtable1.flt", FltQuadModel("flagtab", "flagtable1", {}, textures, flags));

  // A small box of debris.
  std::vector<FltQuad> box;
  const double s = 0.5;
  const double faces[6][4][3] = {
      {{-s, -s, -s}, {s, -s, -s}, {s, s, -s}, {-s, s, -s}}, {{-s, -s, s}, {-s, s, s}, {s, s, s}, {s, -s, s}},
      {{-s, -s, -s}, {-s, -s, s}, {s, -s, s}, {s, -s, -s}}, {{-s, s, -s}, {s, s, -s}, {s, s, s}, {-s, s, s}},
      {{-s, -s, -s}, {-s, s, -s}, {-s, s, s}, {-s, -s, s}}, {{s, -s, -s}, {s, -s, s}, {s, s, s}, {s, s, -s}}};
  for (int f = 0; f < 6; f++) {
    FltQuad q;
    q.name = "debris";
    memcpy(q.corners, faces[f], sizeof q.corners);
    q.material = 0;
    box.push_back(q);
  }
  ok &= writeModel(root, "models/debris2.flt", FltQuadModel("debris2", "", {{"debris", 0.45f}}, {}, box));

  for (int i = 0; i < 6; i++) ok &= write(root, "flare" + std::to_string(i + 1) + ".bmp", flare(i));
  return ok ? 0 : 1;
}
