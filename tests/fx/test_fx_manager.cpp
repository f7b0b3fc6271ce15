// The effects manager: start-up over a data folder, the frame draw list, the scene light colour
// from the sun or moon, and what follows an object when it is freed.
#include <gtest/gtest.h>

#include <cmath>

#include "app/core/cfg.h"
#include "fx/fxeffobj.h"
#include "fx/fxfamily.h"
#include "weap/weap.h"
#include "../trn/model_fixture.h"
#include "fx_gl_fixture.h"

namespace {

class Manager : public FxGLTest {
 protected:
  void SetUp() override
  {
    FxGLTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    engConfig.soundEnable = false;
    writeAtlas("0 0 1 1\n");
  }
  void TearDown() override
  {
    fxShutdown();
    FxGLTest::TearDown();
  }
  // Adds a directional light to the table, switched on or off.
  static piLIGHT* addLight(const char* name, float dz, float r, float g, float b, bool lit)
  {
    piLIGHT light{};
    obLightSetName(&light, name);
    light.light.type = PI_LIGHT_DIRECTIONAL;
    light.light.position[0] = std::sqrt(1 - dz * dz);
    light.light.position[2] = dz;
    light.light.diffuse[0] = r, light.light.diffuse[1] = g, light.light.diffuse[2] = b;
    EXPECT_EQ(obLightAdd(&light, nullptr), 1);
    piLIGHT* added = obLightFind(name);
    obLightEnable(added, lit ? 1 : 0);
    return added;
  }
};

TEST_F(Manager, StartsWithoutTheSpriteTextureButNotWithoutTheAtlas)
{
  EXPECT_EQ(fxDraw(), 0);  // no draw list before the start-up
  ASSERT_EQ(fxInit(), 1);  // no "sprites1.bmp" in this folder
  EXPECT_EQ(fxDraw(), 1);
  EXPECT_NE(fxGetMaterial(), -1);
  // Sprites still come and go without their texture.
  const FLOAT64VECTOR at{0, 10, 0};
  EXPECT_EQ(fxAddSprite(&at, nullptr, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1000, 1100, 1200, 1300, 5, nullptr, 0, nullptr), 1);
  EXPECT_EQ(fxSpriteListCount(fxGetSpriteList()), 1);
  fxDrawSpritePass(0);
  fxDrawSpritePass(1);
  EXPECT_EQ(fxShutdown(), 1);
  EXPECT_EQ(fxSpriteListCount(fxGetSpriteList()), 0);
  EXPECT_EQ(fxDraw(), 0);

  data.write("fx/fx.uv", "");
  data.write("fx/fx.bmp", "");
  EXPECT_EQ(fxInit(), 0);
}

TEST_F(Manager, DrawListRunsFarToNear)
{
  ASSERT_EQ(fxInit(), 1);
  const float dir[3] = {0, 1, 0};
  const double distances[] = {30, 5, 80, 20};
  for (double y : distances) {
    const FLOAT64VECTOR at{0, y, 0};
    ASSERT_EQ(fxMuzzleLight(&at, dir), 1);
  }
  fxUpdate();
  int count = 0;
  const FXDRAWENTRY* list = fxGetDrawList(&count);
  ASSERT_EQ(count, 4);
  const float expected[] = {6400, 900, 400, 25};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(list[i].kind, 3);
    EXPECT_FLOAT_EQ(list[i].distance, expected[i]);
  }
  EXPECT_EQ(fxDraw(), 1);
  EXPECT_FLOAT_EQ(fxLightTableLight(1)->light.position[1], 5.0f);  // the nearest drawn last
}

