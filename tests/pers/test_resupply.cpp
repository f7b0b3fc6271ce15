// Resupply online: a supply lorry standing beside the player's tank brings it into range (state 8)
// and then refills it (state 9, with the refill's game event 10); activity of the tank pauses it.
// The refill reaches the guns that fire: the weapon mounts of the vehicle's physics model.
#include <memory>
#include <vector>

#include "pers_fixture.h"
#include "app/core/sys.h"
#include "ml/ml.h"
#include "rn/rn.h"
#include "support/data_dir.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "veh/vehicle.h"
#include "veh/vehphys.h"
#include "weap/weap.h"

namespace {

std::vector<int> gEvents;

}  // namespace

// The game events the persona posts, recorded (the linker sends its calls here).
extern "C" int __real__Z11uiGameEventiPKcz(int code, const char* format, ...);
extern "C" int __wrap__Z11uiGameEventiPKcz(int code, const char* format, ...) {
  gEvents.push_back(code);
  return format ? code : __real__Z11uiGameEventiPKcz(code, nullptr);
}

namespace {

using namespace perstest;

// A weapon-mount component of a test vehicle's physics model, whose first gun the test loads; the
// physics model's operations are in use while it lives.
class MountedGun {
 public:
  explicit MountedGun(TestVehicle& vehicle) : vehicle_(vehicle) {
    part_.type = ML_COMP_WEAPONMOUNT;
    part_.typeRecord = mount_.get();
    list_.count = 1;
    list_.components = &part_;
    vehicle_.physics->components = &list_;
    vehSetPhysicsOps(mlPhysicsOps());
  }
  ~MountedGun() {
    vehicle_.physics->components = nullptr;
    vehSetPhysicsOps(nullptr);
  }
  weapWeapon& gun() { return mount_->weapons[0]; }

 private:
  TestVehicle& vehicle_;
  std::unique_ptr<mlWeaponMount> mount_ = std::make_unique<mlWeaponMount>();
  mlCOMPONENT part_{};
  mlCOMPONENT_LIST list_{};
};

class Resupplying : public PersonaTest {
 protected:
  void SetUp() override {
    PersonaTest::SetUp();
    rnOnline = 1;
    sysSetInGame(true);
    persLoadResupplySettings();  // tick 5000 ms, pause 20000 ms, radius 10 m
    gEvents.clear();
  }
  void TearDown() override {
    persEnterVehicle(nullptr, 0);
    rnOnline = 0;
    sysSetInGame(false);
    persLoadResupplySettings();
    vehmainShutdown();
    PersonaTest::TearDown();
  }
  // Runs the check at a time (ms); the state after it.
  int checkAt(int ms) {
    gameloopTime = ms;
    persResupplyCheck();
    return persGetResupplyState();
  }
};

TEST_F(Resupplying, ALorryBesideTheTankBringsItIntoRangeThenRefillsIt) {
  // The player's tank: country 1, standing at the origin, its physics model's weapon mount with one
  // gun of which 2 of its 10 rounds are loaded (the gun that fires, which the refill must reach).
  TestVehicle& tank = vehicleWithEye(VEH_TYPE_GROUND);
  tank.type->WeaponSpec = WEAPON_SPEC{1, 1, 1, 1};
  weaponType gun{};
  gun.NumRoundsInClip = 5;
  MountedGun mounted(tank);
  weapWeapon& w = mounted.gun();
  w.type = &gun;
  w.roundsCapacity[0] = 10;
  w.roundsLoaded[0] = 2;
  persEnterVehicle(asVehicle(&tank), 0);
  EXPECT_EQ(persHasAmmo(), 1);

  // A supply lorry of the same country (category 2, class 6), 5 m away and standing still.
  vehType lorryType{};
  lorryType.WeaponSpec = WEAPON_SPEC{1, 2, 6, 1};
  qx3test::LooseDemoData demo;
  ASSERT_EQ(vehmainInit(), 0);
  vehVehicle* lorry = nullptr;
  ASSERT_EQ(vehmainAllocVehicle(&lorry, 7, 0), 0);
  vehType* demoType = lorry->type;
  lorry->type = &lorryType;
  lorry->position[0] = 3.0, lorry->position[1] = 4.0;

  EXPECT_EQ(checkAt(100000), PERS_RESUPPLY_IN_RANGE);  // found: in range
  EXPECT_EQ(gEvents, std::vector<int>{PERS_RESUPPLY_IN_RANGE});
  EXPECT_EQ(checkAt(104999), PERS_RESUPPLY_IN_RANGE);  // the next check is a tick away
  EXPECT_EQ(w.roundsLoaded[0], 2);
  EXPECT_EQ(checkAt(105000), PERS_RESUPPLY_ACTIVE);    // standing: refilled
  EXPECT_EQ(w.roundsLoaded[0], 7);
  EXPECT_EQ(gEvents, (std::vector<int>{PERS_RESUPPLY_IN_RANGE, 10, PERS_RESUPPLY_ACTIVE}));
  EXPECT_EQ(checkAt(110000), PERS_RESUPPLY_ACTIVE);    // full after this one
  EXPECT_EQ(w.roundsLoaded[0], 10);
  // Full: nothing to give, so the lorry is forgotten and the refill pauses.
  EXPECT_EQ(checkAt(115000), PERS_RESUPPLY_IN_RANGE);
  w.roundsLoaded[0] = 0;
  EXPECT_EQ(checkAt(120000), PERS_RESUPPLY_IN_RANGE);  // found again, but paused for 20 s
  EXPECT_EQ(w.roundsLoaded[0], 0);
  EXPECT_EQ(checkAt(135000), PERS_RESUPPLY_ACTIVE);    // the pause is over
  EXPECT_EQ(w.roundsLoaded[0], 5);

  // A lorry that drives off out of the radius takes the tank out of range.
  lorry->position[0] = 30.0;
  EXPECT_EQ(checkAt(140000), PERS_RESUPPLY_NONE);
  // Offline nothing is checked: the state stays.
  lorry->position[0] = 3.0;
  rnOnline = 0;
  EXPECT_EQ(checkAt(200000), PERS_RESUPPLY_NONE);
  EXPECT_EQ(w.roundsLoaded[0], 5);
  lorry->type = demoType;
  w.type = nullptr;
  EXPECT_EQ(persHasAmmo(), 0) << "no gun of the mounts holds a round";
}

}  // namespace

