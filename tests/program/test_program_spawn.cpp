// The offline screen's spawn choice: its buttons spawn the chosen vehicle type at the chosen
// town's spawn building, the game goes into play and the HUD comes up.
#include <gtest/gtest.h>

#include <string>

#include "program_support.h"

using namespace qx3prog;

namespace {

constexpr int kWidth = 640, kHeight = 480;

// Starts the program offline, spawns the vehicle from the offline screen and checks the logs of
// the spawn; the window, or "" after a failure.
std::string startAndSpawn(Child& child, const std::vector<std::string>& env, int vehicle, const char* typeId) {
    const std::string window = startOfflineWindow(child, env, kWidth, kHeight);
    EXPECT_FALSE(window.empty()) << child.text;
    if (window.empty() || !child.waitFor("[loading] finished", 600)) return "";
    EXPECT_TRUE(spawnOffline(child, window, kWidth, kHeight, vehicle)) << child.text;
    // The script names the type and the town; the game object finds the town's spawn building.
    EXPECT_NE(child.text.find(std::string("[spawn] ") + typeId + " at Ashford"), std::string::npos) << child.text;
    const std::string at = "[spawn] vehicle type " + std::to_string(vehicle) + " at spawn object 20 of cell ";
    EXPECT_NE(child.text.find(at), std::string::npos) << child.text;
    return window;
}

TEST_F(Program, TheOfflineScreenSpawnsTheTankAndTheRifleman) {
    QX3_NEEDS_X();
    for (const auto& [vehicle, typeId] : {std::pair<int, const char*>{kSpawnTank, "Warden_Mk1"},
                                         {kSpawnRifleman, "UK_Rifleman"}}) {
        Child child;
        const std::string window = startAndSpawn(child, env, vehicle, typeId);
        ASSERT_FALSE(window.empty()) << child.text;
        ASSERT_TRUE(quitProgram(child, window)) << child.text;
        EXPECT_EQ(child.waitExit(60), 0) << child.text;
    }
}

}  // namespace
