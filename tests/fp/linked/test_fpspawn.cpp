// A rifleman spawned the way the vehicle manager spawns him: the demo data's vehicle types and
// weapons, a vehicle record from the pool with its physics model, the infantry block hung on it,
// the crew loadout read, the loadout slots filled; his keys reach the soldier through the input
// mapping and move his body; the release ends him.
#include <gtest/gtest.h>

#include <cmath>

#include "app/file.h"
#include "app/gameloop.h"
#include "fp/fp.h"
#include "fp/fpsoldier.h"
#include "imap/src/imap.h"
#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "support/data_dir.h"
#include "ui/input.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

namespace {

weaponType* findWeapon(const char* name) {
  weaponType* type = nullptr;
  return weapFindWeaponType(&type, name) == 0 ? type : nullptr;
}

// Flat ground at height 0 everywhere.
bool flatGround(double, double, double, double* height) {
  *height = 0.0;
  return true;
}

class Rifleman : public ::testing::Test {
 protected:
  void SetUp() override {
    qxtestData = std::make_unique<qx3test::LooseDemoData>();
    ASSERT_EQ(weapLoadWeaponLists("/th_trelk/weapon/"), 1);
    ASSERT_EQ(weapLoadWeapons(), 0);
    vehSetWeaponTypeLookup(findWeapon);
    ASSERT_EQ(vehLoadTypes(), 0);
    vehType* type = vehTypeGetById("UK_Rifleman");
    ASSERT_NE(type, nullptr);
    vehmainResetPool();
    ASSERT_EQ(vehmainAllocVehicle(&vehicle, 501, type->VehicleTypeNum), 0);
    vehicle->ml = new mlVEHICLE{};
    mlInitVehicle(vehicle->ml);
    gameloopTime = 50000;
    imapInit();
    // The input module registers the soldier's functions at start-up.
    imapRegisterFunction(IMAP_HOLD_FP_FORWARD, 0);
    fpFPSSetGroundSource(flatGround);
  }
  void TearDown() override {
    if (vehicle && vehicle->ml) {
      fpFPSReleaseBody(vehicle->ml);
      delete vehicle->ml;
      vehicle->ml = nullptr;
    }
    if (vehicle) vehmainFreeVehicle(vehicle);
    fpFPSSetGroundSource(nullptr);
    imapShutdown();
    vehSetWeaponTypeLookup(nullptr);
    qxtestData.reset();
  }
  std::unique_ptr<qx3test::LooseDemoData> qxtestData;
  vehVehicle* vehicle = nullptr;
};

TEST_F(Rifleman, SpawnsReadsHisLoadoutAndIsReleased) {
  ASSERT_EQ(fpFPSCreateInfantryBlock(vehicle), 1);
  ASSERT_NE(vehicle->ml->trooper, nullptr);
  EXPECT_EQ(fpFPSLocalBlock(), vehicle->ml->trooper);
  ASSERT_NE(fpFPSLocalBody(), nullptr);
  EXPECT_EQ(fpFPSLocalBody()->vehicle, vehicle);
  EXPECT_EQ(fpFPSTrooper.active, 1);

  // The crew loadout: the rows' weapon types from the type's loadout, the counts from the file.
  const weapWeapon& rifle = vehicle->weapons[0][0];
  ASSERT_NE(rifle.type, nullptr);
  EXPECT_EQ(rifle.type, findWeapon("rifle_303"));
  EXPECT_EQ(rifle.roundsLoaded[0], 50);
  EXPECT_EQ(vehicle->weapons[1][0].roundsLoaded[0], 18);
  EXPECT_EQ(vehicle->weapons[2][0].type, findWeapon("grenade_no36"));
  EXPECT_EQ(vehicle->weapons[2][0].roundsLoaded[0], 4);

  // The visible loadout: rifle first and current, the map in slot 8, binoculars granted offline.
  EXPECT_EQ(fpFPSTrooper.slotWeapons[0], ENFIELD);
  EXPECT_EQ(fpFPSTrooper.slotWeapons[1], WEBLEY);
  EXPECT_EQ(fpFPSTrooper.slotWeapons[2], MILLS36MK1);
  EXPECT_EQ(fpFPSTrooper.slotWeapons[8], MAP);
  EXPECT_EQ(fpFPSTrooper.currentSlot, 0);
  EXPECT_EQ(fpFPSTrooper.defaultSlot, 0);
  EXPECT_EQ(fpFPSLocalTrooper.weapon, ENFIELD);
  EXPECT_EQ(fpFPSLocalTrooper.infantryKind, BRITISH_INFANTRY);
  EXPECT_EQ(fpFPSLocalTrooper.stateFlags, FPS_ST_STILL | FPS_ST_STAND);

  // The release ends the soldier and frees the block.
  EXPECT_EQ(fpFPSReleaseBody(vehicle->ml), 1);
  EXPECT_EQ(vehicle->ml->trooper, nullptr);
  EXPECT_EQ(fpFPSTrooper.active, 0);
  EXPECT_EQ(fpFPSLocalBlock(), nullptr);
  EXPECT_EQ(fpFPSLocalBody(), nullptr);
  EXPECT_EQ(fpFPSFrame(), 1);  // nothing runs without a soldier
}

TEST_F(Rifleman, ForwardKeyMovesTheBody) {
  ASSERT_EQ(fpFPSCreateInfantryBlock(vehicle), 1);
  mlVEHICLE* ml = vehicle->ml;
  const double x0 = ml->position.x, y0 = ml->position.y;
  // The forward key of the infantry control set, through the input mapping's binding.
  imapCallFunction(IMAP_HOLD_FP_FORWARD, 1);
  EXPECT_TRUE(fpFPSLocalTrooper.controlWord & FPS_CW_FORWARD);
  for (int frame = 0; frame < 50; ++frame) {
    gameloopTime += 20;
    ASSERT_EQ(fpFPSFrame(), 1);
    ASSERT_EQ(fpFPSUpdateBody(ml, 0.02), 1);
  }
  const double moved = std::hypot(ml->position.x - x0, ml->position.y - y0);
  EXPECT_GT(moved, 0.5);
  EXPECT_LT(moved, fpFPSTrooper.speeds[FPS_SPEED_TROT] * 1.0 + 0.01);
  imapCallFunction(IMAP_HOLD_FP_FORWARD, 0);
  EXPECT_FALSE(fpFPSLocalTrooper.controlWord & FPS_CW_FORWARD);
}

}  // namespace
