// The Lua package "vehicle" answers its type look-ups from the vehicle type database.
#include <gtest/gtest.h>

#include <string>

#include "lua/lua_fixture.h"
#include "veh/veh.h"

namespace {

class VehicleTypesInLua : public luatest::LuaFixture {};

TEST_F(VehicleTypesInLua, LookUpsAndFields) {
  data.write("vehicles/vehicles.xml",
             "<vehicles><vehicle id='Boat' file='s/boat.xml' type='sea'/>"
             "<vehicle id='Crew' file='s/boat.xml' type='person' onlineonly='yes'/></vehicles>");
  data.write("vehicles/s/boat.xml", "<vehicle><include file='boat.turret'/></vehicle>");
  data.write("vehicles/s/boat.turret", "multicrewpos 1 2\n");
  ASSERT_EQ(vehLoadTypes(), 0);
  ASSERT_EQ(eval("result = game.LoadLib('vehicle')"), "nil");
  struct Case {
    const char* chunk;
    const char* result;
  };
  const Case cases[] = {
      {"t = vehicle.vehTypeGetById('Crew') result = t.Id .. ' ' .. t.VehicleTypeNum .. ' ' .. t.Type", "Crew 1 2"},
      {"result = vehicle.vehTypeGetById('Crew').OnlineOnly", "true"},
      {"result = vehicle.vehtypeGetByIndex(0).Id", "Boat"},
      {"result = vehicle.vehtypeGetByIndex(0).Type == vehicle.VEH_TYPE_SEA", "true"},
      {"result = vehicle.vehtypeGetByIndex(0).VehicleIsMultiCrew", "true"},
      {"result = vehicle.vehtypeGetByIndex(2)", "nil"},
      // The bindings' unsigned conversion saturates: a negative index reads as 0.
      {"result = vehicle.vehtypeGetByIndex(-1).Id", "Boat"},
      {"result = vehicle.vehtypeGetByIndex(4294967296)", "nil"},
      {"result = vehicle.vehTypeGetById('boat')", "nil"},
      // Types the weapon tables do not know have the null identity; it finds the first type.
      {"result = vehicle.vehTypeGetBySpec(vehicle.vehTypeGetById('Crew').WeaponSpec).Id", "Boat"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.chunk), c.result) << c.chunk;
}

}  // namespace
