// Writes the demo data's textures into a data folder (default "data/demo/Data"):
//   textures/checker.dds   8 x 8 DXT1 checker with its mip levels
//   textures/brick.bmp     16 x 16 24-bit BMP, textures/brick_alpha.bmp its alpha
//   textures/sand.pcx      16 x 16 24-bit PCX
//   textures/sky.dds       4 x 4 BGRA cube map
//   ui/textures/atlas/ui.dds + ui.atlas   16 x 16 BGRA atlas of four 8 x 8 tiles
//   ui/uidata/chat/commrank and ui/uidata/map/mapkey  64 x 64 icon sheets (.bmp + .uv) of
//     64 8 x 8 icons, coloured by column: red, green, blue, yellow, cyan, white, grey, orange
//   the strategic map's atlas and whole-map image (mapatlas.cpp)
//   the strategic map's symbol sheets (mapsymbols.cpp)
//   the chat window's icon sheet (chaticons.cpp)
//   the near ground clutter's sprite atlas clutter1.bmp and its alpha (clutteratlas.cpp)
//   the particle effects' sheet fx/fx2.dds (particletex.cpp)
//   the vehicles' decal atlases, name-tag ring and rank icons (vehicletex.cpp)
//   the sight window and the scope and binocular overlays under vehicles/vo (sighttex.cpp)
// Usage: texgen [data folder]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chaticons.h"
#include "clutteratlas.h"
#include "mapatlas.h"
#include "mapsymbols.h"
#include "particletex.h"
#include "vehicletex.h"
#include "sighttex.h"
#include "support/texfixture.h"

using namespace qx3test;

namespace {

bool write(const std::filesystem::path& root, const std::string& name, const std::string& bytes)
{
  std::filesystem::path p = root / name;
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) {
    fprintf(stderr, "texgen: cannot write %s\n", p.c_str());
    return false;
  }
  return true;
}

// 5:6:5 colours of the checker's two squares per level (level 0 white/grey, then darker).
std::string checkerDDS()
{
  DDSSpec d;
  d.width = d.height = 8;
  d.fourCC = "DXT1";
  d.mipCount = 4;
  return ddsFile(d, [](int, int level, size_t n) {
    std::string s;
    for (size_t i = 0; s.size() < n; i++)
      s += dxt1Block(((i + size_t(level)) & 1) ? 0xFFFF : 0x8410);
    return s;
  });
}

std::string brickBMP()
{
  std::vector<uint8_t> bgr;
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      bool mortar = y % 4 == 0 || (x + (y / 4 % 2) * 4) % 8 == 0;
      bgr.push_back(mortar ? 200 : 40);
      bgr.push_back(mortar ? 200 : 60);
      bgr.push_back(mortar ? 200 : 170);
    }
  return bmp24(16, 16, bgr);
}

std::string sandPCX()
{
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 16 * 16; i++) {
    uint8_t v = uint8_t(190 + (i * 37 % 23));
    rgb.push_back(v);
    rgb.push_back(uint8_t(v - 20));
    rgb.push_back(uint8_t(v - 70));
  }
  return pcx24(16, 16, rgb);
}

std::string skyCube()
{
  DDSSpec d;
  d.width = d.height = 4;
  d.caps2 = 0x200 | 0xFC00;
  return ddsFile(d, [](int face, int, size_t n) {
    std::string s;
    while (s.size() < n)  // b, g, r, a: bluer towards +Y
      s += std::string{char(face == 2 ? 250 : 220), char(face == 3 ? 120 : 180), char(110), char(255)};
    return s;
  });
}

// Four 8 x 8 tiles: red, green, blue, magenta (transparent under the atlas key).
std::string atlasDDS()
{
  DDSSpec d;
  d.width = d.height = 16;
  return ddsFile(d, [](int, int, size_t) {
    std::string s;
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++) {
        int tile = (y / 8) * 2 + x / 8;
        const char tiles[4][4] = {{0, 0, char(255), char(255)}, {0, char(255), 0, char(255)},
                                  {char(255), 0, 0, char(255)}, {char(255), 0, char(255), 0}};
        s.append(tiles[tile], 4);
      }
    return s;
  });
}

// An icon sheet of 8 x 8 icons of 8 x 8 pixels whose colour depends on the column only, and its
// rectangles, row by row.
std::string iconSheetBMP()
{
  const uint8_t colours[8][3] = {{255, 0, 0},   {0, 255, 0},     {0, 0, 255},     {255, 255, 0},
                                 {0, 255, 255}, {255, 255, 255}, {128, 128, 128}, {255, 128, 0}};
  std::vector<uint8_t> bgr;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      const uint8_t* c = colours[x / 8];
      bgr.push_back(c[2]);
      bgr.push_back(c[1]);
      bgr.push_back(c[0]);
    }
  return bmp24(64, 64, bgr);
}

std::string iconSheetUV()
{
  std::string s;
  char line[64];
  for (int i = 0; i < 64; i++) {
    std::snprintf(line, sizeof line, "%g %g %g %g\n", (i % 8) / 8.0, (i / 8) / 8.0, (i % 8 + 1) / 8.0,
                  (i / 8 + 1) / 8.0);
    s += line;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv)
{
  std::filesystem::path root = argc > 1 ? argv[1] : "data/demo/Data";
  bool ok = write(root, "textures/checker.dds", checkerDDS()) &&
            write(root, "textures/brick.bmp", brickBMP()) &&
            write(root, "textures/brick_alpha.bmp", alphaBmp(16, 16, 230)) &&
            write(root, "textures/sand.pcx", sandPCX()) &&
            write(root, "textures/sky.dds", skyCube()) &&
            write(root, "ui/textures/atlas/ui.dds", atlasDDS()) &&
            write(root, "ui/textures/atlas/ui.atlas",
                  "red 0 0 0.5 0.5\ngreen 0.5 0 1 0.5\nblue 0 0.5 0.5 1\nclear 0.5 0.5 1 1\n");
  for (const char* sheet : {"ui/uidata/chat/commrank", "ui/uidata/map/mapkey"})
    ok = ok && write(root, std::string(sheet) + ".bmp", iconSheetBMP()) &&
         write(root, std::string(sheet) + ".uv", iconSheetUV());
  for (const auto& [name, bytes] : mapTextures())
    ok = ok && write(root, name, bytes);
  for (const auto& [name, bytes] : mapSymbolSheets())
    ok = ok && write(root, name, bytes);
  for (const auto& [name, bytes] : chatIconFiles())
    ok = ok && write(root, name, bytes);
  for (const auto& [name, bytes] : clutterAtlasFiles())
    ok = ok && write(root, name, bytes);
  for (const auto& [name, bytes] : particleTextureFiles())
    ok = ok && write(root, name, bytes);
  for (const auto& [name, bytes] : vehicleTextureFiles())
    ok = ok && write(root, name, bytes);
  for (const auto& [name, bytes] : sightTextureFiles())
    ok = ok && write(root, name, bytes);
  return ok ? 0 : 1;
}
