// The crew's instruments as a person sees them: the fighter's pilot looks ahead over the nose past
// the windscreen's frame, his panel low in the view; its needles move as the engine starts (engine
// speed, oil pressure). The tank's driver's panel shows his clutch engaging on the gas. The
// HUD's compass card carries its marks (ticks, north's arrowhead and letter).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_support.h"

using namespace qx3prog;

// Named apart: the program tests compile in batches.
namespace cockpits {

struct Rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

bool dialFace(const uint8_t* c) { return c[0] < 40 && c[1] < 40 && c[2] < 40; }
bool sky(const uint8_t* c) { return c[2] > 150 && c[2] > c[0] + 15; }
bool white(const uint8_t* c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; }

// The extent of the instrument dials' dark faces in the middle third of the picture's lower half
// (the chat box and the HUD's panels stand at its sides).
Rect dials(const Picture& p)
{
    Rect r{p.width, p.height, 0, 0};
    for (int y = p.height / 2; y < p.height; ++y)
        for (int x = p.width / 3; x < p.width * 2 / 3; ++x)
            if (dialFace(p.at(x, y))) {
                r.x0 = std::min(r.x0, x), r.y0 = std::min(r.y0, y);
                r.x1 = std::max(r.x1, x + 1), r.y1 = std::max(r.y1, y + 1);
            }
    return r;
}

// Pixels of the rectangle that differ by more than 80 in a channel between the two pictures.
int changed(const Picture& a, const Picture& b, const Rect& r)
{
    if (a.width != b.width || a.height != b.height)
        return 0;
    int n = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            for (int k = 0; k < 3; ++k)
                if (std::abs(int(a.at(x, y)[k]) - int(b.at(x, y)[k])) > 80) {
                    ++n;
                    break;
                }
    return n;
}

// Grabs the window until the dials show in it; the picture, or an empty one.
Picture withDials(Child& child, const std::string& window)
{
    Picture p;
    grabUntil(child, window, p, [](const Picture& q) { return q.width > 0 && !dials(q).empty(); }, 60);
    return p;
}

}  // namespace cockpits

using namespace cockpits;

TEST_F(Program, TheFightersPilotSeesAheadAndHisGaugesMoveAsTheEngineStarts)
{
    QX3_NEEDS_X();
    Child child;
    const std::string window = spawnedOffline(child, env, kSpawnFighter, "[hud] shown in play");
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(waitForSteps(child, child.text.size(), 2));
    const int w = kWindowWidth, h = kWindowHeight;
    Picture still = withDials(child, window);
    keepOnFailure(still, home.path(), "fighter-cockpit.ppm");
    ASSERT_EQ(still.width, w);
    // The way ahead: the sky fills the middle of the view's upper half, over the nose (the
    // propeller at rest is two thin blades, not a disc over the view).
    const int ahead = still.count(w / 4, h / 8, w * 3 / 4, h * 3 / 8, sky);
    std::printf("[ sky in the upper middle of the cockpit view: %d of %d pixels ]\n", ahead, w * h / 8);
    EXPECT_GT(ahead, w * h / 8 * 6 / 10) << "the view ahead is blocked";
    // The panel low in the view, its dials in the lower half.
    const Rect panel = dials(still);
    ASSERT_FALSE(panel.empty()) << "no dials in the cockpit view";
    std::printf("[ the dials: %d..%d across, %d..%d down ]\n", panel.x0, panel.x1, panel.y0, panel.y1);
    EXPECT_GE(panel.y0, h / 2);
    // The compass card's marks inside its ring (the HUD's compass at the upper right, laid out on a
    // 1024 x 768 screen: 96 across, its right edge at 1012 and its top 56 from the screen's):
    // ticks, north's arrowhead and letter.
    const int cx = (1012 - 48) * w / 1024, cy = (56 + 48) * h / 768, r = 30 * w / 1024;
    int marks = 0;
    for (int y = cy - r; y < cy + r; ++y)
        for (int x = cx - r; x < cx + r; ++x)
            marks += (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r && white(still.at(x, y));
    std::printf("[ the compass card: %d white pixels inside its ring ]\n", marks);
    EXPECT_GT(marks, 60) << "the compass card is an empty ring";

    // The engine started (E held until it runs), its speed and oil pressure come up: the needles
    // turn on their dials.
    const size_t from = child.text.size();
    for (int i = 0; i < 10 && !child.waitFor("[mlEngineUpdate] engine 1 runs", 1, from); ++i)
        run("xdotool windowfocus --sync " + window + " keydown e sleep 1.5 keyup e 2>/dev/null");
    ASSERT_NE(child.text.find("[mlEngineUpdate] engine 1 runs", from), std::string::npos) << child.text.substr(from);
    Picture running;
    const bool moved = grabUntil(child, window, running, [&](const Picture& p) { return changed(still, p, panel) > 40; }, 60);
    keepOnFailure(running, home.path(), "fighter-cockpit-running.ppm");
    std::printf("[ %d pixels of the dials changed with the engine running ]\n", changed(still, running, panel));
    EXPECT_TRUE(moved) << "no needle moved";
}

TEST_F(Program, TheTankDriversClutchNeedleRisesOnTheGas)
{
    QX3_NEEDS_X();
    Child child;
    const std::string window = spawnedOffline(child, env, kSpawnTank, "[hud] shown in play");
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(waitForSteps(child, child.text.size(), 2));
    Picture idle = withDials(child, window);
    keepOnFailure(idle, home.path(), "tank-panel.ppm");
    const Rect panel = dials(idle);
    ASSERT_FALSE(panel.empty()) << "no dials in the driver's view";
    // The gas held in neutral revs the engine: the clutch engages.
    run("xdotool windowfocus --sync " + window + " keydown w 2>/dev/null");
    Picture revved;
    const bool moved = grabUntil(child, window, revved, [&](const Picture& p) { return changed(idle, p, panel) > 40; }, 60);
    run("xdotool windowfocus --sync " + window + " keyup w 2>/dev/null");
    keepOnFailure(revved, home.path(), "tank-panel-revved.ppm");
    std::printf("[ %d pixels of the dials changed on the gas ]\n", changed(idle, revved, panel));
    EXPECT_TRUE(moved) << "no needle moved";
}
