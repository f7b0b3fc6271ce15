// Round models: boxes and crossed quads, each one object of several polygons under a group.
#include "modelgen/roundmodels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "support/texfixture.h"

namespace modelgen {

namespace {

// A group holding one object of the given polygons (four corners each), one material.
FltWriter oneObject(const std::string& group, const std::string& object, float grey,
                    const std::vector<std::vector<std::vector<double>>>& polygons, int drawType = 0) {
  FltWriter w;
  w.Header(1570);
  w.ColourPalette({0xFFFFFF});
  const float colour[3] = {grey, grey, grey * 0.6f};
  w.Material(0, object, colour);
  std::vector<FltVertex> vertices;
  for (const auto& p : polygons) {
    for (const auto& c : p) {
      FltVertex v;
      v.x = c[0];
      v.y = c[1];
      v.z = c[2];
      v.opcode = 69;
      vertices.push_back(v);
    }
  }
  const std::vector<int32_t> offsets = w.VertexPalette(vertices);
  w.Group(group);
  w.LongId(group);  // the full name: a group id holds 8 characters
  w.Push();
  w.Object(object);
  size_t k = 0;
  for (const auto& p : polygons) {
    FltFace f;
    f.material = 0;
    f.drawType = drawType;
    f.primaryColour = 127;
    std::vector<int32_t> corners(offsets.begin() + long(k), offsets.begin() + long(k + p.size()));
    w.Polygon(f, corners);
    k += p.size();
  }
  w.Pop();
  return w;
}

// The six faces of a box from (x0, y0, z0) to (x1, y1, z1) (x0 < x1, y0 < y1, z0 < z1), each
// wound counter-clockwise seen from outside in the file's frame: the reader mirrors z and reverses
// the order, so the faces it makes turn outward and a culled draw shows the outer ones.
std::vector<std::vector<std::vector<double>>> box(double x0, double y0, double z0, double x1, double y1, double z1) {
  return {
      {{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}}, {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},
      {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}, {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}},
      {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}, {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}},
  };
}

// The muzzle flash: two quads crossed along the bore (+y), 0.3 wide and 0.6 long, drawn from both
// sides with the glow texture, whose alpha blends them into the scene.
FltWriter muzzleFlash() {
  std::vector<FltQuad> quads(2);
  const double corners[2][4][3] = {{{-0.15, 0, 0}, {0.15, 0, 0}, {0.15, 0.6, 0}, {-0.15, 0.6, 0}},
                                   {{0, 0, -0.15}, {0, 0, 0.15}, {0, 0.6, 0.15}, {0, 0.6, -0.15}}};
  for (int i = 0; i < 2; i++) {
    quads[size_t(i)].name = "muzzleflash";
    std::memcpy(quads[size_t(i)].corners, corners[i], sizeof corners[i]);
    quads[size_t(i)].material = 0;
    quads[size_t(i)].texture = 0;
    quads[size_t(i)].templ = 1;
    quads[size_t(i)].drawType = 1;
  }
  return FltQuadModel("muzzleflash", "muzzleflash", {{"muzzleflash", 1.0f}}, {"muzzleflash.bmp"}, quads);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> muzzleFlashTextures() {
  // 32 across the bore (u) by 64 along it (v, from the muzzle): a white-hot core a third of the
  // way out, warming to orange and fading to nothing well inside every edge.
  constexpr int w = 32, h = 64;
  std::vector<uint8_t> bgr, alpha;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const double du = (x + 0.5 - w / 2.0) / (w / 2.0), dv = (y + 0.5 - h * 0.38) / (h * 0.38);
      const double d = std::min(1.0, std::sqrt(du * du + dv * dv * (dv < 0 ? 1.0 : 0.45)));
      const double k = 1.0 - d;
      bgr.push_back(uint8_t(std::lround(120 + 120 * k)));
      bgr.push_back(uint8_t(std::lround(200 + 50 * k)));
      bgr.push_back(255);
      alpha.push_back(uint8_t(std::lround(255.0 * std::pow(k, 1.6))));
    }
  std::vector<uint32_t> grey;
  for (uint32_t i = 0; i < 256; i++) grey.push_back(i | i << 8 | i << 16);
  return {{"muzzleflash.bmp", qx3test::bmp24(w, h, bgr)}, {"muzzleflash_alpha.bmp", qx3test::bmp8(w, h, grey, alpha, 0)}};
}

std::vector<std::pair<std::string, FltWriter>> roundModels() {
  std::vector<std::pair<std::string, FltWriter>> out;
  out.emplace_back("models/tracker.flt", oneObject("tracker", "tracker", 1.0f, box(-0.01, -0.01, -0.01, 0.01, 0.01, 0.01)));
  out.emplace_back("models/bullet1.flt", oneObject("bullet1", "bullet1", 1.0f, box(-0.004, 0, -0.004, 0.004, 1.0, 0.004)));
  out.emplace_back("models/shell1.flt", oneObject("shell1", "shell1", 0.5f, box(-0.045, -0.175, -0.045, 0.045, 0.175, 0.045)));
  out.emplace_back("models/grenade1.flt", oneObject("grenade1", "grenade1", 0.3f, box(-0.03, -0.03, 0, 0.03, 0.03, 0.12)));
  out.emplace_back("models/muzzleflash.flt", muzzleFlash());
  return out;
}

}  // namespace modelgen
