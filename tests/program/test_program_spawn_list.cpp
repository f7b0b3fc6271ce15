// The persona screen online: its vehicle buttons are the game host's spawn list for the side of
// the persona the player plays, asked for again when he picks another persona.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "program_support.h"

namespace {

using namespace qx3prog;

// The buttons' labels as the screen logs them once a spawn list has come, per side.
const std::string kBritishButtons =
    "[spawn] buttons: Warden Mk1 cruiser tank | Carrier Lorry | Field gun, towed | Kestrel I fighter | "
    "British rifleman | Harbour Launch\n";
const std::string kGermanButtons =
    "[spawn] buttons: Panzerwagen 1 medium tank | Lastwagen 1 | Feldkanone, towed | Falke A fighter | "
    "German rifleman | Hafenboot 1\n";

// A vehicle button's light grey face (the panel behind it is blue).
bool buttonFace(const uint8_t* p)
{
    return p[0] > 150 && p[1] > 150 && p[2] > 150 && p[2] < p[0] + 40;
}

// How much of button `n`'s face (200 x 24 at (10, 330 - 26 n) of the spawn panel at (20, 200) of
// the 1024 x 768 design screen, from the bottom) is drawn in the window.
int faceOf(const Picture& p, int n)
{
    const int x0 = 30 * p.width / 1024, x1 = 230 * p.width / 1024;
    const int top = 768 - (200 + 330 + 24) + 26 * n;
    return p.count(x0, (top + 4) * p.height / 768, x1, (top + 20) * p.height / 768, buttonFace);
}

class SpawnList : public Program {
protected:
    Child host;
    Child child;
    std::string window;

    // Clicks the persona row (rows 14 apart from 180 of the design screen) until the host
    // confirms `persona`, then waits for the buttons the screen logs after that.
    void choose(int row, int persona, size_t& buttonsFrom)
    {
        const std::string chosen = "persona " + std::to_string(persona) + " chosen";
        const size_t from = child.text.size();
        for (int i = 0; i < 20 && !host.waitFor(chosen, 4); ++i)
            clickDesign(window, kWindowWidth, kWindowHeight, 512, 180 + 14 * row);
        ASSERT_NE(host.text.find(chosen), std::string::npos) << host.text << child.text;
        ASSERT_TRUE(child.waitFor("[spawn] buttons: ", 60, from)) << child.text.substr(from);
        buttonsFrom = child.text.find("[spawn] buttons: ", from);
    }
};

TEST_F(SpawnList, TheBritishPersonaIsOfferedOnlyBritishVehiclesAndTheGermanOneOnlyGerman)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";
    ASSERT_NO_FATAL_FAILURE(
        startOnline(host, child, env, home.path() + "/config", {{"-hitafter", "0", "-exitafter", "0"}}, &window));

    // The screen asks the game host for the spawn list of Ashford's army base, the origin of the
    // mission from the chosen town, and shows the list of the persona the host has the player
    // play: the British one.
    ASSERT_TRUE(child.waitFor("[spawn] buttons: ", 120)) << child.text;
    EXPECT_TRUE(host.waitFor("spawn list of 6 vehicles of country 1 for object 10 of cell 13, 235", 30)) << host.text;
    EXPECT_NE(child.text.find(kBritishButtons), std::string::npos) << child.text;

    // The British persona chosen: the list is asked for again, and the six buttons name the
    // British vehicles only; the places of the other six stay the blue panel.
    size_t at = 0;
    ASSERT_NO_FATAL_FAILURE(choose(0, 1001, at));
    EXPECT_EQ(child.text.compare(at, kBritishButtons.size(), kBritishButtons), 0) << child.text.substr(at);
    for (const char* german : {"Panzerwagen", "Lastwagen", "Feldkanone", "Falke", "German", "Hafenboot"})
        EXPECT_EQ(child.text.find(german, at), std::string::npos) << german << "\n" << child.text.substr(at);
    Picture british;
    grabUntil(child, window, british, [](const Picture& p) {
        return p.width == kWindowWidth && faceOf(p, 5) > 400 && faceOf(p, 6) == 0;
    });
    keepOnFailure(british, home.path(), "spawn-list-british.ppm");
    ASSERT_EQ(british.width, kWindowWidth);
    for (int n = 0; n < 6; ++n) EXPECT_GT(faceOf(british, n), 400) << "button " << n;
    for (int n = 6; n < 12; ++n) EXPECT_EQ(faceOf(british, n), 0) << "button " << n;

