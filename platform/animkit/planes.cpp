// Coding of wavelet texture planes: the lowest band by prediction, the twelve detail bands by
// runs and context models over the shared range coder, the finest level's row flags, and the
// encoder with its rate control.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/animkit/bytes.h"
#include "platform/animkit/coder.h"
#include "platform/animkit/kitlog.h"
#include "platform/animkit/texture.h"

namespace gr2 {

namespace {

uint32_t BitLength(uint32_t x) { return x ? 32 - __builtin_clz(x) : 0; }

uint16_t ModelCapacity(uint32_t largest) { return static_cast<uint16_t>(std::min<uint32_t>(largest + 1, 65535)); }

// Raw bits: 32-bit little-endian words read from their least significant bit (which is the
// bytes in order, each from its least significant bit: bit p lies in byte p / 8).
struct BitReader {
  const uint8_t* Data;
  uint32_t Size;
  uint64_t Position = 0;  // in bits
  bool Overrun = false;
  // n (up to 32) bits, the first lowest. Bits past the data read as zeros and mark the overrun.
  uint32_t Read(uint32_t n) {
    // Eight whole bytes from the one holding the first bit hold all n bits.
    const uint64_t first = Position >> 3;
    if (first + 8 <= Size) {
      const uint64_t bits = Load64(Data + first) >> (Position & 7);
      Position += n;
      return static_cast<uint32_t>(bits & ((uint64_t(1) << n) - 1));
    }
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i, ++Position) {
      uint64_t byte = (Position >> 5) * 4 + ((Position & 31) >> 3);
      if (byte >= Size) {
        Overrun = true;
        continue;
      }
      v |= uint32_t((Data[byte] >> (Position & 7)) & 1) << i;
    }
    return v;
  }
};

struct BitWriter {
  std::vector<uint32_t> Words;
  uint64_t Position = 0;
  void Write(uint32_t v, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i, ++Position) {
      if ((Position >> 5) >= Words.size()) Words.push_back(0);
      Words[Position >> 5] |= ((v >> i) & 1u) << (Position & 31);
    }
  }
};

// A band of a plane: width × height coefficients, rows `pitch` samples apart.
struct Band {
  int16_t* First;
  uint32_t Pitch, Width, Height;
  int16_t& At(uint32_t r, uint32_t c) const { return First[uint64_t(r) * Pitch + c]; }
};

// The detail bands in coding order (coarsest level first; right, below, diagonal).
std::array<Band, 12> DetailBands(int16_t* plane, uint32_t W, uint32_t H) {
  std::array<Band, 12> bands;
  size_t n = 0;
  for (int L = 4; L >= 1; --L) {
    uint32_t w = W >> L, h = H >> L, s = 1u << L;
    uint32_t pitch = s * W;
    bands[n++] = {plane + w, pitch, w, h};
    bands[n++] = {plane + uint64_t(s / 2) * W, pitch, w, h};
    bands[n++] = {plane + uint64_t(s / 2) * W + w, pitch, w, h};
  }
  return bands;
}

Band LowestBand(int16_t* plane, uint32_t W, uint32_t H) { return {plane, 16 * W, W / 16, H / 16}; }

// Context model index for the coefficient at (r, i) from its decoded neighbours.
uint32_t ContextOf(const Band& b, uint32_t r, uint32_t i) {
  auto P = [&](int64_t j) -> int32_t {
    if (j < 0) j = 0;
    if (r >= 1) return b.At(r - 1, static_cast<uint32_t>(j));
    return b.At(0, static_cast<uint32_t>(std::max<int64_t>(j - 2, 0)));
  };
  int32_t left = i > 0 ? b.At(r, i - 1) : P(0);
  uint32_t s;
  if (i + 1 == b.Width)
    s = 2 * std::abs(left) + std::abs(P(int64_t(i) - 1)) + std::abs(P(i));
  else
    s = std::abs(left) + std::abs(P(int64_t(i) - 1)) + std::abs(P(i)) + std::abs(P(i + 1));
  return std::min<uint32_t>(BitLength(s >> 2), 15);
}

