// The decoding side of the bit-level arithmetic coder and its escape model, inline, for the
// decoders that run a symbol loop of their own (the kind-1 section decoder): with the model
// decode inlined into the loop, the coder's state stays in registers from one symbol to the next
// instead of going through memory at each call. coder.cpp builds its exported calls from the
// same code.
#pragma once
#include <algorithm>
#include <cstdint>

#include "platform/animkit/coder.h"
#include "platform/animkit/kept.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gr2::coderdetail {

inline uint32_t ReadWord(const uint8_t* p) {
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
// 2^31 * 2^15. The model decoder works out r * m while it searches for the symbol (NarrowScaled),
// so the narrowing that follows the search multiplies once instead of dividing twice; the high
// word needs no shift. A total of 1 (m would not fit) gets 0 and divides. The multipliers of the
// totals a model reaches come from a table: a 64-bit division takes longer than all the rest of a
// symbol's search, and the total changes with every symbol. The table (128 KB) is made at the first decode
// (well under a millisecond), so it takes no room in the program file and none in the memory of a
// process that never decodes such a section.
inline constexpr uint32_t kMagicTotals = 16384 + 8;  // a model rescales once its total reaches 16384

// Filled once, before the first model decode (PrepareEscapeDecodeOnce).
inline uint64_t gMagicTable[kMagicTotals];

__attribute__((always_inline)) inline uint64_t TotalMagic(uint32_t total) {
  if (__builtin_expect(total < kMagicTotals, 1)) return gMagicTable[total];
  return UINT64_MAX / total + 1;
}

// Renormalises after a narrowing to [l, h]; `below` is what l gained over the old Low, which the
// offset loses.
__attribute__((always_inline)) inline void Renormalize(ArithmeticDecoder& d, uint32_t l, uint32_t h, uint32_t below) {
  constexpr uint32_t kMask = 0x7FFFFFFFu;
  // Shift out the leading bits where low and high agree, all at once: the count n1 is the number
  // of equal bits from bit 30 down (31 when all are equal, as a shift then separates them at bit
  // 0), counted on both doubled, high with a 1 below, so that the count stops at bit 0 without a
  // branch. Low then has a 0 at bit 30 and high a 1. Then the straddling steps (low 01...,
  // high 10...), all at once: their count n2 is the run of bits from bit 29 down where the
  // shifted low has a 1 and the shifted high a 0 (30 when all do), which is the run of zeros at
  // the top of NOT (low AND NOT high), shifted by 2 (ones come in below) and then by n1: high's
  // ones shifted in would come in below them, and the two ones brought in first stop the count at
  // 30 - n1 when every bit straddles. Both shifts then act on low and high as one shift by n1 + n2
  // (at most 61, in 64 bits): the 31-bit mask between them only drops bits that the straddling
  // steps' 30-bit mask would drop anyway, and high takes ones from below each time.
  // A straddling step takes 2^29 from low and from the value before doubling them, so it leaves
  // their difference, the offset, to double and take the next bit like any other step.
  const uint32_t n1 = static_cast<uint32_t>(__builtin_clz((l << 1) ^ ((h << 1) | 1u)));
  const uint32_t notStraddling = ~((l & ~h) << 2);
  const uint32_t n2 = static_cast<uint32_t>(__builtin_clz(notStraddling << n1));
  const uint32_t shift = n1 + n2;
  l = static_cast<uint32_t>(uint64_t(l) << shift) & 0x3FFFFFFFu;
  h = (static_cast<uint32_t>(~(~uint64_t(h) << shift)) & 0x3FFFFFFFu) | 0x40000000u;
  // The value takes the bits of both shifts at once when they fit one read (nearly always).
  uint32_t v = d.Offset - below;
  if (__builtin_expect(shift <= 31, 1)) {
    v = ((v << shift) | TakeBits(d, shift)) & kMask;
  } else {
    v = ((v << n1) | TakeBits(d, n1)) & kMask;
    v = ((v << n2) | TakeBits(d, n2)) & kMask;
  }
  d.Low = l & kMask;
  d.High = h & kMask;
  d.Offset = v;
}

// `checked` false skips the interval checks where the caller guarantees them (the model decoder:
// its search only stops on a slot with a count, inside the total).
__attribute__((always_inline)) inline void Narrow(ArithmeticDecoder& d, uint32_t c, uint32_t k, uint32_t total,
                                                  bool checked = true) {
  if (checked && (total == 0 || k == 0 || uint64_t(c) + k > total)) {
    d.Corrupt = true;
    return;
  }
  const uint64_t r = uint64_t(d.High) - d.Low + 1;
  const uint32_t low = d.Low;
  const uint32_t below = static_cast<uint32_t>((r * c) / total);
  Renormalize(d, low + below, static_cast<uint32_t>(low + (r * (c + k)) / total - 1), below);
}

// Narrow for a model decode, given `scale` = r times `magic` = TotalMagic(total) (r = High - Low
// + 1), which the decode works out while its search runs: floor(r c / total) is the high word of
// c times scale (the same product as r c times magic), so the narrowing waits for one multiply
// after the slot is found instead of two. The counts [c, c + k) lie inside the total.
__attribute__((always_inline)) inline void NarrowScaled(ArithmeticDecoder& d, uint32_t c, uint32_t k, uint32_t total,
                                                        uint64_t magic, unsigned __int128 scale) {
  if (__builtin_expect(magic == 0, 0)) return Narrow(d, c, k, total, false);
  const uint32_t low = d.Low;
  const uint32_t below = static_cast<uint32_t>((scale * c) >> 64);
  const uint32_t above = static_cast<uint32_t>((scale * (c + k)) >> 64);
  Renormalize(d, low + below, low + above - 1, below);
}

// Scaled position of the value in [Low, High] for a total; corrupt positions are clamped (an
// offset that wrapped below 0 has Low + offset past 31 bits).
__attribute__((always_inline)) inline uint32_t ScaledTarget(ArithmeticDecoder& d, uint32_t total) {
  const int64_t offset = d.Offset + d.Low >= 0x80000000u ? 0 : int64_t(d.Offset) + 1;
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

// One of n equally likely values (ArithmeticDecodeUniform).
__attribute__((always_inline)) inline uint32_t DecodeUniformValue(ArithmeticDecoder& d, uint32_t n) {
  if (n == 0) {
    d.Corrupt = true;
    return 0;
  }
  const uint32_t c = ScaledTarget(d, n);
  Narrow(d, c, 1, n);
  return c;
}

// ---------------------------------------------------------------- escape model
inline void ChooseGeometry(EscapeModel& m, uint32_t slots) {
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

inline uint32_t BucketOf(const EscapeModel& m, uint32_t slot) {
  if (m.BucketSize == 0 || slot >= m.BucketLimit) return 15;
  return slot >> m.BucketShift;
}

inline uint32_t BucketStart(const EscapeModel& m, uint32_t bucket) {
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

inline void RecomputeSums(EscapeModel& m) {
  uint32_t sums[16] = {};
  for (uint32_t s = 0; s <= m.SymbolCount; ++s) sums[BucketOf(m, s)] += m.Counts[s];
  uint32_t running = 0;
  for (int b = 0; b < 16; ++b) {
    running += sums[b];
    m.BucketSums[b] = static_cast<uint16_t>(running);
  }
  m.Total = static_cast<uint16_t>(running);
}

inline void SetSlotValue(EscapeModel& m, uint32_t slot, uint16_t value) {
  m.Values[slot] = value;
  if (!m.SlotOf.empty()) m.SlotOf[value] = static_cast<int32_t>(slot);
}

// Halves the counts of a model's symbols (slots 1 to SymbolCount); a symbol whose count is below 2
// leaves the model and the last symbol takes its slot. Sets the new symbol count and returns the
// slot of the largest count left (0 when no symbol is left). Both adaptive models rescale so.
template <typename Model>
uint32_t HalveSymbolCounts(Model& m) {
  uint32_t n = m.SymbolCount;
  uint32_t best = 0, bestSlot = 0;
  for (uint32_t i = 1; i <= n;) {
    if (m.Counts[i] < 2) {
      if (!m.SlotOf.empty() && m.SlotOf[m.Values[i]] == int32_t(i)) m.SlotOf[m.Values[i]] = -1;
      if (i < n) {
        m.Counts[i] = m.Counts[n];
        m.Values[i] = m.Values[n];
        if (!m.SlotOf.empty()) m.SlotOf[m.Values[i]] = static_cast<int32_t>(i);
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
  return bestSlot;
}

inline void RescaleEscape(EscapeModel& m) {
  m.Reached = std::max(m.Reached, m.SymbolCount);
  ChooseGeometry(m, uint32_t(m.SymbolCount) + 1);
  m.Counts[0] >>= 1;
  const uint32_t bestSlot = HalveSymbolCounts(m);
  const uint32_t n = m.SymbolCount;
  if (bestSlot > 0) {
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
inline constexpr uint32_t kBlockedFrom = 32;    // capacities from which a decoder may use blocks
inline constexpr uint32_t kBlockedUpTo = 351;  // at least one block past the last slot (24 blocks)

inline uint32_t BlockedStart(const EscapeModel& m, uint32_t slot) {
  return uint32_t(m.BlockStarts[slot >> 4]) + m.Inner[slot];
}

// Makes the block sums from the counts, after any change but a decoded symbol's +1.
inline void RebuildBlocks(EscapeModel& m) {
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
inline uint32_t TopCount(const EscapeModel& m) {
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
inline bool WantsBlocks(const EscapeModel& m) {
  return m.SlotOf.empty() && m.Capacity >= kBlockedFrom && m.Capacity <= kBlockedUpTo && m.SymbolCount >= 16 &&
         TopCount(m) * 4 < m.Total;
}

// Picks a decoding model's search after its counts changed other than by a decoded symbol's +1.
inline void ChooseSearch(EscapeModel& m) {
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
inline bool ScanBlocked(const EscapeModel& m, uint32_t t, uint32_t& k, uint32_t& base) {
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
  const __m128i s0 = _mm_loadu_si128(starts), s1 = _mm_loadu_si128(starts + 1), s2 = _mm_loadu_si128(starts + 2);
  const __m128i a0 = _mm_cmpgt_epi16(s0, target);
  const __m128i a1 = _mm_cmpgt_epi16(s1, target);
  const __m128i a2 = _mm_cmpgt_epi16(s2, target);
  // Bit b: block b starts past the target. Block 0 starts at 0, so the first set bit is past it.
  const uint32_t above = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a0, a1))) |
                         static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a2, a2))) << 16;
  const uint32_t block = static_cast<uint32_t>(__builtin_ctz(above | 0x1000000u)) - 1;
  // That block's start in every lane, worked out beside its index instead of loaded after it:
  // the largest start at or below the target, as block starts never decrease (starts past the
  // target count as 0).
  __m128i first = _mm_max_epi16(_mm_max_epi16(_mm_andnot_si128(a0, s0), _mm_andnot_si128(a1, s1)),
                                _mm_andnot_si128(a2, s2));
  first = _mm_max_epi16(first, _mm_shuffle_epi32(first, 0x4E));
  first = _mm_max_epi16(first, _mm_shuffle_epi32(first, 0xB1));
  first = _mm_max_epi16(first, _mm_shufflehi_epi16(_mm_shufflelo_epi16(first, 0xB1), 0xB1));
  // The block before the first that starts past the target (bit 24, a copy of block 16's bit,
  // stands in when none does). Checked, though for sums kept by the decoder the first block past
  // the target is never block 0 and at most the one after the model's last block.
  if (__builtin_expect((above & 1) == 0 && block * 16 + 16 <= m.Inner.size(), 1)) {
    const __m128i* inner = reinterpret_cast<const __m128i*>(m.Inner.data() + block * 16);
    const __m128i rest = _mm_sub_epi16(target, first);
    const __m128i i0 = _mm_cmpgt_epi16(_mm_loadu_si128(inner), rest);
    const __m128i i1 = _mm_cmpgt_epi16(_mm_loadu_si128(inner + 1), rest);
    // Bit 16 stands for the next block, which starts past the target; bit 0 (the block's first
    // slot, at `first`) is never set.
    const uint32_t past = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(i0, i1))) | 0x10000u;
    if (__builtin_expect((past & 1) == 0, 1)) {
      k = block * 16 + static_cast<uint32_t>(__builtin_ctz(past)) - 1;
      base = uint32_t(m.BlockStarts[block]) + m.Inner[k];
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
inline void AddAmountToBlocks(EscapeModel& m, uint32_t k, int32_t amount) {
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

inline bool AddNewEscapeSlot(EscapeModel& m) {
  if (m.SymbolCount >= m.Capacity || m.SymbolCount + 1u >= m.Counts.size()) return false;
  ++m.SymbolCount;
  AddToSlot(m, m.SymbolCount, 2);
  if (m.SymbolCount == m.Capacity) AddToSlot(m, 0, -int32_t(m.Counts[0]));
  return true;
}
// The escape was decoded: a new symbol takes the next slot. A model that searches its blocks and
// goes on doing so moves its block sums by the new slot's count (and by the escape's, when the
// model is full and the escape leaves it) instead of making them anew: they are the sums a
// rebuild would make, as they were before.
// kModelFull when the model has no slot left (the stream is corrupt).
inline constexpr int32_t kModelFull = -2;
__attribute__((noinline)) inline int32_t Escaped(EscapeModel& m) {
  const uint32_t escapeCount = m.Counts[0];
  if (!AddNewEscapeSlot(m)) return kModelFull;
  if (m.Blocked && WantsBlocks(m)) {
    AddAmountToBlocks(m, m.SymbolCount, 2);
    if (m.SymbolCount == m.Capacity) AddAmountToBlocks(m, 0, -int32_t(escapeCount));
  } else {
    ChooseSearch(m);
  }
  return kNewSymbol;
}

// The escape's outcome for the decode: kNewSymbol, or 0 with the stream marked corrupt. The
// decoder's state is not handed to the out-of-line part, so a loop that inlines the decode can
// keep it in registers.
__attribute__((always_inline)) inline int32_t EscapedSymbol(EscapeModel& m, ArithmeticDecoder& d) {
  const int32_t v = Escaped(m);
  if (__builtin_expect(v == kModelFull, 0)) {
    d.Corrupt = true;
    return 0;
  }
  return v;
}

__attribute__((always_inline)) inline int32_t DecodeBlocked(EscapeModel& m, ArithmeticDecoder& d) {
  if (__builtin_expect(BlocksStale(m), 0)) RebuildBlocks(m);
  const uint32_t total = m.Total;
  const uint64_t magic = TotalMagic(total);
  uint32_t k, base;
  bool found;
  const uint64_t r = uint64_t(d.High) - d.Low + 1;
  const unsigned __int128 scale = static_cast<unsigned __int128>(r) * magic;
  if (__builtin_expect(int64_t(d.Offset) < int64_t(r) && total != 0, 1)) {
    // Offset + 1 lies in [1, r], so the target lies in [0, total).
    found = FindBlocked(m, TargetOf(uint64_t(d.Offset + 1) * total, r), k, base);
  } else {
    found = ScanBlocked(m, ScaledTarget(d, total), k, base);  // ScaledTarget marks the stream corrupt
  }
  if (!found) {
    d.Corrupt = true;
    return 0;
  }
  NarrowScaled(d, base, m.Counts[k], total, magic, scale);
  CountBlocked(m, k);
  return k > 0 ? m.Values[k] : EscapedSymbol(m, d);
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
  const uint64_t r = uint64_t(d.High) - d.Low + 1;
  const unsigned __int128 scale = static_cast<unsigned __int128>(r) * magic;
  if (__builtin_expect(int64_t(d.Offset) < int64_t(r) && total != 0, 1)) {
    // A running sum c lies at or below the scaled target floor((offset * total - 1) / r) exactly
    // when c * r < offset * total: products instead of a division, so the search's branches
    // settle a division's time sooner. Sums stay below 2^15, r and offset at most 2^31.
    const uint64_t goal = uint64_t(d.Offset + 1) * total;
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
  NarrowScaled(d, base, m.Counts[k], total, magic, scale);
  AddToBucketSlot(m, k, bucket, 1);
  return k > 0 ? m.Values[k] : EscapedSymbol(m, d);
}


// Fills the multiplier table (once a process) and tells whether the processor has the BMI1,
// BMI2 and LZCNT instructions, for which the model decode has a build of its own.
bool PrepareEscapeDecodeOnce();

}  // namespace gr2::coderdetail
