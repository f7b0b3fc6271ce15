#include <gtest/gtest.h>

#include <random>

#include "platform/animkit/bytes.h"
#include "platform/animkit/grannyfile.h"
#include "logcapture.h"

using namespace gr2;

namespace {

// Section-like data: words, then halves, then bytes, with repeats, a long run and noise.
std::vector<uint8_t> SampleSection(uint32_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> d(size);
  for (uint32_t i = 0; i < size; ++i) d[i] = static_cast<uint8_t>(rng() % 7 == 0 ? rng() : (i * 13) & 0x3F);
  for (uint32_t i = size / 3; i < size / 3 + std::min<uint32_t>(size / 4, 3000); ++i) d[i] = 0xAB;  // long run, distance 1
  for (uint32_t i = size / 2; i + 64 < size && i < size / 2 + 900; ++i) d[i] = d[i - 64];
  return d;
}

std::vector<uint8_t> RoundTrip(uint32_t kind, const std::vector<uint8_t>& data, uint32_t wordEnd, uint32_t halfEnd,
                               bool reversed) {
  uint32_t size = static_cast<uint32_t>(data.size());
  std::vector<uint8_t> stored = kind == 1 ? Oodle0Compress(data.data(), wordEnd, halfEnd, size)
                                          : Oodle1Compress(data.data(), wordEnd, halfEnd, size);
  if (reversed) ReverseWords(stored.data(), kind == 1 ? stored.size() : 36);
  uint32_t dataSize = static_cast<uint32_t>(stored.size());
  stored.resize(stored.size() + CompressionPadding(kind), 0);
  std::vector<uint8_t> out((size + 3) & ~3u, 0xEE);
  if (!DecompressData(kind, reversed, dataSize, stored.data(), wordEnd, halfEnd, size, out.data())) return {};
  out.resize(size);
  return out;
}

}  // namespace

TEST(SectionCompression, BothKindsRoundTripByteExact) {
  struct Case {
    uint32_t size, wordEnd, halfEnd;
  } cases[] = {{0, 0, 0}, {1, 0, 0}, {37, 0, 0}, {1000, 400, 700}, {20000, 8000, 12000}, {40000, 6, 30000}, {5000, 5000, 5000},
               {3000, 2000, 1000}};  // the last: block 1 ends before block 0 and decodes nothing
  for (uint32_t kind : {1u, 2u})
    for (const Case& c : cases)
      for (bool reversed : {false, true}) {
        auto data = SampleSection(c.size, c.size + kind);
        EXPECT_EQ(RoundTrip(kind, data, c.wordEnd, c.halfEnd, reversed), data)
            << "kind " << kind << " size " << c.size << " reversed " << reversed;
      }
}

TEST(SectionCompression, LargeNoisySectionsRoundTrip) {
  // Many repeats of every literal and length pair: the header capacities must count each value once.
  std::mt19937 rng(21);
  std::vector<uint8_t> data(300000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i < 37 || rng() % 5 == 0 ? rng() : data[i - 37]);
  for (uint32_t kind : {1u, 2u}) EXPECT_EQ(RoundTrip(kind, data, 100000, 200000, false), data) << kind;
}

TEST(SectionCompression, LongRunAtDistanceOneCompressesAndComesBack) {
  std::vector<uint8_t> run(100000, 0x42);
  run[0] = 7;
  for (uint32_t kind : {1u, 2u}) {
    std::vector<uint8_t> stored = kind == 1 ? Oodle0Compress(run.data(), 0, 0, uint32_t(run.size()))
                                            : Oodle1Compress(run.data(), 0, 0, uint32_t(run.size()));
    EXPECT_LT(stored.size(), 600u) << kind;
    EXPECT_EQ(RoundTrip(kind, run, 0, 0, false), run) << kind;
  }
}

TEST(SectionCompression, LiteralOnlyBlocksHaveNoDistance) {
  std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  auto stored = Oodle1Compress(data.data(), 6, 6, 9);
  EXPECT_EQ(Load32(stored.data()) >> 9, 0u);  // MaxDistance 0
  EXPECT_EQ(RoundTrip(2, data, 6, 6, false), data);
}

