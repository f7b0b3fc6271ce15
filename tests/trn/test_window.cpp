// The cell window, the world origin and the ground queries over cells written by the project's
// cell-file writer.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "app/gameloop.h"
#include "support/data_dir.h"
#include "trn/trn.h"
#include "trn/trnint.h"
#include "trn_fixture.h"

using namespace qx3test;
using namespace trntest;

TEST(CellOfCoordinate, CellsCoverTheirLowerEdge)
{
  const struct {
    double x;
    int cell;
  } cases[] = {{-1, -1}, {-12800, -1}, {-12800.5, -2}, {-25600, -2}, {0, 0}, {12799.9, 0}, {12800, 1}};
  for (auto c : cases)
    EXPECT_EQ(trnCellOfCoordinate(c.x, kCell), c.cell) << c.x;
}

TEST_F(WindowTest, FirstBuildLoadsTheInnerCellsAndQueuesTheRing)
{
  start(5.5 * kCell, 5.5 * kCell);
  int16_t cx, cy;
  trnGetWindowCentre(&cx, &cy);
  EXPECT_EQ(cx, 5);
  EXPECT_EQ(cy, 5);
  EXPECT_EQ(trnGetSlot(12)->cellX, 5);
  EXPECT_EQ(trnGetSlot(0)->cellX, 3);  // north-west corner
  EXPECT_EQ(trnGetSlot(0)->cellY, 7);
  for (int s : {6, 7, 8, 11, 12, 13, 16, 17, 18})
    EXPECT_EQ(trnGetSlot(s)->loaded, 1) << s;
  EXPECT_EQ(trnGetSlot(0)->loaded, 0);
  EXPECT_EQ(trnGetSlot(0)->commands[0], 5);
  EXPECT_NE(trnFindCell(5, 5), nullptr);
  EXPECT_EQ(trnFindCell(3, 7), nullptr);
  trnLoadWindowNow();
  EXPECT_EQ(trnGetSlot(0)->loaded, 1);
  // Outer slots are never returned, even loaded.
  EXPECT_EQ(trnFindCell(3, 7), nullptr);
}

TEST_F(WindowTest, AHeldBuildLoadsTheStartCellsOnlyWhenReleased)
{
  trnHoldWindowBuild();
  start(5.5 * kCell, 5.5 * kCell);
  int16_t cx, cy;
  trnGetWindowCentre(&cx, &cy);
  EXPECT_EQ(cx, TRN_NO_CELL);
  // Held, the window neither follows the viewer nor makes a ground mesh.
  ASSERT_EQ(trnRecentreWindow(0), 1);
  trnGetWindowCentre(&cx, &cy);
  EXPECT_EQ(cx, TRN_NO_CELL);
  for (int s = 0; s < TRN_SLOTS; ++s)
    EXPECT_EQ(trnGetSlot(s)->groundObject, nullptr) << s;

  ASSERT_EQ(trnReleaseWindowBuild(), 1);
  EXPECT_FALSE(trnWindowBuildHeld());
  trnGetWindowCentre(&cx, &cy);
  EXPECT_EQ(cx, 5);
  EXPECT_EQ(cy, 5);
  for (int s : {6, 7, 8, 11, 12, 13, 16, 17, 18}) {
    EXPECT_EQ(trnGetSlot(s)->loaded, 1) << s;
    ASSERT_NE(trnGetSlot(s)->groundObject, nullptr) << s;
    EXPECT_EQ(trnGetSlot(s)->groundObject->cellSlot, s);
  }
  // The ring's meshes come as the loader reaches their slots.
  EXPECT_EQ(trnGetSlot(0)->groundObject, nullptr);
  trnLoadWindowNow();
  EXPECT_EQ(trnGetSlot(0)->loaded, 1);
  ASSERT_NE(trnGetSlot(0)->groundObject, nullptr);
  // A second release changes nothing.
  EXPECT_EQ(trnReleaseWindowBuild(), 1);
  EXPECT_EQ(trnGetSlot(12)->cellX, 5);
}

