// The offline rifleman: spawned from the offline screen, his soldier is set up from his loadout,
// the ground around him enters the physics world, the probe under his feet finds his footing, and
// the keys of the infantry control set reach him: W walks him forward up to the capture table in
// front of him (touching it begins its capture), Left Shift runs him, D steps him right up to a
// notice board whose popup message shows until A steps him away, C crouches him (his eye settles
// lower), the fire key shoots his rifle (his first-person arms play its firing) and R reloads it;
// F9 shows his own soldier from outside and back; his eye sees the ground below the horizon, and
// his hands and rifle before it; Z lays him prone (his eye stays over the ground), and his rounds
// strike the ground with their impact effect; the key 3 takes his grenade in hand, which the fire
// key throws. The third-person soldiers start from the demo data with every blend they name. Out
// of the world again and with no town chosen, he enters it at the game's default spawn point and
// his round strikes a tree; the launch after him enters it at the default dock and floats.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "program_support.h"

using namespace qx3prog;

namespace {


// Out of the world by the HUD's menu button, which asks first, and the question's "Leave", both
// clicked with the cursor key (left Alt) held: the offline screen is back.
void leaveByMenu(Child& child, const std::string& window) {
    const size_t from = child.text.size();
    ASSERT_TRUE(leaveByHudMenu(child, window, kWindowWidth, kWindowHeight)) << child.text.substr(from);
    ASSERT_TRUE(backOnOfflineScreen(child, from, 30)) << child.text.substr(from);
}

// Without a town (the town button stepped past the last one) the rifleman enters the world at the
// game's offline default: the soldiers' spawn object of its default cell, a hangar there. The
// hedge of trees before its open front takes his round fired straight out: the round strikes
// wood, with the generic bullet hit's effect and the wood's sound. The launch, spawned next without a
// town, enters the world at the default cell's dock and floats.
void checkDefaultSpawnAndTreeHit(Child& child, const std::string& window, const std::string& folder) {
    size_t from = child.text.size();
    leaveByMenu(child, window);
    // The town button (168 x 28 at (10, 370) of the spawn panel) steps Ashford, Brecken, none.
    const std::string none = "[spawn] no town chosen: the default spawn point";
    for (int i = 0; i < 10 && !child.waitFor(none, 2, from); ++i)
        clickDesign(window, kWindowWidth, kWindowHeight, 20 + 10 + 84, 768 - (200 + 370 + 14));
    ASSERT_NE(child.text.find(none, from), std::string::npos) << child.text.substr(from);
    from = child.text.size();
    ASSERT_TRUE(spawnOffline(child, window, kWindowWidth, kWindowHeight, kSpawnRifleman)) << child.text.substr(from);
    EXPECT_TRUE(child.waitFor("[spawn] vehicle type 8 at the default spawn point", 10, from)) << child.text.substr(from);
    EXPECT_TRUE(child.waitFor("spawn object 288 of cell -25, 281, on its spawn point", 60, from))
        << child.text.substr(from);
    ASSERT_TRUE(child.waitFor(kRiflemanSetUp, 120, from))
        << child.text.substr(from);
    EXPECT_TRUE(holdUntil(child, window, "space", "[weapHitEffects] the first round strikes wood: ", 0.3, 20))
        << child.text.substr(from);
    const size_t wood = child.text.find("[weapHitEffects] the first round strikes wood: ", from);
    if (wood != std::string::npos) {
        const std::string line = child.text.substr(wood, child.text.find('\n', wood) - wood);
        std::printf("[ %s ]\n", line.c_str());
        EXPECT_NE(line.find(": effect \"genericbullethit\""), std::string::npos) << line;
        EXPECT_NE(line.find(", sound sounds\\hitwood"), std::string::npos) << line;
    }
    Picture hedge;
    if (grabWindow(window, hedge)) keepOnFailure(hedge, folder, "soldier_hedge.ppm");

    // The boats' default is the dock on the default cell's pond: the launch floats there.
    from = child.text.size();
    leaveByMenu(child, window);
    ASSERT_TRUE(spawnOffline(child, window, kWindowWidth, kWindowHeight, kSpawnLaunch)) << child.text.substr(from);
    const std::string dock = "spawn object 300 of cell -25, 281, on its spawn point";
    ASSERT_TRUE(child.waitFor(dock, 120, from)) << child.text.substr(from);
    // The launch's step lines from its placement on (the soldier's last ones may come before it).
    const size_t placed = child.text.find(dock, from);
    waitForSteps(child, placed, 3);
    const std::vector<StepLine> steps = stepLines(child.text, placed);
    ASSERT_GE(steps.size(), 3u) << child.text.substr(from);
    EXPECT_TRUE(steps.back().afloat) << child.text.substr(from);
}

TEST_F(Program, TheOfflineRiflemanWalksCrouchesShootsAndReloads) {
    QX3_NEEDS_X();
    Child child;
    const std::string window = spawnedOffline(child, env, kSpawnRifleman, kRiflemanSetUp);
    ASSERT_FALSE(window.empty());
    // The third-person soldiers started from the demo data with the first soldier's model: the
    // skeleton's bones, every blend.
    EXPECT_TRUE(child.waitFor("[gr2AnimInit] soldier skeleton of 54 bones", 60)) << child.text;
    EXPECT_EQ(child.text.find("ERROR loading blend"), std::string::npos) << child.text;
    // His placement enters the ground around him into the physics world, for rounds to bounce on.
    EXPECT_TRUE(child.waitFor("ground pieces enter the physics world", 60)) << child.text;
    // The probe under his feet finds his footing in the physics step.
    EXPECT_TRUE(child.waitFor("[mlGetWaterBelow] the soldier's footing: surface ", 60)) << child.text;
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
    // popup message through the game UI's script; stepping back and left (S with A: straight left
    // may walk him into the table, where his run left him pressed) withdraws it.
    // Each key is held until that came, as a person does: a short tap may pass in one frame of a
    // busy machine without a step.
    const std::string touched = "[popup] Ashford spawn hangar: report to the quartermaster";
    EXPECT_TRUE(holdKeysUntil(child, window, {"d"}, [&] { return child.waitFor(touched, 0); }))
        << "no popup on stepping right\n" << child.text;
    EXPECT_TRUE(holdKeysUntil(child, window, {"s", "a"}, [&] { return child.waitFor("[popup] withdrawn", 0); }))
        << "the popup stayed on stepping back\n" << child.text;
    // The capture table, while he stood at it, named itself in the HUD's title; away from it, the
    // title names the town again, in dark letters over the sky at the top left (the caption at
    // (12, 12) of the design screen).
    {
        const std::string title = "[hud] title: ";
        auto lastTitle = [&] {
            const size_t last = child.text.rfind(title);
            const size_t end = last == std::string::npos ? last : child.text.find('\n', last);
            return end == std::string::npos ? std::string() : child.text.substr(last, end - last);
        };
        child.waitUntil([&] { return lastTitle() == title + "Ashford"; }, 20);
        EXPECT_EQ(lastTitle(), title + "Ashford") << child.text;
        const int x0 = 12 * kWindowWidth / 1024, x1 = 412 * kWindowWidth / 1024;
        const int y0 = 8 * kWindowHeight / 768, y1 = 40 * kWindowHeight / 768;
        auto letters = [&](const Picture& p) {
            return p.count(x0, y0, x1, y1, [](const uint8_t* c) { return c[0] < 90 && c[1] < 90 && c[2] < 90; });
        };
        Picture titled;
        grabUntil(child, window, titled, [&](const Picture& p) { return letters(p) > 20; }, 30);
        EXPECT_GT(letters(titled), 20) << "the title is blank after the capture table";
        keepOnFailure(titled, home.path(), "soldier_title_after_table.ppm");
    }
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
    EXPECT_TRUE(child.waitFor("[fpFPSPlayWeaponAnimation] weapon 6 fires: the arms play FPS\\enfield\\animations\\", 60))
        << child.text;
    EXPECT_TRUE(holdUntil(child, window, "r", "[fpFPSStartReload] weapon 6 reloads")) << child.text;
    // F9 takes the view outside him, where his own soldier shows; F9 again brings the arms back.
    EXPECT_TRUE(holdUntil(child, window, "F9", "[fpFPSSetThirdPerson] the soldier's own model shows")) << child.text;
    EXPECT_TRUE(holdUntil(child, window, "F9", "[fpFPSClearThirdPerson] back to the first-person arms")) << child.text;
    // His eye stands over his body: below the horizon he sees the ground, not the sky's colours
    // (the middle of the lower half, right of the chat box).
    const int x0 = kWindowWidth / 2, x1 = kWindowWidth * 9 / 10;
    const int y0 = kWindowHeight * 6 / 10, y1 = kWindowHeight * 8 / 10;
    const auto ground = [&](const Picture& picture) {
        return picture.mean(2, x0, y0, x1, y1) < picture.mean(0, x0, y0, x1, y1) + 10.0;
    };
    const auto expectGround = [&](const Picture& picture) {
        EXPECT_TRUE(ground(picture)) << "blue " << picture.mean(2, x0, y0, x1, y1) << ", red "
                                     << picture.mean(0, x0, y0, x1, y1);
    };
    // His first-person hands and rifle are drawn before his eye, in their colours (unlit).
    auto near = [](int r, int g, int b) {
        return [r, g, b](const uint8_t* p) {
            return std::abs(p[0] - r) <= 12 && std::abs(p[1] - g) <= 12 && std::abs(p[2] - b) <= 12;
        };
    };
    const auto hands = near(200, 160, 130), rifle = near(70, 45, 25);
    int handPixels = 0, riflePixels = 0;
    auto count = [&](const Picture& p) {
        handPixels = riflePixels = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                handPixels += hands(p.at(x, y));
                riflePixels += rifle(p.at(x, y));
            }
    };
    // The arms come back with the frames after the key's line.
    Picture view;
    grabUntil(child, window, view, [&](const Picture& p) {
        count(p);
        return ground(p) && handPixels > 300 && riflePixels > 1000;
    }, 60);
    keepOnFailure(view, home.path(), "soldier_view.ppm");
    expectGround(view);
    count(view);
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
    grabUntil(child, window, proneView, ground, 30);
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
    checkDefaultSpawnAndTreeHit(child, window, home.path());
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
