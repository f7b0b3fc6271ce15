// No screen traps the player: every screen change a person can make (the map opened and closed
// from the start view and from a vehicle, the outside view several times, leaving and entering
// again, the settings, a lesson, the mission results, a lost game host) leaves a cursor that
// answers, or keys that answer, and a way back. Each step is a click or a key held as a person
// holds it, repeated until the program logs its effect; after it the test checks the effect of
// the next step, which only a working cursor or key can bring about.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_support.h"

// A namespace of its own: the program tests build in batches of files.
namespace noscreentraps {

using namespace qx3prog;

constexpr int kScreensWidth = 800, kScreensHeight = 600;

// Points of the 1024 x 768 design screen, counted from its top-left corner.
struct Point {
    int x, y;
};
constexpr Point kPlayOffline{512, 328}, kSettings{512, 408}, kTraining{512, 478};
constexpr Point kHudMap{820, 28}, kHudMenu{952, 28};
constexpr Point kSettingsBack{512, 546}, kTooltipsBox{352, 303}, kAboutTab{543, 235};
constexpr Point kExitLeave{442, 402};
constexpr Point kResultsContinue{512, 546};
constexpr Point kHostLostLogin{512, 438}, kHostLostQuit{512, 488};

// Clicks the point until the program logs `line` after the first click, waiting `seconds` for it
// after each click; true then.
bool clickUntil(Child& child, const std::string& window, Point p, const std::string& line, int tries = 15,
                int seconds = 3)
{
    const size_t from = child.text.size();
    for (int i = 0; i < tries; ++i) {
        clickDesign(window, kScreensWidth, kScreensHeight, p.x, p.y);
        if (child.waitFor(line, seconds, from))
            return true;
    }
    return false;
}

// The same for a click that must land once: a check box turns back with a second click, and the
// settings dialog's Back lies over the offline screen's Quit, which a second click reaches once
// the dialog has closed. A program slowed by the machine's load may answer a click after more
// than the few seconds the other clicks wait, so each of these waits long before it clicks again.
bool clickOnceUntil(Child& child, const std::string& window, Point p, const std::string& line)
{
    return clickUntil(child, window, p, line, 3, 30);
}

// The same with Left Alt held: in play the cursor shows only while it is held.
bool altClickUntil(Child& child, const std::string& window, Point p, const std::string& line, int tries = 15)
{
    const size_t from = child.text.size();
    const int x = p.x * kScreensWidth / 1024, y = p.y * kScreensHeight / 768;
    for (int i = 0; i < tries; ++i) {
        run("xdotool windowfocus --sync " + window + " keydown Alt_L sleep 0.3 mousemove --window " + window + " " +
            std::to_string(x) + " " + std::to_string(y) + " sleep 0.3 click 1 sleep 0.2 keyup Alt_L 2>/dev/null");
        if (child.waitFor(line, 3, from))
            return true;
    }
    return false;
}

// Leaves the vehicle by a button clicked with Left Alt held (once it answered: the screen that
// follows has buttons of its own where this one was) and waits for the despawn screen `screen`.
// The HUD's menu button asks first: its question's "Leave" is clicked the same way.
bool leaveBy(Child& child, const std::string& window, Point button, const std::string& screen)
{
    const size_t from = child.text.size();
    if (button.x == kHudMenu.x && button.y == kHudMenu.y &&
        !altClickUntil(child, window, button, "[exitvehicle] asked"))
        return false;
    return altClickUntil(child, window, kExitLeave, "[hud] leaving the vehicle") &&
           child.waitFor("[uiShowDespawnScreen] " + screen, 60, from);
}

// Holds a key (xdotool's name) as a person does until the program logs `line` after the first
// press; true then.
bool keyUntil(Child& child, const std::string& window, const std::string& key, const std::string& line,
              int tries = 15)
{
    const size_t from = child.text.size();
    for (int i = 0; i < tries; ++i) {
        run("xdotool windowfocus --sync " + window + " keydown " + key + " sleep 0.2 keyup " + key + " 2>/dev/null");  // a person's tap
        if (child.waitFor(line, 3, from))
            return true;
    }
    return false;
}

bool chatBackground(const uint8_t* c)
{
    return std::abs(c[0] - 0x10) < 8 && std::abs(c[1] - 0x20) < 8 && std::abs(c[2] - 0x30) < 8;
}

// Whether the cursor shows now: the program's last "[cursor]" line.
bool cursorShown(const Child& child)
{
    const std::string shown = "[cursor] shown";
    const size_t at = child.text.rfind("[cursor] ");
    return at != std::string::npos && child.text.compare(at, shown.size(), shown) == 0;
}

// The chat window (its background #102030 at the lower left) stands over the screen.
void expectChatWindow(Child& child, const std::string& window, const std::string& folder, const char* name)
{
    Picture picture;
    grabUntil(child, window, picture, [](const Picture& p) {
        return p.count(0, p.height * 3 / 4, p.width / 3, p.height, chatBackground) > 1000;
    }, 60);
    EXPECT_GT(picture.count(0, picture.height * 3 / 4, picture.width / 3, picture.height, chatBackground), 1000)
        << "no chat window over the screen";
    keepOnFailure(picture, folder, name);
}

// The test host (with `hostArgs`) and the program logged in online through the launcher on the
// screens' window.
void startOnlineScreens(Child& host, Child& child, const std::vector<std::string>& env, const std::string& home,
                        const std::vector<std::string>& hostArgs, std::string* window)
{
    ASSERT_NO_FATAL_FAILURE(
        startOnline(host, child, env, home + "/config", {hostArgs, true, kScreensWidth, kScreensHeight}, window));
}

// The game host goes away at once.
void killHost(Child& host)
{
    kill(host.pid, SIGKILL);
    waitpid(host.pid, nullptr, 0);
    host.pid = -1;
}

const std::string kMapUp = "[uiMapToggleIngameMap] the in-game map up";
const std::string kMapDown = "[uiMapToggleIngameMap] the in-game map down";

TEST_F(Program, NoScreenTrapsThePlayerOffline)
{
    QX3_NEEDS_X();
    Child child;
    const std::string window = startOfflineWindow(child, env, kScreensWidth, kScreensHeight);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;

    // The start view ("Play offline"), its map opened and closed: the cursor is still there and
    // its "Menu" button leads back to the offline screen.
    ASSERT_TRUE(clickUntil(child, window, kPlayOffline, "[hud] shown")) << child.text;
    ASSERT_TRUE(clickUntil(child, window, kHudMap, kMapUp)) << child.text;
    ASSERT_TRUE(clickUntil(child, window, kHudMap, kMapDown)) << child.text;
    // A "[cursor] hidden" that follows the close would come in the next frames; nothing marks that
    // none comes, so a second of the program's output is read before the check.
    child.waitFor("\x01", 1);
    EXPECT_TRUE(cursorShown(child)) << "the cursor went with the map in the start view";
    ASSERT_TRUE(clickUntil(child, window, kHudMenu, "[hud] back to the offline screen"))
        << "the start view's Menu does not answer after the map\n" << child.text;
    expectChatWindow(child, window, home.path(), "screens-after-the-start-view.ppm");

    // The settings dialog opens over the offline screen and its Back leads to a screen whose
    // buttons answer.
    // Its check boxes show the settings (all on before anything is stored); one turned off is
    // shown off when the dialog opens again.
    ASSERT_TRUE(clickUntil(child, window, kSettings, "[controls] ")) << child.text;
    EXPECT_NE(child.text.find("[settings] boxes: tooltips 1, showreadout 1\n"), std::string::npos)
        << child.text;
    ASSERT_TRUE(clickOnceUntil(child, window, kTooltipsBox, "[settings] tooltips off")) << child.text;
    // The About tab has its text: dark lines on the light page.
    {
        Picture about;
        // Each click on the tab is given 20 s to show the text (a click on it again changes nothing).
        for (int i = 0; i < 10 && !(about.width > 0 && settingsAboutShown(about)); ++i) {
            clickDesign(window, kScreensWidth, kScreensHeight, kAboutTab.x, kAboutTab.y);
            grabUntil(child, window, about, settingsAboutShown, 20);
        }
        EXPECT_TRUE(about.width > 0 && settingsAboutShown(about)) << "the About tab is empty";
        keepOnFailure(about, home.path(), "screens-about.ppm");
    }
    ASSERT_TRUE(clickOnceUntil(child, window, kSettingsBack, "[settings] closed")) << child.text;
    ASSERT_TRUE(clickUntil(child, window, kSettings, "[settings] boxes: tooltips 0")) << child.text;
    ASSERT_TRUE(clickOnceUntil(child, window, kTooltipsBox, "[settings] tooltips on")) << child.text;
    ASSERT_TRUE(clickOnceUntil(child, window, kSettingsBack, "[settings] closed")) << child.text;
    ASSERT_TRUE(clickUntil(child, window, kPlayOffline, "[hud] shown")) << "no way on after the settings\n"
                                                                          << child.text;
    ASSERT_TRUE(clickUntil(child, window, kHudMenu, "[hud] back to the offline screen")) << child.text;

    // In the rifleman: the map key opens and closes the map; in play the cursor goes with it and
    // the keys still answer (the map opens again).
    size_t from = child.text.size();
    ASSERT_TRUE(spawnOffline(child, window, kScreensWidth, kScreensHeight, kSpawnRifleman)) << child.text;
    ASSERT_TRUE(child.waitFor("[hud] shown in play", 120, from)) << child.text;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(keyUntil(child, window, "m", kMapUp)) << "round " << round << "\n" << child.text;
        child.waitFor("\x01", 1);  // a second's output: see the start view's check above
        EXPECT_TRUE(cursorShown(child)) << "no cursor over the map in play";
        ASSERT_TRUE(keyUntil(child, window, "m", kMapDown)) << "round " << round << "\n" << child.text;
    }
    // The outside view several times, then the map key still answers. The presses are paced half
    // a second apart as a person's are; what is checked is the map key after them, waited for.
    for (int i = 0; i < 3; ++i)
        run("xdotool windowfocus --sync " + window + " keydown F9 sleep 0.2 keyup F9 sleep 0.5 2>/dev/null");
    ASSERT_TRUE(keyUntil(child, window, "m", kMapUp)) << "the keys do not answer after F9\n" << child.text;
    ASSERT_TRUE(keyUntil(child, window, "m", kMapDown)) << child.text;

