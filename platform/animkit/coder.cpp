#include "platform/animkit/coder.h"

#include <algorithm>
#include <array>

#include "platform/animkit/escapedecode.h"
#include "platform/animkit/kept.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

namespace gr2 {

// The decoding side of the arithmetic coder and its escape model (escapedecode.h).
using namespace coderdetail;

// ---------------------------------------------------------------- range encoder

namespace {
constexpr uint32_t kRangeTop = 0x80000000u;
constexpr uint32_t kRangeBottom = 0x800000u;

void PutByte(RangeEncoder& e, uint8_t b) {
  e.Out->push_back(b);
  e.HaveLast = true;
}

void CarryIntoLast(RangeEncoder& e) {
  if (e.HaveLast) ++e.Out->back();
}

void EncoderNormalise(RangeEncoder& e) {
  while (e.Range <= kRangeBottom) {
    if (e.Low < 0x7F800000u) {
      for (; e.Pending; --e.Pending) PutByte(e, 0xFF);
      PutByte(e, static_cast<uint8_t>(e.Low >> 23));
    } else if (e.Low >= 0x80000000u) {
      CarryIntoLast(e);
      for (; e.Pending; --e.Pending) PutByte(e, 0x00);
      PutByte(e, static_cast<uint8_t>(e.Low >> 23));
    } else {
      ++e.Pending;
    }
    e.Range <<= 8;
    e.Low = (e.Low << 8) & 0x7FFFFFFFu;
  }
}

void EncodeWithUnit(RangeEncoder& e, uint32_t unit, uint32_t cum, uint32_t freq, uint32_t total) {
  uint32_t t = unit * cum;
  e.Range = (cum + freq < total) ? unit * freq : e.Range - t;
  e.Low += t;
}
}  // namespace

void StartRangeEncoder(RangeEncoder& e, std::vector<uint8_t>& out) {
  e.Low = 0;
  e.Range = kRangeTop;
  e.Out = &out;
  e.Pending = 0;
  e.HaveLast = false;
}

void EncodeWithTotal(RangeEncoder& e, uint32_t cum, uint32_t freq, uint32_t total) {
  EncoderNormalise(e);
  EncodeWithUnit(e, e.Range / total, cum, freq, total);
}

void EncodeWithShift(RangeEncoder& e, uint32_t cum, uint32_t freq, uint32_t shift, uint32_t total) {
  EncoderNormalise(e);
  EncodeWithUnit(e, e.Range >> shift, cum, freq, total);
}

void EncodeUniformShift(RangeEncoder& e, uint32_t value, uint32_t shift, uint32_t count) {
  EncoderNormalise(e);
  EncodeWithUnit(e, e.Range >> shift, value, 1, count);
}

void EncodeUniform(RangeEncoder& e, uint32_t value, uint32_t count) {
  EncoderNormalise(e);
  EncodeWithUnit(e, e.Range / count, value, 1, count);
}

void FinishRangeEncoder(RangeEncoder& e) {
  EncoderNormalise(e);
  if (e.Low >= 0x80000000u) {
    CarryIntoLast(e);
    for (; e.Pending; --e.Pending) PutByte(e, 0x00);
  } else {
    for (; e.Pending; --e.Pending) PutByte(e, 0xFF);
  }
  PutByte(e, static_cast<uint8_t>(e.Low >> 23));
  PutByte(e, static_cast<uint8_t>(e.Low >> 15));
  PutByte(e, static_cast<uint8_t>(e.Low >> 7));
  PutByte(e, static_cast<uint8_t>(e.Low << 1));
}

uint32_t RangeEncodedBits(const RangeEncoder& e) { return static_cast<uint32_t>(e.Out->size() * 8); }

// ---------------------------------------------------------------- range decoder

namespace {
uint8_t NextByte(RangeDecoder& d) {
  if (d.In < d.End) return *d.In++;
  d.Overrun = true;
  return 0;
}

void TakeByte(RangeDecoder& d, uint32_t n) {
  d.Low = (d.Low << 8) | (d.LastBit << 7) | (n >> 1);
  d.LastBit = n & 1;
  d.Range <<= 8;
}

// A range of at least 1 renormalises within three bytes; while three remain they are taken
// without a bound check each.
__attribute__((always_inline)) inline void DecoderNormalise(RangeDecoder& d) {
  if (d.Range > kRangeBottom) return;
  if (d.Range != 0 && d.End - d.In >= 3) {
    do TakeByte(d, *d.In++);
    while (d.Range <= kRangeBottom);
    return;
  }
  while (d.Range <= kRangeBottom) TakeByte(d, NextByte(d));
}

uint32_t SafeUnit(RangeDecoder& d, uint32_t unit) {
  if (unit == 0) {
    d.Corrupt = true;
    return 1;
  }
  return unit;
}

// The split and update of a shift-based decode, inlined into the model decoder (one symbol per
// call of it) as well as serving the exported calls.
__attribute__((always_inline)) inline uint32_t ShiftDecode(RangeDecoder& d, uint32_t shift, uint32_t total) {
  DecoderNormalise(d);
  d.Unit = SafeUnit(d, d.Range >> shift);
  uint32_t v = d.Low / d.Unit;
  return v >= total ? total - 1 : v;
}

__attribute__((always_inline)) inline void UpdateDecode(RangeDecoder& d, uint32_t cum, uint32_t freq, uint32_t total) {
  uint32_t t = d.Unit * cum;
  d.Low -= t;
  d.Range = (cum + freq < total) ? d.Unit * freq : d.Range - t;
}

uint32_t DecodeSplit(RangeDecoder& d, uint32_t unit, uint32_t count) {
  unit = SafeUnit(d, unit);
  uint32_t v = d.Low / unit;
  if (v >= count) v = count - 1;
  d.Low -= v * unit;
  d.Range = (v + 1 < count) ? unit : d.Range - v * unit;
  return v;
}
}  // namespace

void StartRangeDecoder(RangeDecoder& d, const uint8_t* stream, const uint8_t* end) {
  d.In = stream;
  d.End = end;
  d.Overrun = false;
  d.Corrupt = false;
  uint32_t b = NextByte(d);
  d.Low = b >> 1;
  d.Range = 0x80;
  d.LastBit = b & 1;
  d.Unit = 0;
}

uint32_t DecodeWithTotal(RangeDecoder& d, uint32_t total) {
  DecoderNormalise(d);
  if (total == 0) {
    d.Corrupt = true;
    total = 1;
  }
  d.Unit = SafeUnit(d, d.Range / total);
  uint32_t v = d.Low / d.Unit;
  return v >= total ? total - 1 : v;
}

uint32_t DecodeWithShift(RangeDecoder& d, uint32_t shift, uint32_t total) { return ShiftDecode(d, shift, total); }

void DecodeUpdate(RangeDecoder& d, uint32_t cum, uint32_t freq, uint32_t total) { UpdateDecode(d, cum, freq, total); }

uint32_t DecodeUniformShift(RangeDecoder& d, uint32_t shift, uint32_t count) {
  DecoderNormalise(d);
  if (count == 0) {
    d.Corrupt = true;
    return 0;
  }
  return DecodeSplit(d, d.Range >> shift, count);
}

uint32_t DecodeUniform(RangeDecoder& d, uint32_t count) {
  DecoderNormalise(d);
  if (count == 0) {
    d.Corrupt = true;
    return 0;
  }
  return DecodeSplit(d, d.Range / count, count);
}

// ---------------------------------------------------------------- CRC-32

namespace {
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();
}  // namespace

uint32_t Crc32Start() { return 0xFFFFFFFFu; }

uint32_t Crc32Update(uint32_t state, std::size_t length, const void* bytes) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  for (std::size_t i = 0; i < length; ++i) state = (state >> 8) ^ kCrcTable[(state ^ p[i]) & 0xFF];
  return state;
}

