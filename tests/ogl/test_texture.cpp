// The texture table: slots, mip chains, upload, binding, locking and alpha sampling.
#include <cmath>

#include "ogl_fixture.h"

namespace {

using Textures = GLTest;

// A texture of solid colour made through lock and unlock (kept uncompressed when asked).
int solidTexture(int w, int h, int alpha, int flags, piRGBA colour)
{
  // Passing -1 as the first argument asks for a new slot. The lock comes before any upload, so it
  // works even for textures that later lose their pixel copy.
  int t = piCreateRawTexture(-1, 0, w, h, 32, alpha, flags);
  piSURFACEDESC s;
  if (t < 0 || !piLockTextureMemorySurface(t, 0, &s))
    return -1;
  int bpp = s.bitsPerPixel / 8;
  auto* p = static_cast<unsigned char*>(s.pixels);
  // The lock reports the padded size, so the padding is coloured as well, and rows are stepped by
  // pitch rather than by width times texel size.
  for (int y = 0; y < s.height; y++)
    for (int x = 0; x < s.width; x++)
      for (int c = 0; c < bpp; c++)
        p[y * s.pitch + x * bpp + c] = uint8_t(colour >> (8 * c));
  piUnlockTextureMemorySurface(t, 0);
  return t;
}

TEST_F(Textures, MipChainOf300By200)
{
  int t = piCreateRawTexture(-1, 0, 300, 200, 24, 0, PI_TEX_MIPCHAIN | PI_TEX_KEEPPIXELS);
  ASSERT_GE(t, 0);
  const TEXTURE* r = piGetTexture(t);
  ASSERT_NE(r, nullptr);
  // Each side is padded up to a power of two, 300 to 512 and 200 to 256. The UV scale is the share
  // of the padded image that the real one covers.
  EXPECT_EQ(r->paddedWidth[0], 512);
  EXPECT_EQ(r->paddedHeight[0], 256);
  float u, v;
  ASSERT_EQ(piGetTextureUVScale(t, 0, &u, &v), 1);
  EXPECT_EQ(u, 300.0f / 512.0f);
  EXPECT_EQ(v, 200.0f / 256.0f);
  // The chain is counted from the real size, not the padded one: 300, 150, 75, 37, 18, 9, 4, 2, 1
  // is nine levels, while 512 would give ten.
  EXPECT_EQ(piGetTextureLevelCount(t), 9);
  EXPECT_EQ(r->width[8], 1);
  EXPECT_EQ(r->height[8], 1);
  EXPECT_EQ(r->internalFormat[0], GL_RGB);
  EXPECT_EQ(r->byteSize[0], 300 * 200 * 3);
  // Level 9 is one past the last, so the query fails.
  EXPECT_EQ(piGetTextureUVScale(t, 9, &u, &v), 0);
  EXPECT_EQ(piCreateRawTexture(-1, 0, oglCaps.maxTextureWidth + 1, 4, 24, 0, 0), -1);
}

TEST_F(Textures, ReleasedSlotGoesToTheBackOfTheFreeList)
{
  int a = piCreateRawTexture(-1, 0, 4, 4, 24, 0, PI_TEX_KEEPPIXELS);
  int b = piAllocTexture();
  EXPECT_EQ(b, a + 1);
  // An existing texture may be given a new first level in place.
  EXPECT_EQ(piCreateRawTexture(a, 0, 8, 8, 24, 0, PI_TEX_KEEPPIXELS), a);
  EXPECT_EQ(piCreateRawTexture(b, 0, 8, 8, 24, 0, PI_TEX_KEEPPIXELS), -1);  // allocated, empty
  piReleaseTexture(a);
  // The slot just released is not handed out next, so a stale handle to it does not at once name a
  // new texture.
  int c = piAllocTexture();
  EXPECT_NE(c, a);
  EXPECT_EQ(c, b + 1);
  // The record stays reachable after the release, and its identity is the slot number plus one.
  EXPECT_EQ(piGetTextureRecord(a)->identity, a + 1);
}

TEST_F(Textures, ReferencesKeepTheSlot)
{
  int t = solidTexture(8, 8, 0, PI_TEX_KEEPPIXELS, 0xFF102030u);
  ASSERT_GE(t, 0);
  // With one added reference the texture needs two releases: the first leaves it valid, the second
  // ends it.
  EXPECT_EQ(piAddRefTexture(t), 1);
  piReleaseTexture(t);
  EXPECT_TRUE(piIsTextureValid(t, 0));
  piReleaseTexture(t);
  EXPECT_FALSE(piIsTextureValid(t, 0));
  EXPECT_EQ(piGetTexture(t), nullptr);
  // piGetTexture answers only for a valid texture, while piGetTextureRecord still returns the
  // record of a released slot and gives null for a number outside the table.
  EXPECT_NE(piGetTextureRecord(t), nullptr);
  EXPECT_EQ(piAddRefTexture(t), 0);
  piReleaseTexture(t);  // ignored
  piReleaseTexture(-1);
  piReleaseTexture(PI_TEXTURE_SLOTS);
  EXPECT_EQ(piGetTextureRecord(PI_TEXTURE_SLOTS), nullptr);
  EXPECT_EQ(piGetTextureLevelCount(-1), -1);
}

TEST_F(Textures, NamesMatchIgnoringCaseExceptTheFirstCharacter)
{
  int t = piCreateRawTexture(-1, 0, 4, 4, 24, 0, PI_TEX_KEEPPIXELS);
  ASSERT_EQ(piSetTextureName(t, "abc"), 1);
  EXPECT_EQ(piFindTexture("Abc"), -1);
  EXPECT_EQ(piFindTexture("aBC"), t);
  EXPECT_EQ(piFindTexture("abd"), -1);
  std::string longName(300, 'x');
  // An over-long name is cut to 127 characters, and the call still reports success.
  ASSERT_EQ(piSetTextureName(t, longName.c_str()), 1);
  EXPECT_EQ(strlen(piGetTexture(t)->name), 127u);
  EXPECT_EQ(piSetTextureName(-1, "abc"), 0);
}

TEST_F(Textures, UploadBindAndDraw)
{
  int t = solidTexture(16, 16, 0, PI_TEX_KEEPPIXELS, 0xFF00C000u);  // r 0, g 0xC0, b 0
  ASSERT_GE(t, 0);
  ASSERT_EQ(piUploadTexture(t, 0), 1);
  EXPECT_EQ(piSetTexture(t, 7), 0);
  ASSERT_EQ(piSetTexture(t, 0), 1);
  EXPECT_TRUE(enabled(GL_TEXTURE_2D));
  // With culling off the winding does not matter, and identity matrices let the corners at -1 and
  // 1 span the whole view, so the pixel tested below lies inside the quad.
  piSetRenderState(PI_RS_CULLMODE, 0);
  piMATRIX m = identity();
  piSetProjectionMatrix(&m);
  piSetViewMatrix(&m);
  piSetWorldMatrix(&m);
  piLVERTEX q[4] = {{-1, -1, 0.5f, 0, 0xFFFFFFFFu, 0, 0, 0}, {1, -1, 0.5f, 0, 0xFFFFFFFFu, 0, 1, 0},
                    {1, 1, 0.5f, 0, 0xFFFFFFFFu, 0, 1, 1},   {-1, 1, 0.5f, 0, 0xFFFFFFFFu, 0, 0, 1}};
  piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
  piDrawPrimitive(GL_TRIANGLE_FAN, 1, q, 4);
  // The white vertices leave the texel colour unchanged, so it reads back exactly.
  EXPECT_EQ(pixel(320, 240), 0xFF00C000u);
  // Any invalid handle switches texturing off on the stage.
  ASSERT_EQ(piSetTexture(-1, 0), 1);
  EXPECT_FALSE(enabled(GL_TEXTURE_2D));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Textures, UploadAgainAfterUnlockWithLevelsStillUploadedFails)
{
  int t = piCreateRawTexture(-1, 0, 8, 8, 24, 0, PI_TEX_MIPCHAIN | PI_TEX_KEEPPIXELS);
  ASSERT_EQ(piUploadTexture(t, 0), 1);
  // One upload call on level 0 sends the whole chain: 8, 4, 2, 1 makes level 3 the last.
  ASSERT_EQ(piGetTexture(t)->uploaded[3], 1);
  ASSERT_EQ(piUnlockTextureMemorySurface(t, 0), 1);
  // The unlock touched level 0 alone, so the smaller levels still count as uploaded and a second
  // upload is refused with -1.
  EXPECT_EQ(piUploadTexture(t, 0), -1);
  EXPECT_EQ(piUploadTexture(-1, 0), -1);
}

TEST_F(Textures, CompressedWhenAllowedAndNothingKeptWithoutAlpha)
{
  int t = solidTexture(8, 8, 0, 0, 0xFF808080u);
  ASSERT_GE(t, 0);
  ASSERT_EQ(piUploadTexture(t, 0), 1);
  const TEXTURE* r = piGetTexture(t);
  ASSERT_NE(r, nullptr);  // valid: a raw texture without alpha needs no pixels
  EXPECT_EQ(r->pixels[0], nullptr);
  piSURFACEDESC s;
  // The lock inside solidTexture succeeded because it ran before the upload. Without
  // PI_TEX_KEEPPIXELS the upload drops the pixel copy, and there is nothing left to lock.
  EXPECT_EQ(piLockTextureMemorySurface(t, 0, &s), 0);
  int a = -1;
  // A texture without alpha is answered as opaque even though it has no pixels to sample.
  EXPECT_EQ(piGetTextureAlpha(&a, t, 0, 0.5f, 0.5f), 1);
  EXPECT_EQ(a, 255);
}

TEST_F(Textures, LockDescribesThePaddedCopy)
{
  int t = piCreateRawTexture(-1, 0, 5, 3, 32, 8, PI_TEX_KEEPPIXELS);
  piSURFACEDESC s;
  ASSERT_EQ(piLockTextureMemorySurface(t, 0, &s), 1);
  // The 5x3 image is padded to 8x4, and at four bytes per texel the pitch is 8 * 4 = 32.
  EXPECT_EQ(s.width, 8);
  EXPECT_EQ(s.height, 4);
  EXPECT_EQ(s.pitch, 32);
  EXPECT_EQ(s.bitsPerPixel, 32);
  EXPECT_EQ(s.alphaMask, 0xFF000000u);
  EXPECT_EQ(s.redMask, 0x00FF0000u);
  EXPECT_EQ(piLockTextureMemorySurface(t, 1, &s), 0);
  EXPECT_TRUE(piTextureHasAlpha(t));
}

TEST_F(Textures, AlphaSamplingWrapsCoordinates)
{
  // Every byte is zero here, the top one included, yet the samples below give 255, because a
  // texture made without alpha counts as opaque whatever it holds.
  int plain = solidTexture(4, 4, 0, PI_TEX_KEEPPIXELS, 0);
  int a = 0;
  // Only the fraction of a coordinate counts: 1.25 samples at 0.25 and -3.5 at 0.5. NaN has no
  // such position and is refused below.
  for (float u : {0.0f, 0.3f, 0.99f, 1.25f, -3.5f}) {
    ASSERT_EQ(piGetTextureAlpha(&a, plain, 0, u, 0.5f), 1);
    EXPECT_EQ(a, 255);
  }
  EXPECT_EQ(piGetTextureAlpha(&a, plain, 0, NAN, 0.5f), 0);
  // Alpha 0 in the left half, 200 in the right half of a 4x4 image.
  int t = piCreateRawTexture(-1, 0, 4, 4, 32, 8, PI_TEX_KEEPPIXELS);
  piSURFACEDESC s;
  ASSERT_EQ(piLockTextureMemorySurface(t, 0, &s), 1);
  auto* p = static_cast<unsigned char*>(s.pixels);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++)
      p[y * s.pitch + x * 4 + 3] = x >= 2 ? 200 : 0;
  piUnlockTextureMemorySurface(t, 0);
  // 0.25 * 4 falls on column 1 in the left half, and 0.75 * 4 on column 3 in the right half.
  ASSERT_EQ(piGetTextureAlpha(&a, t, 0, 0.25f, 0.5f), 1);
  EXPECT_EQ(a, 0);
  ASSERT_EQ(piGetTextureAlpha(&a, t, 0, 1.75f, 0.5f), 1);  // wraps to 0.75
  EXPECT_EQ(a, 200);
  int channel = 0;
  // The result convention differs from piGetTextureAlpha: here 0 means success and -1 an invalid
  // handle.
  ASSERT_EQ(piGetTexturePixelChannel(&channel, t, 0, 0.75f, 0.1f), 0);
  EXPECT_EQ(channel, 200);
  EXPECT_EQ(piGetTexturePixelChannel(&channel, -1, 0, 0.75f, 0.1f), -1);
}

