// The tables the animated models reach the vehicles and the soldier through: start-up fills every
// entry, null gives no vehicle and no soldier, and a soldier's vehicle reads as the vehicle code
// keeps it (the received aim pairs, the name the figure may write "self" into, a pending shot).
#include <gtest/gtest.h>

#include <cstring>

#include "app/startup.h"
#include "gr2/gr2uplinks.h"
#include "support/table_entries.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"

namespace {

TEST(AnimationUplinks, StartUpFillsEveryEntry) {
  startupInstallSimulationUplinks();
  EXPECT_EQ(qx3test::emptyEntries(gr2Vehicles()), std::vector<size_t>{});
  EXPECT_EQ(qx3test::emptyEntries(gr2Physics()), std::vector<size_t>{});
  EXPECT_EQ(qx3test::emptyEntries(gr2Infantry()), std::vector<size_t>{});
}

// Without the soldier the animated layer still starts and stops; its figures carry nothing, make
// no sound and the own figure is never seen from outside.
TEST(AnimationUplinks, NullGivesNoSoldier) {
  gr2SetInfantryOps(nullptr);
  EXPECT_EQ(qx3test::emptyEntries(gr2Infantry()), std::vector<size_t>{});
  const GR2_INFANTRY_OPS& none = gr2Infantry();
  EXPECT_EQ(none.loadThirdPersonData(), 1);
  EXPECT_EQ(none.loadCasings(), 1);
  int32_t slots[10] = {};
  int32_t kind = 7;
  uint32_t para = 1;
  EXPECT_EQ(none.applyLoadout(nullptr, 3, 1, slots, &kind, nullptr, &para), 0);
  EXPECT_EQ(kind, 7);
  EXPECT_EQ(para, 1u);
  EXPECT_EQ(none.ownModelVisible(), 0);
  EXPECT_FALSE(none.localThirdPerson());
  EXPECT_EQ(none.updateModels(nullptr, 1), 1);
  const double at[3] = {};
  EXPECT_LT(none.playSoundAt("step", 0, 0, at, nullptr), 1);
  EXPECT_LT(none.playObjectSound("step", nullptr, 1, 2), 1);
  EXPECT_LT(none.playObjectSoundLoop("step", nullptr, 1, 2, nullptr, nullptr), 1);
  startupInstallSimulationUplinks();
}

TEST(AnimationUplinks, NullGivesNoVehicle) {
  gr2SetVehicleOps(nullptr);
  EXPECT_EQ(qx3test::emptyEntries(gr2Vehicles()), std::vector<size_t>{});
  vehVehicle soldier{};
  GR2_VEHICLE_VIEW view{};
  EXPECT_FALSE(gr2Vehicles().view(&soldier, &view));
  EXPECT_EQ(gr2Vehicles().modelRoot(&soldier), nullptr);
  EXPECT_LT(gr2Vehicles().personalTexture(3), 0);
  EXPECT_EQ(gr2Vehicles().typeNumber(nullptr), -1);
  startupInstallSimulationUplinks();
}

TEST(AnimationUplinks, ASoldiersVehicleReadsAsTheVehicleCodeKeepsIt) {
  startupInstallSimulationUplinks();
  vehVehicle soldier{};
  soldier.id = 12;
  soldier.side = 1;
  soldier.unitNumber = 40;
  soldier.elevationTarget[0] = 0.25f;
  soldier.traverseTarget[0] = -0.5f;
  soldier.elevationTarget[1] = 0.75f;
  soldier.velocity[2] = 3.0;
  soldier.fireLoops.shotPending = 1;
  GR2_VEHICLE_VIEW view{};
  EXPECT_FALSE(gr2Vehicles().view(nullptr, &view));
  ASSERT_TRUE(gr2Vehicles().view(&soldier, &view));
  EXPECT_EQ(view.id, 12);
  EXPECT_EQ(view.side, 1);
  EXPECT_EQ(view.unitNumber, 40);
  EXPECT_EQ(view.aim[0], 0.25);
  EXPECT_EQ(view.aim[1], -0.5);
  EXPECT_EQ(view.aim[2], 0.75);
  EXPECT_EQ(view.velocity[2], 3.0);
  EXPECT_TRUE(view.shotPending);
  EXPECT_EQ(view.model, nullptr);
  // The figure names a nameless soldier through the view: the vehicle's own name changes.
  std::snprintf(view.handle, size_t(view.handleSize), "self");
  EXPECT_STREQ(soldier.handle, "self");
  EXPECT_EQ(view.handleSize, int(sizeof soldier.handle));
  vehType type{};
  type.VehicleTypeNum = 5;
  EXPECT_EQ(gr2Vehicles().typeNumber(&type), 5);
}

}  // namespace