TEST_F(Manager, SceneLightFollowsTheSunOrTheMoonWithinItsBounds)
{
  piLIGHT* sun = addLight("sun", 0.5f, 0.6f, 0.2f, 1.0f, true);
  piLIGHT* moon = addLight("moon", 1.0f, 0.1f, 0.1f, 0.1f, false);
  ASSERT_EQ(fxInit(), 1);
  const struct {
    bool sunOn;
    float sunZ;
    piRGBA ambient;
    float r, g, b;
  } cases[] = {
      // k = 0.5: 0.3, 0.1, 0.5 plus ambient 0x10 (0.0627), then clamped to 70/255 .. 180/255
      {true, 0.5f, 0x101010, 0.3627451f, 0.27450982f, 0.5627451f},
      {true, 0.5f, 0xFFFFFF, 0.7058824f, 0.7058824f, 0.7058824f},
      // the sun below the horizon adds nothing: the ambient alone, never darker than 70/255
      {true, -0.5f, 0x000000, 0.27450982f, 0.27450982f, 0.27450982f},
      {true, -0.5f, 0x5A5A5A, 0.3529412f, 0.3529412f, 0.3529412f},
      // the sun off: the moon (0.1 each, straight up)
      {false, 0.5f, 0x000000, 0.27450982f, 0.27450982f, 0.27450982f},
      {false, 0.5f, 0x404040, 0.3509804f, 0.3509804f, 0.3509804f},
  };
  for (const auto& c : cases) {
    sun->light.direction[2] = c.sunZ;
    obLightEnable(sun, c.sunOn ? 1 : 0);
    piSetAmbient(c.ambient);
    fxUpdateSceneLight();
    const float* l = fxGetSceneLight();
    EXPECT_NEAR(l[0], c.r, 1e-5) << c.sunOn << " " << c.sunZ << " " << c.ambient;
    EXPECT_NEAR(l[1], c.g, 1e-5) << c.sunOn << " " << c.sunZ << " " << c.ambient;
    EXPECT_NEAR(l[2], c.b, 1e-5) << c.sunOn << " " << c.sunZ << " " << c.ambient;
    EXPECT_FLOAT_EQ(l[3], 0.94118f);
  }
  (void)moon;
}

TEST_F(Manager, FreeingAnObjectEndsWhatFollowsItOnlyWhenItIsMarked)
{
  ASSERT_EQ(fxInit(), 1);
  OBJECT object{};
  const FLOAT64VECTOR at{0, 10, 0};
  fxAddSprite(&at, nullptr, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1000, 1100, 1200, 9000, 5, nullptr, 0, &object);
  ASSERT_TRUE(object.flags2 & FX_OBJECT_FOLLOWED);
  // Without the mark nothing happens at all.
  object.flags2 &= ~FX_OBJECT_FOLLOWED;
  EXPECT_EQ(fxObjectFreed(&object), 1);
  EXPECT_EQ(fxSpriteListCount(fxGetSpriteList()), 1);
  EXPECT_EQ(fxReleaseObjectEffects(&object), 0);
  EXPECT_EQ(fxReleaseObjectEffects(nullptr), 0);
  // With it, the sprite goes and the mark is cleared.
  object.flags2 |= FX_OBJECT_FOLLOWED;
  EXPECT_EQ(fxObjectFreed(&object), 1);
  EXPECT_EQ(fxSpriteListCount(fxGetSpriteList()), 0);
  EXPECT_FALSE(object.flags2 & FX_OBJECT_FOLLOWED);
  fxReleaseRoundEffects(nullptr);
  // A node freed with its whole tree (not one by one) ends what follows it too.
  OBJECT* root = obNewObject();
  OBJECT* child = obNewObject();
  root->child = child;
  fxAddSprite(&at, nullptr, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1000, 1100, 1200, 9000, 5, nullptr, 0, child);
  ASSERT_EQ(fxSpriteListCount(fxGetSpriteList()), 1);
  obFreeTreeNodes(root);
  EXPECT_EQ(fxSpriteListCount(fxGetSpriteList()), 0);
}

