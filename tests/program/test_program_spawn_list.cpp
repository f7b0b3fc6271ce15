// The persona screen online: its vehicle buttons are the game host's spawn list for the side of
// the persona the player plays, asked for again when he picks another persona.
#include <gtest/gtest.h>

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

}  // namespace