TEST(SectionCompression, UnknownKindIsReportedAndLeavesTheDestination) {
  LogCapture log;
  uint8_t stored[8] = {};
  uint8_t out[4] = {9, 9, 9, 9};
  EXPECT_FALSE(DecompressData(3, false, 4, stored, 0, 0, 4, out));
  EXPECT_TRUE(log.Has("Unrecognized compression type 3"));
  EXPECT_EQ(out[0], 9);
}

TEST(SectionCompression, HostileStreamsFailInsideTheirBuffers) {
  std::mt19937 rng(5);
  auto data = SampleSection(3000, 1);
  for (uint32_t kind : {1u, 2u}) {
    auto good = kind == 1 ? Oodle0Compress(data.data(), 1000, 2000, 3000) : Oodle1Compress(data.data(), 1000, 2000, 3000);
    int failures = 0;
    for (int trial = 0; trial < 300; ++trial) {
      auto bad = good;
      bad[rng() % bad.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
      if (trial % 3 == 0) bad.resize(rng() % bad.size());
      uint32_t dataSize = static_cast<uint32_t>(bad.size());
      bad.resize(bad.size() + 4, 0);
      std::vector<uint8_t> out(3000);
      if (!DecompressData(kind, false, dataSize, bad.data(), 1000, 2000, 3000, out.data())) ++failures;
    }
    EXPECT_GT(failures, 50) << kind;
  }
}

TEST(SectionCompression, EmptyBlocksMayCarryZeroHeaders) {
  // Blocks 0 and 1 are empty: their headers are not used for any token, so all-zero headers
  // (no literal alphabet at all) must not stop the section.
  auto data = SampleSection(2000, 9);
  for (uint32_t kind : {1u, 2u}) {
    std::vector<uint8_t> stored = kind == 1 ? Oodle0Compress(data.data(), 0, 0, 2000) : Oodle1Compress(data.data(), 0, 0, 2000);
    std::fill(stored.begin(), stored.begin() + 24, 0);
    uint32_t dataSize = static_cast<uint32_t>(stored.size());
    stored.resize(dataSize + CompressionPadding(kind), 0);
    std::vector<uint8_t> out(2000);
    ASSERT_TRUE(DecompressData(kind, false, dataSize, stored.data(), 0, 0, 2000, out.data())) << kind;
    EXPECT_EQ(out, data) << kind;
  }
}

TEST(SectionCompression, BlockEndsBeyondTheSectionFail) {
  auto data = SampleSection(1000, 4);
  for (uint32_t kind : {1u, 2u}) {
    std::vector<uint8_t> stored = kind == 1 ? Oodle0Compress(data.data(), 400, 700, 1000)
                                            : Oodle1Compress(data.data(), 400, 700, 1000);
    uint32_t dataSize = static_cast<uint32_t>(stored.size());
    stored.resize(dataSize + 4, 0);
    std::vector<uint8_t> out(1000);
    EXPECT_FALSE(DecompressData(kind, false, dataSize, stored.data(), 400, 1004, 1000, out.data())) << kind;
    EXPECT_FALSE(DecompressData(kind, false, dataSize, stored.data(), 1200, 700, 1000, out.data())) << kind;
  }
}

TEST(SectionCompression, ByteReversalTouchesOnlyWholeWordsOrTheHeaders) {
  auto data = SampleSection(1500, 12);
  for (uint32_t kind : {1u, 2u}) {
    std::vector<uint8_t> stored = kind == 1 ? Oodle0Compress(data.data(), 500, 900, 1500)
                                            : Oodle1Compress(data.data(), 500, 900, 1500);
    // Written big-endian, with two trailing bytes that are not a whole word.
    ReverseWords(stored.data(), kind == 1 ? stored.size() : 36);
    stored.push_back(0xAB);
    stored.push_back(0xCD);
    const uint32_t dataSize = static_cast<uint32_t>(stored.size());
    stored.resize(dataSize + CompressionPadding(kind), 0);
    const std::vector<uint8_t> before = stored;
    std::vector<uint8_t> out(1500);
    ASSERT_TRUE(DecompressData(kind, true, dataSize, stored.data(), 500, 900, 1500, out.data())) << kind;
    EXPECT_EQ(out, data) << kind;
    EXPECT_EQ(stored[dataSize - 2], 0xAB) << kind;
    EXPECT_EQ(stored[dataSize - 1], 0xCD) << kind;
    EXPECT_EQ(Load32(stored.data()), Swap32(Load32(before.data()))) << kind;
    if (kind == 2) {  // the coded stream is a byte stream: nothing after the headers changes order
      EXPECT_TRUE(std::equal(before.begin() + 36, before.begin() + dataSize, stored.begin() + 36));
    }
  }
}

namespace {

// FNV-1a over a decode's result and every byte of its destination.
void HashDecode(uint64_t& h, bool ok, const std::vector<uint8_t>& out) {
  auto mix = [&h](uint8_t b) {
    h ^= b;
    h *= 0x100000001B3ull;
  };
  mix(ok ? 1 : 0);
  for (uint8_t b : out) mix(b);
}

// Decodes valid, bit-flipped, truncated and random streams of one kind and hashes what each
// decode returns and leaves in its destination (partial output of a rejected stream included).
uint64_t HashOfDecodes(uint32_t kind, int rounds) {
  std::mt19937 rng(1234 + kind);
  uint64_t h = 0xCBF29CE484222325ull;
  auto decode = [&](std::vector<uint8_t> stored, uint32_t wordEnd, uint32_t halfEnd, uint32_t size, bool reversed) {
    uint32_t dataSize = static_cast<uint32_t>(stored.size());
    stored.resize(stored.size() + CompressionPadding(kind), 0);
    std::vector<uint8_t> out((size + 3) & ~3u, 0xEE);
    bool ok = DecompressData(kind, reversed, dataSize, stored.data(), wordEnd, halfEnd, size, out.data());
    HashDecode(h, ok, out);
  };
  for (int round = 0; round < rounds; ++round) {
    uint32_t size = 200 + rng() % 4000;
    uint32_t halfEnd = rng() % (size + 1), wordEnd = rng() % (halfEnd + 1);
    auto data = SampleSection(size, rng());
    if (round % 2) {  // byte data with a small alphabet and repeats at odd distances
      for (uint32_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i >= 29 && rng() % 4 ? data[i - 29] : rng() % 40);
    }
    auto good = kind == 1 ? Oodle0Compress(data.data(), wordEnd, halfEnd, size)
                          : Oodle1Compress(data.data(), wordEnd, halfEnd, size);
    decode(good, wordEnd, halfEnd, size, false);
    for (int trial = 0; trial < 40; ++trial) {
      auto bad = good;
      uint32_t flips = 1 + rng() % 3;
      for (uint32_t f = 0; f < flips; ++f) bad[rng() % bad.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
      decode(bad, wordEnd, halfEnd, size, false);
      auto cut = good;
      cut.resize(rng() % cut.size());
      decode(cut, wordEnd, halfEnd, size, trial % 2 == 0);
    }
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<uint8_t> noise(36 + rng() % 2000);
      for (auto& b : noise) b = static_cast<uint8_t>(rng());
      if (trial % 2) std::copy(good.begin(), good.begin() + std::min<size_t>(36, good.size()), noise.begin());
      decode(noise, wordEnd, halfEnd, size, trial % 4 == 1);
    }
  }
  return h;
}

}  // namespace

// The decoders' results on sound and damaged streams, pinned: a faster decoder must return the
// same verdict and leave the same bytes for every one of these streams. (The encoder feeds them,
// so a change of the encoder's output needs these values taken anew from the unchanged decoder.)
TEST(SectionCompression, DecodesOfSoundAndDamagedStreamsArePinned) {
  EXPECT_EQ(HashOfDecodes(1, 16), 15092722667866557456ull);
  EXPECT_EQ(HashOfDecodes(2, 16), 15080908462201735009ull);
}
