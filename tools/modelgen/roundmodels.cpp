// Round models: boxes and crossed quads, each one object of several polygons under a group.
#include "modelgen/roundmodels.h"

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

}  // namespace

std::vector<std::pair<std::string, FltWriter>> roundModels() {
  std::vector<std::pair<std::string, FltWriter>> out;
  out.emplace_back("models/tracker.flt", oneObject("tracker", "tracker", 1.0f, box(-0.01, -0.01, -0.01, 0.01, 0.01, 0.01)));
  out.emplace_back("models/bullet1.flt", oneObject("bullet1", "bullet1", 1.0f, box(-0.004, 0, -0.004, 0.004, 1.0, 0.004)));
  out.emplace_back("models/shell1.flt", oneObject("shell1", "shell1", 0.5f, box(-0.045, -0.175, -0.045, 0.045, 0.175, 0.045)));
  out.emplace_back("models/grenade1.flt", oneObject("grenade1", "grenade1", 0.3f, box(-0.03, -0.03, 0, 0.03, 0.03, 0.12)));
  out.emplace_back("models/muzzleflash.flt",
                   oneObject("muzzleflash", "muzzleflash", 1.0f,
                             {{{-0.15, 0, 0}, {0.15, 0, 0}, {0.15, 0.6, 0}, {-0.15, 0.6, 0}},
                              {{0, 0, -0.15}, {0, 0, 0.15}, {0, 0.6, 0.15}, {0, 0.6, -0.15}}},
                             1));
  return out;
}

}  // namespace modelgen
