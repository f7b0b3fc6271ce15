// The vehicle manager over the program's own physics model (no test model in between): a spawned
// tank steps, its state leaves only after the first three counts, and a forced exit returns to the
// menus 4000 ms later.
#include <vector>

#include "ml/ml.h"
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

}  // namespace
