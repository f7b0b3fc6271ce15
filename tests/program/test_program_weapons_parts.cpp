// What rounds leave and what a crew sees, in the running game: the offline rifleman's rounds
// leave holes in the range's wall (seen in a picture of the wall before and after), and the
// tank's gunner, looking through his sight, sees nothing while his hatch stands open (his sight
// is blocked by an open hatch, the demo tank's "gunsightblocked hatchopen") and sees again once it
// is shut. Online, the persona screen names the player's squad and chat channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_support.h"

using namespace qx3prog;

namespace {


bool partsBlack(const uint8_t* c) { return c[0] < 16 && c[1] < 16 && c[2] < 16; }
// Presses a toggle key once and waits for its line after `from`; presses again only when the
// line did not come in 20 s (a press the window missed), since each press toggles.
bool toggleUntil(Child& child, const std::string& window, const std::string& key, const std::string& line,
                 size_t from) {
    for (int i = 0; i < 4; ++i) {
        run("xdotool windowfocus --sync " + window + " keydown " + key + " sleep 0.2 keyup " + key + " 2>/dev/null");  // a person's tap
        if (child.waitFor(line, 20, from)) return true;
    }
    return false;
}

// Pixels of a picture's centre square (half-side `half`) that `match` accepts.
int partsCentreCount(const Picture& p, int half, bool (*match)(const uint8_t*)) {
    return p.count(p.width / 2 - half, p.height / 2 - half, p.width / 2 + half, p.height / 2 + half, match);
}

TEST_F(Program, TheGunnersSightIsBlindWhileHisHatchIsOpen) {
    QX3_NEEDS_X();
    Child child;
    const std::string window = spawnedOffline(child, env, kSpawnTank, "[mlPlaceVehicle] placed at ");
    ASSERT_FALSE(window.empty());
    // The gunner's seat (2) and his sight (G): the sight is clear while the hatch is shut.
    size_t from = child.text.size();
    ASSERT_TRUE(holdUntil(child, window, "2", "[persEnterVehicle] crew position 2: eye node found")) << child.text;
    ASSERT_TRUE(holdUntil(child, window, "g", "[persona] gun sight, zoom step 1 of 2")) << child.text.substr(from);
    ASSERT_TRUE(child.waitFor("[persDrawSightNodes] sight clear (rule 3", 20, from)) << child.text.substr(from);
    ASSERT_TRUE(waitForFrames(child, child.text.size(), 2)) << child.text.substr(from);
    Picture shut, open, shutAgain;
    ASSERT_TRUE(grabWindow(window, shut));
    keepOnFailure(shut, home.path(), "sight_hatch_shut.ppm");
    const int area = 81 * 81;
    EXPECT_LT(partsCentreCount(shut, 40, partsBlack), area / 2) << "the sight shows the world with the hatch shut";
    // O opens his hatch: the sight goes black once the hatch starts to move.
    from = child.text.size();
    ASSERT_TRUE(toggleUntil(child, window, "o", "[persDrawSightNodes] sight blocked (rule 3", from))
        << child.text.substr(from);
    ASSERT_TRUE(waitForFrames(child, child.text.size(), 2)) << child.text.substr(from);
    ASSERT_TRUE(grabWindow(window, open));
    keepOnFailure(open, home.path(), "sight_hatch_open.ppm");
    // (The pointer, held at the window's middle while he aims, may show there over the black.)
    EXPECT_GT(partsCentreCount(open, 40, partsBlack), area * 90 / 100) << "the sight is not blind with the hatch open";
    // O again shuts it: once it has closed the sight shows the world again.
    from = child.text.size();
    ASSERT_TRUE(toggleUntil(child, window, "o", "[persDrawSightNodes] sight clear (rule 3", from))
        << child.text.substr(from);
    ASSERT_TRUE(waitForFrames(child, child.text.size(), 2)) << child.text.substr(from);
    ASSERT_TRUE(grabWindow(window, shutAgain));
    keepOnFailure(shutAgain, home.path(), "sight_hatch_shut_again.ppm");
    EXPECT_LT(partsCentreCount(shutAgain, 40, partsBlack), area / 2) << "the sight stays blind after the hatch shut";
    // The driver's hatch (seat 1) sounds as it opens and shuts.
    from = child.text.size();
    ASSERT_TRUE(toggleUntil(child, window, "1", "[persEnterVehicle] crew position 1: eye node found", from))
        << child.text.substr(from);
    for (const char* step : {"opens", "shuts"}) {
        from = child.text.size();
        const std::string line = std::string("[mlActionHatch] position 1: the hatch ") + step + ", sounding sounds\\hatch.wav";
        ASSERT_TRUE(toggleUntil(child, window, "o", line, from)) << child.text.substr(from);
        ASSERT_TRUE(waitForFrames(child, child.text.size(), 2)) << child.text.substr(from);
        EXPECT_EQ(child.text.find("hatch.wav does not load", from), std::string::npos) << child.text.substr(from);
    }
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

// The range's whitewashed wall, its face toward the soldier in its own shade: an even grey.
bool whitewash(const uint8_t* c) {
    return c[0] > 55 && c[1] > 55 && c[2] > 55 && std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) < 16;
}
// Where the wall showed in `before`, `after` shows a dark mark: a hole.
bool holeOnWall(const uint8_t* before, const uint8_t* after) {
    return whitewash(before) && after[0] + after[1] + after[2] + 45 < before[0] + before[1] + before[2];
}

// The marks of `after` on the wall of `before` within the rectangle, and how many separate
// spots they make (4-connected).
struct Marks {
    int pixels = 0, spots = 0;
};
Marks wallMarks(const Picture& before, const Picture& after, int x0, int y0, int x1, int y1) {
    const int w = x1 - x0, h = y1 - y0;
    std::vector<uint8_t> mark(size_t(w * h), 0);
    Marks m;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (holeOnWall(before.at(x, y), after.at(x, y))) {
                mark[size_t((y - y0) * w + (x - x0))] = 1;
                ++m.pixels;
            }
    std::vector<int> stack;
    for (int i = 0; i < w * h; ++i) {
        if (mark[size_t(i)] != 1) continue;
        ++m.spots;
        stack.push_back(i);
        mark[size_t(i)] = 2;
        while (!stack.empty()) {
            const int j = stack.back();
            stack.pop_back();
            const int jx = j % w, jy = j / w;
            const int next[4][2] = {{jx - 1, jy}, {jx + 1, jy}, {jx, jy - 1}, {jx, jy + 1}};
            for (const auto& n : next)
                if (n[0] >= 0 && n[0] < w && n[1] >= 0 && n[1] < h && mark[size_t(n[1] * w + n[0])] == 1) {
                    mark[size_t(n[1] * w + n[0])] = 2;
                    stack.push_back(n[1] * w + n[0]);
                }
        }
    }
    return m;
}

// Spawned in Ashford's hangar the rifleman faces the range's wall some 4.5 m off behind the
// capture table (at 1280 x 960 a rifle round's hole there is some 6 pixels across, darkest in its
// middle). A burst at it leaves its holes there: dark spots on the whitewash around his aim that
// were not there before, still there once the impacts' dust has settled.
TEST_F(Program, ABurstLeavesHolesInTheWall) {
    QX3_NEEDS_X();
    constexpr int kWide = 1280, kTall = 960;
    Child child;
    const std::string window = spawnedOffline(child, env, kSpawnRifleman, kRiflemanSetUp, kWide, kTall);
    ASSERT_FALSE(window.empty());
    // The square around the aim mark: the wall fills it once it is drawn and the view is still.
    const int x0 = kWide / 2 - 96, x1 = kWide / 2 + 96, y0 = kTall / 2 - 96, y1 = kTall / 2 + 96;
    const int square = (x1 - x0) * (y1 - y0);
    Picture before, after;
    const bool inView = grabUntil(child, window, before, [&](const Picture& p) {
        return p.width == kWide && p.count(x0, y0, x1, y1, whitewash) > square * 9 / 10;
    });
    keepOnFailure(before, home.path(), "wall_before.ppm");
    ASSERT_TRUE(inView) << "the wall never filled the middle of his view";
    ASSERT_TRUE(grabSettled(child, window, before, x0, y0, x1, y1));
    keepOnFailure(before, home.path(), "wall_before.ppm");
    ASSERT_GT(before.count(x0, y0, x1, y1, whitewash), square * 9 / 10) << "the wall left the middle of his view";
    // A burst: the fire key pressed until the first round strikes, then a few more rounds.
    const size_t from = child.text.size();
    std::printf("[ wall %d of %d pixels ]\n", before.count(x0, y0, x1, y1, whitewash), square);
    ASSERT_TRUE(holdUntil(child, window, "space", "[weapAmmo] the first bullet strikes ", 0.3, 20))
        << child.text.substr(from);
    const size_t first = child.text.find("[weapAmmo] the first bullet strikes ", from);
    const std::string line = child.text.substr(first, child.text.find('\n', first) - first);
    std::printf("[ %s ]\n", line.c_str());
    // The wall's face toward him stands some 4.5 m south of him (the building's part is its
    // "body").
    double x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "[weapAmmo] the first bullet strikes body at (%lf, %lf, %lf)", &x, &y, &z), 3)
        << "the first round missed the wall: " << line;
    EXPECT_NEAR(y, 3014895.3, 0.5) << line;
    EXPECT_NE(line.find(", hole pressed"), std::string::npos) << line;
    // Four more rounds, each pressed until it strikes (the bolt is worked between them: a press
    // while it is does not fire).
    for (int i = 2; i <= 5; ++i) {
        const std::string strike = "[weapAmmo] bullet " + std::to_string(i) + " strikes ";
        ASSERT_TRUE(holdUntil(child, window, "space", strike, 0.3, 10)) << child.text.substr(from);
        const size_t at = child.text.find(strike, from);
        const std::string l = child.text.substr(at, child.text.find('\n', at) - at);
        std::printf("[ %s ]\n", l.c_str());
        EXPECT_NE(l.find("strikes body at ("), std::string::npos) << "a round missed the wall: " << l;
        EXPECT_NE(l.find(", hole pressed"), std::string::npos) << l;
    }
    EXPECT_TRUE(child.waitFor(" bullet holes drawn", 30, from)) << child.text.substr(from);
    // Once the impacts' dust has settled the holes alone mark the wall.
    ASSERT_TRUE(waitForFrames(child, child.text.size(), 120)) << child.text.substr(from);
    ASSERT_TRUE(grabSettled(child, window, after, x0, y0, x1, y1)) << "the view never came to rest after the burst";
    keepOnFailure(after, home.path(), "wall_after.ppm");
    const Marks marks = wallMarks(before, after, x0, y0, x1, y1);
    std::printf("[ the burst left %d dark pixels in %d spots on the wall around his aim ]\n", marks.pixels,
                marks.spots);
    EXPECT_GT(after.count(x0, y0, x1, y1, whitewash), square * 3 / 4) << "the wall left the middle of his view";
    // The rounds of a rifle at 5 m strike close together: their holes may overlap in one spot.
    EXPECT_GE(marks.spots, 1) << "no holes show on the wall where the rounds struck";
    EXPECT_GE(marks.pixels, 4) << "the marks are too small to be holes";
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

// Online, the persona screen shows the squad the chat host tells the player of (the test host's
// "Test Host Rifles", short name TST) and the chat channels it tuned him to (the squad's and the
// side's).
TEST_F(Program, ThePersonaScreenShowsThePlayersSquad) {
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
    ASSERT_TRUE(host.waitFor("chat login", 300)) << host.text << child.text;
    const std::string window = waitForWindow(child, "^QX3OL$");
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    EXPECT_TRUE(child.waitFor("[persona] squad Test Host Rifles [TST]", 120)) << child.text;
    EXPECT_TRUE(child.waitFor("[persona] channels squad, side", 120)) << child.text;
    // Each line shows its words once and keeps them: a line that did not take them (a caption's
    // number in place of its text, drawn as "nan") is set again at every frame, and the log
    // counts the repeats once their second is over.
    const size_t shown = std::min(child.text.find("[persona] channels squad, side"), child.text.size());
    for (const char* repeat : {"more times: [persona] squad", "more times: [persona] channels"})
        EXPECT_FALSE(child.waitFor(repeat, 5, shown)) << repeat << "\n" << child.text.substr(shown);
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
