// The demo soldier drawn: the skeleton plays a blend of the demo data, the body follows it skinned
// and is drawn in its side's colour.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/display.h"
#include "app/file.h"
#include "fp/fpdata.h"
#include "gr2/gr2model.h"
#include "ogl/pi.h"

namespace {

uint32_t drawMs = 0;
uint32_t drawClock() { return drawMs; }

constexpr int kDrawWidth = 320, kDrawHeight = 240;

class SoldierDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display server";
    try {
      ddpCreateWnd(nullptr, nullptr, kDrawWidth, kDrawHeight, 32, 0, 1, 0);
    } catch (const char* text) {
      GTEST_SKIP() << text;
    }
    ASSERT_EQ(sysMakeCurrent(), 1);
    ASSERT_EQ(piInit(), 1);
    const char* src = std::getenv("QX3_SOURCE_DIR");
    const std::string data = (std::filesystem::path(src ? src : ".") / "data/demo/Data/").lexically_normal().string();
    oldPrefix = fileGetDataPrefix();
    oldMode = fileGetSourceMode();
    fileSetSourceMode(FILE_SOURCE_LOOSE);
    fileSetDataPrefix(data.c_str());
    gr2SetClockSource(drawClock);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    gr2AnimShutdown();
    gr2SetClockSource(nullptr);
    fileSetDataPrefix(oldPrefix.c_str());
    fileSetSourceMode(oldMode);
    if (ddpHasWindow()) ddpDestroyWnd();
  }

  // Draws the model seen from 4 m in front (+x) at chest height and reads the frame back. The
  // world is z up; the model is placed as the soldier draw places it, with z mirrored.
  static std::vector<uint8_t> drawn(gr2Model* model) {
    piMATRIX view, world{};
    // The view call turns its picture upside down (the game's convention): the up vector is too.
    const piVECTOR eye{4, 0, 1}, target{0, 0, 0.9f}, up{0, 0, -1};
    piLookAt(&view, &eye, &target, &up, nullptr);
    piSetViewMatrix(&view);
    world.m[0][0] = world.m[1][1] = world.m[3][3] = 1;
    world.m[2][2] = -1;
    piSetWorldMatrix(&world);
    piSetProjection(piFloatToDword(60.0f), 0.5f, 100.0f);
    piSetRenderState(PI_RS_LIGHTING, 0);
    piSetRenderState(PI_RS_ZENABLE, 1);
    piSetRenderState(PI_RS_CULLMODE, 1);
    piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
    EXPECT_EQ(gr2DrawModel(model), 1);
    std::vector<uint8_t> px(size_t(kDrawWidth) * kDrawHeight * 4);
    glReadPixels(0, 0, kDrawWidth, kDrawHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
  // Pixels within 12 of the colour on every channel.
  static int count(const std::vector<uint8_t>& px, int r, int g, int b) {
    int n = 0;
    for (size_t i = 0; i + 3 < px.size(); i += 4)
      n += std::abs(px[i] - r) <= 12 && std::abs(px[i + 1] - g) <= 12 && std::abs(px[i + 2] - b) <= 12;
    return n;
  }

  std::string oldPrefix;
  int oldMode = 0;
};

TEST_F(SoldierDraw, TheDemoTablesLoadAndTheWalkingBodyIsDrawnSkinned) {
  drawMs = 1000;
  ASSERT_EQ(gr2AnimInit(), 1);
  EXPECT_EQ(gr2AnimInit(), 1);  // already running
  // Every stance the tables name has its blend.
  int named = 0, loaded = 0;
  for (int p = 0; p < TPS_NUM_POSETYPES; ++p)
    for (int m = 0; m < TPS_NUM_MOVETYPES; ++m)
      for (int c = 0; c < TPS_NUM_WEAPONTYPES; ++c)
        for (int t = 0; t < 11; ++t)
          if (fpTPSBlendNames[p][m][c][t] && *fpTPSBlendNames[p][m][c][t]) {
            ++named;
            loaded += fpTPSBlends[p][m][c][t] != nullptr;
          }
  EXPECT_GT(named, 300);
  EXPECT_EQ(loaded, named);
  EXPECT_NE(fpTPSDeaths[TPS_POSETYPE_STAND][1], nullptr);

  int bones = 0;
  gr2Model* skeleton = gr2LoadModel(fpTPSSkeletonName, nullptr, &bones, 1, -1);
  ASSERT_NE(skeleton, nullptr);
  EXPECT_GT(bones, 41);
  EXPECT_LT(bones, 250);
  for (const char* bone : {"Bip01 L Foot", "Bip01 R Foot", "lthand", "rthand", "riflemount", "ftmount2"})
    EXPECT_TRUE(gr2HasBone(skeleton, bone)) << bone;
  for (int w : {ENFIELD, KAR98K, WEBLEY, LUGER, BINOCS}) {
    gr2Model* weapon = gr2LoadModel(fpTPSWeaponModels[w][0], nullptr, nullptr, 1, -1);
    ASSERT_NE(weapon, nullptr) << fpTPSWeaponModels[w][0];
    for (const char* bone : {"firepoint", "ejectpoint", "StowedAttach"}) EXPECT_TRUE(gr2HasBone(weapon, bone)) << bone;
    gr2ReleaseModel(weapon);
  }
  gr2Model* bodies[2][TPS_NUM_LODS] = {};
  for (int k : {0, 1})
    for (int l = 0; l < TPS_NUM_LODS; ++l) {
      bodies[k][l] = gr2LoadModel(fpTPSSoldierMeshes[k][l], skeleton, nullptr, 1, -1);
      ASSERT_NE(bodies[k][l], nullptr) << fpTPSSoldierMeshes[k][l];
      EXPECT_EQ(bodies[k][l]->meshes[0].hasDeformer, 1);
    }

  gr2BlendedAnimation* walk = fpTPSBlends[TPS_POSETYPE_STAND][TPS_MOVETYPE_WALK][TPS_WEAPONTYPE_RIFLE][3];
  ASSERT_NE(walk, nullptr);
  ASSERT_EQ(gr2StartBlendedAnimation(skeleton, walk, 1), 1);
  gr2BlendSetEaseIn(skeleton, walk, 0);
  gr2UpdateModel(skeleton, 1);
  const std::vector<uint8_t> first = drawn(bodies[0][0]);
  const int khaki = count(first, 150, 120, 60);
  EXPECT_GT(khaki, 500) << "the british body's colour";
  EXPECT_EQ(count(first, 95, 105, 90), 0);
  // A quarter of the stride later the legs have moved.
  drawMs += 250;
  gr2UpdateModel(skeleton, 1);
  const std::vector<uint8_t> second = drawn(bodies[0][0]);
  EXPECT_GT(count(second, 150, 120, 60), 500);
  EXPECT_NE(first, second);
  // The german body in its own colour; a hidden body draws nothing and succeeds.
  EXPECT_GT(count(drawn(bodies[1][0]), 95, 105, 90), 500);
  gr2SetModelVisible(bodies[1][0], 0);
  EXPECT_EQ(count(drawn(bodies[1][0]), 95, 105, 90), 0);

  for (auto& side : bodies)
    for (gr2Model* b : side) gr2ReleaseModel(b);
  gr2ReleaseModel(skeleton);
  gr2AnimShutdown();
  EXPECT_EQ(gr2AnimInit(), 1);  // and again after the end
}

}  // namespace