    // Leave (Left Ctrl+E, "Leave" clicked with Left Alt held) to the offline screen, whose cursor
    // answers, and enter again.
    for (int leave = 0; leave < 2; ++leave) {
        ASSERT_TRUE(keyUntil(child, window, "ctrl+e", "[exitvehicle] asked")) << child.text;
        ASSERT_TRUE(leaveBy(child, window, kExitLeave, "offline")) << child.text;
        child.waitFor("\x01", 1);  // a second's output: see the start view's check above
        EXPECT_TRUE(cursorShown(child)) << "no cursor on the offline screen after leaving";
        expectChatWindow(child, window, home.path(), "screens-after-leaving.ppm");
        if (leave != 0)
            break;
        // The first click on the first vehicle button spawns it: no town menu lies over the
        // buttons by itself to eat the click.
        const size_t before = child.text.size();
        clickDesign(window, kScreensWidth, kScreensHeight, 130, 226);
        EXPECT_TRUE(child.waitFor("[spawn] vehicle type 0 at", 30, before))
            << "the first click on the tank's button did not spawn it\n" << child.text.substr(before);
        if (child.text.find("[spawn] vehicle type 0 at", before) == std::string::npos) {
            ASSERT_TRUE(spawnOffline(child, window, kScreensWidth, kScreensHeight, kSpawnTank))
                << "no way back into the world\n" << child.text;
        }
        ASSERT_TRUE(child.waitFor("[hud] shown in play", 120, before)) << child.text;
    }

