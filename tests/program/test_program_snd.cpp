// The program offline with sound on the null device: start-up opens the device, the offline
// screen's "Play" sounds the interface click, and the program quits cleanly.
#include <gtest/gtest.h>

#include <string>

#include "program_support.h"

namespace {

using namespace qx3prog;

TEST_F(Program, OfflinePlayClicks)
{
    QX3_NEEDS_X();
    const int width = 640, height = 480;
    Child child;
    ASSERT_TRUE(child.start({QX3_PROGRAM, "-window", "1", "-width", std::to_string(width), "-height",
                             std::to_string(height)},
                            env));
    std::string window = startOffline(child);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    EXPECT_NE(child.text.find("sn: sound on with"), std::string::npos) << child.text;

    // The offline screen's "Play" button (200 x 40 at (412, 420) from the bottom of the design
    // screen) plays the click as it closes the menu.
    for (int i = 0; i < 10 && child.text.find("ui/sounds/click.wav loaded") == std::string::npos; ++i) {
        clickDesign(window, width, height, 512, 768 - (420 + 20));
        child.waitFor("ui/sounds/click.wav loaded", 10);
    }
    EXPECT_NE(child.text.find("snd: ui/sounds/click.wav loaded"), std::string::npos) << child.text;

    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
