// Writes the demo world's weather and vegetation data into a data folder (default
// "data/demo/Data"), a summer day in the countryside:
//   terrain/xml/light.xml, fog.xml, cloud.xml     two sky sets (clear, hazy), fog through the day,
//                                                 two cloud sets
//   terrain/to/*.bmp                              seven of the eight water textures (the first,
//                                                 terrain/water1.bmp, is trngen's ground texture)
//   terrain/to/water/textures/2D/water1_normal.dds  a rippled water normal map
//   terrain/to/water/textures/cubemap/watercube1.dds  the sky the water programs reflect
//   fx/sunflare/*.dds                             the sun glare: glow, after-image, bleed and the
//                                                 flare sprites
//   terrain/grass/grassB.dds                      the grass atlas (four quadrants of blades)
//   terrain/grass/radialclutter.dds, radclutter1.uv, clutterprop.xml  the clutter atlas, its 16
//                                                 rectangles and move flags
//   textures/cloud1.dds                           a soft white cloud puff
//   horizon1.dds                                  the horizon band: opaque around the horizon line
//   models/sunglare1.flt, models/fullmoon1.flt    the sun and moon disks (one quad under a group)
//   terrain/cloud/cloud1.flt, cloud1.bmp,         a cloud of five soft puffs 500 units up, each
//     cloud1_alpha.bmp                            fading out towards its rim
//   vehicles/ground.csv                           the ground surfaces of the demo terrain textures
//                                                 with their clutter: the surface-to-clutter table
// Usage: skygen [data folder]
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "modelgen/fltwriter.h"
#include "support/tempdir.h"
#include "support/texfixture.h"

using namespace qx3test;

