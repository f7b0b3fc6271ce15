// One level of the 9/7 wavelet transform over 16-bit samples, inverse (the decoder's, exact to
// the fixed-point rules of the format) and forward (the encoder's, in floating point).
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "gr2/texture.h"

namespace gr2 {

namespace {

constexpr int32_t kLowTap[4] = {51674, 27400, -2667, -4230};
constexpr int32_t kHighTap[5] = {-55882, 24733, 7250, -1563, -2479};

// Analysis filters matched to the synthesis taps above.
constexpr double kAnalysisLow[5] = {0.8526986790094034, 0.3774028556126538, -0.1106244044184234,
                                    -0.0238494650193800, 0.0378284555072640};
constexpr double kAnalysisHigh[4] = {-0.7884856164056651, 0.4180922732222124, 0.0406894176095579,
                                     -0.0645388826289384};

// x / 65536 to the nearest integer, an exact half rounded down.
int32_t RoundQ(int32_t x) {
  int64_t v = x;
  return static_cast<int32_t>(v >= 0 ? (v + 32767) / 65536 : (v - 32768) / 65536);
}

// Halving of the short filter: (s + 1) / 2 for s >= 0, (s - 2) / 2 toward zero below.
int32_t RoundP(int32_t s) { return s >= 0 ? (s + 1) / 2 : (s - 2) / 2; }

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

// Synthesis of 2n outputs from n low and n high values (strided input and output).
void Synthesize(const int16_t* low, const int16_t* high, int n, ptrdiff_t stride, bool highAbsent, bool longFilter,
                int16_t* out, ptrdiff_t outStride) {
  if (!longFilter) {
    for (int j = 0; j < n; ++j) {
      int32_t l = low[j * stride], h = high[j * stride];
      if (highAbsent) {
        out[(2 * j) * outStride] = Wrap16(l);
        out[(2 * j + 1) * outStride] = Wrap16(l);
      } else {
        out[(2 * j) * outStride] = Wrap16(RoundP(2 * l + h));
        out[(2 * j + 1) * outStride] = Wrap16(RoundP(2 * l - h));
      }
    }
    return;
  }
  // For j from 2 to n - 3 every value a pair reads lies inside the bands; the pairs at the edges
  // read their values through the mirroring first.
  for (int j = 0; j < n; ++j) {
    int16_t& even = out[(2 * j) * outStride];
    int16_t& odd = out[(2 * j + 1) * outStride];
    if (j < 2 || j > n - 3) {
      uint32_t lw[4], hw[5];
      for (int k = -1; k <= 2; ++k) lw[k + 1] = uint32_t(int32_t(low[MirrorLow(j + k, n) * stride]));
      for (int k = -2; k <= 2; ++k) hw[k + 2] = uint32_t(int32_t(high[MirrorHigh(j + k, n) * stride]));
      SynthesizePair([&](int k) { return lw[k + 1]; }, [&](int k) { return hw[k + 2]; }, highAbsent, even, odd);
      continue;
    }
    const int16_t* l = low + j * stride;
    const int16_t* h = high + j * stride;
    SynthesizePair([&](int k) { return uint32_t(int32_t(l[k * stride])); },
                   [&](int k) { return uint32_t(int32_t(h[k * stride])); }, highAbsent, even, odd);
  }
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
    Synthesize(row, row + n, n, 1, absent, width >= 12, temp + uint64_t(r) * width, 1);
  }
  // Each column goes straight to its place in the region: the rows' pass left everything it reads in temp.
  const int m = static_cast<int>(height / 2);
  const bool longFilter = height >= 10;
  for (uint32_t c = 0; c < width; ++c)
    Synthesize(temp + c, temp + width + c, m, ptrdiff_t(2) * width, false, longFilter, Row(region, rowStep, 0) + c,
               ptrdiff_t(rowStep / 2));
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
