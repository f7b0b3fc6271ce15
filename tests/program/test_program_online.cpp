// The program online against the loopback test host: tools/testhost runs the authentication
// server, the game host and the chat host on 127.0.0.1; the launcher, pointed at the
// authentication server by its "launcher.authserver" setting, logs in with a typed name and
// password on "Play online"; the game connects to the game host and its chat host behind the
// loading screen and then shows the persona screen, where the player chooses a persona that the
// game host confirms, and the host's other players are seen moving.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "program_support.h"

namespace {

using namespace qx3prog;

TEST_F(Program, PlayOnlineReachesTheGameHostAndTheChatHostAndChoosesAPersona)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";

    Child host;
    const int authPort = startTestHost(host);
    ASSERT_GT(authPort, 0) << host.text;
    ASSERT_TRUE(writeSettings(home.path() + "/config", authPort));

    Child child;
    ASSERT_TRUE(child.start({QX3_PROGRAM, "-window", "1", "-width", "640", "-height", "480"}, env));

    ASSERT_TRUE(loginOnline(child, host)) << host.text << child.text;

    // The game starts with the reply's server and logs in to the game host, then to its chat host.
    ASSERT_TRUE(child.waitFor("QX3OL Started", 120)) << child.text;
    ASSERT_TRUE(host.waitFor("game login", 300)) << host.text << child.text;
    ASSERT_TRUE(host.waitFor("chat login", 300)) << host.text << child.text;
    const std::string window = waitForWindow(child, "^QX3OL$");
    ASSERT_FALSE(window.empty()) << child.text;

    // The loading screen is up while the start-up goes on past the logins: a drawn picture,
    // not a cleared window.
    // (The window is there from the splash on, so the picture is taken within moments of the
    // chat login; the checks stand only when the start-up had not finished around the grab.)
    // The splash and the intro come first: the picture is taken again until the loading layout
    // shows or the start-up is over.
    Picture loading;
    bool grabbed = false;
    for (int i = 0; i < 40 && !grabbed; ++i) {
        child.waitFor("\x01", 0);  // reads what the program printed so far
        const bool loadingBefore = child.text.find("[loading] finished") == std::string::npos;
        ASSERT_TRUE(grabWindow(window, loading));
        child.waitFor("\x01", 0);
        if (!loadingBefore || child.text.find("[loading] finished") != std::string::npos)
            break;
        grabbed = loading.mean(2, 0, 0, loading.width, loading.height) >
                  loading.mean(0, 0, 0, loading.width, loading.height) + 30;
        if (!grabbed)
            usleep(250000);
    }
    if (grabbed) {
        EXPECT_EQ(loading.width, 640);
        EXPECT_GT(loading.colours(0, 0, loading.width, loading.height), 4);
        keepOnFailure(loading, home.path(), "online-loading.ppm");
    } else {
        std::printf("note: the start-up finished before the loading screen was grabbed\n");
    }
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;

    // Online the first screen is the persona screen, filled from the host's persona list.
    child.waitFor("QX3OL Quit", 3);
    EXPECT_EQ(child.text.find("NETWORK ERROR"), std::string::npos) << child.text;
    EXPECT_EQ(child.text.find("does not parse"), std::string::npos) << child.text;
    Picture persona;
    ASSERT_TRUE(grabWindow(window, persona));
    EXPECT_EQ(persona.width, 640);
    EXPECT_GT(persona.colours(0, 0, persona.width, persona.height), 4);
    // The persona list (500 x 400 at (262, 200) of the 1024 x 768 design screen, from the bottom)
    // holds rows of light text on the black page.
    EXPECT_GT(persona.colours(164, 480 - 600 * 480 / 768, 476, 480 - 200 * 480 / 768), 1);
    keepOnFailure(persona, home.path(), "online-persona.ppm");

    // The chat host learned the player's chat preferences once, after the chat login.
    EXPECT_TRUE(host.waitFor("chat preferences", 30)) << host.text;
    host.waitFor("\x01", 2);  // whatever else came meanwhile
    size_t preferences = 0;
    for (size_t at = host.text.find("chat preferences"); at != std::string::npos;
         at = host.text.find("chat preferences", at + 1))
        ++preferences;
    EXPECT_EQ(preferences, 1u) << host.text;

    // Its refresh button (200 x 36 at (412, 110) of the design screen) asks the game host for the
    // persona list again, which the host answers.
    const int x = 320, y = 480 - (110 + 18) * 480 / 768;
    for (int i = 0; i < 10 && !host.waitFor("map request 1", 2); ++i)
        run("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
            " sleep 0.3 click 1 2>/dev/null");
    EXPECT_NE(host.text.find("map request 1"), std::string::npos) << host.text;

    // The first persona row (at the top of the list, 168 from the top of the design screen) is
    // chosen; the game host confirms it.
    for (int i = 0; i < 10 && !host.waitFor("persona 1001 chosen", 3); ++i)
        clickDesign(window, 640, 480, 512, 180);
    ASSERT_NE(host.text.find("persona 1001 chosen"), std::string::npos) << host.text << child.text;
    EXPECT_TRUE(child.waitFor("[client] persona 1001 confirmed by the game host", 20)) << child.text;

    // The host's other players reach the persona screen already: its two soldiers appear in the
    // client's log with their names and are seen walking.
    EXPECT_TRUE(child.waitFor("[comm] remote vehicle 9001 \"Baker\" of type", 60)) << child.text;
    EXPECT_TRUE(child.waitFor("[comm] remote vehicle 9001 moved", 60)) << child.text;
    Picture chosen;
    ASSERT_TRUE(grabWindow(window, chosen));
    EXPECT_GT(chosen.colours(0, 0, chosen.width, chosen.height), 4);
    keepOnFailure(chosen, home.path(), "online-persona-chosen.ppm");
    EXPECT_EQ(child.text.find("NETWORK ERROR"), std::string::npos) << child.text;

    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
