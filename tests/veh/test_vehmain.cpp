// The manager frame: leaving the world four seconds after leaving the vehicle, the own model's
// placement, the frame stamp, rider placement failures and the clock hours of the aircraft
// warning.
#include "app/core/localplayer.h"
#include "pers/pers.h"
#include "pers/persframe.h"
#include "rn/rn.h"
#include "trn/trn.h"
#include "vehfixture.h"

namespace {

using namespace vehtest;

class ManagerFrame : public Manager {};

TEST_F(ManagerFrame, LeavingTheVehicleEndsTheWorldFourSecondsLater) {
  vehVehicle* v = own("Warden_Mk1");
  ASSERT_NE(v, nullptr);
  remote(3, "Falke_A");
  remote(4, "UK_Rifleman");
  gameloopTime = 2000;
  vehmainDespawn(1);
  EXPECT_EQ(v->despawnTime, 2000);
  const struct {
    int time;
    int frames;
    int count;
  } steps[] = {{2500, 2, 3}, {6000, 3, 3}, {6001, 3, 0}};
  EXPECT_EQ(fake(v->ml)->frames, 1);
  for (const auto& s : steps) {
    gameloopTime = s.time;
    vehmainUpdate();
    if (s.count) {
      EXPECT_EQ(fake(v->ml)->frames, s.frames) << s.time;
    }
    EXPECT_EQ(vehmainVehicleCount(), s.count) << s.time;
  }
  EXPECT_EQ(localPlayer().vehicle, nullptr);
  EXPECT_EQ(gReleased, 1);
}

// The own vehicle's model is placed once a frame, where the physics model draws it: at its
// body-frame origin (the physics position moved by the model's offset, 1.1 m below the centre of
// mass here), not at the physics position itself; the drawing frame's height points down.
TEST_F(ManagerFrame, TheOwnModelStandsAtThePhysicsModelsOrigin) {
  vehVehicle* v = own("Warden_Mk1");
  ASSERT_NE(v, nullptr);
  giveModel(v);
  VEH_PHYS_MOTION& m = fake(v->ml)->motion;
  m = VEH_PHYS_MOTION{};
  m.position[0] = 120.0;
  m.position[1] = 340.0;
  m.position[2] = 41.0;
  m.modelOffset[2] = -1.1;
  gameloopTime = 1000;
  vehmainUpdate();
  FLOAT64VECTOR origin{0, 0, 0};
  trnGetWorldOrigin(&origin);
  const float* e = v->model->root->matrix.e;
  EXPECT_NEAR(e[12], 120.0 - origin.x, 1e-3);
  EXPECT_NEAR(e[13], 340.0 - origin.y, 1e-3);
  EXPECT_NEAR(e[14], -(39.9 + origin.z), 1e-3);
  EXPECT_DOUBLE_EQ(v->position[2], 41.0) << "the record keeps the physics position";
}

// The persona hears of every frame the manager runs, once: a persona update after a frame
// without the manager finds no mark.
TEST_F(ManagerFrame, ThePersonaHearsOfEachFrameTheManagerRan) {
  remote(1, "Falke_A");
  gameloopTime = 1000;
  vehmainUpdate();
  persPersonaUpdate();
  EXPECT_EQ(persFrameMarked(), 1);
  persPersonaUpdate();
  EXPECT_EQ(persFrameMarked(), 0);
}

TEST_F(ManagerFrame, EveryVehicleIsStampedAfterADrawnFrame) {
  vehVehicle* a = remote(1, "Falke_A");
  vehVehicle* b = remote(2, "Warden_Mk1");
  gameloopTime = 4321;
  EXPECT_EQ(vehmainPostRender(), 0);
  EXPECT_EQ(a->drawnTime, 4321);
  EXPECT_EQ(b->drawnTime, 4321);
}

TEST_F(ManagerFrame, RidersThatCannotBePlacedSinkOutOfSight) {
  EXPECT_EQ(vehPlaceRider(nullptr), -1);
  vehVehicle* rider = remote(1, "UK_Rifleman");
  rider->carrierId = 2;
  rider->riderPosition = VEH_RIDER_NONE;
  EXPECT_EQ(vehPlaceRider(rider), 0);
  rider->riderPosition = 3;
  EXPECT_EQ(vehPlaceRider(rider), -1);  // no carrier
  EXPECT_EQ(rider->velocity[2], -3000);
  rider->velocity[2] = 0;
  remote(2, "Carrier_Lorry");
  EXPECT_EQ(vehPlaceRider(rider), -2);  // no models to place on
  EXPECT_EQ(rider->velocity[2], -3000);
}

// Online, a networked vehicle that has had no position record for a minute goes (a damaged
// record's handle would make one that nobody ever updates or removes); offline, hulks and the
// server-tracked mirrors stay.
TEST_F(ManagerFrame, OnlineAVehicleSilentForAMinuteIsRemoved) {
  const struct {
    int online;
    bool crashed;
    int32_t stoId;
    bool kept;
  } cases[] = {{1, false, 0, false}, {0, false, 0, true}, {1, true, 0, true}, {1, false, -7, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.online << c.crashed << c.stoId);
    rnOnline = c.online;
    gameloopTime = 1000;
    vehVehicle* silent = remote(41, "Warden_Mk1");
    vehVehicle* updated = remote(42, "Warden_Mk1");
    silent->lastUpdateTime = updated->lastUpdateTime = 1000;
    silent->crashed = c.crashed ? 1 : 0;
    silent->stoId = c.stoId;
    gameloopTime = 61000;
    vehmainUpdate();
    EXPECT_NE(vehmainFindVehicle(41), nullptr) << "a minute is not over";
    updated->lastUpdateTime = 61000;
    gameloopTime = 61001;
    vehmainUpdate();
    EXPECT_EQ(vehmainFindVehicle(41) != nullptr, c.kept);
    EXPECT_NE(vehmainFindVehicle(42), nullptr);
    vehRemoveVehicle(41, 0);
    vehRemoveVehicle(42, 0);
  }
  rnOnline = 0;
}

TEST(AircraftWarning, HoursAroundTheShip) {
  const struct {
    double dx, dy, heading;
    int hour;
  } cases[] = {
      {100, 0, 0, 3}, {0, 100, 0, 12}, {-100, 0, 0, 9}, {0, -100, 0, 6}, {100, 100, 0, 1},
      {0, 100, 1.5707963267948966, 9},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vehClockHour(10, 20, c.heading, 10 + c.dx, 20 + c.dy), c.hour) << c.dx << " " << c.dy;
}

}  // namespace
