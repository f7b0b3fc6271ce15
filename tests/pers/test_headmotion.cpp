// Head motion: the snap look views, the head bob of the physics model, and the persona moving
// the head, head-turn and eye joints from them.
#include <cmath>

#include "app/cfg.h"
#include "ml/ml.h"
#include "ml/mlstep.h"
#include "pers_fixture.h"

using namespace perstest;

namespace {

const double kDeg = 3.14159265358979323846 / 180.0;

uint32_t testClock() { return uint32_t(gameloopTime); }

class HeadMotion : public PersonaTest {
 protected:
  void SetUp() override {
    PersonaTest::SetUp();
    mlSetClockSource(testClock);
    mlResetViewState();
    for (uint32_t code = 1792; code <= 1817; code++) mlLookViewAction(0, code, nullptr);
  }
  void TearDown() override {
    for (uint32_t code = 1792; code <= 1817; code++) mlLookViewAction(0, code, nullptr);
    mlSetClockSource(nullptr);
    PersonaTest::TearDown();
  }
  // A level vehicle model at rest with an acceleration (m/s^2, the model's axes).
  static void level(mlVEHICLE* m, double ax, double ay, double az) {
    *m = mlVEHICLE{};
    for (int i = 0; i < 16; i++) m->inverseBodyMatrix[i] = m->bodyMatrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    m->acceleration[0] = ax;
    m->acceleration[1] = ay;
    m->acceleration[2] = az;
  }
  // Runs the head bob for the given milliseconds in 20 ms calls.
  static void settle(mlVEHICLE* m, int ms, double offset[3], double tilt[3]) {
    const double head[3] = {0, 0, 0};
    for (int t = 0; t < ms; t += 20) {
      gameloopTime += 20;
      mlHeadMotion(offset, tilt, m, head, nullptr);
    }
  }
};

TEST_F(HeadMotion, HeldLookKeysPickTheViewOfTheirCombinedDirection) {
  struct Case {
    std::vector<uint32_t> held;
    double headPitch, headYaw, bodyPitch, bodyYaw;  // degrees
  } cases[] = {
      {{1792, 1794}, 45, 0, 0, 0},          // forward and up: forward-up
      {{1792}, 0, 0, 0, 0},                 // up released: forward again
      {{}, 0, 0, 0, 0},                     // nothing held: no entry has (0, 0, 0), forward
      {{1793, 1794}, 45, -90, 0, -45},      // back and up: code 1817
      {{1801}, 0, -90, 0, -45},             // back left
      {{1798, 1795}, -22.5, 90, -22.5, 0},  // right and down
  };
  for (const Case& c : cases) {
    for (uint32_t code = 1792; code <= 1817; code++) mlLookViewAction(0, code, nullptr);
    for (uint32_t code : c.held) EXPECT_EQ(mlLookViewAction(1, code, nullptr), 1);
    double head[3], body[3];
    mlGetViewTurn(head, body);
    EXPECT_NEAR(head[1], c.headPitch * kDeg, 1e-9);
    EXPECT_NEAR(head[2], c.headYaw * kDeg, 1e-9);
    EXPECT_NEAR(body[1], c.bodyPitch * kDeg, 1e-9);
    EXPECT_NEAR(body[2], c.bodyYaw * kDeg, 1e-9);
    EXPECT_EQ(head[0], 0.0);
    EXPECT_EQ(body[0], 0.0);
  }
  EXPECT_EQ(mlLookViewAction(1, 1818, nullptr), 1);  // not a look view: nothing changes
}

TEST_F(HeadMotion, TheSummedAccelerationsAreUsedOnceAndALongGapDoesNotStep) {
  mlVEHICLE m;
  level(&m, 0, 0, 0);
  m.accelerationSum[1] = 3 * 4.9;
  m.accelerationCount = 3;
  double offset[3] = {0, 0, 0}, tilt[3] = {0, 0, 0};
  const double head[3] = {0, 0, 0};
  mlHeadMotion(offset, tilt, &m, head, nullptr);
  EXPECT_EQ(m.accelerationCount, 0);
  EXPECT_EQ(m.accelerationSum[1], 0.0);
  // Eleven seconds later: no steps at all, the head stays where it was.
  gameloopTime += 11000;
  m.acceleration[1] = 30.0;
  mlHeadMotion(offset, tilt, &m, head, nullptr);
  EXPECT_NEAR(offset[1], 0.0, 1e-9);
  // A clock that goes back does not step either; nor does a missing vehicle touch the outputs.
  gameloopTime -= 500;
  mlHeadMotion(offset, tilt, &m, head, nullptr);
  EXPECT_NEAR(offset[1], 0.0, 1e-9);
  offset[1] = 7.0;
  EXPECT_EQ(mlHeadMotion(offset, tilt, nullptr, head, nullptr), 0);
  EXPECT_EQ(offset[1], 7.0);
  // Non-finite accelerations leave the head at rest.
  m.acceleration[0] = NAN;
  gameloopTime += 100;
  mlHeadMotion(offset, tilt, &m, head, nullptr);
  EXPECT_TRUE(std::isfinite(offset[0]) && std::isfinite(offset[1]) && std::isfinite(offset[2]));
}

TEST_F(HeadMotion, ThePersonaTurnsTheEyeJointsWithTheLookView) {
  TestVehicle& v = vehicleWithEye(VEH_TYPE_GROUND);
  persEnterVehicle(asVehicle(&v), 0);
  persPersonaState& s = *persGetPersonaState();
  ASSERT_NE(s.eyeNode, nullptr);
  level(v.physics.get(), 0, 0, 0);
  engConfig.fieldOfView = 90.0f;
  mlLookViewAction(1, 1798, nullptr);  // look right: the head turns 90 degrees, the body not at all
  for (int i = 0; i < 50; i++) {
    gameloopTime += 20;
    persPersonaUpdate();
  }
  const OBDOF* eye = static_cast<const OBDOF*>(s.eyeNode->dof);
  const OBDOF* turn = static_cast<const OBDOF*>(s.headTurnNode->dof);
  const OBDOF* head = static_cast<const OBDOF*>(s.headNode->dof);
  for (const OBDOF* d : {eye, turn, head}) EXPECT_TRUE(d->flags & OBDOF_DIRECT);
  // The smoothed head turn has reached the view: the head-turn joint is a quarter turn about z;
  // the body turn of the eye joint stays 0.
  EXPECT_NEAR(turn->directMatrix.e[0], 0.0, 1e-3);
  EXPECT_NEAR(std::fabs(turn->directMatrix.e[1]), 1.0, 1e-3);
  EXPECT_NEAR(eye->directMatrix.e[0], 1.0, 1e-6);
}

}  // namespace
