// One level of the 9/7 wavelet transform over 16-bit samples, inverse (the decoder's, exact to
// the fixed-point rules of the format) and forward (the encoder's, in floating point).
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/animkit/texture.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gr2 {

namespace {

constexpr int32_t kLowTap[4] = {51674, 27400, -2667, -4230};
constexpr int32_t kHighTap[5] = {-55882, 24733, 7250, -1563, -2479};

// Analysis filters matched to the synthesis taps above.
constexpr double kAnalysisLow[5] = {0.8526986790094034, 0.3774028556126538, -0.1106244044184234,
                                    -0.0238494650193800, 0.0378284555072640};
constexpr double kAnalysisHigh[4] = {-0.7884856164056651, 0.4180922732222124, 0.0406894176095579,
                                     -0.0645388826289384};

// x / 65536 to the nearest integer, an exact half rounded down: floor((x + 32767) / 65536), as
// the whole part floor(x / 65536) plus the carry of the fraction (x mod 65536) + 32767, so that
// nothing overflows and nothing depends on the sign.
inline int32_t RoundQ(int32_t x) { return (x >> 16) + (((x & 0xFFFF) + 32767) >> 16); }

// Halving of the short filter: (s + 1) / 2 for s >= 0, (s - 2) / 2 toward zero below; that is
// floor((s + 1) / 2) and floor((s - 1) / 2), the sign's mask (s >> 31, -1 below zero) picking.
inline int32_t RoundP(int32_t s) { return (s + 1 + 2 * (s >> 31)) >> 1; }

int16_t Wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

// Mirrored index into a band of n values: whole-sample symmetry of the interleaved sequence.
// Low band: L[-k] = L[k], L[n-1+k] = L[n-k]. High band: H[-1-k] = H[k] (so H[-1] = H[0], the
// edge rule that keeps the first coefficient defined), H[n-1+k] = H[n-1-k].
int MirrorLow(int k, int n) {
  for (;;) {
    if (k < 0)
      k = -k;
    else if (k > n - 1)
      k = 2 * n - 1 - k;
    else
      return k;
  }
}
int MirrorHigh(int k, int n) {
  for (;;) {
    if (k < 0)
      k = -1 - k;
    else if (k > n - 1)
      k = 2 * n - 2 - k;
    else
      return k;
  }
}

// The long filter's outputs 2j and 2j + 1 from low values j - 1 to j + 2 (L(k) is low j + k)
// and high values j - 2 to j + 2 (H(k) is high j + k). Products and sums wrap to 32 bits like the
// format's arithmetic.
template <typename LowAt, typename HighAt>
inline void SynthesizePair(LowAt L, HighAt H, bool highAbsent, int16_t& even, int16_t& odd) {
  const uint32_t l0 = uint32_t(kLowTap[0]), l1 = uint32_t(kLowTap[1]), l2 = uint32_t(kLowTap[2]),
                 l3 = uint32_t(kLowTap[3]);
  const uint32_t h0 = uint32_t(kHighTap[0]), h1 = uint32_t(kHighTap[1]), h2 = uint32_t(kHighTap[2]),
                 h3 = uint32_t(kHighTap[3]), h4 = uint32_t(kHighTap[4]);
  uint32_t e = L(0) * l0 + (L(-1) + L(1)) * l2;
  uint32_t o = (L(0) + L(1)) * l1 + (L(-1) + L(2)) * l3;
  if (!highAbsent) {
    e += (H(-1) + H(0)) * h1 + (H(-2) + H(1)) * h3;
    o += H(0) * h0 + (H(-1) + H(1)) * h2 + (H(-2) + H(2)) * h4;
  }
  even = Wrap16(RoundQ(static_cast<int32_t>(e)));
  odd = Wrap16(RoundQ(static_cast<int32_t>(o)));
}

#if defined(__SSE2__)
// The long filter for eight pairs at once. Lanes of the nine values a pair reads (low j - 1 to
// j + 2, high j - 2 to j + 2) give the eight pairs' outputs, wrapping like SynthesizePair: each
// tap is a 16-bit multiplier (pmaddwd forms two 16 x 16-bit products and their sum, all modulo
// 2^32) plus, for the two taps beyond 16 bits, a multiple of 65536 (the value shifted into the
// upper half of its lane). Zero high values stand for absent ones.
struct EightPairs {
  __m128i Lm1, L0, L1, L2, Hm2, Hm1, H0, H1, H2;
};

// The multiplier pair (a, b) in every 32-bit lane, for pmaddwd over values interleaved as (x, y).
inline __m128i TapPair(int32_t a, int32_t b) {
  return _mm_set1_epi32(static_cast<int32_t>(uint32_t(uint16_t(a)) | uint32_t(uint16_t(b)) << 16));
}

// RoundQ of 32-bit lanes, each then wrapped to 16 bits and sign-extended again.
inline __m128i RoundQLanes(__m128i x) {
  const __m128i carry = _mm_srli_epi32(_mm_add_epi32(_mm_and_si128(x, _mm_set1_epi32(0xFFFF)), _mm_set1_epi32(32767)), 16);
  const __m128i r = _mm_add_epi32(_mm_srai_epi32(x, 16), carry);
  return _mm_srai_epi32(_mm_slli_epi32(r, 16), 16);
}

// The sums of four pairs (those `unpack` interleaves) before rounding.
template <typename Unpack>
inline void LongSums(const EightPairs& v, Unpack unpack, __m128i& even, __m128i& odd) {
  static_assert(kLowTap[0] - 65536 == int16_t(kLowTap[0]) && kHighTap[0] + 65536 == int16_t(kHighTap[0]),
                "the two wide taps are a 16-bit multiplier and one 65536 from it");
  const __m128i zero = _mm_setzero_si128();
  even = _mm_add_epi32(_mm_madd_epi16(unpack(v.L0, v.Lm1), TapPair(kLowTap[0], kLowTap[2])), unpack(zero, v.L0));
  even = _mm_add_epi32(even, _mm_madd_epi16(unpack(v.L1, v.Hm1), TapPair(kLowTap[2], kHighTap[1])));
  even = _mm_add_epi32(even, _mm_madd_epi16(unpack(v.H0, v.Hm2), TapPair(kHighTap[1], kHighTap[3])));
  even = _mm_add_epi32(even, _mm_madd_epi16(unpack(v.H1, zero), TapPair(kHighTap[3], 0)));
  odd = _mm_madd_epi16(unpack(v.L0, v.L1), TapPair(kLowTap[1], kLowTap[1]));
  odd = _mm_add_epi32(odd, _mm_madd_epi16(unpack(v.Lm1, v.L2), TapPair(kLowTap[3], kLowTap[3])));
  odd = _mm_add_epi32(odd, _mm_madd_epi16(unpack(v.H0, v.Hm1), TapPair(kHighTap[0], kHighTap[2])));
  odd = _mm_add_epi32(odd, _mm_madd_epi16(unpack(v.H1, v.Hm2), TapPair(kHighTap[2], kHighTap[4])));
  odd = _mm_add_epi32(odd, _mm_madd_epi16(unpack(v.H2, zero), TapPair(kHighTap[4], 0)));
  odd = _mm_sub_epi32(odd, unpack(zero, v.H0));
}

// The eight pairs' even and odd outputs as 16-bit lanes.
inline void LongPairs(const EightPairs& v, __m128i& even, __m128i& odd) {
  __m128i e0, o0, e1, o1;
  LongSums(v, [](__m128i a, __m128i b) { return _mm_unpacklo_epi16(a, b); }, e0, o0);
  LongSums(v, [](__m128i a, __m128i b) { return _mm_unpackhi_epi16(a, b); }, e1, o1);
  even = _mm_packs_epi32(RoundQLanes(e0), RoundQLanes(e1));
  odd = _mm_packs_epi32(RoundQLanes(o0), RoundQLanes(o1));
}

inline __m128i Load8(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store8(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
#endif

// The short filter's outputs from a low and a high value.
inline void ShortPair(int32_t l, int32_t h, bool highAbsent, int16_t& even, int16_t& odd) {
  if (highAbsent) {
    even = odd = Wrap16(l);
  } else {
    even = Wrap16(RoundP(2 * l + h));
    odd = Wrap16(RoundP(2 * l - h));
  }
}

// Whether the long filter's pair j of n reads values past a band's edges (through the mirroring).
inline bool EdgePair(int j, int n) { return j < 2 || j > n - 3; }

// Synthesis of a row: 2n outputs from n low and n high values.
void SynthesizeRow(const int16_t* low, const int16_t* high, int n, bool highAbsent, bool longFilter, int16_t* out) {
  if (!longFilter) {
    for (int j = 0; j < n; ++j) ShortPair(low[j], high[j], highAbsent, out[2 * j], out[2 * j + 1]);
    return;
  }
  // For j from 2 to n - 3 every value a pair reads lies inside the bands; the pairs at the edges
  // read their values through the mirroring first.
  auto edge = [&](int j) {
    uint32_t lw[4], hw[5];
    for (int k = -1; k <= 2; ++k) lw[k + 1] = uint32_t(int32_t(low[MirrorLow(j + k, n)]));
    for (int k = -2; k <= 2; ++k) hw[k + 2] = uint32_t(int32_t(high[MirrorHigh(j + k, n)]));
    SynthesizePair([&](int k) { return lw[k + 1]; }, [&](int k) { return hw[k + 2]; }, highAbsent, out[2 * j],
                   out[2 * j + 1]);
  };
  int j = 0;
  for (; j < n && j < 2; ++j) edge(j);
#if defined(__SSE2__)
  // Eight inner pairs at a time: their values, up to low and high j + 9, lie inside the bands.
  for (; j + 8 <= n - 2; j += 8) {
    const __m128i none = _mm_setzero_si128();
    const EightPairs v = {Load8(low + j - 1), Load8(low + j), Load8(low + j + 1), Load8(low + j + 2),
                          highAbsent ? none : Load8(high + j - 2), highAbsent ? none : Load8(high + j - 1),
                          highAbsent ? none : Load8(high + j), highAbsent ? none : Load8(high + j + 1),
                          highAbsent ? none : Load8(high + j + 2)};
    __m128i even, odd;
    LongPairs(v, even, odd);
    Store8(out + 2 * j, _mm_unpacklo_epi16(even, odd));
    Store8(out + 2 * j + 8, _mm_unpackhi_epi16(even, odd));
  }
#endif
  for (; j < n - 2; ++j)
    SynthesizePair([&](int k) { return uint32_t(int32_t(low[j + k])); },
                   [&](int k) { return uint32_t(int32_t(high[j + k])); }, highAbsent, out[2 * j], out[2 * j + 1]);
  for (; j < n; ++j) edge(j);
}

int16_t* Row(int16_t* region, uint32_t rowStep, uint32_t r) {
  return reinterpret_cast<int16_t*>(reinterpret_cast<uint8_t*>(region) + uint64_t(rowStep) * r);
}

int16_t Saturate(double v) {
  double r = std::floor(v + 0.5);
  if (r > 32767) r = 32767;
  if (r < -32768) r = -32768;
  return static_cast<int16_t>(r);
}

// Analysis of 2n samples (strided) into n low then n high values.
void Analyse(const int16_t* x, int count, int stride, bool longFilter, int16_t* low, int16_t* high, int outStride) {
  int n = count / 2;
  auto at = [&](int i) {
    int N = count;
    for (;;) {
      if (i < 0)
        i = -i;
      else if (i > N - 1)
        i = 2 * (N - 1) - i;
      else
        return static_cast<double>(x[i * stride]);
    }
  };
  for (int k = 0; k < n; ++k) {
    if (!longFilter) {
      int32_t a = x[(2 * k) * stride], b = x[(2 * k + 1) * stride];
      low[k * outStride] = Saturate(std::floor((a + b) / 2.0));
      high[k * outStride] = Saturate(a - b);
      continue;
    }
    double l = 0, h = 0;
    for (int d = -4; d <= 4; ++d) l += kAnalysisLow[d < 0 ? -d : d] * at(2 * k + d);
    for (int d = -3; d <= 3; ++d) h += kAnalysisHigh[d < 0 ? -d : d] * at(2 * k + 1 + d);
    low[k * outStride] = Saturate(l);
    high[k * outStride] = Saturate(h);
  }
}

}  // namespace

void InverseWaveletLevel(int16_t* region, uint32_t rowStep, uint32_t width, uint32_t height, const uint8_t* rowFlags,
                         int16_t* temp) {
  const int n = static_cast<int>(width / 2);
  for (uint32_t r = 0; r < height; ++r) {
    const int16_t* row = Row(region, rowStep, r);
    bool absent = rowFlags && rowFlags[r] == 0;
    SynthesizeRow(row, row + n, n, absent, width >= 12, temp + uint64_t(r) * width);
  }
  // The columns, a pair of output rows at a time across the whole width: the low values are the
  // even rows of temp, the high values the odd ones, and the rows' pass left everything they read
  // there, so the outputs go straight to their places in the region. The rows a pair reads (with
  // the mirroring at the edges) are found once for the width.
  const int m = static_cast<int>(height / 2);
  const bool longFilter = height >= 10;
  auto tempRow = [&](int r) -> const int16_t* { return temp + uint64_t(r) * width; };
  for (int j = 0; j < m; ++j) {
    int16_t* even = Row(region, rowStep, uint32_t(2 * j));
    int16_t* odd = Row(region, rowStep, uint32_t(2 * j + 1));
    if (!longFilter) {
      const int16_t* l = tempRow(2 * j);
      const int16_t* h = tempRow(2 * j + 1);
      for (uint32_t c = 0; c < width; ++c) ShortPair(l[c], h[c], false, even[c], odd[c]);
      continue;
    }
    const bool edge = EdgePair(j, m);
    const int16_t* l[4];
    const int16_t* h[5];
    for (int k = -1; k <= 2; ++k) l[k + 1] = tempRow(2 * (edge ? MirrorLow(j + k, m) : j + k));
    for (int k = -2; k <= 2; ++k) h[k + 2] = tempRow(2 * (edge ? MirrorHigh(j + k, m) : j + k) + 1);
    uint32_t c = 0;
#if defined(__SSE2__)
    for (; c + 8 <= width; c += 8) {
      const EightPairs v = {Load8(l[0] + c), Load8(l[1] + c), Load8(l[2] + c), Load8(l[3] + c), Load8(h[0] + c),
                            Load8(h[1] + c), Load8(h[2] + c), Load8(h[3] + c), Load8(h[4] + c)};
      __m128i e, o;
      LongPairs(v, e, o);
      Store8(even + c, e);
      Store8(odd + c, o);
    }
#endif
    for (; c < width; ++c)
      SynthesizePair([&](int k) { return uint32_t(int32_t(l[k + 1][c])); },
                     [&](int k) { return uint32_t(int32_t(h[k + 2][c])); }, false, even[c], odd[c]);
  }
}

void ForwardWaveletLevel(int16_t* region, uint32_t rowStep, uint32_t width, uint32_t height, int16_t* temp) {
  // Columns first (even rows low, odd rows high), then every row (low half, then high half).
  const bool longColumns = height >= 10;
  std::vector<int16_t> column(height), low(height / 2), high(height / 2);
  for (uint32_t c = 0; c < width; ++c) {
    for (uint32_t r = 0; r < height; ++r) column[r] = Row(region, rowStep, r)[c];
    Analyse(column.data(), static_cast<int>(height), 1, longColumns, low.data(), high.data(), 1);
    for (uint32_t k = 0; k < height / 2; ++k) {
      temp[uint64_t(2 * k) * width + c] = low[k];
      temp[uint64_t(2 * k + 1) * width + c] = high[k];
    }
  }
  const bool longRows = width >= 12;
  for (uint32_t r = 0; r < height; ++r) {
    int16_t* row = Row(region, rowStep, r);
    Analyse(temp + uint64_t(r) * width, static_cast<int>(width), 1, longRows, row, row + width / 2, 1);
  }
}

}  // namespace gr2
