// The texture loader: names to textures through DDS, BMP and PCX files with their companions.
#include <filesystem>

#include "app/core/cfg.h"
#include "app/core/file.h"
#include "ogl/atlas.h"
#include "ogl/ldpix.h"
#include "tex_fixture.h"

using namespace qx3test;

namespace {

// Writes image files into a temporary data folder, loads them by name through the texture loader
// and checks the texture records and the texels GL holds. Names are compared without case or
// extension, and a DDS file wins over a BMP. Companion files found by suffix add alpha, mip levels
// or a normal map, and a companion that does not fit fails the load. Reduction and mip settings
// are global, so the fixture sets them before each test. The last fixture loads the demo data
// instead.
class TexLoad : public TexTest {
protected:
  void SetUp() override
  {
    TexTest::SetUp();
    // One test below turns reduction on, so it is set to 0 here to keep the sizes as stored in the
    // others.
    ldpixSetTextureReduction(0);
    engConfig.minMipSize = 1;
    engConfig.mipLevelFiles = 1;
  }
  // Opaque RGBA of a colour.
  static uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
  {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
  }
};

TEST_F(TexLoad, BmpLoadsByNameAndIsReused)
{
  data.write("pics/red.bmp", bmp24Solid(4, 4, 255, 0, 0));
  int a = ldpixLoadTexture("Pics\\Red.BMP", 0, 0);
  ASSERT_GE(a, 0);
  const TEXTURE* t = piGetTexture(a);
  EXPECT_STREQ(t->name, "pics\\red");
  EXPECT_EQ(t->kind, PI_TEXKIND_BMP);
  EXPECT_EQ(t->uploaded[0], 1);
  // A 24-bit file has no alpha of its own, so only the three colour bytes are compared.
  EXPECT_EQ(texelOf(a, 2, 2) & 0xFFFFFF, rgba(255, 0, 0) & 0xFFFFFF);
  std::filesystem::remove(data.path() + "/pics/red.bmp");
  EXPECT_EQ(ldpixLoadTexture("pics\\red.pcx", 0, 0), a);  // found by name, nothing read
  EXPECT_EQ(piGetTexture(a)->refCount, 2);
  EXPECT_LT(ldpixLoadTexture("pics\\blue.bmp", 0, 0), 0);
}

TEST_F(TexLoad, DdsIsPreferredOverBmp)
{
  data.write("x.bmp", bmp24Solid(2, 2, 0, 0, 255));
  DDSSpec d;
  d.width = d.height = 2;
  data.write("x.dds", ddsFile(d));
  int h = ldpixLoadTexture("x.bmp", 0, 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(piGetTexture(h)->kind, PI_TEXKIND_DDS);
  EXPECT_STREQ(piGetTexture(h)->name, "x");
  // There is no x.pcx: the name without its extension already belongs to the loaded texture.
  EXPECT_EQ(ldpixLoadTexture("X.pcx", 0, 0), h);
}

TEST_F(TexLoad, BmpLayouts)
{
  // 3 x 2 with image size 0: rows of 12 bytes; the bottom stored row becomes texture row 0.
  std::vector<uint8_t> px = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  data.write("three.bmp", bmp24(3, 2, px, true));
  // Loaded uncompressed because the exact bytes are compared, and block compression could alter
  // them.
  int h = ldpixLoadTexture("three", 0, LDPIX_UNCOMPRESSED);
  ASSERT_GE(h, 0);
  // A row is 9 bytes of pixels and 3 of padding. The third pixel of the first stored row is 7, 8,
  // 9 in blue, green, red order, so red is 9. The second row starts with 10, 11, 12, which shows
  // that the padding was skipped.
  EXPECT_EQ(texelOf(h, 2, 0) & 0xFFFFFF, rgba(9, 8, 7) & 0xFFFFFF);
  EXPECT_EQ(texelOf(h, 0, 1) & 0xFFFFFF, rgba(12, 11, 10) & 0xFFFFFF);

  // 8-bit with 16 colours: the indices follow a 64-byte palette.
  std::vector<uint32_t> palette(16, 0);
  palette[5] = 0x00102030;  // b 0x30, g 0x20, r 0x10
  data.write("pal.bmp", bmp8(2, 2, palette, {5, 5, 0, 5}, 16));
  // A loader that took a full palette of 256 entries for granted would look for the indices 960
  // bytes too far on.
  int p = ldpixLoadTexture("pal.bmp", 0, 0);
  ASSERT_GE(p, 0);
  EXPECT_EQ(texelOf(p, 0, 0) & 0xFFFFFF, rgba(0x10, 0x20, 0x30) & 0xFFFFFF);
  // The second stored row begins with index 0, which the palette leaves black.
  EXPECT_EQ(texelOf(p, 0, 1) & 0xFFFFFF, 0u);
}

TEST_F(TexLoad, ColourKeyGivesTransparentPixels)
{
  std::vector<uint8_t> px = {255, 0, 255, 0, 255, 0};  // magenta, green (b, g, r)
  data.write("icon.bmp", bmp24(2, 1, px));
  int h = ldpixLoadTexture("icon.bmp", 0xFFFF00FF, 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(piGetTexture(h)->alphaKind, 255);
  // A pixel that matches the key loses its colour along with its alpha, so all four bytes are 0.
  EXPECT_EQ(texelOf(h, 0, 0), 0u);
  EXPECT_EQ(texelOf(h, 1, 0), rgba(0, 255, 0));
  int alpha = -1;
  // On a texture two pixels wide, 0.25 * 2 = 0.5 falls in column 0, the transparent one, and 0.75
  // * 2 = 1.5 in column 1.
  EXPECT_EQ(piGetTextureAlpha(&alpha, h, 0, 0.25f, 0.5f), 1);
  EXPECT_EQ(alpha, 0);
  EXPECT_EQ(piGetTextureAlpha(&alpha, h, 0, 0.75f, 0.5f), 1);
  EXPECT_EQ(alpha, 255);
}

TEST_F(TexLoad, AlphaCompanion)
{
  data.write("glass.bmp", bmp24Solid(4, 4, 0, 0, 200));
  data.write("glass_alpha.bmp", alphaBmp(4, 4, 128));
  int h = ldpixLoadTexture("glass.bmp", 0, 0);
  ASSERT_GE(h, 0);
  // An alpha companion gives kind 1, where a colour key gives 255.
  EXPECT_EQ(piGetTexture(h)->alphaKind, 1);
  int alpha = -1;
  EXPECT_EQ(piGetTextureAlpha(&alpha, h, 0, 0.5f, 0.5f), 1);
  EXPECT_EQ(alpha, 128);

  // Hostile companions fail the load: larger than the texture, or not 8-bit.
  data.write("big.bmp", bmp24Solid(4, 4, 0, 0, 200));
  data.write("big_alpha.bmp", alphaBmp(8, 8, 128));
  EXPECT_LT(ldpixLoadTexture("big.bmp", 0, 0), 0);
  data.write("deep.bmp", bmp24Solid(4, 4, 0, 0, 200));
  data.write("deep_alpha.bmp", bmp24Solid(4, 4, 1, 1, 1));
  EXPECT_LT(ldpixLoadTexture("deep.bmp", 0, 0), 0);
}

TEST_F(TexLoad, PcxWithOddWidth)
{
  // 3 x 2, top row red green blue, bottom row white, black, grey.
  std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 128, 128};
  data.write("p.pcx", pcx24(3, 2, rgb));
  int h = ldpixLoadTexture("p", 0, LDPIX_UNCOMPRESSED);
  ASSERT_GE(h, 0);
  EXPECT_EQ(piGetTexture(h)->kind, PI_TEXKIND_PCX);
  // PCX stores the top row first while texture row 0 is the bottom one, so red, the first pixel of
  // the file, is found in row 1.
  EXPECT_EQ(texelOf(h, 0, 1) & 0xFFFFFF, rgba(255, 0, 0) & 0xFFFFFF);
  EXPECT_EQ(texelOf(h, 2, 1) & 0xFFFFFF, rgba(0, 0, 255) & 0xFFFFFF);
  EXPECT_EQ(texelOf(h, 0, 0) & 0xFFFFFF, rgba(255, 255, 255) & 0xFFFFFF);
  EXPECT_EQ(texelOf(h, 2, 0) & 0xFFFFFF, rgba(128, 128, 128) & 0xFFFFFF);
}

TEST_F(TexLoad, HostilePcxAndBmpFail)
{
  std::string good = pcx24(4, 4, std::vector<uint8_t>(48, 7));
  // In PCX a byte with its two top bits set is a run: 0xC4 means four times the byte that follows,
  // and here none does.
  std::string runAtEnd = good.substr(0, good.size() - 2) + "\xC4";  // a run without its value
  std::string version = good;
  version[1] = 3;
  std::string depth = good;
  // This header byte counts the colour planes; a 24-bit picture needs 3.
  depth[65] = 1;
  std::string bmpShort = bmp24Solid(8, 8, 1, 2, 3);
  // The pixels take 8 * 8 * 3 = 192 bytes, so cutting 10 leaves the last row incomplete.
  bmpShort.resize(bmpShort.size() - 10);
  std::string bmpNarrow = bmp24Solid(8, 8, 1, 2, 3);
  bmpNarrow[34] = 1;  // image size 1: a pitch shorter than a row
  std::string bmpDepth = bmp24Solid(2, 2, 1, 2, 3);
  // The bits per pixel in the BMP header: 16 is a depth the loader refuses.
  bmpDepth[28] = 16;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut.pcx", good.substr(0, good.size() - 5)}, {"run.pcx", runAtEnd},
      {"head.pcx", good.substr(0, 100)},           {"ver.pcx", version},
      {"depth.pcx", depth},                          {"short.bmp", bmpShort},
      {"narrow.bmp", bmpNarrow},                     {"deep.bmp", bmpDepth},
      {"magic.bmp", "XM" + bmpDepth.substr(2)},
  };
  for (const Case& c : cases) {
    data.write(c.name, c.bytes);
    EXPECT_LT(ldpixLoadTexture(c.name, 0, 0), 0) << c.name;
  }
}

TEST_F(TexLoad, MipLevelsFromFilesAndByResampling)
{
  data.write("wall.bmp", bmp24Solid(8, 8, 255, 0, 0));
  data.write("wall_1.bmp", bmp24Solid(4, 4, 0, 255, 0));
  int h = ldpixLoadTexture("wall.bmp", 0, LDPIX_MIPMAPS | LDPIX_UNCOMPRESSED);
  ASSERT_GE(h, 0);
  // The sizes 8, 4, 2 and 1 make four levels, since the fixture sets the smallest mip size to 1.
  EXPECT_EQ(piGetTextureLevelCount(h), 4);
  EXPECT_EQ(texelOf(h, 0, 0, 0) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(texelOf(h, 0, 0, 1) & 0xFFFFFF, 0x00FF00u);  // from wall_1.bmp
  EXPECT_EQ(texelOf(h, 1, 1, 2) & 0xFFFFFF, 0x00FF00u);  // resampled from level 1
  EXPECT_EQ(texelOf(h, 0, 0, 3) & 0xFFFFFF, 0x00FF00u);

  // A level file of the wrong size fails the load; "ui\\" names get no levels.
  data.write("bad.bmp", bmp24Solid(8, 8, 255, 0, 0));
  // Level 1 of an 8 x 8 texture has to be 4 x 4.
  data.write("bad_1.bmp", bmp24Solid(2, 2, 0, 255, 0));
  EXPECT_LT(ldpixLoadTexture("bad.bmp", 0, LDPIX_MIPMAPS | LDPIX_UNCOMPRESSED), 0);
  data.write("ui/icons/tank.bmp", bmp24Solid(8, 8, 255, 0, 0));
  int ui = ldpixLoadTexture("UI\\Icons\\Tank.BMP", 0, LDPIX_MIPMAPS);
  ASSERT_GE(ui, 0);
  EXPECT_EQ(piGetTextureLevelCount(ui), 1);
  EXPECT_STREQ(piGetTexture(ui)->name, "ui\\icons\\tank");
}

TEST_F(TexLoad, TextureReduction)
{
  ldpixSetTextureReduction(1);
  data.write("big.bmp", bmp24Solid(64, 64, 255, 0, 0));
  int h = ldpixLoadTexture("big.bmp", 0, 0);
  ASSERT_GE(h, 0);
  // One step of reduction halves 64 to 32, while the name in the record stays the same.
  EXPECT_EQ(piGetTexture(h)->width[0], 32);
  EXPECT_STREQ(piGetTexture(h)->name, "big");
  EXPECT_EQ(texelOf(h, 5, 5) & 0xFFFFFF, 0x0000FFu);

  data.write("half.bmp", bmp24Solid(64, 64, 255, 0, 0));
  data.write("half_1.bmp", bmp24Solid(32, 32, 0, 0, 255));
  int r = ldpixLoadTexture("half.bmp", 0, 0);
  ASSERT_GE(r, 0);
  EXPECT_EQ(piGetTexture(r)->width[0], 32);
  // Blue shows that half_1.bmp served as the reduced picture; resampling half.bmp would have given
  // red.
  EXPECT_EQ(texelOf(r, 5, 5) & 0xFFFFFF, 0xFF0000u);

  data.write("tall.bmp", bmp24Solid(32, 64, 255, 0, 0));
  int tall = ldpixLoadTexture("tall.bmp", 0, 0);
  ASSERT_GE(tall, 0);
  // The width of 32 is kept here, although the 64 of big.bmp was halved.
  EXPECT_EQ(piGetTexture(tall)->width[0], 32);

  // With alpha, only sides above 256 halve.
  data.write("alpha256.bmp", bmp24Solid(256, 256, 1, 1, 1));
  data.write("alpha256_alpha.bmp", alphaBmp(256, 256, 9));
  int a = ldpixLoadTexture("alpha256.bmp", 0, 0);
  ASSERT_GE(a, 0);
  EXPECT_EQ(piGetTexture(a)->width[0], 256);

  // A 1 x 64 texture switches reduction off for the loads that follow.
  data.write("thin.bmp", bmp24Solid(1, 64, 255, 0, 0));
  // Loaded last, because it changes the global setting that the loads above depend on.
  ASSERT_GE(ldpixLoadTexture("thin.bmp", 0, 0), 0);
  EXPECT_EQ(ldpixGetTextureReduction(), 0);
}

TEST_F(TexLoad, NormalMapCompanion)
{
  data.write("tree.bark.bmp", bmp24Solid(4, 4, 10, 20, 30));
  DDSSpec d;
  d.width = d.height = 4;
  data.write("tree_normal.dds", ddsFile(d));
  int h = ldpixLoadTexture("tree.bark.bmp", 0, 0);
  ASSERT_GE(h, 0);
  // The companion's name is built from the part before the first dot, so tree.bark.bmp leads to
  // tree_normal. Its handle is kept in the record of the colour texture.
  int n = piGetTexture(h)->normalMap;
  ASSERT_GE(n, 0);
  EXPECT_STREQ(piGetTexture(n)->name, "tree_normal");
}

TEST_F(TexLoad, SurfaceFills)
{
  int h = piCreateRawTexture(-1, 0, 4, 4, 32, 8, PI_TEX_KEEPPIXELS);
  ASSERT_GE(h, 0);
  EXPECT_EQ(ldpixClearTexture(h, 0, 0xFF112233), 1);
  piSURFACEDESC s;
  // The surface description is for use between lock and unlock; the texels are read back from GL
  // after the unlock.
  ASSERT_EQ(ldpixLockTexture(h, 0, &s), 1);
  ldpixFillSurfaceRect(&s, 0x80AABBCC, 3, 3, 1, 1);  // corners in either order
  // The columns span the whole texture, but rows -5 to 0 end before row 0, so nothing is drawn.
  ldpixFillSurfaceRect(&s, 0x80AABBCC, -5, -5, 100, 0);  // clipped to nothing
  EXPECT_EQ(ldpixUnlockTexture(h, 0), 1);
  EXPECT_EQ(texelOf(h, 0, 0), rgba(0x11, 0x22, 0x33, 0xFF));
  // The fill covers columns and rows 1 and 2; the far corner 3 is left out and keeps the clear
  // colour. Fill colours have red in bits 16 to 23, whereas the texel read back has it in the low
  // byte.
  EXPECT_EQ(texelOf(h, 2, 2), rgba(0xAA, 0xBB, 0xCC, 0x80));
  EXPECT_EQ(texelOf(h, 3, 3), rgba(0x11, 0x22, 0x33, 0xFF));
}

// Works on plain memory alone, so it needs no fixture and no GL context.
TEST(TexScale, PointSamplingAndCopy)
{
  // 4 x 1 of 32-bit pixels 0..3 halved takes columns 1 and 3 (start at half a step).
  uint32_t src[4] = {0, 1, 2, 3}, dst[2] = {9, 9};
  ldpixScaleSurface(32, 4, 1, 16, reinterpret_cast<uint8_t*>(src), 2, 1, 8, reinterpret_cast<uint8_t*>(dst));
  EXPECT_EQ(dst[0], 1u);
  EXPECT_EQ(dst[1], 3u);
  piSURFACEDESC a{}, b{};
  a.width = b.width = 2;
  a.height = b.height = 1;
  a.bitsPerPixel = b.bitsPerPixel = 32;
  a.pitch = b.pitch = 8;
  a.pixels = src;
  b.pixels = dst;
  EXPECT_EQ(ldpixCopySurface(&a, &b), 1);
  // The source comes first: its pixel 1 replaces the 3 left in dst by the scaling.
  EXPECT_EQ(dst[1], 1u);
  // The copy does not scale, so surfaces of different width are refused.
  b.width = 1;
  EXPECT_EQ(ldpixCopySurface(&a, &b), 0);
}

}  // namespace

namespace {

// The demo data's textures (written by tools/texgen) load through the loader and the atlas.
class DemoTextures : public TexTest {
protected:
  void SetUp() override
  {
    TexTest::SetUp();
    // A skip or fatal failure in the base SetUp ends that function alone, so both are checked
    // before the prefix is changed.
    if (IsSkipped() || HasFatalFailure())
      return;
    fileSetDataPrefix(qx3test::demoDataRoot().c_str());
  }
};

TEST_F(DemoTextures, EachFormatLoads)
{
  if (!fileExists("textures/checker.dds"))
    GTEST_SKIP() << "no demo data at " << qx3test::demoDataRoot();
  int checker = ldpixLoadTexture("textures\\checker.bmp", 0, LDPIX_MIPMAPS);
  ASSERT_GE(checker, 0);
  EXPECT_EQ(piGetTextureLevelCount(checker), 4);
  int brick = ldpixLoadTexture("textures\\brick", 0, LDPIX_MIPMAPS);
  ASSERT_GE(brick, 0);
  EXPECT_EQ(piGetTexture(brick)->alphaKind, 1);
  int alpha = 0;
  EXPECT_EQ(piGetTextureAlpha(&alpha, brick, 0, 0.5f, 0.5f), 1);
  // This exact value belongs to the demo texture, so a change to its alpha has to be followed
  // here.
  EXPECT_EQ(alpha, 230);
  EXPECT_GE(ldpixLoadTexture("textures\\sand", 0, 0), 0);
  EXPECT_GE(ddsLoadTexture("textures/sky.dds", GL_TEXTURE_CUBE_MAP, 0), 0);
  // The atlas set is a single shared instance, emptied first so that an atlas loaded earlier
  // cannot answer the lookup.
  piTextureAtlasSet::Instance().Clear();
  ASSERT_EQ(piTextureAtlasSet::Instance().Load("ui/textures/atlas/ui.dds"), 0);
  piTextureInfo green;
  piTextureAtlasSet::Instance().Lookup("whatever/green.tga", &green);
  EXPECT_FLOAT_EQ(green.u1, 0.5f);
  EXPECT_EQ(texelOf(green.texture, 12, 4), 0xFF00FF00u);
}

}  // namespace