    // A lesson from the offline screen, and out of it again.
    from = child.text.size();
    ASSERT_TRUE(clickUntil(child, window, kTraining, "[training] basic.infantry")) << child.text;
    ASSERT_TRUE(child.waitFor("[hud] shown in play", 120, from)) << child.text;
    ASSERT_TRUE(keyUntil(child, window, "ctrl+e", "[exitvehicle] asked")) << child.text;
    ASSERT_TRUE(leaveBy(child, window, kExitLeave, "offline")) << child.text;
    ASSERT_TRUE(clickUntil(child, window, kPlayOffline, "[hud] shown")) << child.text;

    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

TEST_F(Program, NoScreenTrapsThePlayerOnline)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";
    Child host, child;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startOnlineScreens(host, child, env, home.path(), {"-exitafter", "0"}, &window));

    // A sortie through the game host, left by the HUD's Menu: the results screen shows what the
    // host's record says, and Continue leads back to the persona screen, which spawns again.
    size_t from = child.text.size();
    ASSERT_TRUE(spawnThroughHost(child, window, kScreensWidth, kScreensHeight, kSpawnTank)) << child.text;
    ASSERT_TRUE(child.waitFor("[hud] shown in play", 180, from)) << child.text;
    EXPECT_EQ(child.text.find("[hud] title: Offline training ground", from), std::string::npos)
        << "the HUD names the offline training ground online";
    ASSERT_TRUE(leaveBy(child, window, kHudMenu, "missionresults")) << child.text;
    ASSERT_TRUE(child.waitFor("[results] shown: ", 60)) << child.text;
    const size_t shown = child.text.find("[results] shown: ");
    const std::string results = child.text.substr(shown, child.text.find('\n', shown) - shown);
    for (const char* part : {"Kills:", "Points scored:", "Mission "})
        EXPECT_NE(results.find(part), std::string::npos) << results;
    // The text stands on the screen: light lines in the results window's body (560 x 290 at
    // (232, 254) of the design screen, from the bottom).
    {
        Picture picture;
        auto light = [](const uint8_t* c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; };
        const int x0 = 232 * kScreensWidth / 1024, x1 = (232 + 560) * kScreensWidth / 1024;
        const int y0 = (768 - 254 - 290) * kScreensHeight / 768, y1 = (768 - 254) * kScreensHeight / 768;
        // The screen's frames after its log line draw the text.
        grabUntil(child, window, picture, [&](const Picture& p) { return p.count(x0, y0, x1, y1, light) > 50; }, 60);
        ASSERT_GT(picture.width, 0) << "the window could not be read";
        EXPECT_GT(picture.count(x0, y0, x1, y1, light), 50) << "no text on the results screen";
        keepOnFailure(picture, home.path(), "screens-results.ppm");
    }
    ASSERT_TRUE(clickUntil(child, window, kResultsContinue, "[results] back to the persona screen")) << child.text;
    expectChatWindow(child, window, home.path(), "screens-persona-after-sortie.ppm");
    from = child.text.size();
    ASSERT_TRUE(spawnThroughHost(child, window, kScreensWidth, kScreensHeight, kSpawnTank)) << "no second sortie\n" << child.text;
    ASSERT_TRUE(child.waitFor("[hud] shown in play", 180, from)) << child.text;

    // The game host goes away in the world: the player is told, leaves the world for the
    // lost-host screen, and its button leads back to the launcher for a new login.
    killHost(host);
    ASSERT_TRUE(child.waitFor("[host] the game host is lost", 120)) << child.text;
    ASSERT_TRUE(child.waitFor("[host] lost-host screen", 60)) << child.text;
    child.waitFor("\x01", 1);  // a second's output: see the start view's check above
    EXPECT_TRUE(cursorShown(child)) << "no cursor on the lost-host screen";
    ASSERT_TRUE(clickUntil(child, window, kHostLostLogin, "QX3OL back to the launcher")) << child.text;
    EXPECT_FALSE(waitForWindow(child, "^QX3OL Launcher", 120).empty()) << child.text;
}