TEST_F(Manager, BurstsScaleWithTheLogarithmOfTheEnergy)
{
  ASSERT_EQ(fxInit(), 1);
  const FLOAT64VECTOR at{0, 50, 0};
  const struct {
    double energy;
    int sprites;
  } cases[] = {{0, 0}, {1, 3}, {1e6, 13}, {1e8, 17}};  // a flash, then n times a fire and a dust puff
  for (const auto& c : cases) {
    fxSpriteListShutdown(fxGetSpriteList());
    EXPECT_EQ(fxExplosionBurst(&at, c.energy), 1);
    EXPECT_EQ(fxSpriteListCount(fxGetSpriteList()), c.sprites) << c.energy;
  }
  // A hit burst needs the object that was hit.
  fxSpriteListShutdown(fxGetSpriteList());
  EXPECT_EQ(fxExplosionEffect(&at, 1e6, nullptr, nullptr, 0, "default"), 0);
  EXPECT_EQ(fxSpriteListCount(fxGetSpriteList()), 0);
  const FLOAT64VECTOR from{0, 49, 0};
  const double along[3] = {0, 100, 0};
  EXPECT_EQ(fxMuzzleBlast(&at, &from, along, 0.1f, 1000, nullptr, 1), 1);
  EXPECT_EQ(fxSpriteListCount(fxGetSpriteList()), 2);
  // Bursts from ammunition files that are no number, negative or huge show nothing or stay bounded.
  for (double energy : {-5.0, std::nan(""), double(INFINITY)}) {
    fxSpriteListShutdown(fxGetSpriteList());
    EXPECT_EQ(fxExplosionBurst(&at, energy), 1);
    const float V[3] = {0, 0, 1};
    EXPECT_EQ(fxShellBurst(&at, energy, V, nullptr), 1);
    EXPECT_EQ(fxMuzzleBlast(&at, &from, along, float(energy), 1000, nullptr, 1), 0);
    EXPECT_EQ(fxSpriteListCount(fxGetSpriteList()), 0) << energy;
  }
  fxSpriteListShutdown(fxGetSpriteList());
  const float up[3] = {0, 0, 1};
  EXPECT_EQ(fxShellBurst(&at, 1e20, up, nullptr), 1);
  EXPECT_LE(fxSpriteListCount(fxGetSpriteList()), 257);  // a fireball and at most 256 pieces
  fxSpriteListShutdown(fxGetSpriteList());
  EXPECT_EQ(fxMuzzleBlast(&at, &from, along, 3e38f, 1000, nullptr, 1), 1);
  const FXSPRITE* huge = fxSpriteListBusy(fxGetSpriteList(), fxSpriteListNewest(fxGetSpriteList()));
  ASSERT_NE(huge, nullptr);
  EXPECT_GT(huge->times[3], 1000);  // key times stay ordered: no overflow
  fxSpriteListShutdown(fxGetSpriteList());
  EXPECT_EQ(fxMuzzleBlast(&at, &from, along, 0.1f, 1000, nullptr, 1), 1);
  // A blast value below 0.125 makes e = 1: the smoke puff keys at t, t, t + 1, t + 16.
  const FXSPRITE* s = fxSpriteListBusy(fxGetSpriteList(), fxSpriteListNewest(fxGetSpriteList()));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->times[1], 1000);
  EXPECT_EQ(s->times[3], 1016);  // the smoke puff: t + 16e with e = 1
  // The blast with its sound: a flash and ten sparks, and a stream record without kind for one step.
  fxSpriteListShutdown(fxGetSpriteList());
  EXPECT_EQ(fxExplosionWithSound(0, 10, 0), 1);
  EXPECT_EQ(fxSpriteListCount(fxGetSpriteList()), 11);
  EXPECT_EQ(fxStreamCount(), 1);
  fxStreamUpdateAll();
  EXPECT_EQ(fxStreamCount(), 0);
}

