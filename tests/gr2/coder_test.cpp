#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/animkit/coder.h"

using namespace gr2;

TEST(RangeCoder, EmptyStreamIsFourZeroBytes) {
  std::vector<uint8_t> out;
  RangeEncoder e;
  StartRangeEncoder(e, out);
  FinishRangeEncoder(e);
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(RangeEncodedBits(e), 32u);
}

TEST(Crc32, MatchesTheStandardValues) {
  EXPECT_EQ(Crc32("abc", 3), 0x352441C2u);
  EXPECT_EQ(Crc32("", 0), 0u);
  uint32_t s = Crc32Start();
  s = Crc32Update(s, 1, "a");
  s = Crc32Update(s, 2, "bc");
  EXPECT_EQ(Crc32Finish(s), 0x352441C2u);
}

TEST(RangeCoder, RandomSymbolsRoundTripThroughEveryCall) {
  std::mt19937 rng(12345);
  struct Step {
    int kind;
    uint32_t a, b, total;
  };
  std::vector<Step> steps;
  for (int i = 0; i < 10000; ++i) {
    int kind = rng() % 4;
    uint32_t total = 1 + rng() % (kind == 1 ? 16384 : 5000);
    if (kind == 1) total = 1u << 14;
    uint32_t cum = rng() % total;
    uint32_t freq = 1 + rng() % (total - cum);
    steps.push_back({kind, cum, freq, total});
  }
  std::vector<uint8_t> out;
  RangeEncoder e;
  StartRangeEncoder(e, out);
  for (const Step& s : steps) {
    switch (s.kind) {
      case 0: EncodeWithTotal(e, s.a, s.b, s.total); break;
      case 1: EncodeWithShift(e, s.a, s.b, 14, s.total); break;
      case 2: EncodeUniform(e, s.a, s.total); break;
      case 3: EncodeUniformShift(e, s.a & 1, 1, 2); break;
    }
  }
  FinishRangeEncoder(e);
  RangeDecoder d;
  StartRangeDecoder(d, out.data(), out.data() + out.size());
  for (const Step& s : steps) {
    switch (s.kind) {
      case 0: {
        uint32_t v = DecodeWithTotal(d, s.total);
        ASSERT_GE(v, s.a);
        ASSERT_LT(v, s.a + s.b);
        DecodeUpdate(d, s.a, s.b, s.total);
        break;
      }
      case 1: {
        uint32_t v = DecodeWithShift(d, 14, s.total);
        ASSERT_GE(v, s.a);
        ASSERT_LT(v, s.a + s.b);
        DecodeUpdate(d, s.a, s.b, s.total);
        break;
      }
      case 2: ASSERT_EQ(DecodeUniform(d, s.total), s.a); break;
      case 3: ASSERT_EQ(DecodeUniformShift(d, 1, 2), s.a & 1); break;
    }
  }
  EXPECT_FALSE(d.Overrun);
}

TEST(RangeCoder, UniformOfOneIsZeroAndTakesNothing) {
  std::vector<uint8_t> out = {0x12, 0x34, 0x56, 0x78, 0x9A};
  RangeDecoder d;
  StartRangeDecoder(d, out.data(), out.data() + out.size());
  EXPECT_EQ(DecodeUniform(d, 1), 0u);
  uint32_t low = d.Low, range = d.Range;
  EXPECT_EQ(DecodeUniform(d, 1), 0u);
  EXPECT_EQ(d.Low, low);
  EXPECT_EQ(d.Range, range);
  EXPECT_FALSE(d.Corrupt);
}

TEST(RangeCoder, HostileInputStaysInBoundsAndIsFlagged) {
  std::vector<uint8_t> in = {0xFF};
  RangeDecoder d;
  StartRangeDecoder(d, in.data(), in.data() + in.size());
  for (int i = 0; i < 100; ++i) DecodeUniform(d, 1000);
  EXPECT_TRUE(d.Overrun);
  EXPECT_EQ(DecodeUniform(d, 0), 0u);
  EXPECT_TRUE(d.Corrupt);
}

