// The vehicle manager over the program's own physics model (no test model in between): a spawned
// tank steps, its state leaves only after the first three counts, and a forced exit returns to the
// menus 4000 ms later.
#include <cmath>
#include <vector>

#include "ml/ml.h"
#include "ob/ob.h"
#include "pers/pers.h"
#include "rn/rn.h"
#include "ml/mlrecords.h"
#include "ml/mlstep.h"
#include "vehfixture.h"

namespace {

using namespace vehtest;

std::vector<int> gSentBits;

class RealPhysics : public Manager {
 protected:
  void SetUp() override {
    // As the program's start-up does: the model runs on the game clock.
    mlSetClockSource([] { return uint32_t(gameloopTime); });
    vehSetPhysicsOps(mlPhysicsOps());
    gSentBits.clear();
    vehSetOwnStateSender([](const uint8_t*, int bits) { gSentBits.push_back(bits); });
    vehResetOwnStateClock();
  }
  void TearDown() override {
    vehSetOwnStateSender(nullptr);
    mlSetClockSource(nullptr);
  }
};

TEST_F(RealPhysics, ASpawnedTankStepsSendsAfterThreeCountsAndLeavesAfterAForcedExit) {
  mlSetSpawnPosition(1, 1000.0, 2000.0, 150.0);
  vehVehicle* v = own("Warden_Mk1");
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->ml, nullptr) << "the tank's vehicle file makes its physics model";
  const int firstStep = v->ml->lastStepTime;
  // A second of frames: the model steps by the game clock.
  for (int i = 0; i < 100; ++i) {
    gameloopTime += 10;
    vehmainUpdate();
  }
  EXPECT_NE(v->ml->lastStepTime, firstStep);
  EXPECT_GT(v->ml->stepCount, 0);
  // The own state: the ticks of the first 116 ms gaps only count; the fourth sends.
  vehResetOwnStateClock();
  vehPositionUpdateTick(nullptr);  // starts the clock
  for (int send = 1; send <= 4; ++send) {
    gameloopTime += 116;
    vehmainUpdate();
    vehPositionUpdateTick(nullptr);
    EXPECT_EQ(gSentBits.size(), send <= 3 ? 0u : 1u) << send;
  }
  ASSERT_EQ(gSentBits.size(), 1u);
  EXPECT_GT(gSentBits[0], 0);
  // The server ends the player's stay: 4000 ms later every vehicle is gone.
  remote(77, "Falke_A");
  const int32_t exit = gameloopTime;
  vehmainDespawn(1);
  gameloopTime = exit + 4000;
  vehmainUpdate();
  EXPECT_EQ(vehmainVehicleCount(), 2);
  gameloopTime = exit + 4001;
  vehmainUpdate();
  EXPECT_EQ(vehmainVehicleCount(), 0);
}

// A tank facing east (compass 90 degrees, the body's yaw counted anticlockwise): the model the
// manager draws, the driver's eye and the own-state heading all point along the body's forward
// axis, and the state sends the heading clockwise from north.
TEST_F(RealPhysics, AtHeadingNinetyTheDrawnModelTheCrewEyeAndTheSentHeadingFaceEast) {
  mlSetSpawnPosition(1, 1000.0, 2000.0, 150.0);
  vehVehicle* v = own("Warden_Mk1");
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->ml, nullptr);
  ASSERT_TRUE(v->model && v->model->root);
  const double kHalfPi = 1.5707963267948966;
  v->ml->attitude = {0, 0, -kHalfPi};
  mlExportPose(v->ml);
  gameloopTime += 20;
  vehmainUpdate();
  // The body's forward axis (its y) in the world: east.
  const float* b = v->ml->bodyMatrix;
  EXPECT_NEAR(b[4], 1, 0.02);
  EXPECT_NEAR(b[5], 0, 0.02);
  // The drawn model's forward axis (the image of its y axis, the matrix's second row).
  const float* drawn = v->model->root->matrix.e;
  EXPECT_NEAR(drawn[4], 1, 0.02) << "the model faces east";
  EXPECT_NEAR(drawn[5], 0, 0.02);
  // The own state's heading, clockwise from north.
  EXPECT_NEAR(v->targetAttitude[2], kHalfPi, 0.02);
  // The driver's eye looks east, level (the camera's view axis is its rotation's third column).
  persEnterVehicle(v, 1);
  piVECTOR eye, angles;
  persComputeEyeView(&eye, &angles);
  const float a[3] = {angles.x, angles.y, angles.z};
  piMATRIX camera;
  obMatrixIdentity(&camera);
  rnBuildRotation(&camera, a);
  EXPECT_NEAR(camera.m[0][2], 1, 0.02) << "the crew eye looks east";
  EXPECT_NEAR(camera.m[1][2], 0, 0.02);
  EXPECT_NEAR(camera.m[2][2], 0, 0.05) << "level";
  // Its up: the drawing frame's vertical axis points down.
  EXPECT_LT(camera.m[2][1], -0.9);
  persEnterVehicle(nullptr, 0);
}

// The driver's eye pitches and banks with the tank: on a slope, banked or both, whichever way it
// faces, the eye looks along the drawn model's forward axis, its up the model's up (the drawing
// frame's third axis points down). A crew eye's frame, turned over by its second axis alone, once
// made the eye look down as the nose rose.
TEST_F(RealPhysics, TheCrewEyeLooksAlongTheDrawnModelWhenItPitchesAndBanks) {
  mlSetSpawnPosition(1, 1000.0, 2000.0, 150.0);
  vehVehicle* v = own("Warden_Mk1");
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->ml, nullptr);
  ASSERT_TRUE(v->model && v->model->root);
  const struct {
    double bank, pitch, yaw;
  } cases[] = {{0, 0.35, 0}, {0, -0.35, 0}, {0.3, 0, 0}, {0.3, 0.35, 0}, {-0.3, -0.35, -1.2}, {0.2, 0.5, 2.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "bank " << c.bank << ", pitch " << c.pitch << ", yaw " << c.yaw);
    v->ml->attitude = {c.bank, c.pitch, c.yaw};
    mlExportPose(v->ml);
    gameloopTime += 20;
    vehmainUpdate();
    const float* drawn = v->model->root->matrix.e;
    persEnterVehicle(v, 1);
    piVECTOR eye, angles;
    persComputeEyeView(&eye, &angles);
    const float a[3] = {angles.x, angles.y, angles.z};
    piMATRIX camera;
    obMatrixIdentity(&camera);
    rnBuildRotation(&camera, a);
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(camera.m[k][2], drawn[4 + k], 0.02) << "view axis " << k;
      EXPECT_NEAR(camera.m[k][1], -drawn[8 + k], 0.02) << "up axis " << k;
    }
    persEnterVehicle(nullptr, 0);
  }
}

}  // namespace
