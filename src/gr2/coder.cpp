#include "gr2/coder.h"

#include <algorithm>
#include <array>

#include "gr2/kept.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

namespace gr2 {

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
void MoveSlot(DeferredModel& m, uint32_t from, uint32_t to) {
  m.Counts[to] = m.Counts[from];
  m.Values[to] = m.Values[from];
  if (!m.SlotOf.empty()) m.SlotOf[m.Values[to]] = static_cast<int32_t>(to);
}

void DropSlot(DeferredModel& m, uint32_t slot) {
  if (!m.SlotOf.empty() && m.SlotOf[m.Values[slot]] == static_cast<int32_t>(slot)) m.SlotOf[m.Values[slot]] = -1;
}

void Rescale(DeferredModel& m) {
  m.Reached = std::max(m.Reached, m.SymbolCount);
  m.Counts[0] >>= 1;
  m.Total = m.Counts[0];
  uint32_t n = m.SymbolCount;
  uint32_t best = 0, bestSlot = 0;
  for (uint32_t i = 1; i <= n;) {
    if (m.Counts[i] < 2) {
      DropSlot(m, i);
      if (i < n) {
        MoveSlot(m, n, i);
        m.Counts[n] = 0;
        --n;
        continue;
      }
      m.Counts[i] = 0;
      --n;
      break;
    }
    m.Counts[i] >>= 1;
    m.Total = static_cast<uint16_t>(m.Total + m.Counts[i]);
    if (m.Counts[i] > best) {
      best = m.Counts[i];
      bestSlot = i;
    }
    ++i;
  }
  m.SymbolCount = static_cast<uint16_t>(n);
  if (best > 0 && n > 0 && bestSlot != n) {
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

namespace {
uint32_t ReadWord(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The word with its bit order reversed: the stream takes each word's bits lowest first, the bit
// window holds them highest first.
inline uint32_t ReverseBits(uint32_t v) {
  v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
  v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
  v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
  return __builtin_bswap32(v);
}

// Moves whole words into the window while it has room for one.
inline void Refill(ArithmeticDecoder& d) {
  while (d.Avail <= 32 && d.Next && d.End - d.Next >= 4) {
    d.Window |= uint64_t(ReverseBits(ReadWord(d.Next))) << (32 - d.Avail);
    d.Next += 4;
    d.Avail += 32;
  }
}

// The next n (0-31) bits of the stream, the first one highest. Bits beyond the coded words read
// as zeros and mark the overrun when they are taken.
__attribute__((always_inline)) inline uint32_t TakeBits(ArithmeticDecoder& d, uint32_t n) {
  if (d.Avail < n) {
    Refill(d);
    if (d.Avail < n) d.Overrun = true;
  }
  uint32_t v = static_cast<uint32_t>((d.Window >> 1) >> (63 - n));  // n = 0 gives 0
  d.Window <<= n;
  d.Avail = d.Avail >= n ? d.Avail - n : 0;
  return v;
}

// Division by a model total through a multiply: with m = floor((2^64 - 1) / total) + 1, the
// quotient floor(n / total) is the high word of n * m for every n below 2^46 (m * total - 2^64 is
// at most total, so the product overshoots n / total by less than n / 2^64 < 2^-18, and a
// fraction of n / total is at most 1 - 1/total < 1 - 2^-15). Products r * c stay below
// 2^31 * 2^15. The model decoder works out m while it searches for the symbol, so the narrowing
// that follows the search multiplies instead of dividing twice; the high word needs no shift.
// A total of 1 (m would not fit) gets 0 and divides. The multipliers of the totals a model
// reaches come from a table: a 64-bit division takes longer than all the rest of a symbol's
// search, and the total changes with every symbol. The table (128 KB) is made at the first decode
// (well under a millisecond), so it takes no room in the program file and none in the memory of a
// process that never decodes such a section.
constexpr uint32_t kMagicTotals = 16384 + 8;  // a model rescales once its total reaches 16384

// Filled once, before the first model decode (PrepareEscapeDecode).
uint64_t gMagicTable[kMagicTotals];

__attribute__((always_inline)) inline uint64_t TotalMagic(uint32_t total) {
  if (__builtin_expect(total < kMagicTotals, 1)) return gMagicTable[total];
  return UINT64_MAX / total + 1;
}

__attribute__((always_inline)) inline uint64_t DivideByTotal(uint64_t n, uint64_t magic) {
  return static_cast<uint64_t>((static_cast<unsigned __int128>(n) * magic) >> 64);
}

// `magic` is TotalMagic(total) for a model's total (below 2^15); 0 for any other total, which
// then divides. `checked` false skips the interval checks where the caller guarantees them
// (the model decoder: its search only stops on a slot with a count, inside the total).
__attribute__((always_inline)) inline void Narrow(ArithmeticDecoder& d, uint32_t c, uint32_t k, uint32_t total,
                                                  uint64_t magic = 0, bool checked = true) {
  if (checked && (total == 0 || k == 0 || uint64_t(c) + k > total)) {
    d.Corrupt = true;
    return;
  }
  constexpr uint32_t kMask = 0x7FFFFFFFu;
  uint64_t r = uint64_t(d.High) - d.Low + 1;
  uint32_t low = d.Low;
  uint32_t h, l;
  if (magic) {
    h = static_cast<uint32_t>(low + DivideByTotal(r * (c + k), magic) - 1);
    l = static_cast<uint32_t>(low + DivideByTotal(r * c, magic));
  } else {
    h = static_cast<uint32_t>(low + (r * (c + k)) / total - 1);
    l = static_cast<uint32_t>(low + (r * c) / total);
  }
  // Shift out the leading bits where low and high agree, all at once: the count n1 is the number
  // of equal bits from bit 30 down (31 when all are equal, as a shift then separates them at bit
  // 0; the low bit put in below the 31 gives that count without a branch). Low then has a 0 at
  // bit 30 and high a 1. Then the straddling steps (low 01..., high 10...), all at once: their
  // count n2 is the run of bits from bit 29 down where the shifted low has a 1 and the shifted
  // high a 0 (30 when all do), which is where (low AND NOT high) shifted by n1 has ones: high's
  // ones shifted in come in below them. Each step toggles the top bit of the value before
  // shifting it out, so only the last toggle stays. Both shifts then act on low and high as one
  // shift by n1 + n2 (at most 61, in 64 bits): the 31-bit mask between them only drops bits that
  // the straddling steps' 30-bit mask would drop anyway, and high takes ones from below each time.
  const uint32_t differ = (l ^ h) & kMask;
  const uint32_t n1 = static_cast<uint32_t>(__builtin_clz((differ << 1) | 1u));
  const uint32_t straddle = ~((l & ~h) << n1);
  const uint32_t n2 = static_cast<uint32_t>(__builtin_clz((straddle << 2) | 2u));
  const uint32_t shift = n1 + n2;
  l = static_cast<uint32_t>(uint64_t(l) << shift) & 0x3FFFFFFFu;
  h = (static_cast<uint32_t>((uint64_t(h) << shift) | ((uint64_t(1) << shift) - 1)) & 0x3FFFFFFFu) | 0x40000000u;
  // The value takes the bits of both shifts at once when they fit one read (nearly always).
  uint32_t v = d.Value;
  if (__builtin_expect(n1 + n2 <= 31, 1)) {
    v = ((v << n1 << n2) | TakeBits(d, n1 + n2)) & kMask;
  } else {
    v = ((v << n1) | TakeBits(d, n1)) & kMask;
    v = ((v << n2) | TakeBits(d, n2)) & kMask;
  }
  v ^= static_cast<uint32_t>(n2 != 0) << 30;
  d.Low = l & kMask;
  d.High = h & kMask;
  d.Value = v & kMask;
}

// Scaled position of Value in [Low, High] for a total; corrupt positions are clamped.
__attribute__((always_inline)) inline uint32_t ScaledTarget(ArithmeticDecoder& d, uint32_t total) {
  int64_t offset = int64_t(d.Value) - int64_t(d.Low) + 1;
  uint64_t r = uint64_t(d.High) - d.Low + 1;
  if (offset <= 0 || total == 0) {
    d.Corrupt = true;
    return 0;
  }
  uint64_t t = (uint64_t(offset) * total - 1) / r;
  if (t >= total) {
    d.Corrupt = true;
    t = total - 1;
  }
  return static_cast<uint32_t>(t);
}
}  // namespace

void ArithmeticDecoderStart(ArithmeticDecoder& d, const uint8_t* words, const uint8_t* end) {
  d.Next = words;
  d.End = end;
  d.Overrun = false;
  d.Corrupt = false;
  d.Window = 0;
  d.Avail = 0;
  d.Value = TakeBits(d, 31);
  d.Low = 0;
  d.High = 0x7FFFFFFF;
}

void ArithmeticDecodeNarrow(ArithmeticDecoder& d, uint32_t c, uint32_t k, uint32_t total) {
  Narrow(d, c, k, total);
}

uint32_t ArithmeticDecodeUniform(ArithmeticDecoder& d, uint32_t n) {
  if (n == 0) {
    d.Corrupt = true;
    return 0;
  }
  uint32_t c = ScaledTarget(d, n);
  Narrow(d, c, 1, n);
  return c;
}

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

namespace {
void ChooseGeometry(EscapeModel& m, uint32_t slots) {
  if (slots <= 5) {
    m.BucketShift = 15;
    m.BucketSize = 0;
    m.BucketLimit = 0;
    return;
  }
  uint32_t bestCost = UINT32_MAX, bestShift = 0;
  for (uint32_t i = 0; i <= 15; ++i) {
    uint32_t e = 1u << i;
    uint32_t b = (slots + e - 1) / e;
    uint32_t f = b > 16 ? 15 : b - 1;
    uint32_t last = slots - f * e;
    uint32_t cost = std::max(e, last);
    if (cost < bestCost) {
      bestCost = cost;
      bestShift = i;
    }
    if (e > slots) break;
  }
  m.BucketShift = static_cast<uint16_t>(bestShift);
  m.BucketSize = 1u << bestShift;
  m.BucketLimit = 15u * m.BucketSize;
}

uint32_t BucketOf(const EscapeModel& m, uint32_t slot) {
  if (m.BucketSize == 0 || slot >= m.BucketLimit) return 15;
  return slot >> m.BucketShift;
}

uint32_t BucketStart(const EscapeModel& m, uint32_t bucket) {
  if (m.BucketSize == 0) return 0;
  return bucket == 15 ? m.BucketLimit : bucket * m.BucketSize;
}

// Adds to a slot's count (the slot lies in bucket `from`) and to the running sums of its bucket
// and every later one: all sixteen sums at once, with no branch on the bucket. The sums stay
// below 2^15, so they add as 16-bit lanes.
inline void AddToBucketSlot(EscapeModel& m, uint32_t slot, uint32_t from, int32_t amount) {
  m.Counts[slot] = static_cast<uint16_t>(m.Counts[slot] + amount);
#if defined(__SSE2__)
  const __m128i firstLanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i lastLanes = _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i before = _mm_set1_epi16(static_cast<int16_t>(from - 1));
  const __m128i add = _mm_set1_epi16(static_cast<int16_t>(amount));
  __m128i* sums = reinterpret_cast<__m128i*>(m.BucketSums);
  _mm_storeu_si128(sums, _mm_add_epi16(_mm_loadu_si128(sums), _mm_and_si128(_mm_cmpgt_epi16(firstLanes, before), add)));
  _mm_storeu_si128(sums + 1,
                   _mm_add_epi16(_mm_loadu_si128(sums + 1), _mm_and_si128(_mm_cmpgt_epi16(lastLanes, before), add)));
#else
  for (uint32_t b = 0; b < 16; ++b)
    m.BucketSums[b] = static_cast<uint16_t>(m.BucketSums[b] + (b >= from ? amount : 0));
#endif
  m.Total = static_cast<uint16_t>(m.Total + amount);
}

inline void AddToSlot(EscapeModel& m, uint32_t slot, int32_t amount) {
  AddToBucketSlot(m, slot, BucketOf(m, slot), amount);
}

void RecomputeSums(EscapeModel& m) {
  uint32_t sums[16] = {};
  for (uint32_t s = 0; s <= m.SymbolCount; ++s) sums[BucketOf(m, s)] += m.Counts[s];
  uint32_t running = 0;
  for (int b = 0; b < 16; ++b) {
    running += sums[b];
    m.BucketSums[b] = static_cast<uint16_t>(running);
  }
  m.Total = static_cast<uint16_t>(running);
}

void SetSlotValue(EscapeModel& m, uint32_t slot, uint16_t value) {
  m.Values[slot] = value;
  if (!m.SlotOf.empty()) m.SlotOf[value] = static_cast<int32_t>(slot);
}

void RescaleEscape(EscapeModel& m) {
  m.Reached = std::max(m.Reached, m.SymbolCount);
  uint32_t n = m.SymbolCount;
  ChooseGeometry(m, n + 1);
  m.Counts[0] >>= 1;
  uint32_t best = 0, bestSlot = 0;
  for (uint32_t i = 1; i <= n;) {
    if (m.Counts[i] < 2) {
      if (!m.SlotOf.empty() && m.SlotOf[m.Values[i]] == int32_t(i)) m.SlotOf[m.Values[i]] = -1;
      if (i < n) {
        m.Counts[i] = m.Counts[n];
        SetSlotValue(m, i, m.Values[n]);
        m.Counts[n] = 0;
        --n;
        continue;
      }
      m.Counts[i] = 0;
      --n;
      break;
    }
    m.Counts[i] >>= 1;
    if (m.Counts[i] > best) {
      best = m.Counts[i];
      bestSlot = i;
    }
    ++i;
  }
  m.SymbolCount = static_cast<uint16_t>(n);
  if (best > 0) {
    uint32_t t = n < m.BucketLimit ? (n & ~(m.BucketSize - 1)) : m.BucketLimit;
    if (t == 0) t = 1;
    if (t != bestSlot) {
      std::swap(m.Counts[t], m.Counts[bestSlot]);
      uint16_t vt = m.Values[t], vb = m.Values[bestSlot];
      SetSlotValue(m, t, vb);
      SetSlotValue(m, bestSlot, vt);
    }
  }
  if (n != m.Capacity && m.Counts[0] == 0) m.Counts[0] = 2;
  RecomputeSums(m);
}

// The slot whose interval holds the target: the first bucket whose running sum passes it, then
// the first slot in that bucket (up to the last symbol) whose running sum passes it.
// `atOrBelow(c)` tells whether a running sum c lies at or below the target. False when no slot
// up to the last symbol passes it (a corrupt stream).
template <typename AtOrBelow>
__attribute__((always_inline)) inline bool SearchSlot(const EscapeModel& m, AtOrBelow atOrBelow, uint32_t& bucket,
                                                      uint32_t& base, uint32_t& k) {
  // Without bucket geometry every slot lies in the last bucket.
  bucket = m.BucketSize ? 0 : 15;
  while (bucket < 15 && atOrBelow(m.BucketSums[bucket])) ++bucket;
  base = bucket ? m.BucketSums[bucket - 1] : 0;
  k = BucketStart(m, bucket);
  const uint32_t n = m.SymbolCount;
  while (k < n && atOrBelow(base + m.Counts[k])) base += m.Counts[k++];
  return !atOrBelow(base + m.Counts[k]);
}

// ---- the blocked sums of a decoding model with many, evenly used symbols
// Finding a slot takes two comparisons of whole vectors (the block, then the slot in it) and
// counting one takes a fixed five vector additions: no branch depends on the symbol, which in
// such a model is too varied to predict. A model that one symbol dominates keeps the bucket
// walk, whose branches the processor learns and which then costs less. Sums stay below 2^15,
// so they compare as signed 16-bit lanes.
constexpr uint32_t kBlockedFrom = 32;    // capacities from which a decoder may use blocks
constexpr uint32_t kBlockedUpTo = 351;  // at least one block past the last slot (24 blocks)

inline uint32_t BlockedStart(const EscapeModel& m, uint32_t slot) {
  return uint32_t(m.BlockStarts[slot >> 4]) + m.Inner[slot];
}

// Makes the block sums from the counts, after any change but a decoded symbol's +1.
void RebuildBlocks(EscapeModel& m) {
  const uint32_t blocks = (uint32_t(m.Capacity) + 16) >> 4;
  if (m.Inner.size() < blocks * 16) {
    ReclaimSpare(m.Inner);
    m.Inner.resize(blocks * 16);
    HideSpare(m.Inner);
  }
  uint32_t run = 0;
  for (uint32_t b = 0; b < 24; ++b) {
    m.BlockStarts[b] = static_cast<uint16_t>(run);
    if (b >= blocks) continue;
    uint32_t inner = 0;
    for (uint32_t s = b * 16; s < b * 16 + 16; ++s) {
      m.Inner[s] = static_cast<uint16_t>(inner);
      if (s <= m.SymbolCount) inner += m.Counts[s];
    }
    run += inner;
  }
}

// The largest count of the slots up to the last symbol, eight slots a step where it can (counts
// stay below 2^15, so they compare as signed 16-bit lanes).
uint32_t TopCount(const EscapeModel& m) {
  const uint16_t* counts = m.Counts.data();
  const uint32_t end = uint32_t(m.SymbolCount) + 1u;
  uint32_t s = 0, top = 0;
#if defined(__SSE2__)
  if (end >= 8) {
    __m128i most = _mm_setzero_si128();
    for (; s + 8 <= end; s += 8) most = _mm_max_epi16(most, _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + s)));
    most = _mm_max_epi16(most, _mm_srli_si128(most, 8));
    most = _mm_max_epi16(most, _mm_srli_si128(most, 4));
    most = _mm_max_epi16(most, _mm_srli_si128(most, 2));
    top = static_cast<uint16_t>(_mm_cvtsi128_si32(most));
  }
#endif
  for (; s < end; ++s) top = std::max<uint32_t>(top, counts[s]);
  return top;
}

// Whether a decoding model searches its blocks: once it has 16 symbols or more and none holds a
// quarter of the total.
bool WantsBlocks(const EscapeModel& m) {
  return m.SlotOf.empty() && m.Capacity >= kBlockedFrom && m.Capacity <= kBlockedUpTo && m.SymbolCount >= 16 &&
         TopCount(m) * 4 < m.Total;
}

// Picks a decoding model's search after its counts changed other than by a decoded symbol's +1.
void ChooseSearch(EscapeModel& m) {
  const bool blocked = WantsBlocks(m);
  if (blocked)
    RebuildBlocks(m);
  else if (m.Blocked)
    RecomputeSums(m);
  m.Blocked = blocked;
}

// Whether the block sums no longer match the model (a model set up by other means).
inline bool BlocksStale(const EscapeModel& m) { return m.BlockStarts[23] != m.Total; }

// The slot of target t and the sum of the counts below it, one slot at a time; false when no
// slot up to SymbolCount ends past t.
bool ScanBlocked(const EscapeModel& m, uint32_t t, uint32_t& k, uint32_t& base) {
  const uint32_t n = m.SymbolCount;
  k = 0;
  while (k < n && BlockedStart(m, k + 1) <= t) ++k;
  base = BlockedStart(m, k);
  return BlockedStart(m, k + 1) > t;
}

__attribute__((always_inline)) inline bool FindBlocked(const EscapeModel& m, uint32_t t, uint32_t& k, uint32_t& base) {
#if defined(__SSE2__)
  const __m128i* starts = reinterpret_cast<const __m128i*>(m.BlockStarts);
  const __m128i target = _mm_set1_epi16(static_cast<int16_t>(t));
  const __m128i a0 = _mm_cmpgt_epi16(_mm_loadu_si128(starts), target);
  const __m128i a1 = _mm_cmpgt_epi16(_mm_loadu_si128(starts + 1), target);
  const __m128i a2 = _mm_cmpgt_epi16(_mm_loadu_si128(starts + 2), target);
  // Bit b: block b starts past the target. Block 0 starts at 0, so the first set bit is past it.
  const uint32_t above = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a0, a1))) |
                         static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a2, a2))) << 16;
  const uint32_t block = static_cast<uint32_t>(__builtin_ctz(above | 0x1000000u)) - 1;
  // The block before the first that starts past the target (bit 24, a copy of block 16's bit,
  // stands in when none does). Checked, though for sums kept by the decoder the first block past
  // the target is never block 0 and at most the one after the model's last block.
  if (__builtin_expect((above & 1) == 0 && block * 16 + 16 <= m.Inner.size(), 1)) {
    const uint32_t first = uint32_t(m.BlockStarts[block]);
    const __m128i* inner = reinterpret_cast<const __m128i*>(m.Inner.data() + block * 16);
    const __m128i rest = _mm_set1_epi16(static_cast<int16_t>(t - first));
    const __m128i i0 = _mm_cmpgt_epi16(_mm_loadu_si128(inner), rest);
    const __m128i i1 = _mm_cmpgt_epi16(_mm_loadu_si128(inner + 1), rest);
    // Bit 16 stands for the next block, which starts past the target; bit 0 (the block's first
    // slot, at `first`) is never set.
    const uint32_t past = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(i0, i1))) | 0x10000u;
    if (__builtin_expect((past & 1) == 0, 1)) {
      k = block * 16 + static_cast<uint32_t>(__builtin_ctz(past)) - 1;
      base = first + m.Inner[k];
      return k <= m.SymbolCount;
    }
  }
