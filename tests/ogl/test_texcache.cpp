// The texture cache and the texture library's Texture2D.
#include <cstdlib>
#include <filesystem>

#include "tex_fixture.h"

using namespace qx3test;

namespace {

using TexCache = TexTest;

// A 4 x 4 BGRA DDS whose rows are (row * 60) blue.
std::string rowsDDS()
{
  DDSSpec d;
  return ddsFile(d, [](int, int, size_t) {
    std::string s;
    // Building the string from four separate chars keeps the zero bytes, where a C string would
    // end at the first. Row 3 gets blue 180, which is 0xB4.
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++)
        s += std::string{char(y * 60), 0, 0, char(0xFF)};
    return s;
  });
}

TEST_F(TexCache, SameFileTwiceIsOneTexture)
{
  data.write("arial24.dds", rowsDDS());
  int a = texcacheLoad("arial24.dds", TEXCACHE_FLIP);
  ASSERT_GE(a, 0);
  // The second load adds a reference to the same texture and returns the same handle, hence the
  // count of 2 below.
  EXPECT_EQ(texcacheLoad("arial24.dds", TEXCACHE_FLIP), a);
  const TEXTURE* t = piGetTexture(a);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->refCount, 2);
  EXPECT_STREQ(t->name, "arial24");
  EXPECT_EQ(t->kind, PI_TEXKIND_DDS);
  EXPECT_EQ(t->cacheOwned, 1);
  EXPECT_EQ(t->width[0], 4);
  EXPECT_EQ(t->bytesPerPixel[0], 4);
  EXPECT_EQ(t->alphaKind, 1);
  // The texel has red in its low byte, so blue 0xB4 stands in bits 16 to 23. Without the flip, row
  // 0 would have blue 0.
  EXPECT_EQ(texel(t->glName, 0, 0), 0xFFB40000u);  // flipped: the stored last row
  EXPECT_EQ(piSetTexture(a, 0), 1);
}

TEST_F(TexCache, ReloadAfterFreeUsesTheCachedImageUnflippedAgain)
{
  data.write("font.dds", rowsDDS());
  int a = texcacheLoad("font.dds", TEXCACHE_FLIP);
  ASSERT_GE(a, 0);
  // The pointer and the modified count are kept to show later that the very same image is used and
  // its pixels were not changed.
  ogl::Image* image = texcacheLoadImage("font.dds", TEXCACHE_FLIP);
  ASSERT_NE(image, nullptr);
  int modified = image->getModifiedCount();
  EXPECT_EQ(piGetTextureRecord(a)->cacheOwned, 1);
  piReleaseTexture(a);  // the last reference frees level 0: the cache drops its Texture2D
  EXPECT_FALSE(piIsTextureValid(a, 0));  // the freed slot's record itself is not read
  // With the file gone, the second load can only succeed from the image kept in memory.
  std::filesystem::remove(data.path() + "/font.dds");
  int b = texcacheLoad("font.dds", TEXCACHE_FLIP);
  ASSERT_GE(b, 0);
  EXPECT_EQ(texcacheLoadImage("font.dds", TEXCACHE_FLIP), image);
  // A second flip would raise the count and bring the stored first row, with blue 0, back to row
  // 0.
  EXPECT_EQ(image->getModifiedCount(), modified);
  EXPECT_EQ(texelOf(b, 0, 0), 0xFFB40000u);
}

TEST_F(TexCache, StoredMipLevelsAreUploadedAsStored)
{
  // 8 x 4 down to 1 x 1, each level its own colour: a chain made from level 0 would repeat red.
  const uint32_t colours[] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF808080u};
  DDSSpec d;
  d.width = 8;
  d.height = 4;
  d.mipCount = 4;
  // Called for each level with the number of bytes it needs, and repeats one pixel to fill them.
  // The colours have red in the low byte, so the shifts turn 0xFF0000FF into the bytes 0, 0, 255,
  // 255.
  data.write("levels.dds", ddsFile(d, [&](int, int level, size_t n) {
    const uint32_t c = colours[level];  // stored as B, G, R, A
    std::string s;
    while (s.size() < n)
      s += std::string{char(c >> 16), char(c >> 8), char(c), char(c >> 24)};
    return s;
  }));
  int handle = texcacheLoad("levels.dds", TEXCACHE_FLIP);
  ASSERT_GE(handle, 0);
  for (int level = 0; level < 4; level++)
    EXPECT_EQ(texelOf(handle, 0, 0, level), colours[level]) << "level " << level;
}

TEST_F(TexCache, FailedReadsStayFailed)
{
  // The failure itself is cached: writing a good file under the name afterwards does not help.
  EXPECT_EQ(texcacheLoad("late.dds", 0), -1);
  data.write("late.dds", rowsDDS());
  EXPECT_EQ(texcacheLoad("late.dds", 0), -1);  // the null entry stays
  // These are valid DDS bytes, refused under a .bmp name.
  data.write("plain.bmp", rowsDDS());
  EXPECT_EQ(texcacheLoad("plain.bmp", 0), -1);
  std::string cut = rowsDDS();
  // Three bytes short leaves the last pixel incomplete, and that fails the whole load.
  data.write("cut.dds", cut.substr(0, cut.size() - 3));
  EXPECT_EQ(texcacheLoad("cut.dds", 0), -1);
}

