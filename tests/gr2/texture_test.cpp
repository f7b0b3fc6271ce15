/*
 * Checks the wavelet transform, the plane coder on top of it and the copying of texture images,
 * working from the inside out. The wavelet tests feed hand-made coefficients to one level and
 * compare exact samples. The plane tests compress synthetic planes, decode them and measure error
 * and size; compression overwrites the planes it is given, so a copy is kept where the error is
 * measured. The image tests wrap pixel bytes in a Texture and go through GrannyCopyTextureImage.
 * Damaged input is covered by hand-built streams, bit flips and truncation. Two tests pin a hash
 * over many results, which depends on the seed and the order of the random draws.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sys/resource.h>

#include "platform/animkit/bytes.h"
#include "platform/animkit/coder.h"
#include "platform/animkit/texture.h"
#include "logcapture.h"

using namespace gr2;

namespace {
// Inverse-transforms one row of `width` coefficients (height 2, second row zero) and returns row 0.
std::vector<int16_t> InverseRow(std::vector<int16_t> row, uint8_t flag) {
  // The first half of the row holds the low coefficients and the second half the high ones, so the
  // length has to be even.
  uint32_t w = static_cast<uint32_t>(row.size());
  // The helper relies on the transform leaving its horizontal pass in temp with row 0 first; a
  // transform that used temp in another way would break these tests without being wrong itself.
  std::vector<int16_t> region(2 * w, 0), temp(2 * w);
  std::copy(row.begin(), row.end(), region.begin());
  // One flag per row: the tested row gets the caller's flag, and the zero row below it is filtered
  // normally.
  uint8_t flags[2] = {flag, 1};
  InverseWaveletLevel(region.data(), 2 * w, w, 2, flags, temp.data());
  // With height 2 the vertical short filter halves twice: undo it by reading the horizontal result.
  std::vector<int16_t> out(temp.begin(), temp.begin() + w);
  return out;
}
}  // namespace

TEST(Wavelet, ShortRowsWithAndWithoutFlags) {
  // Five low coefficients followed by five high ones, the latter zero, so that both settings of
  // the flag can be tried on the same row.
  std::vector<int16_t> row = {-5, 7, 0, 3, 100, 0, 0, 0, 0, 0};
  auto skipped = InverseRow(row, 0);
  // With flag 0 the row skips the filter and each low coefficient is simply written to both
  // samples of its pair: -5 gives -5, -5.
  for (int j = 0; j < 5; ++j) {
    EXPECT_EQ(skipped[2 * j], row[j]);
    EXPECT_EQ(skipped[2 * j + 1], row[j]);
  }
  auto normal = InverseRow(row, 1);
  // The rounding differs from the skipped row only for negative values: -5 becomes -6, while 7 and
  // 100 come through unchanged. A faster filter has to keep this asymmetry.
  EXPECT_EQ(normal[0], -6);  // P(2 L) = L - 1 for a negative L
  EXPECT_EQ(normal[1], -6);
  EXPECT_EQ(normal[2], 7);
  EXPECT_EQ(normal[8], 100);
}

TEST(Wavelet, LongRowImpulseResponses) {
  // A row of 32 samples is long enough for the long filter. The impulse sits at high coefficient
  // 7, whose response is centred on output 2 * 7 + 1 = 15.
  const int n = 16, k = 7;
  std::vector<int16_t> row(2 * n, 0);
  row[n + k] = 20000;  // one high coefficient
  auto out = InverseRow(row, 1);
  // The centre tap is about -17054 / 20000 = -0.853. The pairs that follow are mirror images
  // around output 15: 14 and 16, 13 and 17, 12 and 18, 11 and 19.
  EXPECT_EQ(out[2 * k + 1], -17054);
  EXPECT_EQ(out[2 * k], 7548);
  EXPECT_EQ(out[2 * k + 2], 7548);
  EXPECT_EQ(out[2 * k - 1], 2213);
  EXPECT_EQ(out[2 * k + 3], 2213);
  EXPECT_EQ(out[2 * k - 2], -477);
  EXPECT_EQ(out[2 * k + 4], -477);
  EXPECT_EQ(out[2 * k - 3], -757);
  EXPECT_EQ(out[2 * k + 5], -757);

  std::vector<int16_t> last(2 * n, 0);
  last[n - 1] = 20000;  // one low coefficient at the last pair
  auto tail = InverseRow(last, 1);
  // Outputs 30 and 31 lie at the end of the row, where some taps would read past the last low
  // coefficient, so these values fix how that edge is extended.
  EXPECT_EQ(tail[2 * n - 2], 14956);
  EXPECT_EQ(tail[2 * n - 1], 16724);

  std::vector<int16_t> first(2 * n, 0);
  first[n] = 20000;  // the first high coefficient uses H[-1] = H[0]
  auto head = InverseRow(first, 1);
  // H[0] alone contributes 7548 to output 0, as in the impulse above. Its repeated copy at H[-1]
  // lies just as far away on the other side and contributes the same again.
  EXPECT_EQ(head[0], 2 * 7548);
}

TEST(Wavelet, HeightEightIsShortAndHeightTenIsLong) {
  // Eight rows make four vertical pairs and ten make five; the choice of filter changes between
  // the two.
  for (uint32_t h : {8u, 10u}) {
    const uint32_t w = 2;
    std::vector<int16_t> region(w * h, 0), temp(w * h);
    region[0] = 1000;  // low coefficient of vertical pair 0, horizontally low
    // The pitch is in bytes, hence 2 * w for rows of w 16-bit samples.
    InverseWaveletLevel(region.data(), 2 * w, w, h, nullptr, temp.data());
    if (h == 8) {
      // The short filter keeps a low coefficient within its own pair, so rows 0 and 1 take the
      // value and row 2 stays zero.
      EXPECT_EQ(region[0 * w], 1000);
      EXPECT_EQ(region[1 * w], 1000);
      EXPECT_EQ(region[2 * w], 0);
    } else {
      EXPECT_NE(region[2 * w], 0);  // the long filter spreads further
      EXPECT_NE(region[3 * w], 0);
    }
  }
}

TEST(Wavelet, ForwardThenInverseReconstructs) {
  const uint32_t W = 64, H = 32;
  std::vector<int16_t> plane(W * H), original, temp(W * H);
  for (uint32_t y = 0; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x) plane[y * W + x] = static_cast<int16_t>(128 + 100 * std::sin(x * 0.3) * std::cos(y * 0.2));
  original = plane;
  ForwardWaveletLevel(plane.data(), 2 * W, W, H, temp.data());
  // The second level works on the left half of every second row: the pitch doubles to 4 * W bytes
  // while width and height halve.
  ForwardWaveletLevel(plane.data(), 4 * W, W / 2, H / 2, temp.data());
  // Levels are undone in the reverse order, because the outer level needs the finished samples of
  // the inner one as its low coefficients. Null flags make no claim that a row's high half is
  // zero.
  InverseWaveletLevel(plane.data(), 4 * W, W / 2, H / 2, nullptr, temp.data());
  InverseWaveletLevel(plane.data(), 2 * W, W, H, nullptr, temp.data());
  // The integer transform rounds at each pass, so two levels each way may miss the original by up
  // to 2.
  for (uint32_t i = 0; i < W * H; ++i) EXPECT_NEAR(plane[i], original[i], 2) << i;
}

namespace {
// Folds samples into a running hash that the caller starts and carries from call to call. The
// multiplication after each xor makes the order of the samples count.
void HashSamples(uint64_t& h, const int16_t* samples, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // The cast to uint16_t stops a negative sample from being sign-extended over the upper 48
    // bits: -1 enters as 0xFFFF. The product wraps, which is well defined for unsigned types.
    h = (h ^ uint16_t(samples[i])) * 0x100000001B3ull;
  }
}
}  // namespace

// One inverse level of random full-range coefficients (sums that wrap), hashed: short and long
// filters on rows and columns, bands down to the smallest long ones (every tap near an edge),
// rows with and without flags, and levels inside a wider plane. A faster transform must give the
// same samples.
TEST(Wavelet, InverseLevelsOfRandomCoefficientsArePinned) {
  // Where the pitch exceeds the width, as in 14 samples out of 28, the columns in between are
  // random too and are hashed with the rest, so a write outside the level changes the result.
  struct Case {
    uint32_t width, height, pitch;  // pitch: samples from one row to the next
    bool flags;
  } cases[] = {{12, 10, 12, false}, {12, 10, 12, true}, {14, 18, 28, true}, {32, 32, 32, false}, {32, 32, 64, true},
               {64, 16, 64, true},  {16, 64, 16, false}, {8, 8, 8, false},   {10, 12, 20, true}, {48, 40, 96, false}};
  // The standard fixes the output of mt19937, and the values are reduced with % because the
  // standard distributions may differ between libraries.
  std::mt19937 rng(77);
  uint64_t h = 0xCBF29CE484222325ull;
  for (const Case& c : cases) {
    std::vector<int16_t> region(size_t(c.pitch) * c.height), temp(size_t(c.width) * c.height);
    // About two draws in three lie in -1000..1000; the others keep the low 16 bits of a full draw
    // and reach the whole int16 range, which makes the filter sums wrap.
    for (auto& v : region) v = static_cast<int16_t>(rng() % 3 ? int32_t(rng() % 2001) - 1000 : int32_t(rng()));
    std::vector<uint8_t> flags(c.height);
    // The flags are drawn even for cases that pass null, so switching a case's flags on or off
    // does not shift the random values of the cases after it.
    for (auto& f : flags) f = static_cast<uint8_t>(rng() % 3 != 0);
    InverseWaveletLevel(region.data(), 2 * c.pitch, c.width, c.height, c.flags ? flags.data() : nullptr, temp.data());
    HashSamples(h, region.data(), region.size());
  }
  // A change to the seed, the cases or the order of draws also changes this value, so a mismatch
  // points at the transform only if the test itself is untouched.
  EXPECT_EQ(h, 3027154129971931364ull);
}

namespace {
// Builds three planes of different character: a ramp, a smooth wave and a checkerboard of 8 x 8
// squares with hard edges.
std::vector<std::vector<int16_t>> SyntheticPlanes(uint32_t W, uint32_t H) {
  std::vector<std::vector<int16_t>> planes(3, std::vector<int16_t>(W * H));
  std::mt19937 rng(3);
  for (uint32_t y = 0; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x) {
      // The ramp wraps at 256, which puts a sharp edge into it: at x = 63, row 1 holds 254 and row
      // 2 holds 0.
      planes[0][y * W + x] = static_cast<int16_t>((x * 4 + y * 2) & 255);
      planes[1][y * W + x] = static_cast<int16_t>(128 + 90 * std::sin(x * 0.25 + y * 0.1));
      planes[2][y * W + x] = static_cast<int16_t>(((x / 8 + y / 8) & 1) ? 200 : 40);
    }
  return planes;
}

// Compresses and decodes the synthetic planes in place and returns the mean absolute error; the
// coded size and the largest error go out through the references.
double RoundTrip(uint32_t target, uint32_t W, uint32_t H, size_t& bytes, int& worst, bool withScratch) {
  auto planes = SyntheticPlanes(W, H);
  // Taken before compression, which replaces the samples with quantised coefficients.
  auto original = planes;
  int16_t* p[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
  const float weights[3] = {1, 1, 1};
  auto coded = CompressTexturePlanes(target, p, weights, 3, W, H);
  bytes = coded.size();
  std::vector<uint8_t> scratch(TextureScratchSize(coded.data(), uint32_t(coded.size())));
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
  // function returns a double. Without scratch the pointer is null although the size is still
  // passed.
  EXPECT_TRUE(DecompressTexturePlanes(p, 3, coded.data(), uint32_t(coded.size()), W, H,
                                      withScratch ? scratch.data() : nullptr, uint32_t(scratch.size())));
  double sum = 0;
  worst = 0;
  for (int c = 0; c < 3; ++c)
    for (uint32_t i = 0; i < W * H; ++i) {
      int e = std::abs(planes[c][i] - original[c][i]);
      worst = std::max(worst, e);
      sum += e;
    }
  return sum / (3.0 * W * H);
}
}  // namespace

TEST(TexturePlanes, GenerousTargetIsNearlyLossless) {
  size_t bytes;
  int worst;
  for (bool scratch : {false, true}) {
    // The target of 1048576 bytes is far above the 12288 bytes that the raw samples take, so the
    // size limit does not force coarse quantising. Both ways of supplying scratch memory must meet
    // the same bounds.
    double mean = RoundTrip(1 << 20, 64, 32, bytes, worst, scratch);
    EXPECT_LE(worst, 4);
    EXPECT_LT(mean, 1.0);
  }
}

TEST(TexturePlanes, SmallTargetStaysWithinItsQuantiserError) {
  const uint32_t W = 64, H = 64;
  auto planes = SyntheticPlanes(W, H);
  auto original = planes;
  int16_t* p[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
  auto coded = CompressTexturePlanes(600, p, nullptr, 3, W, H);
  EXPECT_LT(coded.size(), 1600u);
  // The encoder leaves its quantised coefficients in the planes: decoding must give exactly
  // their inverse transform.
  auto quantised = planes;
  std::vector<int16_t> temp(W * H);
  for (auto& q : quantised) {
    // Four levels, smallest first: 8 x 8 samples taken from every eighth row, then 16, 32 and 64.
    // Each level turns the low band of the next one into samples.
    InverseWaveletLevel(q.data(), 16 * W, W / 8, H / 8, nullptr, temp.data());
    InverseWaveletLevel(q.data(), 8 * W, W / 4, H / 4, nullptr, temp.data());
    InverseWaveletLevel(q.data(), 4 * W, W / 2, H / 2, nullptr, temp.data());
    InverseWaveletLevel(q.data(), 2 * W, W, H, nullptr, temp.data());
  }
  std::vector<std::vector<int16_t>> decoded(3, std::vector<int16_t>(W * H));
  int16_t* d[3] = {decoded[0].data(), decoded[1].data(), decoded[2].data()};
  ASSERT_TRUE(DecompressTexturePlanes(d, 3, coded.data(), uint32_t(coded.size()), W, H));
  // Exact equality, not a tolerance: quantising is the only loss allowed, so the entropy coder and
  // the decoder's own transform must agree with this result to the last bit.
  EXPECT_EQ(decoded, quantised);
  double sum = 0;
  for (int c = 0; c < 3; ++c)
    for (uint32_t i = 0; i < W * H; ++i) sum += std::abs(decoded[c][i] - original[c][i]);
  EXPECT_LT(sum / (3.0 * W * H), 13.0);
}

TEST(TexturePlanes, RateControlLandsNearTheTarget) {
  for (uint32_t target : {600u, 1500u}) {
    auto planes = SyntheticPlanes(64, 64);
    int16_t* p[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
    auto coded = CompressTexturePlanes(target, p, nullptr, 3, 64, 64);
    // For a target of 600 this gives 816, and the 3 percent allowance accepts about 792 to 840
    // bytes.
    double T = target + 72.0 * 3;  // the working target counts 72 bytes per plane
    EXPECT_NEAR(double(coded.size()), T, T * 0.03) << target;
  }
}

TEST(TexturePlanes, ConstantPlaneIsTinyAndExact) {
  const uint32_t W = 32, H = 16;
  std::vector<int16_t> plane(W * H, 77);
  int16_t* p[1] = {plane.data()};
  auto coded = CompressTexturePlanes(1000, p, nullptr, 1, W, H);
  EXPECT_LT(coded.size(), 80u);
  // Clears what the encoder left behind, so that a 77 found afterwards can only have come from the
  // decoder.
  std::fill(plane.begin(), plane.end(), 0);
  ASSERT_TRUE(DecompressTexturePlanes(p, 1, coded.data(), uint32_t(coded.size()), W, H));
  for (int16_t v : plane) EXPECT_EQ(v, 77);
}

TEST(TexturePlanes, HostileDataFailsCleanly) {
  auto planes = SyntheticPlanes(32, 32);
  int16_t* p[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
  auto coded = CompressTexturePlanes(800, p, nullptr, 3, 32, 32);
  std::mt19937 rng(11);
  LogCapture log;
  for (int trial = 0; trial < 100; ++trial) {
    auto bad = coded;
    // The xor value lies in 1..255, so the byte really changes. The first four bytes are left as
    // they are.
    bad[4 + rng() % (bad.size() - 4)] ^= static_cast<uint8_t>(1 + rng() % 255);
    // Every fourth trial is also cut short, possibly to nothing.
    if (trial % 4 == 0) bad.resize(rng() % bad.size());
    // The verdict is ignored because a changed byte may still decode to some picture; what counts
    // is that the call returns without reading or writing out of bounds.
    DecompressTexturePlanes(p, 3, bad.data(), uint32_t(bad.size()), 32, 32);
  }
  // The data is sound here and only the size is wrong: 30 halves to 15 and then no further, which
  // does not suit four levels.
  EXPECT_FALSE(DecompressTexturePlanes(p, 3, coded.data(), uint32_t(coded.size()), 30, 32));
}

TEST(TextureImage, RawSixteenBitPixelsIntoRGB888) {
  uint8_t pixel[2];
  // Packs the components from the lowest bits up as 5, 6 and 5 bits, giving 0x07FF, to match the
  // shifts and widths in the layout below.
  Store16(pixel, 31 | (63 << 5) | (0 << 11));
  MIPLevel level{2, {2, pixel}};
  TextureImage image{{1, &level}};
  Texture t{};
  t.Width = t.Height = 1;
  // Encoding 1 means raw pixels described by Layout; the later tests use 2 for DXT blocks and 3
  // for wavelet data.
  t.Encoding = 1;
  t.Layout = {2, {0, 5, 11, 0}, {5, 6, 5, 0}};
  t.Images = {1, &image};
  uint8_t out[3];
  ASSERT_TRUE(GrannyCopyTextureImage(&t, 0, 0, RGB888, 1, 1, 3, out));
  // Narrow components are widened by shifting alone: 31 << 3 = 248 and 63 << 2 = 252, so full
  // intensity does not reach 255 here.
  EXPECT_EQ(out[0], 248);
  EXPECT_EQ(out[1], 252);
  EXPECT_EQ(out[2], 0);
}

TEST(TextureImage, DxtBlocksDecode) {
  // DXT1 with equal colours: three-colour mode, index 3 is transparent black.
  uint8_t block[8];
  Store16(block, 0xF800);      // red
  Store16(block + 2, 0xF800);
  // Each pixel takes two bits, starting at the lowest: 0x4 sets bits 2 and 3 to index 1, and
  // 0xC0000000 sets the top two bits to index 3.
  Store32(block + 4, 0xC0000000u | 0x4);  // pixel 1 uses index 1, pixel 15 index 3
  std::vector<uint8_t> image(4 * 4 * 4);
  DecodeDXT1Image(image.data(), block, 4, 4);
  // The decoder writes blue, green, red, alpha, so red is at offset 2; in the RGB copy below it is
  // at offset 0.
  EXPECT_EQ(image[2], 255);        // pixel 0 red
  EXPECT_EQ(image[15 * 4 + 2], 0); // pixel 15 black
  EXPECT_EQ(image[15 * 4 + 3], 0);
  MIPLevel level{0, {8, block}};
  TextureImage img{{1, &level}};
  Texture t{};
  t.Width = t.Height = 4;
  t.Encoding = 2;
  t.SubFormat = 0;
  t.Images = {1, &img};
  uint8_t rgb[48];
  ASSERT_TRUE(GrannyCopyTextureImage(&t, 0, 0, RGB888, 4, 4, 12, rgb));
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 0);
  EXPECT_EQ(rgb[45], 0);

  uint8_t dxt5[16] = {200, 100};
  // The two alpha end points fill the low 16 bits and three-bit indices follow. Since 200 > 100,
  // the block interpolates six values between them, and entry 2 is 1300 / 7 = 185.
  Store64(dxt5, 200 | (100 << 8) | (uint64_t(2) << 16));  // pixel 0 uses alpha entry 2
  Store16(dxt5 + 8, 0x001F);
  Store16(dxt5 + 10, 0x0000);
  std::vector<uint8_t> five(64);
  DecodeDXT5Image(five.data(), dxt5, 4, 4);
  EXPECT_EQ(five[3], (6 * 200 + 100) / 7);
  // The colour indices are zero, so pixel 0 takes the first colour. Unlike the raw pixels above, a
  // five-bit 31 expands to 255 in a DXT block.
  EXPECT_EQ(five[0], 255);  // blue from the 5-bit expansion
}

TEST(TextureImage, IndexAndSizeChecks) {
  uint8_t pixels[64 * 16 * 3] = {};
  MIPLevel levels[4];
  // Four levels share one buffer and differ only in stride: 192, 96, 48 and 24 bytes.
  for (int i = 0; i < 4; ++i) levels[i] = {(64 >> i) * 3, {int32_t(sizeof pixels), pixels}};
  TextureImage img{{4, levels}};
  Texture t{};
  t.Width = 64;
  t.Height = 16;
  t.Encoding = 1;
  t.Layout = RGB888;
  t.Images = {1, &img};
  uint8_t out[64 * 16 * 3];
  LogCapture log;
  EXPECT_FALSE(GrannyCopyTextureImage(&t, 1, 0, RGB888, 64, 16, 192, out));
  EXPECT_TRUE(log.Has("ImageIndex 1 is out of range [0, 1)"));
  EXPECT_FALSE(GrannyCopyTextureImage(&t, 0, 4, RGB888, 64, 16, 192, out));
  EXPECT_TRUE(log.Has("MIPIndex 4 is out of range [0, 4)"));
  // A fill pattern that the zero pixels of the source cannot produce, so any write by the refused
  // copy would show.
  std::memset(out, 0xCD, sizeof out);
  // Level 3 of a 64 x 16 image is 8 x 2. Asking for 16 x 4 would need scaling, while the 8 x 2
  // request below succeeds.
  EXPECT_FALSE(GrannyCopyTextureImage(&t, 0, 3, RGB888, 16, 4, 48, out));
  EXPECT_TRUE(log.Has("Automatic rescaling not supported"));
  EXPECT_EQ(out[0], 0xCD);
  EXPECT_TRUE(GrannyCopyTextureImage(&t, 0, 3, RGB888, 8, 2, 24, out));
  t.Encoding = 0;
  EXPECT_FALSE(GrannyCopyTextureImage(&t, 0, 3, RGB888, 8, 2, 24, out));
}

TEST(TextureImage, WaveletTexturesDecodeToTheirPixels) {
  // Width 20 halves to 10 and 5, so the size does not suit four wavelet levels as it stands, yet
  // the copy must return exactly 20 x 12 pixels.
  const uint32_t w = 20, h = 12;
  std::vector<uint8_t> rgba(w * h * 4);
  for (uint32_t i = 0; i < w * h; ++i) {
    // Red drops from 255 to 2 at i = 86, where i * 3 passes the byte range. Only green and blue
    // are compared below.
    rgba[4 * i] = static_cast<uint8_t>(i * 3);
    rgba[4 * i + 1] = 100;
    rgba[4 * i + 2] = static_cast<uint8_t>(255 - i);
    rgba[4 * i + 3] = 255;
  }
  auto stored = EncodeWaveletTexture(rgba.data(), w, h, false, 1 << 20);
  MIPLevel level{0, {int32_t(stored.size()), stored.data()}};
  TextureImage img{{1, &level}};
  Texture t{};
  t.Width = w;
  t.Height = h;
  t.Encoding = 3;
  t.Layout = RGB888;
  t.Images = {1, &img};
  std::vector<uint8_t> out(w * h * 3);
  ASSERT_TRUE(GrannyCopyTextureImage(&t, 0, 0, RGB888, w, h, w * 3, out.data()));
  for (uint32_t i = 0; i < w * h; ++i) {
    EXPECT_NEAR(out[3 * i + 1], 100, 3);
    EXPECT_NEAR(out[3 * i + 2], rgba[4 * i + 2], 8);
  }
}

TEST(TextureImage, UnwritableDestinationFailsWithoutWriting) {
  uint8_t pixel[3] = {1, 2, 3};
  MIPLevel level{3, {3, pixel}};
  TextureImage image{{1, &level}};
  Texture t{};
  t.Width = t.Height = 1;
  t.Encoding = 1;
  t.Layout = RGB888;
  t.Images = {1, &image};
  // The component shifts and widths are ordinary, which leaves the pixel size as the odd part of
  // this layout.
  const TextureLayout bad = {5, {0, 8, 16, 24}, {8, 8, 8, 8}};  // five bytes a pixel
  uint8_t out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  LogCapture log;
  EXPECT_FALSE(GrannyCopyTextureImage(&t, 0, 0, bad, 1, 1, 8, out));
  EXPECT_FALSE(GrannyCopyTextureImage(&t, 0, 0, RGB888, 1, 1, 2, out));  // stride shorter than a row
  EXPECT_EQ(out[0], 9);
  EXPECT_TRUE(log.Has("Destination layout or stride cannot hold the image"));
  EXPECT_TRUE(GrannyCopyTextureImage(&t, 0, 0, BGRA8888, 1, 1, 4, out));
  // The source bytes 1, 2, 3 are red, green, blue, so the BGRA copy starts with 3 and has 1 at
  // offset 2.
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[2], 1);
  EXPECT_EQ(out[3], 0);  // no source alpha: alpha 0
}

namespace {
// Raw bits as the plane coder reads them: 32-bit words filled from their least significant bit.
struct RawBits {
  std::vector<uint32_t> Words;
  uint32_t Count = 0;
  void Put(uint32_t value, uint32_t bits) {
    for (uint32_t i = 0; i < bits; ++i, ++Count) {
      // A value may straddle two words. After 17 bits, a 16-bit value fills bits 17 to 31 of word
      // 0 and bit 0 of word 1.
      if (Count / 32 >= Words.size()) Words.push_back(0);
      Words[Count / 32] |= ((value >> i) & 1u) << (Count % 32);
    }
  }
};

// One 32 x 32 plane whose first level-4 band holds `idlePairs` pairs of empty runs before its
// last three (zero) coefficients; every other band is constant zero.
std::vector<uint8_t> PlaneWithIdleRunPairs(uint32_t idlePairs) {
  // The encoder writes into this vector by reference, so its size is final only after
  // FinishRangeEncoder.
  std::vector<uint8_t> coded;
  RangeEncoder e;
  StartRangeEncoder(e, coded);
  RawBits raw;
  raw.Put(1, 1);  // lowest band constant
  raw.Put(0, 16);
  raw.Put(1, 16);  // first band: step 1, not constant, largest magnitude 1
  raw.Put(0, 1);
  raw.Put(1, 16);
  EncodeUniform(e, 0, 2);  // first coefficient 0
  DeferredModel significant, zeros, magnitudes;
  DeferredModelInit(significant, 63, 64, true);
  DeferredModelInit(zeros, 255, 256, true);
  DeferredModelInit(magnitudes, 1, 2, true);
  // A value new to the model cannot be coded by it: it goes to the raw bits in full and is then
  // added, so later uses cost no raw bits. The order of these calls must match the order in which
  // the decoder reads.
  auto runSymbol = [&](DeferredModel& m, uint32_t value, uint32_t bits) {
    if (!DeferredModelEncode(m, e, static_cast<uint16_t>(value))) {
      raw.Put(value, bits);
      DeferredModelAddNew(m, static_cast<uint16_t>(value));
    }
  };
  // A pair of runs of length zero moves past no coefficient, so their number is not limited by the
  // size of the band.
  for (uint32_t i = 0; i < idlePairs; ++i) {
    runSymbol(significant, 0, 6);
    runSymbol(zeros, 0, 8);
  }
  // The band has 2 x 2 coefficients: the first was coded above and this run covers the other
  // three.
  runSymbol(significant, 3, 6);
  for (int i = 0; i < 3; ++i) EncodeModelSymbol(magnitudes, e, 0, 2);
  // Four levels with three bands each make 12, and band 0 is already written.
  for (int band = 1; band < 12; ++band) {  // constant zero bands
    raw.Put(1, 16);
    raw.Put(1, 1);
    raw.Put(0, 16);
  }
  FinishRangeEncoder(e);
  // Pads to whole 32-bit words before the length is stored, because the raw words follow directly:
  // 5 bytes become 8.
  coded.resize((coded.size() + 3) & ~size_t(3), 0);
  std::vector<uint8_t> out(12);
  Store32(out.data(), 2 * 32 * 32 + 32);
  Store32(out.data() + 4, static_cast<uint32_t>(coded.size()));
  Store32(out.data() + 8, static_cast<uint32_t>(raw.Words.size() * 4));
  out.insert(out.end(), coded.begin(), coded.end());
  for (uint32_t w : raw.Words) {
    out.resize(out.size() + 4);
    Store32(out.data() + out.size() - 4, w);
  }
  return out;
}
}  // namespace

// A repeated empty pair costs almost no data, so the length of the input alone would not stop a
// decoder from spinning on them. Ten pairs must still decode, and 5000 must be refused.
TEST(TexturePlanes, LongSuccessionsOfEmptyRunPairsAreRejected) {
  std::vector<int16_t> plane(32 * 32, 5);
  int16_t* p[1] = {plane.data()};
  LogCapture log;
  auto few = PlaneWithIdleRunPairs(10);
  ASSERT_TRUE(DecompressTexturePlanes(p, 1, few.data(), uint32_t(few.size()), 32, 32));
  for (int16_t v : plane) EXPECT_EQ(v, 0);
  auto many = PlaneWithIdleRunPairs(5000);
  EXPECT_FALSE(DecompressTexturePlanes(p, 1, many.data(), uint32_t(many.size()), 32, 32));
  EXPECT_TRUE(log.Has("Texture plane 0 is malformed"));
}

// Decodes of sound, bit-flipped and truncated plane sets of several sizes, one after another,
// hashed with their verdicts and the planes they leave: a faster decoder must give the same, and
// no decode may see what the one before it left in the decoder.
TEST(TexturePlanes, DecodesOfSoundAndDamagedSetsArePinned) {
  std::mt19937 rng(31);
  LogCapture log;
  uint64_t h = 0xCBF29CE484222325ull;
  for (uint32_t round = 0; round < 6; ++round) {
    // The rounds run through 32 x 32, 32 x 48, 64 x 32, 32 x 48, 32 x 32 and 64 x 48, so the
    // decoder meets both growing and shrinking planes.
    const uint32_t W = round % 3 == 2 ? 64 : 32, H = round % 2 ? 48 : 32;
    auto planes = SyntheticPlanes(W, H);
    for (auto& plane : planes)
      for (auto& v : plane) v = static_cast<int16_t>(v + int32_t(rng() % 9) - 4);
    int16_t* p[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
    auto coded = CompressTexturePlanes(400 + 500 * round, p, nullptr, 3, W, H);
    // Allocated once per round and not cleared between trials, so leftovers in it must not affect
    // the next decode.
    std::vector<uint8_t> scratch(TextureScratchSize(coded.data(), uint32_t(coded.size())));
    for (int trial = 0; trial < 12; ++trial) {
      auto stored = coded;
      // Trial 0 stays sound; the others have one flipped bit after the first four bytes, and
      // trials 3, 7 and 11 are truncated as well.
      if (trial > 0) stored[4 + rng() % (stored.size() - 4)] ^= static_cast<uint8_t>(1u << (rng() % 8));
      if (trial % 4 == 3) stored.resize(4 + rng() % (stored.size() - 4));
      // Gives each decode the same starting contents, so the hash also fixes which samples a
      // failed decode has written.
      for (auto& plane : planes) std::fill(plane.begin(), plane.end(), int16_t(0x5A5A));
      bool ok = DecompressTexturePlanes(p, 3, stored.data(), uint32_t(stored.size()), W, H,
                                        trial % 2 ? scratch.data() : nullptr, uint32_t(scratch.size()));
      h = (h ^ uint64_t(ok)) * 0x100000001B3ull;
      for (const auto& plane : planes) HashSamples(h, plane.data(), plane.size());
    }
  }
  EXPECT_EQ(h, 17957749743715806243ull);
}

namespace {
// The process's peak resident memory in KB.
long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // This is a high-water mark that does not fall when memory is freed, so a difference between two
  // readings shows only growth beyond the earlier peak.
  return usage.ru_maxrss;
}
}  // namespace

// A large wavelet texture whose stored planes cannot be what they claim is refused before the
// decoder sets aside its planes (four of 8192 x 8192 samples would be half a gigabyte).
TEST(TextureImage, WaveletPlanesAreCheckedBeforeTheirMemoryIsTaken) {
  auto word = [](std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
  };
  std::vector<uint8_t> emptyBlocks, pastTheEnd, tooFewPlanes;
  // After the leading word, each plane brings two lengths, for its coded bytes and its raw bits,
  // followed by the data itself.
  word(emptyBlocks, 1u << 28);
  for (int p = 0; p < 4; ++p) word(emptyBlocks, 0), word(emptyBlocks, 0);  // no bits at all
  word(pastTheEnd, 1u << 28);
  word(pastTheEnd, 4), word(pastTheEnd, 1u << 20);  // raw bits beyond the data
  pastTheEnd.resize(pastTheEnd.size() + 64, 0);
  word(tooFewPlanes, 1u << 28);
  // The lengths 0 and 64 use up exactly the 64 bytes that follow, so the data ends where the
  // second plane should begin.
  word(tooFewPlanes, 0), word(tooFewPlanes, 64);  // one plausible plane of four
  tooFewPlanes.resize(tooFewPlanes.size() + 64, 0);
  const std::vector<uint8_t>* cases[] = {&emptyBlocks, &pastTheEnd, &tooFewPlanes};
  long before = PeakKilobytes();
  for (const std::vector<uint8_t>* stored : cases) {
    MIPLevel level{0, {int32_t(stored->size()), const_cast<uint8_t*>(stored->data())}};
    TextureImage img{{1, &level}};
    Texture t{};
    t.Width = t.Height = 8192;
    t.Encoding = 3;
    t.Layout = RGBA8888;
    t.Images = {1, &img};
    // Only 16 bytes, where a full copy would write 268435456. The test depends on the refusal
    // coming before the first pixel is written.
    uint8_t pixels[16] = {};
    LogCapture log;
    EXPECT_FALSE(GrannyCopyTextureImage(&t, 0, 0, RGBA8888, 8192, 8192, 8192 * 4, pixels));
    EXPECT_TRUE(log.Has("Texture planes do not fit their data"));
    EXPECT_EQ(pixels[0], 0);
  }
  // The limit is 64 MB, well below the 512 MB that four decoded planes would occupy.
  EXPECT_LT(PeakKilobytes() - before, 64 * 1024);
}
