// A spawn that comes while the start-up still holds the terrain window's build (the offline
// screen clicked before its second frame): the placement needs the cells at its point.
#include <gtest/gtest.h>

#include <string>

#include "memmac/mem.h"
#include "ml/ml.h"
#include "ml/mlphys.h"
#include "ml/mlrecords.h"
#include "ml/mlstep.h"
#include "ml_ground.h"
#include "trn/trn_fixture.h"

using namespace trntest;

TEST_F(WindowTest, ASpawnWhileTheWindowBuildIsHeldLoadsTheCellsAtItsPoint)
{
  trnHoldWindowBuild();
  start(3.5 * kCell, 3.5 * kCell);
  mlSetGroundProbe(mltest::flatGround);
  auto* v = static_cast<mlVEHICLE*>(memAlloc(int(sizeof(mlVEHICLE))));
  mlInitVehicle(v);
  mlSetSpawnPosition(1, 5.5 * kCell, 5.5 * kCell, 0);
  testing::internal::CaptureStdout();
  const int failed = mlPlaceVehicle(v);
  const std::string log = testing::internal::GetCapturedStdout();
  mlSetSpawnObject(0, 0, -1, 1);
  mlSetGroundProbe(nullptr);
  mlReleaseVehicle(v);
  memFree(v);
  EXPECT_EQ(failed, 0) << log;
  EXPECT_FALSE(trnWindowBuildHeld());
  int16_t cx, cy;
  trnGetWindowCentre(&cx, &cy);
  EXPECT_EQ(cx, 5);
  EXPECT_EQ(cy, 5);
  EXPECT_NE(trnFindCell(5, 5), nullptr);
}
