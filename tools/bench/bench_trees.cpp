// A frame of 20000 placed trees: culling and drawing them (the re-cull into 3-D trees and far
// billboards, then the passes) against issuing the same far-billboard draw calls for every
// instance without culling. Both draw into a real GL window (software GL under the test
// display), finishing each frame, so the ratio shows what culling saves per frame. Without a
// display the draws go to a sink and only the cull's own cost is measured.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <vector>

#include "app/core/display.h"
#include "ogl/pi.h"

#include "app/core/mathutil.h"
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

  // A camera at (6400, 6400) looking along +x over four cells; 20000 trees of one kind.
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
    // Spread all round the eye up to 6000 units, as trees stand in a wooded cell: the cull keeps
    // the quarter in front within the view distance.
    unsigned seed = 1;
    for (int n = 0; n < 20000; n++) {
      seed = seed * 1103515245u + 12345u;
      double d = 300 + (seed >> 8) % 5700;
      seed = seed * 1103515245u + 12345u;
      double a = ((seed >> 8) % 62832) / 10000.0;
      double p[3] = {6400 + d * std::cos(a), 6400 + d * std::sin(a), 0};
      treesAddInstance(nullptr, 0, &cells[0], p);
    }
  }
  ~World() { treesShutdown(); }
};

bool g_gl = false;

// A window and the graphics layer, when a display exists.
void openWindow()
{
  static bool tried = false;
  if (tried)
    return;
  tried = true;
  if (!std::getenv("DISPLAY"))
    return;
  try {
    ddpCreateWnd(nullptr, nullptr, 640, 480, 32, 0, 1, 0);
  } catch (const char*) {
    return;
  }
  g_gl = sysMakeCurrent() == 1 && piInit() == 1;
  if (!g_gl)
    return;
  piSetProjection(piFloatToDword(90.0f), 1.0f, 5000.0f);
  // From (6400, 6400) along +x, up -z (render space).
  piMATRIX v{};
  v.m[0][2] = 1;
  v.m[1][0] = 1;
  v.m[2][1] = -1;
  v.m[3][0] = -6400;
  v.m[3][2] = -6400;
  v.m[3][3] = 1;
  piSetViewMatrix(&v);
}

void finishFrame()
{
  if (g_gl)
    glFinish();
}

// Every instance's vertical billboard in the far list, as if none were culled.
void prepareAllBillboards()
{
  trees::ClearVisible();
  float tc[8], corners[12];
  trees::Kinds()[0]->Billboard(0, tc, corners);
  for (uint32_t id = 1; id <= trees::kPoolSize; id++) {
    tagTreeInstance* t = trees::Instance(id);
    if (!t->inUse)
      continue;
    float p[3] = {static_cast<float>(t->position[0]), static_cast<float>(t->position[1]), 0};
    trees::AppendFarQuad(tc, corners, p);
  }
}

// Process CPU seconds (the software GL's raster threads included) of five frames.
template <class F>
double fiveFrames(F&& frame)
{
  timespec start{}, end{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
  for (int i = 0; i < 5; i++) {
    frame();
    finishFrame();
  }
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
  return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9;
}

void BM_CullAndDraw(benchmark::State& state)
{
  openWindow();
  World w;
  trees::SetDrawCalls(g_gl ? nullptr : &kSink);
  for (auto _ : state) {
    trees::Cull(w.view);
    trees::DrawFarBillboards();
    finishFrame();
  }
  state.counters["quads"] = trees::FarQuadCount();
  state.counters["gl"] = g_gl;
  trees::SetDrawCalls(nullptr);
}
BENCHMARK(BM_CullAndDraw)->Unit(benchmark::kMicrosecond);

// Every instance's vertical billboard, prepared once, drawn each frame without culling.
void BM_DrawAllWithoutCull(benchmark::State& state)
{
  openWindow();
  World w;
  trees::SetDrawCalls(g_gl ? nullptr : &kSink);
  prepareAllBillboards();
  for (auto _ : state) {
    trees::DrawFarBillboards();
    finishFrame();
  }
  state.counters["quads"] = trees::FarQuadCount();
  state.counters["gl"] = g_gl;
  trees::SetDrawCalls(nullptr);
}
BENCHMARK(BM_DrawAllWithoutCull)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  // The ratio: culled frames and uncull frames take turns, each keeping its least CPU time (the
  // turn other processes disturbed least), so it stays steady on a busy machine.
  openWindow();
  {
    World w;
    trees::SetDrawCalls(g_gl ? nullptr : &kSink);
    double culled = 1e9, all = 1e9;
    for (int round = 0; round < 15; round++) {
      culled = std::min(culled, fiveFrames([&] {
                          trees::Cull(w.view);
                          trees::DrawFarBillboards();
                        }));
      prepareAllBillboards();
      all = std::min(all, fiveFrames([] { trees::DrawFarBillboards(); }));
    }
    trees::SetDrawCalls(nullptr);
    if (g_gl)
      std::printf("ratio trees cull and draw / every billboard drawn: %.2f\n", culled / all);
  }
  benchmark::Shutdown();
  return 0;
}
