// The program started offline over the demo data loads the demo vehicle database during the
// world's start-up, without a complaint from the vehicle type or weapon table readers.
#include <gtest/gtest.h>

#include <string>

#include "program_support.h"

using namespace qx3prog;

namespace {

TEST_F(Program, OfflineStartLoadsTheDemoVehicleTypes) {
    QX3_NEEDS_X();
    Child child;
    ASSERT_TRUE(child.start({QX3_PROGRAM, "-window", "1", "-width", "640", "-height", "480"}, env));
    const std::string window = startOffline(child);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    EXPECT_NE(child.text.find("[vehmainInit] 10 vehicle types"), std::string::npos) << child.text;
    for (const char* complaint : {"[vehLoadTypes]", "[vehExpandTypes]", "[weapLoadWeaponLists]"})
        EXPECT_EQ(child.text.find(complaint), std::string::npos) << complaint << "\n" << child.text;
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
