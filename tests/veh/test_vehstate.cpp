// The own state: quantisation of position, angles and motion, the send gate, the warm-up of a
// new physics model, averaging, named states and gun aims, and the record as the codec decodes
// it.
#include <cstring>
#include <vector>

#include "client/poscodec.h"
#include "vehfixture.h"

namespace {
int gExitDialog = -1;  // 0 or 1 answers for the interface; -1 asks it
}  // namespace

// Whether the exit dialog is open, as the tests set it.
extern "C" int __real__Z19vehIsExitDialogOpenv();
extern "C" int __wrap__Z19vehIsExitDialogOpenv() {
  return gExitDialog >= 0 ? gExitDialog : __real__Z19vehIsExitDialogOpenv();
}

namespace {

using namespace vehtest;

std::vector<std::vector<uint8_t>> gSent;
void capture(const uint8_t* bytes, int bits) { gSent.emplace_back(bytes, bytes + (bits + 7) / 8); }

class OwnState : public Manager {
 protected:
  void SetUp() override {
    gSent.clear();
    vehSetOwnStateSender(capture);
    v_ = own("Warden_Mk1");
    ASSERT_NE(v_, nullptr);
    ASSERT_NE(v_->ml, nullptr);
    m_ = fake(v_->ml);
  }
  void TearDown() override { vehSetOwnStateSender(nullptr); }
  VEHICLE_UPDATE_HEADER fill() {
    VEHICLE_UPDATE_HEADER h;
    EXPECT_TRUE(vehFillOwnState(v_, &h));
    return h;
  }
  vehVehicle* v_ = nullptr;
  FakeModel* m_ = nullptr;
};

TEST_F(OwnState, PositionsTravelInCentimetresWithTheAltitudeOffset) {
  const struct {
    double x, y, z;
    int32_t cx, cy;
    uint32_t cz;
  } cases[] = {
      {0, 0, -2000, 0, 0, 0},          {0, 0, -2500, 0, 0, 0},
      {0, 0, 100, 0, 0, 210000},       {1.234, -1.236, 0, 123, -123, 200000},
      {0, 0, 1e12, 0, 0, 4294967295u},
  };
  for (const auto& c : cases) {
    m_->motion.position[0] = c.x;
    m_->motion.position[1] = c.y;
    m_->motion.position[2] = c.z;
    const VEHICLE_UPDATE_HEADER h = fill();
    EXPECT_EQ(h.relative[0], c.cx) << c.x;
    EXPECT_EQ(h.relative[1], c.cy) << c.y;
    EXPECT_EQ(uint32_t(h.relative[2]), c.cz) << c.z;
  }
}

TEST_F(OwnState, MotionIsClampedWrappedAndQuantisedTwice) {
  const struct {
    double velocity;
    int16_t fine;
    int8_t log;
  } velocities[] = {{700, 30000, 124}, {-700, -29999, -124}, {-0.01, 0, 0}, {1.2, 60, 10}};
  for (const auto& c : velocities) {
    v_->velocity[2] = c.velocity;
    const VEHICLE_UPDATE_HEADER h = fill();
    EXPECT_EQ(h.fine[VUPD_VELOCITY][2], c.fine) << c.velocity;
    EXPECT_EQ(h.coarse[VUPD_VELOCITY][2], c.log) << c.velocity;
  }
  // Angles and rates travel as (second, first, third).
  v_->targetAttitude[1] = 3.5;
  v_->targetAttitude[0] = 0.25;
  v_->angularRate[0] = 40;
  const VEHICLE_UPDATE_HEADER h = fill();
  EXPECT_EQ(h.fine[VUPD_ATTITUDE][0], -27831);
  EXPECT_EQ(h.coarse[VUPD_ATTITUDE][0], -110);
  EXPECT_EQ(h.fine[VUPD_ATTITUDE][1], 2500);
  EXPECT_EQ(h.fine[VUPD_ANGULAR_RATE][1], 30000);
  EXPECT_EQ(h.fine[VUPD_ANGULAR_RATE][0], 0);
  EXPECT_EQ(h.flags & (VUPD_WEAPONS_LOW | VUPD_WEAPONS_HIGH | VUPD_EVENTS | VUPD_MOTION),
            VUPD_WEAPONS_LOW | VUPD_WEAPONS_HIGH | VUPD_EVENTS | VUPD_MOTION);
}

TEST_F(OwnState, AGunnerSendsNoMotion) {
  m_->crew = 2;
  m_->motion.velocity[0] = 30;
  vehAccumulateOwnState(v_);
  EXPECT_EQ(v_->sampleCount, 0);
  EXPECT_EQ(fill().flags & VUPD_MOTION, 0u);
}

TEST_F(OwnState, TicksSendAtMostEvery116MillisecondsAfterThreeSilentOnes) {
  // (game time, whether the tick passes the gate)
  const struct {
    int time;
    bool passes;
  } ticks[] = {{1000, false}, {1100, false}, {1116, true}, {1216, false},
               {1232, true},  {1348, true},  {1464, true}, {1500, false}, {1580, true}};
  int passed = 0;
  for (const auto& t : ticks) {
    gameloopTime = t.time;
    vehPositionUpdateTick(nullptr);
    if (t.passes) ++passed;
    EXPECT_EQ(m_->sends, passed) << t.time;
  }
  // The first three passes of a new physics model only count.
  EXPECT_EQ(gSent.size(), size_t(passed - 3));
}

TEST_F(OwnState, TheSentRecordIsTheAverageOfTheStepsAndDecodes) {
  m_->sends = 3;  // past the warm-up
  m_->motion.position[0] = 12345.67;
  m_->motion.position[1] = -250.5;
  m_->motion.position[2] = 30;
  const double steps[] = {10, 20, 30};
  for (double s : steps) {
    m_->motion.velocity[1] = s;
    m_->motion.acceleration[0] = -s / 10;
    vehAccumulateOwnState(v_);
  }
  gameloopTime = 1000;
  vehPositionUpdateTick(nullptr);
  gameloopTime = 1116;
  vehPositionUpdateTick(nullptr);
  ASSERT_EQ(gSent.size(), 1u);
  EXPECT_EQ(v_->sampleCount, 0);
  EXPECT_DOUBLE_EQ(v_->velocity[1], 20.0);
  VEHICLE_UPDATE_HEADER back;
  std::memset(&back, 0, sizeof back);
  ASSERT_GT(vupdEncodeOwnState(0, DorvBuffer::ofBytes(gSent[0].data(), gSent[0].size()), 0, &back), 0);
  EXPECT_EQ(back.handle, 0u);
  EXPECT_EQ(back.absolute[0], 1234567);
  EXPECT_EQ(back.absolute[1], -25049);  // truncated toward zero after adding the half
  EXPECT_EQ(back.absolute[2], 203000);
  EXPECT_EQ(back.fine[VUPD_VELOCITY][1], 1000);
  EXPECT_EQ(back.fine[VUPD_ACCELERATION][0], -199);
  EXPECT_EQ(back.timeStamp, 1116);
}

TEST_F(OwnState, NamedStatesOfThisCrewPositionAndChangedAimsTravel) {
  vehType* t = v_->type;
  t->StateCount = 40;
  t->States[2].CrewStation = 0;
  t->States[5].CrewStation = 3;  // another crew position's state
  t->States[20].CrewStation = 0;
  t->States[33].CrewStation = 0;
  v_->states[2] = v_->states[5] = v_->states[20] = v_->states[33] = 1;
  t->TurretType[0] = 1;
  t->PositionOrder[0] = 2;
  t->TurretType[1] = 3;
  t->PositionOrder[1] = 1;
  m_->aims[1][0][0] = -0.5;
  m_->aims[1][0][1] = 0;
  m_->aims[3][1][0] = 1;
  m_->aims[3][1][1] = -1;
  m_->crashes = 1;
  m_->fired = 0x5;
  VEHICLE_UPDATE_HEADER h = fill();
  EXPECT_EQ(h.weaponBitsLow, 1u << 2);
  EXPECT_EQ(h.weaponBitsHigh, 1u << 4);
  EXPECT_EQ(h.extraBits, 1u << 1);
  EXPECT_EQ(h.flags & (VUPD_EXTRA | VUPD_TURRETS | VUPD_SIGNAL), VUPD_EXTRA | VUPD_TURRETS | VUPD_SIGNAL);
  EXPECT_EQ(h.eventBits, 0x5u);
  EXPECT_EQ(h.turretMask, 0x3u);
  EXPECT_EQ(h.turretCount, 2);
  EXPECT_EQ(h.turrets[1][0], 128);  // a full-circle turret's first value in [0, 1)
  EXPECT_EQ(h.turrets[1][1], 128);
  EXPECT_EQ(h.turrets[0][0], 255);
  EXPECT_EQ(h.turrets[0][1], 0);
  // Unchanged aims, a reported crash and fired stations are not sent again.
  h = fill();
  EXPECT_EQ(h.turretMask, 0u);
  EXPECT_EQ(h.flags & (VUPD_TURRETS | VUPD_SIGNAL), 0u);
  EXPECT_EQ(h.eventBits, 0u);
}

// The exit-control flag tells the server that the player holds the exit dialog open: it is sent
// only then, and the record carries its byte only then.
TEST_F(OwnState, TheExitControlFlagTravelsOnlyWhileTheExitDialogIsOpen) {
  for (const int open : {0, 1, 0}) {
    gExitDialog = open;
    const VEHICLE_UPDATE_HEADER h = fill();
    EXPECT_EQ(h.flags & VUPD_EXIT, open ? uint32_t(VUPD_EXIT) : 0u) << open;
    EXPECT_EQ(h.exitRequest, uint32_t(open));
  }
  gExitDialog = -1;
}

TEST_F(OwnState, RidingOnACarrierCarriesTheRiderBlock) {
  v_->carrierId = 77;
  v_->riderPosition = VEH_RIDER_STANDING;
  v_->riderOffset[0] = 1.239;
  v_->riderOffset[2] = -0.5;
  v_->riderHeading = 3.14159;
  const VEHICLE_UPDATE_HEADER h = fill();
  EXPECT_EQ(h.flags & (VUPD_CARRIER | VUPD_RIDER), VUPD_CARRIER | VUPD_RIDER);
  EXPECT_EQ(h.carrierHandle, 77u);
  EXPECT_EQ(h.riderOffset[0], 123);
  EXPECT_EQ(h.riderOffset[2], -50);
  EXPECT_EQ(h.riderHeading, 127);
}

}  // namespace

namespace {

// The heading travels as the compass bearing the body faces (a receiver moves a soldier along it):
// a vehicle's forward is its body's +y, a soldier's his body's -y, half a turn round.
TEST_F(Manager, TheSentHeadingIsTheBearingTheBodyFaces) {
  struct Case {
    const char* id;
    double attitude;  // the physics model's third angle (counted anticlockwise)
    double sent;
  } cases[] = {
      {"Warden_Mk1", 0.0, 0.0},
      {"Warden_Mk1", 0.5, -0.5},
      {"UK_Rifleman", 0.0, 3.14159265},
      {"UK_Rifleman", 0.5, 2.64159265},
      {"UK_Rifleman", -0.5, -2.64159265},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " at " + std::to_string(c.attitude));
    vehVehicle* v = own(c.id);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->ml, nullptr);
    fake(v->ml)->motion.attitude[2] = c.attitude;
    vehAccumulateOwnState(v);
    EXPECT_NEAR(std::remainder(v->targetAttitude[2] - c.sent, 2 * 3.14159265358979), 0, 1e-5);
    vehmainDespawn(0);
    vehmainUpdate();
  }
}

}  // namespace