#endif
  return ScanBlocked(m, t, k, base);
}

// Adds to the block sums for slot k: the later slots of its block and the later blocks. `add`
// turns a lane and the mask of the lanes past k (-1 there, 0 elsewhere) into the lane's new value.
template <typename Add>
__attribute__((always_inline)) inline void AddToBlocks(EscapeModel& m, uint32_t k, Add add, int32_t amount) {
#if defined(__SSE2__)
  (void)amount;
  const __m128i low = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i high = _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i top = _mm_setr_epi16(16, 17, 18, 19, 20, 21, 22, 23);
  const __m128i slot = _mm_set1_epi16(static_cast<int16_t>(k & 15));
  const __m128i block = _mm_set1_epi16(static_cast<int16_t>(k >> 4));
  __m128i* inner = reinterpret_cast<__m128i*>(m.Inner.data() + (k & ~15u));
  _mm_storeu_si128(inner, add(_mm_loadu_si128(inner), _mm_cmpgt_epi16(low, slot)));
  _mm_storeu_si128(inner + 1, add(_mm_loadu_si128(inner + 1), _mm_cmpgt_epi16(high, slot)));
  __m128i* starts = reinterpret_cast<__m128i*>(m.BlockStarts);
  _mm_storeu_si128(starts, add(_mm_loadu_si128(starts), _mm_cmpgt_epi16(low, block)));
  _mm_storeu_si128(starts + 1, add(_mm_loadu_si128(starts + 1), _mm_cmpgt_epi16(high, block)));
  _mm_storeu_si128(starts + 2, add(_mm_loadu_si128(starts + 2), _mm_cmpgt_epi16(top, block)));
#else
  (void)add;
  for (uint32_t s = k + 1; s < (k | 15u) + 1; ++s) m.Inner[s] = static_cast<uint16_t>(m.Inner[s] + amount);
  for (uint32_t b = (k >> 4) + 1; b < 24; ++b) m.BlockStarts[b] = static_cast<uint16_t>(m.BlockStarts[b] + amount);
#endif
}

