#include <gtest/gtest.h>

#include <random>

#include "gr2/bytes.h"
#include "gr2/grannyfile.h"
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
  } cases[] = {{0, 0, 0}, {1, 0, 0}, {37, 0, 0}, {1000, 400, 700}, {20000, 8000, 12000}, {40000, 6, 30000}, {5000, 5000, 5000}};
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
