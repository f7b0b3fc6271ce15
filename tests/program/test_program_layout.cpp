// What stands on the screen around the world: the start view after "Play offline" keeps no
// tooltip of the gone menu, the chat window at the lower left keeps out of the view (no backdrop
// without lines, a faint one behind a new line, which fades after some seconds) and far from the
// gun sight in the middle; the settings dialog's text reads well on its page. Online: the chosen
// persona's row is marked and the status line stands clear of the chat window, the HUD's "Menu"
// asks before it leaves the world ("Stay" keeps the sortie), and the test host's -target alone
// stands its targets around the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_support.h"

// A namespace of its own: the program tests build in batches of files.
namespace screenlayout {

using namespace qx3prog;

constexpr int kWidth = 800, kHeight = 600;

// The chat window's laid-out backdrop (#102030), drawn solid.
bool chatBackdrop(const uint8_t* c)
{
    return std::abs(c[0] - 0x10) < 8 && std::abs(c[1] - 0x20) < 8 && std::abs(c[2] - 0x30) < 8;
}
// Text of a chat line or of the status line: near white.
bool lightText(const uint8_t* c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; }
// The tooltip's black text.
bool black(const uint8_t* c) { return c[0] < 30 && c[1] < 30 && c[2] < 30; }

// The lower-left part of the window where the chat window stands, above its "Chat" button.
struct Box {
    int x0, y0, x1, y1;
};
constexpr Box kChatArea{60, kHeight * 3 / 4, kWidth * 45 / 100, kHeight - 4};

// The relative luminance of a colour (sRGB), and the contrast of two luminances (1 to 21).
double luminance(const uint8_t* c)
{
    double l[3];
    for (int k = 0; k < 3; ++k) {
        const double v = c[k] / 255.0;
        l[k] = v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
}
double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// The contrast between a rectangle's page (its most common colour) and its text (the pixels
// farthest from the page in luminance, the farthest hundredth).
double textContrast(const Picture& p, int x0, int y0, int x1, int y1)
{
    std::vector<double> l;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) l.push_back(luminance(p.at(x, y)));
    if (l.empty())
        return 1;
    std::vector<double> sorted = l;
    std::sort(sorted.begin(), sorted.end());
    const double page = sorted[sorted.size() / 2];
    std::vector<double> away;
    for (double v : l) away.push_back(std::fabs(v - page));
    std::sort(away.begin(), away.end());
    const double farthest = away[away.size() - away.size() / 100 - 1];
    // The text's luminance on the side of the page where the farthest pixels lie.
    double text = page;
    for (double v : l)
        if (std::fabs(v - page) >= farthest) {
            text = v;
            break;
        }
    return contrast(page, text);
}

// Clicks a point of the design screen until the program logs `line` after the first click (a
// click given again only once the program has surely passed the one before: a second click on the
// settings' "Back" would land on the menu's "Quit" behind it).
bool clickUntil(Child& child, const std::string& window, int x, int yFromTop, const std::string& line)
{
    return clickDesignUntil(child, window, kWidth, kHeight, x, yFromTop, line);
}

TEST_F(Program, TheStartViewAndPlayKeepTheChatAndTooltipsOutOfTheView)
{
    QX3_NEEDS_X();
    Child child;
    const std::string window = startOfflineWindow(child, env, kWidth, kHeight);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;

    // The settings dialog: its text stands out from its page (the About tab's lines).
    ASSERT_TRUE(clickUntil(child, window, 512, 408, "[settings] boxes:")) << child.text;
    {
        const int x0 = 342 * kWidth / 1024, x1 = 682 * kWidth / 1024;
        const int y0 = 280 * kHeight / 768, y1 = 420 * kHeight / 768;
        Picture about;
        // The tab's lines are dark; the Interface tab, open first, has text there too, but not in
        // every one of the four lines' rows. (A click on the tab again changes nothing.)
        for (int i = 0; i < 10 && !(about.width > 0 && settingsAboutShown(about)); ++i) {
            clickDesign(window, kWidth, kHeight, 543, 235);
            grabUntil(child, window, about, settingsAboutShown, 20);
        }
        ASSERT_TRUE(about.width > 0 && settingsAboutShown(about)) << "the About tab did not open";
        EXPECT_GT(textContrast(about, x0, y0, x1, y1), 4.5) << "the settings' text is hard to read on its page";
        keepOnFailure(about, home.path(), "layout-settings-about.ppm");
    }
    ASSERT_TRUE(clickUntil(child, window, 512, 546, "[settings] closed")) << child.text;

    // "Play offline" clicked as a person clicks it (the pointer comes to rest on the button): its
    // tooltip goes with the menu, so no frame of the start view shows it below the pointer.
    size_t from = child.text.size();
    run("xdotool mousemove --window " + window + " " + std::to_string(512 * kWidth / 1024) + " " +
        std::to_string(328 * kHeight / 768) + " sleep 1.5 2>/dev/null");
    ASSERT_TRUE(clickUntil(child, window, 512, 328, "[hud] shown")) << child.text;
    // Every picture from the click on is looked at until the start view is drawn (the menu gone),
    // and then for six seconds more: the tooltip would come after its delay (half a second of the
    // program's clock, which runs with the wall's). The start view has no chat lines: no chat
    // backdrop covers its lower left in any of them.
    int mostTip = 0, mostBackdrop = 0;
    Picture start;
    auto look = [&](const Picture& p) {
        mostTip = std::max(mostTip, p.count(480, 280, 590, 300, black));
        if (offlineMenuGone(p))
            mostBackdrop =
                std::max(mostBackdrop, p.count(kChatArea.x0, kChatArea.y0, kChatArea.x1, kChatArea.y1, chatBackdrop));
        return offlineMenuGone(p);
    };
    EXPECT_TRUE(grabUntil(child, window, start, look, 180)) << "the start view was not drawn";
    grabUntil(child, window, start, [&](const Picture& p) {
        look(p);
        return false;
    }, 6);
    EXPECT_LT(mostTip, 150) << "the Play button's tooltip stands over the start view";
    EXPECT_LT(mostBackdrop, 200) << "the chat window's backdrop covers the start view";
    keepOnFailure(start, home.path(), "layout-start-view.ppm");

    // In the tank, gas in neutral brings the driver's hint: the line shows at the bottom left,
    // the chat window low, far from the sight in the middle of the view.
    ASSERT_TRUE(altClickDesignUntil(child, window, kWidth, kHeight, 952, 28, "[hud] back to the offline screen"))
        << child.text;
    from = child.text.size();
    ASSERT_TRUE(spawnOffline(child, window, kWidth, kHeight, kSpawnTank)) << child.text;
    ASSERT_TRUE(child.waitFor("[hud] shown in play", 120, from)) << child.text;
    from = child.text.size();
    ASSERT_TRUE(holdUntil(child, window, "w", "[persona] gas in neutral")) << child.text.substr(from);
    Picture hint;
    ASSERT_TRUE(grabUntil(child, window, hint, [](const Picture& p) {
        return p.count(kChatArea.x0, kChatArea.y0, kChatArea.x1, kChatArea.y1, lightText) > 40;
    }, 60)) << "the driver's hint does not show in the chat window";
    keepOnFailure(hint, home.path(), "layout-chat-hint.ppm");
    // The chat window's top lies in the lowest fifth of the view: the layout log's rectangle
    // (window pixels from the lower left).
    const size_t at = child.text.rfind(" chat ");
    ASSERT_NE(at, std::string::npos) << child.text;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_EQ(std::sscanf(child.text.c_str() + at, " chat %d %d %d %d", &x0, &y0, &x1, &y1), 4);
    EXPECT_LT(y1, kHeight / 5) << "the chat window reaches up into the view";
    EXPECT_LT(x1, kWidth / 2);
    // Its backdrop is faint: the view shows through it.
    EXPECT_LT(hint.count(kChatArea.x0, kChatArea.y0, kChatArea.x1, kChatArea.y1, chatBackdrop), 200);

    // Some seconds on, the line fades away and nothing of the chat stands over the view. Counted
    // where every shown line has text, its start at the left of the chat window: the tank driver's
    // panel, whose lit needles swing as he drives, stands from a quarter of the window on (and the
    // "Chat" button below the window's start).
    const Box lines{kChatArea.x0, kHeight - y1, std::min(x1, kWidth / 4 - 5), kHeight - y0};
    Picture faded;
    EXPECT_TRUE(grabUntil(child, window, faded, [&](const Picture& p) {
        return p.count(lines.x0, lines.y0, lines.x1, lines.y1, lightText) < 5;
    }, 60)) << "the chat line stays over the view";
    keepOnFailure(faded, home.path(), "layout-chat-faded.ppm");

    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

TEST_F(Program, ThePersonaScreenMarksTheChoiceAndTheMenuAsksBeforeLeaving)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";
    Child host, child;
    std::string window;
    // -target alone: the host stands its ring of targets around the player's vehicle.
    ASSERT_NO_FATAL_FAILURE(
        startOnline(host, child, env, home.path() + "/config", {{"-target", "-exitafter", "0", "-hitafter", "0"}, true, kWidth, kHeight}, &window));

    // The first persona row chosen: its row is marked (the selection band's blue behind it) and
    // the status line naming it reads clear of the chat window, right of it.
    for (int i = 0; i < 20 && !host.waitFor("persona 1001 chosen", 5); ++i)
        clickDesign(window, kWidth, kHeight, 512, 180);
    ASSERT_TRUE(child.waitFor("[client] persona 1001 confirmed by the game host", 60)) << child.text;
    auto band = [](const uint8_t* c) { return c[2] > 100 && c[2] > c[0] + 50 && c[1] > 50; };
    const int listX0 = 262 * kWidth / 1024, listX1 = 762 * kWidth / 1024;
    const int rowY0 = 168 * kHeight / 768, rowY1 = 200 * kHeight / 768;
    const int noteX0 = 480 * kWidth / 1024, noteX1 = 1000 * kWidth / 1024;
    const int noteY0 = (768 - 190) * kHeight / 768, noteY1 = (768 - 150) * kHeight / 768;
    Picture persona;
    grabUntil(child, window, persona, [&](const Picture& p) {
        return p.count(listX0, rowY0, listX1, rowY1, band) > 500 && p.count(noteX0, noteY0, noteX1, noteY1, lightText) > 100;
    }, 60);
    ASSERT_GT(persona.width, 0);
    EXPECT_GT(persona.count(listX0, rowY0, listX1, rowY1, band), 500) << "the chosen persona's row is not marked";
    EXPECT_GT(persona.count(noteX0, noteY0, noteX1, noteY1, lightText), 100) << "no status line clear of the chat";
    // Its "Refresh" and "Quit" buttons (light grey) stand right of the chat window, whole.
    auto button = [](const uint8_t* c) {
        return c[0] > 185 && c[0] < 230 && std::abs(c[0] - c[1]) < 8 && std::abs(c[1] - c[2]) < 8;
    };
    EXPECT_GT(persona.count(480, (768 - 146) * kHeight / 768, 590, (768 - 60) * kHeight / 768, button), 3000)
        << "the persona screen's buttons lie under the chat window";
    keepOnFailure(persona, home.path(), "layout-persona.ppm");

    // A sortie: the host's target tanks arrive around the tank.
    size_t from = child.text.size();
    ASSERT_TRUE(spawnThroughHost(child, window, kWidth, kHeight, kSpawnTank)) << child.text;
    ASSERT_TRUE(child.waitFor("[hud] shown in play", 180, from)) << child.text;
    EXPECT_TRUE(host.waitFor("8 target tanks stand around it", 120)) << host.text;
    EXPECT_TRUE(child.waitFor("vehicle 6003 arrives", 120, from)) << "no target tank came\n" << child.text.substr(from);

    // The map (M) over the sortie: the own marker is a small arrow, not a quarter of the map.
    Picture view;
    ASSERT_TRUE(grabWindow(window, view));
    ASSERT_TRUE(holdUntil(child, window, "m", "[uiMapToggleIngameMap] the in-game map up")) << child.text;
    {
        // The map centres on the player: the marker's dark outline in the middle of the map is a
        // small arrow's (the waypoint arrow beside it and the ORIGIN label under it count too).
        auto outline = [](const uint8_t* c) { return c[0] < 30 && c[1] < 30 && c[2] < 30; };
        const int mx = kWidth / 2, my = kHeight / 2 - 10;
        // The map is drawn once the middle of the window no longer shows the view of the sortie:
        // most of its pixels differ from that picture's.
        auto mapOver = [&](const Picture& p) {
            int differing = 0, all = 0;
            for (int y = kHeight / 4; y < kHeight * 3 / 4 && p.width == view.width; ++y)
                for (int x = kWidth / 4; x < kWidth * 3 / 4; ++x, ++all) {
                    const uint8_t *a = p.at(x, y), *b = view.at(x, y);
                    differing += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60;
                }
            return all > 0 && differing * 2 > all;
        };
        Picture map;
        EXPECT_TRUE(grabUntil(child, window, map, mapOver, 60)) << "the map was not drawn over the view";
        ASSERT_GT(map.width, 0);
        EXPECT_LT(map.count(mx - 50, my - 60, mx + 70, my + 60, outline), 200) << "the own marker covers the map";
        keepOnFailure(map, home.path(), "layout-map.ppm");
    }
    ASSERT_TRUE(holdUntil(child, window, "m", "[uiMapToggleIngameMap] the in-game map down")) << child.text;

    // The HUD's "Menu" asks first; "Stay" keeps the sortie, and the question asked again by the
    // exit key's way leads out with "Leave".
    from = child.text.size();
    ASSERT_TRUE(altClickDesignUntil(child, window, kWidth, kHeight, 952, 28, "[exitvehicle] asked")) << child.text;
    child.waitFor("\x01", 2);  // two seconds of output: the vehicle would leave in them
    EXPECT_EQ(child.text.find("[hud] leaving the vehicle", from), std::string::npos)
        << "the Menu button left the world without asking";
    EXPECT_EQ(child.text.find("[uiShowDespawnScreen]", from), std::string::npos);
    // "Stay" (120 x 32 at (522, 350) of the design screen): the question goes, the sortie stays.
    ASSERT_TRUE(altClickDesignUntil(child, window, kWidth, kHeight, 522 + 60, 768 - 366, "[exitvehicle] stay"))
        << child.text.substr(from);
    EXPECT_EQ(child.text.find("[hud] leaving the vehicle", from), std::string::npos);
    ASSERT_TRUE(leaveByHudMenu(child, window, kWidth, kHeight)) << child.text.substr(from);
    EXPECT_TRUE(child.waitFor("[uiShowDespawnScreen] missionresults", 120, from)) << child.text.substr(from);
}

}  // namespace screenlayout
