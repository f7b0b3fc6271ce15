// The chat window of the running program against the loopback test host: online, once the persona
// screen is up the chat window is open; Return puts the keys on its entry line, a typed line and
// Return send it to the chat host, and the host's answer appears as a new row of the window's
// list in the window's picture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "program_support.h"

namespace {

using namespace qx3prog;

// Pixels of the rectangle whose three channels are all above `level` (the chat rows' light text
// on the window's dark blue).
int brightPixels(const Picture& p, int x0, int y0, int x1, int y1, int level = 150)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* c = p.at(x, y);
            n += c[0] > level && c[1] > level && c[2] > level;
        }
    return n;
}

TEST_F(Program, ChatLineTypedOnlineReachesTheHostAndItsAnswerAppears)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";

    const int width = 640, height = 480;
    Child host, child;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startOnline(host, child, env, home.path() + "/config", {{}, true, width, height}, &window));
    // The persona screen has come with the chat window open; the host's greeting is its first row.
    ASSERT_TRUE(host.waitFor("chat preferences", 60)) << host.text;
    // The host's news, who entry and filtered line reached a client that took them whole.
    EXPECT_TRUE(host.waitFor("[testhost] chat feed sent", 30)) << host.text;

    // The chat list (460 x 152 at (8, 36) of the 1024 x 768 design screen, from the bottom), once
    // the feed's rows are drawn in it: two pictures a second apart agree there.
    const int x0 = 8 * width / 1024, x1 = 468 * width / 1024;
    const int y0 = height - 188 * height / 768, y1 = height - 36 * height / 768;
    Picture before;
    EXPECT_TRUE(grabSettled(child, window, before, x0, y0, x1, y1, 60)) << "the chat list kept changing";
    ASSERT_EQ(before.width, width);
    keepOnFailure(before, home.path(), "chat-before.ppm");
    const int brightBefore = brightPixels(before, x0, y0, x1, y1);

    // Return gives the entry line the keys; the typed line goes out on the second Return.
    const std::string said = "hello from the front";
    std::string cut;
    ASSERT_TRUE(sayInChat(host, window, said, &cut)) << host.text << child.text;
    EXPECT_EQ(cut, "") << "lines cut short at the host";
    // Exactly the typed text, once (no partial or doubled sends).
    EXPECT_EQ(host.text.find("chat line \"" + said + "\""), host.text.rfind("chat line \"" + said + "\""))
        << host.text;

    // The host's answer ("Heard: ...", from Leader) is drawn as a new row: more light text in the list.
    Picture after;
    grabUntil(child, window, after,
              [&](const Picture& p) { return brightPixels(p, x0, y0, x1, y1) > brightBefore + 40; }, 60);
    ASSERT_EQ(after.width, width);
    const int brightAfter = brightPixels(after, x0, y0, x1, y1);
    EXPECT_GT(brightAfter, brightBefore + 40) << "the host's answer adds a row of text to the chat list";
    EXPECT_GT(after.colours(0, 0, width, height), 4);
    keepOnFailure(after, home.path(), "chat-after.ppm");

    child.waitFor("\x01", 0);
    EXPECT_EQ(child.text.find("NETWORK ERROR"), std::string::npos) << child.text;
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
