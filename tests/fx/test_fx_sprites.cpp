// The sprite list: slots and their reservation, the add's refusals, the life of a sprite by its
// key times and flags, objects it follows, the texture cells and the streak's camera-plane test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "app/gameloop.h"
#include "fx/fxinternal.h"
#include "ob/ob.h"
#include "rn/rn.h"

namespace {

class SpriteList : public ::testing::Test {
 protected:
  void SetUp() override
  {
    list = std::make_unique<FXSPRITELIST>();
    fxSpriteListInit(list.get());  // no graphics here: the textures stay invalid, the lists fill
    gameloopTime = 1000;
    // The camera at the render origin looking along +y (right +x, up -z: render z points down).
    rnCamera = RNCAMERA{};
    const float axes[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    std::memcpy(rnCamera.axes, axes, sizeof axes);
  }
  void TearDown() override { fxSpriteListShutdown(list.get()); }

  // A sprite at p with alpha keys 1, 0.5, 0.25, 0 and sizes 2, 4, 6, 8 over the given times.
  int add(uint32_t flags, int t0, int t1, int t2, int t3, FLOAT64VECTOR p = {0, 10, 0},
          const float* velocity = nullptr, OBJECT* object = nullptr)
  {
    return fxSpriteListAdd(list.get(), &p, velocity, 0.0f, 1.0f, 0.5f, 0.25f, 0.0f, 2, 4, 6, 8, t0, t1, t2, t3, 3,
                           nullptr, flags, object);
  }
  FXSPRITE* newest() { return fxSpriteListBusy(list.get(), fxSpriteListNewest(list.get())); }
  void step(int now)
  {
    gameloopTime = now;
    fxSpriteListUpdate(list.get());
  }

  std::unique_ptr<FXSPRITELIST> list;
};

TEST_F(SpriteList, LastFiveHundredTwelveSlotsAreKeptForPrioritySprites)
{
  for (int i = 0; i < 3584; i++)
    add(0, 0, 1, 2, 100000);
  ASSERT_EQ(fxSpriteListCount(list.get()), 3584);
  EXPECT_EQ(add(0, 0, 1, 2, 100000), 1);  // 512 free: still accepted
  EXPECT_EQ(fxSpriteListCount(list.get()), 3585);
  EXPECT_EQ(add(0, 0, 1, 2, 100000), 1);  // 511 free: dropped, still 1
  EXPECT_EQ(fxSpriteListCount(list.get()), 3585);
  EXPECT_EQ(add(FXSPRITE_PRIORITY, 0, 1, 2, 100000), 1);
  EXPECT_EQ(fxSpriteListCount(list.get()), 3586);
  while (fxSpriteListCount(list.get()) < FX_SPRITE_COUNT)
    add(FXSPRITE_PRIORITY, 0, 1, 2, 100000);
  EXPECT_EQ(add(FXSPRITE_PRIORITY, 0, 1, 2, 100000), 1);
  EXPECT_EQ(add(0, 0, 1, 2, 100000), 1);
  EXPECT_EQ(fxSpriteListCount(list.get()), FX_SPRITE_COUNT);
}

TEST_F(SpriteList, HostileAddsAreRefused)
{
  const float nan = std::nanf("");
  const float bad[][3] = {{nan, 0, 0}, {0, nan, 0}, {0, 0, nan}};
  for (const auto& v : bad)
    EXPECT_EQ(add(0, 0, 1, 2, 3, {0, 0, 0}, v), 0);
  EXPECT_EQ(fxSpriteListAdd(list.get(), nullptr, nullptr, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 2, 3, 0, nullptr, 0,
                            nullptr),
            0);
  EXPECT_EQ(fxSpriteListCount(list.get()), 0);
  // The cell keeps its low byte only.
  const FLOAT64VECTOR p{0, 0, 0};
  fxSpriteListAdd(list.get(), &p, nullptr, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 2, 3, 0x1234, nullptr, 0, nullptr);
  EXPECT_EQ(newest()->cell, 0x34);
}

TEST_F(SpriteList, KeysFollowTheSpansAndHoldOutsideThem)
{
  add(0, 1000, 1000, 2000, 3000);  // T0 = T1: no first span
  FXSPRITE* s = newest();
  const struct {
    int now;
    float alpha, size;
  } cases[] = {
      {900, 1.0f, 2.0f},    // before T0: the add's values
      {1000, 1.0f, 2.0f},   // at T0 = T1
      {1500, 0.375f, 5.0f}, // half-way from key 1 to key 2
      {2500, 0.125f, 7.0f},
      {3000, 0.0f, 8.0f},
  };
  for (const auto& c : cases) {
    step(c.now);
    ASSERT_EQ(newest(), s);
    EXPECT_FLOAT_EQ(s->alpha, c.alpha) << "at " << c.now;
    EXPECT_FLOAT_EQ(s->size, c.size) << "at " << c.now;
  }
  step(3001);  // after T3: released
  EXPECT_EQ(fxSpriteListCount(list.get()), 0);
}

TEST_F(SpriteList, OneFrameSpritesLiveUntilTheyWereDrawn)
{
  add(FXSPRITE_ONEFRAME, 0, 1, 2, 3);  // key times long past
  FXSPRITE* s = newest();
  step(5000);
  ASSERT_EQ(fxSpriteListCount(list.get()), 1);
  EXPECT_EQ(s->times[0], 5000);
  EXPECT_EQ(s->times[3], 35000);
  EXPECT_FLOAT_EQ(s->alpha, 1.0f);  // the first alpha and size still
  EXPECT_FLOAT_EQ(s->size, 2.0f);
  s->flags |= FXSPRITE_HIDDEN;  // what drawing it once does
  step(5016);
  EXPECT_EQ(fxSpriteListCount(list.get()), 0);
}

TEST_F(SpriteList, HiddenOnTheFirstFrameOnly)
{
  add(FXSPRITE_HIDEFIRST, 1000, 2000, 3000, 4000);
  FXSPRITE* s = newest();
  step(1016);
  EXPECT_TRUE(s->flags & FXSPRITE_HIDDEN);
  step(1032);
  EXPECT_FALSE(s->flags & FXSPRITE_HIDDEN);
  EXPECT_FALSE(s->flags & FXSPRITE_HIDEFIRST);
  step(1048);
  EXPECT_FALSE(s->flags & FXSPRITE_HIDDEN);
}

TEST_F(SpriteList, ReleasedLongestAgoIsReusedFirst)
{
  // Fill every slot, then free three in a known order; new sprites take them in that order.
  for (int i = 0; i < FX_SPRITE_COUNT; i++)
    add(FXSPRITE_PRIORITY, 0, 1, 2, 100000);
  const int order[3] = {700, 5, 3000};
  OBJECT objects[3] = {};
  for (int k = 0; k < 3; k++) {
    FXSPRITE* s = fxSpriteListBusy(list.get(), order[k]);
    ASSERT_NE(s, nullptr);
    s->object = &objects[k];
    s->flags |= FXSPRITE_ATTACHED;
    fxSpriteListKillByObject(list.get(), &objects[k]);
  }
  for (int k = 0; k < 3; k++) {
    add(FXSPRITE_PRIORITY, 0, 1, 2, 100000);
    EXPECT_EQ(fxSpriteListNewest(list.get()), order[k]);
  }
}

TEST_F(SpriteList, AttachedSpritesMarkTheirObjectAndGoWithIt)
{
  OBJECT a{}, b{};
  a.matrix.e[0] = a.matrix.e[5] = a.matrix.e[10] = a.matrix.e[15] = 1.0f;
  a.matrix.e[12] = 100.0f;  // the object stands 100 m east in render space
  add(0, 1000, 2000, 3000, 4000, {1, 2, 3}, nullptr, &a);
  add(0, 1000, 2000, 3000, 4000, {0, 0, 0}, nullptr, &b);
  EXPECT_TRUE(a.flags2 & FX_OBJECT_FOLLOWED);
  FXSPRITE* onA = fxSpriteListBusy(list.get(), 0);
  ASSERT_NE(onA, nullptr);
  step(1500);
  // The offset (world z up) placed by the object's matrix, back in world coordinates.
  EXPECT_NEAR(onA->position.x, 101.0, 1e-4);
  EXPECT_NEAR(onA->position.y, 2.0, 1e-4);
  EXPECT_NEAR(onA->position.z, 3.0, 1e-4);
  fxSpriteListKillByObject(list.get(), &a);
  EXPECT_EQ(fxSpriteListCount(list.get()), 1);
  EXPECT_EQ(fxSpriteListBusy(list.get(), 0), nullptr);
}

TEST_F(SpriteList, PhysicsOfFallingDraggedAndGroundedSprites)
{
  const float up[3] = {0, 0, 10};
  add(FXSPRITE_FALLS, 1000, 2000, 3000, 100000, {0, 0, 0}, up);
  FXSPRITE* falls = newest();
  add(FXSPRITE_DRAG, 1000, 2000, 3000, 100000, {0, 0, 0}, up);
  FXSPRITE* dragged = newest();
  dragged->drag = 1.0f;
  const float down[3] = {0, 0, -3};
  add(FXSPRITE_GROUNDED, 1000, 2000, 3000, 100000, {0, 0, 50}, down);  // size 2 at the add
  step(1250);
  EXPECT_NEAR(falls->velocity[2], 10 - 9.8f * 0.25f, 1e-4);
  EXPECT_NEAR(dragged->velocity[2], 10 * std::exp(-0.25f), 1e-4);
  EXPECT_EQ(fxSpriteListCount(list.get()), 3);  // 0.75 m down, half its size 1.25 m
  step(1600);
  EXPECT_EQ(fxSpriteListCount(list.get()), 2);  // 1.8 m down, half its size 1.6 m
}

TEST_F(SpriteList, CellsOfTheTexture)
{
  const struct {
    int cell;
    float uL, uR, vB, vT;
  } cases[] = {
      {0, 0.0f, 0.25f, 0.75f, 1.0f},     {7, 0.75f, 1.0f, 0.5f, 0.75f},
      {8, 0.0f, 0.125f, 0.375f, 0.5f},   {15, 0.875f, 1.0f, 0.375f, 0.5f},
      {39, 0.875f, 1.0f, 0.0f, 0.125f},  {0x107, 0.75f, 1.0f, 0.5f, 0.75f},
  };
  for (const auto& c : cases) {
    float uL, uR, vB, vT;
    fxSpriteCellRect(c.cell, &uL, &uR, &vB, &vT);
    EXPECT_FLOAT_EQ(uL, c.uL) << c.cell;
    EXPECT_FLOAT_EQ(uR, c.uR) << c.cell;
    EXPECT_FLOAT_EQ(vB, c.vB) << c.cell;
    EXPECT_FLOAT_EQ(vT, c.vT) << c.cell;
  }
}

TEST_F(SpriteList, StreaksCrossingTheCameraPlaneAreNotDrawn)
{
  // 10 m ahead of the camera; a second of travel reaches 5 m, 10 m or 15 m along the view.
  const struct {
    float speed;  // along the view (+y)
    bool drawn;
  } cases[] = {{5, true}, {-5, true}, {9.9f, true}, {10, false}, {15, false}, {-15, false}};
  for (const auto& c : cases) {
    const float v[3] = {0.3f, c.speed, 0};
    add(FXSPRITE_STREAK, 1000, 2000, 3000, 4000, {0, 10, 0}, v);
    float corners[4][3];
    EXPECT_EQ(fxSpriteCorners(newest(), 1.0f, corners), c.drawn) << c.speed;
  }
  // A still sprite's corners stand around it in the camera's right-up plane.
  add(0, 1000, 2000, 3000, 4000, {0, 10, 0});
  float corners[4][3];
  ASSERT_TRUE(fxSpriteCorners(newest(), 1.0f, corners));
  EXPECT_FLOAT_EQ(corners[0][0], 1.0f);
  EXPECT_FLOAT_EQ(corners[0][1], 10.0f);
  EXPECT_FLOAT_EQ(corners[0][2], -1.0f);
  EXPECT_FLOAT_EQ(corners[2][0], -1.0f);
  EXPECT_FLOAT_EQ(corners[2][2], 1.0f);
}

}  // namespace