TEST(DeferredModel, InitialLimitsFollowTheWorkedExample) {
  DeferredModel m;
  DeferredModelInit(m, 3, 4);
  EXPECT_EQ(m.RescaleLimit, 256);
  EXPECT_EQ(m.MaxInterval, 128);
  DeferredModelInit(m, 255, 256);
  EXPECT_EQ(m.RescaleLimit, 8160);
  EXPECT_EQ(m.MaxInterval, 510);
  DeferredModelInit(m, 65535, 256);
  EXPECT_EQ(m.RescaleLimit, 15160);
  EXPECT_EQ(m.MaxInterval, 15160 / 2 - 32);
}

// Codes a symbol sequence through the adaptive model and reads it back.
static void RoundTripModel(const std::vector<uint16_t>& symbols, uint32_t largest, uint16_t capacity) {
  std::vector<uint8_t> out;
  RangeEncoder e;
  StartRangeEncoder(e, out);
  DeferredModel enc;
  DeferredModelInit(enc, largest, capacity, true);
  for (uint16_t s : symbols) EncodeModelSymbol(enc, e, s, largest + 1);
  FinishRangeEncoder(e);
  RangeDecoder d;
  StartRangeDecoder(d, out.data(), out.data() + out.size());
  DeferredModel dec;
  DeferredModelInit(dec, largest, capacity);
  for (size_t i = 0; i < symbols.size(); ++i) ASSERT_EQ(DecodeModelSymbol(dec, d, largest + 1), symbols[i]) << i;
  EXPECT_FALSE(d.Corrupt);
  EXPECT_FALSE(d.Overrun);
}

TEST(DeferredModel, TenThousandRandomSymbolsRoundTrip) {
  std::mt19937 rng(7);
  std::vector<uint16_t> skewed, uniform;
  std::geometric_distribution<int> geo(0.05);
  for (int i = 0; i < 10000; ++i) {
    skewed.push_back(static_cast<uint16_t>(std::min(geo(rng), 255)));
    uniform.push_back(static_cast<uint16_t>(rng() % 64));
  }
  RoundTripModel(skewed, 255, 256);
  RoundTripModel(uniform, 63, 64);
}

TEST(DeferredModel, FirstDecodeIsAnEscapeToANewSymbol) {
  std::vector<uint8_t> out;
  RangeEncoder e;
  StartRangeEncoder(e, out);
  DeferredModel enc;
  DeferredModelInit(enc, 9, 10, true);
  EXPECT_FALSE(DeferredModelEncode(enc, e, 5));
  EncodeUniform(e, 5, 10);
  DeferredModelAddNew(enc, 5);
  FinishRangeEncoder(e);
  RangeDecoder d;
  StartRangeDecoder(d, out.data(), out.data() + out.size());
  DeferredModel dec;
  DeferredModelInit(dec, 9, 10);
  EXPECT_EQ(DeferredModelDecode(dec, d), kNewSymbol);
  EXPECT_EQ(dec.SymbolCount, 1);
  EXPECT_EQ(dec.Counts[1], 2);
  EXPECT_EQ(dec.Total, 7);
}

TEST(DeferredModel, FullModelStillRoundTripsAfterRescales) {
  std::vector<uint16_t> symbols;
  for (int i = 0; i < 20000; ++i) symbols.push_back(static_cast<uint16_t>((i * 7919) % 4));
  RoundTripModel(symbols, 3, 4);
}

namespace {
struct EscapeRun {
  std::vector<uint16_t> Decoded;
  bool Corrupt = false, Overrun = false;
  int SearchChanges = 0;  // how often the decoding model changed its search
  bool Blocked = false;   // whether it ever searched by blocks
};

// Codes `symbols` (values below `range`) with an escape model of `capacity`, new values coded
// uniformly over `range`, and decodes them again.
EscapeRun EscapeRoundTrip(uint16_t capacity, uint32_t range, const std::vector<uint16_t>& symbols) {
  std::vector<uint32_t> words;
  ArithmeticEncoder e;
  ArithmeticEncoderStart(e, words);
  EscapeModel enc;
  EscapeModelInit(enc, capacity, range);
  for (uint16_t s : symbols)
    if (!EscapeModelEncode(enc, e, s)) {
      ArithmeticEncodeUniform(e, s, range);
      EscapeModelAddNew(enc, s);
    }
  ArithmeticEncoderFinish(e);
  std::vector<uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  ArithmeticDecoder d;
  ArithmeticDecoderStart(d, bytes.data(), bytes.data() + bytes.size());
  EscapeModel dec;
  EscapeModelInit(dec, capacity);
  EscapeRun run;
  for (size_t i = 0; i < symbols.size(); ++i) {
    const bool before = dec.Blocked;
    int32_t v = EscapeModelDecode(dec, d);
    if (v == kNewSymbol) {
      v = static_cast<int32_t>(ArithmeticDecodeUniform(d, range));
      EscapeModelAddNew(dec, static_cast<uint16_t>(v));
    }
    run.Decoded.push_back(static_cast<uint16_t>(v));
    run.SearchChanges += dec.Blocked != before;
    run.Blocked |= dec.Blocked;
  }
  run.Corrupt = d.Corrupt;
  run.Overrun = d.Overrun;
  return run;
}

// Symbol runs: `count` draws of one value, or even draws below `spread`.
std::vector<uint16_t> Phases(std::initializer_list<std::pair<uint32_t, int>> phases, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint16_t> out;
  for (auto [count, spread] : phases)
    for (uint32_t i = 0; i < count; ++i)
      out.push_back(static_cast<uint16_t>(spread < 0 ? -spread : int(rng() % uint32_t(spread))));
  return out;
}
}  // namespace