uint32_t Crc32Finish(uint32_t state) { return ~state; }

uint32_t Crc32(const void* bytes, std::size_t length) {
  return Crc32Finish(Crc32Update(Crc32Start(), length, bytes));
}

// ---------------------------------------------------------------- deferred-summation model

void DeferredModelInit(DeferredModel& m, uint32_t largestValue, uint16_t capacity, bool forEncoding,
                       uint32_t storageLimit) {
  // Slots (and table entries) past those the model's storage last held are as a fresh model has them.
  const uint32_t reached = std::max(m.Reached, m.SymbolCount);
  m.Capacity = capacity;
  m.LargestValue = largestValue;
  m.SymbolCount = 0;
  m.TableCount = 0;
  m.Reached = 0;
  uint32_t slots = std::min<uint32_t>(capacity, storageLimit);
  RefillKept<uint16_t>(m.Counts, slots + 1u, 0, reached + 1u);
  RefillKept<uint16_t>(m.Values, slots + 1u, 0, reached + 1u);
  RefillKept<uint16_t>(m.Table, slots + 7u, 0xC000, reached + 2u);
  m.Counts[0] = 4;
  m.Total = 4;
  m.RebuildAt = 8;
  m.Interval = 4;
  uint32_t limit = std::clamp<uint64_t>(uint64_t(32) * largestValue, 256, 15160);
  m.RescaleLimit = static_cast<uint16_t>(limit);
  // The lower bound of 128 wins over the upper bound (a model of largest value 3 gets 128).
  uint64_t interval = std::min<uint64_t>(uint64_t(2) * largestValue, limit / 2 - 32);
  m.MaxInterval = static_cast<uint16_t>(std::max<uint64_t>(interval, 128));
  m.Table[0] = 0x8000;
  m.Table[1] = 0xC000;
  std::fill(std::begin(m.SlotStart), std::end(m.SlotStart), uint16_t(0));
  if (forEncoding)
    RefillKept<int32_t>(m.SlotOf, size_t(largestValue) + 1, -1);
  else
    RefillKept<int32_t>(m.SlotOf, 0, 0);
}

