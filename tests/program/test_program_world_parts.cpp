// The world and the soldiers offline, as a person sees them: the ground of every cell around the
// player is laid on the world grid once its objects are placed; the soldiers' body armour comes
// from the demo data's table; the rifleman's own soldier, shown from outside with F9, has his
// body drawn normal-mapped (his uniform carries a normal map) and stands in the picture in his
// uniform's colours.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "program_support.h"

using namespace qx3prog;

namespace {

constexpr int kPartsWidth = 640, kPartsHeight = 480;

// The khaki of the British uniform, lit or in shade: clearly more red than blue, a middle
// brightness, green between the two.
bool uniformKhaki(const uint8_t* p) { return p[0] > 60 && p[0] < 235 && p[0] > p[2] + 35 && p[1] > p[2] && p[1] < p[0]; }

TEST_F(Program, TheGroundIsSnappedAndTheOwnSoldierIsDrawnNormalMapped) {
    QX3_NEEDS_X();
    Child child;
    const std::string window = startOfflineWindow(child, env, kPartsWidth, kPartsHeight);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    // Every part of the soldiers' hit model stops some of a round.
    EXPECT_NE(child.text.find("[gr2AnimInit] body armour for 38 parts"), std::string::npos) << child.text;
    // The inner cells' ground and pieces are snapped as their objects are placed.
    EXPECT_TRUE(child.waitFor("the ground and its texture pieces lie on the world grid", 120)) << child.text;
    ASSERT_TRUE(spawnOffline(child, window, kPartsWidth, kPartsHeight, kSpawnRifleman)) << child.text;
    ASSERT_TRUE(child.waitFor("[fpFPSLoadModels] soldier of kind 0 set up with weapon 6 in slot 0", 120))
        << child.text;
    // From outside, his own soldier's body goes through the normal-mapped programs.
    const size_t before = child.text.size();
    ASSERT_TRUE(holdUntil(child, window, "F9", "[fpFPSSetThirdPerson] the soldier's own model shows")) << child.text;
    EXPECT_TRUE(child.waitFor(" drawn normal-mapped", 60)) << child.text;
    const size_t mapped = child.text.find("[gr2DrawModel] ");
    ASSERT_NE(mapped, std::string::npos) << child.text.substr(before);
    const std::string line = child.text.substr(mapped, child.text.find('\n', mapped) - mapped);
    std::printf("[ %s ]\n", line.c_str());
    EXPECT_NE(line.find("british"), std::string::npos) << line;
    // He stands in the middle of the view in his uniform's colours (a few frames after the switch).
    int figure = 0;
    Picture view;
    for (int i = 0; i < 20 && figure < 200; ++i) {
        child.waitFor("\x01", 1);
        if (!grabWindow(window, view)) continue;
        figure = view.count(kPartsWidth / 4, kPartsHeight / 4, kPartsWidth * 3 / 4, kPartsHeight, uniformKhaki);
    }
    keepOnFailure(view, home.path(), "own_soldier_normal_mapped.ppm");
    EXPECT_GE(figure, 200) << "khaki pixels of his own soldier";
    EXPECT_TRUE(holdUntil(child, window, "F9", "[fpFPSClearThirdPerson] back to the first-person arms")) << child.text;
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