// The game host goes away while the player is on the persona screen: the lost-host screen comes
// at once with its explanation drawn (light text in its blue box, between the title and the
// buttons), the chat window, which says the host was lost, stands over it, and "Quit" ends the
// game.
TEST_F(Program, TheLostHostScreenOnTheMenusExplainsKeepsTheChatAndQuits)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";
    Child host, child;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startOnlineScreens(host, child, env, home.path(), {}, &window));
    ASSERT_TRUE(child.waitFor("[persona] channels ", 120)) << child.text;
    killHost(host);
    ASSERT_TRUE(child.waitFor("[host] lost-host screen", 120)) << child.text;
    {
        Picture picture;
        auto light = [](const uint8_t* c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; };
        const int x0 = 282 * kScreensWidth / 1024, x1 = 742 * kScreensWidth / 1024;
        const int y0 = 318 * kScreensHeight / 768, y1 = 398 * kScreensHeight / 768;
        grabUntil(child, window, picture, [&](const Picture& p) { return p.count(x0, y0, x1, y1, light) > 50; }, 60);
        ASSERT_GT(picture.width, 0) << "the window could not be read";
        EXPECT_GT(picture.count(x0, y0, x1, y1, light), 50) << "no explanation on the lost-host screen";
        keepOnFailure(picture, home.path(), "screens-host-lost.ppm");
    }
    expectChatWindow(child, window, home.path(), "screens-host-lost-chat.ppm");
    ASSERT_TRUE(clickUntil(child, window, kHostLostQuit, "QX3OL Quit")) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