namespace {

bool g_ok = true;

void write(const std::filesystem::path& root, const std::string& name, const std::string& bytes) {
  const std::filesystem::path p = root / name;
  if (!writeFile(p, bytes)) {
    fprintf(stderr, "skygen: cannot write %s\n", p.c_str());
    g_ok = false;
  }
}

struct Colour {
  const char* name;
  float r, g, b;
};

std::string skySet(const std::vector<Colour>& colours) {
  std::string s = "  <TerrainSky>\n";
  char line[200];
  for (const Colour& c : colours) {
    snprintf(line, sizeof line, "    <%s><red>%g</red><green>%g</green><blue>%g</blue></%s>\n", c.name, c.r, c.g,
             c.b, c.name);
    s += line;
  }
  return s + "  </TerrainSky>\n";
}

std::string lightXml() {
  std::string s = "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n<lightdata>\n";
  // A clear summer day.
  s += skySet({{"sky_color", 110, 160, 235},     {"sky_color_night", 6, 9, 28},  {"sky_clear_ambient", 150, 150, 150},
               {"sky_night_ambient", 28, 28, 44}, {"sun_noon", 1.0f, 0.97f, 0.9f}, {"sun_itself_noon", 1.0f, 1.0f, 0.95f},
               {"sun_night", 0.05f, 0.05f, 0.1f}, {"sunset", 0.95f, 0.55f, 0.3f},  {"horizon", 200, 215, 232},
               {"moon", 60, 64, 84},              {"moon_day", 20, 20, 30}});
  // A hazy afternoon.
  s += skySet({{"sky_color", 150, 170, 200},     {"sky_color_night", 10, 12, 26}, {"sky_clear_ambient", 135, 135, 140},
               {"sky_night_ambient", 30, 30, 40}, {"sun_noon", 0.85f, 0.83f, 0.78f}, {"sun_itself_noon", 0.95f, 0.95f, 0.9f},
               {"sun_night", 0.05f, 0.05f, 0.08f}, {"sunset", 0.9f, 0.6f, 0.4f},   {"horizon", 205, 210, 215},
               {"moon", 50, 52, 66},              {"moon_day", 18, 18, 24}});
  return s + "</lightdata>\n";
}

std::string fogXml() {
  return "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n<fogdata>\n"
         "  <TerrainFog>\n"
         "    <Option><fog>0 0.000300 0.000200</fog><fog>0600 0.000350 0.000240</fog>"
         "<fog>1200 0.000250 0.000170</fog><fog>1800 0.000300 0.000200</fog><fog>2359 0.000300 0.000200</fog></Option>\n"
         "    <Option><fog>1200 0.000289 0.000194</fog></Option>\n"
         "  </TerrainFog>\n"
         "  <TerrainFog>\n"
         "    <Option><fog>0 0.000450 0.000320</fog><fog>1200 0.000400 0.000280</fog><fog>2359 0.000450 0.000320</fog></Option>\n"
         "  </TerrainFog>\n"
         "</fogdata>\n";
}

std::string cloudSet(int grid, int minSize, int maxSize, int minAlt, int maxAlt, int haze, int count, int seed) {
  char buf[1200];
  snprintf(buf, sizeof buf,
           "  <TerrainCloud>\n"
           "    <grid_size><layer1>%d</layer1><layer2>%d</layer2><layer3>%d</layer3></grid_size>\n"
           "    <min_size><layer1>%d</layer1><layer2>%d</layer2><layer3>%d</layer3></min_size>\n"
           "    <max_size><layer1>%d</layer1><layer2>%d</layer2><layer3>%d</layer3></max_size>\n"
           "    <min_alt><layer1>%d</layer1><layer2>%d</layer2><layer3>%d</layer3></min_alt>\n"
           "    <max_alt><layer1>%d</layer1><layer2>%d</layer2><layer3>%d</layer3></max_alt>\n"
           "    <haze_start><layer1>%d</layer1><layer2>%d</layer2><layer3>%d</layer3></haze_start>\n"
           "    <num_clouds><layer1>%d</layer1><layer2>%d</layer2><layer3>%d</layer3></num_clouds>\n"
           "    <seed>%d</seed>\n    <texture>cloud1.dds</texture>\n  </TerrainCloud>\n",
           grid, grid * 2, grid * 4, minSize, minSize * 2, minSize * 3, maxSize, maxSize * 2, maxSize * 3, minAlt,
           minAlt * 2, minAlt * 3, maxAlt, maxAlt * 2, maxAlt * 3, haze, haze, haze, count, count / 2, count / 4, seed);
  return buf;
}

std::string cloudXml() {
  return "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n<clouddata>\n" +
         cloudSet(3000, 400, 900, 1500, 2500, 8000, 24, 1907) + cloudSet(2500, 600, 1200, 1200, 2000, 6000, 40, 77) +
         "</clouddata>\n";
}

// A BGRA DDS of w x h whose texel (x, y) is given as 0xAARRGGBB.
template <class F>
std::string bgraDDS(uint32_t w, uint32_t h, F texel) {
  DDSSpec d;
  d.width = w;
  d.height = h;
  return ddsFile(d, [&](int, int, size_t n) {
    std::string px(n, '\0');
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t c = texel(x, y);
        const size_t at = (size_t(y) * w + x) * 4;
        if (at + 3 >= n) continue;
        px[at] = char(c & 0xFF);
        px[at + 1] = char((c >> 8) & 0xFF);
        px[at + 2] = char((c >> 16) & 0xFF);
        px[at + 3] = char(c >> 24);
      }
    return px;
  });
}