TEST(ArithmeticCoder, EscapeModelRoundTripsEverySymbolMix) {
  std::mt19937 rng(99);
  std::vector<uint16_t> geometric;
  std::geometric_distribution<int> geo(0.02);
  for (int i = 0; i < 10000; ++i) geometric.push_back(static_cast<uint16_t>(std::min(geo(rng), 299)));
  struct Case {
    const char* Name;
    uint16_t Capacity;
    uint32_t Range;
    std::vector<uint16_t> Symbols;
    bool Blocked;      // whether the decoder should come to search by blocks
    int MinChanges;    // how often at least its search should change
  };
  // A negative spread is one value over and over. Even draws over many symbols rescale twice.
  const Case cases[] = {
      {"geometric", 300, 300, geometric, true, 1},
      {"even over a full byte", 256, 256, Phases({{40000, 256}}, 1), true, 1},
      {"largest capacity with blocks", 351, 351, Phases({{40000, 351}}, 2), true, 1},
      {"capacity past the blocks", 352, 352, Phases({{40000, 352}}, 3), false, 0},
      {"smallest capacity with blocks", 32, 32, Phases({{30000, 32}}, 4), true, 1},
      {"too few symbols for blocks", 256, 256, Phases({{30000, 12}}, 5), false, 0},
      {"one symbol, even, one symbol", 256, 256, Phases({{20000, -7}, {30000, 200}, {40000, -9}}, 6), true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EscapeRun run = EscapeRoundTrip(c.Capacity, c.Range, c.Symbols);
    EXPECT_EQ(run.Decoded, c.Symbols);
    EXPECT_FALSE(run.Corrupt);
    EXPECT_FALSE(run.Overrun);
    EXPECT_EQ(run.Blocked, c.Blocked);
    EXPECT_GE(run.SearchChanges, c.MinChanges);
  }
}

TEST(ArithmeticCoder, EscapeModelOnRandomWordsStaysInItsAlphabet) {
  std::mt19937 rng(7);
  for (uint16_t capacity : {32, 256, 351}) {
    std::vector<uint8_t> bytes(4096);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    ArithmeticDecoder d;
    ArithmeticDecoderStart(d, bytes.data(), bytes.data() + bytes.size());
    EscapeModel m;
    EscapeModelInit(m, capacity);
    for (int i = 0; i < 100000 && !d.Overrun && !d.Corrupt; ++i) {
      int32_t v = EscapeModelDecode(m, d);
      if (v == kNewSymbol) {
        v = static_cast<int32_t>(ArithmeticDecodeUniform(d, capacity));
        EscapeModelAddNew(m, static_cast<uint16_t>(v));
      }
      ASSERT_GE(v, 0);
      ASSERT_LT(v, capacity);
      ASSERT_LE(m.SymbolCount, capacity);
    }
    EXPECT_TRUE(d.Overrun || d.Corrupt);
  }
}

// The build of the model decode that this processor runs and the one built for every processor
// read the same symbols and leave the same decoder, model by model, over random words: bucket
// walks (with and without buckets), block searches, rescales and damaged stretches alike.
TEST(ArithmeticCoder, EveryBuildOfTheEscapeDecodeReadsTheSameSymbols) {
  std::mt19937 rng(11);
  for (uint16_t capacity : {3, 4, 65, 256, 351, 4000}) {
    SCOPED_TRACE(capacity);
    std::vector<uint8_t> bytes(1 << 16);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng() % 5 ? 0x5A : rng());
    ArithmeticDecoder d[2];
    EscapeModel m[2];
    for (int i = 0; i < 2; ++i) {
      ArithmeticDecoderStart(d[i], bytes.data(), bytes.data() + bytes.size());
      EscapeModelInit(m[i], capacity);
    }
    int symbols = 0;
    for (; symbols < 200000 && !d[0].Overrun && !d[0].Corrupt; ++symbols) {
      const int32_t v[2] = {EscapeModelDecode(m[0], d[0]), EscapeModelDecodeBaseline(m[1], d[1])};
      ASSERT_EQ(v[0], v[1]) << "symbol " << symbols;
      ASSERT_EQ(d[0].Low, d[1].Low);
      ASSERT_EQ(d[0].High, d[1].High);
      ASSERT_EQ(d[0].Offset, d[1].Offset);
      ASSERT_EQ(d[0].Corrupt, d[1].Corrupt);
      ASSERT_EQ(d[0].Overrun, d[1].Overrun);
      if (v[0] == kNewSymbol)
        for (int i = 0; i < 2; ++i)
          EscapeModelAddNew(m[i], static_cast<uint16_t>(ArithmeticDecodeUniform(d[i], capacity)));
    }
    EXPECT_GT(symbols, 1000);
  }
}