TEST_F(Textures, AlphaOfCompressedBlocks)
{
  // A DXT3 block: row 0 nibbles 0, 1, 15, 0 -> alpha 0, 31, 255, 0.
  int t = piCreateRawTexture(-1, 0, 4, 4, 32, 8, PI_TEX_KEEPPIXELS);
  TEXTURE* r = piGetTextureRecord(t);
  // The record is turned into a compressed one by hand, with the format code in bytesPerPixel too.
  // The 4x4 image was made with 64 bytes, so a 16-byte block fits in its memory.
  r->internalFormat[0] = 0x83F2;
  r->bytesPerPixel[0] = 0x83F2;
  r->byteSize[0] = 16;
  memset(r->pixels[0], 0, 16);
  // The low nibble comes first: 0x10 holds texels 0 and 1, 0x0F texels 2 and 3.
  r->pixels[0][0] = 0x10;
  r->pixels[0][1] = 0x0F;
  int a = -1;
  const int expected[4] = {0, 31, 255, 0};
  for (int x = 0; x < 4; x++) {
    // The half added to x aims at the texel centre, so x = 1 samples at 0.375, and v = 0.1 stays
    // in row 0.
    ASSERT_EQ(piGetTextureAlpha(&a, t, 0, (x + 0.5f) / 4.0f, 0.1f), 1);
    EXPECT_EQ(a, expected[x]) << x;
  }
  // DXT5: a0 = 200 > a1 = 100, texel 0 index 2 -> (6*200 + 100 + 3) / 7 = 186.
  r->internalFormat[0] = r->bytesPerPixel[0] = 0x83F3;
  memset(r->pixels[0], 0, 16);
  r->pixels[0][0] = 200;
  r->pixels[0][1] = 100;
  // The three-bit indices follow the two end values, lowest bits first, so this byte gives texel 0
  // index 2.
  r->pixels[0][2] = 2;
  ASSERT_EQ(piGetTextureAlpha(&a, t, 0, 0.1f, 0.1f), 1);
  EXPECT_EQ(a, 186);
  // A compressed image shorter than its block is refused, not read past.
  r->byteSize[0] = 8;
  EXPECT_EQ(piGetTextureAlpha(&a, t, 0, 0.1f, 0.1f), 0);
}