constexpr uint32_t kSignificantLong[4] = {128, 256, 512, 1024};
constexpr uint32_t kZeroLong[4] = {514, 1026, 2050, 3074};

uint32_t SignificantLength(uint32_t symbol) { return symbol < 60 ? symbol : kSignificantLong[symbol - 60]; }
uint32_t ZeroLength(uint32_t symbol) {
  if (symbol == 0) return 0;
  if (symbol <= 251) return symbol + 2;
  return kZeroLong[symbol - 252];
}

// The models of a plane decode. Each band's are made again in the storage of the band before (a
// plane codes twelve bands, each with up to eighteen models), and that storage is kept on each
// thread from one plane set to the next (every model is set up in full before a band uses it),
// unless the set's models grew past kKeptModelSlots.
struct PlaneModels {
  std::vector<DeferredModel> Contexts;
  DeferredModel Significant, Zeros, Lowest;
};

constexpr size_t kKeptModelSlots = 1u << 16;

PlaneModels& ThreadPlaneModels() {
  thread_local PlaneModels models;
  return models;
}

void TrimPlaneModels(PlaneModels& models) {
  size_t slots = models.Lowest.Counts.capacity();
  for (const DeferredModel& m : models.Contexts) slots += m.Counts.capacity();
  if (slots > kKeptModelSlots) models = PlaneModels();
}

struct PlaneDecoder {
  RangeDecoder Range;
  BitReader Bits;
  PlaneModels& Models;
  bool Bad() const { return Range.Corrupt || Range.Overrun || Bits.Overrun; }
};

uint32_t DecodeRawModel(DeferredModel& m, PlaneDecoder& d, uint32_t bits) {
  int32_t v = DeferredModelDecode(m, d.Range);
  if (v != kNewSymbol) return static_cast<uint32_t>(v);
  uint32_t value = d.Bits.Read(bits);
  DeferredModelAddNew(m, static_cast<uint16_t>(value));
  return value;
}

// q × v kept to 16 bits (the product wraps like the format's 16-bit coefficients).
int16_t Dequantise(int32_t q, int32_t v) { return static_cast<int16_t>(static_cast<uint32_t>(q) * static_cast<uint32_t>(v)); }

int32_t Signed(PlaneDecoder& d, uint32_t magnitude) { return magnitude && d.Bits.Read(1) ? -int32_t(magnitude) : int32_t(magnitude); }

bool DecodeLowest(PlaneDecoder& d, const Band& b) {
  bool constant = d.Bits.Read(1);
  uint32_t c = d.Bits.Read(16);
  if (constant) {
    for (uint32_t r = 0; r < b.Height; ++r)
      for (uint32_t i = 0; i < b.Width; ++i) b.At(r, i) = static_cast<int16_t>(c);
    return true;
  }
  DeferredModel& model = d.Models.Lowest;
  DeferredModelInit(model, c, ModelCapacity(c), false, b.Width * b.Height);
  b.At(0, 0) = static_cast<int16_t>(d.Bits.Read(16));
  for (uint32_t r = 0; r < b.Height; ++r)
    for (uint32_t i = (r == 0 ? 1 : 0); i < b.Width; ++i) {
      uint32_t magnitude = DecodeModelSymbol(model, d.Range, c + 1);
      int32_t delta = Signed(d, magnitude);
      int32_t prediction = r == 0 ? b.At(0, i - 1) : i == 0 ? b.At(r - 1, 0) : (b.At(r, i - 1) + b.At(r - 1, i)) / 2;
      b.At(r, i) = static_cast<int16_t>(prediction + delta);
      if (d.Bad()) return false;
    }
  return true;
}

