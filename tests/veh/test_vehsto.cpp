// Server-tracked vehicles and hulks: their mirrors, the hulk queue served one per 500 ms, script
// targets and removal.
#include <limits>

#include "client/sto.h"
#include "lua/gamehooks.h"
#include "vehfixture.h"

namespace {

using namespace vehtest;

class TrackedVehicles : public Manager {
 protected:
  void TearDown() override { stoClear(); }
  static uint32_t add(ServerTrackedObject* object) {
    EXPECT_EQ(stoRegister(object), 0);
    return object->id;
  }
  // Mirrors with the relation bits; a hulk mirror whose model shows its hulk has given its hulk bit
  // up and counts as a hulk.
  static int mirrors(uint32_t relationBit) {
    int n = 0;
    for (vehVehicle* v = vehmainGetFirstVehicle(); v; v = v->next) {
      const bool hulk = relationBit == VEH_REL_HULK && vehIsHulkShown(v);
      if (v->id < 0 && ((v->relations & relationBit) == relationBit || hulk)) ++n;
    }
    return n;
  }
  static uint16_t number(const char* id) { return uint16_t(type(id)->VehicleTypeNum); }
};

TEST_F(TrackedVehicles, AVehicleIsMirroredAtOnceWithANegativeId) {
  const uint32_t id = add(new VehicleSTO(0, number("Carrier_Lorry"), WorldPosition_m{1, 2, 3}, STOFloat3{0.5f, 0, 1}));
  auto* object = static_cast<VehicleSTO*>(stoFind(id));
  ASSERT_NE(object, nullptr);
  EXPECT_LT(object->mirrorId, -999);
  vehVehicle* v = vehmainFindVehicle(object->mirrorId);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->stoId, -int32_t(id));
  EXPECT_EQ(v->type, type("Carrier_Lorry"));
  EXPECT_STREQ(v->handle, "UMS");
  EXPECT_DOUBLE_EQ(v->target[1], 2);
  EXPECT_DOUBLE_EQ(v->position[2], 3);
  EXPECT_DOUBLE_EQ(v->attitude[0], 0.5);
  EXPECT_EQ(v->side, 1u);
  EXPECT_EQ(v->rebuildModel, 1u);
  // A second activation mirrors nothing more; removal frees the mirror.
  EXPECT_FALSE(object->Activate());
  EXPECT_EQ(vehmainRemoveSTO(int(id)), 1);
  EXPECT_EQ(vehmainRemoveSTO(int(id)), 0);
  EXPECT_EQ(vehmainRemoveSTO(12345), 0);
  EXPECT_EQ(vehmainVehicleCount(), 0);
}

TEST_F(TrackedVehicles, HulksBecomeVehiclesOnePerService) {
  const uint16_t tank = number("Warden_Mk1");
  for (int i = 0; i < 3; ++i) add(new HulkSTO(0, tank, WorldPosition_m{double(i), 0, 0}, STOFloat3{}));
  const uint32_t dropped = add(new HulkSTO(0, tank, WorldPosition_m{9, 0, 0}, STOFloat3{}));
  EXPECT_EQ(mirrors(0), 0);
  stoRemove(dropped);  // gone before its turn: never mirrored
  const struct {
    int time;
    int hulks;
  } frames[] = {{1000, 1}, {1200, 1}, {1500, 1}, {1501, 2}, {1900, 2}, {2002, 3}, {2600, 3}};
  for (const auto& f : frames) {
    gameloopTime = f.time;
    vehmainUpdate();
    EXPECT_EQ(mirrors(VEH_REL_HULK), f.hulks) << f.time;
  }
  EXPECT_EQ(vehmainVehicleCount(), 3);
}

TEST_F(TrackedVehicles, AShownHulkSinksForThirtySecondsBeforeItGoes) {
  const uint32_t id = add(new HulkSTO(0, number("Warden_Mk1"), WorldPosition_m{0, 0, 50}, STOFloat3{}));
  gameloopTime = 1000;
  vehmainUpdate();
  vehVehicle* v = vehmainFindVehicle(static_cast<VehicleSTO*>(stoFind(id))->mirrorId);
  ASSERT_NE(v, nullptr);
  if (!v->model) giveModel(v);  // the demo data's own model when it has loaded one
  gameloopTime = 1100;
  vehmainUpdate();  // the mirror switches to its hulk
  ASSERT_TRUE(vehIsHulkShown(v));
  ASSERT_EQ(v->relations & VEH_REL_HULK, 0u);
  EXPECT_EQ(vehmainRemoveSTO(int(id)), 1);
  ASSERT_TRUE(vehIsLiveVehicle(v));  // sinking, not gone
  EXPECT_TRUE(v->relations & VEH_REL_FADING);
  // It goes down while it fades, though the ground under it holds ground vehicles up: 0.1 m a
  // second.
  vehSetGroundProbe([](const double p[3], double out[3]) {
    out[0] = p[0];
    out[1] = p[1];
    out[2] = 50.0;
    return true;
  });
  gameloopTime = 11100;
  vehmainUpdate();
  gameloopTime = 21100;
  vehmainUpdate();
  vehSetGroundProbe(nullptr);
  EXPECT_NEAR(v->position[2], 50.0 - 2.0, 0.05);
  gameloopTime = 31000;
  vehmainUpdate();
  EXPECT_TRUE(vehIsLiveVehicle(v));
  gameloopTime = 31200;
  vehmainUpdate();
  EXPECT_FALSE(vehIsLiveVehicle(v));
  // A hulk still waiting for its model (its type names none here) goes at once.
  vehType* tank = type("Warden_Mk1");
  const char shape = tank->Shape[0];
  tank->Shape[0] = 0;
  const uint32_t waiting = add(new HulkSTO(0, number("Warden_Mk1"), WorldPosition_m{}, STOFloat3{}));
  gameloopTime = 32000;
  vehmainUpdate();
  tank->Shape[0] = shape;
  EXPECT_EQ(vehmainRemoveSTO(int(waiting)), 1);
  EXPECT_EQ(vehmainVehicleCount(), 0);
}

