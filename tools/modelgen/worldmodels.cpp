// The demo models of the world objects: tree placeholders (the terrain plants a tree of the tree
// module on each) and a post with a shadow.
#include "modelgen/worldmodels.h"

#include "support/texfixture.h"

#include <array>
#include <cmath>
#include <cstring>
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

// A palette vertex at p with normal n and texture coordinates (u, v).
FltVertex vertexAt(const double p[3], const float n[3], float u, float v, int opcode)
{
  FltVertex out;
  out.x = p[0];
  out.y = p[1];
  out.z = p[2];
  out.nx = n[0];
  out.ny = n[1];
  out.nz = n[2];
  out.u = u;
  out.v = v;
  out.opcode = opcode;
  return out;
}

// The start of a one-material model (with one texture when named): header, palettes and material,
// then its top group (opened for its children); the vertices' palette offsets.
std::vector<int32_t> beginModel(FltWriter& w, const std::vector<FltVertex>& vertices, uint32_t colour,
                                const std::string& material, const float diffuse[3], const std::string& groupId,
                                const std::string& longId, const std::string& texture = "")
{
  w.Header(1570);
  w.ColourPalette({colour});
  w.Material(0, material, diffuse);
  if (!texture.empty())
    w.TexturePalette(texture, 0);
  std::vector<int32_t> at = w.VertexPalette(vertices);
  w.Group(groupId);
  w.LongId(longId);
  w.Push();
  return at;
}

}  // namespace

FltWriter treePlaceholders(const std::string& groupId, const std::string& longId,
                           const std::vector<std::array<double, 2>>& spots, const std::string& types, bool oneTree)
{
  const std::vector<FltVertex> vertices = squares(spots, 0.25);
  FltWriter w;
  const float green[3] = {0.2f, 0.4f, 0.2f};
  const std::vector<int32_t> at = beginModel(w, vertices, 0xFFFFFF, "treeplace", green, groupId, longId);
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

FltWriter shadowPost()
{
  // The file has z up: the post stands from z 0 up to z 10. Its "shadow" sub-object is the post's
  // own shape a little inside it: the shadow rasterised from it, as the sun above sees it, is the
  // post's dark footprint on the ground; and where shadows are off (the sub-object is then drawn
  // as it is) it stays hidden inside the post, leaving nothing else in view.
  const double s = 0.4, top = 10.0, inset = 0.02;
  using Corner = std::array<double, 3>;
  // The sides and the top of a square column of half width h from z0 to z1, each face wound
  // counter-clockwise seen from outside.
  auto column = [](double h, double z0, double z1) {
    std::vector<std::array<Corner, 3>> faces;
    const Corner base[4] = {{-h, -h, z0}, {h, -h, z0}, {h, h, z0}, {-h, h, z0}};
    for (int k = 0; k < 4; ++k) {
      const Corner& a = base[k];
      const Corner& b = base[(k + 1) % 4];
      const Corner at{a[0], a[1], z1}, bt{b[0], b[1], z1};
      faces.push_back({a, b, bt});
      faces.push_back({a, bt, at});
    }
    faces.push_back({Corner{-h, -h, z1}, Corner{h, -h, z1}, Corner{h, h, z1}});
    faces.push_back({Corner{-h, -h, z1}, Corner{h, h, z1}, Corner{-h, h, z1}});
    return faces;
  };
  const std::vector<std::array<Corner, 3>> post = column(s, 0, top), caster = column(s - inset, inset, top - inset);

  std::vector<FltVertex> vertices;
  const float up[3] = {0, 0, -1};
  for (const auto* list : {&post, &caster})
    for (const auto& t : *list)
      for (const Corner& c : t)
        vertices.push_back(vertexAt(c.data(), up, 0, 0, 69));
  FltWriter w;
  const float red[3] = {0.75f, 0.25f, 0.12f};
  const std::vector<int32_t> at = beginModel(w, vertices, 0xC04020, "shadowpost", red, "shadowp", "shadowpost");
  FltFace face;
  face.drawType = 1;
  face.material = 0;
  face.primaryColour = 127;
  size_t next = 0;
  auto triangles = [&](size_t count) {
    for (size_t i = 0; i < count; ++i, next += 3)
      w.Polygon(face, {at[next], at[next + 1], at[next + 2]});
  };
  w.Object("post");
  triangles(post.size());
  // The shadow sub-object: hidden once the shadow is made; its children cast the shadow.
  w.Group("shadow");
  w.Push();
  w.Object("caster");
  triangles(caster.size());
  w.Pop();
  w.Pop();
  return w;
}

FltWriter clothFlag()
{
  // The file has z up: a pole 14 high; the cloth 10 long and 6 high at its top, in pieces of 2 x 3
  // so that the wave bends it.
  std::vector<FltQuad> quads;
  const double s = 0.15;
  const double sides[4][4][3] = {{{-s, -s, 0}, {s, -s, 0}, {s, -s, 14}, {-s, -s, 14}},
                                 {{s, -s, 0}, {s, s, 0}, {s, s, 14}, {s, -s, 14}},
                                 {{s, s, 0}, {-s, s, 0}, {-s, s, 14}, {s, s, 14}},
                                 {{-s, s, 0}, {-s, -s, 0}, {-s, -s, 14}, {-s, s, 14}}};
  for (const auto& side : sides) {
    FltQuad q;
    q.name = "pole";
    memcpy(q.corners, side, sizeof q.corners);
    q.colour = 1;
    quads.push_back(q);
  }
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 2; ++j) {
      const double x0 = s + 2.0 * i, x1 = x0 + 2.0, z0 = 8.0 + 3.0 * j, z1 = z0 + 3.0;
      FltQuad q;
      q.name = "cloth";
      const double corners[4][3] = {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}};
      memcpy(q.corners, corners, sizeof corners);
      q.texture = 0;
      q.comment = "shader=flag";
      quads.push_back(q);
    }
  return FltQuadModel("clothfl", "clothflag", {}, {"flag0.bmp"}, quads, {0xFFFFFF, 0x806040});
}