// The player's heading in his vehicle's last step line (degrees), or -1 before any.
double lastHeading(const Child& child)
{
    const size_t at = child.text.rfind(" m/s, heading ");
    return at == std::string::npos ? -1 : std::atof(child.text.c_str() + at + std::string(" m/s, heading ").size());
}

// On the in-game map the player's own arrow is the size of a town's symbol, stands whole at his
// place (over the spawn town's name too) and turns with his heading: the tank's arrow points up
// as it enters the world facing north, and to the east once it has turned there.
TEST_F(Program, TheMapsOwnArrowIsTownSizedAndTurnsWithTheHeading)
{
    QX3_NEEDS_X();
    Child child;
    const std::string window = startOfflineWindow(child, env, kScreensWidth, kScreensHeight);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    size_t from = child.text.size();
    ASSERT_TRUE(spawnOffline(child, window, kScreensWidth, kScreensHeight, kSpawnTank)) << child.text;
    ASSERT_TRUE(child.waitFor("[hud] shown in play", 120, from)) << child.text;
    ASSERT_TRUE(child.waitFor(" m/s, heading ", 60, from)) << child.text;
    // The map (800 x 600 at x 112, 84 from the top of the design screen, its middle over
    // supercell 13.5, 235.5, 200 design pixels a supercell) facing north, then turned east.
    Picture pictures[2];
    double x = 0, y = 0;
    for (int turn = 0; turn < 2; ++turn) {
        SCOPED_TRACE(turn == 0 ? "facing north" : "turned east");
        if (turn == 1) {
            ASSERT_TRUE(keyUntil(child, window, "m", kMapDown)) << child.text;
            // R held into the next game second of the step log: a tap may miss every physics step.
            const size_t shift = child.text.size();
            holdKeysUntil(child, window, {"r"}, [&] { return !stepLines(child.text, shift).empty(); }, 60);
            ASSERT_TRUE(holdKeysUntil(child, window, {"w", "d"}, [&] {
                const double h = lastHeading(child);
                return h > 60 && h < 120;
            }, 60)) << "the tank did not turn east: heading " << lastHeading(child);
        }
        from = child.text.size();
        ASSERT_TRUE(keyUntil(child, window, "m", kMapUp)) << child.text;
        if (turn == 0) {
            ASSERT_TRUE(child.waitFor("[map] the player marker drawn at (", 60)) << child.text;
            const size_t at = child.text.find("[map] the player marker drawn at (");
            ASSERT_EQ(std::sscanf(child.text.c_str() + at, "[map] the player marker drawn at (%lf, %lf)", &x, &y), 2);
        }
        // The map drawn and settled round the player. Its ground streams in from a thread of its
        // own: on a busy machine the map can stand white (the range ring and the arrow alone) for
        // longer than the settling grabs are apart, so the ground is waited for first.
        const double k = double(kScreensWidth) / 1024;
        const int cx = int((512 + (x / 12800 - 13.5) * 200) * k), cy = int((384 - (y / 12800 - 235.5) * 200) * k);
        auto ground = [](const uint8_t* c) { return c[1] > c[0] + 20 && c[1] > c[2] + 20; };
        EXPECT_TRUE(grabUntil(child, window, pictures[turn], [&](const Picture& p) {
            return p.count(cx - 40, cy - 40, cx + 40, cy + 40, ground) > 80 * 80 / 2;
        }, 60)) << "the map's ground round the player was not drawn";
        grabSettled(child, window, pictures[turn], cx - 40, cy - 40, cx + 40, cy + 40, 60);
        keepOnFailure(pictures[turn], home.path(), turn == 0 ? "screens-map-arrow-north.ppm" : "screens-map-arrow-east.ppm");
    }
    // What changed between the two pictures round the player's place (the tank moved a few metres,
    // well under a pixel): the arrow turned, drawn whole (a faint arrow changes its pixels little),
    // and nothing changed beyond a town symbol's size from the player's place.
    const double k = double(kScreensWidth) / 1024;
    const int cx = int((512 + (x / 12800 - 13.5) * 200) * k), cy = int((384 - (y / 12800 - 235.5) * 200) * k);
    const int inner = int(10 * k), outer = int(40 * k);
    int near = 0, beyond = 0;
    for (int py = cy - outer; py <= cy + outer; ++py)
        for (int px = cx - outer; px <= cx + outer; ++px) {
            const uint8_t* a = pictures[0].at(px, py);
            const uint8_t* b = pictures[1].at(px, py);
            const bool changed = std::abs(a[0] - b[0]) > 80 || std::abs(a[1] - b[1]) > 80 || std::abs(a[2] - b[2]) > 80;
            if (!changed)
                continue;
            if (std::abs(px - cx) <= inner && std::abs(py - cy) <= inner)
                ++near;
            else
                ++beyond;
        }
    EXPECT_GT(near, 12) << "the arrow at the player's place did not turn, or is too faint to see";
    EXPECT_LT(beyond, 4) << "the arrow reaches beyond a town symbol's size";
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

// The exit key's question names what the player leaves: a vehicle's crew the vehicle, a soldier
// the battle (leaving takes him out of the world, back to the menus). The question's title is
// drawn dark in the middle of its window (300 x 100 at x 362, 334 from the top of the design
// screen, its title about 12 below that): a rifleman's is narrower than a tank crew's, as
// "Leave the battle?" is shorter than "Leave the vehicle?".
TEST_F(Program, TheExitQuestionAsksASoldierToLeaveTheBattle)
{
    QX3_NEEDS_X();
    Child child;
    const std::string window = startOfflineWindow(child, env, kScreensWidth, kScreensHeight);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    const int x0 = 372 * kScreensWidth / 1024, x1 = 652 * kScreensWidth / 1024;
    const int y0 = 338 * kScreensHeight / 768, y1 = 354 * kScreensHeight / 768;
    auto ink = [](const uint8_t* c) { return c[0] < 50 && c[1] < 50 && c[2] < 50; };
    // The columns of the title band that hold the title's dark ink: its width in pixels.
    auto titleWidth = [&](const Picture& p) {
        int left = -1, right = -1;
        for (int x = x0; x < x1; ++x)
            if (p.count(x, y0, x + 1, y1, ink) > 0) {
                if (left < 0)
                    left = x;
                right = x;
            }
        return left < 0 ? 0 : right - left + 1;
    };
    const struct {
        int vehicle;
        const char* question;
    } cases[] = {{kSpawnRifleman, "Leave the battle?"}, {kSpawnTank, "Leave the vehicle?"}};
    int widths[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].question);
        const size_t from = child.text.size();
        ASSERT_TRUE(spawnOffline(child, window, kScreensWidth, kScreensHeight, cases[i].vehicle)) << child.text;
        ASSERT_TRUE(child.waitFor("[hud] shown in play", 120, from)) << child.text;
        ASSERT_TRUE(keyUntil(child, window, "ctrl+e", "[exitvehicle] asked")) << child.text;
        EXPECT_TRUE(child.waitFor(std::string("[exitvehicle] asked: ") + cases[i].question, 0, from))
            << child.text.substr(from);
        Picture picture;
        grabUntil(child, window, picture, [&](const Picture& p) { return titleWidth(p) > 20; }, 60);
        widths[i] = titleWidth(picture);
        keepOnFailure(picture, home.path(), i == 0 ? "screens-exit-soldier.ppm" : "screens-exit-tank.ppm");
        ASSERT_TRUE(leaveBy(child, window, kExitLeave, "offline")) << child.text;
    }
    EXPECT_GT(widths[0], 20) << "no title on the soldier's question";
    EXPECT_LT(widths[0] + 2, widths[1]) << "the soldier's title is " << widths[0] << " pixels wide, the crew's "
                                        << widths[1];
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

