// The demo models of the ground vegetation (see cluttermodels.h).
#include "modelgen/cluttermodels.h"

#include <cmath>

namespace modelgen {

FltWriter clutterBoulder()
{
  const int sides = 8;
  const double rings[3][2] = {{0.5, 0.0}, {0.36, -0.36}, {0.0, -0.55}};  // radius, z
  std::vector<FltVertex> vertices;
  auto vertex = [&](double radius, double z, int k) {
    const double a = 2 * M_PI * k / sides + (z < -0.3 ? 0.3 : 0.0);  // upper ring turned: a rough stone
    FltVertex v;
    v.x = radius * std::cos(a);
    v.y = radius * std::sin(a);
    v.z = z;
    const double nx = v.x, ny = v.y, nz = z + 0.1, len = std::sqrt(nx * nx + ny * ny + nz * nz);
    v.nx = float(nx / len);
    v.ny = float(ny / len);
    v.nz = float(nz / len);
    v.opcode = 69;
    vertices.push_back(v);
  };
  for (int k = 0; k < sides; k++) vertex(rings[0][0], rings[0][1], k);
  for (int k = 0; k < sides; k++) vertex(rings[1][0], rings[1][1], k);
  vertex(0, rings[2][1], 0);

  FltWriter w;
  w.Header(1570);
  w.ColourPalette({0xFFFFFF});
  const float grey[3] = {0.52f, 0.5f, 0.47f};
  w.Material(0, "boulder", grey);
  std::vector<int32_t> at = w.VertexPalette(vertices);
  w.Group("clutter");
  w.LongId("clutter2");
  w.Push();
  w.Object("boulder");
  FltFace face;
  face.drawType = 1;  // two-sided: seen from any side
  face.material = 0;
  face.primaryColour = 127;
  for (int k = 0; k < sides; k++) {
    const int n = (k + 1) % sides;
    // Triangles only, so that the reader merges every face into the one object drawn.
    w.Polygon(face, {at[size_t(k)], at[size_t(n)], at[size_t(sides + n)]});
    w.Polygon(face, {at[size_t(k)], at[size_t(sides + n)], at[size_t(sides + k)]});
    w.Polygon(face, {at[size_t(sides + k)], at[size_t(sides + n)], at[size_t(2 * sides)]});
  }
  w.Pop();
  return w;
}

FltWriter grassPatch()
{
  std::vector<FltVertex> vertices(4);
  // The holder's own square is never meant to be seen (the grass module hides it and grows its
  // field instead): kept small, so that a holder the grass module did not take stays unobtrusive.
  const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int k = 0; k < 4; k++) {
    vertices[size_t(k)].x = corners[k][0];
    vertices[size_t(k)].y = corners[k][1];
    vertices[size_t(k)].nz = -1;
    vertices[size_t(k)].opcode = 69;
  }
  FltWriter w;
  w.Header(1570);
  w.ColourPalette({0xFFFFFF});
  const float green[3] = {0.35f, 0.55f, 0.25f};
  w.Material(0, "grasspat", green);
  std::vector<int32_t> at = w.VertexPalette(vertices);
  w.Group("grasspat");
  w.LongId("grasspatch1");
  w.Push();
  // Placement reads its mode from the first node below the groups: the level of detail.
  w.Lod("field", 2000, 0);
  w.Comment("place 6");
  w.Push();
  w.Group("lod1");
  w.Comment("lod1");
  w.Push();
  w.Object("blades");
  w.Comment("grass=1");
  FltFace face;
  face.material = 0;
  face.primaryColour = 127;
  w.Polygon(face, {at[0], at[1], at[2], at[3]});
  w.Pop();
  w.Pop();
  w.Pop();
  return w;
}

}  // namespace modelgen