TEST_F(Textures, CopyTakesTheLevelsPixels)
{
  int t = solidTexture(4, 4, 8, PI_TEX_KEEPPIXELS, 0x80112233u);
  int c = piCopyTexture(t, 0);
  ASSERT_GE(c, 0);
  EXPECT_NE(c, t);
  const TEXTURE* r = piGetTexture(c);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->alphaKind, 8);
  EXPECT_EQ(memcmp(r->pixels[0], piGetTexture(t)->pixels[0], 4 * 4 * 4), 0);
  EXPECT_EQ(piCopyTexture(-1, 0), -1);
}

TEST_F(Textures, FreeingLevelZeroDeletesTheGLTexture)
{
  int t = solidTexture(4, 4, 8, PI_TEX_KEEPPIXELS, 0xFFFFFFFFu);
  ASSERT_EQ(piUploadTexture(t, 0), 1);
  // The GL name is kept aside because freeing level 0 clears it in the record.
  unsigned name = piGetTexture(t)->glName;
  ASSERT_TRUE(glIsTexture(name));
  EXPECT_EQ(piFreeTextureLevel(t, 0), 1);
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(piGetTextureRecord(t)->glName, 0u);
  EXPECT_FALSE(piIsTextureValid(t, 0));
}

TEST_F(Textures, MinimumSizePadsSmallTextures)
{
  piSetMinTextureSize(16);
  int t = piCreateRawTexture(-1, 0, 2, 3, 24, 0, PI_TEX_KEEPPIXELS);
  // Padding alone would give 2x4; the minimum raises both sides to 16.
  EXPECT_EQ(piGetTexture(t)->paddedWidth[0], 16);
  EXPECT_EQ(piGetTexture(t)->paddedHeight[0], 16);
  // The minimum belongs to no single texture, so it is put back for whatever is created later.
  piSetMinTextureSize(1);
}