// Counts a decoded symbol in slot k: its count, the total and the block sums (a true comparison
// is -1, so subtracting it adds one).
__attribute__((always_inline)) inline void CountBlocked(EscapeModel& m, uint32_t k) {
  ++m.Counts[k];
  ++m.Total;
#if defined(__SSE2__)
  AddToBlocks(m, k, [](__m128i lanes, __m128i past) { return _mm_sub_epi16(lanes, past); }, 1);
#else
  AddToBlocks(m, k, 0, 1);
#endif
}

// Adds any amount to the block sums for slot k (its count and the total are the caller's).
void AddAmountToBlocks(EscapeModel& m, uint32_t k, int32_t amount) {
#if defined(__SSE2__)
  const __m128i by = _mm_set1_epi16(static_cast<int16_t>(amount));
  AddToBlocks(m, k, [by](__m128i lanes, __m128i past) { return _mm_add_epi16(lanes, _mm_and_si128(past, by)); },
              amount);
#else
  AddToBlocks(m, k, 0, amount);
#endif
}

// The scaled target floor((offset * total - 1) / r): the slot of a running sum c <= target, as
// c * r < offset * total in the bucket walk.
__attribute__((always_inline)) inline uint32_t TargetOf(uint64_t goal, uint64_t r) {
  return static_cast<uint32_t>((goal - 1) / r);
}

