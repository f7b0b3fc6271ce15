// Culling and drawing 20000 placed trees against issuing the same far-billboard draw calls from
// an array prepared once. The draw calls go to a sink that keeps their arguments (no GL context),
// so the ratio shows what the re-cull (cells, sub-cells, frustum tests, classification and quad
// building) costs per frame over the bare draws.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/mathutil.h"
#include "platform/treekit/treekit.h"
#include "sky/trees.h"

namespace {

volatile int g_sink;
const trees::DrawCalls kSink = {
    [](unsigned, int size, unsigned, int, const void*) { g_sink = size; },
    [](int size, unsigned, int, const void*) { g_sink = size; },
    [](unsigned, int first, int count) { g_sink = first + count; },
};

struct World {
  MathFrustum frustum{};
  TreeCellIndex cells[4];
  trees::CullView view;

  // A camera at (6400, 6400) looking along +x over four cells; 20000 trees of one kind spread
  // over the half-disc in front of it between 300 and 3100 units, so most become billboards.
  World()
  {
    trees::ResetForTest();
    CSpeedTreeRT t;
    t.Records().size = 10;
    std::vector<uint8_t> bytes = t.SaveTree();
    CTree* kind = new CTree(1, 1);
    kind->LoadBytes(bytes.data(), static_cast<int>(bytes.size()), 1, 250, 500);
    trees::AddKind(kind);
    frustum.xAxis[1] = 1;
    frustum.yAxis[2] = 1;
    frustum.zAxis[0] = 1;
    frustum.zAxis[3] = -6400;
    frustum.xAxis[3] = -6400;
    frustum.hx = frustum.vy = 0.70710678f;
    frustum.hz = frustum.vz = -0.70710678f;
    frustum.farDistance = 5000;
    for (int i = 0; i < 4; i++) {
      cells[i].cellX = i % 2;
      cells[i].cellY = i / 2 - 1 + 1;
      view.cells.push_back(&cells[i]);
    }
    view.frustum = &frustum;
    view.eye[0] = view.eye[1] = 6400;
    unsigned seed = 1;
    for (int n = 0; n < 20000; n++) {
      seed = seed * 1103515245u + 12345u;
      double d = 300 + (seed >> 8) % 2800;
      seed = seed * 1103515245u + 12345u;
      double side = ((seed >> 8) % 2000) / 1000.0 - 1.0;
      double p[3] = {6400 + d, 6400 + side * d * 0.9, 0};
      int cx = p[0] >= 12800 ? 1 : 0, cy = p[1] >= 12800 ? 1 : 0;
      if (p[1] < 0)
        continue;
      treesAddInstance(nullptr, 0, &cells[cy * 2 + cx], p);
    }
  }
  ~World() { treesShutdown(); }
};

void BM_CullAndDraw(benchmark::State& state)
{
  World w;
  trees::SetDrawCalls(&kSink);
  for (auto _ : state) {
    trees::Cull(w.view);
    trees::DrawFarBillboards();
  }
  state.counters["quads"] = trees::FarQuadCount();
  trees::SetDrawCalls(nullptr);
}
BENCHMARK(BM_CullAndDraw)->Unit(benchmark::kMicrosecond);

void BM_DrawOnly(benchmark::State& state)
{
  World w;
  trees::SetDrawCalls(&kSink);
  trees::Cull(w.view);
  for (auto _ : state)
    trees::DrawFarBillboards();
  state.counters["quads"] = trees::FarQuadCount();
  trees::SetDrawCalls(nullptr);
}
BENCHMARK(BM_DrawOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