bool DecodeBand(PlaneDecoder& d, const Band& b) {
  int32_t q = static_cast<int32_t>(d.Bits.Read(16));
  if (d.Bits.Read(1)) {
    int32_t v = static_cast<int16_t>(d.Bits.Read(16));
    for (uint32_t r = 0; r < b.Height; ++r)
      for (uint32_t i = 0; i < b.Width; ++i) b.At(r, i) = Dequantise(q, v);
    return !d.Bad();
  }
  uint32_t m = d.Bits.Read(16);
  uint32_t contexts = std::min<uint32_t>(BitLength(uint32_t(q) * m) + 1, 16);
  std::vector<DeferredModel>& kept = d.Models.Contexts;
  if (kept.size() < contexts) kept.resize(contexts);
  DeferredModel* models = kept.data();
  const uint64_t total = uint64_t(b.Width) * b.Height;
  // A context's model is made as the band first uses it (a model is fresh until its first symbol,
  // so the decode is the same as with every model made at the band's start).
  uint32_t made = 0;
  auto contextModel = [&](uint32_t k) -> DeferredModel& {
    if (!(made >> k & 1u)) {
      DeferredModelInit(models[k], m, ModelCapacity(m), false, uint32_t(total));
      made |= 1u << k;
    }
    return models[k];
  };
  DeferredModel &significant = d.Models.Significant, &zeros = d.Models.Zeros;
  DeferredModelInit(significant, 63, 64);
  DeferredModelInit(zeros, 255, 256);
  if (total == 0) return true;
  uint32_t t = DecodeUniform(d.Range, m + 1);
  b.At(0, 0) = Dequantise(q, Signed(d, t));
  uint64_t position = 1;
  // A pair of empty runs writes nothing; a stream of them could spin for as long as the coder
  // finds near-certain symbols, so a long succession of them marks the band corrupt.
  constexpr uint32_t kMaxIdlePairs = 4096;
  uint32_t idlePairs = 0;
  while (position < total) {
    const uint64_t pairStart = position;
    uint32_t run = SignificantLength(DecodeRawModel(significant, d, 6));
    for (uint32_t k = 0; k < run && position < total; ++k, ++position) {
      uint32_t r = static_cast<uint32_t>(position / b.Width), i = static_cast<uint32_t>(position % b.Width);
      uint32_t context = std::min(ContextOf(b, r, i), contexts - 1);
      uint32_t magnitude = DecodeModelSymbol(contextModel(context), d.Range, m + 1);
      b.At(r, i) = Dequantise(q, Signed(d, magnitude));
    }
    if (position >= total) break;
    uint32_t zero = ZeroLength(DecodeRawModel(zeros, d, 8));
    for (uint32_t k = 0; k < zero && position < total; ++k, ++position)
      b.At(static_cast<uint32_t>(position / b.Width), static_cast<uint32_t>(position % b.Width)) = 0;
    idlePairs = position == pairStart ? idlePairs + 1 : 0;
    if (idlePairs > kMaxIdlePairs) return false;
    if (d.Bad()) return false;
  }
  return !d.Bad();
}

// Decodes one plane block; returns its length, or 0 when it is malformed.
uint32_t DecodePlane(const uint8_t* block, uint32_t available, int16_t* plane, uint32_t W, uint32_t H,
                     uint8_t* rowFlags, PlaneModels& models) {
  if (available < 8) return 0;
  uint32_t A = Load32(block), B = Load32(block + 4);
  if (A > available - 8 || B > available - 8 - A) return 0;
  PlaneDecoder d{{}, {block + 8 + A, B}, models};
  StartRangeDecoder(d.Range, block + 8, block + 8 + A);
  if (!DecodeLowest(d, LowestBand(plane, W, H))) return 0;
  for (const Band& b : DetailBands(plane, W, H))
    if (!DecodeBand(d, b)) return 0;
  if (rowFlags) {
    uint32_t k = DecodeUniform(d.Range, H + 1);
    for (uint32_t r = 0; r < H; ++r) {
      uint32_t v = DecodeWithTotal(d.Range, H);
      if (v < k) {
        rowFlags[r] = 0;
        DecodeUpdate(d.Range, 0, k, H);
      } else {
        rowFlags[r] = 1;
        DecodeUpdate(d.Range, k, H - k, H);
      }
    }
  }
  if (d.Bad()) return 0;
  return A + B + 8;
}

