// The tables the weapons reach the vehicles, the automatic guns and the vehicle physics through:
// start-up fills every entry, null restores answers that leave the weapons harmless, and a live
// vehicle reads through its table as the vehicle manager holds it.
#include <gtest/gtest.h>

#include "app/frameclock.h"
#include "app/startup.h"
#include "client/vehcategory.h"
#include "support/table_entries.h"
#include "veh/vehfixture.h"
#include "weap/weapuplinks.h"

namespace {

using qx3test::emptyEntries;

// emptyEntries lists the indexes of unfilled entries, so comparing with an empty vector makes a
// failure print which entries were left out.
TEST(WeaponUplinks, StartUpFillsEveryEntry) {
  startupInstallSimulationUplinks();
  EXPECT_EQ(emptyEntries(weapVehicles()), std::vector<size_t>{});
  EXPECT_EQ(emptyEntries(weapPhysics()), std::vector<size_t>{});
}

// Null must swap in a complete table rather than clear it: the calls below go straight through the
// entries without checking them first.
TEST(WeaponUplinks, NullInstallsHarmlessAnswers) {
  weapSetVehicleOps(nullptr);
  weapSetPhysicsOps(nullptr);
  EXPECT_EQ(emptyEntries(weapVehicles()), std::vector<size_t>{});
  EXPECT_EQ(emptyEntries(weapPhysics()), std::vector<size_t>{});
  EXPECT_EQ(weapVehicles().first(), nullptr);
  EXPECT_EQ(weapVehicles().firstGun(), nullptr);
  EXPECT_EQ(weapVehicles().isLive(nullptr), 0);
  EXPECT_EQ(weapVehicles().recordHit(nullptr, 3, 100.0, 1), 0);
  WEAP_VEHICLE_VIEW view{};
  EXPECT_FALSE(weapVehicles().view(nullptr, &view));
  // Starts at 7 so that the zero below proves the call wrote the capacity, not merely returned
  // null.
  int capacity = 7;
  EXPECT_EQ(weapPhysics().candidates(nullptr, true, &capacity), nullptr);
  EXPECT_EQ(capacity, 0);
  float kind = 5.0f;
  EXPECT_FALSE(weapPhysics().surfaceKindByKey("water", &kind));
  EXPECT_EQ(weapPhysics().surfaceKind(nullptr), 0.0f);
  // The tables outlive this test, so the real ones go back in for whatever runs next in the same
  // process.
  startupInstallSimulationUplinks();
}

class WeaponVehicleView : public vehtest::Manager {};

TEST_F(WeaponVehicleView, ALiveVehicleReadsAsTheManagerHoldsIt) {
  startupInstallSimulationUplinks();
  vehVehicle* vehicle = vehtest::remote(7, "Panzerwagen_1");
  ASSERT_NE(vehicle, nullptr);
  vehicle->side = 2;
  // Position and velocity get different axes, values and signs, so a view that mixed up the two
  // fields or their components would fail below.
  vehicle->position[0] = 100;
  vehicle->velocity[1] = -4;
  const WEAP_VEHICLE_OPS& ops = weapVehicles();
  bool listed = false;
  // The walk ends at the null from next; once the vehicle has matched, listed stays true through
  // any vehicles after it.
  for (vehVehicle* v = ops.first(); v; v = ops.next(v)) listed = listed || v == vehicle;
  EXPECT_TRUE(listed);
  EXPECT_NE(ops.isLive(vehicle), 0);
  WEAP_VEHICLE_VIEW view{};
  ASSERT_TRUE(ops.view(vehicle, &view));
  EXPECT_EQ(view.id, 7);
  EXPECT_EQ(view.side, 2);
  EXPECT_EQ(view.category, VEH_TYPE_GROUND);
  EXPECT_EQ(view.totalMass, vehicle->type->TotalMass);
  EXPECT_EQ(view.position[0], 100.0);
  EXPECT_EQ(view.velocity[1], -4.0);
  EXPECT_EQ(view.orientation, vehicle->orientation);
  EXPECT_EQ(view.hasModel, vehicle->model != nullptr);
  // markShot takes no time argument; it stamps the vehicle from gameloopTime. Clearing the field
  // first means 4321 can only come from that call.
  vehicle->lastShotTime = 0;
  gameloopTime = 4321;
  ops.markShot(vehicle);
  EXPECT_EQ(vehicle->lastShotTime, 4321);
}

}  // namespace