#include "client/mapservice.h"
#include "support/stratfixture.h"

namespace {

// An aircraft at its airfield: the spawn point (a control point of the player's side that takes
// aircraft), its airfield facility and the airfield's supply building. It waits out the air tick
// in the active state before the refill comes.
TEST_F(Resupplying, AnAircraftAtItsAirfieldWaitsOutTheAirTickBeforeTheRefill) {
  ArenaDescription::Clear();
  ArenaDescription::Add("resupply_tick", "1000");
  ArenaDescription::Add("resupply_airtick", "3");  // 3 ticks
  persLoadResupplySettings();
  ASSERT_EQ(persGetResupplySettings().airTick, 3000);

  qx3test::SdmCell cell;
  qx3test::SdmCP cp;
  cp.id = 5, cp.side = 1, cp.country = 1;
  cp.name = cp.filename = "field";
  cell.cps.push_back(cp);
  qx3test::SdmFacility airfield;
  airfield.id = 6, airfield.type = 8, airfield.side = 1, airfield.country = 1;
  airfield.parent.id = 5, airfield.parent.cls = CLASS_CP, airfield.parent.type = 1;
  airfield.name = airfield.filename = "airfield";
  cell.facilities.push_back(airfield);
  qx3test::SdmBuilding store;
  store.id = 7, store.type = 3;
  store.parentId = 6, store.parentClass = CLASS_FACILITY, store.parentType = 8;
  store.x = 100, store.y = 0;
  store.name = store.filename = "store";
  cell.buildings.push_back(store);
  qx3test::stratFixtureInstall({{{0, 0}, qx3test::sdmCellBytes(cell)}});
  StratDB::EnsureSupercell(0, 0);
  sdm_lookup_id spawn{};
  spawn.id = 5;
  StratDB::StratObject* point = FindStratObject(&spawn);
  ASSERT_NE(point, nullptr);
  point->SetStratFlags(0x10);  // takes aircraft

  // The fighter, standing at the origin with one gun half empty.
  TestVehicle& plane = vehicleWithEye(VEH_TYPE_AIR);
  plane.type->WeaponSpec = WEAPON_SPEC{1, 3, 1, 1};
  plane.record->side = 1;
  plane.record->spawnId = spawn;
  weaponType gun{};
  MountedGun mounted(plane);
  weapWeapon& w = mounted.gun();
  w.type = &gun;
  w.roundsCapacity[0] = 10;
  w.roundsLoaded[0] = 5;
  persEnterVehicle(asVehicle(&plane), 0);

  EXPECT_EQ(checkAt(100000), PERS_RESUPPLY_IN_RANGE);
  EXPECT_EQ(checkAt(101000), PERS_RESUPPLY_ACTIVE);  // the wait starts: 3 s
  EXPECT_EQ(checkAt(103000), PERS_RESUPPLY_ACTIVE);
  EXPECT_EQ(w.roundsLoaded[0], 5);                   // nothing yet
  EXPECT_EQ(gEvents, (std::vector<int>{PERS_RESUPPLY_IN_RANGE, PERS_RESUPPLY_ACTIVE}));
  EXPECT_EQ(checkAt(104000), PERS_RESUPPLY_ACTIVE);  // the wait is over: refilled whole
  EXPECT_EQ(w.roundsLoaded[0], 10);
  EXPECT_EQ(gEvents, (std::vector<int>{PERS_RESUPPLY_IN_RANGE, PERS_RESUPPLY_ACTIVE, 10}));
  // The control point lost: out of range.
  point->AddStratFlags(0x2);
  EXPECT_EQ(checkAt(106000), PERS_RESUPPLY_NONE);

  w.type = nullptr;
  StratDB::SetSupercellLoader(nullptr);
  StratDB::Clear();
  ArenaDescription::Clear();
}

}  // namespace