void InverseTransform(int16_t* plane, uint32_t W, uint32_t H, const uint8_t* rowFlags, int16_t* temp) {
  InverseWaveletLevel(plane, 16 * W, W / 8, H / 8, nullptr, temp);
  InverseWaveletLevel(plane, 8 * W, W / 4, H / 4, nullptr, temp);
  InverseWaveletLevel(plane, 4 * W, W / 2, H / 2, nullptr, temp);
  InverseWaveletLevel(plane, 2 * W, W, H, rowFlags, temp);
}

// ---------------------------------------------------------------- encoder

struct BandStats {
  bool Constant = true;
  uint32_t Largest = 0;
  std::vector<uint32_t> Histogram;
  uint64_t Count = 0;
};

BandStats Measure(const Band& b) {
  BandStats s;
  int16_t first = b.Width && b.Height ? b.At(0, 0) : 0;
  for (uint32_t r = 0; r < b.Height; ++r)
    for (uint32_t i = 0; i < b.Width; ++i) {
      int16_t v = b.At(r, i);
      s.Constant = s.Constant && v == first;
      s.Largest = std::max<uint32_t>(s.Largest, std::abs(int32_t(v)));
    }
  s.Histogram.assign(s.Largest + 1, 0);
  for (uint32_t r = 0; r < b.Height; ++r)
    for (uint32_t i = 0; i < b.Width; ++i) ++s.Histogram[std::abs(int32_t(b.At(r, i)))];
  s.Count = uint64_t(b.Width) * b.Height;
  return s;
}

// Estimated bits and distortion of a band quantised with step q.
void CostOf(const BandStats& s, uint32_t q, double& cost, double& distortion) {
  cost = 0;
  distortion = 0;
  uint64_t bucketCount = 0;
  uint32_t bucket = 0;
  auto flush = [&]() {
    if (bucketCount) {
      cost += double(bucketCount) * std::log2(double(s.Count) / double(bucketCount));
      if (bucket >= 1) cost += double(bucketCount);
    }
  };
  for (uint32_t v = 0; v < s.Histogram.size(); ++v) {
    uint32_t k = v / q;
    if (k != bucket) {
      flush();
      bucket = k;
      bucketCount = 0;
    }
    bucketCount += s.Histogram[v];
    distortion += double(s.Histogram[v]) * double(v - k * q);
  }
  flush();
}

struct BandPlan {
  BandStats Stats;
  float Weight = 1;
  uint32_t Step = 1;
  double Cost = 0, Distortion = 0;
  bool HasNext = false;
  uint32_t NextStep = 0;
  double NextCost = 0, NextDistortion = 0;
};

void FindNext(BandPlan& p) {
  p.HasNext = false;
  if (p.Stats.Constant || p.Step > p.Stats.Largest) return;
  double curCost = p.Cost, curDist = p.Distortion;
  uint32_t curStep = p.Step;
  for (uint32_t q = p.Step + 1; q <= p.Stats.Largest + 1; ++q) {
    double c, d;
    CostOf(p.Stats, q, c, d);
    p.NextStep = q;
    p.NextCost = c;
    p.NextDistortion = d;
    p.HasNext = true;
    if (c <= curCost && d <= curDist) {
      curStep = q;
      curCost = c;
      curDist = d;
      p.Step = curStep;
      p.Cost = curCost;
      p.Distortion = curDist;
      p.HasNext = false;
      continue;
    }
    if (c < curCost) return;
  }
}

void EncodeRawModel(DeferredModel& m, RangeEncoder& e, BitWriter& bits, uint32_t value, uint32_t width) {
  if (!DeferredModelEncode(m, e, static_cast<uint16_t>(value))) {
    bits.Write(value, width);
    DeferredModelAddNew(m, static_cast<uint16_t>(value));
  }
}

void EncodeSigned(RangeEncoder& e, BitWriter& bits, DeferredModel& m, int32_t v, uint32_t alphabet) {
  uint32_t magnitude = std::abs(v);
  EncodeModelSymbol(m, e, static_cast<uint16_t>(magnitude), alphabet);
  if (magnitude) bits.Write(v < 0, 1);
}

