// The effects' shared helpers: whole-degree tables, random atlas cells, key interpolation, simple
// motion, node trees, and the explosion effect chosen by a blast's energy.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/gameloop.h"
#include "app/core/localplayer.h"
#include "fx/fxinternal.h"
#include "trn/trn.h"
#include "../trn/model_fixture.h"

struct mlVEHICLE;
namespace {
// The local player's vehicle model and its collision candidates, as a test sets them.
mlVEHICLE* gFakeModel = nullptr;
trnCDTerrainObject* gFakeCandidates[4] = {};
void setFakeModel(mlVEHICLE* model)
{
  static int vehicle = 0;  // stands in for the player's vehicle: the record only keeps its address
  gFakeModel = model;
  localPlayerSetVehicle(model ? reinterpret_cast<vehVehicle*>(&vehicle) : nullptr, model, model ? 4 : 0);
}
}  // namespace
extern "C" trnCDTerrainObject** __wrap__Z15mlCandidateListP9mlVEHICLE(mlVEHICLE* model)
{
  return model && model == gFakeModel ? gFakeCandidates : nullptr;
}

namespace {

TEST(FxGround, ObjectsAroundTheVehicleBeforeTheTerrain)
{
  // A box 10 m high around the render origin, listed as the vehicle's only candidate.
  OBJECT* box = trntest::node(nullptr, "box", nullptr);
  trntest::makeBox(box, 0, 0, 5);
  box->flags |= OBJECT_VISIBLE;
  box->matrix.e[0] = box->matrix.e[5] = box->matrix.e[10] = box->matrix.e[15] = 1.0f;
  box->parentMatrix = box->matrix;
  trnCDTerrainObject record{};
  record.object = record.collideObject = box;
  record.active = 1;
  for (int k = 0; k < 3; k++)
    record.boundsMin[k] = -5.0f, record.boundsMax[k] = 5.0f;
  record.boundsMin[2] = -10.0f, record.boundsMax[2] = 0.0f;
  gFakeCandidates[0] = &record;
  alignas(16) static char model[64];
  FLOAT64VECTOR origin{0, 0, 0};
  trnGetWorldOrigin(&origin);
  const struct {
    bool vehicle;
    float x;
    bool found;
  } cases[] = {{true, 0.0f, true}, {true, 20.0f, false}, {false, 0.0f, false}};
  for (const auto& c : cases) {
    setFakeModel(c.vehicle ? reinterpret_cast<mlVEHICLE*>(model) : nullptr);
    const piVECTOR above{c.x, 0.0f, -20.0f};  // 20 m up
    FLOAT64VECTOR out{7, 7, 7};
    fxGroundPoint(&above, &out);
    if (c.found) {
      // One metre below the box's top, 10 m up.
      EXPECT_NEAR(out.z, origin.z + 10.0 - 1.0, 1e-4) << c.x;
      EXPECT_NEAR(out.x, origin.x, 1e-4);
    } else {
      // No terrain is loaded: the point is left as it was.
      EXPECT_EQ(out.z, 7.0) << c.x << c.vehicle;
    }
  }
  setFakeModel(nullptr);
  gFakeCandidates[0] = nullptr;
  obFreeObject(box);
}

TEST(FxTrig, IndicesOutsideTheTableReadItsEnds)
{
  fxFillTrigTables();
  const struct {
    int degrees;
    int entry;
  } cases[] = {{0, 0}, {90, 90}, {359, 359}, {360, 0}, {1000, 0}, {-1, 359}, {-90, 359}};
  for (const auto& c : cases) {
    const float a = float(c.entry) * 3.1415927f / 180.0f;
    EXPECT_FLOAT_EQ(fxCos(c.degrees), std::cos(a)) << c.degrees;
    EXPECT_FLOAT_EQ(fxSin(c.degrees), std::sin(a)) << c.degrees;
  }
}

TEST(FxRandomCells, StayInTheirRanges)
{
  int seen[20] = {};
  for (int i = 0; i < 3000; i++) {
    const int s = fxRandomSmokeCell(), f = fxRandomFireCell(), g = fxRandomGlowCell();
    ASSERT_TRUE(s >= 0 && s <= 4) << s;
    ASSERT_TRUE(f >= 9 && f <= 13) << f;
    ASSERT_TRUE(g >= 14 && g <= 18) << g;
    seen[s]++, seen[f]++, seen[g]++;
  }
  for (int c : {0, 4, 9, 13, 14, 18})
    EXPECT_GT(seen[c], 0) << "cell " << c << " never drawn";
}

TEST(FxKeys, PiecewiseLinearOverTheFourKeyTimes)
{
  const float times[4] = {1000, 2000, 3000, 4000};
  const float keys[4] = {0, 10, 30, 60};
  const struct {
    int now;
    float value;
  } cases[] = {
      {500, -5},   // before T0: the first segment extrapolates
      {1000, 0},  {1500, 5}, {2000, 10}, {2500, 20}, {3500, 45},
      {4000, 60}, {9000, 60},  // at and after T3: the last key
  };
  for (const auto& c : cases) {
    gameloopTime = c.now;
    float v = -1;
    fxInterpFloatKeys(times, keys, &v);
    EXPECT_FLOAT_EQ(v, c.value) << "at " << c.now;
  }
  // The colour forms touch only their own channels.
  const float colours[4][4] = {{0, 0, 0, 1}, {1, 1, 1, 0.5f}, {1, 1, 1, 0}, {1, 1, 1, 0}};
  gameloopTime = 1500;
  float out[4] = {7, 7, 7, 7};
  fxInterpColorAlpha(times, colours, out);
  EXPECT_FLOAT_EQ(out[3], 0.75f);
  EXPECT_FLOAT_EQ(out[0], 7.0f);
  fxInterpColorRGB(times, colours, out);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[3], 0.75f);
}

