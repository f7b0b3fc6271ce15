// The world and the soldiers offline, as a person sees them: the ground of every cell around the
// player is laid on the world grid once its objects are placed; the soldiers' body armour comes
// from the demo data's table; the rifleman's own soldier, shown from outside with F9, has his
// body drawn normal-mapped (his uniform carries a normal map) in place of his first-person hands.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

}  // namespace
