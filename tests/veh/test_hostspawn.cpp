// The test host's spawn building for each kind of vehicle: a boat enters the world at the town's
// dock on its pond, every other kind at the town's spawn hangar.
#include <gtest/gtest.h>

#include "spawnflow.h"
#include "support/data_dir.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

TEST(HostSpawn, BoatsAtTheDockTheRestAtTheHangar) {
  const std::string old = fileGetDataPrefix();
  const int oldMode = fileGetSourceMode();
  fileSetSourceMode(FILE_SOURCE_LOOSE);
  fileSetDataPrefix(qx3test::demoDataRoot().c_str());
  ASSERT_EQ(weapLoadWeaponLists("/th_trelk/weapon/"), 1);
  ASSERT_EQ(vehLoadTypes(), 0);
  fileSetDataPrefix(old.c_str());
  fileSetSourceMode(oldMode);
  ASSERT_GT(vehtypeGetCount(), 0);
  int boats = 0;
  for (int i = 0; i < vehtypeGetCount(); ++i) {
    const vehType* t = vehtypeGetByIndex(uint32_t(i));
    ASSERT_NE(t, nullptr);
    const bool boat = t->Type == VEH_TYPE_SEA;
    boats += boat;
    EXPECT_EQ(spawnflow::spawnBuildingFor(t->WeaponSpec), boat ? 25 : 20) << t->Id;
  }
  EXPECT_EQ(boats, 2) << "the British and the German launch";
}
