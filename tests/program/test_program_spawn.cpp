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

// The vehicle's own controls: the engine's slots get the type's category and files.
void expectKeymaps(Child& child, const std::string& typeId, const std::string& category) {
    const std::string line = "[qx3LoadVehicleKeymaps] " + typeId + ": key maps of " + category;
    EXPECT_TRUE(child.waitFor(line, 60)) << child.text;
}

TEST_F(Program, TheOfflineScreenSpawnsTheTankAndTheRifleman) {
    QX3_NEEDS_X();
    const struct {
        int vehicle;
        const char *typeId, *category;
    } cases[] = {{kSpawnTank, "Warden_Mk1", "tank"}, {kSpawnRifleman, "UK_Rifleman", "infantry"}};
    for (const auto& c : cases) {
        Child child;
        const std::string window = startAndSpawn(child, env, c.vehicle, c.typeId);
        ASSERT_FALSE(window.empty()) << child.text;
        expectKeymaps(child, c.typeId, c.category);
        ASSERT_TRUE(quitProgram(child, window)) << child.text;
        EXPECT_EQ(child.waitExit(60), 0) << child.text;
    }
}

}  // namespace