namespace {
void Rescale(DeferredModel& m) {
  m.Reached = std::max(m.Reached, m.SymbolCount);
  m.Counts[0] >>= 1;
  const uint32_t bestSlot = HalveSymbolCounts(m);
  const uint32_t n = m.SymbolCount;
  uint16_t total = m.Counts[0];
  for (uint32_t i = 1; i <= n; ++i) total = static_cast<uint16_t>(total + m.Counts[i]);
  m.Total = total;
  if (bestSlot > 0 && bestSlot != n) {
    std::swap(m.Counts[n], m.Counts[bestSlot]);
    std::swap(m.Values[n], m.Values[bestSlot]);
    if (!m.SlotOf.empty()) {
      m.SlotOf[m.Values[n]] = static_cast<int32_t>(n);
      m.SlotOf[m.Values[bestSlot]] = static_cast<int32_t>(bestSlot);
    }
  }
  if (n != m.Capacity && m.Counts[0] == 0) {
    m.Counts[0] = 1;
    ++m.Total;
  }
}

void Rebuild(DeferredModel& m, bool& corrupt) {
  uint32_t total = m.Total;
  if (total == 0) {
    corrupt = true;
    total = 1;
  }
  uint32_t scale = 0x20000u / total;
  uint32_t n = m.SymbolCount;
  uint16_t* table = m.Table.data();
  const uint16_t* counts = m.Counts.data();
  table[0] = 0x8000;
  uint32_t c = 0;
#if defined(__SSE2__)
  // Eight entries a step: each count's scaled step (count * scale / 8, kept to 16 bits as the sum
  // below keeps it) from the 16-bit halves of the 32-bit product, then the running sum within the
  // eight and on from the entry before them. The sums wrap at 16 bits as the entries do one by one.
  if (scale <= 0xFFFFu) {
    const __m128i by = _mm_set1_epi16(static_cast<int16_t>(scale));
    __m128i before = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    for (; c + 8 <= n + 1; c += 8) {
      const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + c));
      __m128i step = _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epu16(k, by), 13), _mm_srli_epi16(_mm_mullo_epi16(k, by), 3));
      step = _mm_add_epi16(step, _mm_slli_si128(step, 2));
      step = _mm_add_epi16(step, _mm_slli_si128(step, 4));
      step = _mm_add_epi16(step, _mm_slli_si128(step, 8));
      step = _mm_add_epi16(step, before);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(table + c + 1), step);
      const __m128i last = _mm_shufflehi_epi16(step, 0xFF);
      before = _mm_unpackhi_epi64(last, last);
    }
  }
