// The demo model of a spent cartridge case (see shellmodel.h).
#include "modelgen/shellmodel.h"

#include <cmath>

namespace modelgen {

// Builds a closed six-sided prism from two rings of shared vertices, one polygon loop for the
// sides and one for both ends.
FltWriter shellCasing()
{
  const int sides = 6;
  const double radius = 0.006, half = 0.03;
  std::vector<FltVertex> vertices;
  for (int end = 0; end < 2; end++) {
    for (int k = 0; k < sides; k++) {
      const double a = 2 * M_PI * k / sides;
      FltVertex v;
      v.x = radius * std::cos(a);
      // The ring at -0.03 fills indices 0 to 5 and the one at +0.03 fills 6 to 11, so sides + k
      // lies straight across from k.
      v.y = end ? half : -half;
      v.z = radius * std::sin(a);
      v.nx = float(std::cos(a));
      v.ny = 0.0f;
      v.nz = float(std::sin(a));
      v.opcode = 69;
      vertices.push_back(v);
    }
  }
  FltWriter w;
  w.Header(1570);
  w.ColourPalette({0xFFFFFF});
  const float brass[3] = {0.78f, 0.6f, 0.25f};
  w.Material(0, "brass", brass);
  std::vector<int32_t> at = w.VertexPalette(vertices);
  w.Group("shell");
  w.LongId("shell");
  w.Push();
  w.Object("shell");
  FltFace face;
  face.drawType = 1;
  face.material = 0;
  face.primaryColour = 127;
  for (int k = 0; k < sides; k++) {
    // Wraps the last side round to the first corner: k = 5 gives n = 0, joining 5, 0, 6 and 11.
    const int n = (k + 1) % sides;
    w.Polygon(face, {at[size_t(k)], at[size_t(n)], at[size_t(sides + n)]});
    w.Polygon(face, {at[size_t(k)], at[size_t(sides + n)], at[size_t(sides + k)]});
  }
  // The base and the mouth.
  for (int k = 1; k + 1 < sides; k++) {
    // Each end is a fan of four triangles from its first corner; the second end reverses the order
    // to face the opposite way.
    w.Polygon(face, {at[0], at[size_t(k)], at[size_t(k + 1)]});
    w.Polygon(face, {at[size_t(sides)], at[size_t(sides + k + 1)], at[size_t(sides + k)]});
  }
  w.Pop();
  return w;
}

}  // namespace modelgen
