// The offline rifleman: spawned from the offline screen, his soldier is set up from his loadout,
// the ground around him enters the physics world, the probe under his feet finds his footing, and
// the keys of the infantry control set reach him: W walks him forward up to the capture table in
// front of him (touching it begins its capture), Left Shift runs him, D steps him right up to a
// notice board whose popup message shows until A steps him away, C crouches him (his eye settles
// lower), the fire key shoots his rifle (his first-person arms play its firing) and R reloads it;
// F9 shows his own soldier from outside and back; his eye sees the ground below the horizon, and
// his hands and rifle before it; Z lays him prone (his eye stays over the ground), and his rounds
// strike the ground with their impact effect; the key 3 takes his grenade in hand, which the fire
// key throws. The third-person soldiers start from the demo data with every blend they name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdint>
#include <string>

#include "program_support.h"

using namespace qx3prog;

namespace {

constexpr int kSoldierWidth = 640, kSoldierHeight = 480;

TEST_F(Program, TheOfflineRiflemanWalksCrouchesShootsAndReloads) {
    QX3_NEEDS_X();
    Child child;
    const std::string window = startOfflineWindow(child, env, kSoldierWidth, kSoldierHeight);
    ASSERT_FALSE(window.empty()) << child.text;
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    ASSERT_TRUE(spawnOffline(child, window, kSoldierWidth, kSoldierHeight, kSpawnRifleman)) << child.text;
    ASSERT_TRUE(child.waitFor("[fpFPSLoadModels] soldier of kind 0 set up with weapon 6 in slot 0", 120)) << child.text;
    // The third-person soldiers started from the demo data: the skeleton's bones, every blend.
    EXPECT_NE(child.text.find("[gr2AnimInit] soldier skeleton of 54 bones"), std::string::npos) << child.text;
    EXPECT_EQ(child.text.find("ERROR loading blend"), std::string::npos) << child.text;
    // His placement enters the ground around him into the physics world, for rounds to bounce on.
    EXPECT_TRUE(child.waitFor("ground pieces enter the physics world", 5)) << child.text;
    // The probe under his feet finds his footing in the physics step.
    EXPECT_TRUE(child.waitFor("[mlGetWaterBelow] the soldier's footing: surface ", 5)) << child.text;
    // W held for a second walks him forward; he comes to rest some way off.
    EXPECT_TRUE(holdUntil(child, window, "w", "[fpFPSUpdateBody] the soldier comes to rest ", 1.0, 5)) << child.text;
    const size_t rest = child.text.find("[fpFPSUpdateBody] the soldier comes to rest ");
    if (rest != std::string::npos) {
        EXPECT_GT(std::atof(child.text.c_str() + rest + 44), 0.5) << child.text.substr(rest, 80);
    }
    // Left Shift with W runs him (against the table ahead, which stops him).
    EXPECT_TRUE(holdUntil(child, window, "shift+w", "[fpFPSDeriveStateFlags] the soldier runs", 0.5, 5))
        << child.text;
    // The town's capture table stands 4 m ahead of the spawn point: walking into it begins its capture.
    EXPECT_NE(child.text.find("[fpFPSSetCaptureTarget] the soldier begins to capture Ashford cap_table"),
              std::string::npos) << child.text;
    // The notice board a few metres to his right: stepping right (D) until he touches it shows its
    // popup message through the game UI's script; stepping back left (A) withdraws it.
    EXPECT_TRUE(holdUntil(child, window, "d", "[popup] Ashford spawn hangar: report to the quartermaster", 0.5, 12))
        << child.text;
    EXPECT_TRUE(holdUntil(child, window, "a", "[popup] withdrawn", 0.5, 12)) << child.text;
    // C crouches him: the eye settles lower than standing.
    EXPECT_TRUE(holdUntil(child, window, "c", "[fpFPSUpdateView] stance 1 reached: the eye at ")) << child.text;
    const size_t eye = child.text.find("[fpFPSUpdateView] stance 1 reached: the eye at ");
    if (eye != std::string::npos) {
        const double height = std::atof(child.text.c_str() + eye + 47);
        EXPECT_GT(height, 0.3);
        EXPECT_LT(height, 1.5);
    }
    // The fire key shoots the rifle, and his first-person arms play the rifle's firing; R reloads it.
    EXPECT_TRUE(holdUntil(child, window, "space", "fpFPSFireStep: weapon 6 fired")) << child.text;
    EXPECT_TRUE(child.waitFor("[fpFPSPlayWeaponAnimation] weapon 6 fires: the arms play FPS\\enfield\\animations\\", 5))
        << child.text;
    EXPECT_TRUE(holdUntil(child, window, "r", "[fpFPSStartReload] weapon 6 reloads")) << child.text;
    // F9 takes the view outside him, where his own soldier shows; F9 again brings the arms back.
    EXPECT_TRUE(holdUntil(child, window, "F9", "[fpFPSSetThirdPerson] the soldier's own model shows")) << child.text;
    EXPECT_TRUE(holdUntil(child, window, "F9", "[fpFPSClearThirdPerson] back to the first-person arms")) << child.text;
    // His eye stands over his body: below the horizon he sees the ground, not the sky's colours
    // (the middle of the lower half, right of the chat box).
    Picture view;
    ASSERT_TRUE(grabWindow(window, view));
    keepOnFailure(view, home.path(), "soldier_view.ppm");
    const int x0 = kSoldierWidth / 2, x1 = kSoldierWidth * 9 / 10;
    const int y0 = kSoldierHeight * 6 / 10, y1 = kSoldierHeight * 8 / 10;
    const auto expectGround = [&](const Picture& picture) {
        EXPECT_LT(picture.mean(2, x0, y0, x1, y1), picture.mean(0, x0, y0, x1, y1) + 10.0)
            << "blue " << picture.mean(2, x0, y0, x1, y1) << ", red " << picture.mean(0, x0, y0, x1, y1);
    };
    expectGround(view);
    // His first-person hands and rifle are drawn before his eye, in their colours (unlit).
    auto near = [](int r, int g, int b) {
        return [r, g, b](const uint8_t* p) {
            return std::abs(p[0] - r) <= 12 && std::abs(p[1] - g) <= 12 && std::abs(p[2] - b) <= 12;
        };
    };
    const auto hands = near(200, 160, 130), rifle = near(70, 45, 25);
    int handPixels = 0, riflePixels = 0;
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x) {
            handPixels += hands(view.at(x, y));
            riflePixels += rifle(view.at(x, y));
        }
    EXPECT_GT(handPixels, 300) << "pixels of his hands";
    EXPECT_GT(riflePixels, 1000) << "pixels of his rifle";
    // Z lays him prone: the eye comes down to the ground.
    EXPECT_TRUE(holdUntil(child, window, "z", "[fpFPSUpdateView] stance 2 reached: the eye at ")) << child.text;
    const size_t prone = child.text.find("[fpFPSUpdateView] stance 2 reached: the eye at ");
    if (prone != std::string::npos) {
        EXPECT_LT(std::atof(child.text.c_str() + prone + 47), 0.8);
    }
    // Lying down his eye stays over the ground: the lower half still shows ground, not sky.
    Picture proneView;
    ASSERT_TRUE(grabWindow(window, proneView));
    keepOnFailure(proneView, home.path(), "soldier_prone_view.ppm");
    expectGround(proneView);
    // His rounds reach the world: the first strikes the ground with the round's impact effect.
    EXPECT_TRUE(holdUntil(child, window, "space", "[weapAmmo] the first bullet strikes ")) << child.text;
    EXPECT_NE(child.text.find("effect \"bullet_dirt\""), std::string::npos) << child.text;
    // The third slot's key takes the grenade in hand and the fire key throws it (first-person
    // arms or not).
    EXPECT_TRUE(holdUntil(child, window, "3", "[fpFPSWeaponFrame] weapon 10 in hand from slot 2", 0.2, 5))
        << child.text;
    EXPECT_TRUE(holdUntil(child, window, "space", "fpFPSFireStep: weapon 10 fired")) << child.text;
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