#endif
  for (; c <= n; ++c) table[c + 1] = static_cast<uint16_t>(table[c] + (counts[c] * scale) / 8);
  table[n + 1] = 0xC000;
  // Every entry past the last table's top (TableCount + 1) is still 0xC000 from the model's start
  // or an earlier rebuild: only the entries the last table used beyond this one's top are reset.
  const uint32_t usedEnd = std::min<uint32_t>(uint32_t(m.TableCount) + 2u, uint32_t(m.Table.size()));
  for (uint32_t e = n + 2; e < usedEnd; ++e) table[e] = 0xC000;
  if (2u * m.Interval <= m.MaxInterval) {
    m.Interval = static_cast<uint16_t>(m.Interval * 2);
    m.RebuildAt = static_cast<uint16_t>(m.Total + m.Interval);
  } else {
    m.RebuildAt = static_cast<uint16_t>(m.Total + m.MaxInterval);
  }
  m.TableCount = static_cast<uint16_t>(n);
  // The slot of each span's start: the number of slot ends (t[1] to t[n]) at or below it, as the
  // table rises from 0x8000. Each end is counted at the first span start it does not pass, then
  // the counts are summed over the spans: no branch depends on the counts.
  uint16_t ends[65] = {};
  for (uint32_t e = 1; e <= n; ++e) ++ends[std::min((uint32_t(table[e]) - 0x8000u + 255u) >> 8, 64u)];
  uint32_t run = 0;
  for (uint32_t b = 0; b <= 64; ++b) {
    run += ends[b];
    m.SlotStart[b] = static_cast<uint16_t>(run);
  }
}

__attribute__((noinline)) void RescaleAndRebuild(DeferredModel& m, bool& corrupt) {
  if (m.RebuildAt >= m.RescaleLimit) Rescale(m);
  Rebuild(m, corrupt);
}

inline void MaybeRebuild(DeferredModel& m, bool& corrupt) {
  if (__builtin_expect(m.Total >= m.RebuildAt, 0)) RescaleAndRebuild(m, corrupt);
}

// The slot whose table interval holds d (0x8000 to 0xBFFF): the last c in [0, m] with
// t[c] <= d. The table rises from t[0] = 0x8000 (never above d) and never falls (its steps are
// scaled counts that sum to at most 0x4000), so the slot lies between those of the starts of
// d's span and of the next span; halving that range without branches finds the same slot as a
// textbook search over the whole table, in a few steps and without its mispredicted jumps.
inline uint32_t FindTableSlot(const DeferredModel& m, uint32_t d) {
  const uint16_t* t = m.Table.data();
  const uint32_t span = (d - 0x8000u) >> 8;
  uint32_t base = m.SlotStart[span], len = m.SlotStart[span + 1] - base + 1u;
  while (len > 1) {
    uint32_t half = len >> 1;
    base = t[base + half] <= d ? base + half : base;
    len -= half;
  }
  return base;
}

