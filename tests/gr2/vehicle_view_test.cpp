// A soldier's vehicle reads to the animated models as the vehicle code keeps it (the received aim
// pairs, the name the figure may write "self" into, a pending shot).
#include <gtest/gtest.h>

#include <cstring>

#include "gr2/gr2vehicle.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"

namespace {

TEST(AnimationVehicle, ASoldiersVehicleReadsAsTheVehicleCodeKeepsIt) {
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
  EXPECT_FALSE(gr2ViewVehicle(nullptr, &view));
  ASSERT_TRUE(gr2ViewVehicle(&soldier, &view));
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
  EXPECT_EQ(gr2TypeNumber(&type), 5);
}

}  // namespace
