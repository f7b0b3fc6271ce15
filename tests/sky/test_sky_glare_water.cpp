// Drawing over the demo data: water through its programs and through the fixed-function passes,
// the sun glare with its depth blocks and overlay, the grass holders' occlusion queries and the
// demo cloud in its own pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../ogl/tex_fixture.h"
#include "app/core/cfg.h"
#include "app/core/file.h"
#include "app/gameloop.h"
#include "app/core/worldclock.h"
#include "ob/ob.h"
#include "ogl/ldpix.h"
#include "ogl/shader.h"
#include "rn/rn.h"
#include "sky/sky.h"
#include "support/data_dir.h"
#include "sky_draw_support.h"
#include "test_sky_prefs.h"

namespace {

// Sum of r + g + b over the 640 x 480 back buffer.
long brightness() {
  std::vector<unsigned char> px(640 * 480 * 4);
  glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  long sum = 0;
  for (size_t i = 0; i < px.size(); i += 4) sum += px[i] + px[i + 1] + px[i + 2];
  return sum;
}

void clearBlack(float depth = 1.0f) {
  glClearColor(0, 0, 0, 1);
  glClearDepth(depth);
  piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
  glClearDepth(1.0);
}

using SkyDraw = skytest::DemoSkyTest;

// The demo data's water programs compile and are chosen; the first water draw only uploads their
// constants, later draws bind them; the picture differs from the fixed-function passes'.
TEST_F(SkyDraw, WaterProgramsAndFixedFunctionDrawDifferently) {
  cfgSetBool("app.enableh2oshaders", true);
  ASSERT_EQ(1, trnmainInit());
  if (!trnWaterUsesShaders()) GTEST_SKIP() << "the GL context lacks the water programs' extensions";
  const int water = ldpixLoadTexture("Terrain\\water1.bmp", 0xFF00FF, 1);
  ASSERT_TRUE(trnIsWaterMaterial(water));
  OBJECT* o = skytest::overheadSquare(water);
  const float eye[3] = {0, 0, 0};
  obSetEyePosition(eye);
  trnWaterSetPassKind(1);

  const int before = trnWaterGetProgramDraws();
  clearBlack();
  trnWaterDrawObject(o);  // constants only
  EXPECT_EQ(before, trnWaterGetProgramDraws());
  clearBlack();
  trnWaterDrawObject(o);
  glFinish();
  EXPECT_EQ(before + 1, trnWaterGetProgramDraws());
  const uint32_t programmed = pixel(320, 240);
  EXPECT_NE(programmed, 0xFF000000u);
  EXPECT_EQ(0, cgErrorFlag());

  EXPECT_FALSE(trnWaterToggleShaders());
  clearBlack();
  trnWaterDrawObject(o);
  glFinish();
  const uint32_t fixed = pixel(320, 240);
  EXPECT_NE(fixed, 0xFF000000u);
  EXPECT_NE(programmed, fixed);
  EXPECT_EQ(before + 1, trnWaterGetProgramDraws());

  EXPECT_TRUE(trnWaterToggleShaders());  // back on: drawn by the programs again
  clearBlack();
  trnWaterDrawObject(o);
  glFinish();
  EXPECT_EQ(programmed, pixel(320, 240));
  // The terrain pass's variant draws through the programs too; both leave lighting and blending
  // as they found them.
  for (const bool terrain : {false, true}) {
    piSetRenderState(PI_RS_LIGHTING, 1);
    piSetRenderState(PI_RS_ALPHABLENDENABLE, 1);
    const int drawn = trnWaterGetProgramDraws();
    clearBlack();
    if (terrain) trnWaterDrawTerrainObject(o);
    else trnWaterDrawObject(o);
    glFinish();
    EXPECT_EQ(drawn + 1, trnWaterGetProgramDraws()) << terrain;
    EXPECT_NE(0xFF000000u, pixel(320, 240)) << terrain;
    EXPECT_EQ(1u, piGetRenderState(PI_RS_LIGHTING)) << terrain;
    EXPECT_EQ(1u, piGetRenderState(PI_RS_ALPHABLENDENABLE)) << terrain;
  }
  piSetRenderState(PI_RS_LIGHTING, 0);
  piSetRenderState(PI_RS_ALPHABLENDENABLE, 0);
  // Pass kind 2 draws no water on either path.
  trnWaterSetPassKind(2);
  clearBlack();
  trnWaterDrawObject(o);
  glFinish();
  EXPECT_EQ(0xFF000000u, pixel(320, 240));
  trnWaterSetPassKind(1);
  obFreeObject(o);
  piReleaseTexture(water);
}

// The demo world's cloud: a model of the cloud kind whose puffs float above its origin and show
// from below.
TEST_F(SkyDraw, DemoCloudFloatsAboveItsOrigin) {
  obMgrLoadModel("terrain\\cloud\\cloud1.flt", 1);
  OBJECT* root = obMgrNewInstance("cloud1");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(11, obMgrGetModelKind(root->instance));
  int puffs = 0;
  clearBlack();
  for (OBJECT* puff = root->child; puff; puff = puff->sibling, ++puffs) {
    EXPECT_LT(puff->centre[2], -400.0f) << puff->name;  // render z points down
    obRenderObject(puff);
  }
  glFinish();
  EXPECT_EQ(10, puffs);  // five, each seen from both sides
  EXPECT_GT(brightness(), 0);
  obDeleteDeferred(root);
}

std::vector<std::string> g_drawn;
void noteDrawn(const char* name) { g_drawn.push_back(name); }

// The demo cloud's pieces stay out of the object passes (where each would sort by its centre's
// depth, and a puff overhead would blend over a flash near the eye); the sky's cloud pass draws
// every one of them, soft-edged: a puff fades out well before its quad's rim.
TEST_F(SkyDraw, CloudsDrawInTheirOwnPassWithSoftEdges) {
  obMgrLoadModel("terrain\\cloud\\cloud1.flt", 1);
  OBJECT* root = obMgrNewInstance("cloud1");
  ASSERT_NE(root, nullptr);
  cloudsAddObject(root);
  piSetRenderState(PI_RS_FOGEND, piFloatToDword(5000.0f));  // the far culling distance
  obSetPassTrace(noteDrawn);
  g_drawn.clear();
  EXPECT_EQ(1, obDrawObjects(1));
  const auto puffsIn = [] {
    return std::count_if(g_drawn.begin(), g_drawn.end(), [](const std::string& n) { return n.rfind("puff", 0) == 0; });
  };
  EXPECT_EQ(0, puffsIn());
  g_drawn.clear();
  const float eye[3] = {0, 0, 0};
  clearBlack();
  cloudsDrawFrom(eye);
  obSetPassTrace(nullptr);
  EXPECT_EQ(10, puffsIn());

  // The middle puff alone, from below: bright in the middle, half as far out nearly as bright, and
  // at nine tenths of the way to its rim almost nothing.
  for (OBJECT* puff = root->child; puff; puff = puff->sibling)
    if (std::string(puff->name).find('0') == std::string::npos) puff->flags2 |= 0x4000;
  clearBlack();
  cloudsDrawFrom(eye);
  glFinish();
  const auto green = [](int x) { return int((pixel(x, 240) >> 8) & 0xFF); };
  const int halfWidth = int(320.0f * 420.0f / 500.0f);
  const int middle = green(320), half = green(320 + halfWidth / 2), rim = green(320 + halfWidth * 9 / 10);
  EXPECT_GT(middle, 150);
  EXPECT_GT(half, middle / 2);
  EXPECT_LT(rim, middle / 4);
  cloudsRemoveObject(root);
  obDeleteDeferred(root);
}

TEST(Filename, PathUpToTheLastSeparator) {
  const struct {
    const char* name;
    const char* path;
  } cases[] = {{"fx\\sunflare\\sunflare.dds", "fx\\sunflare\\"}, {"sunflare.dds", ""}, {"a/b\\c.dds", "a/b\\"},
               {"fx/", "fx/"}, {"", ""}, {nullptr, ""}};
  for (const auto& c : cases) EXPECT_EQ(c.path, CFilename(c.name).GetPath()) << (c.name ? c.name : "null");
}

// The glare over a black screen: nothing until a depth block was read; the overlay while the block
// stays clear; nothing once the world covers the whole block.
TEST_F(SkyDraw, GlareOverlayFollowsTheDepthBlock) {
  OBGLARE g;
  obGlareCreate(&g);
  const float white[3] = {1, 1, 1};
  obGlareConfigure(&g, 1, 0, 1.0f, white);
  obGlareLoad(&g, "fx\\sunflare");
  ASSERT_EQ(size_t(CFlare::kPieceCount), g.flare.pieces.size());
  EXPECT_NE(0u, g.flare.pieces[7].texture);
  const OBVIEWPORT screen = {0, 0, 640, 480};
  obGlareSetScreenPos(&g, 320, 240, screen);
  EXPECT_FLOAT_EQ(0.5f, g.screenX);
  obGlareSetIntensity(&g, 2.0f, 0.8f);  // clamped to 1, times the scale
  EXPECT_FLOAT_EQ(1.0f, g.intensityA);
  g.onScreen = 1;

  clearBlack();
  obGlareDrawOverlay(&g, screen);  // no depth block yet
  glFinish();
  EXPECT_EQ(0, brightness());

  obGlareReadReference(&g, screen);
  EXPECT_EQ(1, g.depthRead);
  obGlareMeasure(&g, screen);  // nothing drawn in between: the block is clear
  EXPECT_FLOAT_EQ(0.8f, g.intensity);
  obGlareDrawOverlay(&g, screen);
  glFinish();
  const long lit = brightness();
  EXPECT_GT(lit, 0);
  EXPECT_GT(pixel(320, 240) & 0xFF, pixel(10, 10) & 0xFF);  // the sprites sit on the sun

  // The world now covers the block: every value differs, the intensity drops to 0.
  clearBlack(0.25f);
  obGlareMeasure(&g, screen);
  EXPECT_EQ(0.0f, g.intensity);
  obGlareDrawOverlay(&g, screen);
  glFinish();
  EXPECT_EQ(0, brightness());

  // Five pixels from the left edge no block is read.
  OBGLARE edge;
  obGlareCreate(&edge);
  obGlareSetScreenPos(&edge, 5, 240, screen);
  edge.onScreen = 1;
  obGlareReadReference(&edge, screen);
  EXPECT_EQ(0, edge.depthRead);
  obGlareDestroy(&edge);
  obGlareDestroy(&g);
}

// The sky's glare at noon with the camera looking straight up at the sun: on screen, fed with
// the sun's colour; its overlay brightens the picture; with the sun off it is not on screen.
TEST_F(SkyDraw, SkyFeedsTheGlareWithTheSun) {
  clockSetSecondOfDay(43200);
  ASSERT_EQ(1, trnSkyInit("sky", 6, 8000.0f));
  gameloopPeriodTicks[GAMELOOP_PERIOD_200] = 1;
  EXPECT_EQ(1, trnSkyUpdate());
  gameloopPeriodTicks[GAMELOOP_PERIOD_200] = 0;
  piLIGHT* sun = trnSkyGetSunLight();
  ASSERT_NE(nullptr, sun);
  // The sun straight overhead (render z points down).
  sun->light.direction[0] = sun->light.direction[1] = 0.0f;
  sun->light.direction[2] = 1.0f;
  clearBlack();
  EXPECT_EQ(1, trnSkyGlareUpdate());
  const OBGLARE* g = trnSkyGetGlare();
  EXPECT_EQ(1, g->onScreen);
  EXPECT_NEAR(320.0f, g->pixelX, 1.0f);
  EXPECT_NEAR(240.0f, g->pixelY, 1.0f);
  EXPECT_NEAR(0.5f, g->intensity, 0.01f);  // centred: full strength, times the sky's 0.5
  EXPECT_EQ(1, trnSkyGlareSample());
  EXPECT_EQ(1, trnSkyGlareMeasure());
  EXPECT_EQ(1, trnSkyGlareDraw());
  glFinish();
  EXPECT_GT(brightness(), 0);
  obLightEnable(sun, 0);
  EXPECT_EQ(1, trnSkyGlareUpdate());
  EXPECT_EQ(0, g->onScreen);
}

// Lens flares: a bright light 45 degrees off the view axis gets seven elements, a light 70 degrees
// off none, a flaring light without a strength flag one.
TEST_F(SkyDraw, LensFlaresByAngleAndStrength) {
  const float eye[3] = {0, 0, 0};
  obSetEyePosition(eye);
  const struct {
    float position[3];
    int flags;
    int elements;
  } cases[] = {
      {{0.0f, 70.71f, -70.71f}, int(LITE_ON | LITE_LENSFLARES | LITE_LFBRIGHT), 7},   // 45 degrees
      {{0.0f, 93.97f, -34.2f}, int(LITE_ON | LITE_LENSFLARES | LITE_LFBRIGHT), 0},    // 70 degrees
      {{0.0f, 0.0f, -100.0f}, int(LITE_ON | LITE_LENSFLARES), 1},
      {{0.0f, 0.0f, -100.0f}, int(LITE_ON | LITE_LENSFLARES | LITE_LFMEDIUM), 3},
      {{0.0f, 0.0f, -100.0f}, int(LITE_ON), 0},
  };
  for (const auto& c : cases) {
    piLIGHT light;
    memset(&light, 0, sizeof light);
    obLightSetName(&light, "flaring");
    light.flags = c.flags;
    light.light.type = PI_LIGHT_POINT;
    memcpy(light.light.position, c.position, sizeof c.position);
    light.light.diffuse[0] = light.light.diffuse[1] = light.light.diffuse[2] = 1.0f;
    ASSERT_EQ(1, obLightAdd(&light, nullptr));
    const int before = obLensFlareElementsDrawn();
    EXPECT_EQ(1, obLensFlareDraw());
    EXPECT_EQ(c.elements, obLensFlareElementsDrawn() - before) << c.flags << " " << c.position[2];
    obLightFree();
    ASSERT_EQ(1, obLightInit());
  }
}

// A fitted holder seen past a depth buffer that hides everything fails its query; over a clear
// depth buffer it passes; with the eye inside its field no query is needed.
TEST_F(SkyDraw, GrassOcclusionQueriesHideCoveredHolders) {
  ASSERT_EQ(1, grassInit());
  if (!GLEW_ARB_occlusion_query) GTEST_SKIP() << "no occlusion queries";
  OBJECT* holder = skytest::fittedGrassHolder(1);  // the 10 x 10 field
  ASSERT_EQ(1, grassHolderCount(nullptr));
  const float outside[3] = {0.0f, 100.0f, 0.0f};  // beyond the field's rectangle
  obSetEyePosition(outside);

  const struct {
    float depth;  // what the depth buffer holds before the grass
    bool visible;
  } cases[] = {{0.0f, false}, {1.0f, true}};
  for (const auto& c : cases) {
    clearBlack(c.depth);
    grassDraw();  // an occlusion pass (every other draw)
    glFinish();
    EXPECT_EQ(1, grassGetQueriesIssued()) << c.depth;
    EXPECT_EQ(c.visible, grassHolderVisible(holder)) << c.depth;
    EXPECT_EQ(c.visible, brightness() > 0) << c.depth;
    grassDraw();  // no pass: the flags of the last one stay
    EXPECT_EQ(c.visible, grassHolderVisible(holder)) << c.depth;
  }
  const float inside[3] = {1.0f, 1.0f, 0.0f};
  obSetEyePosition(inside);
  clearBlack(0.0f);
  grassDraw();
  EXPECT_EQ(0, grassGetQueriesIssued());
  EXPECT_TRUE(grassHolderVisible(holder));

  // Shutdown forgets every holder.
  grassFree();
  int pending = -1;
  EXPECT_EQ(0, grassHolderCount(&pending));
  EXPECT_EQ(0, pending);
  obFreeObject(holder);
}

}  // namespace