TEST_F(TrackedVehicles, NoHulkWhileThePlayerLeavesHisVehicle) {
  own("Warden_Mk1");
  vehmainDespawn(1);
  auto* hulk = new HulkSTO(0, number("Warden_Mk1"), WorldPosition_m{}, STOFloat3{});
  EXPECT_EQ(stoRegister(hulk), -1);
  delete hulk;
}

// A host's object that no vehicle of this world can stand for is refused whole: no mirror, and
// nothing kept in the table (a host that sent it so would never remove it).
TEST_F(TrackedVehicles, ObjectsNoVehicleCanStandForAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const uint16_t tank = number("Warden_Mk1");
  const struct {
    const char* what;
    uint16_t kind, value;
    WorldPosition_m at;
    STOFloat3 angles;
  } cases[] = {
      {"no such type", STO_TYPE_VEHICLE, 0xFFFF, {0, 0, 50}, {}},
      {"hulk of no such type", STO_TYPE_HULK, 60000, {0, 0, 50}, {}},
      {"x not a number", STO_TYPE_VEHICLE, tank, {nan, 0, 50}, {}},
      {"y beyond the range", STO_TYPE_HULK, tank, {0, -3e7, 50}, {}},
      {"below the lowest altitude", STO_TYPE_VEHICLE, tank, {0, 0, -2500}, {}},
      {"above the highest altitude", STO_TYPE_VEHICLE, tank, {0, 0, 1e9}, {}},
      {"turned by infinity", STO_TYPE_VEHICLE, tank, {0, 0, 50}, {0, inf, 0}},
  };
  for (const auto& c : cases) {
    VehicleSTO* object = c.kind == STO_TYPE_HULK ? new HulkSTO(0, c.value, c.at, c.angles)
                                                 : new VehicleSTO(0, c.value, c.at, c.angles);
    const int registered = stoRegister(object);
    EXPECT_EQ(registered, -1) << c.what;
    if (registered != 0) delete object;  // a registered object is the table's
  }
  gameloopTime = 5000;
  vehmainUpdate();
  EXPECT_EQ(stoCount(), 0u);
  EXPECT_EQ(vehmainVehicleCount(), 0);
  // The edges of the range still hold a vehicle.
  add(new VehicleSTO(0, tank, WorldPosition_m{-21474836.0, 21474836.0, -1999.0}, STOFloat3{}));
  EXPECT_EQ(vehmainVehicleCount(), 1);
}

TEST_F(TrackedVehicles, ScriptTargetsStandRelativeToThePlayerWithoutAName) {
  vehVehicle* mine = own("Warden_Mk1");
  fake(mine->ml)->motion.position[0] = 100;
  fake(mine->ml)->motion.position[1] = 200;
  const int id = vehmainAddSTO(type("Falke_A"), 10, 0, 0, 0.25f, true);
  ASSERT_GT(id, 0);
  auto* object = static_cast<VehicleSTO*>(stoFind(uint32_t(id)));
  ASSERT_NE(object, nullptr);
  vehVehicle* v = vehmainFindVehicle(object->mirrorId);
  ASSERT_NE(v, nullptr);
  EXPECT_DOUBLE_EQ(v->target[0], 110);
  EXPECT_DOUBLE_EQ(v->target[1], 200);
  EXPECT_DOUBLE_EQ(v->targetAttitude[2], 0.25);
  EXPECT_STREQ(v->handle, "");
  EXPECT_EQ(vehmainAddSTO(nullptr, 0, 0, 0, 0, false), 0);
  const int absolute = vehmainAddSTO(type("Falke_A"), 10, 0, 0, 0, false);
  EXPECT_DOUBLE_EQ(vehmainFindVehicle(static_cast<VehicleSTO*>(stoFind(uint32_t(absolute)))->mirrorId)->target[0], 10);
}

// A script sets a target going: its mirror drives on at that velocity by itself; an unknown id or a
// hulk not yet mirrored is refused.
TEST_F(TrackedVehicles, ScriptTargetsDriveOffAtTheirVelocity) {
  own("Warden_Mk1");
  const int id = vehmainAddSTO(type("Carrier_Lorry"), 0, 0, 0, 0, false);
  ASSERT_GT(id, 0);
  vehVehicle* v = vehmainFindVehicle(static_cast<VehicleSTO*>(stoFind(uint32_t(id)))->mirrorId);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(vehmainDriveSTO(id, 0, -3, 0), 1);
  EXPECT_DOUBLE_EQ(v->velocity[1], -3);
  EXPECT_EQ(vehmainDriveSTO(12345, 1, 0, 0), 0);
  const uint32_t waiting = add(new HulkSTO(0, number("Warden_Mk1"), WorldPosition_m{}, STOFloat3{}));
  EXPECT_EQ(vehmainDriveSTO(int(waiting), 1, 0, 0), 0);
}

}  // namespace
