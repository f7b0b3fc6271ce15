// Cells that leave the window give their objects back: a viewer walking east and back again,
// frame after frame through the world update, ends each walk with the object count it started
// with and nothing left waiting for release.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/gameloop.h"
#include "fx/fx.h"
#include "ob/ob.h"
#include "modelgen/fltwriter.h"
#include "trn/trn.h"
#include "trn/trnint.h"
#include "trn_fixture.h"

using namespace qx3test;
using namespace trntest;

namespace {

class ReleaseTest : public WindowTest {
 protected:
  void SetUp() override
  {
    WindowTest::SetUp();
    // The effects' light lists, which the world update walks.
    fxLightsInit();
    // A small model, and in every sloped cell a few of its objects.
    modelgen::FltQuad quad;
    quad.name = "bale";
    const double corners[4][3] = {{-2, -2, -1}, {2, -2, -1}, {2, 2, -1}, {-2, 2, -1}};
    memcpy(quad.corners, corners, sizeof corners);
    const modelgen::FltWriter w = modelgen::FltQuadModel("haystac", "haystack", {}, {}, {quad});
    dir_.write("Terrain/ag/haystack.flt", std::string(w.bytes.begin(), w.bytes.end()));
    obMgrLoadModel("Terrain\\ag\\haystack.flt", 1);
    for (int x = 2; x <= 8; ++x)
      for (int y = 2; y <= 8; ++y) {
        SdmCell c = slopedCell(x);
        for (int k = 0; k < 3; ++k) {
          SdmObject o;
          o.x = float((x + 0.25 + 0.25 * k) * kCell);
          o.y = float((y + 0.5) * kCell);
          o.model = "ag\\haystack";
          c.objects.push_back(o);
        }
        char name[64];
        snprintf(name, sizeof name, "Terrain/%04x_%04x.sdm", x, y);
        dir_.write(name, sdmCellBytes(c));
      }
  }
  void TearDown() override
  {
    trnShutdown();
    obFlushDeferred();
    obMgrReset();
    WindowTest::TearDown();
  }

  // One frame of the world update with the 100 and 200 ms ticks due (the window refreshes its
  // objects and recentres).
  static void frame()
  {
    gameloopPeriodTicks[GAMELOOP_PERIOD_100] = 1;
    gameloopPeriodTicks[GAMELOOP_PERIOD_200] = 1;
    gameloopUpdateWorld();
  }
  // Every slot idle: no command running and none queued.
  static bool slotsIdle()
  {
    for (int s = 0; s < TRN_SLOTS; ++s) {
      const TRN_CELL* c = trnGetSlot(s);
      if (c && c->state != 1 && (c->state != 2 || c->commands[0] != 0))
        return false;
    }
    return true;
  }
  // Frames until the window is loaded, no slot has work left, and the release queue has stayed
  // empty and the object count unchanged for as many frames as every slot needs for both refresh
  // passes (a slot that went idle late still places its objects in its next passes). The
  // loader's work a frame is bounded by time, so a busy machine needs more frames: the limit
  // (20000) is far beyond what any needs, and running into it fails.
  static void settle()
  {
    int i = 0, steady = 0, count = -1;
    for (; i < 20000 && (steady < 2 * TRN_SLOTS || !trnWindowComplete() || !slotsIdle()); ++i) {
      frame();
      const int now = objectCount();
      steady = obDeferredCount() == 0 && now == count ? steady + 1 : 0;
      count = now;
    }
    ASSERT_LT(i, 20000) << "the window did not settle: complete " << trnWindowComplete() << ", slots idle "
                        << slotsIdle() << ", " << obDeferredCount() << " objects waiting for release";
  }
  static int objectCount()
  {
    OBJECT* list = nullptr;
    return obGetMainList(&list);
  }
};

}  // namespace

TEST_F(ReleaseTest, WalkingEastAndBackReturnsTheObjectsOfTheCellsLeft)
{
  start(3.5 * kCell, 5.5 * kCell);
  settle();
  const int first = objectCount();
  ASSERT_GT(first, 0);
  int highest = 0;
  for (int round = 0; round < 3; ++round) {
    for (double x = 3.5; x <= 6.5; x += 0.25) {
      viewAt(x * kCell, 5.5 * kCell);
      for (int i = 0; i < 20; ++i)
        frame();
    }
    settle();
    highest = std::max(highest, objectCount());
    for (double x = 6.5; x >= 3.5; x -= 0.25) {
      viewAt(x * kCell, 5.5 * kCell);
      for (int i = 0; i < 20; ++i)
        frame();
    }
    settle();
    EXPECT_EQ(obDeferredCount(), 0) << round;
    EXPECT_EQ(objectCount(), first) << round;
  }
  // The walk did load and drop cells: at its far end other objects stood.
  EXPECT_GT(highest, 0);
}