ogl::Image* rgbImage(int w, int h)
{
  auto* img = new ogl::Image;
  img->set(w, h, 1, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, new unsigned char[size_t(w * h * 3)](),
           ogl::Image::USE_NEW_DELETE, 1);
  return img;
}

ogl::Image* dxtImage(int w, int h, unsigned format, bool levels)
{
  auto* img = new ogl::Image;
  size_t block = format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT ? 8 : 16;
  // Compressed data comes in 4 x 4 blocks, rounded up: 300 x 200 needs 75 * 50 = 3750 blocks,
  // 60000 bytes at 16 each. The size is doubled to leave room for a further level in the second
  // half.
  size_t size = size_t((w + 3) / 4) * size_t((h + 3) / 4) * block * 2;
  img->set(w, h, 1, format, format, GL_UNSIGNED_BYTE, new unsigned char[size](),
           ogl::Image::USE_NEW_DELETE, 1);
  if (levels)
    img->setMipmapOffsets({unsigned(size / 2)});
  return img;
}

GLint levelWidth(ogl::Texture2D* t)
{
  // The texture stays bound after this call. GL reports width 0 for a level that was never given
  // an image, which the tests use to tell that nothing was uploaded.
  t->getTextureObject(0)->bind();
  GLint w = -1;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  return w;
}

TEST_F(TexCache, Texture2DSizes)
{
  ogl::ref_ptr<ogl::Texture2D> rgb = new ogl::Texture2D;
  rgb->setImage(0, rgbImage(300, 200));
  rgb->bindAndUpload();
  // Each side goes to its nearest power of two: 300 down to 256 and 200 up to 256.
  EXPECT_EQ(rgb->getTextureWidth(), 256);
  EXPECT_EQ(rgb->getTextureHeight(), 256);
  EXPECT_EQ(levelWidth(rgb.get()), 256);

  ogl::ref_ptr<ogl::Texture2D> dxt = new ogl::Texture2D;
  dxt->setImage(0, dxtImage(300, 200, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, false));
  dxt->bindAndUpload();
  EXPECT_EQ(levelWidth(dxt.get()), 0);  // left without pixels

  ogl::ref_ptr<ogl::Texture2D> tiny = new ogl::Texture2D;
  tiny->setImage(0, dxtImage(2, 2, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, false));
  tiny->bindAndUpload();
  // At 2 x 2 the image is smaller than one compressed block, and it is uploaded as plain RGBA.
  EXPECT_EQ(tiny->getUploadedInternalFormat(), unsigned(GL_RGBA));
}

TEST_F(TexCache, MaxTextureSizeFromTheEnvironment)
{
  setenv("OSG_MAX_TEXTURE_SIZE", "512", 1);
  // The manager is reset after each change of the variable, at the end as well, so that the limit
  // of 512 does not outlive this test.
  ogl::TextureObjectManager::instance()->reset();
  ogl::ref_ptr<ogl::Texture2D> plain = new ogl::Texture2D;
  plain->setImage(0, rgbImage(1024, 1024));
  plain->bindAndUpload();
  EXPECT_EQ(plain->getTextureWidth(), 512);
  EXPECT_EQ(levelWidth(plain.get()), 512);
  ogl::ref_ptr<ogl::Texture2D> stored = new ogl::Texture2D;
  auto* img = rgbImage(1024, 1024);
  // The offset puts a stored level in the last 12 bytes of the buffer. An image that brings its
  // own levels is not scaled down to the limit like the plain one, so level 0 stays without an
  // image.
  img->setMipmapOffsets({1024 * 1024 * 3 - 12});
  stored->setImage(0, img);
  stored->bindAndUpload();
  EXPECT_EQ(levelWidth(stored.get()), 0);
  unsetenv("OSG_MAX_TEXTURE_SIZE");
  ogl::TextureObjectManager::instance()->reset();
}

TEST_F(TexCache, RendererQuirkAndObjectReuse)
{
  ogl::Texture::Extensions* ext = ogl::Texture::extensionsFor(0, true);
  ASSERT_NE(ext, nullptr);
  // Works on a copy, so the shared record keeps its values. The flag is forced on first, to make
  // the change visible on hardware that lacks the feature.
  ogl::Texture::Extensions quirk = *ext;
  quirk.npotWithMipmaps = true;
  quirk.applyRenderer("NVIDIA GeForce FX 5200/AGP");
  EXPECT_FALSE(quirk.npotWithMipmaps);
  EXPECT_EQ(quirk.npot, ext->npot);

  ogl::ref_ptr<ogl::Texture2D> first = new ogl::Texture2D;
  first->setImage(0, rgbImage(16, 16));
  first->bindAndUpload();
  unsigned name = first->getTextureObject(0)->id();
  first = nullptr;  // its texture object waits in the manager
  EXPECT_EQ(ogl::TextureObjectManager::instance()->pooled(0), 1u);
  // The same size and format as the first, so the waiting object fits: the GL name is reused and
  // the pool is empty again.
  ogl::ref_ptr<ogl::Texture2D> second = new ogl::Texture2D;
  second->setImage(0, rgbImage(16, 16));
  second->bindAndUpload();
  EXPECT_EQ(second->getTextureObject(0)->id(), name);
  EXPECT_EQ(ogl::TextureObjectManager::instance()->pooled(0), 0u);
}

}  // namespace