// Codes the lowest band; returns the largest prediction difference (0 for a constant band).
uint32_t EncodeLowest(RangeEncoder& e, BitWriter& bits, const Band& b) {
  BandStats s = Measure(b);
  if (s.Constant) {
    bits.Write(1, 1);
    bits.Write(static_cast<uint16_t>(b.At(0, 0)), 16);
    return 0;
  }
  auto prediction = [&](uint32_t r, uint32_t i) -> int32_t {
    return r == 0 ? b.At(0, i - 1) : i == 0 ? b.At(r - 1, 0) : (b.At(r, i - 1) + b.At(r - 1, i)) / 2;
  };
  uint32_t c = 0;
  for (uint32_t r = 0; r < b.Height; ++r)
    for (uint32_t i = (r == 0 ? 1 : 0); i < b.Width; ++i)
      c = std::max<uint32_t>(c, std::abs(int32_t(b.At(r, i)) - prediction(r, i)));
  bits.Write(0, 1);
  bits.Write(c, 16);
  bits.Write(static_cast<uint16_t>(b.At(0, 0)), 16);
  DeferredModel model;
  DeferredModelInit(model, c, ModelCapacity(c), true);
  for (uint32_t r = 0; r < b.Height; ++r)
    for (uint32_t i = (r == 0 ? 1 : 0); i < b.Width; ++i)
      EncodeSigned(e, bits, model, int32_t(b.At(r, i)) - prediction(r, i), c + 1);
  return c;
}

// Codes one detail band whose coefficients have been replaced by their reconstruction.
void EncodeBand(RangeEncoder& e, BitWriter& bits, const Band& b, uint32_t q) {
  BandStats s = Measure(b);
  bits.Write(q, 16);
  if (s.Constant) {
    bits.Write(1, 1);
    bits.Write(static_cast<uint16_t>(b.At(0, 0) / int32_t(q)), 16);
    return;
  }
  bits.Write(0, 1);
  uint32_t m = s.Largest / q;
  bits.Write(m, 16);
  uint32_t contexts = std::min<uint32_t>(BitLength(q * m) + 1, 16);
  std::vector<DeferredModel> models(contexts);
  for (auto& model : models) DeferredModelInit(model, m, ModelCapacity(m), true);
  DeferredModel significant, zeros;
  DeferredModelInit(significant, 63, 64, true);
  DeferredModelInit(zeros, 255, 256, true);
  const uint64_t total = uint64_t(b.Width) * b.Height;
  auto value = [&](uint64_t p) { return int32_t(b.At(uint32_t(p / b.Width), uint32_t(p % b.Width))) / int32_t(q); };
  int32_t first = value(0);
  EncodeUniform(e, std::abs(first), m + 1);
  if (first) bits.Write(first < 0, 1);
  uint64_t position = 1;
  while (position < total) {
    // The significant run ends where more than three zeros begin, or where zeros reach the end.
    uint64_t end = position;
    while (end < total) {
      if (value(end) != 0) {
        ++end;
        continue;
      }
      uint64_t z = end;
      while (z < total && value(z) == 0) ++z;
      if (z - end >= 4 || z == total) break;
      end = z;
    }
    uint64_t run = end - position;
    uint64_t zerosAfter = 0;
    while (end + zerosAfter < total && value(end + zerosAfter) == 0) ++zerosAfter;
    // Long significant runs go out in pieces with empty zero runs between them.
    for (;;) {
      uint32_t symbol, length;
      if (run >= 1024) { symbol = 63; length = 1024; }
      else if (run >= 512) { symbol = 62; length = 512; }
      else if (run >= 256) { symbol = 61; length = 256; }
      else if (run >= 128) { symbol = 60; length = 128; }
      else if (run > 59) { symbol = 59; length = 59; }
      else { symbol = static_cast<uint32_t>(run); length = symbol; }
      EncodeRawModel(significant, e, bits, symbol, 6);
      for (uint32_t k = 0; k < length; ++k, ++position) {
        uint32_t r = uint32_t(position / b.Width), i = uint32_t(position % b.Width);
        uint32_t context = std::min(ContextOf(b, r, i), contexts - 1);
        EncodeSigned(e, bits, models[context], value(position), m + 1);
      }
      run -= length;
      if (position >= total) return;
      if (run == 0) break;
      EncodeRawModel(zeros, e, bits, 0, 8);
    }
    // The zero run: the largest code not above it (what is left joins the next significant run),
    // or, at the end of the band, any code that reaches the end.
    uint32_t symbol;
    if (end + zerosAfter >= total && zerosAfter > 0) {
      symbol = zerosAfter <= 3 ? 1 : zerosAfter <= 253 ? uint32_t(zerosAfter) - 2 : 255;
      if (zerosAfter > 253) {
        for (uint32_t k = 0; k < 4; ++k)
          if (kZeroLong[k] >= zerosAfter) {
            symbol = 252 + k;
            break;
          }
        if (ZeroLength(symbol) < zerosAfter) symbol = 255;
      }
    } else if (zerosAfter >= 4) {
      symbol = zerosAfter <= 253 ? uint32_t(zerosAfter) - 2 : 251;
      for (int k = 3; k >= 0; --k)
        if (kZeroLong[k] <= zerosAfter) {
          symbol = 252 + k;
          break;
        }
    } else {
      symbol = 0;
    }
    EncodeRawModel(zeros, e, bits, symbol, 8);
    position += std::min<uint64_t>(ZeroLength(symbol), total - position);
  }
}

}  // namespace