TEST_F(Textures, VolumeTextureFromSlices)
{
  int v = piCreateTexture3D(-1, 4, 4, 2, 0, PI_TEX_KEEPPIXELS);
  ASSERT_GT(v, 0);
  EXPECT_EQ(piCreateTexture3D(3, 4, 4, 2, 0, 0), -1);
  EXPECT_EQ(piGetTexture3D(v)->paddedDepth, 2);
  int a = solidTexture(4, 4, 0, PI_TEX_KEEPPIXELS, 0xFF0000FFu);
  int b = solidTexture(4, 4, 0, PI_TEX_KEEPPIXELS, 0xFF00FF00u);
  ASSERT_EQ(piSetTexture3DMember(v, 0, a), 1);
  ASSERT_EQ(piSetTexture3DMember(v, 1, b), 1);
  // Slice 8 lies outside a volume of depth 2.
  EXPECT_EQ(piSetTexture3DMember(v, 8, b), 0);
  EXPECT_EQ(piSetTexture3D(v, 7), 0);
  ASSERT_EQ(piSetTexture3D(v, 0), 1);
  EXPECT_TRUE(enabled(GL_TEXTURE_3D));
  piDisableTexture3D();
  piReleaseTexture3D(v);
  EXPECT_FALSE(piIsTexture3DValid(v));
  // Releasing the volume also releases its member textures, so they must not be relied on
  // afterwards.
  EXPECT_FALSE(piIsTextureValid(a, 0));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Textures, ExhaustionStopsTheProgram)
{
  // The table starts empty and hands slots out in order from 0, so the loop can check each number
  // while filling it.
  int first = piAllocTexture();
  EXPECT_EQ(first, 0);
  for (int i = 1; i < PI_TEXTURE_SLOTS; i++)
    ASSERT_EQ(piAllocTexture(), i);
  // The call runs in a child process, so its exit does not end the test run.
  EXPECT_EXIT(piAllocTexture(), ::testing::ExitedWithCode(1), "");  // the message goes to standard output
}

}  // namespace