TEST_F(WindowTest, AStartCellThatDoesNotLoadIsLoggedAndTheProgramGoesOn)
{
  // A bad cell file, and no default cell to stand in for it.
  dir_.write("Terrain/0005_0005.sdm", "not a cell file");
  dir_.write("Terrain/default.sdm", "not a cell file either");
  trnHoldWindowBuild();
  start(5.5 * kCell, 5.5 * kCell);
  testing::internal::CaptureStderr();
  EXPECT_EQ(trnReleaseWindowBuild(), 0);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("trn: the cells around the start point did not load"), std::string::npos) << log;
  EXPECT_FALSE(trnWindowBuildHeld());
  EXPECT_EQ(trnFindCell(5, 5), nullptr);
}

TEST_F(WindowTest, StartGuardKeepsTheWindowAtCellZero)
{
  start(100, 100);
  int16_t cx, cy;
  trnGetWindowCentre(&cx, &cy);
  EXPECT_EQ(cx, TRN_NO_CELL);
  viewAt(5.5 * kCell, 5.5 * kCell);
  ASSERT_EQ(trnRecentreWindow(0), 1);
  trnGetWindowCentre(&cx, &cy);
  EXPECT_EQ(cx, 5);
}

TEST_F(WindowTest, MovingOneCellNorthLoadsOneRowAndDropsOne)
{
  start(5.5 * kCell, 5.5 * kCell);
  trnLoadWindowNow();
  TRN_CELL* southRow[5];
  for (int c = 0; c < 5; ++c)
    southRow[c] = trnGetSlot(20 + c);
  TRN_CELL* centre = trnGetSlot(12);
  auto innerBefore = cells(true);

  viewAt(5.5 * kCell, 6.5 * kCell);
  ASSERT_EQ(trnRecentreWindow(0), 1);
  int16_t cx, cy;
  trnGetWindowCentre(&cx, &cy);
  EXPECT_EQ(cy, 6);
  // The old centre's record moved one row south; the southern records were reused in the north.
  EXPECT_EQ(trnGetSlot(17), centre);
  for (int c = 0; c < 5; ++c) {
    TRN_CELL* reused = trnGetSlot(c);
    EXPECT_NE(std::find(std::begin(southRow), std::end(southRow), reused), std::end(southRow));
    EXPECT_EQ(reused->commands[0], 20);
    EXPECT_EQ(reused->commands[1], 5);
    EXPECT_EQ(reused->commandY[1], 8);
  }
  // Inner cells that went to the southern row drop far objects; new inner cells place objects.
  for (int s : {21, 22, 23})
    EXPECT_EQ(trnGetSlot(s)->commands[0], 19) << s;
  for (int s : {6, 7, 8})
    EXPECT_EQ(trnGetSlot(s)->commands[0], 15) << s;
  EXPECT_EQ(trnWindowComplete(), 0);
  trnLoadWindowNow();
  for (int s = 0; s < 5; ++s) {
    EXPECT_EQ(trnGetSlot(s)->cellY, 8);
    EXPECT_EQ(trnGetSlot(s)->loaded, 1);
  }
  auto innerAfter = cells(true);
  EXPECT_EQ(innerAfter.count({5, 7}), 1u);
  EXPECT_EQ(innerAfter.count({5, 4}), 0u);
  EXPECT_EQ(innerBefore.count({5, 4}), 1u);
  EXPECT_EQ(trnGetSlot(22)->loaded, 1);  // still loaded in the outer ring
}

