// The program started offline over the demo data loads the infantry data at the world's start-up:
// the trooper data with its weapon files and the visible loadouts of the demo soldier types.
#include <gtest/gtest.h>

#include <string>

#include "program_support.h"

using namespace qx3prog;

namespace {

TEST_F(Program, OfflineStartLoadsTheDemoInfantryData) {
    QX3_NEEDS_X();
    Child child;
    ASSERT_TRUE(child.start({QX3_PROGRAM, "-window", "1", "-width", "640", "-height", "480"}, env));
    const std::string window = startOffline(child);
    ASSERT_FALSE(window.empty()) << child.text;
    // The infantry data loads last, after the loading screen has gone.
    ASSERT_TRUE(child.waitFor("visible loadouts", 600)) << child.text;
    EXPECT_NE(child.text.find("[fpFPSLoadData] vehicles\\ground\\groundman\\fpsData.txt: "), std::string::npos)
        << child.text;
    EXPECT_NE(child.text.find("11 weapon files named"), std::string::npos) << child.text;
    EXPECT_NE(child.text.find("visloadouts.xml: read, 2 visible loadouts"), std::string::npos) << child.text;
    for (const char* complaint : {"fpsData.txt cannot be read", "[fpFPSLoadWeaponFile]", "[fpFPSSetWeaponType]"})
        EXPECT_EQ(child.text.find(complaint), std::string::npos) << complaint << "\n" << child.text;
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