bool AddNewEscapeSlot(EscapeModel& m) {
  if (m.SymbolCount >= m.Capacity || m.SymbolCount + 1u >= m.Counts.size()) return false;
  ++m.SymbolCount;
  AddToSlot(m, m.SymbolCount, 2);
  if (m.SymbolCount == m.Capacity) AddToSlot(m, 0, -int32_t(m.Counts[0]));
  return true;
}
}  // namespace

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
// The escape was decoded: a new symbol takes the next slot. A model that searches its blocks and
// goes on doing so moves its block sums by the new slot's count (and by the escape's, when the
// model is full and the escape leaves it) instead of making them anew: they are the sums a
// rebuild would make, as they were before.
__attribute__((noinline)) int32_t Escaped(EscapeModel& m, ArithmeticDecoder& d) {
  const uint32_t escapeCount = m.Counts[0];
  if (!AddNewEscapeSlot(m)) {
    d.Corrupt = true;
    return 0;
  }
  if (m.Blocked && WantsBlocks(m)) {
    AddAmountToBlocks(m, m.SymbolCount, 2);
    if (m.SymbolCount == m.Capacity) AddAmountToBlocks(m, 0, -int32_t(escapeCount));
  } else {
    ChooseSearch(m);
  }
  return kNewSymbol;
}

