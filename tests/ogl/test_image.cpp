// The texture library's images and its DDS reader (no GL needed), and the DDS layout helpers.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstring>

#include "ogl/dds.h"
#include "ogl/ddsformat.h"
#include "ogl/image.h"
#include "support/texfixture.h"

using namespace qx3test;

namespace {

// Gives a raw pointer, null when the bytes are refused. Callers put it into a ref_ptr at once,
// which then releases the image.
ogl::Image* read(const std::string& bytes)
{
  return ogl::readDDSImageBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), "t.dds");
}

TEST(Image, Dxt1MipOffsetsOf256)
{
  DDSSpec d;
  d.width = d.height = 256;
  d.fourCC = "DXT1";
  d.mipCount = 9;
  // The callback supplies the n bytes of one level; blocks are 8 bytes, so the loop ends exactly
  // at n.
  ogl::ref_ptr<ogl::Image> img = read(ddsFile(d, [](int, int, size_t n) {
    std::string s;
    while (s.size() < n) s += dxt1Block(0xF800);
    return s;
  }));
  ASSERT_TRUE(img);
  // Level 0 has no entry, so nine levels give eight offsets. It takes 64 * 64 blocks of 8 bytes =
  // 32768, the next level 8192, and so on. The 4, 2 and 1 pixel levels each still take a whole
  // block of 8.
  std::vector<unsigned> want = {32768, 40960, 43008, 43520, 43648, 43680, 43688, 43696};
  EXPECT_EQ(img->getMipmapOffsets(), want);
  EXPECT_EQ(img->getTotalSizeInBytes(), 43704u);
  EXPECT_EQ(img->getMipmapOffset(0), 0u);
  EXPECT_EQ(img->getMipmapOffset(3), 43008u);
  // A level beyond the chain answers 0, the same as level 0, so the offset alone does not show
  // that a level exists.
  EXPECT_EQ(img->getMipmapOffset(20), 0u);
  EXPECT_EQ(img->getPixelFormat(), unsigned(GL_COMPRESSED_RGB_S3TC_DXT1_EXT));
}

// Mip offsets of each stored format: the running sums of the level sizes.
TEST(Image, MipOffsetsByFormat)
{
  // For 16 x 16, DXT3 and DXT5 take 4 * 4 blocks of 16 bytes = 256, then 64, then 16 for each
  // smaller level. The 24-bit rows are packed without padding: the 2 x 2 level is 12 bytes and the
  // last is 3.
  struct Case {
    const char* fourCC;
    uint32_t bits;
    uint32_t masks[4];
    unsigned format;
    std::vector<unsigned> offsets;
    unsigned total;
  } cases[] = {
      {"DXT3", 0, {}, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, {256, 320, 336, 352}, 368},
      {"DXT5", 0, {}, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, {256, 320, 336, 352}, 368},
      {"", 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, GL_BGRA, {1024, 1280, 1344, 1360}, 1364},
      {"", 24, {0xFF0000, 0xFF00, 0xFF, 0}, GL_BGR, {768, 960, 1008, 1020}, 1023},
  };
  for (const Case& c : cases) {
    DDSSpec d;
    d.width = d.height = 16;
    d.fourCC = c.fourCC;
    d.bitCount = c.bits;
    memcpy(d.masks, c.masks, sizeof d.masks);
    d.mipCount = 5;
    ogl::ref_ptr<ogl::Image> img = read(ddsFile(d));
    ASSERT_TRUE(img) << c.fourCC << c.bits;
    EXPECT_EQ(img->getMipmapOffsets(), c.offsets) << c.fourCC << c.bits;
    EXPECT_EQ(img->getTotalSizeInBytes(), c.total) << c.fourCC << c.bits;
    EXPECT_EQ(img->getPixelFormat(), c.format);
  }
}

TEST(Image, Dxt1WithTransparentBlockBecomesRGBA)
{
  DDSSpec d;
  d.width = d.height = 8;
  d.fourCC = "DXT1";
  std::string opaque = dxt1Block(0xF800);
  std::string transparent;
  put16(transparent, 0x0010);
  put16(transparent, 0x0020);  // first colour not above the second
  // All indices are 0 and none picks the transparent entry, so the order of the two colours is
  // enough to make the image RGBA.
  put32(transparent, 0);
  // An 8 x 8 image has four blocks and only the last one differs, so the reader has to look at all
  // of them.
  ogl::ref_ptr<ogl::Image> a = read(ddsFile(d, [&](int, int, size_t) { return opaque + opaque + opaque + transparent; }));
  ogl::ref_ptr<ogl::Image> b = read(ddsFile(d, [&](int, int, size_t) { return opaque + opaque + opaque + opaque; }));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->getInternalTextureFormat(), unsigned(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT));
  EXPECT_EQ(b->getInternalTextureFormat(), unsigned(GL_COMPRESSED_RGB_S3TC_DXT1_EXT));
}