namespace {

// A block of half width h and height z standing on z 0, each face with its own normal and the
// whole texture, as one object; the object's description (when given) becomes its faces' text.
FltWriter texturedBlock(const std::string& name, const std::string& texture, double h, double z,
                        const std::string& object, const std::string& comment)
{
  struct Face {
    double corners[4][3];
    float normal[3];
  };
  const Face faces[5] = {
      {{{-h, -h, 0}, {h, -h, 0}, {h, -h, z}, {-h, -h, z}}, {0, -1, 0}},
      {{{h, -h, 0}, {h, h, 0}, {h, h, z}, {h, -h, z}}, {1, 0, 0}},
      {{{h, h, 0}, {-h, h, 0}, {-h, h, z}, {h, h, z}}, {0, 1, 0}},
      {{{-h, h, 0}, {-h, -h, 0}, {-h, -h, z}, {-h, h, z}}, {-1, 0, 0}},
      {{{-h, -h, z}, {h, -h, z}, {h, h, z}, {-h, h, z}}, {0, 0, 1}},
  };
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::vector<FltVertex> vertices;
  for (const Face& f : faces)
    for (int k = 0; k < 4; ++k)
      vertices.push_back(vertexAt(f.corners[k], f.normal, uv[k][0], uv[k][1], 70));
  FltWriter w;
  const float grey[3] = {0.8f, 0.8f, 0.8f};
  const std::vector<int32_t> at = beginModel(w, vertices, 0xFFFFFF, name, grey, name.substr(0, 7), name, texture);
  w.Object(object);
  if (!comment.empty())
    w.Comment(comment);
  FltFace face;
  face.material = 0;
  face.texturePattern = 0;
  face.primaryColour = 127;
  for (size_t f = 0; f < 5; ++f)
    w.Polygon(face, {at[4 * f], at[4 * f + 1], at[4 * f + 2], at[4 * f + 3]});
  w.Pop();
  return w;
}

char packUnit(double c) { return char(uint8_t(std::lround((c * 0.5 + 0.5) * 255.0))); }

}  // namespace