uint32_t argb(int a, int r, int g, int b) { return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// A tileable ripple normal map: slopes from two crossing sine waves, encoded as (n * 0.5 + 0.5).
uint32_t rippleNormal(uint32_t x, uint32_t y, uint32_t size) {
  const double k = 2.0 * M_PI / double(size);
  const double sx = 0.30 * std::cos(k * 2.0 * double(x) + k * double(y));
  const double sy = 0.25 * std::cos(k * 3.0 * double(y) - k * double(x));
  const double len = std::sqrt(sx * sx + sy * sy + 1.0);
  auto enc = [](double v) { return int(std::lround((v * 0.5 + 0.5) * 255.0)); };
  return argb(255, enc(-sx / len), enc(-sy / len), enc(1.0 / len));
}

// A cube map of a summer sky (faces +x, -x, +y, -y, +z, -z; +y is up): blue overhead, a pale haze
// on the horizon, a dark green-grey ground below.
std::string skyCube(uint32_t n) {
  DDSSpec d;
  d.width = d.height = n;
  d.caps2 = 0x200 | 0xFC00;
  return ddsFile(d, [&](int face, int, size_t bytes) {
    std::string px(bytes, '\0');
    for (uint32_t y = 0; y < n; ++y)
      for (uint32_t x = 0; x < n; ++x) {
        uint32_t c;
        if (face == 2) c = argb(255, 96, 150, 220);
        else if (face == 3) c = argb(255, 52, 64, 56);
        else {
          // Side faces: rows run downwards; the top is sky, the lower half ground.
          const double t = (double(y) + 0.5) / double(n);
          if (t < 0.5) {
            const double h = t / 0.5;
            c = argb(255, int(96 + 110 * h), int(150 + 70 * h), int(220 + 20 * h));
          } else {
            c = argb(255, 60, 72, 62);
          }
        }
        const size_t at = (size_t(y) * n + x) * 4;
        px[at] = char(c & 0xFF);
        px[at + 1] = char((c >> 8) & 0xFF);
        px[at + 2] = char((c >> 16) & 0xFF);
        px[at + 3] = char(c >> 24);
      }
    return px;
  });
}

// A round sprite of the sun glare: the radial profile gives alpha (0..1) at radius 0..1.
template <class F>
std::string flareSprite(uint32_t n, int r, int g, int b, F profile) {
  return bgraDDS(n, n, [&](uint32_t x, uint32_t y) {
    const double dx = (double(x) + 0.5) / double(n) * 2.0 - 1.0, dy = (double(y) + 0.5) / double(n) * 2.0 - 1.0;
    const double a = std::min(1.0, std::max(0.0, profile(std::sqrt(dx * dx + dy * dy), std::atan2(dy, dx))));
    return argb(int(255 * a), r, g, b);
  });
}

// Water: blue-green ripples, a little different per texture.
std::string waterBmp(int variant) {
  const int n = 32;
  std::vector<uint8_t> bgr;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double w = 0.5 + 0.5 * std::sin((x + 2 * y + variant * 3) * 0.4);
      bgr.push_back(uint8_t(120 + 40 * w));       // b
      bgr.push_back(uint8_t(85 + 25 * w));        // g
      bgr.push_back(uint8_t(40 + 10 * variant));  // r
    }
  return bmp24(n, n, bgr);
}

// Grass blades: each quadrant a few tapering blades in a shade of green; alpha off between them.
uint32_t grassTexel(uint32_t x, uint32_t y, uint32_t size) {
  const uint32_t half = size / 2, qx = x / half, qy = y / half;
  const uint32_t lx = x % half, ly = y % half;
  const int shades[4][3] = {{70, 140, 40}, {90, 150, 50}, {60, 120, 35}, {120, 140, 60}};
  const int* c = shades[qy * 2 + qx];
  const double width = 1.5 * (1.0 - double(ly) / half);  // blades thin towards the top (low y)
  const bool blade = std::fmod(double(lx) + 0.5, 5.0) < 1.0 + width * 1.5;
  return blade ? argb(255, c[0], c[1] - int(ly) / 2, c[2]) : argb(0, c[0], c[1], c[2]);
}

// Clutter: 16 tiles of 16 x 16, round tufts and flowers in tile-dependent colours.
uint32_t clutterTexel(uint32_t x, uint32_t y) {
  const uint32_t tile = (y / 16) * 4 + x / 16;
  const double dx = double(x % 16) - 7.5, dy = double(y % 16) - 9.5;
  const bool inside = dx * dx / 40.0 + dy * dy / 30.0 < 1.0;
  const int flower = tile % 4 == 3;
  const int r = flower ? 230 : 60 + int(tile) * 5, g = flower ? 210 : 130 - int(tile) * 3, b = flower ? 80 : 40;
  return inside ? argb(255, r, g, b) : argb(0, r, g, b);
}

std::string uvFile() {
  std::string s = "// radial clutter atlas: 16 pictures of 16 x 16 in a 64 x 64 texture (s0 t0 s1 t1)\n";
  char line[80];
  for (int i = 0; i < 16; ++i) {
    const double s0 = (i % 4) * 0.25, t0 = (i / 4) * 0.25;
    snprintf(line, sizeof line, "%.4f %.4f %.4f %.4f\n", s0, t0, s0 + 0.25, t0 + 0.25);
    s += line;
  }
  return s;
}

std::string clutterProps() {
  std::string s = "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n<PROPERTIES>\n";
  for (int i = 1; i <= 16; ++i)
    s += "  <PICTURE NAME=\"" + std::to_string(i) + "\"><MOVE>" + (i % 4 == 0 ? "0" : "1") + "</MOVE></PICTURE>\n";
  return s + "</PROPERTIES>\n";
}

