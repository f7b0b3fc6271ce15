// Section decompression throughput of both kinds, next to xz/LZMA decoding of the same bytes.
#include <benchmark/benchmark.h>
#include <lzma.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "platform/animkit/grannyfile.h"

namespace {

// Unpacked size, 1,048,576 bytes. The data changes character at kSize / 2 = 524,288 and 3 * kSize
// / 4 = 786,432, and the same two stops go to the compressors and to the decoder.
constexpr uint32_t kSize = 1u << 20;

// Section-like bytes: float arrays, 16-bit indices and mixed records with repeats.
const std::vector<uint8_t>& Section() {
  // Built on the first call and kept. The fixed seed gives the same bytes on each run, so stored
  // sizes and timings can be compared between runs.
  static std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(kSize);
    std::mt19937 rng(1);
    // Floats from 0 to 12 in steps of 0.125, repeating after 97 values, that is every 388 bytes.
    for (uint32_t i = 0; i < kSize / 2; i += 4) {
      float f = static_cast<float>((i / 4) % 97) * 0.125f;
      std::memcpy(&d[i], &f, 4);
    }
    // A rising index with a jitter of 0 to 2, wrapping at 3000: the first is 262144 % 3000 = 1144
    // plus the jitter.
    for (uint32_t i = kSize / 2; i < 3 * kSize / 4; i += 2) {
      uint16_t v = static_cast<uint16_t>((i / 2) % 3000 + rng() % 3);
      std::memcpy(&d[i], &v, 2);
    }
    // About four bytes in five repeat the one 37 back, the rest are random. The first 37 positions
    // look back into the index part, so that must be filled already.
    for (uint32_t i = 3 * kSize / 4; i < kSize; ++i) d[i] = static_cast<uint8_t>(rng() % 5 ? d[i - 37] : rng());
    return d;
  }();
  return data;
}

struct Coded {
  std::vector<uint8_t> Stored;
  uint32_t Kind;
};

// Compresses on the first request for a kind, with an empty Stored marking a slot not yet filled.
// Only kinds 1 and 2 have a compressor here; the kind is also the array index, hence three slots.
const Coded& Compressed(uint32_t kind) {
  static Coded coded[3];
  Coded& c = coded[kind];
  if (c.Stored.empty()) {
    const auto& d = Section();
    c.Kind = kind;
    if (kind == 1) c.Stored = gr2::Oodle0Compress(d.data(), kSize / 2, 3 * kSize / 4, kSize);
    if (kind == 2) c.Stored = gr2::Oodle1Compress(d.data(), kSize / 2, 3 * kSize / 4, kSize);
  }
  return c;
}

const std::vector<uint8_t>& LzmaCompressed() {
  static std::vector<uint8_t> out = [] {
    const auto& d = Section();
    // Sized for the worst case, then cut to the length written; a failed encode leaves it empty.
    std::vector<uint8_t> o(lzma_stream_buffer_bound(d.size()));
    size_t pos = 0;
    if (lzma_easy_buffer_encode(6, LZMA_CHECK_NONE, nullptr, d.data(), d.size(), o.data(), &pos, o.size()) != LZMA_OK) pos = 0;
    o.resize(pos);
    return o;
  }();
  return out;
}

bool DecodeSection(uint32_t kind, std::vector<uint8_t>& scratch, std::vector<uint8_t>& out) {
  const Coded& c = Compressed(kind);
  // The decoder gets a writable copy, so the cached stream stays intact for the next call. This
  // copying is part of the measured time.
  scratch.assign(c.Stored.begin(), c.Stored.end());
  // Four zero bytes follow the stream, but the size passed on leaves them out.
  scratch.resize(c.Stored.size() + 4, 0);
  return gr2::DecompressData(kind, false, static_cast<uint32_t>(c.Stored.size()), scratch.data(), kSize / 2, 3 * kSize / 4,
                      kSize, out.data());
}

bool DecodeLzma(std::vector<uint8_t>& out) {
  const auto& in = LzmaCompressed();
  // The largest value means no memory limit for the decoder.
  uint64_t limit = UINT64_MAX;
  size_t inPos = 0, outPos = 0;
  return lzma_stream_buffer_decode(&limit, 0, nullptr, in.data(), &inPos, in.size(), out.data(), &outPos, out.size()) ==
         LZMA_OK;
}

void BM_Kind1(benchmark::State& state) {
  std::vector<uint8_t> scratch, out(kSize);
  for (auto _ : state) benchmark::DoNotOptimize(DecodeSection(1, scratch, out));
  // Counts unpacked bytes, so the rates compare although the stored sizes differ.
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}
void BM_Kind2(benchmark::State& state) {
  std::vector<uint8_t> scratch, out(kSize);
  for (auto _ : state) benchmark::DoNotOptimize(DecodeSection(2, scratch, out));
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}
void BM_Lzma(benchmark::State& state) {
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) benchmark::DoNotOptimize(DecodeLzma(out));
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}
BENCHMARK(BM_Kind1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kind2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lzma)->Unit(benchmark::kMillisecond);

// Least thread CPU seconds of several decodes: the least is the run other processes disturbed
// least, so ratios between decoders stay steady on a busy machine.
template <typename F>
double Seconds(F&& f) {
  double best = 1e9;
  for (int i = 0; i < 15; ++i) {
    timespec start, end;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    f();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    best = std::min(best, double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Compress everything before timing anything.
  Compressed(1);
  Compressed(2);
  LzmaCompressed();
  benchmark::RunSpecifiedBenchmarks();
  std::vector<uint8_t> scratch, out(kSize);
  double lzma = Seconds([&] { DecodeLzma(out); });
  double kind1 = Seconds([&] { DecodeSection(1, scratch, out); });
  double kind2 = Seconds([&] { DecodeSection(2, scratch, out); });
  std::printf("stored sizes: kind 1 %zu, kind 2 %zu, xz %zu bytes of %u\n", Compressed(1).Stored.size(),
              Compressed(2).Stored.size(), LzmaCompressed().size(), kSize);
  std::printf("least thread CPU per decode: xz %.2f ms, kind 1 %.2f ms, kind 2 %.2f ms\n", lzma * 1e3, kind1 * 1e3,
              kind2 * 1e3);
  // Each decode yields the same kSize bytes, so speed is the inverse of time: 30 ms for xz against
  // 10 ms gives 3.00, and above 1 is faster than xz.
  std::printf("ratio kind 1 speed / xz: %.2f\n", lzma / kind1);
  std::printf("ratio kind 2 speed / xz: %.2f\n", lzma / kind2);
  benchmark::Shutdown();
  return 0;
}
