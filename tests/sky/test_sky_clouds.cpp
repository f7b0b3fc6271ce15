// Cloud mist: the strength of the cloud boxes around the eye and the 100 ms pacing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/core/frameclock.h"
#include "ob/ob.h"
#include "fx/fx.h"
#include "rn/rn.h"
#include "sky/sky.h"
#include "ob/sceneservice.h"
#include "trn/trn.h"

namespace {

std::vector<CloudMistSprite> g_sprites;
void collect(const CloudMistSprite& s) { g_sprites.push_back(s); }

// A geometry node with a box from (0,0,0) to (100,100,100) at the given offset.
OBJECT makeBox(float x) {
  OBJECT o{};
  for (int i = 0; i < 16; ++i) o.matrix.e[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  o.matrix.m[3][0] = x;
  o.box[3] = o.box[4] = o.box[5] = 100.0f;
  return o;
}

class Clouds : public ::testing::Test {
 protected:
  void SetUp() override { cloudsSetMistSink(collect); g_sprites.clear(); }
  void TearDown() override {
    cloudsRemoveObject(&a);
    cloudsRemoveObject(&b);
    cloudsSetMistSink(nullptr);
  }
  OBJECT a = makeBox(0), b = makeBox(50);
};

TEST_F(Clouds, StrengthByEyePosition) {
  const float none[3] = {50, 50, 50};
  EXPECT_EQ(0.0f, cloudsMistStrength(none));  // no cloud objects
  cloudsAddObject(&a);
  struct {
    float eye[3];
    float s;
  } cases[] = {{{100, 50, 50}, 1.0f},    // on a face: K = 0
               {{125, 50, 50}, 0.75f},   // 25 outside: 1 - 0.25
               {{150, 50, 50}, 0.0f},    // 50 outside: not entered
               {{-60, 50, 50}, 0.0f}};
  for (auto& c : cases) EXPECT_NEAR(c.s, cloudsMistStrength(c.eye), 1e-5f) << c.eye[0];
  cloudsAddObject(&b);  // overlapping nodes add up
  const float inside[3] = {75, 50, 50};
  EXPECT_NEAR(2.0f, cloudsMistStrength(inside), 1e-5f);
}

TEST_F(Clouds, MistEveryHundredMilliseconds) {
  cloudsAddObject(&a);
  cloudsAddObject(&b);
  const float eye[3] = {75, 50, 50};
  const double world[3] = {1075, 2050, 50};
  const float velocity[3] = {0, 0, 0};
  EXPECT_TRUE(cloudsMistUpdateAt(100000, eye, world, velocity));
  EXPECT_FALSE(cloudsMistUpdateAt(100050, eye, world, velocity));
  EXPECT_TRUE(cloudsMistUpdateAt(100100, eye, world, velocity));
  ASSERT_EQ(2u, g_sprites.size());
  const CloudMistSprite& s = g_sprites[0];
  EXPECT_NEAR(1.0f, s.fade[1], 1e-5f);  // s = 2: fade values above 0.5
  EXPECT_NEAR(1075.0, s.position[0], 15.0);
  EXPECT_NEAR(-50.0, s.position[2], 15.0);
  EXPECT_EQ(100000u + 2000u, s.keyTimes[3]);
  EXPECT_EQ(10, s.spriteIndex);
  const float away[3] = {5000, 5000, 5000};
  EXPECT_FALSE(cloudsMistUpdateAt(100300, away, world, velocity));
}

// Without a sink of its own the mist goes to the effects' sprite list.
TEST_F(Clouds, MistWithoutASinkIsAnEffectSprite) {
  cloudsSetMistSink(nullptr);
  cloudsAddObject(&a);
  const float eye[3] = {25, 25, 25};
  const double world[3] = {25, 25, 25};
  const float velocity[3] = {0, 0, 0};
  fxSpriteListInit(fxGetSpriteList());  // the free slots; no textures are needed here
  const int before = fxSpriteListCount(fxGetSpriteList());
  EXPECT_TRUE(cloudsMistUpdateAt(200000, eye, world, velocity));
  EXPECT_EQ(before + 1, fxSpriteListCount(fxGetSpriteList()));
  EXPECT_TRUE(g_sprites.empty());
}

// The frame's mist runs half a second ahead of the player's vehicle, as the player table reports
// its motion; without a vehicle, or with a motion that is not a number, it stays at the eye.
double g_velocity[3];
bool g_hasVehicle;
bool fakeMotion(double position[3], double velocity[3], double acceleration[3]) {
  for (int c = 0; c < 3; ++c) position[c] = acceleration[c] = 0.0, velocity[c] = g_velocity[c];
  return g_hasVehicle;
}

TEST_F(Clouds, MistRunsAheadOfThePlayersVehicle) {
  const SCENE_SERVICE* installed = &sceneService();
  SCENE_SERVICE scene = *installed;
  scene.playerMotion = fakeMotion;
  sceneServiceInstall(&scene);
  cloudsAddObject(&a);
  const float savedCamera[3] = {rnCamera.translation[0], rnCamera.translation[1], rnCamera.translation[2]};
  for (int c = 0; c < 3; ++c) rnCamera.translation[c] = -25.0f;
  const FLOAT64VECTOR* origin = trnGetWorldOriginPtr();
  const double eyeX = 25.0 + (origin ? origin->x : 0.0);
  const struct {
    bool vehicle;
    double vx;
    double ahead;
  } cases[] = {{true, 200.0, 100.0}, {true, -60.0, -30.0}, {true, NAN, 0.0}, {false, 200.0, 0.0}};
  for (const auto& c : cases) {
    g_hasVehicle = c.vehicle;
    g_velocity[0] = c.vx;
    g_velocity[1] = g_velocity[2] = 0.0;
    g_sprites.clear();
    gameloopTime += 1000;  // past the mist's 100 ms pacing
    cloudsUpdate();
    ASSERT_EQ(1u, g_sprites.size()) << c.vx;
    EXPECT_NEAR(eyeX + c.ahead, g_sprites[0].position[0], 15.0) << "vehicle " << c.vehicle << ", velocity " << c.vx;
  }
  for (int c = 0; c < 3; ++c) rnCamera.translation[c] = savedCamera[c];
  sceneServiceInstall(installed);
}

}  // namespace