void PadTextureSize(uint32_t& width, uint32_t& height) {
  width = (width + 15) & ~15u;
  height = (height + 15) & ~15u;
}

uint32_t TextureWorkSize(uint32_t W, uint32_t H) { return ((W * H / 8 + 271) & ~15u) + 2 * W * H + 0x11000; }

uint32_t TextureOutputBound(uint32_t W, uint32_t H, uint32_t planes, uint32_t target) {
  uint64_t a = 0x4000, b = uint64_t(planes) * ((uint64_t(W) * H) >> 8) * 3 / 2;
  uint64_t c = std::min<uint64_t>(4ull * W * H * planes, 216ull * planes + 3ull * target);
  return static_cast<uint32_t>(std::max({a, b, c}));
}

uint32_t TextureScratchSize(const uint8_t* data, uint32_t size) { return size >= 4 ? Load32(data) : 0; }

bool TexturePlanesFit(const uint8_t* data, uint32_t size, uint32_t planeCount) {
  // Every plane reads at least the lowest band's flag and value and, per detail band, its step,
  // flag and a 16-bit value: 17 + 12 x 33 raw bits, 13 words.
  constexpr uint32_t kLeastRawBytes = 52;
  uint64_t offset = 4;
  bool fits = data && size >= 4;
  for (uint32_t p = 0; fits && p < planeCount; ++p) {
    if (size - offset < 8) {
      fits = false;
      break;
    }
    uint64_t A = Load32(data + offset), B = Load32(data + offset + 4);
    fits = B >= kLeastRawBytes && offset + 8 + A + B <= size;
    offset += 8 + A + B;
  }
  if (!fits) GR2_LOG(LogError, LogTexture, "Texture planes do not fit their data (%u planes in %u bytes)", planeCount, size);
  return fits;
}

bool DecompressTexturePlanes(int16_t* const* planes, uint32_t planeCount, const uint8_t* data, uint32_t size,
                             uint32_t W, uint32_t H, uint8_t* scratch, uint32_t scratchSize) {
  if (W == 0 || H == 0 || (W & 15) || (H & 15) || W > 16384 || H > 16384 || size < 4) {
    GR2_LOG(LogError, LogTexture, "Texture planes of %ux%u cannot be decoded", W, H);
    return false;
  }
  if (!TexturePlanesFit(data, size, planeCount)) return false;
  uint32_t stored = Load32(data);
  bool useFlags = scratch && scratchSize >= stored && scratchSize >= H;
  std::vector<uint8_t> flags(H);
  std::vector<int16_t> temp(uint64_t(W) * H);
  PlaneModels& models = ThreadPlaneModels();
  uint32_t offset = 4;
  bool ok = true;
  for (uint32_t p = 0; p < planeCount; ++p) {
    uint32_t length =
        DecodePlane(data + offset, size - offset, planes[p], W, H, useFlags ? flags.data() : nullptr, models);
    if (!length) {
      GR2_LOG(LogError, LogTexture, "Texture plane %u is malformed", p);
      ok = false;
      break;
    }
    offset += length;
    InverseTransform(planes[p], W, H, useFlags ? flags.data() : nullptr, temp.data());
  }
  TrimPlaneModels(models);
  return ok;
}