    // The German persona (the second row) gets the German list in the same buttons.
    ASSERT_NO_FATAL_FAILURE(choose(1, 1002, at));
    EXPECT_EQ(child.text.compare(at, kGermanButtons.size(), kGermanButtons), 0) << child.text.substr(at);
    EXPECT_TRUE(host.waitFor("spawn list of 6 vehicles of country 4", 30)) << host.text;
}

// How often `what` stands in `text`.
int occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The black of a button's label and outline, and the grey they take while the button is off.
bool black(const uint8_t* p) { return p[0] < 60 && p[1] < 60 && p[2] < 60; }
bool offGrey(const uint8_t* p)
{
    return p[0] > 120 && p[0] < 180 && std::abs(p[0] - p[1]) < 12 && std::abs(p[0] - p[2]) < 12;
}
// The title's white letters, their soft edges over the blue panel included.
bool white(const uint8_t* p) { return p[0] > 120 && p[1] > 120 && p[2] > 120; }
// The pixels of button `n` (see faceOf) that match.
int buttonPixels(const Picture& p, int n, bool (*match)(const uint8_t*))
{
    const int top = 768 - (200 + 330 + 24) + 26 * n;
    return p.count(30 * p.width / 1024, top * p.height / 768, 230 * p.width / 1024, (top + 24) * p.height / 768, match);
}
// The white of the panel's title (220 x 24 at (0, 406) of the panel).
int titleWhite(const Picture& p)
{
    const int top = 768 - (200 + 406 + 24);
    return p.count(20 * p.width / 1024, top * p.height / 768, 240 * p.width / 1024, (top + 24) * p.height / 768, white);
}

// A double click on a vehicle button asks the game host for one weapon and one spawn: from the
// first click until the host answers the spawn (this host holds it), the panel's buttons are
// greyed, its title says that the spawn is under way, and the second click asks for nothing.
TEST_F(SpawnList, ADoubleClickReservesOneWeaponAndThePanelShowsTheSpawnUnderWay)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";
    ASSERT_NO_FATAL_FAILURE(startOnline(host, child, env, home.path() + "/config",
                                        {{"-hitafter", "0", "-exitafter", "0", "-holdspawn"}}, &window));
    ASSERT_TRUE(child.waitFor("[spawn] buttons: ", 120)) << child.text;
    size_t at = 0;
    ASSERT_NO_FATAL_FAILURE(choose(0, 1001, at));
    Picture before;
    grabUntil(child, window, before, [](const Picture& p) {
        return p.width == kWindowWidth && faceOf(p, 0) > 400 && buttonPixels(p, 0, black) > 20;
    });
    keepOnFailure(before, home.path(), "spawn-before.ppm");
    ASSERT_GT(buttonPixels(before, 0, black), 20) << "no first vehicle button";

    // The tank's button (the first) clicked twice, 80 ms apart.
    const size_t from = child.text.size();
    run("xdotool mousemove --window " + window + " " + std::to_string(130 * kWindowWidth / 1024) + " " +
        std::to_string((768 - (200 + 330 + 12)) * kWindowHeight / 768) + " sleep 0.3 click --repeat 2 --delay 80 1 2>/dev/null");
    ASSERT_TRUE(child.waitFor("[spawn] Warden_Mk1 not asked: Warden_Mk1 is under way", 120, from))
        << child.text.substr(from);
    ASSERT_TRUE(host.waitFor("spawn of weapon 7001 on connection ", 60)) << host.text;
    EXPECT_EQ(occurrences(child.text.substr(from), "[spawn] reserved Warden_Mk1"), 1) << child.text.substr(from);
    EXPECT_EQ(occurrences(host.text, " reserved as "), 1) << host.text;
    EXPECT_EQ(occurrences(host.text, "spawn of weapon "), 1) << host.text;

    // The buttons' black labels gone grey, the title longer ("Spawning..." for "Spawn").
    Picture during;
    grabUntil(child, window, during, [](const Picture& p) {
        return p.width == kWindowWidth && buttonPixels(p, 0, black) == 0 && buttonPixels(p, 0, offGrey) > 20;
    });
    keepOnFailure(during, home.path(), "spawn-under-way.ppm");
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(buttonPixels(during, n, black), 0) << "button " << n;
        EXPECT_GT(buttonPixels(during, n, offGrey), 20) << "button " << n;
    }
    EXPECT_GT(titleWhite(during), titleWhite(before) * 4 / 3) << titleWhite(during) << " " << titleWhite(before);
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0);
}

}  // namespace