FltWriter normalMappedBlock()
{
  // The file has z up: a block 3 wide and 3 high standing on z 0.
  return texturedBlock("nmblock", "nmblock.bmp", 1.5, 3, "block", "");
}

FltWriter reliefBlock()
{
  // The file has z up: a block 6 wide and 5 high standing on z 0, its faces naming the relief
  // shader.
  return texturedBlock("reliefblock", "reliefblock.bmp", 3, 5, "relief", "shader=parallax");
}

std::vector<std::pair<std::string, std::string>> reliefBlockTextures()
{
  // A plain sandstone colour; the relief map lays four boards across each face, each board's
  // upper half sloping up and its lower half down (the normal tilted 40 degrees about the face's
  // horizontal axis), raised in the middle: under a high sun the upper halves light up and the
  // lower halves stay dark, where a plain draw shows one even colour.
  const int size = 64;
  std::vector<uint8_t> bgr;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const int grain = (x * 7 + y * 13) % 5 - 2;
      bgr.insert(bgr.end(), {uint8_t(120 + grain), uint8_t(165 + grain), uint8_t(200 + grain)});
    }
  qx3test::DDSSpec d;
  d.width = d.height = size;
  const double tilt = 0.6981317;  // 40 degrees
  std::string relief = qx3test::ddsFile(d, [&](int, int, size_t) {
    std::string s;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        // Rows run with the texture's v, which climbs the face: within a board of 16 rows the
        // upper half (larger v) faces up.
        const int row = y % 16;
        const double slope = row >= 8 ? tilt : -tilt;
        const double ny = std::sin(slope), nz = std::cos(slope);
        const uint8_t height = uint8_t(255 - std::abs(2 * row - 15) * 16);
        (void)x;
        // Stored b, g, r, a: the normal's x in red, y in green, z in blue; the height in alpha.
        s += std::string{packUnit(nz), packUnit(ny), packUnit(0.0), char(height)};
      }
    return s;
  });
  return {{"reliefblock.bmp", qx3test::bmp24(size, size, bgr)}, {"reliefblock_normal.dds", relief}};
}

std::vector<std::pair<std::string, std::string>> normalMappedBlockTextures()
{
  // Stones of 8 x 8 texels with dark joints; the normal map bulges each stone out of its joints.
  const int size = 32;
  std::vector<uint8_t> bgr;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const bool joint = x % 8 == 0 || y % 8 == 0;
      const uint8_t v = joint ? 40 : uint8_t(95 + 12 * ((x / 8 + y / 8) % 3));
      bgr.insert(bgr.end(), {uint8_t(v - 20), uint8_t(v - 5), v});
    }
  qx3test::DDSSpec d;
  d.width = d.height = size;
  std::string normal = qx3test::ddsFile(d, [&](int, int, size_t) {
    std::string s;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        // The slope of a dome over each stone.
        const double dx = (x % 8 - 3.5) / 3.5, dy = (y % 8 - 3.5) / 3.5;
        const double len = std::sqrt(dx * dx * 0.36 + dy * dy * 0.36 + 1.0);
        auto pack = [](double c) { return char(uint8_t(std::lround((c * 0.5 + 0.5) * 255.0))); };
        s += std::string{pack(1.0 / len), pack(dy * 0.6 / len), pack(dx * 0.6 / len), char(255)};
      }
    return s;
  });
  return {{"nmblock.bmp", qx3test::bmp24(size, size, bgr)}, {"nmblock_normal.dds", normal}};
}

}  // namespace modelgen
