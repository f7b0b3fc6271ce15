// Radial clutter and grass around a moving viewer: CPU time of the per-frame clutter update (spawn
// ahead, recycle behind) over flat demo ground, against the same frame loop without clutter.
// The grass templates are built once outside the timed loop.
#include <benchmark/benchmark.h>

#include <cmath>

#include "sky/radclutter.h"
#include "sky/sky.h"

namespace {

bool flatGround(float x, float y, float out[3], int pictures[5]) {
  out[0] = x;
  out[1] = y;
  out[2] = 0.0f;
  for (int i = 0; i < 5; ++i) pictures[i] = 1 + (i * 3) % 16;
  return true;
}

// The viewer walks a circle of radius 500 at 10 units a frame.
void viewer(int frame, float camera[3]) {
  const float a = float(frame) * 0.02f;
  camera[0] = 1000.0f + 500.0f * std::cos(a);
  camera[1] = 1000.0f + 500.0f * std::sin(a);
  camera[2] = -2.0f;
}

void BM_FrameWithoutClutter(benchmark::State& state) {
  int frame = 0;
  float camera[3];
  for (auto _ : state) {
    viewer(frame++, camera);
    benchmark::DoNotOptimize(camera);
  }
}
BENCHMARK(BM_FrameWithoutClutter);

void BM_FrameWithClutter(benchmark::State& state) {
  static CRadClutter clutter;
  radClutterSetProbe(flatGround);
  clutter.AllocatePool();
  int frame = 0;
  float camera[3];
  for (auto _ : state) {
    viewer(frame++, camera);
    clutter.UpdateAt(camera, uint32_t(frame) * 16u);
    benchmark::DoNotOptimize(clutter.GetFreeCount());
  }
  state.counters["active"] = double(clutter.GetActiveCount());
  radClutterSetProbe(nullptr);
}
BENCHMARK(BM_FrameWithClutter);

void BM_GrassTemplates(benchmark::State& state) {
  for (auto _ : state) {
    grassInit();
    grassFree();
  }
}
BENCHMARK(BM_GrassTemplates);

}  // namespace

BENCHMARK_MAIN();
