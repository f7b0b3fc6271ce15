// Grass and radial clutter around a moving viewer over the demo ground: the time of one frame
// (clear, a 64 x 64-quad ground, then the vegetation: clutter update and draw, grass holders drawn)
// against the same frame without the vegetation. Needs an X display (Xvfb will do) and the demo
// data (QX3_DATA_DIR, else data/demo). Compare the two frames' times: their ratio is what grass and
// clutter cost the frame.
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/cfgstore.h"
#include "app/core/display.h"
#include "app/core/file.h"
#include "app/gameloop.h"
#include "app/core/sys.h"
#include "ob/ob.h"
#include "ogl/pi.h"
#include "rn/rn.h"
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

// The viewer walks a circle of radius 500 at 10 units a frame, 2 units above the ground, looking
// along its path.
void viewer(int frame, float eye[3]) {
  const float a = float(frame) * 0.02f;
  eye[0] = 1000.0f + 500.0f * std::cos(a);
  eye[1] = 1000.0f + 500.0f * std::sin(a);
  eye[2] = -2.0f;
}

struct Scene {
  bool ready = false;
  std::string error;
  std::vector<float> ground, normals, uvs;
  CRadClutter clutter;
  std::vector<OBJECT*> holders;

  Scene() {
    const char* data = getenv("QX3_DATA_DIR");
    const std::string folder = std::string(data && *data ? data : "data/demo") + "/Data/";
    fileSetSourceMode(FILE_SOURCE_LOOSE);
    fileSetDataPrefix(folder.c_str());
    if (!getenv("DISPLAY")) {
      error = "no X display";
      return;
    }
    try {
      ddpCreateWnd(nullptr, nullptr, 640, 480, 32, 0, 1, 0);
    } catch (const char* text) {
      error = text;
      return;
    }
    if (sysMakeCurrent() != 1 || piInit() != 1) {
      error = "no GL context";
      return;
    }
    piSetProjection(piFloatToDword(70.0f), 0.25f, 4000.0f);
    obStoreInit();
    obDrawInit();
    // The ground: 64 x 64 quads of 25 units around (1000, 1000).
    for (int j = 0; j < 64; ++j)
      for (int i = 0; i < 64; ++i) {
        const float x0 = 200.0f + 25.0f * float(i), y0 = 200.0f + 25.0f * float(j);
        const float corners[4][2] = {{x0, y0}, {x0, y0 + 25}, {x0 + 25, y0 + 25}, {x0 + 25, y0}};
        for (const auto& c : corners) {
          ground.insert(ground.end(), {c[0], c[1], 0.0f});
          normals.insert(normals.end(), {0.0f, 0.0f, -1.0f});
          uvs.insert(uvs.end(), {c[0] / 25.0f, c[1] / 25.0f});
        }
      }
    grassInit();
    // 48 holders along the viewer's circle, one of the four fields each, fitted at once.
    gameloopPeriodTicks[GAMELOOP_PERIOD_100] = 1;
    for (int k = 0; k < 48; ++k) {
      OBJECT* o = obNewObject();
      o->flags = OBJECT_VISIBLE;
      o->flags2 = 0x80000000u;
      o->layer = int16_t(1 + k % 4);
      obMatrixIdentity(&o->matrix);
      const float a = float(k) * 6.2831855f / 48.0f;
      o->matrix.m[3][0] = 1000.0f + 500.0f * std::cos(a);
      o->matrix.m[3][1] = 1000.0f + 500.0f * std::sin(a);
      grassAddObject(o);
      grassUpdate();
      holders.push_back(o);
    }
    gameloopPeriodTicks[GAMELOOP_PERIOD_100] = 0;
    radClutterSetProbe(flatGround);
    // The clutter's switch lives in the settings store (the user's own, as the game reads it).
    cfgLoad();
    cfgSetBool("app.radialclutter", true);
    clutter.Init();
    ready = true;
  }

  void frame(int n, bool vegetation) {
    float eye[3];
    viewer(n, eye);
    obSetEyePosition(eye);
    piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
    piMATRIX world;
    obMatrixIdentity(&world);
    piSetWorldMatrix(&world);
    piSetTexture(-1, 0);
    piDrawArrays(GL_QUADS, ground.data(), normals.data(), uvs.data(), nullptr, nullptr, 0, int(ground.size() / 3), 0);
    if (vegetation) {
      clutter.UpdateAt(eye, uint32_t(n) * 16u);
      clutter.Draw();
      grassDraw();
    }
    glFinish();
  }
};

Scene& scene() {
  static Scene* s = new Scene;  // one window for the whole run
  return *s;
}

void run(benchmark::State& state, bool vegetation) {
  Scene& s = scene();
  if (!s.ready) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  int n = 0;
  for (auto _ : state) s.frame(n++, vegetation);
  if (vegetation) state.counters["clutter"] = double(s.clutter.GetActiveCount());
}

void BM_FrameWithoutVegetation(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_FrameWithoutVegetation)->Unit(benchmark::kMicrosecond);

void BM_FrameWithGrassAndClutter(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_FrameWithGrassAndClutter)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
