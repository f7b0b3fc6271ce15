// The demo world's towns: its world list registers the models that the start cell's object
// records name, so loading the window around the offline start point places the town's
// buildings and its control point, and the flag table loads (with a GL context: its quads carry
// textures).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "app/core/cfg.h"
#include "app/core/display.h"
#include "app/core/file.h"
#include "app/worldlist.h"
#include "ob/ob.h"
#include "ogl/pi.h"
#include "support/data_dir.h"
#include "support/uplinks_env.h"
#include "trn/trn.h"
#include "trn/trnint.h"
#include "trn_fixture.h"

namespace {

// Copies the demo data into the test's data folder (the compiled models made on first load go
// there, not into the source tree), starts the object store and reads the world list.
void loadDemoWorld(const qx3test::DataDir& dir)
{
  std::error_code ec;
  std::filesystem::copy(qx3test::demoDataRoot(), dir.path(),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                        ec);
  ASSERT_FALSE(ec) << ec.message();
  obStoreInit();
  obLightInit();  // the world list adds a light
  obDrawFree();
  ASSERT_EQ(obDrawInit(), 1);  // and layers to the ground's textures
  ASSERT_EQ(parseWorLoad("trelkWor.csv", trnWorldScriptCommands), 1);
}

// The world list's lamp is made on the graphics layer: the list loads on a window's GL context.
class DemoTown : public ::testing::Test {
 protected:
  void SetUp() override
  {
    if (std::string why = trntest::openDrawingWindow(); !why.empty())
      GTEST_SKIP() << why;
    loadDemoWorld(dir_);
  }
  // The placed objects and the collision records go and the world origin is back at zero, so
  // later tests start from an empty world.
  void TearDown() override
  {
    if (IsSkipped())
      return;
    trnSetViewerPosition(0, 0);
    trnInitWindow("demo", 0, 0);
    worldUnload();  // the terrain, and the objects the world list placed
    obFlushDeferred();
    obMgrReset();
    obDrawFree();
    obLightFree();
    if (ddpHasWindow())
      ddpDestroyWnd();
  }

  qx3test::DataDir dir_;
};

TEST_F(DemoTown, TheWorldListRegistersEveryTownModel)
{
  for (const char* model : {"spawn_hangar", "barracks_a", "warehouse_a", "bunker_a", "cp_ashford", "cp_brecken"})
    EXPECT_EQ(obMgrInstanceCount(model), 0) << model;
  // The building rows the terrain collision reads its value from.
  for (const char* model : {"spawn_hangar", "barracks_a", "warehouse_a", "bunker_a"})
    EXPECT_NE(parseFindBuilding(model), nullptr) << model;
}

TEST_F(DemoTown, LoadingTheStartCellPlacesAshfordsBuildings)
{
  // The offline start: the world list's origin, the viewer at it.
  trnSetViewerPosition(0, 0);
  ASSERT_EQ(trnInitWindow("demo", 3.5f, 50.25f), 1);
  for (int frame = 0; frame < 400 && !(trnGetSlot(0)->loaded && trnWindowComplete()); ++frame)
    trnRunCellLoader();
  ASSERT_EQ(trnGetSlot(0)->loaded, 1);
  // Ashford lies about 5000 units from the start point: its four buildings and its control
  // point are placed, each once, under the name of its model and position.
  const struct {
    const char* model;
    int dx, dy;
  } placed[] = {{"spawn_hangar", 700, 500}, {"barracks_a", 900, 300}, {"warehouse_a", -800, -200},
                {"bunker_a", -1100, -500}, {"cp_ashford", 0, 0},
                // the gun post east of the hangar: its bunker and the warehouse south-west of it
                {"bunker_a", 1500, 500}, {"warehouse_a", 1470, 440},
                // and the bridge 400 m north of it
                {"bridge_a", 1500, 900}};
  for (const auto& p : placed) {
    const long copies = std::count_if(std::begin(placed), std::end(placed),
                                      [&](const auto& q) { return std::string(q.model) == p.model; });
    EXPECT_EQ(obMgrInstanceCount(p.model), copies) << p.model;
    const int x = 13 * 12800 + 6400 + p.dx, y = 235 * 12800 + 6400 + p.dy;
    char name[64];
    snprintf(name, sizeof name, "%s_%x_%x", p.model, unsigned(uint16_t(x)), unsigned(uint16_t(y)));
    OBJECT* object = obGetCellObject(name);
    ASSERT_NE(object, nullptr) << name;
    EXPECT_NE(object->child, nullptr) << name;
    // The model stands on the ground: its body's drawing matrix at the ground's render height.
    OBJECT* body = obFindInTree(object, "body");
    ASSERT_NE(body, nullptr) << name;
    float ground = 0;
    ASSERT_EQ(trnGetGroundHeight(body->matrix.m[3][0], body->matrix.m[3][1], &ground), 1) << name;
    EXPECT_NEAR(body->matrix.m[3][2], -ground, 0.5f) << name;
  }
  // Brecken, two cells away to the north-east, is beyond the view distance.
  EXPECT_EQ(obMgrInstanceCount("cp_brecken"), 0);

  // The notice board beside the hangar's spawn point stands on the ground, all its faces read, its
  // body carrying the popup text.
  char name[64];
  snprintf(name, sizeof name, "noticeboard_%x_%x", unsigned(uint16_t(int32_t(13 * 12800 + 6400 + 700 - 2.6))),
           unsigned(uint16_t(int32_t(235 * 12800 + 6400 + 500 - 3.5))));
  OBJECT* board = obGetCellObject(name);
  ASSERT_NE(board, nullptr) << name;
  OBJECT* body = obFindInTree(board, "body");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->faceCount, 10);  // five sides of two triangles
  float ground = 0;
  ASSERT_EQ(trnGetGroundHeight(body->matrix.m[3][0], body->matrix.m[3][1], &ground), 1);
  EXPECT_NEAR(body->matrix.m[3][2], -ground, 0.5f);
  EXPECT_NE(body->flags3 & 0x8u, 0u);
  EXPECT_NE(strstr(body->text, "popup=Ashford spawn hangar"), nullptr);
}

