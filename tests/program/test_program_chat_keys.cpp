// The chat line in the world, offline, under a fast typist's hands: Return opens it, every letter
// typed reaches it in the order typed however close together the keys come (a few milliseconds
// apart, or all of them between two frames), Return sends it, and the vehicle's keys work again
// once it is closed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "program_support.h"

namespace {

using namespace qx3prog;

// xdotool's key arguments that press and release each letter of `text` (lower case letters,
// digits, spaces and commas) one after the other with no pause between them; rolled over, each key
// goes down before the one before it comes up (a doubled letter waits for its own release).
std::string burstOf(const std::string& text, bool rolledOver = false)
{
    std::string keys, held;
    for (char c : text) {
        const std::string name = c == ' ' ? "space" : c == ',' ? "comma" : std::string(1, c);
        if (!rolledOver) {
            keys += " keydown " + name + " keyup " + name;
            continue;
        }
        if (held == name)
            keys += " keyup " + held, held.clear();
        keys += " keydown " + name;
        if (!held.empty())
            keys += " keyup " + held;
        held = name;
    }
    return held.empty() ? keys : keys + " keyup " + held;
}

TEST_F(Program, EveryLetterAFastTypistTypesInTheWorldReachesTheChatLineInOrder)
{
    QX3_NEEDS_X();
    Child child;
    const std::string window = spawnedOffline(child, env, kSpawnTank, "[hud] shown in play");
    ASSERT_FALSE(window.empty());

    struct Case {
        const char* how;
        std::string keys;  // xdotool's commands after the window is focused
        std::string said;
    };
    // Return, the line and Return in one go, as a typist's hands give them: a few milliseconds
    // between the keys, or every key, the sending Return too, between two frames of the game.
    // (xdotool's "type" takes every argument after it as text: its sending Return is a call of
    // its own.)
    const std::string typed = "Well, all tanks: hold fire at 300 yards!";
    const std::string burst = "wheel left, go go 2 sweet";
    const Case cases[] = {
        {"typed 5 ms apart", " key --clearmodifiers Return type --delay 5 '" + typed + "' 2>/dev/null; xdotool key Return",
         typed},
        {"pressed and released with no pause", " key Return" + burstOf(burst) + " key Return", burst},
        {"rolled over", " key Return" + burstOf(burst, true) + " key Return", burst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const size_t from = child.text.size();
        run("xdotool windowfocus --sync " + window + c.keys + " 2>/dev/null");
        EXPECT_TRUE(child.waitFor(saidLine(c.said), 60, from))
            << "the lines sent: " << linesSaid(child.text, from) << "\n" << child.text.substr(from);
        // The letters typed went to the chat line alone: the tank's gas (W) never saw them.
        EXPECT_EQ(child.text.find("[persona] gas in neutral", from), std::string::npos) << child.text.substr(from);
    }

    // A letter held on the open line types it again and again, as the keyboard repeats it.
    const size_t held = child.text.size();
    run("xdotool windowfocus --sync " + window +
        " key --clearmodifiers Return sleep 0.5 keydown x sleep 1.5 keyup x key Return 2>/dev/null");
    const std::string heldKey = "[chat] the player says \"xxx";
    EXPECT_TRUE(child.waitFor(heldKey, 60, held)) << "the lines sent: " << linesSaid(child.text, held);

    std::printf("[ the lines sent: %s]\n", linesSaid(child.text, 0).c_str());

    // The line closed, the tank's keys are the tank's again: W held is the gas.
    const size_t closed = child.text.size();
    EXPECT_TRUE(holdUntil(child, window, "w", "[persona] gas in neutral")) << child.text.substr(closed);

    child.waitFor("\x01", 0);
    expectNoFaults(child);
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