// A disk model: a group holding one square of the given half size, facing along z.
std::string diskModel(const std::string& name, double half, uint32_t colour) {
  modelgen::FltQuad q;
  q.name = name + "_disk";
  const double corners[4][3] = {{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}};
  for (int k = 0; k < 4; ++k)
    for (int c = 0; c < 3; ++c) q.corners[k][c] = corners[k][c];
  // The group id holds seven characters; the long id carries the model's whole name.
  modelgen::FltWriter w = modelgen::FltQuadModel(name.substr(0, 7), name, {}, {}, {q}, {colour});
  return std::string(w.bytes.begin(), w.bytes.end());
}

// One row of the ground-surface table: bumps, grip, friction, surface factor (199 water), the
// three clutter pictures (1..16, 0 none), the clutter scales, impact effects, surface effects, the
// surface id, five detail values and the number of clutter variants.
// One ground surface: columns 7-9 are the near clutter kinds (0 nothing, 3, 4, 5, 7 a small tree,
// others a clutter sprite or model), 10-11 the sprite width and height, 26 the items per cell;
// 21-25 the five radial clutter pictures (1-16, 0 nothing).
struct Surface {
  const char* key;
  double bumpSpacing, bumpHeight, grip, friction, factor;
  int clutter[3];
  double scale[2];
  int id;
  int pictures[5];
  int variants;
  const char* const* impacts;  // the three impact sounds (one picked at random per hit)
};

// A cloud: five overlapping horizontal two-sided puffs about 500 units above its placement height
// (the model file's z points up); placement leaves them where they are.
std::string cloudModel() {
  const double puffs[5][4] = {{0, 0, 500, 420}, {380, 120, 540, 320}, {-360, -90, 480, 340},
                              {120, -330, 560, 300}, {-150, 300, 520, 280}};
  std::vector<modelgen::FltQuad> quads;
  for (int i = 0; i < 5; ++i) {
    modelgen::FltQuad q;
    q.name = "puff" + std::to_string(i);
    const double x = puffs[i][0], y = puffs[i][1], z = puffs[i][2], h = puffs[i][3];
    const double corners[4][3] = {{x - h, y - h, z}, {x + h, y - h, z}, {x + h, y + h, z}, {x - h, y + h, z}};
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < 3; ++c) q.corners[k][c] = corners[k][c];
    q.texture = 0;
    q.templ = 1;  // blended by the texture's alpha: soft rims, no hard edges
    q.comment = "place 3";  // kept where the model puts it, not lifted onto the ground
    quads.push_back(q);
    // The same puff wound the other way: seen from above and from below.
    modelgen::FltQuad back = q;
    back.name = "puffb" + std::to_string(i);
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < 3; ++c) back.corners[k][c] = q.corners[3 - k][c];
    quads.push_back(back);
  }
  modelgen::FltWriter w = modelgen::FltQuadModel("cloud1", "cloud1", {}, {"cloud1.bmp"}, quads);
  return std::string(w.bytes.begin(), w.bytes.end());
}

// The cloud texture's size, and the square of a texel's distance from its middle (1 at the middle
// of an edge).
constexpr int kCloudTexels = 32;
double cloudRadiusSq(int x, int y) {
  const double dx = (x + 0.5) / kCloudTexels * 2 - 1, dy = (y + 0.5) / kCloudTexels * 2 - 1;
  return dx * dx + dy * dy;
}

// The cloud's texture: white in the middle, greying towards the rim.
std::string cloudBmp() {
  std::vector<uint8_t> bgr;
  for (int y = 0; y < kCloudTexels; ++y)
    for (int x = 0; x < kCloudTexels; ++x) {
      const int v = int(255 - 60 * std::min(1.0, cloudRadiusSq(x, y)));
      bgr.insert(bgr.end(), {uint8_t(std::min(255, v + 4)), uint8_t(v), uint8_t(v)});
    }
  return bmp24(kCloudTexels, kCloudTexels, bgr);
}

