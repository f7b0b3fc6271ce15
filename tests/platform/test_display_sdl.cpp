// The SDL-backed display provider, on whatever display server the tests run under.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/display/display.h"

// Asks the display provider for its displays and for the modes of the first one, and skips when
// the environment names no display server.
TEST(SdlDisplays, ListsAtLeastOneDisplayWithModesWhenAServerIsThere)
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        GTEST_SKIP() << "no display server";
    DisplayProvider& provider = displayProvider();
    int count = provider.displayCount();
    ASSERT_GE(count, 1);
    EXPECT_EQ(provider.openGLDisplayMask(0), 1u);
    std::vector<DisplayModeInfo> modes;
    ASSERT_TRUE(provider.displayModes(0, modes));
    ASSERT_FALSE(modes.empty());
    EXPECT_GT(modes[0].width, 0);
    EXPECT_GT(modes[0].height, 0);
    // Valid indexes run from 0 to count - 1, so both neighbours of that range are refused.
    EXPECT_FALSE(provider.displayModes(count, modes));
    EXPECT_FALSE(provider.displayModes(-1, modes));
}