TEST_F(WindowTest, HysteresisAndTwoCellJumps)
{
  start(5.5 * kCell, 5.5 * kCell);
  trnLoadWindowNow();
  TRN_CELL* centre = trnGetSlot(12);
  viewAt(6 * kCell + 1000, 5.5 * kCell);  // inside the 10 % margin
  ASSERT_EQ(trnRecentreWindow(0), 1);
  EXPECT_EQ(trnGetSlot(12), centre);
  viewAt(6 * kCell + 1400, 5.5 * kCell);
  ASSERT_EQ(trnRecentreWindow(0), 1);
  EXPECT_EQ(trnGetSlot(11), centre);
  trnLoadWindowNow();
  viewAt(8.5 * kCell, 5.5 * kCell);  // two cells: a full reload
  ASSERT_EQ(trnRecentreWindow(0), 1);
  EXPECT_EQ(trnGetSlot(12)->cellX, 8);
  EXPECT_EQ(trnGetSlot(12)->loaded, 1);
  EXPECT_EQ(trnGetSlot(0)->commands[0], 5);
  EXPECT_EQ(trnGetSlot(0)->commands[1], 0);
}

TEST_F(WindowTest, QueueDropsTheSeventeenthCommand)
{
  start(5.5 * kCell, 5.5 * kCell);
  trnLoadWindowNow();
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(trnQueueDropFarObjects(3), 1);
  EXPECT_EQ(trnQueueStripCell(3), 1);
  EXPECT_EQ(trnGetSlot(3)->commands[15], 19);
  EXPECT_EQ(trnQueueLoadCell(25, 0, 0), 0);
  EXPECT_EQ(trnStepCell(25), 0);
}

TEST_F(WindowTest, GroundHeightOnASlopedCell)
{
  start(5.5 * kCell, 5.5 * kCell);
  // Heights rise 40 units per 400-unit grid step eastwards.
  const struct {
    double x, y;
  } points[] = {{5 * kCell + 200, 5 * kCell + 300}, {5.5 * kCell + 123, 5.25 * kCell}, {6 * kCell + 10, 6 * kCell + 10}};
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  for (auto p : points) {
    float h = 0;
    ASSERT_EQ(trnGetGroundHeight(float(p.x - o->x), float(p.y - o->y), &h), 1);
    EXPECT_NEAR(h, p.x / 10.0, 0.05) << p.x;
  }
  float h = 0;
  EXPECT_EQ(trnGetGroundHeight(float(20 * kCell), 0, &h), 0);  // no loaded cell
  // A segment from above straight down hits the ground at the same height.
  float start[3] = {float(5.5 * kCell - o->x), float(5.5 * kCell - o->y), -20000.0f};
  float end[3] = {start[0], start[1], 1000.0f};
  ASSERT_EQ(trncdSegmentTerrain(start, end), 1);
  EXPECT_NEAR(-end[2], 5.5 * kCell / 10.0, 0.05);
  // A zero-length segment hits nothing.
  float same[3] = {start[0], start[1], start[2]};
  EXPECT_EQ(trncdSegmentTerrain(start, same), 0);
  // A segment from below the ground (back faces) hits nothing.
  float below[3] = {start[0], start[1], 30000.0f};
  float up[3] = {start[0], start[1], -30000.0f};
  EXPECT_EQ(trncdSegmentTerrain(below, up), 0);
}

TEST_F(WindowTest, TriangleChoiceInATile)
{
  start(5.5 * kCell, 5.5 * kCell);
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  // The centre of tile (3, 2) of cell (5, 5): grid point (7, 5).
  double cx = 5 * kCell + 7 * 400, cy = 5 * kCell + 5 * 400;
  const struct {
    double dx, dy;
    int k;
  } cases[] = {{0, 0, 4}, {0, 100, 3}, {-100, 50, 1}, {-50, 100, 2}, {100, 50, 4}, {100, -50, 5}, {50, -100, 6}, {-100, -50, 0}, {-50, -100, 7}};
  for (auto c : cases) {
    SEGMENT_QUERY q{};
    q.end[0] = float(cx + c.dx - o->x);
    q.end[1] = float(cy + c.dy - o->y);
    ASSERT_EQ(trncdCheckTerrainDown(&q), 1);
    EXPECT_EQ(q.face, 8 * (2 * 16 + 3) + c.k) << c.dx << "," << c.dy;
  }
}