// Segments from outside stop on the outside of a building's faces and name the building's record
// (what a remote vehicle driving over a deck is kept to, what an automatic gun's line of sight is
// blocked by): a drop onto the bridge's deck (5 m up) and onto the bunker's flat top (4 m), and a
// level line at the bunker's west wall. The face test is one-sided, so each face's normal must
// point out of the building. The hangar, which vehicles and soldiers stand in, stops segments
// from inside as well: a round fired level at its east wall (30 m out) and a line up to its roof
// (20.75 m over a point 5 m off the ridge). The collision records come with the hooks that
// trncdInit installs before the window loads.
TEST_F(DemoTown, SegmentsStopOnABuildingsFaces)
{
  trncdInit();
  trnSetViewerPosition(0, 0);
  ASSERT_EQ(trnInitWindow("demo", 3.5f, 50.25f), 1);
  for (int frame = 0; frame < 400 && !(trnGetSlot(0)->loaded && trnWindowComplete()); ++frame)
    trnRunCellLoader();
  ASSERT_EQ(trnGetSlot(0)->loaded, 1);
  // Points in the building's own frame (metres, z down from its origin on the ground).
  const struct {
    const char* model;
    int dx, dy;
    float from[3], to[3], stop[3];
  } cases[] = {
      {"bridge_a", 1500, 900, {0.5f, 3, -20}, {0.5f, 3, 9980}, {0.5f, 3, -5}},
      {"bunker_a", -1100, -500, {1, -2, -20}, {1, -2, 9980}, {1, -2, -4}},
      {"bunker_a", -1100, -500, {-27, 1, -2}, {13, 1, -2}, {-7, 1, -2}},
      {"spawn_hangar", 700, 500, {0, 5, -3}, {60, 5, -3}, {30, 5, -3}},
      {"spawn_hangar", 700, 500, {0, 5, -3}, {0, 5, -40}, {0, 5, -20.75f}},
      {"spawn_hangar", 700, 500, {0, 5, -40}, {0, 5, -3}, {0, 5, -20.75f}},
  };
  for (const auto& c : cases) {
    const int x = 13 * 12800 + 6400 + c.dx, y = 235 * 12800 + 6400 + c.dy;
    char name[64];
    snprintf(name, sizeof name, "%s_%x_%x", c.model, unsigned(uint16_t(x)), unsigned(uint16_t(y)));
    OBJECT* building = obGetCellObject(name);
    ASSERT_NE(building, nullptr) << name;
    OBJECT* body = obFindInTree(building, "body");
    ASSERT_NE(body, nullptr) << name;
    const piMATRIX& m = body->matrix;
    auto world = [&m](const float p[3], float out[3]) {
      for (int k = 0; k < 3; ++k)
        out[k] = p[0] * m.m[0][k] + p[1] * m.m[1][k] + p[2] * m.m[2][k] + m.m[3][k];
    };
    float start[3], end[3], stop[3];
    world(c.from, start);
    world(c.to, end);
    world(c.stop, stop);
    trnCDTerrainObject* record = nullptr;
    ASSERT_EQ(trncdRayCast(start, end, nullptr, nullptr, nullptr, nullptr, &record, 1, 1, 0), 1) << name;
    EXPECT_EQ(record, trncdFindRecord(building->child))
        << name << ": the segment from (" << c.from[0] << ", " << c.from[1] << ", " << c.from[2]
        << ") went through the face";
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(start[k], stop[k], 0.2f) << name << " from (" << c.from[0] << ", " << c.from[1] << ", "
                                           << c.from[2] << ") stopped off the face on axis " << k;
  }
}

