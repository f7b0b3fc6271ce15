// Unpacking a stream of position-update-sized records with the library's bounded bit readers,
// against a plain reader that shifts bits out of 64-bit words over the same bytes; prints the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "dorv/bitpack.h"

namespace {

// One record: object key, 20-bit cell numbers, centimetre offsets, altitude, heading, speed, flags.
constexpr int kWidths[] = {16, 20, 20, 14, 14, 16, 9, 7, 10, 12, 12, 8, 6};
constexpr int kFields = sizeof kWidths / sizeof kWidths[0];
constexpr int kRecordBits = [] {
  int n = 0;
  for (int w : kWidths) n += w;
  return n;
}();
constexpr int kRecords = 1586 * 8 / kRecordBits;  // as many as fit one largest message

struct Record {
  uint32_t v[kFields];
};

std::vector<uint8_t> makeStream() {
  std::vector<uint8_t> bytes(DORV_MAX_BITS / 8 + 8);
  std::mt19937 rng(7);
  int pos = 0;
  for (int r = 0; r < kRecords; ++r)
    for (int w : kWidths) {
      uint32_t v = rng();
      pos = dorvPackU32(1, DorvBuffer(bytes.data(), DORV_MAX_BITS), pos, &v, w);
    }
  return bytes;
}

const std::vector<uint8_t>& stream() {
  static const std::vector<uint8_t> s = makeStream();
  return s;
}

uint64_t unpackWithPackers(const std::vector<uint8_t>& s) {
  DorvBuffer buf(const_cast<uint8_t*>(s.data()), kRecords * kRecordBits);
  uint64_t sum = 0;
  int pos = 0;
  Record rec;
  for (int r = 0; r < kRecords; ++r) {
    for (int f = 0; f < kFields; ++f) pos = dorvPackU32(0, buf, pos, &rec.v[f], kWidths[f]);
    sum += rec.v[0] ^ rec.v[kFields - 1];
  }
  return sum + uint64_t(pos);
}

// The plain reader: a 64-bit big-endian window refilled as bits are consumed; no bounds checks.
uint64_t unpackWithWords(const std::vector<uint8_t>& s) {
  const uint8_t* p = s.data();
  uint64_t window = 0;
  int have = 0;
  size_t next = 0;
  uint64_t sum = 0;
  int pos = 0;
  Record rec;
  for (int r = 0; r < kRecords; ++r) {
    for (int f = 0; f < kFields; ++f) {
      const int w = kWidths[f];
      while (have < w) {
        window |= uint64_t(p[next++]) << (56 - have);
        have += 8;
      }
      rec.v[f] = uint32_t(window >> (64 - w));
      window <<= w;
      have -= w;
      pos += w;
    }
    sum += rec.v[0] ^ rec.v[kFields - 1];
  }
  return sum + uint64_t(pos);
}

void BM_Packers(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(unpackWithPackers(stream()));
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Packers);

void BM_PlainWords(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(unpackWithWords(stream()));
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_PlainWords);

// Thread CPU seconds of 2,000 unpackings of the stream.
double timeIt(uint64_t (*fn)(const std::vector<uint8_t>&)) {
  timespec start, end;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  uint64_t sink = 0;
  for (int i = 0; i < 2000; ++i) sink += fn(stream());
  benchmark::DoNotOptimize(sink);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (unpackWithPackers(stream()) != unpackWithWords(stream())) {
    std::fprintf(stderr, "the two readers disagree\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The two readers take turns and each keeps its least time: the least is the run other processes
  // disturbed least, so the ratio stays steady on a busy machine.
  double packers = 1e9, words = 1e9;
  for (int round = 0; round < 25; ++round) {
    packers = std::min(packers, timeIt(unpackWithPackers));
    words = std::min(words, timeIt(unpackWithWords));
  }
  std::printf("records per stream %d (%d bits each)\n", kRecords, kRecordBits);
  std::printf("ratio record unpack / plain 64-bit words: %.2f\n", packers / words);
  return 0;
}
