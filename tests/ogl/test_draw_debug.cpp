// Debug drawing: the named segment table and the routines behind the debug-drawing switch.
#include <string>

#include "app/core/mathutil.h"
#include "ob/ob.h"
#include "ogl/draw2d.h"
#include "ogl_fixture.h"

namespace {

constexpr piRGBA kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlack = 0xFF000000u;
// (24 + 0.5) / 240 - 1 = -0.897917, with 240 as half the window height.
constexpr float kRow24 = -0.897917f;  // clip-space y through row 24's centre

// The table is shared by the whole program, so the test empties it before and after. A name is the
// key: setting "gun" again overwrites its ends and colour in the same slot and does not use up
// another.
TEST(DebugSegments, SameNameReusesItsSlotAndTheTableHoldsAThousandAndTwentyFour)
{
  drawDebugLinesClear();
  FLOAT64VECTOR a{1, 2, 3}, b{4, 5, 6};
  int first = drawDebugLineSet(&a, &b, "gun", kRed);
  ASSERT_GE(first, 0);
  EXPECT_EQ(drawDebugLineSet(&b, &a, "gun", kGreen), first);
  EXPECT_EQ(drawDebugLineFind("gun"), first);
  EXPECT_EQ(drawDebugLineFind("sight"), -1);
  EXPECT_EQ(drawDebugLineFind(""), -1);
  // Unnamed segments never match each other.
  int unnamed = drawDebugLineSet(&a, &b, "", kRed);
  EXPECT_NE(unnamed, first);
  EXPECT_NE(drawDebugLineSet(&a, &b, nullptr, kRed), unnamed);
  // Three slots are taken by now (gun and two unnamed ones), so counting from 3 fills the table
  // exactly.
  for (int i = 3; i < DRAW_DEBUG_SEGMENTS; i++)
    ASSERT_GE(drawDebugLineSet(&a, &b, ("s" + std::to_string(i)).c_str(), kRed), 0) << i;
  EXPECT_EQ(drawDebugLineSet(&a, &b, "one too many", kRed), -1);
  // A full table refuses new names with -1 but still updates a name it holds.
  EXPECT_EQ(drawDebugLineSet(&a, &b, "gun", kRed), first);
  EXPECT_EQ(drawDebugLineSet(nullptr, &b, "x", kRed), -1);
  drawDebugLinesClear();
  EXPECT_EQ(drawDebugLineFind("gun"), -1);
  EXPECT_EQ(drawDebugLineSet(&a, &b, "again", kRed), 0);
  // A name longer than 31 characters is kept cut and still found.
  std::string longName(40, 'n');
  // Both set and find have to cut the 40 characters to the same 31, or the lookup would miss.
  int slot = drawDebugLineSet(&a, &b, longName.c_str(), kRed);
  EXPECT_EQ(drawDebugLineFind(longName.c_str()), slot);
  // -1 and DRAW_DEBUG_SEGMENTS lie just outside the valid slots; both calls must leave the table
  // alone.
  drawDebugLineEnable(-1, 0);
  drawDebugLineSetGroup(DRAW_DEBUG_SEGMENTS, 0);
  drawDebugLinesClear();
}

// Segment table and drawDebugOn are global, so they are reset before and after each test. The
// identity matrices let the tests give positions in clip space.
class DebugDraw : public GLTest {
protected:
  void SetUp() override
  {
    GLTest::SetUp();
    if (IsSkipped())
      return;
    piSetRenderState(PI_RS_CULLMODE, 0);
    piSetRenderState(PI_RS_ZENABLE, 0);
    piSetRenderState(PI_RS_LIGHTING, 0);
    piSetRenderState(PI_RS_FOGCOLOR, kBlack);
    piMATRIX m = identity();
    piSetProjectionMatrix(&m);
    piSetViewMatrix(&m);
    piSetWorldMatrix(&m);
    piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
    drawDebugLinesClear();
    drawDebugOn = 0;
  }
  void TearDown() override
  {
    drawDebugLinesClear();
    drawDebugOn = 0;
    GLTest::TearDown();
  }
};

}  // namespace

// A new segment carries flag 1 and is drawn by the call with that number. drawDebugLineEnable
// changes this flag rather than hiding the segment, and drawDebugLineSetGroup changes its colour.
TEST_F(DebugDraw, SegmentsDrawByTheirLayerFlag)
{
  FLOAT64VECTOR a{-1, kRow24, 0.5}, b{1, kRow24, 0.5};
  int slot = drawDebugLineSet(&a, &b, "row", kRed);
  drawDebugLinesDraw(0);
  EXPECT_EQ(pixel(320, 24), kBlack);
  drawDebugLinesDraw(1);
  EXPECT_EQ(pixel(320, 24), kRed);
  drawDebugLineEnable(slot, 0);
  drawDebugLineSetGroup(slot, kGreen);
  drawDebugLinesDraw(1);
  // Still the red of the earlier draw: the segment is green and on layer 0 by now, so drawing
  // layer 1 must leave the pixel alone.
  EXPECT_EQ(pixel(320, 24), kRed);
  drawDebugLinesDraw(0);
  EXPECT_EQ(pixel(320, 24), kGreen);
}

TEST_F(DebugDraw, RoutinesDrawOnlyWhileTheSwitchIsOn)
{
  piVECTOR a{-1, kRow24, 0.5f}, b{1, kRow24, 0.5f};
  WorldPosition_m w1{-1, kRow24, -0.5}, w2{1, kRow24, -0.5};
  // (1 - 0.4984375) * 320 = 160.5, the centre of column 160.
  piVECTOR lo{-0.4984375f, -0.5f, -0.5f}, hi{0.5f, 0.5f, 0.5f};  // left edge on column 160
  // The four routines run with the switch off first, and neither sampled pixel may change.
  drawDebugLine(&a, &b, kRed);
  drawDebugWorldLine(&w1, &w2, nullptr, nullptr, kRed);
  drawDebugBox(&lo, &hi, kRed);
  drawDebugCross(&lo, kRed, 1.0f);
  EXPECT_EQ(pixel(320, 24), kBlack);
  EXPECT_EQ(pixel(160, 240), kBlack);
  drawDebugOn = 1;
  drawDebugLine(&a, &b, kRed);
  EXPECT_EQ(pixel(320, 24), kRed);
  // Cleared between the routines, so a line left by one is not taken for the next one's.
  piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
  // z is negated, so the world line at z -0.5 lands inside the clip volume at 0.5.
  drawDebugWorldLine(&w1, &w2, nullptr, nullptr, kGreen);
  EXPECT_EQ(pixel(320, 24), kGreen);
  piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
  // The box's left edge runs down column 160.
  drawDebugBox(&lo, &hi, kRed);
  EXPECT_EQ(pixel(160, 240), kRed);
  // The middle stays black because the box is drawn as edges, not filled faces.
  EXPECT_EQ(pixel(320, 240), kBlack);
}
