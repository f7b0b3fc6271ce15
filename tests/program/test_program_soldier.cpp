// The offline rifleman: spawned from the offline screen, his soldier is set up from his loadout,
// and the keys of the infantry control set reach him: the reload key reloads his rifle. The
// third-person soldiers start from the demo data with every blend they name.
#include <gtest/gtest.h>

#include <string>

#include "program_support.h"

using namespace qx3prog;

namespace {

constexpr int kSoldierWidth = 640, kSoldierHeight = 480;

TEST_F(Program, TheOfflineRiflemanIsSetUpAndReloadsFromHisKey) {
    QX3_NEEDS_X();
    Child child;
    const std::string window = startOfflineWindow(child, env, kSoldierWidth, kSoldierHeight);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    ASSERT_TRUE(spawnOffline(child, window, kSoldierWidth, kSoldierHeight, kSpawnRifleman)) << child.text;
    ASSERT_TRUE(child.waitFor("[fpFPSLoadModels] soldier of kind 0 set up with weapon 6 in slot 0", 120)) << child.text;
    // The third-person soldiers started from the demo data: the skeleton's bones, every blend.
    EXPECT_NE(child.text.find("[gr2AnimInit] soldier skeleton of 54 bones"), std::string::npos) << child.text;
    EXPECT_EQ(child.text.find("ERROR loading blend"), std::string::npos) << child.text;
    // The reload key (r).
    for (int i = 0; i < 20 && !child.waitFor("[fpFPSStartReload] weapon 6 reloads", 0); ++i)
        run("xdotool windowfocus --sync " + window + " keydown r sleep 0.2 keyup r sleep 0.5 2>/dev/null");
    EXPECT_NE(child.text.find("[fpFPSStartReload] weapon 6 reloads"), std::string::npos) << child.text;
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