// Announces a new symbol in the next slot; false when the model is already full.
bool AddNewSlot(DeferredModel& m) {
  if (m.SymbolCount >= m.Capacity || m.SymbolCount + 1u >= m.Counts.size()) return false;
  ++m.SymbolCount;
  m.Counts[m.SymbolCount] = static_cast<uint16_t>(m.Counts[m.SymbolCount] + 2);
  m.Total = static_cast<uint16_t>(m.Total + 2);
  if (m.SymbolCount == m.Capacity) {
    m.Total = static_cast<uint16_t>(m.Total - m.Counts[0]);
    m.Counts[0] = 0;
  }
  return true;
}
}  // namespace

namespace {
// The escape branch of a model decode: an older symbol not yet in the table, or a new one.
__attribute__((noinline)) int32_t DecodeEscaped(DeferredModel& m, RangeDecoder& d) {
  if (m.SymbolCount != m.TableCount) {
    if (DecodeUniformShift(d, 1, 2)) {
      uint32_t slot = m.TableCount + 1 + DecodeUniform(d, m.SymbolCount - m.TableCount);
      m.Counts[slot] = static_cast<uint16_t>(m.Counts[slot] + 2);
      m.Total = static_cast<uint16_t>(m.Total + 2);
      return m.Values[slot];
    }
  }
  if (!AddNewSlot(m)) {
    d.Corrupt = true;
    return 0;
  }
  return kNewSymbol;
}

__attribute__((always_inline)) inline int32_t ModelDecode(DeferredModel& m, RangeDecoder& d) {
  MaybeRebuild(m, d.Corrupt);
  uint32_t v = ShiftDecode(d, 14, 0x4000) + 0x8000;
  uint32_t c = FindTableSlot(m, v);
  uint32_t lo = m.Table[c], hi = m.Table[c + 1];
  UpdateDecode(d, lo - 0x8000, hi - lo, 0x4000);
  ++m.Counts[c];
  ++m.Total;
  if (__builtin_expect(c > 0, 1)) return m.Values[c];
  return DecodeEscaped(m, d);
}
}  // namespace

int32_t DeferredModelDecode(DeferredModel& m, RangeDecoder& d) { return ModelDecode(m, d); }

void DeferredModelAddNew(DeferredModel& m, uint16_t value) {
  uint32_t n = m.SymbolCount;
  if (n == 0) return;
  m.Values[n] = value;
  if (!m.SlotOf.empty() && value < m.SlotOf.size()) m.SlotOf[value] = static_cast<int32_t>(n);
}

bool DeferredModelEncode(DeferredModel& m, RangeEncoder& e, uint16_t value) {
  bool corrupt = false;
  MaybeRebuild(m, corrupt);
  int32_t slot = value < m.SlotOf.size() ? m.SlotOf[value] : -1;
  if (slot >= 1 && slot <= m.TableCount) {
    uint32_t lo = m.Table[slot], hi = m.Table[slot + 1];
    EncodeWithShift(e, lo - 0x8000, hi - lo, 14, 0x4000);
    ++m.Counts[slot];
    ++m.Total;
    return true;
  }
  EncodeWithShift(e, 0, m.Table[1] - m.Table[0], 14, 0x4000);
  ++m.Counts[0];
  ++m.Total;
  if (m.SymbolCount != m.TableCount) {
    if (slot > m.TableCount) {
      EncodeUniformShift(e, 1, 1, 2);
      EncodeUniform(e, slot - m.TableCount - 1, m.SymbolCount - m.TableCount);
      m.Counts[slot] = static_cast<uint16_t>(m.Counts[slot] + 2);
      m.Total = static_cast<uint16_t>(m.Total + 2);
      return true;
    }
    EncodeUniformShift(e, 0, 1, 2);
  }
  AddNewSlot(m);
  return false;
}

uint32_t DecodeModelSymbol(DeferredModel& m, RangeDecoder& d, uint32_t rawAlphabet) {
  int32_t v = ModelDecode(m, d);
  if (v != kNewSymbol) return static_cast<uint32_t>(v);
  uint32_t value = DecodeUniform(d, rawAlphabet);
  DeferredModelAddNew(m, static_cast<uint16_t>(value));
  return value;
}