TEST_F(Manager, TrailsFillTheirPathAndEndWithTheirObject)
{
  ASSERT_EQ(fxInit(), 1);
  OBJECT* object = obNewObject();
  object->matrix.e[0] = object->matrix.e[5] = object->matrix.e[10] = object->matrix.e[15] = 1.0f;
  object->matrix.e[13] = 10.0f;
  // Spacing 1 m, no spread or jitter, no idle puffs, never culled as too small.
  const FXSTREAMLOOK look{0.0f, {1, 1, 1, 0}, {1, 1, 1, 1}, 100, 200, 300, 5, 0.0f, 0.0f, 0x800u};
  const float offset[3] = {0, 0, 0};
  int id = 0;
  EXPECT_EQ(fxStreamTrailOnObject(&id, nullptr, offset, &look, 1.0f, 0.0f, 0.0f), 0);
  ASSERT_EQ(fxStreamTrailOnObject(&id, object, offset, &look, 1.0f, 0.0f, 0.0f), 1);
  EXPECT_GE(id, 1);
  EXPECT_LE(id, 512);
  EXPECT_TRUE(object->flags2 & FX_OBJECT_FOLLOWED);
  const int before = fxSpriteListCount(fxGetSpriteList());
  const struct {
    float y;
    int sprites;  // added by this step
  } steps[] = {
      {12.5f, 0},   // under three spacings from the last emission point
      {15.0f, 3},   // five spacings: k - 2 sprites, two spacings behind
      {200.0f, 0},  // a jump over 100 spacings restarts from the new point
      {204.0f, 2},
  };
  int total = before;
  for (const auto& st : steps) {
    object->matrix.e[13] = st.y;
    fxStreamUpdateAll();
    total += st.sprites;
    EXPECT_EQ(fxSpriteListCount(fxGetSpriteList()), total) << st.y;
  }
  EXPECT_EQ(fxStreamCount(), 1);
  // Freeing the object ends its trail; killing ids outside 1..512 does nothing.
  EXPECT_EQ(fxStreamKill(0), 1);
  EXPECT_EQ(fxStreamKill(513), 1);
  ASSERT_EQ(obFreeObject(object), 1);
  EXPECT_EQ(fxStreamCount(), 0);
  fxStreamUpdateAll();
  // A spacing of 0 ends the trail at its first step; fxStreamKillAll empties the pool.
  OBJECT* other = obNewObject();
  ASSERT_EQ(fxStreamTrailOnObject(&id, other, offset, &look, 0.0f, 0.0f, 0.0f), 1);
  ASSERT_EQ(fxStreamTrailOnObject(&id, other, offset, &look, 1.0f, 0.0f, 0.0f), 1);
  fxStreamUpdateAll();
  EXPECT_EQ(fxStreamCount(), 1);
  fxStreamKill(id);
  EXPECT_EQ(fxStreamCount(), 0);
  // The record comes back (last, from the tail of the free list) under a new id: the old one no
  // longer reaches it.
  const int old = id;
  for (int taken = 0; taken < 512; ++taken) ASSERT_EQ(fxStreamTrailOnObject(&id, other, offset, &look, 1.0f, 0.0f, 0.0f), 1);
  EXPECT_EQ((id - 1) % 512, (old - 1) % 512);
  EXPECT_NE(id, old);
  fxStreamKill(old);
  EXPECT_EQ(fxStreamCount(), 512);
  fxStreamKill(id);
  EXPECT_EQ(fxStreamCount(), 511);
  fxStreamKillAll();
  ASSERT_EQ(fxStreamTrailOnObject(&id, other, offset, &look, 1.0f, 0.0f, 0.0f), 1);
  // A trail behind a round ends when the round is freed, not with any object.
  weapAmmo round{};
  round.position[1] = 10.0;
  ASSERT_EQ(fxStreamTrailOnBody(&id, &round, &look, 1.0f, 0.0f, 0.0f), 1);
  EXPECT_EQ(fxStreamCount(), 2);
  fxReleaseRoundEffects(&round);
  EXPECT_EQ(fxStreamCount(), 1);
  fxStreamKillAll();
  EXPECT_EQ(fxStreamCount(), 0);
  obFreeObject(other);
}