__attribute__((always_inline)) inline int32_t DecodeBlocked(EscapeModel& m, ArithmeticDecoder& d) {
  if (__builtin_expect(BlocksStale(m), 0)) RebuildBlocks(m);
  const uint32_t total = m.Total;
  const uint64_t magic = TotalMagic(total);
  uint32_t k, base;
  bool found;
  if (__builtin_expect(d.Value >= d.Low && d.Value <= d.High && total != 0, 1)) {
    // offset = Value - Low + 1 lies in [1, r], so the target lies in [0, total).
    const uint64_t r = uint64_t(d.High) - d.Low + 1;
    found = FindBlocked(m, TargetOf(uint64_t(d.Value - d.Low + 1) * total, r), k, base);
  } else {
    found = ScanBlocked(m, ScaledTarget(d, total), k, base);  // ScaledTarget marks the stream corrupt
  }
  if (!found) {
    d.Corrupt = true;
    return 0;
  }
  Narrow(d, base, m.Counts[k], total, magic, false);
  CountBlocked(m, k);
  return k > 0 ? m.Values[k] : Escaped(m, d);
}

__attribute__((always_inline)) inline int32_t DecodeEscapeSymbol(EscapeModel& m, ArithmeticDecoder& d) {
  if (m.Total >= 16384) {
    RescaleEscape(m);
    ChooseSearch(m);
  }
  if (m.Blocked) return DecodeBlocked(m, d);
  uint32_t total = m.Total;
  const uint64_t magic = TotalMagic(total);
  uint32_t bucket, base, k;
  bool found;
  if (__builtin_expect(d.Value >= d.Low && d.Value <= d.High && total != 0, 1)) {
    // A running sum c lies at or below the scaled target floor((offset * total - 1) / r) exactly
    // when c * r < offset * total: products instead of a division, so the search's branches
    // settle a division's time sooner. Sums stay below 2^15, r and offset at most 2^31.
    const uint64_t r = uint64_t(d.High) - d.Low + 1;
    const uint64_t goal = uint64_t(d.Value - d.Low + 1) * total;
    found = SearchSlot(m, [r, goal](uint32_t c) { return c * r < goal; }, bucket, base, k);
  } else {
    const uint32_t target = ScaledTarget(d, total);  // marks the stream corrupt
    found = SearchSlot(m, [target](uint32_t c) { return c <= target; }, bucket, base, k);
  }
  if (!found) {
    d.Corrupt = true;
    return 0;
  }
  // The search stopped inside `bucket` on a slot with a count, within the total.
  Narrow(d, base, m.Counts[k], total, magic, false);
  AddToBucketSlot(m, k, bucket, 1);
  return k > 0 ? m.Values[k] : Escaped(m, d);
}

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

// Makes the multiplier table and picks the build of the decode, once.
EscapeDecodeFn PrepareEscapeDecode() {
  for (uint32_t total = 2; total < kMagicTotals; ++total) gMagicTable[total] = UINT64_MAX / total + 1;
#if defined(__x86_64__) && defined(__GNUC__)
  // The processor's own feature bits (cpuid): BMI1 and BMI2 in leaf 7, LZCNT in the extended leaf.
  // Read directly, as both compilers' headers offer it; their feature-name builtins differ.
  unsigned a = 0, b = 0, c = 0, dx = 0;
  const bool bmi = __get_cpuid_count(7, 0, &a, &b, &c, &dx) && (b & (1u << 3)) && (b & (1u << 8));
  const bool lzcnt = __get_cpuid(0x80000001u, &a, &b, &c, &dx) && (c & (1u << 5));
  if (bmi && lzcnt)
    return DecodeEscapeBmi;
#endif
  return EscapeModelDecodeBaseline;
}

EscapeDecodeFn EscapeDecodeOnce() {
  static const EscapeDecodeFn decode = PrepareEscapeDecode();
  return decode;
}
}  // namespace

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
