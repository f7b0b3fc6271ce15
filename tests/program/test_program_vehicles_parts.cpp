// The player's vehicle as a person meets it: the exit key's question, and the end of the program
// with a vehicle still in the world.
#include <cstdio>
#include <string>

#include "program_support.h"

namespace {

using namespace qx3prog;

constexpr int kPartsWidth = 640, kPartsHeight = 480;

// The offline tank: the exit key (left Ctrl+E) asks whether to leave; the program's end with the
// tank still in the world frees the vehicles first (their effects, collision spaces and sounds
// before the effects, the physics world and the sound device go), and the program ends cleanly.
TEST_F(Program, TheExitKeyAsksAndTheProgramsEndFreesTheVehiclesFirst)
{
    QX3_NEEDS_X();
    Child child;
    const std::string window = startOfflineWindow(child, env, kPartsWidth, kPartsHeight);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    ASSERT_TRUE(spawnOffline(child, window, kPartsWidth, kPartsHeight, kSpawnTank)) << child.text;
    ASSERT_TRUE(child.waitFor("[vehcomm] own vehicle", 120)) << child.text;
    const size_t inWorld = child.text.find("[vehcomm] own vehicle");
    ASSERT_TRUE(child.waitFor("[mlUpdateVehicle]", 120, inWorld)) << "the tank is never stepped\n"
                                                                   << child.text.substr(inWorld);

    const size_t from = child.text.size();
    bool asked = false;
    for (int i = 0; i < 10 && !asked; ++i) {
        run("xdotool windowfocus --sync " + window + " key ctrl+e 2>/dev/null");
        asked = child.waitFor("[exitvehicle] asked", 2, from);
    }
    EXPECT_TRUE(asked) << "the exit key opened no question\n" << child.text.substr(from);

    ASSERT_TRUE(quitProgram(child, window)) << child.text.substr(from);
    const std::string freed = "[vehmainShutdown] ";
    ASSERT_TRUE(child.waitFor(freed, 60, from)) << "the vehicles are not freed at the end\n" << child.text.substr(from);
    const size_t at = child.text.find(freed, from);
    int count = 0;
    ASSERT_EQ(std::sscanf(child.text.c_str() + at + freed.size(), "%d vehicles freed", &count), 1)
        << child.text.substr(at, 80);
    EXPECT_GE(count, 1) << "the tank was in the world";
    EXPECT_LT(child.text.find("QX3OL Quit", from), at) << "freed after the quit request";
    EXPECT_EQ(child.waitExit(120), 0) << "the program did not end cleanly\n" << child.text.substr(at);
}

}  // namespace