void EncodeModelSymbol(DeferredModel& m, RangeEncoder& e, uint16_t value, uint32_t rawAlphabet) {
  if (!DeferredModelEncode(m, e, value)) {
    EncodeUniform(e, value, rawAlphabet);
    DeferredModelAddNew(m, value);
  }
}

// ---------------------------------------------------------------- arithmetic decoder


void ArithmeticDecoderStart(ArithmeticDecoder& d, const uint8_t* words, const uint8_t* end) {
  d.Next = words;
  d.End = end;
  d.Overrun = false;
  d.Corrupt = false;
  d.Window = 0;
  d.Avail = 0;
  d.Offset = TakeBits(d, 31);  // Low is 0
  d.Low = 0;
  d.High = 0x7FFFFFFF;
}

void ArithmeticDecodeNarrow(ArithmeticDecoder& d, uint32_t c, uint32_t k, uint32_t total) {
  Narrow(d, c, k, total);
}

uint32_t ArithmeticDecodeUniform(ArithmeticDecoder& d, uint32_t n) { return DecodeUniformValue(d, n); }

// ---------------------------------------------------------------- arithmetic encoder

namespace {
void PutBit(ArithmeticEncoder& e, uint32_t bit) {
  uint32_t word = e.BitPos >> 5;
  if (word >= e.Words->size()) e.Words->push_back(0);
  (*e.Words)[word] |= bit << (e.BitPos & 31);
  ++e.BitPos;
}

void PutBitFollow(ArithmeticEncoder& e, uint32_t bit) {
  PutBit(e, bit);
  for (; e.Follow; --e.Follow) PutBit(e, bit ^ 1);
}
}  // namespace

void ArithmeticEncoderStart(ArithmeticEncoder& e, std::vector<uint32_t>& words) {
  e.Low = 0;
  e.High = 0x7FFFFFFF;
  e.Follow = 0;
  e.Words = &words;
  e.BitPos = static_cast<uint32_t>(words.size() * 32);
}

void ArithmeticEncodeNarrow(ArithmeticEncoder& e, uint32_t c, uint32_t k, uint32_t total) {
  uint64_t r = uint64_t(e.High) - e.Low + 1;
  uint32_t low = e.Low;
  e.High = static_cast<uint32_t>(low + (r * (c + k)) / total - 1);
  e.Low = static_cast<uint32_t>(low + (r * c) / total);
  for (;;) {
    if (e.High < 0x40000000u) {
      PutBitFollow(e, 0);
    } else if (e.Low >= 0x40000000u) {
      PutBitFollow(e, 1);
      e.Low -= 0x40000000u;
      e.High -= 0x40000000u;
    } else if (e.Low >= 0x20000000u && e.High < 0x60000000u) {
      ++e.Follow;
      e.Low -= 0x20000000u;
      e.High -= 0x20000000u;
    } else {
      break;
    }
    e.Low <<= 1;
    e.High = (e.High << 1) | 1;
  }
}

void ArithmeticEncodeUniform(ArithmeticEncoder& e, uint32_t value, uint32_t n) { ArithmeticEncodeNarrow(e, value, 1, n); }

void ArithmeticEncoderFinish(ArithmeticEncoder& e) {
  ++e.Follow;
  PutBitFollow(e, e.Low >= 0x20000000u ? 1 : 0);
  // Pad to a whole word and add one more, so the decoder's look-ahead stays inside the stream.
  while (e.BitPos & 31) PutBit(e, 0);
  e.Words->push_back(0);
  e.BitPos += 32;
}

// ---------------------------------------------------------------- escape model


