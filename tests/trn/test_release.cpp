// Cells that leave the window give their objects back: a viewer walking east and back again,
// frame after frame through the world update, ends each walk with the object count it started
// with and nothing left waiting for release.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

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
  // Frames until the loads are done: the window complete, every slot idle, nothing waiting for
  // release, and every inner slot given both refresh passes (the one placing the objects in
  // range, the one dropping those out of it) for the cell it holds since the last move, with no
  // other work on that slot after them. The loader's work a frame is bounded by time and a
  // refresh pass starts only in a frame that found no other work, so a busy machine needs many
  // more frames; running into the time limit fails.
  static void settle()
  {
    constexpr uint16_t kPlaced = 1, kDropped = 2;
    // Per slot: the cell its passes were for and which passes it had.
    std::pair<int, int> cellOf[TRN_SLOTS];
    uint16_t passes[TRN_SLOTS] = {};
    for (int s = 0; s < TRN_SLOTS; ++s)
      cellOf[s] = {TRN_NO_CELL, TRN_NO_CELL};
    auto passesDone = [&](std::string* missing) {
      for (int s = 0; s < TRN_SLOTS; ++s) {
        const TRN_CELL* c = trnGetSlot(s);
        if (c && !(c->flags & TRN_CELL_OUTER) && c->loaded &&
            (passes[s] != (kPlaced | kDropped) || cellOf[s] != std::make_pair(int(c->cellX), int(c->cellY)))) {
          if (!missing)
            return false;
          *missing += " " + std::to_string(s) + ":" + std::to_string(passes[s]);
        }
      }
      return !missing || missing->empty();
    };
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    int frames = 0;
    while (!(trnWindowComplete() && slotsIdle() && obDeferredCount() == 0 && passesDone(nullptr))) {
      std::string missing;
      passesDone(&missing);
      ASSERT_LT(std::chrono::steady_clock::now(), limit)
          << "the loads were not done after " << frames << " frames: complete " << trnWindowComplete()
          << ", slots idle " << slotsIdle() << ", " << obDeferredCount()
          << " objects waiting for release, inner slots without both refresh passes (slot:passes)" << missing;
      frame();
      ++frames;
      for (int s = 0; s < TRN_SLOTS; ++s) {
        const TRN_CELL* c = trnGetSlot(s);
        if (!c)
          continue;
        const std::pair<int, int> cell = {c->cellX, c->cellY};
        const bool refreshing = (c->flags & TRN_CELL_REFRESH) && (c->state == 15 || c->state == 19);
        // A load, a strip or a queued command on the slot voids the passes it had.
        if (cell != cellOf[s] || c->commands[0] != 0 || (!refreshing && c->state != 1 && c->state != 2)) {
          cellOf[s] = cell;
          passes[s] = 0;
        }
        if (refreshing)
          passes[s] |= c->state == 15 ? kPlaced : kDropped;
      }
    }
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
