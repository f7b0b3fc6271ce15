// Head motion: the snap look views, the head bob of the physics model, and the persona moving
// the head, head-turn and eye joints from them.
#include <cmath>

#include "app/core/cfg.h"
#include "ml/ml.h"
#include "ml/mlstep.h"
#include "ml/mlvars.h"
#include "pers_fixture.h"
#include "rn/rn.h"
#include "support/data_dir.h"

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
    persEnterVehicle(nullptr, 0);
    for (OBJECT* root : loaded_) obFreeTreeNodes(root);
    mlSetClockSource(nullptr);
    PersonaTest::TearDown();
  }
  qx3test::LooseDemoData demo_;
  std::vector<OBJECT*> loaded_;
  // A level vehicle model at rest with an acceleration (m/s^2, the model's axes).
  static void level(mlVEHICLE* m, double ax, double ay, double az) {
    *m = mlVEHICLE{};
    for (int i = 0; i < 16; i++) m->inverseBodyMatrix[i] = m->bodyMatrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    m->acceleration[0] = ax;
    m->acceleration[1] = ay;
    m->acceleration[2] = az;
  }
  // A demo vehicle's model with its joints numbered, entered at position 1, still and level.
  TestVehicle& enterDemo(const char* path) {
    OBJECT* root = fltLoadModel(path, 1.0f, 1);
    if (!root) return vehicleWithEye(VEH_TYPE_GROUND);
    obApplyDofText(root, mlControlNames(), ML_CONTROL_COUNT, 32);
    TestVehicle& v = *vehicles_.emplace_back(std::make_unique<TestVehicle>());
    v.type->Type = VEH_TYPE_GROUND;
    v.root = root;
    loaded_.push_back(root);
    level(v.physics.get(), 0, 0, 0);
    persEnterVehicle(asVehicle(&v), 0);
    engConfig.fieldOfView = 90.0f;
    persPersonaState& s = *persGetPersonaState();
    s.headShakeStart = gameloopTime - 100000;  // no shake from an earlier test rolls the view
    s.cameraShake = 0.0f;
    return v;
  }
  // Steps the persona for a second, then places the model still at the origin.
  static void settleView(TestVehicle& v) {
    for (int i = 0; i < 50; i++) {
      gameloopTime += 20;
      v.physics->modelClock = gameloopTime;
      persPersonaUpdate();
    }
    const float still[3] = {0, 0, 0};
    obSetTreePosition(v.root, still, still);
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

// The demo vehicles' crew joints turn the view the way the look views name: the camera's view
// axis, built from the eye view as the camera builds it, points along the view's yaw and pitch in
// the vehicle's frame (x right, y ahead, z up), also where the eye's body turn adds to the head's
// quarter turn.
TEST_F(HeadMotion, TheDemoCrewJointsTurnTheViewTheWayItIsNamed) {
  for (const char* path : {"vehicles\\ground\\tank\\warden.flt", "vehicles\\air\\fighter\\falke.flt"}) {
    SCOPED_TRACE(path);
    TestVehicle& v = enterDemo(path);
    ASSERT_NE(persGetPersonaState()->eyeNode, nullptr);
    struct Case {
      uint32_t code;
      double yaw, pitch;  // degrees: right and up positive
    } cases[] = {
        {1792, 0, 0}, {1798, 90, 0}, {1799, -90, 0}, {1796, 45, 0},
        {1800, 135, 0},   // back right: the head's 90 and the body's 45
        {1793, -135, 0},  // back: the other way round
        {1794, 0, 90},    // up: the head's 45 and the body's 45
        {1795, 0, -45},   // down
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.code);
      for (uint32_t code = 1792; code <= 1817; code++) mlLookViewAction(0, code, nullptr);
      mlLookViewAction(1, c.code, nullptr);
      settleView(v);
      piVECTOR eye, angles;
      persComputeEyeView(&eye, &angles);
      const float a[3] = {angles.x, angles.y, angles.z};
      piMATRIX camera;
      obMatrixIdentity(&camera);
      rnBuildRotation(&camera, a);
      // The drawing frame's vertical axis points down.
      const double y = c.yaw * kDeg, p = c.pitch * kDeg;
      const double want[3] = {std::sin(y) * std::cos(p), std::cos(y) * std::cos(p), -std::sin(p)};
      for (int k = 0; k < 3; k++) EXPECT_NEAR(camera.m[k][2], want[k], 0.02) << "axis " << k;
    }
  }
}

// The head lags behind the vehicle: the eye moves against a steady acceleration (the model's
// axes: x left, y ahead, z down).
TEST_F(HeadMotion, TheDemoCrewHeadMovesAgainstTheAcceleration) {
  TestVehicle& v = enterDemo("vehicles\\ground\\tank\\warden.flt");
  ASSERT_NE(persGetPersonaState()->eyeNode, nullptr);
  // Where the eye is in the vehicle's frame (x right, y ahead, z up).
  auto eyeAt = [&](const double acceleration[3], double out[3]) {
    for (int i = 0; i < 4; i++) {
      for (int k = 0; k < 3; k++) v.physics->acceleration[k] = acceleration[k];
      settleView(v);
    }
    piVECTOR eye;
    persComputeEyeView(&eye, nullptr);
    out[0] = -eye.x;
    out[1] = -eye.y;
    out[2] = eye.z;
  };
  const double still[3] = {0, 0, 0};
  double rest[3];
  eyeAt(still, rest);
  struct Case {
    double acceleration[3];
    double move[3];  // the direction the eye moves
  } cases[] = {
      {{0, 3, 0}, {0, -1, 0}},  // speeding up: back
      {{3, 0, 0}, {1, 0, 0}},   // to the left: right
      {{0, 0, 3}, {0, 0, 1}},   // falling away: up
  };
  for (const Case& c : cases) {
    double at[3];
    eyeAt(c.acceleration, at);
    for (int k = 0; k < 3; k++) {
      const double moved = at[k] - rest[k];
      if (c.move[k] != 0) EXPECT_GT(moved * c.move[k], 0.001) << "axis " << k;
      else EXPECT_NEAR(moved, 0.0, 1e-4) << "axis " << k;
    }
  }
}

}  // namespace
