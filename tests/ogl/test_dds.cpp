// DDS textures: loading, reuse through the name cache, deferred upload, cube maps, hostile files.
#include <cstdio>
#include <filesystem>

#include "ogl/rendertarget.h"
#include "ogl/texcache.h"
#include "tex_fixture.h"

using namespace qx3test;

namespace {

using DDS = TexTest;

// A 2 x 2 BGRA file whose texels are (b, g, r, a) = (row, column, 0x80, 0xFF) patterns.
std::string bgra2x2()
{
  // No fourCC is set, so the file holds plain 32-bit texels rather than compressed blocks.
  DDSSpec d;
  d.width = d.height = 2;
  return ddsFile(d, [](int, int, size_t) {
    std::string s;
    // The row is the outer loop, so the 16 bytes run row by row. Blue tells the rows apart (0x10,
    // 0x20) and green the columns (0x20, 0x40), so a swapped row, column or channel shows up in a
    // single texel read.
    for (int y = 0; y < 2; y++)
      for (int x = 0; x < 2; x++) {
        s += char(0x10 * (y + 1));  // b
        s += char(0x20 * (x + 1));  // g
        s += char(0x80);            // r
        s += char(0xFF);            // a
      }
    return s;
  });
}

TEST_F(DDS, SamePathTwiceIsOneTextureReadOnce)
{
  data.write("tex/a.dds", bgra2x2());
  int a = ddsLoadTexture("tex/a.dds", GL_TEXTURE_2D, 0);
  ASSERT_GE(a, 0);
  // With the file gone, the second load can only succeed from what the first one left in the
  // cache.
  std::filesystem::remove(data.path() + "/tex/a.dds");
  int b = ddsLoadTexture("tex/a.dds", GL_TEXTURE_2D, 0);
  EXPECT_EQ(a, b);
  const TEXTURE* t = piGetTexture(a);
  ASSERT_NE(t, nullptr);
  // Each load of the path counts as one holder of the shared slot, so two loads need two releases.
  EXPECT_EQ(t->refCount, 2);
  // The record keeps the path without its extension.
  EXPECT_STREQ(t->name, "tex/a");
  EXPECT_EQ(t->kind, PI_TEXKIND_DDS);
  EXPECT_EQ(t->alphaKind, 1);
  EXPECT_EQ(t->uploaded[0], 1);
  // Texel (1, 0): b 0x10, g 0x40, r 0x80.
  EXPECT_EQ(texel(t->glName, 1, 0), 0xFF104080u);
}

TEST_F(DDS, FlipExchangesRows)
{
  data.write("f.dds", bgra2x2());
  int h = ddsLoadTexture("f.dds", GL_TEXTURE_2D, DDS_LOAD_FLIP);
  ASSERT_GE(h, 0);
  // Texel (0, 0) now comes from row 1: b = 0x10 * 2 = 0x20, g = 0x20 * 1 = 0x20, r = 0x80. texel()
  // puts red in the lowest byte, hence 0xFF202080.
  EXPECT_EQ(texelOf(h, 0, 0), 0xFF202080u);  // the stored second row
}

TEST_F(DDS, LevelCounts)
{
  DDSSpec one;
  one.width = one.height = 8;
  one.fourCC = "DXT1";
  // An 8 x 8 DXT1 level is four blocks of 8 bytes, so the loop appends the same block until all 32
  // bytes are there. 0x07E0 is pure green in 5:6:5.
  data.write("one.dds", ddsFile(one, [](int, int, size_t n) {
    std::string s;
    while (s.size() < n) s += dxt1Block(0x07E0);
    return s;
  }));
  int h = ddsLoadTexture("one.dds", GL_TEXTURE_2D, 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(piGetTextureLevelCount(h), 1);
  EXPECT_EQ(piGetTexture(h)->alphaKind, 0);
  // GL's default minifying filter reads mipmaps, and a texture with only one level would be
  // incomplete under it. The loader therefore has to set a filter that stays on the base level.
  GLint filter = 0;
  glBindTexture(GL_TEXTURE_2D, piGetTexture(h)->glName);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
  EXPECT_EQ(filter, GL_LINEAR);
  EXPECT_EQ(texelOf(h, 3, 3), 0xFF00FF00u);  // green, opaque

  DDSSpec many;
  many.width = many.height = 4;
  // A 4 x 4 image reaches 1 x 1 at its third level, yet the header claims 13. The load still
  // succeeds and the record reports 12.
  many.mipCount = 13;
  data.write("many.dds", ddsFile(many));
  int m = ddsLoadTexture("many.dds", GL_TEXTURE_2D, 0);
  ASSERT_GE(m, 0);
  EXPECT_EQ(piGetTextureLevelCount(m), 12);
  EXPECT_EQ(piGetTexture(m)->width[1], 2);
  // Level 2 is 1 x 1 at 4 bytes per texel.
  EXPECT_EQ(piGetTexture(m)->byteSize[2], 4);
}

TEST_F(DDS, CompressedDataRefusedAsUncompressed)
{
  DDSSpec d;
  d.width = d.height = 4;
  d.fourCC = "DXT5";
  data.write("c.dds", ddsFile(d));
  // Keeping the pixels is refused for block-compressed data. The plain load after it shows that
  // the refusal belongs to the flag, not to the file, and that the failed attempt does not block
  // the path.
  EXPECT_EQ(ddsLoadTexture("c.dds", GL_TEXTURE_2D, DDS_LOAD_KEEPPIXELS), -1);
  int h = ddsLoadTexture("c.dds", GL_TEXTURE_2D, 0);
  EXPECT_GE(h, 0);
}

TEST_F(DDS, DeferredLoadUploadsOnFirstRequest)
{
  data.write("d.dds", bgra2x2());
  int h = ddsLoadTexture("d.dds", GL_TEXTURE_2D, DDS_LOAD_DEFER);
  ASSERT_GE(h, 0);
  // A deferred load hands out a valid slot at once, but no GL texture exists until piUploadTexture
  // is called.
  EXPECT_EQ(piGetTexture(h)->glName, 0u);
  EXPECT_EQ(piGetTexture(h)->uploaded[0], 0);
  // The deferred path answers 0 on success, whereas the upload of a hand-filled record in
  // UploadsLeaveTheUnpackAlignmentAlone answers 1.
  EXPECT_EQ(piUploadTexture(h, 0), 0);
  unsigned name = piGetTexture(h)->glName;
  EXPECT_NE(name, 0u);
  EXPECT_TRUE(glIsTexture(name));
  EXPECT_EQ(texel(name, 0, 1), 0xFF202080u);
  // Binding works like any texture, and the next load of the path finds it.
  EXPECT_EQ(piSetTexture(h, 0), 1);
  EXPECT_EQ(ddsLoadTexture("d.dds", GL_TEXTURE_2D, 0), h);
}

TEST_F(DDS, ReleaseDeletesTheGLTexture)
{
  data.write("r.dds", bgra2x2());
  int h = ddsLoadTexture("r.dds", GL_TEXTURE_2D, 0);
  ASSERT_GE(h, 0);
  // The GL name is taken before the release, because the handle no longer stands for this texture
  // afterwards.
  unsigned name = piGetTexture(h)->glName;
  piReleaseTexture(h);
  EXPECT_FALSE(glIsTexture(name));
  int again = ddsLoadTexture("r.dds", GL_TEXTURE_2D, 0);
  ASSERT_GE(again, 0);
  // A count of 1 shows that the path was loaded afresh, with no reference left over from the
  // released texture.
  EXPECT_EQ(piGetTexture(again)->refCount, 1);
}

TEST_F(DDS, CubeMapFacesAndNoSharing)
{
  DDSSpec d;
  d.width = d.height = 2;
  // 0x200 marks a cube map in the DDS header, and 0xFC00 is the six bits saying that each face is
  // present.
  d.caps2 = 0x200 | 0xFC00;
  // Face f: every texel (b, g, r, a) = (f * 40, 0, 0, 255).
  std::string file = ddsFile(d, [](int f, int, size_t n) {
    // The braces build the string from a list of characters, so the zero bytes for green and red
    // are kept. The largest blue value, 5 * 40 = 200, still fits a byte.
    std::string s;
    while (s.size() < n) s += std::string{char(f * 40), 0, 0, char(0xFF)};
    return s;
  });
  data.write("cube.dds", file);
  int a = ddsLoadTexture("cube.dds", GL_TEXTURE_CUBE_MAP, 0);
  int b = ddsLoadTexture("cube.dds", GL_TEXTURE_CUBE_MAP, 0);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // Unlike 2D textures, two loads of one cube map path give two separate slots.
  EXPECT_NE(a, b);
  unsigned name = piGetTextureRecord(a)->glName;
  for (int f = 0; f < 6; f++)
    EXPECT_EQ(texel(name, 1, 1, 0, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_X + f),
              0xFF000000u | uint32_t(f * 40) << 16)
        << f;
  // Flipped, +Y and -Y change places.
  ddsResetCaches();
  DDSIMAGE image;
  ASSERT_EQ(ddsReadImage(&image, "cube.dds", 1), 1);
  EXPECT_EQ(image.type, 3);
  // Index 2 is +Y and index 3 is -Y. After the flip +Y holds the bytes written for face 3 (120)
  // and -Y those for face 2 (80).
  EXPECT_EQ(image.textures[2].base.pixels[0], 3 * 40);
  EXPECT_EQ(image.textures[3].base.pixels[0], 2 * 40);
}

TEST_F(DDS, CacheGetTextureGivesANameOnlyAndLoadsStillGetSlots)
{
  data.write("flare.dds", bgra2x2());
  unsigned name = ddsCacheGetTexture("flare.dds", 1, 0, GL_TEXTURE_2D, 1);
  ASSERT_NE(name, 0u);
  // Asking again returns the same GL name. This cache deals in names, while ddsLoadTexture below
  // must still return a slot of the texture table for the same path.
  EXPECT_EQ(ddsCacheGetTexture("flare.dds", 1, 0, GL_TEXTURE_2D, 1), name);
  int h = ddsLoadTexture("flare.dds", GL_TEXTURE_2D, 0);
  ASSERT_GE(h, 0);
  EXPECT_NE(piGetTexture(h)->glName, 0u);
  EXPECT_TRUE(glIsTexture(piGetTexture(h)->glName));
  piReleaseTexture(h);
  EXPECT_TRUE(glIsTexture(name));  // the flare's texture stays
}

TEST_F(DDS, HostileAndMissingFiles)
{
  DDSSpec d;
  d.width = d.height = 16;
  d.fourCC = "DXT3";
  d.mipCount = 5;
  std::string good = ddsFile(d);
  // The cuts fall at different depths: one byte short in the smallest level, two bytes after the
  // 128-byte header, inside the header, and nothing at all. The zero and huge sizes use ddsHeader
  // alone, since no matching pixel data could be built for them.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"short1.dds", good.substr(0, good.size() - 1)},
      {"short2.dds", good.substr(0, 130)},
      {"header.dds", good.substr(0, 100)},
      {"empty.dds", ""},
      {"fourcc.dds", [&] { DDSSpec e = d; e.fourCC = "ABCD"; return ddsFile(e); }()},
      {"zero.dds", [&] { DDSSpec e = d; e.width = 0; return ddsHeader(e); }()},
      {"huge.dds", [&] { DDSSpec e = d; e.width = e.height = 0x7FFFFFFF; return ddsHeader(e) + "xxxx"; }()},
  };
  for (const Case& c : cases) {
    data.write(c.name, c.bytes);
    EXPECT_EQ(ddsLoadTexture(c.name, GL_TEXTURE_2D, 0), -1) << c.name;
    // Deferring puts off only the upload: a bad file is already refused at load time.
    EXPECT_EQ(ddsLoadTexture(c.name, GL_TEXTURE_2D, DDS_LOAD_DEFER), -1) << c.name;
  }
  std::string magic = good;
  magic[0] = 'X';
  data.write("magic.dds", magic);
  // A file that exists but has the wrong magic is refused silently; only a missing file prints a
  // warning.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ddsLoadTexture("magic.dds", GL_TEXTURE_2D, 0), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(ddsLoadTexture("missing.dds", GL_TEXTURE_2D, 0), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: cannot find texture file [missing.dds]\n");
}

// A deferred texture released before its first upload takes its image with it: nothing is left
// to upload into whatever owns the slot next.
TEST_F(DDS, DeferredTextureReleasedBeforeUploadLeavesNothingBehind)
{
  data.write("gone.dds", bgra2x2());
  int h = ddsLoadTexture("gone.dds", GL_TEXTURE_2D, DDS_LOAD_DEFER);
  ASSERT_GE(h, 0);
  piReleaseTexture(h);
  EXPECT_FALSE(ddsUploadDeferred(h));
}

// Uploads leave the unpack alignment as they found it (GL's 4), so later uploads of rows that
// are not a multiple of 4 bytes are not read with the wrong stride.
TEST_F(DDS, UploadsLeaveTheUnpackAlignmentAlone)
{
  data.write("a.dds", bgra2x2());
  auto alignment = [] {
    GLint v = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &v);
    return v;
  };
  // The checks below compare with GL's initial value, so the test stops here if the fixture
  // already changed it.
  ASSERT_EQ(alignment(), 4);
  ASSERT_GE(ddsLoadTexture("a.dds", GL_TEXTURE_2D, 0), 0);
  EXPECT_EQ(alignment(), 4) << "dds upload";
  ASSERT_GE(texcacheLoad("a.dds", 0), 0);
  EXPECT_EQ(alignment(), 4) << "texture library upload";
  // This record is filled by hand, without a file, to reach the texture table's own upload: one
  // level of 1 x 1 RGBA with 4 bytes of pixels.
  int raw = piAllocTexture();
  TEXTURE* t = piGetTextureRecord(raw);
  ASSERT_NE(t, nullptr);
  t->levelCount = 1;
  t->width[0] = t->height[0] = t->paddedWidth[0] = t->paddedHeight[0] = 1;
  t->bytesPerPixel[0] = 4;
  t->internalFormat[0] = GL_RGBA;
  t->keepPixels = 1;
  t->pixels[0] = static_cast<unsigned char*>(calloc(4, 1));
  EXPECT_EQ(piUploadTexture(raw, 0), 1);
  EXPECT_EQ(alignment(), 4) << "texture table upload";
  CFbo* fbo = piCreateRenderTarget();
  EXPECT_EQ(fbo->AddTexture(GL_LINEAR, GL_LINEAR, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_TEXTURE_2D, 8, 8), 1);
  EXPECT_EQ(alignment(), 4) << "render target texture";
  postFilterReset();
}

// Binding the render target unbinds the texture of the active unit; the stage cache must not go
// on believing it is still bound.
TEST_F(DDS, RenderTargetKeepsTheStageCacheTrue)
{
  data.write("s.dds", bgra2x2());
  int h = ddsLoadTexture("s.dds", GL_TEXTURE_2D, 0);
  ASSERT_GE(h, 0);
  // This makes the stage cache record h as bound to unit 0, the belief that the render target is
  // about to make false.
  ASSERT_EQ(piSetTexture(h, 0), 1);
  CFbo* fbo = piCreateRenderTarget();
  ASSERT_EQ(fbo->AddTexture(GL_LINEAR, GL_LINEAR, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_TEXTURE_2D, 8, 8), 1);
  ASSERT_EQ(fbo->Bind(1, -1), 1);
  fbo->Unbind();
  ASSERT_EQ(piSetTexture(h, 0), 1);
  // piSetTexture returning 1 does not prove a bind, since a stale cache could skip the GL call and
  // still report success. The binding is therefore read from GL itself.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(unsigned(bound), piGetTexture(h)->glName);
  postFilterReset();
}

}  // namespace
