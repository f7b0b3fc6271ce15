// The world and the soldiers offline, as a person sees them: the ground of every cell around the
// player is laid on the world grid once its objects are placed; the soldiers' body armour comes
// from the demo data's table; the rifleman's own soldier, shown from outside with F9, has his
// body drawn normal-mapped (his uniform carries a normal map) in place of his first-person hands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_support.h"

using namespace qx3prog;

namespace {


// His first-person hands' colour (unlit).
bool handColour(const uint8_t* p) {
    return std::abs(p[0] - 200) <= 12 && std::abs(p[1] - 160) <= 12 && std::abs(p[2] - 130) <= 12;
}

// Whether the view is outside the soldier now: his last view switch went outside.
bool outside(const std::string& text) {
    const size_t in = text.rfind("[fpFPSClearThirdPerson]"), out = text.rfind("[fpFPSSetThirdPerson]");
    return out != std::string::npos && (in == std::string::npos || out > in);
}

TEST_F(Program, TheGroundIsSnappedAndTheOwnSoldierIsDrawnNormalMapped) {
    QX3_NEEDS_X();
    Child child;
    const std::string window = startOfflineWindow(child, env, kWindowWidth, kWindowHeight);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    // The inner cells' ground and pieces are snapped as their objects are placed.
    EXPECT_TRUE(child.waitFor("the ground and its texture pieces lie on the world grid", 120)) << child.text;
    ASSERT_TRUE(spawnOffline(child, window, kWindowWidth, kWindowHeight, kSpawnRifleman)) << child.text;
    ASSERT_TRUE(child.waitFor(kRiflemanSetUp, 120))
        << child.text;
    // Once he is in play (the view settles on his eye), F9 takes the view outside him, where his
    // own soldier's body goes through the normal-mapped programs.
    ASSERT_TRUE(child.waitFor("[hud] shown in play", 120)) << child.text;
    // His hands show before his eye once his view has settled.
    Picture eye;
    grabUntil(child, window, eye,
              [](const Picture& p) { return p.count(0, 0, p.width, p.height, handColour) > 300; }, 30);
    const int handsBefore = eye.width > 0 ? eye.count(0, 0, eye.width, eye.height, handColour) : 0;
    const size_t before = child.text.size();
    ASSERT_TRUE(holdUntil(child, window, "F9", "[fpFPSSetThirdPerson] the soldier's own model shows")) << child.text;
    // The soldiers' tables loaded with the first soldier's model: every part of the hit model
    // stops some of a round.
    EXPECT_TRUE(child.waitFor("[gr2AnimInit] body armour for 38 parts", 60)) << child.text;
    EXPECT_TRUE(child.waitFor(" drawn normal-mapped", 60)) << child.text;
    const size_t mapped = child.text.find("[gr2DrawModel] ");
    ASSERT_NE(mapped, std::string::npos) << child.text.substr(before);
    const std::string line = child.text.substr(mapped, child.text.find('\n', mapped) - mapped);
    std::printf("[ %s ]\n", line.c_str());
    EXPECT_NE(line.find("british"), std::string::npos) << line;
    // Outside him (his last view switch went outside, a frame later) his hands leave the view:
    // what shows is his own soldier (the picture is kept to look at).
    Picture view;
    bool grabbed = false;
    for (int i = 0; i < 20 && !grabbed; ++i) {
        if (!child.waitUntil([&] { return outside(child.text); }, 1)) {
            run("xdotool windowfocus --sync " + window + " keydown F9 sleep 0.2 keyup F9 2>/dev/null");  // a person's tap
            continue;
        }
        // The switch is logged as it is made; the frames after it draw the outside view, and
        // nothing logs a frame here: a second of the program's output passes before the picture.
        child.waitFor("\x01", 1);
        grabbed = outside(child.text) && grabWindow(window, view);
    }
    ASSERT_TRUE(grabbed) << "a picture from outside him";
    keepOnFailure(view, home.path(), "own_soldier_normal_mapped.ppm");
    const int handsAfter = view.count(0, 0, kWindowWidth, kWindowHeight, handColour);
    EXPECT_GT(handsBefore, 300) << "his hands before his eye";
    EXPECT_LT(handsAfter, handsBefore / 4) << "his hands' pixels from outside him";
    EXPECT_TRUE(holdUntil(child, window, "F9", "[fpFPSClearThirdPerson] back to the first-person arms")) << child.text;
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

// Where his hands show in the lower half of the view: their pixel count and mean column.
struct HandsSeen {
    int count = 0;
    double column = 0;
};
HandsSeen handsSeen(const Picture& p) {
    HandsSeen seen;
    double sum = 0;
    for (int y = p.height / 2; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (handColour(p.at(x, y))) {
                ++seen.count;
                sum += x;
            }
    seen.column = seen.count > 0 ? sum / seen.count : 0;
    return seen;
}

// The heading of his last step line (degrees clockwise from north), NAN before there is one.
double lastHeading(const Child& child, size_t from) {
    const std::vector<StepLine> steps = stepLines(child.text, from);
    return steps.empty() ? NAN : steps.back().heading;
}

// His first-person hands and rifle turn with him: turned a quarter round with the mouse (relative
// motion, in small steps, as a person sweeps it) they stand where they stood before his eye, and
// so they do after a short run (Left Shift with W) and a stop.
TEST_F(Program, TheRiflemansHandsAndRifleTurnWithHim) {
    QX3_NEEDS_X();
    Child child;
    const std::string window = spawnedOffline(child, env, kSpawnRifleman, kRiflemanSetUp);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(child.waitFor("[hud] shown in play", 120)) << child.text;
    const auto shown = [](const Picture& p) { return handsSeen(p).count > 300; };
    Picture spawn;
    grabUntil(child, window, spawn, shown, 60);
    keepOnFailure(spawn, home.path(), "hands_at_spawn.ppm");
    const HandsSeen before = handsSeen(spawn);
    ASSERT_GT(before.count, 300) << "his hands before his eye at the spawn";
    waitForSteps(child, child.text.size(), 1);
    const double start = lastHeading(child, 0);
    ASSERT_FALSE(std::isnan(start)) << child.text;
    // A quarter round to his right: the pointer swept until his step lines show him turned.
    run("xdotool windowfocus --sync " + window + " mousemove --window " + window + " " +
        std::to_string(kWindowWidth / 2) + " " + std::to_string(kWindowHeight / 2) + " 2>/dev/null");
    double turned = 0;
    for (int sweep = 0; sweep < 40 && std::fabs(turned) < 80; ++sweep) {
        for (int i = 0; i < 4; ++i) run("xdotool mousemove_relative 10 0 sleep 0.05 2>/dev/null");
        const size_t moved = child.text.size();
        waitForSteps(child, moved, 1, 30);
        turned = std::remainder(lastHeading(child, moved) - start, 360.0);
    }
    std::printf("[ turned %.0f deg from %.0f ]\n", turned, start);
    ASSERT_GT(std::fabs(turned), 60) << "the mouse did not turn him";
    const auto inPlace = [&](const Picture& p) {
        const HandsSeen now = handsSeen(p);
        return now.count > before.count / 2 && std::fabs(now.column - before.column) < p.width / 8.0;
    };
    Picture turnedView;
    grabUntil(child, window, turnedView, inPlace, 30);
    keepOnFailure(turnedView, home.path(), "hands_turned.ppm");
    const HandsSeen afterTurn = handsSeen(turnedView);
    std::printf("[ his hands: %d pixels about column %.0f at the spawn, %d about %.0f turned ]\n", before.count,
                before.column, afterTurn.count, afterTurn.column);
    EXPECT_TRUE(inPlace(turnedView)) << "his hands left their place in the view when he turned";
    // A short run and a stop: a few metres with Left Shift and W held, then still again.
    const size_t ran = child.text.size();
    waitForSteps(child, ran, 1);
    const std::vector<StepLine> first = stepLines(child.text, ran);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(holdKeysUntil(child, window, {"Shift_L", "w"}, [&] {
        const std::vector<StepLine> steps = stepLines(child.text, ran);
        return std::hypot(steps.back().x - first[0].x, steps.back().y - first[0].y) > 4;
    }, 60)) << child.text.substr(ran);
    const size_t stopped = child.text.size();
    child.waitUntil([&] {
        const std::vector<StepLine> steps = stepLines(child.text, stopped);
        return !steps.empty() && steps.back().speed < 0.1;
    }, 30);
    Picture afterRun;
    grabUntil(child, window, afterRun, inPlace, 30);
    keepOnFailure(afterRun, home.path(), "hands_after_run.ppm");
    const HandsSeen ranSeen = handsSeen(afterRun);
    std::printf("[ after the run: %d pixels about column %.0f ]\n", ranSeen.count, ranSeen.column);
    EXPECT_TRUE(inPlace(afterRun)) << "his hands left their place in the view after the run";
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