// The return to the menus (fxClearAll) and a vehicle's placement (spawn state 0) empty every
// family; another spawn state keeps them.
TEST_F(Manager, ClearingEmptiesEveryFamily)
{
  ASSERT_EQ(fxInit(), 1);
  OBJECT* box = trntest::node(nullptr, "box", nullptr);
  trntest::makeBox(box, 0, 0, 5);
  box->matrix.e[0] = box->matrix.e[5] = box->matrix.e[10] = box->matrix.e[15] = 1.0f;
  const struct {
    const char* name;
    void (*act)();
    bool empties;
  } cases[] = {
      {"spawn state 1", [] { fxSetSpawnState(1); }, false},
      {"spawn state 0", [] { fxSetSpawnState(0); }, true},
      {"clear all", [] { fxClearAll(); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fxClearAll();
    FXBULLETHIT hit{};
    hit.size = 0.01f;
    hit.object = box;
    hit.face = -1;
    hit.direction[1] = 1.0f;
    hit.position = FLOAT64VECTOR{0.3, -5.0, 5.2};
    ASSERT_EQ(fxBulletStart(&hit), 1);
    const int mark = fxScorchAlloc();
    fxScorchSetSize(mark, 0.5f);
    fxScorchSetDirection(mark, 0, 1, 0);
    fxScorchSetPosition(mark, 0.3, -5.0, 5.2);
    fxScorchAttachObject(mark, box);
    fxScorchStart(mark);
    ASSERT_EQ(fxScorchIsActive(mark), 1);
    const FLOAT64VECTOR at{0, 10, 0};
    fxAddSprite(&at, nullptr, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1000, 1100, 1200, 9000, 5, nullptr, 0, nullptr);
    const FXSTREAMLOOK look{0.0f, {1, 1, 1, 0}, {1, 1, 1, 1}, 100, 200, 300, 5, 0.0f, 0.0f, 0x800u};
    const float offset[3] = {0, 0, 0};
    int id = 0;
    ASSERT_EQ(fxStreamTrailOnObject(&id, box, offset, &look, 1.0f, 0.0f, 0.0f), 1);
    ASSERT_GE(fxHitAlloc(), 1);
    const int object = fxObjAlloc();
    fxObjSetType(object, 1);
    fxObjSetEndTime(object, 1e9f);
    ASSERT_EQ(fxObjStart(object), 1);
    EXPECT_EQ(fxScorchCount(), 1);
    EXPECT_EQ(fxObjBusyCount(), 1);
    c.act();
    const int left = c.empties ? 0 : 1;
    EXPECT_EQ(fxBulletCount(), left);
    EXPECT_EQ(fxScorchCount(), left);
    EXPECT_EQ(fxObjBusyCount(), left);
    EXPECT_EQ(fxScorchIsActive(mark), left);
    EXPECT_EQ(fxSpriteListCount(fxGetSpriteList()), left);
    EXPECT_EQ(fxStreamCount(), left);
    EXPECT_EQ(fxHitBusyCount(), left);
  }
  fxClearAll();
  obFreeObject(box);
}

TEST_F(Manager, JetsStreamAtTheirRateAndSkipABacklog)
{
  ASSERT_EQ(fxInit(), 1);
  OBJECT* joint = obNewObject();
  OBJECT* carrier = obNewObject();
  OBDOF dof{};
  for (int i = 0; i < 4; ++i) {
    dof.fromLocal.m[i][i] = 1.0f;
    joint->matrix.m[i][i] = 1.0f;
    carrier->matrix.m[i][i] = 1.0f;
  }
  joint->matrix.m[3][1] = 10.0f;
  const FXSTREAMLOOK look{0.0f, {1, 1, 1, 0}, {1, 1, 1, 1}, 100, 200, 300, 5, 0.0f, 0.0f, 0x800u};
  int id = 0;
  // Only a DOF node with joint data, and a positive rate, makes a jet.
  EXPECT_EQ(fxStreamAttach(&id, joint, carrier, 5.0f, &look, 20.0f, 10.0f), 0);
  joint->flags |= OBJECT_DOF;
  joint->dof = &dof;
  EXPECT_EQ(fxStreamAttach(&id, joint, carrier, 5.0f, &look, 0.0f, 10.0f), 0);
  ASSERT_EQ(fxStreamAttach(&id, joint, carrier, 5.0f, &look, 20.0f, 10.0f), 1);
  const struct {
    int advance;  // ms
    int sprites;  // added by the step
  } steps[] = {{50, 1}, {1000, 20}, {6000, 0}, {100, 2}};
  int total = fxSpriteListCount(fxGetSpriteList());
  for (const auto& st : steps) {
    gameloopTime += st.advance;
    fxStreamUpdateAll();
    total += st.sprites;
    EXPECT_EQ(fxSpriteListCount(fxGetSpriteList()), total) << st.advance;
  }
  // Freeing the carrier ends the jet.
  ASSERT_EQ(obFreeObject(carrier), 1);
  EXPECT_EQ(fxStreamCount(), 0);
  joint->dof = nullptr;
  obFreeObject(joint);
}

}  // namespace