TEST(Image, RGBTableRows)
{
  // Masks apply to a little-endian pixel value: red at 0xFF0000 is the third byte in memory, which
  // is why the first row is GL_BGR and the second, with red at 0xFF, is GL_RGB.
  struct Case {
    uint32_t bits, r, g, b, a;
    unsigned internal, format, type;  // 0: refused
  } cases[] = {
      {24, 0xFF0000, 0xFF00, 0xFF, 0, GL_RGB, GL_BGR, GL_UNSIGNED_BYTE},
      {24, 0xFF, 0xFF00, 0xFF0000, 0, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE},
      {16, 0xF800, 0x7E0, 0x1F, 0, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
      {16, 0xF00, 0xF0, 0xF, 0xF000, GL_RGBA, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV},
      {32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
      {16, 0xE0, 0x1C, 0x3, 0xFF00, 0, 0, 0},   // A8R3G3B2: no type
      {32, 0xFFFF, 0xFFFF0000, 0, 0, 0, 0, 0},  // G16R16: no pixel format
      {32, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},       // no row
  };
  for (const Case& c : cases) {
    DDSSpec d;
    d.bitCount = c.bits;
    d.masks[0] = c.r;
    d.masks[1] = c.g;
    d.masks[2] = c.b;
    d.masks[3] = c.a;
    // The lowest flag bit announces an alpha mask and is set only for rows that have one.
    d.pfFlags = 0x40 | (c.a ? 1 : 0);
    ogl::ref_ptr<ogl::Image> img = read(ddsFile(d));
    if (!c.internal) {
      EXPECT_FALSE(img) << std::hex << c.r;
      continue;
    }
    ASSERT_TRUE(img) << std::hex << c.r;
    EXPECT_EQ(img->getInternalTextureFormat(), c.internal);
    EXPECT_EQ(img->getPixelFormat(), c.format);
    EXPECT_EQ(img->getDataType(), c.type);
  }
}

TEST(Image, FlippingDxt5TwiceRestoresIt)
{
  DDSSpec d;
  d.width = d.height = 64;
  d.fourCC = "DXT5";
  uint32_t seed = 7;
  ogl::ref_ptr<ogl::Image> img = read(ddsFile(d, [&](int, int, size_t n) {
    std::string s(n, '\0');
    // A fixed seed gives the same uneven bytes on every run, so a row or block left in the wrong
    // place shows up. The unsigned product may wrap.
    for (char& c : s) c = char((seed = seed * 1103515245 + 12345) >> 16);
    return s;
  }));
  ASSERT_TRUE(img);
  std::vector<unsigned char> before(img->data(), img->data() + img->getTotalSizeInBytes());
  img->flipRows();
  std::vector<unsigned char> once(img->data(), img->data() + img->getTotalSizeInBytes());
  // Offsets for the check that follows: a block row is 16 blocks of 16 bytes, so the last one
  // starts at 15 * 256 = 3840. Within a block, 8 alpha bytes and 4 colour bytes come before the
  // four index rows, at bytes 12 to 15.
  EXPECT_NE(before, once);
  // Block row 0 moved to the last block row, with its four index rows reversed.
  EXPECT_EQ(once[15 * 16 * 16 + 8 + 4], before[8 + 7]);
  img->flipRows();
  std::vector<unsigned char> twice(img->data(), img->data() + img->getTotalSizeInBytes());
  EXPECT_EQ(before, twice);
}

TEST(Image, FlipRowsOfUncompressedImage)
{
  DDSSpec d;
  d.width = 2;
  d.height = 3;
  d.bitCount = 24;
  d.masks[3] = 0;
  ogl::ref_ptr<ogl::Image> img = read(ddsFile(d, [](int, int, size_t n) {
    std::string s;
    // A row is 2 * 3 = 6 bytes with no padding, so the pixels are six 0s, six 1s and six 2s.
    for (size_t i = 0; i < n; i++) s += char(i / 6);  // row number in every byte
    return s;
  }));
  ASSERT_TRUE(img);
  img->flipRows();
  EXPECT_EQ(img->data(0, 0)[0], 2);
  EXPECT_EQ(img->data(1, 2)[0], 0);
}

TEST(Image, HostileFilesGiveNull)
{
  DDSSpec d;
  d.width = d.height = 64;
  d.fourCC = "DXT5";
  d.mipCount = 7;
  std::string good = ddsFile(d);
  // The uncut file has to load, or the refusals below would prove nothing.
  ASSERT_TRUE(ogl::ref_ptr<ogl::Image>(read(good)));
  // The cuts leave nothing, part of the magic, a header one byte short of its 128, a header
  // without pixels, and a file missing the last byte of its smallest level.
  for (size_t cut : {size_t(0), size_t(3), size_t(127), size_t(128), good.size() - 1})
    EXPECT_FALSE(ogl::ref_ptr<ogl::Image>(read(good.substr(0, cut)))) << cut;
  std::string badMagic = good;
  badMagic[3] = 'X';
  EXPECT_FALSE(ogl::ref_ptr<ogl::Image>(read(badMagic)));
  DDSSpec bump = d;
  bump.fourCC = "";
  bump.pfFlags = 0x80000;
  EXPECT_FALSE(ogl::ref_ptr<ogl::Image>(read(ddsFile(bump))));
  DDSSpec huge = d;
  huge.width = huge.height = 0x40000000;
  // Only a header is passed, claiming 2^30 pixels each way with no data behind it.
  EXPECT_FALSE(ogl::ref_ptr<ogl::Image>(read(ddsHeader(huge))));
  // A 2 x 8 DXT1 image is two whole blocks (16 bytes), not 2 x 8 x 4 bits.
  DDSSpec narrow;
  narrow.width = 2;
  narrow.height = 8;
  narrow.fourCC = "DXT1";
  std::string two = ddsHeader(narrow) + dxt1Block(0xF800) + dxt1Block(0xF800);
  ogl::ref_ptr<ogl::Image> whole = read(two);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->getTotalSizeInBytes(), 16u);
  // The 8 bytes left would satisfy a count of 2 * 8 * 4 bits, so this fails only if blocks are
  // counted whole.
  EXPECT_FALSE(ogl::ref_ptr<ogl::Image>(read(two.substr(0, two.size() - 8))));
  EXPECT_EQ(ogl::readDDSImage("no/such/file.dds"), nullptr);
}

TEST(Image, SizesAndCounts)
{
  // 300 is 44 from 256 and 212 from 512; 200 is 56 from 256 and 72 from 128. The result can
  // therefore be smaller or larger than the input.
  EXPECT_EQ(ogl::Image::nearestPowerOfTwo(300), 256);
  EXPECT_EQ(ogl::Image::nearestPowerOfTwo(200), 256);
  EXPECT_EQ(ogl::Image::nearestPowerOfTwo(64), 64);
  // The longest side sets the count: 256 halves down to 1 in nine levels, while the side of 16
  // stays at 1 once it gets there.
  EXPECT_EQ(ogl::Image::levelCount(256, 16, 1), 9);
  // 3 * 3 = 9 bytes, rounded up to the packing of 4.
  EXPECT_EQ(ogl::Image::rowSizeInBytes(3, GL_RGB, GL_UNSIGNED_BYTE, 4), 12u);
  EXPECT_EQ(ogl::Image::componentCount(GL_LUMINANCE_ALPHA), 2u);
  EXPECT_EQ(ogl::Image::componentCount(GL_COMPRESSED_RGB_S3TC_DXT1_EXT), 3u);
  EXPECT_EQ(ogl::Image::pixelSizeInBits(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_UNSIGNED_BYTE), 8u);
  EXPECT_EQ(ogl::Image::pixelSizeInBits(GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4), 16u);
}

TEST(DDSLayout, DxtFlipOfSmallHeights)
{
  // DXT1 of height 2: index rows 0 and 1 exchange; height 1: nothing changes.
  uint8_t block[8] = {1, 0, 0, 0, 0x11, 0x22, 0x33, 0x44};
  EXPECT_TRUE(ddsFlipDXT(block, 8, 1, 4, 2));
  EXPECT_EQ(block[4], 0x22);
  EXPECT_EQ(block[5], 0x11);
  // The block still holds the flipped order from the call above, so 0x22 stays in front.
  EXPECT_TRUE(ddsFlipDXT(block, 8, 1, 4, 1));
  EXPECT_EQ(block[4], 0x22);
  // Height 6 is neither a multiple of 4 nor small enough to fit in one block, and is refused.
  EXPECT_FALSE(ddsFlipDXT(block, 8, 1, 4, 6));
  EXPECT_FALSE(ddsFlipDXT(block, 4, 1, 4, 8));  // too short for two block rows
  // The fourth argument is the bytes of a block, the fifth the bytes of a pixel, and the unused
  // one is 0. Zero sides count as one block; 5 x 5 needs 2 * 2 blocks of 16 = 64.
  EXPECT_EQ(ddsSurfaceSize(0, 0, 1, 8, 0), 8u);
  EXPECT_EQ(ddsSurfaceSize(5, 5, 1, 16, 0), 64u);
  EXPECT_EQ(ddsSurfaceSize(0x10000, 0x10000, 1, 0, 4), 0u);  // does not fit
}

// Sizes whose products overflow are refused, not wrapped to small numbers.
TEST(DDSLayout, SurfaceSizesThatOverflowAreRefused)
{
  EXPECT_EQ(ddsSurfaceSize(1380655685u, 3340214413u, 1, 0, 4), 0u);  // wraps to 4 in 64 bits
  EXPECT_EQ(ddsSurfaceSize(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 16, 0), 0u);
  // One slice is 2^60 blocks; times 3 slices and 8 bytes that is 1.5 * 2^64, so only the full
  // product overflows.
  EXPECT_EQ(ddsSurfaceSize(0xFFFFFFFFu, 0xFFFFFFFFu, 3, 8, 0), 0u);
  // The same header with four bytes of pixels is no texture.
  DDSSpec d;
  d.width = 1380655685u;
  d.height = 3340214413u;
  // Four bytes are just what the wrapped size would ask for, so a plain length check would accept
  // this file.
  std::string file = ddsHeader(d) + std::string(4, '\x7F');
  DDSIMAGE image;
  EXPECT_EQ(ddsReadImageBytes(&image, reinterpret_cast<const uint8_t*>(file.data()), file.size(), 0, "o.dds"), 0);
  EXPECT_FALSE(image.valid);
}

// A mip count far beyond any real chain reads a bounded number of surfaces.
TEST(DDSLayout, MipCountIsCapped)
{
  DDSSpec d;
  d.width = d.height = 1;
  d.mipCount = 40;
  std::string file = ddsFile(d);
  // Overwrites the mip count in the header. The file really holds 40 levels, so the cap, not the
  // end of the data, stops the reading.
  set32(file, 28, 0xFFFFFFFFu);
  DDSIMAGE image;
  ASSERT_EQ(ddsReadImageBytes(&image, reinterpret_cast<const uint8_t*>(file.data()), file.size(), 0, "m.dds"), 1);
  ASSERT_EQ(image.textures.size(), 1u);
  // The mips leave out the base surface: 1 + 15 = 16.
  EXPECT_EQ(image.textures[0].mips.size(), 15u);  // 16 surfaces: a full chain of a 32768 texture
}

// Level sizes are computed without wrapping at 32 bits: a float image whose size wraps to a few
// bytes is refused, whatever follows the header.
TEST(Image, LevelSizesDoNotWrap)
{
  // At 16 bytes a texel, 6452 * 41605 * 16 is 2^32 + 64, and the second case is 2^32 + 983024.
  struct Case {
    uint32_t width, height;
    size_t wrapped;  // what a 32-bit product would leave
  } cases[] = {{6452, 41605, 64}, {65535, 4097, 983024}};
  for (const Case& c : cases) {
    DDSSpec d;
    d.width = c.width;
    d.height = c.height;
    d.fourCC = "";
    d.pfFlags = 4;
    std::string file = ddsHeader(d);
    set32(file, 84, 116);  // four floats a texel
    // Supplies exactly the wrapped number of bytes, so only the true size can lead to a refusal.
    file += std::string(c.wrapped, '\0');
    ogl::ref_ptr<ogl::Image> image = read(file);
    EXPECT_FALSE(image) << c.width << "x" << c.height;
  }
  ogl::Image big;
  big.set(65535, 4097, 1, GL_RGBA, GL_RGBA, GL_FLOAT, nullptr, ogl::Image::NO_DELETE, 1);
  // The cast comes first so that the expected product is computed in 64 bits as well.
  EXPECT_EQ(big.getTotalSizeInBytes(), uint64_t(65535) * 16 * 4097);
}

}  // namespace
