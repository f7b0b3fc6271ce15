// Writes the demo data's trees into a data folder (default "data/demo/Data"):
//   terrain/trees/broadleaf.spt, conifer.spt, bush.spt   three tree kinds in the tree file format
//   terrain/trees/bark_*.dds, leaf_*.dds                  their bark and leaf textures
//   terrain/trees/CompositeMap_medium.dds                 the composite leaf map (three cells)
//   terrain/trees/SpeedWind.ini                           the wind settings
//   terrain/trees/trees.xml                               the kind list with near and far distances
// Usage: treegen [data folder]
//        treegen --seeds <corpus folder>   writes seed inputs of the tree file fuzz target
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/treekit/treekit.h"
#include "sky/treewind.h"
#include "support/texfixture.h"

namespace {

struct Kind {
  const char* name;
  const char* bark;
  const char* leaf;
  float size, height, crown;   // tree size, trunk height share, crown radius share
  int levels;                  // branch levels
  float leafSize;
  uint32_t leafColour;         // 0xAABBGGRR
  int cell;                    // cell of the composite map (0..2)
  int nearDist, farDist;
};

const Kind kKinds[] = {
    {"broadleaf", "bark_broadleaf.dds", "leaf_broadleaf.dds", 14, 0.45f, 0.45f, 3, 1.2f,
     0xff2a8a3a, 0, 300, 900},
    {"conifer", "bark_conifer.dds", "leaf_conifer.dds", 18, 0.15f, 0.25f, 3, 0.9f, 0xff1f5a2a,
     1, 300, 900},
    {"bush", "bark_bush.dds", "leaf_bush.dds", 3, 0.1f, 0.6f, 2, 0.6f, 0xff3a9a4a, 2, 150, 400},
};

std::string curveText(float lo, float hi, float y0, float y1)
{
  CIdvBezierSpline c;
  c.minimum = lo;
  c.maximum = hi;
  c.points.push_back({0, y0, 1, 0, 0.2f});
  c.points.push_back({1, y1, 1, 0, 0.2f});
  return c.toText();
}

// The records of one kind: branch levels shaped by the kind, one leaf texture, two leaf levels
// of billboard leaves spread over the crown, composite map coordinates and a trunk cylinder.
CSpeedTreeRT makeTree(const Kind& k)
{
  CSpeedTreeRT t;
  CTreeRecords& r = t.Records();
  // The kit names the bark by its ".tga" source; the kind loads the ".dds" beside the tree file.
  std::string bark = k.bark;
  r.branchTexture = bark.substr(0, bark.size() - 4) + ".tga";
  r.nearLod = static_cast<float>(k.nearDist);
  r.farLod = static_cast<float>(k.farDist);
  r.size = k.size;
  r.sizeVariance = k.size * 0.1f;
  r.seed = 1000 + k.cell;
  r.branches.resize(k.levels);
  for (int l = 0; l < k.levels; l++) {
    SIdvBranchInfo& b = r.branches[l];
    for (int c = 0; c < 9; c++)
      b.curves[c].parse(curveText(0, 1.0f / (l + 1), 1, 0.2f + 0.1f * c));
    b.i6008 = 6 - l;
    b.values[0] = k.height;
  }
  SIdvLeafTexture lt;
  lt.file = k.leaf;
  lt.v4005 = {k.leafSize, k.leafSize, 0};
  r.leaf.textures.push_back(lt);
  r.hasLeafLods = true;
  r.numLeafLods = 2;
  r.leafLods.resize(2);
  for (int lod = 0; lod < 2; lod++) {
    int count = lod == 0 ? 48 : 16;
    for (int i = 0; i < count; i++) {
      float a = i * 2.399963f;  // golden angle spiral over the crown
      float h = static_cast<float>(i) / count;
      float rad = k.crown * k.size * std::sqrt(1 - h) * (k.cell == 1 ? (1 - h) : 1.0f);
      CBillboardLeaf b;
      b.color = k.leafColour;
      b.lightScale = 200;
      b.position = {rad * std::cos(a), rad * std::sin(a),
                    k.size * (k.height + (1 - k.height) * h)};
      b.v7012 = 1.0f;
      r.leafLods[lod].push_back(b);
    }
  }
  r.lighting.leafMethod = 1;
  r.lighting.branchMethod = 1;
  r.lod.i9007 = 6;
  r.texCoords = std::make_unique<SEmbeddedTexCoords>();
  float s0 = k.cell / 3.0f, s1 = (k.cell + 1) / 3.0f;
  r.texCoords->leafMap = {s0, 1, s1, 1, s1, 0, s0, 0};
  r.texCoords->composite = "CompositeMap_medium.dds";
  if (k.cell == 1) {
    // The conifer's needles are fronds along its last branches, from its cell of the map.
    SFrondTexture frond;
    frond.file = k.leaf;
    r.fronds.textures.push_back(frond);
    r.texCoords->frondMap = r.texCoords->leafMap;
  }
  r.collision.push_back({1, {0, 0, 0}, {k.size * 0.04f, k.size * k.height, 0}});  // trunk cylinder
  r.hasUserData = true;
  r.userData = k.name;
  return t;
}

bool write(const std::filesystem::path& p, const std::string& bytes)
{
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out)
    std::fprintf(stderr, "treegen: cannot write %s\n", p.c_str());
  return bool(out);
}