TEST_F(WindowTest, OriginShift)
{
  start(5.5 * kCell, 5.5 * kCell);
  FLOAT64VECTOR before;
  trnGetWorldOrigin(&before);
  // The cell's tiles are in its texture pieces (its ground object is left empty).
  const OBJECT* piece = trnGetSlot(12)->texturePieces[0];
  ASSERT_NE(piece, nullptr);
  float tx = piece->matrix.m[3][0];
  float view[2] = {100, 100};
  EXPECT_EQ(trnRequestOriginShift(view), 0);
  float far[2] = {2500, 100};
  ASSERT_EQ(trnRequestOriginShift(far), 1);
  EXPECT_EQ(trnApplyOriginShift(0), 0);
  FLOAT64VECTOR after;
  trnGetWorldOrigin(&after);
  EXPECT_DOUBLE_EQ(after.x, before.x - 2500);
  EXPECT_DOUBLE_EQ(after.y, before.y);
  EXPECT_FLOAT_EQ(piece->matrix.m[3][0], tx + 2500);
  EXPECT_EQ(trnOriginShiftedThisFrame(), 1);
  // Heights are found at the same world point after the shift.
  float h = 0;
  ASSERT_EQ(trnGetGroundHeight(float(5.5 * kCell - after.x), float(5.5 * kCell - after.y), &h), 1);
  EXPECT_NEAR(h, 5.5 * kCell / 10, 0.05);
  // A forced shift without a new request does not apply the last one again.
  EXPECT_EQ(trnApplyOriginShift(1), 0);
  trnGetWorldOrigin(&before);
  EXPECT_DOUBLE_EQ(before.x, after.x);
  EXPECT_EQ(trnOriginShiftedThisFrame(), 0);
  EXPECT_EQ(trnApplyOriginShift(0), 0);
  EXPECT_EQ(trnOriginShiftedThisFrame(), 0);
}

TEST_F(WindowTest, LoaderStepsTheRingWithinTheFrame)
{
  start(5.5 * kCell, 5.5 * kCell);
  EXPECT_EQ(trnGetSlot(0)->loaded, 0);
  // The loader's work a frame is bounded by time: a busy machine needs more frames, so the limit
  // is far beyond what any needs.
  int frame = 0;
  for (; frame < 20000 && !trnWindowComplete(); ++frame)
    trnRunCellLoader();
  for (; frame < 20000 && !(trnGetSlot(0)->loaded && trnWindowComplete()); ++frame)
    trnRunCellLoader();
  EXPECT_LT(frame, 20000) << "the window did not complete";
  for (int s = 0; s < TRN_SLOTS; ++s)
    EXPECT_EQ(trnGetSlot(s)->loaded, 1) << s;
}

namespace {
// The millisecond clock the loader reads: the real one, or with a step set, one that moves on by
// the step at every reading.
uint32_t gClockStep = 0, gClock = 0;
}  // namespace
extern "C" uint32_t __real__Z18sysGetMillisecondsv();
extern "C" uint32_t __wrap__Z18sysGetMillisecondsv()
{
  if (gClockStep == 0)
    return __real__Z18sysGetMillisecondsv();
  return gClock += gClockStep;
}

// A frame whose time runs out before the loader has looked at every slot found no work, but the
// window is not complete for that: it stays incomplete until a frame looks at every slot and finds
// nothing left to do.
TEST_F(WindowTest, AFrameWithoutTimeLeavesAnIncompleteWindowIncomplete)
{
  start(5.5 * kCell, 5.5 * kCell);
  viewAt(5.5 * kCell, 6.5 * kCell);
  ASSERT_EQ(trnRecentreWindow(0), 1);
  ASSERT_EQ(trnWindowComplete(), 0);
  // Every reading of the clock is 25 ms after the one before: the 20 ms budget is spent at once.
  gClockStep = 25;
  for (int frame = 0; frame < 10; ++frame)
    trnRunCellLoader();
  gClockStep = 0;
  EXPECT_EQ(trnWindowComplete(), 0);
  // With time, the work is done and the window completes.
  int frame = 0;
  for (; frame < 20000 && !trnWindowComplete(); ++frame)
    trnRunCellLoader();
  EXPECT_LT(frame, 20000) << "the window did not complete";
}
