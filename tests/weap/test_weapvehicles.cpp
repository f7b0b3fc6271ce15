// A live vehicle reads to the weapons as the vehicle manager holds it.
#include <gtest/gtest.h>

#include "app/core/frameclock.h"
#include "app/startup.h"
#include "client/vehcategory.h"
#include "veh/vehfixture.h"
#include "veh/veh.h"
#include "weap/weapvehicles.h"

namespace {

class WeaponVehicleView : public vehtest::Manager {};

// Reads the vehicle through direct calls to the weapVehicles functions, with no table lookup in
// between; the start-up call still comes before the vehicle is made.
TEST_F(WeaponVehicleView, ALiveVehicleReadsAsTheManagerHoldsIt) {
  startupInstallSimulationUplinks();
  vehVehicle* vehicle = vehtest::remote(7, "Panzerwagen_1");
  ASSERT_NE(vehicle, nullptr);
  vehicle->side = 2;
  vehicle->position[0] = 100;
  vehicle->velocity[1] = -4;
  bool listed = false;
  // Passing needs the vehicle to turn up somewhere before weapNextVehicle returns null, whatever
  // its place in the order.
  for (vehVehicle* v = weapFirstVehicle(); v; v = weapNextVehicle(v)) listed = listed || v == vehicle;
  EXPECT_TRUE(listed);
  EXPECT_NE(vehIsLiveVehicle(vehicle), 0);
  WEAP_VEHICLE_VIEW view{};
  // The view starts zeroed and the test stops here on failure, so the checks below read only a
  // filled view.
  ASSERT_TRUE(weapViewVehicle(vehicle, &view));
  EXPECT_EQ(view.id, 7);
  EXPECT_EQ(view.side, 2);
  EXPECT_EQ(view.category, VEH_TYPE_GROUND);
  EXPECT_EQ(view.totalMass, vehicle->type->TotalMass);
  EXPECT_EQ(view.position[0], 100.0);
  EXPECT_EQ(view.velocity[1], -4.0);
  EXPECT_EQ(view.orientation, vehicle->orientation);
  EXPECT_EQ(view.hasModel, vehicle->model != nullptr);
  vehicle->lastShotTime = 0;
  // The shot time comes from this clock, so it must be set before weapMarkShot.
  gameloopTime = 4321;
  weapMarkShot(vehicle);
  EXPECT_EQ(vehicle->lastShotTime, 4321);
}

}  // namespace