namespace {

// Rate control and coding of transformed planes for one bit budget: every detail band starts at
// step 1; the band that saves most bits per unit of weighted distortion takes its next step while
// the estimate exceeds the budget. The planes are left holding their quantised coefficients.
std::vector<uint8_t> EncodePlaneSet(double budget, int16_t* const* planes, const float* weights, uint32_t planeCount,
                                    uint32_t W, uint32_t H, bool& fitted) {
  std::vector<BandPlan> plans;
  double summed = 0;
  for (uint32_t p = 0; p < planeCount; ++p) {
    BandStats lowest = Measure(LowestBand(planes[p], W, H));
    if (!lowest.Constant) {
      double c, d;
      CostOf(lowest, 1, c, d);
      summed += c;
    }
    for (const Band& b : DetailBands(planes[p], W, H)) {
      BandPlan plan;
      plan.Stats = Measure(b);
      plan.Weight = weights ? weights[p] : 1.0f;
      if (!plan.Stats.Constant) CostOf(plan.Stats, 1, plan.Cost, plan.Distortion);
      summed += plan.Cost;
      FindNext(plan);
      plans.push_back(std::move(plan));
    }
  }
  fitted = summed <= budget;
  while (summed > budget) {
    BandPlan* best = nullptr;
    double bestSlope = 0;
    for (BandPlan& plan : plans) {
      if (!plan.HasNext) continue;
      double gain = plan.Cost - plan.NextCost;
      double loss = plan.Weight * (plan.NextDistortion - plan.Distortion);
      double slope = loss > 0 ? gain / loss : 0;
      if (slope > bestSlope) {
        bestSlope = slope;
        best = &plan;
      }
    }
    if (!best) break;
    summed += best->NextCost - best->Cost;
    best->Step = best->NextStep;
    best->Cost = best->NextCost;
    best->Distortion = best->NextDistortion;
    FindNext(*best);
  }
  std::vector<uint8_t> out(4, 0);
  uint32_t scratch = 0;
  size_t planIndex = 0;
  for (uint32_t p = 0; p < planeCount; ++p) {
    std::vector<uint8_t> coded;
    RangeEncoder e;
    StartRangeEncoder(e, coded);
    BitWriter bits;
    // The decoder's model memory serves the lowest band's model too.
    uint32_t lowest = EncodeLowest(e, bits, LowestBand(planes[p], W, H));
    scratch = std::max(scratch, AdaptiveModelSize(lowest + 1));
    for (const Band& b : DetailBands(planes[p], W, H)) {
      uint32_t q = plans[planIndex++].Step;
      q = std::min<uint32_t>(std::max<uint32_t>(q, 1), 65535);
      // Quantise toward zero and keep the reconstruction for the contexts.
      for (uint32_t r = 0; r < b.Height; ++r)
        for (uint32_t i = 0; i < b.Width; ++i) b.At(r, i) = static_cast<int16_t>(b.At(r, i) / int32_t(q) * int32_t(q));
      EncodeBand(e, bits, b, q);
      BandStats s = Measure(b);
      scratch = std::max(scratch, std::min<uint32_t>(BitLength(s.Largest) + 1, 16) * AdaptiveModelSize(s.Largest / q + 1) +
                                      AdaptiveModelSize(64) + AdaptiveModelSize(256));
    }
    uint32_t count = 0;
    std::vector<uint8_t> flag(H);
    for (uint32_t r = 0; r < H; ++r) {
      bool zero = true;
      for (uint32_t c = W / 2; c < W && zero; ++c) zero = planes[p][uint64_t(r) * W + c] == 0;
      flag[r] = zero ? 0 : 1;
      count += zero;
    }
    EncodeUniform(e, count, H + 1);
    for (uint32_t r = 0; r < H; ++r) {
      if (flag[r])
        EncodeWithTotal(e, count, H - count, H);
      else
        EncodeWithTotal(e, 0, count, H);
    }
    FinishRangeEncoder(e);
    coded.resize((coded.size() + 3) & ~size_t(3), 0);
    size_t at = out.size();
    out.resize(at + 8);
    Store32(out.data() + at, static_cast<uint32_t>(coded.size()));
    Store32(out.data() + at + 4, static_cast<uint32_t>(bits.Words.size() * 4));
    out.insert(out.end(), coded.begin(), coded.end());
    for (uint32_t w : bits.Words) {
      out.resize(out.size() + 4);
      Store32(out.data() + out.size() - 4, w);
    }
  }
  scratch = std::max(scratch, 2 * W * H) + ((H + 15) & ~15u);
  Store32(out.data(), scratch);
  return out;
}

}  // namespace

