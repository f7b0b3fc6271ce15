// The effect lights: the pool of 16, taking over the oldest, keyed fading, and which pooled light
// the light table's "fxmuzzle" and "fxbomb" show.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fx_gl_fixture.h"

namespace {

// Runs the pooled effect lights through whole frames and checks the two light-table entries they
// drive, kind 1 ("fxmuzzle") and kind 2 ("fxbomb"). Each frame sets the clock, steps the pool,
// collects the lights to draw, sorts them and draws them. Pooled lights of one kind share a single
// table light, so the last one drawn decides what it shows; the far-to-near sort makes that the
// nearest.
class EffectLights : public FxLightsTest {
 protected:
  // One frame as the manager runs it: step, collect, sort far to near, draw.
  void frame(int now)
  {
    gameloopTime = now;
    fxLightsUpdate();
    // The collector is given no capacity, so the buffer has to hold the full list size.
    std::vector<FXDRAWENTRY> list(FX_DRAWLIST_MAX);
    int count = 0;
    fxLightsCollectForDraw(list.data(), &count);
    std::sort(list.begin(), list.begin() + count,
              [](const FXDRAWENTRY& a, const FXDRAWENTRY& b) { return a.distance > b.distance; });
    for (int i = 0; i < count; i++)
      fxLightDraw(list[size_t(i)].slot);
  }
  static bool on(int kind) { return fxLightTableLight(kind)->flags & LITE_ON; }
};

TEST_F(EffectLights, TheTableLightsStartOff)
{
  // These stop the test on null, because on() and the name checks use the pointers directly.
  ASSERT_NE(fxLightTableLight(1), nullptr);
  ASSERT_NE(fxLightTableLight(2), nullptr);
  EXPECT_STREQ(obLightName(fxLightTableLight(1)), "fxmuzzle");
  EXPECT_STREQ(obLightName(fxLightTableLight(2)), "fxbomb");
  EXPECT_FALSE(on(1));
  EXPECT_FALSE(on(2));
}

TEST_F(EffectLights, MuzzleLightFadesAndEndsAfterOneHundredFiftyMs)
{
  const FLOAT64VECTOR at{0, 20, 0};
  const float dir[3] = {0, 1, 0};
  ASSERT_EQ(fxMuzzleLight(&at, dir), 1);
  const struct {
    int now;
    float attenuation;
    // The values fit keys of 0.6, 0.6, 0.8 and 10 set 50 ms apart from 1000: 1075 is halfway from
    // 0.6 to 0.8, giving 0.7, and 1125 halfway from 0.8 to 10, giving 5.4. At 1151 the light is
    // past its end but is still drawn once, with its last key.
    bool shown;
  } cases[] = {{1000, 0.6f, true}, {1050, 0.6f, true}, {1075, 0.7f, true}, {1125, 5.4f, true}, {1151, 10.0f, true}};
  for (const auto& c : cases) {
    frame(c.now);
    EXPECT_FLOAT_EQ(fxLightTableLight(1)->light.attenuation1, c.attenuation) << c.now;
    EXPECT_EQ(on(1), c.shown) << c.now;
  }
  // Ended at 1151 and returned at that draw; the next step finds the pool empty.
  EXPECT_EQ(fxLightsBusyCount(), 0);
  frame(1170);
  EXPECT_FALSE(on(1));
  EXPECT_FALSE(on(2));
}

TEST_F(EffectLights, SeventeenthFlashTakesOverTheOldest)
{
  const FLOAT64VECTOR at{0, 20, 0};
  const float dir[3] = {0, 1, 0};
  // The oldest: a muzzle light of its own make, marked by its attenuation.
  const int oldest = fxLightAlloc();
  ASSERT_GE(oldest, 1);
  fxLightSetKind(oldest, 1);
  // No muzzle flash here starts at 3, so this value tells whether the slot still holds the first
  // light.
  fxLightSetAttenuationKeys(oldest, 3, 3, 3, 3);
  fxLightStart(oldest);
  for (int i = 0; i < 15; i++)
    ASSERT_EQ(fxMuzzleLight(&at, dir), 1);
  ASSERT_EQ(fxLightsBusyCount(), 16);
  float attenuation = 0;
  ASSERT_TRUE(fxLightState(oldest, &attenuation, nullptr, nullptr));
  EXPECT_FLOAT_EQ(attenuation, 3.0f);
  ASSERT_EQ(fxMuzzleLight(&at, dir), 1);
  EXPECT_EQ(fxLightsBusyCount(), 16);
  ASSERT_TRUE(fxLightState(oldest, &attenuation, nullptr, nullptr));
  EXPECT_FLOAT_EQ(attenuation, 0.6f);  // now the seventeenth flash's light
}

TEST_F(EffectLights, PersistentLightOutlivesItsKeys)
{
  const int slot = fxLightAlloc();
  ASSERT_GE(slot, 1);
  fxLightSetKind(slot, 2);
  // Flag 0x2 keeps the light going past its last key time, 1030.
  fxLightSetFlags(slot, 0x2);
  fxLightSetPosition(slot, 0, 50, 0);
  fxLightSetKeyTime0(slot, 1000);
  fxLightSetKeyTime1(slot, 1010);
  fxLightSetKeyTime2(slot, 1020);
  fxLightSetKeyTime3(slot, 1030);
  fxLightSetColor(slot, 1, 0.5f, 0.25f);
  fxLightStart(slot);
  frame(1000000);
  EXPECT_EQ(fxLightsBusyCount(), 1);
  EXPECT_TRUE(on(2));
  EXPECT_FLOAT_EQ(fxLightTableLight(2)->light.diffuse[1], 0.5f);
}

TEST_F(EffectLights, NearestOfEachKindIsShown)
{
  const float dir[3] = {0, 1, 0};
  // Distances are 80 and 10 for the muzzle lights and 50 (30, 40) for the bomb. The bomb is
  // farther than the near muzzle light but still shows, since the kinds don't compete.
  const FLOAT64VECTOR far{0, 80, 0}, near{0, 10, 0}, blast{30, 40, 0};
  ASSERT_EQ(fxMuzzleLight(&far, dir), 1);
  ASSERT_EQ(fxMuzzleLight(&near, dir), 1);
  const int bomb = fxLightAlloc();
  fxLightSetKind(bomb, 2);
  fxLightSetPosition(bomb, blast.x, blast.y, blast.z);
  fxLightSetKeyTime3(bomb, 5000);
  fxLightStart(bomb);
  frame(1010);
  EXPECT_TRUE(on(1));
  EXPECT_TRUE(on(2));
  EXPECT_FLOAT_EQ(fxLightTableLight(1)->light.position[1], 10.0f);
  EXPECT_FLOAT_EQ(fxLightTableLight(2)->light.position[0], 30.0f);
  EXPECT_FLOAT_EQ(fxLightTableLight(2)->light.position[1], 40.0f);
}

TEST_F(EffectLights, SettersIgnoreSlotsOutsideThePool)
{
  // Valid slots are 1 to 16, so 0 and 17 are the nearest misses on either side.
  for (int slot : {-1, 0, 17, 1000}) {
    fxLightSetKind(slot, 1);
    fxLightSetFlags(slot, 0x2);
    fxLightSetPosition(slot, 1, 2, 3);
    fxLightSetAttenuationKeys(slot, 1, 2, 3, 4);
    fxLightSetColorKey3(slot, 1, 1, 1);
    fxLightSetAlphaKeys(slot, 1, 1, 1, 1);
    fxLightStart(slot);
    EXPECT_FALSE(fxLightState(slot, nullptr, nullptr, nullptr)) << slot;
  }
  EXPECT_EQ(fxLightsBusyCount(), 0);
}

}  // namespace
