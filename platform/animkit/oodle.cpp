// Section compression: the two LZ77 schemes of the file format (kind 1 over the bit-level
// arithmetic coder, kind 2 over the range coder), decoders and the matching encoders.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/animkit/bytes.h"
#include "platform/animkit/coder.h"
#include "platform/animkit/escapedecode.h"
#include "platform/animkit/grannyfile.h"
#include "platform/animkit/kitlog.h"

namespace gr2 {

namespace {

constexpr uint32_t kLengthSymbols = 65;

uint32_t TokenLength(uint32_t symbol) {
  if (symbol == 0) return 1;
  if (symbol <= 60) return symbol + 1;
  static const uint32_t kLong[4] = {128, 192, 256, 512};
  return kLong[symbol - 61];
}

uint32_t LengthGroup(uint32_t previous) { return previous < 64 ? previous >> 4 : 3; }

struct BlockHeader {
  uint32_t LiteralAlphabet, MaxDistance, LiteralCapacity, HighOffsetCapacity;
  uint32_t LengthCapacity[4];
};

BlockHeader ParseHeader(const uint8_t* p, bool oodle1) {
  uint32_t w0 = Load32(p), w1 = Load32(p + 4), w2 = Load32(p + 8);
  BlockHeader h;
  h.LiteralAlphabet = w0 & 0x1FF;
  h.MaxDistance = w0 >> 9;
  h.LiteralCapacity = w1 & 0x1FF;
  h.HighOffsetCapacity = oodle1 ? (w1 >> 19) + 1 : w1 >> 9;
  h.LengthCapacity[0] = w2 >> 24;
  h.LengthCapacity[1] = (w2 >> 16) & 0xFF;
  h.LengthCapacity[2] = (w2 >> 8) & 0xFF;
  h.LengthCapacity[3] = w2 & 0xFF;
  return h;
}

void WriteHeader(uint8_t* p, const BlockHeader& h, bool oodle1) {
  Store32(p, h.LiteralAlphabet | (h.MaxDistance << 9));
  Store32(p + 4, h.LiteralCapacity | (oodle1 ? (h.HighOffsetCapacity - 1) << 19 : h.HighOffsetCapacity << 9));
  Store32(p + 8, h.LengthCapacity[0] << 24 | h.LengthCapacity[1] << 16 | h.LengthCapacity[2] << 8 | h.LengthCapacity[3]);
}

// A zero literal alphabet is accepted here: a block without literals never decodes one, and a
// literal over an empty alphabet marks the stream corrupt.
bool HeaderWithinLimits(const BlockHeader& h, bool oodle1) {
  if (h.LiteralCapacity > 256) return false;
  for (uint32_t c : h.LengthCapacity)
    if (c > 65) return false;
  if (oodle1) return h.MaxDistance <= 262143 && h.HighOffsetCapacity <= 256;
  return h.HighOffsetCapacity <= 65535;
}

// Copies a back-reference as if byte by byte, so an overlapping copy repeats the pattern. When
// the source lies at least eight bytes back, each piece reads only bytes already final: eight
// bytes at a time and a last eight that ends with the copy (rewriting some bytes with the same
// values), or two fours for a copy of four to seven. Nothing is written outside the copy.
// Inlined into the decoders' loops: a call there made them keep more of their state in memory.
__attribute__((always_inline)) inline void CopyMatch(uint8_t* out, uint32_t at, uint32_t distance, uint32_t length) {
  uint8_t* to = out + at;
  const uint8_t* from = to - distance;
  if (distance >= 8 && length >= 4) {
    if (length < 8) {
      std::memcpy(to, from, 4);
      std::memcpy(to + length - 4, from + length - 4, 4);
      return;
    }
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8) std::memcpy(to + i, from + i, 8);
    if (i < length) std::memcpy(to + length - 8, from + length - 8, 8);
    return;
  }
  // A nearer source repeats its pattern: each copy takes whole periods from the pattern's start,
  // as many as are already written (one, then two, four, ...), and reads only bytes written
  // before it.
  for (uint32_t done = 0; done < length;) {
    const uint32_t n = std::min(length - done, done + distance);
    std::memcpy(to + done, from, n);
    done += n;
  }
}

bool TokenFits(uint32_t produced, uint32_t length, uint32_t distance, uint32_t end) {
  return distance >= 1 && distance <= produced && length <= end - produced;
}

// ---------------------------------------------------------------- decoder models
// The models of a decode are made again for every block in the storage of the models before,
// and that storage is kept on each thread from one section to the next: a section's decode makes
// up to a few hundred models, and giving each its own storage again cost more than decoding a
// small section. Every model is set up in full before a block uses it, so nothing of an earlier
// section's decode reaches a later one.
struct Kind1Models {
  std::vector<EscapeModel> Lengths = std::vector<EscapeModel>(kLengthSymbols);
  EscapeModel Literal, LowOffset, HighOffset;
};

struct Kind2Models {
  std::vector<DeferredModel> Lengths = std::vector<DeferredModel>(kLengthSymbols), Mids;
  std::vector<int> MidsMadeIn;  // the block each middle-offset model was last made for (-1: none)
  DeferredModel Literals[4], LowOffset, HighOffset;
};

// Which of a block's length models have been made (one bit a symbol).
struct LengthModelsMade {
  uint64_t Bits[2] = {};
  // True the first time a symbol is asked for, when its model is still to be made.
  bool First(uint32_t symbol) {
    uint64_t& word = Bits[symbol >> 6];
    const uint64_t bit = uint64_t(1) << (symbol & 63);
    if (word & bit) return false;
    word |= bit;
    return true;
  }
};

// ---------------------------------------------------------------- kind 1 decoder

// One symbol of a model; a new one's value comes uniformly over `raw` values.
__attribute__((always_inline)) inline uint32_t DecodeKind1Symbol(EscapeModel& m, ArithmeticDecoder& dec, uint32_t raw) {
  int32_t v = coderdetail::DecodeEscapeSymbol(m, dec);
  if (v != kNewSymbol) return static_cast<uint32_t>(v);
  const uint32_t value = coderdetail::DecodeUniformValue(dec, raw);
  EscapeModelAddNew(m, static_cast<uint16_t>(value));
  return value;
}

// The decode, inlined whole into each build below, so the coder's state stays in registers.
__attribute__((always_inline)) inline bool Kind1Decode(bool byteReversed, uint32_t dataSize, uint8_t* stored,
                                                       const uint32_t ends[3], uint8_t* out) {
  if (dataSize < 36) return false;
  if (byteReversed) ReverseWords(stored, dataSize & ~3u);
  ArithmeticDecoder dec;
  ArithmeticDecoderStart(dec, stored + 36, stored + dataSize + 4);
  uint32_t produced = 0;
  thread_local Kind1Models models;
  std::vector<EscapeModel>& lengths = models.Lengths;
  EscapeModel &literal = models.Literal, &lowOffset = models.LowOffset, &highOffset = models.HighOffset;
  for (int b = 0; b < 3; ++b) {
    BlockHeader h = ParseHeader(stored + 12 * b, false);
    if (!HeaderWithinLimits(h, false)) return false;
    const uint32_t end = ends[b];
    // As for kind 2: no model of a block keeps more slots than the block has bytes.
    const uint32_t room = end > produced ? end - produced : 0;
    uint32_t lowAlphabet = std::min(h.MaxDistance, 4u);
    EscapeModelInit(literal, static_cast<uint16_t>(h.LiteralCapacity), 0, room);
    // The length models follow the previous token's symbol; each is made as the block first
    // uses it (a model is fresh until its first symbol, so the decode is the same).
    LengthModelsMade made;
    auto lengthModel = [&](uint32_t symbol) {
      if (__builtin_expect(made.First(symbol), 0))
        EscapeModelInit(lengths[symbol], static_cast<uint16_t>(h.LengthCapacity[LengthGroup(symbol)]), 0, room);
      return &lengths[symbol];
    };
    EscapeModelInit(lowOffset, static_cast<uint16_t>(lowAlphabet), 0, room);
    EscapeModelInit(highOffset, static_cast<uint16_t>(h.HighOffsetCapacity), 0, room);
    if (produced >= end) continue;
    // One model decode serves every symbol of a token, in turn: the token's length, then its
    // literal or the two parts of its distance.
    enum Step { kLength, kLiteral, kLow, kHigh };
    Step step = kLength;
    uint32_t previous = 0, blockBytes = 0, n = 0, low = 0;
    EscapeModel* model = lengthModel(0);
    uint32_t raw = kLengthSymbols;
    for (;;) {
      const uint32_t value = DecodeKind1Symbol(*model, dec, raw);
      if (step == kLength) {
        if (value >= kLengthSymbols) return false;
        previous = value;
        if (value == 0) {
          step = kLiteral;
          model = &literal;
          raw = h.LiteralAlphabet;
        } else {
          n = TokenLength(value);
          step = kLow;
          model = &lowOffset;
          raw = lowAlphabet;
        }
        continue;
      }
      if (step == kLow) {
        low = value;
        step = kHigh;
        model = &highOffset;
        raw = (std::min(h.MaxDistance, blockBytes) >> 2) + 1;
        continue;
      }
      if (step == kLiteral) {
        out[produced++] = static_cast<uint8_t>(value);
        ++blockBytes;
      } else {
        blockBytes += n;
        const uint32_t distance = low + 1 + 4 * value;
        if (!TokenFits(produced, n, distance, end)) return false;
        CopyMatch(out, produced, distance, n);
        produced += n;
      }
      if (dec.Corrupt || dec.Overrun) return false;
      if (produced >= end) break;
      step = kLength;
      model = lengthModel(previous);
      raw = kLengthSymbols;
    }
  }
  return true;
}

// The decode built for any processor of the architecture, and for x86-64 ones with the BMI1,
// BMI2 and LZCNT instructions (as the model decode is: the narrowing after each symbol is mostly
// shifts by variable counts and leading-zero counts). Both give the same results.
bool Oodle0DecompressBaseline(bool byteReversed, uint32_t dataSize, uint8_t* stored, const uint32_t ends[3],
                              uint8_t* out) {
  return Kind1Decode(byteReversed, dataSize, stored, ends, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("bmi,bmi2,lzcnt"))) bool Oodle0DecompressBmi(bool byteReversed, uint32_t dataSize,
                                                                   uint8_t* stored, const uint32_t ends[3],
                                                                   uint8_t* out) {
  return Kind1Decode(byteReversed, dataSize, stored, ends, out);
}
#endif

bool Oodle0Decompress(bool byteReversed, uint32_t dataSize, uint8_t* stored, const uint32_t ends[3], uint8_t* out) {
  [[maybe_unused]] const bool bmi = coderdetail::PrepareEscapeDecodeOnce();
#if defined(__x86_64__) && defined(__GNUC__)
  if (bmi) return Oodle0DecompressBmi(byteReversed, dataSize, stored, ends, out);
#endif
  return Oodle0DecompressBaseline(byteReversed, dataSize, stored, ends, out);
}

// ---------------------------------------------------------------- kind 2 decoder

bool Oodle1Decompress(bool byteReversed, uint32_t dataSize, uint8_t* stored, const uint32_t ends[3], uint8_t* out) {
  if (dataSize < 36) return false;
  for (uint32_t i = dataSize; i & 3; ++i) stored[i] = 0;
  if (byteReversed) ReverseWords(stored, 36);
  RangeDecoder dec;
  StartRangeDecoder(dec, stored + 36, stored + dataSize + 4);
  uint32_t produced = 0;
  thread_local Kind2Models models;
  std::vector<DeferredModel>& lengths = models.Lengths;
  std::vector<DeferredModel>& mids = models.Mids;
  std::vector<int>& midsMadeIn = models.MidsMadeIn;
  DeferredModel(&literals)[4] = models.Literals;
  DeferredModel &lowOffset = models.LowOffset, &highOffset = models.HighOffset;
  for (int b = 0; b < 3; ++b) {
    BlockHeader h = ParseHeader(stored + 12 * b, true);
    if (!HeaderWithinLimits(h, true)) return false;
    const uint32_t end = ends[b];
    // Each step of a block produces at least one byte and takes at most one new symbol into each
    // model, so no model of the block keeps more slots than the block has bytes (a short block of
    // a large header costs no storage for symbols it cannot reach).
    const uint32_t room = end > produced ? end - produced : 0;
    uint32_t lowAlphabet = std::min(h.MaxDistance + 1, 4u);
    uint32_t midAlphabet = std::min((h.MaxDistance >> 2) + 1, 256u);
    uint32_t highModels = (h.MaxDistance >> 10) + 1;
    for (auto& m : literals)
      DeferredModelInit(m, h.LiteralAlphabet - 1, static_cast<uint16_t>(h.LiteralCapacity), false, room);
    LengthModelsMade made;  // as for kind 1: each length model is made as the block first uses it
    auto lengthModel = [&](uint32_t symbol) -> DeferredModel& {
      if (made.First(symbol))
        DeferredModelInit(lengths[symbol], 64, static_cast<uint16_t>(h.LengthCapacity[LengthGroup(symbol)]), false, room);
      return lengths[symbol];
    };
    DeferredModelInit(lowOffset, lowAlphabet - 1, static_cast<uint16_t>(lowAlphabet), false, room);
    DeferredModelInit(highOffset, highModels - 1, static_cast<uint16_t>(h.HighOffsetCapacity), false, room);
    // The middle-offset models (up to 256) are made as a block first uses each one; models past
    // the block's count stay for a later section.
    if (mids.size() < highModels) mids.resize(highModels);
    midsMadeIn.assign(highModels, -1);
    uint32_t previous = 0, blockBytes = 0;
    while (produced < end) {
      uint32_t symbol = DecodeModelSymbol(lengthModel(previous), dec, kLengthSymbols);
      if (symbol >= kLengthSymbols) return false;
      previous = symbol;
      if (symbol == 0) {
        out[produced] = static_cast<uint8_t>(DecodeModelSymbol(literals[produced & 3], dec, h.LiteralAlphabet));
        ++produced;
        ++blockBytes;
      } else {
        uint32_t n = TokenLength(symbol);
        uint32_t a = std::min(h.MaxDistance, blockBytes);
        uint32_t low = DecodeModelSymbol(lowOffset, dec, lowAlphabet);
        uint32_t high = DecodeModelSymbol(highOffset, dec, (a >> 10) + 1);
        if (high >= highModels) return false;
        if (midsMadeIn[high] != b) {
          DeferredModelInit(mids[high], midAlphabet - 1, static_cast<uint16_t>(midAlphabet), false, room);
          midsMadeIn[high] = b;
        }
        uint32_t mid = DecodeModelSymbol(mids[high], dec, a < 1024 ? (a >> 2) + 1 : 256);
        blockBytes += n;
        uint32_t distance = low + 1 + 4 * mid + 1024 * high;
        if (!TokenFits(produced, n, distance, end)) return false;
        CopyMatch(out, produced, distance, n);
        produced += n;
      }
      if (dec.Corrupt || dec.Overrun) return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------- encoders

struct Token {
  uint32_t Symbol;
  uint32_t Distance;
  uint8_t Literal;
};

uint32_t SymbolForLength(uint32_t length) {
  if (length >= 512) return 64;
  if (length >= 256) return 63;
  if (length >= 192) return 62;
  if (length >= 128) return 61;
  if (length >= 61) return 60;
  return length - 1;
}

// Greedy LZ77 over one block: matches stay inside the block and within the window.
std::vector<Token> Tokenize(const uint8_t* data, uint32_t start, uint32_t end, uint32_t window) {
  std::vector<Token> tokens;
  constexpr uint32_t kHashBits = 16;
  std::vector<int64_t> head(1u << kHashBits, -1);
  std::vector<int64_t> prev(end - start, -1);
  auto hashAt = [&](uint32_t p) {
    uint32_t v = data[p] | data[p + 1] << 8 | data[p + 2] << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
  };
  auto insert = [&](uint32_t p) {
    if (p + 3 > end) return;
    uint32_t h = hashAt(p);
    prev[p - start] = head[h];
    head[h] = p;
  };
  uint32_t p = start;
  while (p < end) {
    uint32_t bestLength = 0, bestDistance = 0;
    if (p + 3 <= end) {
      uint32_t limit = std::min(window, p - start);
      uint32_t maxLength = std::min<uint32_t>(512, end - p);
      int64_t q = head[hashAt(p)];
      for (int steps = 0; q >= 0 && steps < 48; ++steps, q = prev[q - start]) {
        uint32_t distance = p - static_cast<uint32_t>(q);
        if (distance > limit) break;
        uint32_t length = 0;
        while (length < maxLength && data[q + length] == data[p + length]) ++length;
        if (length > bestLength) {
          bestLength = length;
          bestDistance = distance;
          if (length == maxLength) break;
        }
      }
    }
    if (bestLength >= 2) {
      uint32_t symbol = SymbolForLength(bestLength);
      uint32_t length = TokenLength(symbol);
      tokens.push_back({symbol, bestDistance, 0});
      for (uint32_t i = 0; i < length; ++i) insert(p + i);
      p += length;
    } else {
      tokens.push_back({0, 0, data[p]});
      insert(p);
      ++p;
    }
  }
  return tokens;
}

// Capacities the block header must announce for its tokens.
BlockHeader PlanHeader(const std::vector<Token>& tokens, bool oodle1) {
  BlockHeader h{};
  h.LiteralAlphabet = 256;
  std::vector<uint8_t> literalSeen(4 * 256, 0), lengthSeen(kLengthSymbols * kLengthSymbols, 0);
  std::vector<uint8_t> highSeen(1u << 16, 0);
  uint32_t literalCount[4] = {}, lengthCount[kLengthSymbols] = {}, highCount = 0;
  uint32_t previous = 0, position = 0;
  for (const Token& t : tokens) {
    uint32_t& seen = lengthCount[previous];
    if (!lengthSeen[previous * kLengthSymbols + t.Symbol]) ++seen;
    lengthSeen[previous * kLengthSymbols + t.Symbol] = 1;
    previous = t.Symbol;
    if (t.Symbol == 0) {
      uint32_t model = oodle1 ? position & 3 : 0;
      if (!literalSeen[model * 256 + t.Literal]) ++literalCount[model];
      literalSeen[model * 256 + t.Literal] = 1;
      ++position;
    } else {
      h.MaxDistance = std::max(h.MaxDistance, t.Distance);
      uint32_t high = oodle1 ? (t.Distance - 1) >> 10 : (t.Distance - 1) >> 2;
      if (!highSeen[high]) ++highCount;
      highSeen[high] = 1;
      position += TokenLength(t.Symbol);
    }
  }
  h.LiteralCapacity = *std::max_element(literalCount, literalCount + 4);
  for (uint32_t i = 0; i < kLengthSymbols; ++i)
    h.LengthCapacity[LengthGroup(i)] = std::max(h.LengthCapacity[LengthGroup(i)], lengthCount[i]);
  h.HighOffsetCapacity = oodle1 ? std::max(highCount, 1u) : highCount;
  return h;
}

}  // namespace

uint32_t CompressionPadding(uint32_t kind) { return kind == 1 || kind == 2 ? 4 : 0; }

bool DecompressData(uint32_t kind, bool byteReversed, uint32_t dataSize, uint8_t* stored, uint32_t wordBlockEnd,
                    uint32_t halfwordBlockEnd, uint32_t expandedSize, uint8_t* destination) {
  const uint32_t ends[3] = {wordBlockEnd, halfwordBlockEnd, expandedSize};
  // The block stops are end offsets: a block whose end does not pass what earlier blocks produced
  // decodes nothing, but no stop may lie beyond the section memory.
  const bool endsFit = wordBlockEnd <= expandedSize && halfwordBlockEnd <= expandedSize;
  switch (kind) {
    case 0:
      if (dataSize && expandedSize) std::memcpy(destination, stored, std::min(dataSize, expandedSize));
      return true;
    case 1:
      return endsFit && Oodle0Decompress(byteReversed, dataSize, stored, ends, destination);
    case 2:
      return endsFit && Oodle1Decompress(byteReversed, dataSize, stored, ends, destination);
    default:
      GR2_LOG(LogError, LogCompressor, "Unrecognized compression type %d", int(kind));
      return false;
  }
}

std::vector<uint8_t> Oodle0Compress(const uint8_t* data, uint32_t wordBlockEnd, uint32_t halfwordBlockEnd,
                                    uint32_t expandedSize) {
  const uint32_t ends[3] = {wordBlockEnd, halfwordBlockEnd, expandedSize};
  std::vector<uint32_t> words(9, 0);
  ArithmeticEncoder enc;
  ArithmeticEncoderStart(enc, words);
  std::vector<EscapeModel> lengths(kLengthSymbols);
  EscapeModel literal, lowOffset, highOffset;
  uint32_t start = 0;
  for (int b = 0; b < 3; ++b) {
    uint32_t end = std::max(ends[b], start);
    std::vector<Token> tokens = Tokenize(data, start, end, 65535);
    BlockHeader h = PlanHeader(tokens, false);
    WriteHeader(reinterpret_cast<uint8_t*>(words.data()) + 12 * b, h, false);
    uint32_t lowAlphabet = std::min(h.MaxDistance, 4u);
    EscapeModelInit(literal, static_cast<uint16_t>(h.LiteralCapacity), 256);
    for (uint32_t i = 0; i < kLengthSymbols; ++i)
      EscapeModelInit(lengths[i], static_cast<uint16_t>(h.LengthCapacity[LengthGroup(i)]), kLengthSymbols);
    EscapeModelInit(lowOffset, static_cast<uint16_t>(lowAlphabet), 4);
    EscapeModelInit(highOffset, static_cast<uint16_t>(h.HighOffsetCapacity), (h.MaxDistance >> 2) + 1);
    auto encode = [&](EscapeModel& m, uint32_t value, uint32_t raw) {
      if (!EscapeModelEncode(m, enc, static_cast<uint16_t>(value))) {
        ArithmeticEncodeUniform(enc, value, raw);
        EscapeModelAddNew(m, static_cast<uint16_t>(value));
      }
    };
    uint32_t previous = 0, blockBytes = 0;
    for (const Token& t : tokens) {
      encode(lengths[previous], t.Symbol, kLengthSymbols);
      previous = t.Symbol;
      if (t.Symbol == 0) {
        encode(literal, t.Literal, h.LiteralAlphabet);
        ++blockBytes;
      } else {
        encode(lowOffset, (t.Distance - 1) & 3, lowAlphabet);
        encode(highOffset, (t.Distance - 1) >> 2, (std::min(h.MaxDistance, blockBytes) >> 2) + 1);
        blockBytes += TokenLength(t.Symbol);
      }
    }
    start = end;
  }
  ArithmeticEncoderFinish(enc);
  std::vector<uint8_t> out(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i) Store32(out.data() + 4 * i, words[i]);
  return out;
}

std::vector<uint8_t> Oodle1Compress(const uint8_t* data, uint32_t wordBlockEnd, uint32_t halfwordBlockEnd,
                                    uint32_t expandedSize) {
  const uint32_t ends[3] = {wordBlockEnd, halfwordBlockEnd, expandedSize};
  std::vector<uint8_t> out(36, 0), stream;
  RangeEncoder enc;
  StartRangeEncoder(enc, stream);
  std::vector<DeferredModel> lengths(kLengthSymbols), mids;
  DeferredModel literals[4], lowOffset, highOffset;
  uint32_t start = 0;
  for (int b = 0; b < 3; ++b) {
    uint32_t end = std::max(ends[b], start);
    std::vector<Token> tokens = Tokenize(data, start, end, 262143);
    BlockHeader h = PlanHeader(tokens, true);
    WriteHeader(out.data() + 12 * b, h, true);
    uint32_t lowAlphabet = std::min(h.MaxDistance + 1, 4u);
    uint32_t midAlphabet = std::min((h.MaxDistance >> 2) + 1, 256u);
    uint32_t highModels = (h.MaxDistance >> 10) + 1;
    for (auto& m : literals) DeferredModelInit(m, h.LiteralAlphabet - 1, static_cast<uint16_t>(h.LiteralCapacity), true);
    for (uint32_t i = 0; i < kLengthSymbols; ++i)
      DeferredModelInit(lengths[i], 64, static_cast<uint16_t>(h.LengthCapacity[LengthGroup(i)]), true);
    DeferredModelInit(lowOffset, lowAlphabet - 1, static_cast<uint16_t>(lowAlphabet), true);
    DeferredModelInit(highOffset, highModels - 1, static_cast<uint16_t>(h.HighOffsetCapacity), true);
    mids.assign(highModels, {});
    for (auto& m : mids) DeferredModelInit(m, midAlphabet - 1, static_cast<uint16_t>(midAlphabet), true);
    uint32_t previous = 0, blockBytes = 0, position = start;
    for (const Token& t : tokens) {
      EncodeModelSymbol(lengths[previous], enc, static_cast<uint16_t>(t.Symbol), kLengthSymbols);
      previous = t.Symbol;
      if (t.Symbol == 0) {
        EncodeModelSymbol(literals[position & 3], enc, t.Literal, h.LiteralAlphabet);
        ++blockBytes;
        ++position;
      } else {
        uint32_t a = std::min(h.MaxDistance, blockBytes);
        uint32_t d = t.Distance - 1;
        uint32_t high = d >> 10;
        EncodeModelSymbol(lowOffset, enc, static_cast<uint16_t>(d & 3), lowAlphabet);
        EncodeModelSymbol(highOffset, enc, static_cast<uint16_t>(high), (a >> 10) + 1);
        EncodeModelSymbol(mids[high], enc, static_cast<uint16_t>((d >> 2) & 255), a < 1024 ? (a >> 2) + 1 : 256);
        blockBytes += TokenLength(t.Symbol);
        position += TokenLength(t.Symbol);
      }
    }
    start = end;
  }
  FinishRangeEncoder(enc);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

}  // namespace gr2