// Ashford's hangar is a spawn building: its spawn group (not drawn) carries the five spawn points
// that the spawn file names (one for each kind of unit), numbered by the vehicle model's control names (which may come after
// the terrain has loaded); the hangar itself is still drawn, and a request for the building's
// strategic id gets one of the points.
TEST_F(DemoTown, TheHangarRegistersAsASpawnBuildingWithItsFivePoints)
{
  trnSetDofNameTable(nullptr, 0, 0);
  trncdInit();
  trnSetViewerPosition(0, 0);
  ASSERT_EQ(trnInitWindow("demo", 3.5f, 50.25f), 1);
  for (int frame = 0; frame < 400 && !(trnGetSlot(0)->loaded && trnWindowComplete()); ++frame)
    trnRunCellLoader();
  char name[64];
  snprintf(name, sizeof name, "spawn_hangar_%x_%x", unsigned(uint16_t(13 * 12800 + 6400 + 700)),
           unsigned(uint16_t(235 * 12800 + 6400 + 500)));
  OBJECT* hangar = obGetCellObject(name);
  ASSERT_NE(hangar, nullptr) << name;
  OBJECT* group = obFindInTree(hangar, "spawnpt");
  ASSERT_NE(group, nullptr);
  const trnCDTerrainObject* r = trncdFindRecord(group);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(trncdFindSpawnRecord(r->cellX, r->cellY, 20), r);  // the hangar's strategic id
  EXPECT_EQ(r->spawnCount, 0);  // no names to number its joints yet
  static char names[182][32] = {};
  strcpy(names[141], "spawn");
  trnSetDofNameTable(names, 182, 32);
  EXPECT_EQ(r->spawnCount, 5);
  ASSERT_NE(r->spawnData, nullptr);
  EXPECT_EQ(r->spawnData->building, "spawn_hangar");
  const char* pointNames[5] = {"spawn1", "spawn2", "spawn3", "spawn4", "spawn5"};
  for (int n = 0; n < 5; ++n) {
    ASSERT_NE(r->spawnPoints[n], nullptr) << n;
    EXPECT_STREQ(r->spawnPoints[n]->text, pointNames[n]);
  }
  EXPECT_EQ(group->flags & OBJECT_VISIBLE, 0u);
  OBJECT* body = obFindInTree(hangar, "body");
  ASSERT_NE(body, nullptr);
  EXPECT_NE(body->flags & OBJECT_VISIBLE, 0u);
  // The soldiers' point (the second) stands at the hangar's origin, on its floor; the tanks' 16 m
  // on, the lorries' and the towed guns' 10 m either side of it and 6 m on; the aircraft's (the
  // third) 40 m from it, out on the field behind the hangar.
  OBJECT* point = nullptr;
  ASSERT_EQ(trnGetSpawnObject(&point, r->cellX, r->cellY, 20, 0, nullptr), 0);
  ASSERT_TRUE(std::find(r->spawnPoints, r->spawnPoints + 5, point) != r->spawnPoints + 5);
  point = r->spawnPoints[1];
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(point->matrix.m[3][k], body->matrix.m[3][k], 0.01f) << k;
  const float s = engConfig.worldScale > 0 ? engConfig.worldScale : 1.0f;
  const float away[5] = {16, 0, 40, std::hypot(10.0f, 6.0f), std::hypot(10.0f, 6.0f)};
  for (int n = 0; n < 5; ++n) {
    float at[3], frame[16];
    ASSERT_EQ(obJointFrame(r->spawnPoints[n], s, at, frame), 0) << n;
    EXPECT_NEAR(std::hypot(at[0] - body->matrix.m[3][0], at[1] - body->matrix.m[3][1]), away[n] * s, 0.01f * s) << n;
    EXPECT_NEAR(at[2], body->matrix.m[3][2], 0.5f * s) << n;  // the hangar leans with the gentle slope
  }
  // They follow a shift of the world's origin with the hangar.
  const float shift[3] = {-4800, 0, 1.5f};
  trncdShiftOrigin(shift);
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(point->matrix.m[3][k], body->matrix.m[3][k], 0.01f) << "after the shift " << k;
  trnSetDofNameTable(nullptr, 0, 0);
}