// The narrowing shifts out all agreeing and straddling bits at once; it must leave low, high and
// the value where shifting them one bit at a time leaves them, over intervals that hold the value
// (as a decode chooses them) of every width, the value's offset included.
TEST(ArithmeticCoder, NarrowingMatchesShiftingOneBitAtATime) {
  std::mt19937 rng(21);
  std::vector<uint8_t> bytes(1 << 16);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng() % 3 ? rng() : 0xFF * (rng() & 1));
  size_t bit = 0;
  auto nextBit = [&] {
    const uint32_t word = uint32_t(bytes[bit / 32 * 4]) | uint32_t(bytes[bit / 32 * 4 + 1]) << 8 |
                          uint32_t(bytes[bit / 32 * 4 + 2]) << 16 | uint32_t(bytes[bit / 32 * 4 + 3]) << 24;
    const uint32_t b = (word >> (bit % 32)) & 1;
    ++bit;
    return b;
  };
  uint32_t low = 0, high = 0x7FFFFFFF, value = 0;
  for (int i = 0; i < 31; ++i) value = value << 1 | nextBit();
  ArithmeticDecoder d;
  ArithmeticDecoderStart(d, bytes.data(), bytes.data() + bytes.size());
  for (int step = 0; step < 100000 && bit + 64 < bytes.size() * 8; ++step) {
    SCOPED_TRACE(step);
    const uint32_t total = 1 + rng() % (step % 3 == 0 ? 65536 : step % 3 == 1 ? 16384 : 8);
    const uint64_t r = uint64_t(high) - low + 1;
    const uint32_t t = static_cast<uint32_t>((uint64_t(value - low + 1) * total - 1) / r);
    const uint32_t c = t - rng() % (t + 1), k = t - c + 1 + rng() % (total - t);
    ArithmeticDecodeNarrow(d, c, k, total);
    const uint32_t newHigh = static_cast<uint32_t>(low + r * (c + k) / total - 1);
    low = static_cast<uint32_t>(low + r * c / total);
    high = newHigh;
    while (((low ^ high) & 0x40000000u) == 0) {
      low = (low << 1) & 0x7FFFFFFF;
      high = ((high << 1) | 1) & 0x7FFFFFFF;
      value = ((value << 1) | nextBit()) & 0x7FFFFFFF;
    }
    while ((low & 0x20000000u) && !(high & 0x20000000u)) {
      low = ((low & 0x1FFFFFFF) << 1) & 0x7FFFFFFF;
      high = ((high << 1) | 0x40000001u) & 0x7FFFFFFF;
      value = (((value ^ 0x20000000u) << 1) | nextBit()) & 0x7FFFFFFF;
    }
    ASSERT_EQ(d.Low, low);
    ASSERT_EQ(d.High, high);
    ASSERT_EQ(d.Offset, value - low);
    ASSERT_FALSE(d.Corrupt);
  }
}

