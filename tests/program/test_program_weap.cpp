// The program started offline over the demo data loads the demo weapon tables, ammunition and
// weapon types and the drag table, and quits cleanly.
#include <gtest/gtest.h>

#include <string>

#include "program_support.h"

using namespace qx3prog;

namespace {

TEST_F(Program, OfflineStartLoadsTheDemoWeapons) {
    QX3_NEEDS_X();
    Child child;
    ASSERT_TRUE(child.start({QX3_PROGRAM, "-window", "1", "-width", "640", "-height", "480"}, env));
    const std::string window = startOffline(child);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    for (const char* line : {"[weapon tables] 14 weapons, 7 spawn lists", "[weapLoadAmmoTypes] 9 ammunition types",
                             "[weapLoadWeapons] 8 weapon types"})
        EXPECT_NE(child.text.find(line), std::string::npos) << line << "\n" << child.text;
    for (const char* complaint : {"is missing", "skipped", "did not load"})
        EXPECT_EQ(child.text.find(complaint), std::string::npos) << complaint << "\n" << child.text;
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