// The world list places its objects once the ground under them has loaded (its rows are read
// before the terrain starts): on the ground at their position; they go when the world unloads.
TEST_F(DemoTown, TheWorldListsObjectsWaitForTheGroundAndGoWithTheWorld)
{
  OBJECT* post = obGetCellObject("shadowpost");
  ASSERT_NE(post, nullptr);
  const piMATRIX before = post->matrix;
  worldUpdate();  // no ground yet: the post waits
  EXPECT_EQ(memcmp(&before, &post->matrix, sizeof before), 0);

  trnSetViewerPosition(0, 0);
  ASSERT_EQ(trnInitWindow("demo", 3.5f, 50.25f), 1);
  for (int frame = 0; frame < 400 && !(trnGetSlot(0)->loaded && trnWindowComplete()); ++frame)
    trnRunCellLoader();
  worldUpdate();
  FLOAT64VECTOR origin{};
  trnGetWorldOrigin(&origin);
  const piMATRIX& m = post->matrix;
  EXPECT_NEAR(m.m[3][0], float(168055.0 - origin.x), 0.5f);
  EXPECT_NEAR(m.m[3][1], float(3015019.0 - origin.y), 0.5f);
  float ground = 0;
  ASSERT_EQ(trnGetGroundHeight(m.m[3][0], m.m[3][1], &ground), 1);
  EXPECT_NEAR(m.m[3][2], -ground, 0.01f);  // render z points down

  worldUnload();
  obFlushDeferred();
  EXPECT_FALSE(obIsObject(post));
}

// When the world's origin follows the eye 3 km east and 2.5 km north, a placed world-list object
// keeps its place in the world, as the cells' objects do: its matrix and the inverse the segment
// tests read both move with the origin.
TEST_F(DemoTown, TheWorldListsPlacedObjectsFollowTheOriginShift)
{
  OBJECT* post = obGetCellObject("shadowpost");
  ASSERT_NE(post, nullptr);
  trnSetViewerPosition(0, 0);
  ASSERT_EQ(trnInitWindow("demo", 3.5f, 50.25f), 1);
  for (int frame = 0; frame < 400 && !(trnGetSlot(0)->loaded && trnWindowComplete()); ++frame)
    trnRunCellLoader();
  worldUpdate();
  const float height = post->matrix.m[3][2];
  const float view[2] = {-3000.0f, -2500.0f};
  ASSERT_EQ(trnRequestOriginShift(view), 1);
  trnApplyOriginShift(0);
  ASSERT_EQ(trnOriginShiftedThisFrame(), 1);
  FLOAT64VECTOR origin{};
  trnGetWorldOrigin(&origin);
  const piMATRIX& m = post->matrix;
  EXPECT_NEAR(m.m[3][0], float(168055.0 - origin.x), 0.5f);
  EXPECT_NEAR(m.m[3][1], float(3015019.0 - origin.y), 0.5f);
  EXPECT_NEAR(m.m[3][2], height, 0.01f);
  // The inverse takes the object's own place back to its frame's zero.
  for (int j = 0; j < 3; ++j) {
    float local = post->parentMatrix.m[3][j];
    for (int i = 0; i < 3; ++i)
      local += m.m[3][i] * post->parentMatrix.m[i][j];
    EXPECT_NEAR(local, 0.0f, 0.05f) << "axis " << j;
  }
}