std::string bytesOf(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// An uncompressed 32-bit texture filled by f(x, y) -> 0xAARRGGBB.
template <class F>
std::string texture(uint32_t w, uint32_t h, F f)
{
  qx3test::DDSSpec d;
  d.width = w;
  d.height = h;
  return qx3test::ddsFile(d, [&](int, int, size_t) {
    std::string s;
    for (uint32_t y = 0; y < h; y++)
      for (uint32_t x = 0; x < w; x++)
        qx3test::put32(s, f(x, y));
    return s;
  });
}

uint32_t leafPixel(const Kind& k, uint32_t x, uint32_t y, uint32_t size)
{
  float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
  bool inside = k.cell == 1 ? std::fabs(dx) < (1 - (dy + 1) / 2) : dx * dx + dy * dy < 0.9f;
  uint32_t r = k.leafColour & 0xff, g = (k.leafColour >> 8) & 0xff, b = (k.leafColour >> 16) & 0xff;
  return (inside ? 0xff000000u : 0u) | r << 16 | g << 8 | b;
}

bool writeData(const std::filesystem::path& root)
{
  std::filesystem::path dir = root / "terrain" / "trees";
  bool ok = true;
  std::string xml = "<?xml version=\"1.0\"?>\n<trees>\n";
  for (const Kind& k : kKinds) {
    ok &= write(dir / (std::string(k.name) + ".spt"), bytesOf(makeTree(k).SaveTree()));
    ok &= write(dir / k.bark, texture(16, 16, [](uint32_t x, uint32_t y) {
                  return 0xff000000u | ((x * 7 + y) % 5 == 0 ? 0x3a2a1au : 0x5a4030u);
                }));
    ok &= write(dir / k.leaf,
                texture(32, 32, [&](uint32_t x, uint32_t y) { return leafPixel(k, x, y, 32); }));
    xml += "  <tree name=\"" + std::string(k.name) + ".spt\"><near>" +
           std::to_string(k.nearDist) + "</near><far>" + std::to_string(k.farDist) +
           "</far></tree>\n";
  }
  xml += "</trees>\n";
  ok &= write(dir / "trees.xml", xml);
  ok &= write(dir / "CompositeMap_medium.dds", texture(96, 32, [](uint32_t x, uint32_t y) {
                return leafPixel(kKinds[x / 32], x % 32, y, 32);
              }));
  CSpeedWind wind;
  wind.SetAttributes(CSpeedWind::SWindAttributes());
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  ok &= wind.Save((dir / "SpeedWind.ini").string());
  return ok;
}

// Seeds: each demo kind whole, a minimal header, and a header with every single-value token.
bool writeSeeds(const std::filesystem::path& corpus)
{
  bool ok = true;
  for (const Kind& k : kKinds)
    ok &= write(corpus / (std::string(k.name) + ".spt"), bytesOf(makeTree(k).SaveTree()));
  CTreeFileAccess a;
  a.SaveInt(1000);
  a.SaveString("__IdvSpt_02_");
  a.SaveInt(1002);
  a.SaveInt(2001);
  a.SaveFloat(100);
  a.SaveInt(1003);
  a.SaveInt(1001);
  ok &= write(corpus / "minimal.spt", bytesOf(a.Data()));
  a.SaveInt(16013);
  a.SaveInt(1);
  a.SaveInt(16014);
  a.SaveFloat(0.5f);
  a.SaveInt(21000);
  a.SaveFloat(1);
  a.SaveInt(21001);
  a.SaveFloat(2);
  a.SaveInt(22000);
  a.SaveByte(1);
  ok &= write(corpus / "singles.spt", bytesOf(a.Data()));
  return ok;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc == 3 && std::strcmp(argv[1], "--seeds") == 0)
    return writeSeeds(argv[2]) ? 0 : 1;
  std::filesystem::path root = argc > 1 ? argv[1] : "data/demo/Data";
  return writeData(root) ? 0 : 1;
}
