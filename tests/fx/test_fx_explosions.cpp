// Explosion-and-fire slots: the effect, light and shock ring each mode and kind start, the ring's
// keys, the camera shake by distance, and the pool of 128.
#include <gtest/gtest.h>

#include <cmath>

#include "fx/fxfamily.h"
#include "fx_gl_fixture.h"

namespace {

class Explosions : public FxLightsTest {
 protected:
  void SetUp() override
  {
    FxLightsTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_EQ(fxHitInit(), 1);
  }
  void TearDown() override
  {
    fxHitShutdown();
    FxLightsTest::TearDown();
  }
  // A blast at (0, distance, 0), the camera at the origin.
  const FXEXPLOSION* blast(int mode, int type, double energy, double distance, int water = 0)
  {
    const int slot = fxHitAlloc();
    EXPECT_GE(slot, 1);
    fxHitSetEnergy(slot, energy);
    fxHitSetPosition(slot, 0, distance, 0);
    fxHitSetType(slot, type);
    fxHitSetMode(slot, mode);
    fxHitSetTargetKind(slot, water);
    fxHitSetStartTime(slot, float(gameloopTime));
    fxHitStart(slot);
    return fxHitGet(slot);
  }
};

TEST_F(Explosions, WhatEachModeAndKindStarts)
{
  const struct {
    int mode, type, water;
    double energy;
    bool ring;
    int lights;
  } cases[] = {
      {1, 1, 0, 1e6, false, 1},  // grenade
      {1, 2, 0, 1e6, false, 1},  // airburst: "flak" and a light, no ring
      {1, 3, 0, 1e6, true, 1},   // bomb
      {1, 5, 0, 1e6, false, 1},  // anything else: light and sprite burst
      {2, 7, 0, 1e6, true, 1},
      {2, 7, 0, 0, false, 0},    // a vanishing blast on impact does nothing at all
      {2, 4, 1, 1e6, false, 1},
      {3, 0, 0, 2.5e8, true, 1}, // an aircraft's crash
      {4, 0, 1, 1e6, false, 1},  // a placed charge in water: "watersatchel", no ring
      {5, 1, 0, 1e6, false, 0},  // no such mode
  };
  for (const auto& c : cases) {
    const int lightsBefore = fxLightsBusyCount();
    const FXEXPLOSION* e = blast(c.mode, c.type, c.energy, 1000.0, c.water);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->ringActive != 0, c.ring) << c.mode << "/" << c.type;
    EXPECT_EQ(fxLightsBusyCount() - lightsBefore, c.lights) << c.mode << "/" << c.type;
  }
}

TEST_F(Explosions, RingAndLightKeysFollowTheSize)
{
  // 1e6 J: size 1e6^0.333 = 99.5.
  const FXEXPLOSION* e = blast(1, 3, 1e6, 1000.0);
  EXPECT_NEAR(e->size, 99.5f, 0.05f);
  const float expected[4] = {1000, 1049.77f, 1099.54f, 1149.31f};
  for (int k = 0; k < 4; k++)
    EXPECT_NEAR(e->times[k], expected[k], 0.05f) << k;
  EXPECT_FLOAT_EQ(e->colourKeys[0][3], 0.5f);
  EXPECT_FLOAT_EQ(e->colourKeys[3][3], 0.0f);
}

TEST_F(Explosions, CameraShakeByDistance)
{
  const struct {
    double energy, distance;
    bool shakes;
  } cases[] = {
      {1e6, 50, true}, {1e6, 75, false},     // amplitude 0.004 at about 62 m
      {2e9, 640, true}, {2e9, 700, false},  // 688 m or more (as taken): no shake
      {1e6, 0, true},
  };
  for (const auto& c : cases) {
    const FXEXPLOSION* e = blast(1, 3, c.energy, c.distance);
    EXPECT_EQ(e->shakeActive != 0, c.shakes) << c.energy << " at " << c.distance;
  }
  // 2.5e8 J at 340 m (taken as 353.8 m): amplitude 0.00442, arriving 1028 ms after the blast.
  const FXEXPLOSION* e = blast(1, 3, 2.5e8, 340);
  EXPECT_NEAR(e->shakeAmplitude, 0.00442f, 0.00002f);
  EXPECT_NEAR(e->shakeArrival - 1000.0f, 1028.5f, 1.0f);
  EXPECT_FLOAT_EQ(e->shakeDuration, 2000.0f);
}

TEST_F(Explosions, TheHundredAndTwentyNinthTakesOverTheOldest)
{
  const int first = fxHitAlloc();
  fxHitSetMode(first, 1);
  fxHitSetType(first, 3);
  fxHitSetEnergy(first, 1e6);
  fxHitStart(first);
  ASSERT_TRUE(fxHitGet(first)->ringActive);
  for (int i = 1; i < FX_HIT_COUNT; i++)
    ASSERT_GE(fxHitAlloc(), 1);
  EXPECT_EQ(fxHitBusyCount(), FX_HIT_COUNT);
  EXPECT_EQ(fxHitAlloc(), first);
  EXPECT_FALSE(fxHitGet(first)->ringActive);  // reset when taken over
  EXPECT_EQ(fxHitBusyCount(), FX_HIT_COUNT);
  // Setters ignore slots outside 1..128.
  for (int slot : {0, -1, 129})
    fxHitSetEnergy(slot, 1);
  EXPECT_EQ(fxHitGet(0), nullptr);
  EXPECT_EQ(fxHitGet(129), nullptr);
}

// The shock ring stands at the blast from its start, also when the slot is first drawn frames
// after it started.
TEST_F(Explosions, TheRingStandsAtTheBlastWhenFirstDrawnLater)
{
  const FXEXPLOSION* e = blast(1, 3, 1e6, 1000.0);
  ASSERT_TRUE(e->ringActive);
  gameloopTime += 40;
  EXPECT_EQ(fxHitDraw(e->slot), 1);
  EXPECT_FLOAT_EQ(e->ringMatrix.m[3][0], e->render.x);
  EXPECT_FLOAT_EQ(e->ringMatrix.m[3][1], e->render.y);
  EXPECT_NEAR(e->ringMatrix.m[3][1], 1000.0f, 1.0f);
}

TEST_F(Explosions, SlotEndsAtItsFirstDrawWithNothingToShow)
{
  const int slot = blast(9, 1, 1e6, 1000.0)->slot;  // no such mode: busy, nothing armed
  ASSERT_EQ(fxHitBusyCount(), 1);
  EXPECT_EQ(fxHitDraw(slot), 1);
  EXPECT_EQ(fxHitBusyCount(), 0);
  EXPECT_EQ(fxHitDraw(slot), 0);  // nothing busy any more
  // A ring lasts its keys and is drawn once more in the frame it ends.
  const FXEXPLOSION* ring = blast(1, 3, 1e6, 1000.0);
  gameloopTime = 1100;
  EXPECT_EQ(fxHitDraw(ring->slot), 1);
  EXPECT_EQ(fxHitBusyCount(), 1);
  gameloopTime = 1200;
  EXPECT_EQ(fxHitDraw(ring->slot), 1);
  EXPECT_EQ(fxHitBusyCount(), 0);
}

}  // namespace