void EscapeModelInit(EscapeModel& m, uint16_t capacity, uint32_t encodeRange, uint32_t storageLimit) {
  const uint32_t reached = std::max(m.Reached, m.SymbolCount);
  m.Capacity = capacity;
  m.SymbolCount = 0;
  m.Reached = 0;
  const uint32_t slots = std::min<uint32_t>(capacity, storageLimit);
  RefillKept<uint16_t>(m.Counts, slots + 1u, 0, reached + 1u);
  RefillKept<uint16_t>(m.Values, slots + 1u, 0, reached + 1u);
  ChooseGeometry(m, capacity + 1u);
  for (auto& s : m.BucketSums) s = 0;
  m.Total = 0;
  AddToSlot(m, 0, 3);
  m.Blocked = false;  // a decoder picks its search as its symbols come
  if (encodeRange)
    RefillKept<int32_t>(m.SlotOf, encodeRange, -1);
  else
    RefillKept<int32_t>(m.SlotOf, 0, 0);
}

namespace {
// The model decode compiled twice: for any processor of the architecture, and for x86-64 ones
// with the BMI1, BMI2 and LZCNT instructions, where a shift by a variable count is one instruction
// instead of three and a leading-zero count one instead of two. The narrowing that follows each
// symbol is mostly such shifts and counts. Both produce the same results; the first decode picks.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("bmi,bmi2,lzcnt"))) int32_t DecodeEscapeBmi(EscapeModel& m, ArithmeticDecoder& d) {
  return DecodeEscapeSymbol(m, d);
}
#endif

using EscapeDecodeFn = int32_t (*)(EscapeModel&, ArithmeticDecoder&);

EscapeDecodeFn EscapeDecodeOnce() {
#if defined(__x86_64__) && defined(__GNUC__)
  static const EscapeDecodeFn decode = PrepareEscapeDecodeOnce() ? DecodeEscapeBmi : EscapeModelDecodeBaseline;
#else
  static const EscapeDecodeFn decode = (PrepareEscapeDecodeOnce(), EscapeModelDecodeBaseline);
#endif
  return decode;
}
}  // namespace

bool coderdetail::PrepareEscapeDecodeOnce() {
  static const bool bmi = [] {
    for (uint32_t total = 2; total < kMagicTotals; ++total) gMagicTable[total] = UINT64_MAX / total + 1;
#if defined(__x86_64__) && defined(__GNUC__)
    // The processor's own feature bits (cpuid): BMI1 and BMI2 in leaf 7, LZCNT in the extended
    // leaf. Read directly, as both compilers' headers offer it; their feature-name builtins differ.
    unsigned a = 0, b = 0, c = 0, dx = 0;
    const bool withBmi = __get_cpuid_count(7, 0, &a, &b, &c, &dx) && (b & (1u << 3)) && (b & (1u << 8));
    const bool lzcnt = __get_cpuid(0x80000001u, &a, &b, &c, &dx) && (c & (1u << 5));
    return withBmi && lzcnt;
#else
    return false;
#endif
  }();
  return bmi;
}

int32_t EscapeModelDecodeBaseline(EscapeModel& m, ArithmeticDecoder& d) {
  EscapeDecodeOnce();
  return DecodeEscapeSymbol(m, d);
}

int32_t EscapeModelDecode(EscapeModel& m, ArithmeticDecoder& d) { return EscapeDecodeOnce()(m, d); }

void EscapeModelAddNew(EscapeModel& m, uint16_t value) {
  if (m.SymbolCount == 0) return;
  SetSlotValue(m, m.SymbolCount, value);
}

bool EscapeModelEncode(EscapeModel& m, ArithmeticEncoder& e, uint16_t value) {
  if (m.Total >= 16384) RescaleEscape(m);
  int32_t slot = value < m.SlotOf.size() ? m.SlotOf[value] : -1;
  uint32_t k = slot > 0 ? uint32_t(slot) : 0;
  uint32_t bucket = BucketOf(m, k);
  uint32_t base = bucket ? m.BucketSums[bucket - 1] : 0;
  for (uint32_t s = BucketStart(m, bucket); s < k; ++s) base += m.Counts[s];
  ArithmeticEncodeNarrow(e, base, m.Counts[k], m.Total);
  AddToSlot(m, k, 1);
  if (k > 0) return true;
  AddNewEscapeSlot(m);
  return false;
}

}  // namespace gr2
