// A rifleman spawned the way the vehicle manager spawns him: the demo data's vehicle types and
// weapons, a vehicle record from the pool with its physics model, the infantry block hung on it,
// the crew loadout read, the loadout slots filled; his keys reach the soldier through the input
// mapping and move his body; the release ends him.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "app/file.h"
#include "app/gameloop.h"
#include "fp/fp.h"
#include "fp/fpsoldier.h"
#include "imap/src/imap.h"
#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "ml/mlstep.h"
#include "ob/ob.h"
#include "pers/pers.h"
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
bool flatGround(double, double, double, double* height, vehVehicle**) {
  *height = 0.0;
  return true;
}

class Rifleman : public ::testing::Test {
 protected:
  void SetUp() override {
    qxtestData = std::make_unique<qx3test::LooseDemoData>();
    ASSERT_EQ(weapLoadWeaponLists("/th_trelk/weapon/"), 1);
    ASSERT_EQ(weapLoadWeapons(), 0);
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
    for (uint32_t code : {IMAP_HOLD_FP_FORWARD, IMAP_HOLD_FP_FIRE, IMAP_HOLD_FP_RELOAD, IMAP_HOLD_FP_CROUCH})
      imapRegisterFunction(code, 0);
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

// In the running program the soldier moves by the physics model's step of his body, which
// takes the step's hits first.
TEST_F(Rifleman, ThePhysicsStepMovesTheBody) {
  ASSERT_EQ(fpFPSCreateInfantryBlock(vehicle), 1);
  mlVEHICLE* ml = vehicle->ml;
  const double x0 = ml->position.x, y0 = ml->position.y;
  ml->zoneHits[3] = 1;
  ml->zoneDamage[3] = 0.5f;
  ml->zoneDamageNew = 1;
  imapCallFunction(IMAP_HOLD_FP_FORWARD, 1);
  for (int frame = 0; frame < 50; ++frame) {
    gameloopTime += 20;
    ASSERT_EQ(fpFPSFrame(), 1);
    mlStepInfantryBody(ml, 20);
  }
  imapCallFunction(IMAP_HOLD_FP_FORWARD, 0);
  EXPECT_GT(std::hypot(ml->position.x - x0, ml->position.y - y0), 0.5);
  EXPECT_EQ(ml->zoneHits[3], 0);  // the hit was taken once
  EXPECT_EQ(ml->zoneDamageNew, 0);
  persResetAllPhysiology();
}

// The pool of spent cases: 32 instances of the demo's "shell" model.
TEST_F(Rifleman, CasingPoolFromTheDemoModel) {
  EXPECT_EQ(fpLoadCasings(), 1);
  EXPECT_EQ(obMgrInstanceCount("shell"), 32);
  fpFreeCasings();
  EXPECT_EQ(obMgrInstanceCount("shell"), 0);
}

// The demo's machine gunner and parachutist loadouts, on a soldier type that names them.
TEST_F(Rifleman, MachineGunnerAndParachutistLoadouts) {
  ASSERT_EQ(fpFPSCreateInfantryBlock(vehicle), 1);  // reads the infantry data
  vehType gunner = *vehicle->type;
  std::snprintf(gunner.Id, sizeof gunner.Id, "UK_Bren_Gunner");
  vehType para = *vehicle->type;
  std::snprintf(para.Id, sizeof para.Id, "UK_Parachutist");
  vehVehicle body{};
  int32_t slots[10], kind = -1, resort = -1;
  uint32_t isPara = 9;
  body.type = &gunner;
  body.relations = VEH_REL_HC;
  fpFPSApplyLoadout(&body, -1, 1, slots, &kind, &resort, &isPara);
  EXPECT_EQ(slots[0], BREN);
  EXPECT_EQ(slots[8], MAP);
  EXPECT_EQ(slots[9], BINOCS);
  EXPECT_EQ(kind, BRITISH_HC);  // a high-command member's arms
  EXPECT_EQ(isPara, 0u);
  body.type = &para;
  fpFPSApplyLoadout(&body, -1, 0, slots, &kind, &resort, &isPara);
  EXPECT_EQ(slots[0], THOMPSON);
  EXPECT_EQ(slots[9], NO_WEAPON);
  EXPECT_EQ(kind, BRITISH_PARA_PACK);  // a parachutist keeps his kind, high command or not
  EXPECT_EQ(isPara, 1u);
  EXPECT_EQ(resort, 0);
}

TEST_F(Rifleman, FiresTheRifleAndReloadsIt) {
  ASSERT_EQ(fpFPSCreateInfantryBlock(vehicle), 1);
  mlVEHICLE* ml = vehicle->ml;
  weapWeapon& rifle = vehicle->weapons[0][0];
  const int before = rifle.roundsLoaded[0];
  ASSERT_GT(fpFPSWeaponDataTable[ENFIELD].clipBullets, 0);
  auto run = [&](int n) {
    for (int frame = 0; frame < n; ++frame) {
      gameloopTime += 20;
      ASSERT_EQ(fpFPSFrame(), 1);
      ASSERT_EQ(fpFPSUpdateBody(ml, 0.02), 1);
    }
  };
  run(5);
  // The fire key: one round of the rifle's selected ammunition leaves the body.
  imapCallFunction(IMAP_HOLD_FP_FIRE, 1);
  run(3);
  imapCallFunction(IMAP_HOLD_FP_FIRE, 0);
  run(3);
  EXPECT_EQ(rifle.roundsLoaded[0], before - 1);
  EXPECT_EQ(fpFPSWeaponDataTable[ENFIELD].clipBullets, 9);
  // The bolt is worked after the trigger is let go (no animation layer: at once).
  EXPECT_FALSE(fpFPSLocalTrooper.stateFlags & FPS_ST_RECYCLE);
  run(10);
  // The reload key reloads the rifle.
  imapCallFunction(IMAP_HOLD_FP_RELOAD, 1);
  imapCallFunction(IMAP_HOLD_FP_RELOAD, 0);
  EXPECT_TRUE(fpFPSLocalTrooper.stateFlags & FPS_ST_RELOADING || fpFPSLocalTrooper.weaponState == RELOAD);
  run(2);
  EXPECT_EQ(fpFPSWeaponDataTable[ENFIELD].clipBullets, 10);
  // The crouch key lowers the eye.
  const float standing = fpFPSLocalTrooper.eyeHeightOffset;
  imapCallFunction(IMAP_HOLD_FP_CROUCH, 1);
  imapCallFunction(IMAP_HOLD_FP_CROUCH, 0);
  run(100);
  EXPECT_LT(fpFPSLocalTrooper.eyeHeightOffset, standing);
}

}  // namespace
