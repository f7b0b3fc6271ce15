// Screen effects: flashes, the death fade and the blackout and redout colours.
#include "pers_fixture.h"

#include "../ogl/ogl_fixture.h"

using namespace perstest;

namespace {

int alphaOf(piRGBA c) { return int(c >> 24); }
int redOf(piRGBA c) { return int(c & 0xff); }

class ScreenEffects : public PersonaTest {
 protected:
  void SetUp() override {
    PersonaTest::SetUp();
    persBlackoutReset();
  }
};

TEST_F(ScreenEffects, AConcussionHidesAHitUntilItEnds) {
  TestVehicle& v = vehicleWithEye(VEH_TYPE_GROUND);
  persEnterVehicle(asVehicle(&v), 0);
  persHitFlash(5.0f, 3000);
  persConcussionFlash(50.0f, 1000);
  EXPECT_EQ(persCurrentFlash(), persGetFlash(0, 0));
  EXPECT_EQ(persGetFlash(0, 0)->magnitude, 32.0f);  // at most 32
  // Both start when first drawn.
  persGetFlash(0, 0)->start = persGetFlash(1, 0)->start = 1000;
  persEndFlashes(2000);
  EXPECT_EQ(persCurrentFlash(), persGetFlash(0, 0));
  persEndFlashes(2001);
  EXPECT_EQ(persCurrentFlash(), persGetFlash(1, 0));
  persEndFlashes(4001);
  EXPECT_EQ(persCurrentFlash(), nullptr);
  EXPECT_EQ(persGetFlash(1, 16), nullptr);
}

TEST_F(ScreenEffects, FlashesThatDoNotStart) {
  TestVehicle& floater = vehicleWithEye(VEH_TYPE_FLOATER);
  persEnterVehicle(asVehicle(&floater), 0);
  persConcussionFlash(5.0f, 1000);
  EXPECT_EQ(persCurrentFlash(), nullptr);
  persHitFlash(5.0f, 1000);  // a hit flashes in a floater too
  EXPECT_EQ(persCurrentFlash(), persGetFlash(1, 0));

  persBlackoutReset();
  TestVehicle& tank = vehicleWithEye(VEH_TYPE_GROUND);
  persEnterVehicle(asVehicle(&tank), 0);
  // A flash without a duration has ended already.
  persHitFlash(5.0f, 0);
  persConcussionFlash(5.0f, -10);
  EXPECT_EQ(persCurrentFlash(), nullptr);
  persApplyWound(40.0f, 0, PERS_WOUND_HEAD, 0);  // dead
  persConcussionFlash(5.0f, 1000);
  persHitFlash(5.0f, 1000);
  EXPECT_EQ(persCurrentFlash(), nullptr);
}

TEST_F(ScreenEffects, TheDeathFadeDarkensTheRimThenTheMiddle) {
  persDeathFade fade{};
  struct Step {
    int at;
    bool drawn;
    int outside, inside;
  } steps[] = {
      {10000, false, 0, 0}, {10999, false, 0, 0}, {11000, true, 0, 0},
      {12000, true, 128, 0}, {13000, true, 255, 0}, {15000, true, 255, 128},
      {20000, true, 255, 255},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(persDeathFadeStep(fade, s.at), s.drawn) << s.at;
    EXPECT_EQ(alphaOf(fade.outside), s.outside) << s.at;
    EXPECT_EQ(alphaOf(fade.inside), s.inside) << s.at;
  }
}

TEST_F(ScreenEffects, ATotalBlackoutDarkensTheMiddleAfterTwoSeconds) {
  persBlackoutColours c{};
  int now = 50000;
  EXPECT_TRUE(persBlackoutStep(c, now, 0.995f, 0, 0.0f));
  EXPECT_EQ(alphaOf(c.outside), 254);
  EXPECT_EQ(c.insideAlpha, 0.0f);
  for (int t = 0; t < 2000; t += 20) persBlackoutStep(c, now + t, 0.995f, 0, 0.0f);
  EXPECT_EQ(c.insideAlpha, 0.0f);
  // From then on 0.05 per step of more than 50 ms, frames of 20 ms.
  for (int t = 2000; t <= 3000; t += 20) persBlackoutStep(c, now + t, 0.995f, 0, 0.0f);
  EXPECT_NEAR(c.insideAlpha, 0.8f, 0.051f);
  // Coming back lowers it again.
  for (int t = 3000; t <= 4000; t += 20) persBlackoutStep(c, now + t, 0.5f, 0, 0.0f);
  EXPECT_NEAR(c.insideAlpha, 0.0f, 0.051f);
  EXPECT_EQ(c.totalSince, 0);
}

TEST_F(ScreenEffects, RedoutRedConvergesToTheAmount) {
  persBlackoutColours c{};
  for (int i = 0; i < 200; i++) persBlackoutStep(c, 1000 + i * 16, 0.4f, 1, 0.0f);
  EXPECT_EQ(redOf(c.outside), 102);  // min(0.4, 0.5)
  EXPECT_EQ(alphaOf(c.outside), 102);
  // Without the redout flag the red fades by 0.05 a frame.
  for (int i = 0; i < 3; i++) persBlackoutStep(c, 5000 + i * 16, 0.4f, 0, 0.0f);
  EXPECT_NEAR(redOf(c.outside), 64, 1);  // 0.25, quantised each frame
}

TEST_F(ScreenEffects, PainDarkensTheRimAndNothingShowsWhenWell) {
  persBlackoutColours c{};
  EXPECT_TRUE(persBlackoutStep(c, 1000, 0.0f, 0, 0.5f));
  EXPECT_EQ(c.outside, persPackColour(0, 0, 0, 0.5f));
  EXPECT_FALSE(persBlackoutStep(c, 1016, 0.0005f, 0, 0.0005f));
  EXPECT_EQ(c.outside, 0u);
  EXPECT_EQ(c.inside, 0u);
}

TEST_F(ScreenEffects, ColourWordsHoldRedLowAndAlphaHigh) {
  EXPECT_EQ(persPackColour(1, 0, 0, 1), 0xff0000ffu);
  EXPECT_EQ(persPackColour(0, 0, 1, 0), 0x00ff0000u);
  EXPECT_EQ(persPackColour(-1, 2, 0, 0.5f), 0x8000ff00u);  // clamped
}

}  // namespace

// The effect's start makes its frame copy at the drawing surface's size; with no surface to copy
// it cannot, and start-up stops on its answer.
class ScreenEffectsGL : public GLTest {};

TEST_F(ScreenEffectsGL, TheStartNeedsAFrameCopy) {
  EXPECT_EQ(persBlackoutInit(), 1);
  persBlackoutShutdown();
  glViewport(0, 0, 0, 0);
  EXPECT_EQ(persBlackoutInit(), 0);
  persBlackoutShutdown();
}