// The cloud's alpha: opaque in the middle, falling smoothly to nothing at the rim of the inscribed
// circle (corners and edge middles alike), so no puff shows the outline of its quad.
std::string cloudAlphaBmp() {
  std::vector<uint8_t> alpha;
  for (int y = 0; y < kCloudTexels; ++y)
    for (int x = 0; x < kCloudTexels; ++x) {
      const double a = std::max(0.0, 1.0 - cloudRadiusSq(x, y));
      alpha.push_back(uint8_t(255 * a * a * (3 - 2 * a)));
    }
  std::vector<uint32_t> grey;
  for (uint32_t i = 0; i < 256; i++) grey.push_back(i | i << 8 | i << 16);
  return qx3test::bmp8(kCloudTexels, kCloudTexels, grey, alpha, 0);
}

std::string groundCsv() {
  // The demo's impact sounds (tools/sndgen), by the feel of the ground.
  static const char* const kDirt[3] = {"sounds\\impact_dirt1.wav", "sounds\\impact_dirt2.wav", "sounds\\impact_dirt1.wav"};
  static const char* const kStone[3] = {"sounds\\impact_stone1.wav", "sounds\\impact_stone1.wav", "sounds\\impact_dirt2.wav"};
  static const char* const kWater[3] = {"sounds\\impact_water1.wav", "sounds\\impact_water1.wav", "sounds\\impact_water1.wav"};
  static const Surface rows[] = {
      {"default", 1.0, 0.02, 0.9, 0.8, 1, {1, 0, 0}, {4.0, 3.0}, 0, {1, 2, 0, 1, 2}, 1, kDirt},
      {"clear1", 1.0, 0.02, 0.9, 0.8, 1, {1, 2, 6}, {6.0, 4.5}, 1, {1, 2, 4, 1, 2}, 1, kDirt},     // meadow: tufts and flowers
      {"farms1", 0.8, 0.03, 0.8, 0.7, 1, {1, 2, 2}, {5.0, 4.0}, 2, {5, 6, 8, 5, 6}, 1, kDirt},     // fields: crops and poppies
      {"forest1", 1.5, 0.04, 0.8, 0.7, 1, {2, 1, 0}, {5.0, 4.0}, 3, {9, 10, 11, 9, 10}, 1, kDirt}, // undergrowth
      {"road1", 0.5, 0.005, 1.0, 0.9, 1, {0, 0, 0}, {1.0, 1.0}, 4, {0, 0, 0, 0, 0}, 1, kStone},     // bare
      {"dunes1", 2.0, 0.05, 0.6, 0.5, 1, {1, 0, 0}, {2.0, 1.5}, 5, {13, 0, 0, 13, 0}, 1, kDirt},   // sparse grass
      {"rocky1", 1.0, 0.08, 0.9, 0.9, 1, {2, 0, 0}, {2.0, 1.5}, 6, {14, 15, 0, 14, 15}, 1, kStone},
      {"icy1", 1.0, 0.01, 0.2, 0.1, 1, {0, 0, 0}, {1.0, 1.0}, 7, {0, 0, 0, 0, 0}, 1, kStone},
      {"null1", 1.0, 0.02, 0.9, 0.8, 1, {0, 0, 0}, {1.0, 1.0}, 8, {0, 0, 0, 0, 0}, 1, kDirt},
      {"water1", 0.1, 0.0, 0.5, 0.5, 199, {0, 0, 0}, {1.0, 1.0}, 9, {0, 0, 0, 0, 0}, 1, kWater},
  };
  std::string s = "# key, bump spacing, bump height, side grip, friction, surface factor (199 water),\n"
                  "# clutter 1-3, clutter scales 1-2, impact sounds 1-3, effect values 1-2, surface effects 1-3,\n"
                  "# surface id, radial clutter pictures 1-5, near clutter items per cell\n";
  char line[400];
  for (const Surface& r : rows) {
    snprintf(line, sizeof line, "%s,%g,%g,%g,%g,%g,%d,%d,%d,%g,%g,%s,%s,%s,1.0,1.0,0,0,0,%d,%d,%d,%d,%d,%d,%d\n",
             r.key, r.bumpSpacing, r.bumpHeight, r.grip, r.friction, r.factor, r.clutter[0], r.clutter[1],
             r.clutter[2], r.scale[0], r.scale[1], r.impacts[0], r.impacts[1], r.impacts[2], r.id, r.pictures[0], r.pictures[1], r.pictures[2],
             r.pictures[3], r.pictures[4], r.variants);
    s += line;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path root = argc > 1 ? argv[1] : "data/demo/Data";
  write(root, "terrain/xml/light.xml", lightXml());
  write(root, "terrain/xml/fog.xml", fogXml());
  write(root, "terrain/xml/cloud.xml", cloudXml());
  // The water module's textures 2 to 8 (variants 1 to 7). Its first, "terrain/water1.bmp", is the
  // terrain's own ground texture of its water tiles: trngen writes it with the other ground
  // textures.
  const char* water[7] = {"terrain/to/water1.bmp",  "terrain/to/rivers1.bmp",      "terrain/to/rivers2.bmp",
                          "terrain/to/rivers3.bmp", "terrain/to/rivers4.bmp",      "terrain/to/rivermouth1r.bmp",
                          "terrain/to/coast1-4r3w.bmp"};
  for (int i = 0; i < 7; ++i) write(root, water[i], waterBmp(i + 1));
  write(root, "terrain/to/water/textures/2D/water1_normal.dds",
        bgraDDS(32, 32, [](uint32_t x, uint32_t y) { return rippleNormal(x, y, 32); }));
  write(root, "terrain/to/water/textures/cubemap/watercube1.dds", skyCube(16));
  auto soft = [](double r, double) { return 1.0 - r; };
  auto ring = [](double r, double) { return 1.0 - std::fabs(r - 0.8) / 0.15; };
  auto halo = [](double r, double) { return (1.0 - r) * (1.0 - r); };
  auto rays = [](double r, double a) { return (1.0 - r) * (0.35 + 0.65 * std::pow(std::fabs(std::cos(3.0 * a)), 8.0)); };
  write(root, "fx/sunflare/sunflare.dds", flareSprite(64, 255, 250, 225, halo));
  write(root, "fx/sunflare/AfterFlare.dds", flareSprite(32, 255, 230, 190, ring));
  write(root, "fx/sunflare/bleed.dds", flareSprite(32, 255, 255, 240, soft));
  write(root, "fx/sunflare/flare1.dds", flareSprite(32, 255, 255, 255, soft));
  write(root, "fx/sunflare/flare2.dds", flareSprite(32, 255, 255, 255, ring));
  write(root, "fx/sunflare/flare3.dds", flareSprite(64, 255, 255, 255, rays));
  write(root, "fx/sunflare/flare4.dds", flareSprite(32, 255, 255, 255, halo));
  write(root, "fx/sunflare/flare6.dds", flareSprite(32, 255, 255, 255, ring));
  write(root, "terrain/grass/grassB.dds", bgraDDS(64, 64, [](uint32_t x, uint32_t y) { return grassTexel(x, y, 64); }));
  write(root, "terrain/grass/radialclutter.dds", bgraDDS(64, 64, clutterTexel));
  write(root, "terrain/grass/radclutter1.uv", uvFile());
  write(root, "terrain/grass/clutterprop.xml", clutterProps());
  write(root, "textures/cloud1.dds", bgraDDS(32, 32, [](uint32_t x, uint32_t y) {
          const double dx = double(x) - 15.5, dy = double(y) - 15.5;
          const double a = std::max(0.0, 1.0 - (dx * dx + dy * dy) / 256.0);
          return argb(int(255 * a), 250, 250, 252);
        }));
  // The band's alpha peaks on the horizon line (the middle row) and is gone 15 % above and below,
  // so it reads the same whichever way the rows run.
  write(root, "horizon1.dds", bgraDDS(8, 64, [](uint32_t, uint32_t y) {
          const double a = std::max(0.0, 1.0 - std::fabs((double(y) + 0.5) / 64.0 - 0.5) / 0.15);
          return argb(int(255 * a), 255, 255, 255);
        }));
  write(root, "models/sunglare1.flt", diskModel("sunglare1", 300.0, 0xFFF8E0));
  write(root, "models/fullmoon1.flt", diskModel("fullmoon1", 220.0, 0xE8ECF4));
  write(root, "terrain/cloud/cloud1.flt", cloudModel());
  write(root, "terrain/cloud/cloud1.bmp", cloudBmp());
  write(root, "terrain/cloud/cloud1_alpha.bmp", cloudAlphaBmp());
  write(root, "vehicles/ground.csv", groundCsv());
  return g_ok ? 0 : 1;
}