TEST(ArithmeticCoder, UniformOfOneLeavesTheDecoderAlone) {
  std::vector<uint8_t> bytes = {0x55, 0xAA, 0x55, 0xAA, 0, 0, 0, 0};
  ArithmeticDecoder d;
  ArithmeticDecoderStart(d, bytes.data(), bytes.data() + bytes.size());
  ArithmeticDecoder before = d;
  EXPECT_EQ(ArithmeticDecodeUniform(d, 1), 0u);
  EXPECT_EQ(d.Low, before.Low);
  EXPECT_EQ(d.High, before.High);
  EXPECT_EQ(d.Offset, before.Offset);
}

TEST(EscapeModel, FirstDecodeIsTheEscapeAndRescaleTriggersAt16384) {
  std::vector<uint32_t> words;
  ArithmeticEncoder e;
  ArithmeticEncoderStart(e, words);
  EscapeModel enc;
  EscapeModelInit(enc, 4, 4);
  EXPECT_FALSE(EscapeModelEncode(enc, e, 2));
  EscapeModelAddNew(enc, 2);
  EXPECT_EQ(enc.Counts[1], 2);
  EXPECT_EQ(enc.Total, 6);  // escape 3 + 1, new symbol 2
  while (enc.Total < 16383) EscapeModelEncode(enc, e, 2);
  EXPECT_EQ(enc.Total, 16383);
  EscapeModelEncode(enc, e, 2);  // no rescale at 16383
  EXPECT_EQ(enc.Total, 16384);
  EscapeModelEncode(enc, e, 2);  // rescale first at 16384
  EXPECT_LT(enc.Total, 9000);
}

namespace {
// An escape model of the encoder's kind holding the given slots (value, count), with the escape's
// count and `Total` set so that the next coding call rescales first.
EscapeModel ModelAboutToRescale(uint16_t capacity, uint16_t escape, std::vector<std::pair<uint16_t, uint16_t>> slots) {
  EscapeModel m;
  EscapeModelInit(m, capacity, 1000);
  m.Counts[0] = escape;
  uint32_t total = escape;
  for (size_t i = 0; i < slots.size(); ++i) {
    m.Values[i + 1] = slots[i].first;
    m.Counts[i + 1] = slots[i].second;
    m.SlotOf[slots[i].first] = static_cast<int32_t>(i + 1);
    total += slots[i].second;
  }
  m.SymbolCount = static_cast<uint16_t>(slots.size());
  m.Total = static_cast<uint16_t>(total);
  return m;
}
}  // namespace

TEST(EscapeModel, RescaleMovesTheMostFrequentSymbolAndRestoresTheEscape) {
  std::vector<uint32_t> words;
  ArithmeticEncoder e;
  ArithmeticEncoderStart(e, words);

  // Four symbols or fewer: no buckets, the most frequent symbol goes to slot 1.
  EscapeModel few = ModelAboutToRescale(4, 4, {{10, 2}, {11, 100}, {12, 16278}});
  ASSERT_EQ(few.Total, 16384);
  EscapeModelEncode(few, e, 11);
  EXPECT_EQ(few.Values[1], 12);
  EXPECT_EQ(few.Counts[1], 8139);
  EXPECT_EQ(few.Values[3], 10);
  EXPECT_EQ(few.Counts[0], 2);

  // Equal largest halved counts: the lower slot moves, to the first slot of the bucket of slot n.
  EscapeModel tie = ModelAboutToRescale(10, 15564, {{100, 4}, {101, 400}, {102, 4}, {103, 4}, {104, 400}, {105, 4}, {106, 4}});
  ASSERT_EQ(tie.Total, 16384);
  EscapeModelEncode(tie, e, 102);
  EXPECT_EQ(tie.Values[7], 101);
  EXPECT_EQ(tie.Values[2], 106);
  EXPECT_EQ(tie.Values[5], 104);

  // A full model has no escape; a rescale that drops a slot brings it back with count 2.
  EscapeModel full = ModelAboutToRescale(2, 0, {{7, 16383}, {8, 1}});
  EscapeModelEncode(full, e, 7);
  EXPECT_EQ(full.SymbolCount, 1);
  EXPECT_EQ(full.Counts[0], 2);
  EXPECT_EQ(full.SlotOf[8], -1);
}

