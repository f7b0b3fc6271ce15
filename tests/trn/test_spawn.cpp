// Spawn objects: the spawn file's buildings, the choice of a spawn point for a weapon identity
// (a class-wide key first, then the identity's own, by game time) and the refusals that log.
#include <gtest/gtest.h>

#include "app/gameloop.h"
#include "ob/ob.h"
#include "support/data_dir.h"
#include "trn/trn.h"
#include "trn/trnint.h"
#include "weap/weap.h"

namespace {

WEAPON_SPEC spec(int country, int category, int wclass, int type)
{
  return weapCreateSpec(country, category, wclass, type);
}

}  // namespace

TEST(Spawn, AClassWideKeyRulesAndTheChoiceFollowsTheGameTime)
{
  OBJECT a{}, b{}, c{};
  SpawnData data;
  const WEAPON_SPEC rifle = spec(1, 3, 4, 2);
  data.addSpawnObject(trnSpawnKey(rifle), &a);
  data.addSpawnObject(trnSpawnKey(spec(0, 0, 4, 0)), &b);
  data.addSpawnObject(trnSpawnKey(spec(0, 0, 4, 0)), &c);
  const int saved = gameloopTime;
  const struct {
    int time;
    WEAPON_SPEC which;
    OBJECT* point;
  } cases[] = {
      {10, rifle, &b},                     // the class-wide key over the identity's own
      {11, rifle, &c},
      {12, rifle, &b},                     // t and t + 2 (two points) give the same
      {-1, rifle, &c},                     // a time read as unsigned: no negative index
      {10, spec(2, 1, 7, 1), nullptr},     // no key: nothing here
  };
  for (auto t : cases) {
    gameloopTime = t.time;
    EXPECT_EQ(data.findSpawnObject(t.which), t.point) << t.time;
  }
  SpawnData own;
  own.addSpawnObject(trnSpawnKey(rifle), &a);
  EXPECT_EQ(own.findSpawnObject(rifle), &a);
  gameloopTime = saved;
  EXPECT_EQ(trnSpawnKey(spec(1, 2, 3, 4)), 0x01020304u);
}

TEST(Spawn, TheFileNamesTheBuildingsAndBadRequestsGiveNothing)
{
  qx3test::DataDir dir;
  dir.write("terrain/xml/spawn.xml",
            "<?xml version=\"1.0\"?>\n<SPAWNER>\n"
            "  <building name=\"spawn_hangar\"><dof name=\"pad1\"><weapon>no such weapon</weapon>"
            "<class>no such class</class></dof></building>\n"
            "  <building><dof name=\"x\"/></building>\n"
            "  <other name=\"barracks_a\"/>\n</SPAWNER>\n");
  EXPECT_EQ(trncdReadSpawnNames("terrain/xml/spawn.xml"), 1);
  EXPECT_EQ(trncdIsFlagObjectName("spawn_hangar"), 1);
  EXPECT_EQ(trncdIsFlagObjectName("barracks_a"), 0);
  EXPECT_EQ(trncdIsFlagObjectName(nullptr), 0);
  OBJECT sentinel{};
  OBJECT* out = &sentinel;
  const WEAPON_SPEC any = spec(1, 1, 1, 1);
  EXPECT_EQ(trnGetSpawnObject(&out, 4, 7, 0, 0, &any), 0);
  EXPECT_EQ(out, nullptr);
  out = &sentinel;
  // A building that is not loaded: a log line and no point, the program goes on.
  EXPECT_EQ(trnGetSpawnObject(&out, 4, 7, 23, 0, &any), 0);
  EXPECT_EQ(out, nullptr);
  trncdForgetSpawnNames();
  EXPECT_EQ(trncdIsFlagObjectName("spawn_hangar"), 0);
}