std::vector<uint8_t> CompressTexturePlanes(uint32_t targetBytes, int16_t* const* planes, const float* weights,
                                           uint32_t planeCount, uint32_t W, uint32_t H) {
  if (W == 0 || H == 0 || (W & 15) || (H & 15)) return {};
  std::vector<int16_t> temp(uint64_t(W) * H);
  for (uint32_t p = 0; p < planeCount; ++p) {
    ForwardWaveletLevel(planes[p], 2 * W, W, H, temp.data());
    ForwardWaveletLevel(planes[p], 4 * W, W / 2, H / 2, temp.data());
    ForwardWaveletLevel(planes[p], 8 * W, W / 4, H / 4, temp.data());
    ForwardWaveletLevel(planes[p], 16 * W, W / 8, H / 8, temp.data());
  }
  // One pass at the budget of the target; when the estimate did not fit at once, passes with
  // budgets scaled by target / result follow until the result is within 1 % of the target, no
  // pass has come nearer for three passes, or the budget reaches its cap; the nearest wins.
  const double T = double(targetBytes) + 72.0 * planeCount;
  std::vector<std::vector<int16_t>> coefficients(planeCount);
  for (uint32_t p = 0; p < planeCount; ++p) coefficients[p].assign(planes[p], planes[p] + uint64_t(W) * H);
  auto pass = [&](double budget, bool& fitted) {
    for (uint32_t p = 0; p < planeCount; ++p) std::copy(coefficients[p].begin(), coefficients[p].end(), planes[p]);
    return EncodePlaneSet(budget, planes, weights, planeCount, W, H, fitted);
  };
  bool fitted = false;
  double budget = 8.0 * T, bestBudget = budget;
  std::vector<uint8_t> out = pass(budget, fitted);
  auto away = [&](size_t total) { return std::fabs(double(total) - T); };
  // More than 1 % away, in whole percent as the integer test |total - T| * 100 / T > 1 gives.
  const uint64_t target = uint64_t(targetBytes) + 72ull * planeCount;
  auto tooFar = [&](size_t total) {
    uint64_t off = total > target ? total - target : target - total;
    return target != 0 && off * 100 / target > 1;
  };
  double bestAway = away(out.size());
  int passes = 0, lastBetter = 0;
  while (!fitted && tooFar(out.size()) && passes < 16) {
    ++passes;
    budget = std::min(budget * T / double(std::max<size_t>(out.size(), 1)), 20.0 * T);
    bool ignored;
    out = pass(budget, ignored);
    if (away(out.size()) < bestAway) {
      bestAway = away(out.size());
      bestBudget = budget;
      lastBetter = passes;
    }
    if (passes - lastBetter >= 3) break;
  }
  if (budget != bestBudget) {
    bool ignored;
    out = pass(bestBudget, ignored);
  }
  return out;
}

}  // namespace gr2
