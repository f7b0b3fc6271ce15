// The demo world's grass: its world list registers the grass holder model, and loading the window
// around the offline start point hands the holders placed ahead of it to the grass module.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/core/file.h"
#include "app/gameloop.h"
#include "app/worldlist.h"
#include "ob/ob.h"
#include "sky/sky.h"
#include "support/data_dir.h"
#include "support/uplinks_env.h"
#include "trn/trn.h"
#include "trn/trnint.h"
#include "trn/trn_fixture.h"

TEST(DemoGrass, TheStartCellHandsItsGrassHoldersToTheGrassModule)
{
  // The world list's lamp is made on the graphics layer: the list loads on a window's GL context.
  if (std::string why = trntest::openDrawingWindow(); !why.empty())
    GTEST_SKIP() << why;
  qx3test::DataDir dir;
  std::error_code ec;
  std::filesystem::copy(qx3test::demoDataRoot(), dir.path(),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                        ec);
  ASSERT_FALSE(ec) << ec.message();
  obStoreInit();
  obLightInit();
  obDrawFree();
  ASSERT_EQ(obDrawInit(), 1);  // the ground's texture layers
  ASSERT_EQ(parseWorLoad("trelkWor.csv", trnWorldScriptCommands), 1);
  EXPECT_EQ(obMgrInstanceCount("grasspatch1"), 0);
  grassBuildField(70, 10, 10);  // field 1: the holders' field

  trnSetViewerPosition(0, 0);
  ASSERT_EQ(trnInitWindow("demo", 3.5f, 50.25f), 1);
  for (int frame = 0; frame < 400 && !(trnGetSlot(0)->loaded && trnWindowComplete()); ++frame)
    trnRunCellLoader();
  ASSERT_EQ(trnGetSlot(0)->loaded, 1);
  EXPECT_EQ(obMgrInstanceCount("grasspatch1"), 14);
  int pending = 0;
  const int fitted = grassHolderCount(&pending);
  EXPECT_EQ(fitted + pending, 14);

  // The terrain's update fits one holder a frame that has a 100 ms tick, onto the demo ground.
  for (int frame = 0; frame < 14; ++frame) {
    gameloopPeriodTicks[GAMELOOP_PERIOD_100] = 1;
    grassUpdate();
  }
  gameloopPeriodTicks[GAMELOOP_PERIOD_100] = 0;
  EXPECT_EQ(grassHolderCount(&pending), 14);
  EXPECT_EQ(pending, 0);

  // Removing the cell's placed objects lets go of their holders.
  for (int slot = 0; slot < TRN_SLOTS; ++slot)
    if (TRN_CELL* cell = trnGetSlot(slot); cell && cell->loaded)
      for (int i = 0; i < cell->objectCount; ++i)
        trnRemoveCellObjectByRecord(cell, i, slot);
  EXPECT_EQ(grassHolderCount(&pending), 0);
  EXPECT_EQ(pending, 0);

  trnSetViewerPosition(0, 0);
  trnInitWindow("demo", 0, 0);
  worldUnload();  // the terrain, and the objects the world list placed
  obFlushDeferred();
  grassFree();
  obMgrReset();
  obDrawFree();
  obLightFree();
  ddpDestroyWnd();
}