TEST(DeferredModel, RescaleMovesTheMostFrequentSymbolLastAndTheTableEndsAtTheTop) {
  std::vector<uint8_t> out;
  RangeEncoder e;
  StartRangeEncoder(e, out);
  DeferredModel m;
  DeferredModelInit(m, 3, 4, true);
  const uint16_t values[3] = {0, 1, 2}, counts[3] = {200, 1, 99};
  for (int i = 0; i < 3; ++i) {
    m.Values[i + 1] = values[i];
    m.Counts[i + 1] = counts[i];
    m.SlotOf[values[i]] = i + 1;
  }
  m.Counts[0] = 0;
  m.SymbolCount = 3;
  m.Total = 300;
  m.RebuildAt = m.RescaleLimit;  // 256: the next call rescales, then rebuilds
  DeferredModelEncode(m, e, 0);
  EXPECT_EQ(m.SymbolCount, 2);
  EXPECT_EQ(m.TableCount, 2);
  EXPECT_EQ(m.Values[2], 0);  // the most frequent symbol, now last
  EXPECT_EQ(m.Values[1], 2);
  EXPECT_EQ(m.Counts[1], 49);
  EXPECT_EQ(m.Counts[0], 1);  // the escape returns with count 1
  EXPECT_EQ(m.SlotOf[1], -1);
  // Scale 0x20000 / 150: the scaled counts end below 0xC000, the last entry is forced there.
  EXPECT_EQ(m.Table[1], 0x8000 + 873 / 8);
  EXPECT_EQ(m.Table[3], 0xC000);
}

TEST(RangeCoder, FinishingResolvesDeferredBytesByTheCarry) {
  struct Case {
    uint32_t low;
    std::vector<uint8_t> want;
  } cases[] = {
      // A carry: the last written byte goes up by one and both deferred bytes become 0x00.
      {0x800A8000u, {0x13, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00}},
      // No carry: the deferred bytes are 0xFF.
      {0x7F8A8000u, {0x12, 0xFF, 0xFF, 0xFF, 0x15, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    RangeEncoder e;
    StartRangeEncoder(e, out);
    out.push_back(0x12);
    e.HaveLast = true;
    e.Pending = 2;
    e.Low = c.low;
    e.Range = 0x01000000;
    FinishRangeEncoder(e);
    EXPECT_EQ(out, c.want) << std::hex << c.low;
  }
}

TEST(RangeCoder, LastSymbolTakesTheRestOfTheRange) {
  std::vector<uint8_t> out;
  RangeEncoder e;
  StartRangeEncoder(e, out);
  EncodeWithTotal(e, 2, 1, 3);  // unit 0x80000000 / 3; the rest after two units
  EXPECT_EQ(e.Range, 0x80000000u - 2 * (0x80000000u / 3));
  std::vector<uint8_t> in = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  RangeDecoder d;
  StartRangeDecoder(d, in.data(), in.data() + in.size());
  EXPECT_EQ(DecodeWithTotal(d, 3), 2u);  // low / unit reaches the total: clamped to total - 1
}

// The decoder finds a symbol from the span of the table its target falls in: models whose
// symbols crowd into a few spans (one symbol taking nearly all of the table, many rare ones with
// the narrowest intervals next to it) must decode the same as models spread evenly, through
// every rebuild and rescale.
TEST(DeferredModel, RoundTripsWhenManySymbolsCrowdIntoOneSpan) {
  std::mt19937 rng(11);
  std::vector<uint16_t> dominant, geometric, wide;
  std::geometric_distribution<int> geo(0.3);
  for (int i = 0; i < 40000; ++i) {
    dominant.push_back(static_cast<uint16_t>(rng() % 20 ? 3 : rng() % 256));
    geometric.push_back(static_cast<uint16_t>(std::min(geo(rng), 255)));
    wide.push_back(static_cast<uint16_t>(i < 5000 ? rng() % 200 * 327 : 65535));
  }
  struct Case {
    const char* Name;
    uint32_t Largest;
    uint16_t Capacity;
    std::vector<uint16_t> Symbols;
  };
  const Case cases[] = {
      {"one symbol over many rare ones", 255, 256, dominant},
      {"geometric", 255, 256, geometric},
      {"even, then one symbol, then even", 255, 256, Phases({{20000, 256}, {30000, -200}, {20000, 256}}, 12)},
      {"a wide alphabet, then one value", 65535, 256, wide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    RoundTripModel(c.Symbols, c.Largest, c.Capacity);
  }
}
