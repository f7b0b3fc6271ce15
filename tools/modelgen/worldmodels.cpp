// The demo models of the world objects: tree placeholders (the terrain plants a tree of the tree
// module on each).
#include "modelgen/worldmodels.h"

#include <array>
#include <string>
#include <vector>

namespace modelgen {

namespace {

// A small flat square (half size h) at (x, y), z 0, as one object of the current level.
void square(FltWriter& w, const std::vector<int32_t>& at, size_t first, const std::string& name)
{
  w.Object(name);
  FltFace face;
  face.material = 0;
  face.primaryColour = 127;
  w.Polygon(face, {at[first], at[first + 1], at[first + 2], at[first + 3]});
}

// A small flat triangle at the first three vertices from `first`: a placeholder of one face carries
// one tree of its own.
void triangle(FltWriter& w, const std::vector<int32_t>& at, size_t first, const std::string& name)
{
  w.Object(name);
  FltFace face;
  face.material = 0;
  face.primaryColour = 127;
  w.Polygon(face, {at[first], at[first + 1], at[first + 2]});
}

std::vector<FltVertex> squares(const std::vector<std::array<double, 2>>& centres, double h)
{
  std::vector<FltVertex> vertices;
  const double corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  for (const auto& c : centres)
    for (const auto& k : corners) {
      FltVertex v;
      v.x = c[0] + k[0];
      v.y = c[1] + k[1];
      v.nz = -1;
      v.opcode = 69;
      vertices.push_back(v);
    }
  return vertices;
}

}  // namespace

FltWriter treePlaceholders(const std::string& groupId, const std::string& longId,
                           const std::vector<std::array<double, 2>>& spots, const std::string& types, bool oneTree)
{
  const std::vector<FltVertex> vertices = squares(spots, 0.25);
  FltWriter w;
  w.Header(1570);
  w.ColourPalette({0xFFFFFF});
  const float green[3] = {0.2f, 0.4f, 0.2f};
  w.Material(0, "treeplace", green);
  const std::vector<int32_t> at = w.VertexPalette(vertices);
  w.Group(groupId);
  w.LongId(longId);
  w.Push();
  // The placeholder level: its tree-module name marks it and everything below as placeholders.
  w.Lod("trees", 100000, 0);
  w.LongId("speedtree");
  w.Push();
  w.Group("kinds");
  w.Push();
  w.Group("spots");
  w.Comment(types);
  w.Push();
  if (oneTree && !spots.empty())
    triangle(w, at, 0, "tp0");
  else
    for (size_t i = 0; i < spots.size(); ++i)
      square(w, at, 4 * i, "tp" + std::to_string(i));
  w.Pop();
  w.Pop();
  w.Pop();
  w.Pop();
  return w;
}

}  // namespace modelgen
