// Writes the demo data's models and bitmaps into a data folder (default "data/demo/Data"):
//   models/flagtable1.flt   the flag table: ten quads "flag0".."flag9", each with its flag texture
//   models/flag0..9.bmp     16 x 16 flag textures, one colour per country
//   models/debris2.flt      a small grey box
//   flare1..6.bmp           the lens-flare bitmaps (32 x 32 radial glows)
// Usage: modelgen [data folder]
//        modelgen --seeds <corpus folder>   writes seed inputs of the model readers' fuzz targets
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modelgen/fltwriter.h"
#include "modelgen/mdlwriter.h"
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

// Seeds: a flat model, a model with a level of detail, a joint, comments and subfaces, and a
// compiled model with a group and two meshes.
bool seeds(const std::filesystem::path& corpus)
{
  bool ok = true;
  std::vector<FltQuad> quads(2);
  const double a[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const double b[4][3] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  memcpy(quads[0].corners, a, sizeof a);
  memcpy(quads[1].corners, b, sizeof b);
  quads[0].name = "one";
  quads[1].name = "two";
  quads[1].material = 0;
  quads[1].comment = "popup=hello\r\nnofiltering";
  ok &= writeModel(corpus / "fuzz_ob_flt", "quads.flt", FltQuadModel("fuzz", "", {{"seedmat", 0.6f}}, {}, quads));

  FltWriter w;
  w.Header(1500);
  w.ColourPalette({0xFF0000, 0x00FF00});
  std::vector<FltVertex> vs(5);
  vs[1].x = vs[2].x = 1;
  vs[2].y = vs[3].y = 1;
  vs[4].opcode = 68;
  vs[4].z = 2;
  auto at = w.VertexPalette(vs);
  w.Group("fuzz");
  w.Push();
  w.Lod("lod1", 100, 0);
  w.Push();
  const double origin[3] = {0, 0, 0}, xPoint[3] = {1, 0, 0}, xyPoint[3] = {0, 1, 0};
  double axes[9][4] = {};
  axes[5][0] = -30;
  axes[5][1] = 30;
  w.Dof("turret", origin, xPoint, xyPoint, axes);
  w.Comment("turret\n-30,0,30");
  w.Push();
  w.Object("barrel", 0, 2);
  FltFace f;
  f.drawType = 1;
  f.colourName = 1;
  f.transparency = 1000;
  w.Polygon(f, {at[0], at[1], at[2], at[3]});
  w.PushSubface();
  FltFace line;
  line.drawType = 3;
  w.Polygon(line, {at[0], at[4]});
  w.PopSubface();
  w.Pop();
  w.Pop();
  w.Pop();
  ok &= writeModel(corpus / "fuzz_ob_flt", "lod_dof.flt", w);

  MdlNode mesh = MdlTriangle("tri", "lod1\r\ncollideobject", "seedmat");
  MdlNode root;
  root.name = "fuzz";
  root.flags = 0x80000000u;
  root.children = {mesh, mesh};
  MdlWriter m;
  m.File({"seedmat"}, root);
  ok &= write(corpus / "fuzz_ob_mdl", "group.mdl", std::string(m.bytes.begin(), m.bytes.end()));
  return ok;
}

int main(int argc, char** argv)
{
  if (argc > 2 && std::string(argv[1]) == "--seeds") return seeds(argv[2]) ? 0 : 1;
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