TEST(FxMotion, IntegrateAndDamp)
{
  gameloopTime = 2000;
  // Half a second at 2 m/s east; flag 0x1 adds 9.8 dt before the step, 0x400 takes it after.
  float v[3] = {2, 0, 0};
  FLOAT64VECTOR p{10, 20, 30};
  fxIntegrate(v, &p, 1500.0f, 0x1);
  EXPECT_DOUBLE_EQ(p.x, 11.0);
  EXPECT_NEAR(p.z, 30 + 4.9 * 0.5, 1e-5);
  EXPECT_FLOAT_EQ(v[2], 4.9f);
  fxIntegrate(v, &p, 1500.0f, 0x400);
  EXPECT_NEAR(v[2], 0.0f, 1e-6);

  float slow[3] = {3, 4, 0};
  fxDampVelocity(slow, 2.0f, 1500.0f);  // exp(-2 x 0.5)
  EXPECT_NEAR(slow[0], 3 * std::exp(-1.0), 1e-5);
  EXPECT_NEAR(slow[1], 4 * std::exp(-1.0), 1e-5);
  float still[3] = {0.000001f, 0, 0};
  fxDampVelocity(still, 2.0f, 1500.0f);
  EXPECT_FLOAT_EQ(still[0], 0.000001f);
}

TEST(FxCorners, TurnedInTheirPlaneAndFlattened)
{
  piMATRIX m{};
  m.e[0] = 0, m.e[1] = -1, m.e[4] = 1, m.e[5] = 0;  // a quarter turn
  float c[4][3] = {{1, 0, 5}, {0, 1, 5}, {-1, 0, 5}, {0, -1, 5}};
  fxRotateCorners(c, &m);
  EXPECT_FLOAT_EQ(c[0][0], 0);
  EXPECT_FLOAT_EQ(c[0][1], 1);
  EXPECT_FLOAT_EQ(c[1][0], -1);
  EXPECT_FLOAT_EQ(c[1][1], 0);
  for (auto& corner : c)
    EXPECT_FLOAT_EQ(corner[2], 0);
}