// Terrain start-up installs the collision hooks before it builds the window: the window start keeps
// them, so the start cells' placed objects reach terrain collision.
TEST_F(DemoTown, TheWindowStartKeepsTheCollisionHooks)
{
  trncdInit();
  trnSetViewerPosition(0, 0);
  ASSERT_EQ(trnInitWindow("demo", 3.5f, 50.25f), 1);
  EXPECT_NE(trnObjectAddedCallback(), nullptr);
  EXPECT_NE(trnObjectRemovedCallback(), nullptr);
}

// The flag table's quads are textured: it loads only where textures do, on a GL context.
class DemoFlagTable : public ::testing::Test {
 protected:
  void SetUp() override
  {
    if (std::string why = trntest::openDrawingWindow(); !why.empty())
      GTEST_SKIP() << why;
    loadDemoWorld(dir_);
  }
  void TearDown() override
  {
    obDrawFree();
    if (ddpHasWindow())
      ddpDestroyWnd();
  }

  qx3test::DataDir dir_;
};

TEST_F(DemoFlagTable, TheWorldListRegistersTheFlagTable)
{
  EXPECT_EQ(obMgrInstanceCount("flagtable1"), 0);
  // One textured quad per country below the table's own name.
  OBJECT* flags = obMgrNewInstance("flagtable1");
  ASSERT_NE(flags, nullptr);
  EXPECT_NE(obFindInTree(flags, "flagtable1"), nullptr);
  for (const char* flag : {"flag0", "flag9"}) {
    OBJECT* quad = obFindInTree(flags, flag);
    ASSERT_NE(quad, nullptr) << flag;
    EXPECT_TRUE(piIsTextureValid(quad->texture, 0)) << flag;
  }
  obDeleteDeferred(flags);
  obProcessDeferred();
}

}  // namespace

// A vehicle driving 8 km north from Ashford's hangar at 20 m/s, the viewer with it: the window
// recentres on the next cell and the world's origin shifts after it, and the ground answers under
// every point of a strip 1.8 km wide around its way (the height query and the segment test both),
// so nothing there can fall through.
TEST_F(DemoTown, TheGroundAnswersAroundAVehicleDrivingNorthFromTheHangar)
{
  trnSetViewerPosition(0, 0);
  ASSERT_EQ(trnInitWindow("demo", 3.5f, 50.25f), 1);
  for (int frame = 0; frame < 400 && !(trnGetSlot(0)->loaded && trnWindowComplete()); ++frame)
    trnRunCellLoader();
  const double hx = 13 * 12800 + 7100, hy = 235 * 12800 + 6900;
  int shifts = 0, misses = 0;
  for (double dy = -100; dy <= 8000; dy += 20) {
    FLOAT64VECTOR o{};
    trnGetWorldOrigin(&o);
    float view[3] = {float(o.x - hx), float(o.y - (hy + dy)), 0};
    trnSetViewerPosition(view[0], view[1]);
    for (int frame = 0; frame < 30; ++frame)  // a second of frames
      trnRunCellLoader();
    trnRecentreWindow(0);
    // After the frame's drawing the origin follows the eye, as the frame loop has it.
    trnRequestOriginShift(view);
    trnApplyOriginShift(0);
    if (trnOriginShiftedThisFrame()) {
      trnGetWorldOrigin(&o);
      ++shifts;
    }
    for (double dx = -900; dx <= 900; dx += 19.3) {
      const float x = float(hx + dx - o.x), y = float(hy + dy - o.y);
      float top[3] = {x, y, -2000}, bottom[3] = {x, y, 2000};
      float height = 0;
      const bool hit = trncdSegmentTerrain(top, bottom) && trnGetGroundHeight(x, y, &height);
      if (hit) {
        EXPECT_NEAR(-bottom[2], height * trnWorldScale(), 0.05f) << hx + dx << " " << hy + dy;
      } else if (++misses <= 5) {
        ADD_FAILURE() << "no ground at " << hx + dx << " " << hy + dy;
      }
    }
  }
  EXPECT_EQ(misses, 0);
  EXPECT_GE(shifts, 4);  // at the hangar, and on the way north
  int16_t cx = 0, cy = 0;
  trnGetWindowCentre(&cx, &cy);
  EXPECT_EQ(cx, 13);
  EXPECT_EQ(cy, 236);  // the window followed into the next cell
}