// The persona chosen before a sortie is still shown chosen when the player comes back from the
// results: its row highlighted (the list's selection band, blue, behind the first row: 500 wide
// at x 262 of the design screen, 168 to 186 from its top) and the status line under the list
// (520 x 40 at x 480, 150 from the bottom) saying "Playing as" it.
TEST_F(Program, ThePersonaStaysChosenAfterASortiesResults)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";
    Child host, child;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startOnlineScreens(host, child, env, home.path(), {"-exitafter", "0"}, &window));
    ASSERT_TRUE(clickUntil(child, window, Point{512, 177}, "[persona] 0 chosen")) << child.text;
    const size_t chosen = child.text.find("[persona] 0 chosen");
    ASSERT_TRUE(spawnThroughHost(child, window, kScreensWidth, kScreensHeight, kSpawnTank)) << child.text;
    ASSERT_TRUE(child.waitFor("[hud] shown in play", 180, chosen)) << child.text;
    ASSERT_TRUE(leaveBy(child, window, kHudMenu, "missionresults")) << child.text;
    ASSERT_TRUE(child.waitFor("[results] shown: ", 60)) << child.text;
    const size_t back = child.text.size();
    ASSERT_TRUE(clickUntil(child, window, kResultsContinue, "[results] back to the persona screen")) << child.text;
    EXPECT_TRUE(child.waitFor("[persona] 0 in force: Playing as British", 60, back)) << child.text.substr(back);

    const int bandX0 = 262 * kScreensWidth / 1024, bandX1 = 762 * kScreensWidth / 1024;
    const int bandY0 = 170 * kScreensHeight / 768, bandY1 = 184 * kScreensHeight / 768;
    const int noteX0 = 480 * kScreensWidth / 1024, noteX1 = 1000 * kScreensWidth / 1024;
    const int noteY0 = (768 - 190) * kScreensHeight / 768, noteY1 = (768 - 150) * kScreensHeight / 768;
    auto band = [](const uint8_t* c) { return c[2] > 90 && c[2] > c[0] + 40 && c[2] > c[1] + 20; };
    auto light = [](const uint8_t* c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; };
    const int bandPixels = (bandX1 - bandX0) * (bandY1 - bandY0) / 3;
    Picture picture;
    const bool shown = grabUntil(child, window, picture, [&](const Picture& p) {
        return p.count(bandX0, bandY0, bandX1, bandY1, band) > bandPixels &&
               p.count(noteX0, noteY0, noteX1, noteY1, light) > 50;
    }, 60);
    keepOnFailure(picture, home.path(), "screens-persona-still-chosen.ppm");
    EXPECT_TRUE(shown) << "band " << picture.count(bandX0, bandY0, bandX1, bandY1, band) << " of " << bandPixels
                       << " pixels, status line " << picture.count(noteX0, noteY0, noteX1, noteY1, light);
}

}  // namespace noscreentraps