TEST(FxPlacement, AttachmentPointsByAMatrix)
{
  // A quarter turn about the vertical and a translation of (10, 20, -5) in render space.
  piMATRIX m{};
  m.e[1] = 1, m.e[4] = -1, m.e[10] = 1, m.e[15] = 1;
  m.e[12] = 10, m.e[13] = 20, m.e[14] = -5;
  const float offset[3] = {1, 0, 2};
  FLOAT64VECTOR world{};
  fxLocalToWorld(offset, &m, &world);
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  const FLOAT64VECTOR origin = o ? *o : FLOAT64VECTOR{0, 0, 0};
  EXPECT_NEAR(world.x - origin.x, 10.0, 1e-6);
  EXPECT_NEAR(world.y - origin.y, 21.0, 1e-6);
  EXPECT_NEAR(origin.z - world.z, -3.0, 1e-6);  // render z is the world's mirrored
  piVECTOR d{9, 9, 9};
  const float along[3] = {1, 0, 0};
  fxRotateVector(along, &m, &d);
  EXPECT_FLOAT_EQ(d.x, 0);
  EXPECT_FLOAT_EQ(d.y, 1);
  EXPECT_FLOAT_EQ(d.z, 0);
  // Null inputs leave the output alone.
  FLOAT64VECTOR untouched{7, 7, 7};
  fxLocalToWorld(nullptr, &m, &untouched);
  fxLocalToWorld(offset, nullptr, &untouched);
  EXPECT_EQ(untouched.x, 7.0);
}

TEST(FxExplosionByEnergy, LandAndWaterBoundaries)
{
  const struct {
    double energy;
    const char* land;
    const char* water;
  } cases[] = {
      {0, "smallcannon", "genericsmallesth2oexplosion"},
      {1e5, "smallcannon", "genericsmallesth2oexplosion"},
      {1e5 * 1.0001, "smallcannon", "genericsmallh2oexplosion"},
      {1e6, "smallcannon", "genericsmallh2oexplosion"},
      {1e6 + 1, "genericsmallexplosion", "genericsmallh2oexplosion"},
      {1e7, "genericsmallexplosion", "genericsmallh2oexplosion"},
      {3.8e7, "genericsmallexplosion", "genericmediumh2oexplosion"},
      {3.9e7, "genericsmallexplosion", "genericlargeh2oexplosion"},
      {1e8, "genericsmallexplosion", "genericlargeh2oexplosion"},
      {3e8, "genericmediumexplosion", "genericlargeh2oexplosion"},
      {3e8 + 1, "genericlargeexplosion", "genericlargeh2oexplosion"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(fxCannonExplosionName(c.energy), c.land) << c.energy;
    EXPECT_STREQ(fxWaterExplosionName(c.energy), c.water) << c.energy;
  }
}

TEST(FxExplosionFlash, NoQuadNoFlash)
{
  // The quads are not there to be had: the starter gives up and says so.
  const FLOAT64VECTOR at{0, 0, 0};
  const float v[3] = {0, 0, 1};
  EXPECT_EQ(fxExplosionFlash(&at, v, 0.01f, 100.0f, 0, 1, 1, 0.0f), fxQuadAlloc() == -1 ? 0 : 1);
}

TEST(FxTrees, ResolveAndSetMatrixAlongTheTree)
{
  ASSERT_EQ(obStoreInit(), 1);
  OBJECT* group = obNewObject();
  OBJECT* lod = obNewObject();
  OBJECT* plain = obNewObject();
  OBJECT* sibling = obNewObject();
  OBJECT* lodAlt = obNewObject();
  for (OBJECT* o : {group, lod, plain, sibling, lodAlt})
    obStoreObject(o);
  group->flags = OBJECT_GROUP;
  lod->flags = OBJECT_LOD;
  group->child = lod;
  lod->child = plain;
  lod->sibling = sibling;
  plain->lodNext = lodAlt;
  EXPECT_EQ(fxResolveObject(group), plain);
  EXPECT_EQ(fxResolveObject(plain), plain);
  EXPECT_EQ(fxResolveObject(nullptr), nullptr);

  piMATRIX m{};
  m.e[12] = 42.0f;
  fxSetTreeMatrix(group, &m);
  for (OBJECT* o : {group, lod, plain, sibling, lodAlt})
    EXPECT_FLOAT_EQ(o->matrix.e[12], 42.0f);

  // A freed node on the way ends the search.
  obFreeObject(lod);
  EXPECT_EQ(fxResolveObject(group), nullptr);
  obFreeObject(group);
  obFreeObject(plain);
  obFreeObject(sibling);
  obFreeObject(lodAlt);
}

}  // namespace
