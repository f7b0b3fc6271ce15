// Water start-up and parameters: the eight water textures, the program or fixed-function path,
// the bump animation and the tuning parameters.
#include <gtest/gtest.h>

#include "../ogl/tex_fixture.h"
#include "app/core/cfg.h"
#include "app/gameloop.h"
#include "app/core/sys.h"
#include "ogl/ldpix.h"
#include "sky/sky.h"
#include "ui/chat.h"
#include "test_sky_prefs.h"

namespace {

// Exercises the water through its public calls: start-up, the per-frame update and parameters
// addressed by number. The tests that start the water first write these files into the fixture's
// data tree, because trnmainInit loads them and returns 0 when one is absent. The fixture gives
// each test its own settings store and frees the water afterwards.
const char* const kFiles[8] = {"terrain/water1.bmp",          "terrain/to/water1.bmp",   "terrain/to/rivers1.bmp",
                               "terrain/to/rivers2.bmp",      "terrain/to/rivers3.bmp",  "terrain/to/rivers4.bmp",
                               "terrain/to/rivermouth1r.bmp", "terrain/to/coast1-4r3w.bmp"};

class Water : public TexTest {
 protected:
  // A settings store of this test's own in a temporary preferences subfolder.
  void SetUp() override {
    TexTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    prefs.open();
  }
  // This runs even when SetUp returned early. The water goes first, while the base fixture it was
  // started under is still up.
  void TearDown() override {
    trnWaterFree();
    prefs.close();
    TexTest::TearDown();
  }
  skytest::PrefsStore prefs;
  // The default of -1 matches no index, so all eight files are written; 0 to 7 leaves that one
  // out.
  void writeTextures(int skip = -1) {
    for (int i = 0; i < 8; ++i)
      if (i != skip) data.write(kFiles[i], qx3test::bmp24Solid(4, 4, 20, 60, 120));
  }
};

TEST_F(Water, EightTexturesWithoutProgramsChooseFixedFunction) {
  writeTextures();
  ASSERT_EQ(1, cfgSetBool("app.enableh2oshaders", true));
  ASSERT_EQ(1, cfgSetBool("app.waterreflections", true));
  EXPECT_EQ(1, trnmainInit());
  // With true as the fallback, only a stored false passes, so start-up itself must have switched
  // the setting off.
  EXPECT_FALSE(cfgGetBoolDefault("app.waterreflections", true));
  EXPECT_FALSE(trnWaterUsesShaders());
  EXPECT_FALSE(trnWaterToggleShaders());  // not usable: stays off
  // The toggle says so in the chat.
  ASSERT_FALSE(uiChatLines().empty());
  EXPECT_EQ(uiChatLines().back().text, L"Water Shaders DISABLED ");
  int handle = ldpixLoadTexture("Terrain\\to\\rivers3.bmp", 0xFF00FF, 1);
  EXPECT_TRUE(trnIsWaterMaterial(handle));
  EXPECT_FALSE(trnIsWaterMaterial(handle + 100));
}

TEST_F(Water, AMissingTextureFailsStartUp) {
  for (int skip : {0, 7}) {
    writeTextures(skip);
    if (skip == 0) std::filesystem::remove(data.path() + "/" + kFiles[0]);
    EXPECT_EQ(0, trnmainInit()) << skip;
    trnWaterFree();
    // Emptied so the second pass cannot find textures cached by the first.
    ddsResetCaches();
    texcacheReset();
    std::filesystem::remove_all(data.path() + "/terrain");
  }
}

TEST_F(Water, BumpIndexAdvancesPerFiftyMsAndWraps) {
  writeTextures();
  ASSERT_EQ(1, trnmainInit());
  uint32_t saved = gameloopPeriodTicks[GAMELOOP_PERIOD_50];
  // One elapsed 50 ms period per update: 8 updates give index 8, and 24 more reach 32, which wraps
  // to 0.
  gameloopPeriodTicks[GAMELOOP_PERIOD_50] = 1;
  for (int i = 0; i < 8; ++i) trnWaterUpdate();
  EXPECT_EQ(8, trnWaterGetBumpIndex());
  for (int i = 0; i < 24; ++i) trnWaterUpdate();
  EXPECT_EQ(0, trnWaterGetBumpIndex());
  gameloopPeriodTicks[GAMELOOP_PERIOD_50] = saved;
}

TEST_F(Water, Parameters) {
  EXPECT_NEAR(0.084211f, trnWaterGetParam(1), 1e-6f);
  EXPECT_EQ(0.0f, trnWaterGetParam(7));
  EXPECT_EQ(0.0f, trnWaterGetParam(9));
  trnWaterSetParam(7, 5.0f);  // the bump speed is a vector: unchanged
  EXPECT_FLOAT_EQ(-0.003f, trnWaterGetVectorParam(7)[0]);
  EXPECT_EQ(nullptr, trnWaterGetVectorParam(3));
  // Channel 2 lands in bits 16 to 23: 0.5 * 255 = 127.5, cut to 127.
  trnWaterSetColorParam(10, 2, 0.5f);
  uint32_t c = trnWaterGetColorParam(10);
  EXPECT_EQ(0u, c & 0xFF);
  EXPECT_EQ(40u, (c >> 8) & 0xFF);
  EXPECT_EQ(127u, (c >> 16) & 0xFF);
  EXPECT_EQ(255u, c >> 24);
  trnWaterSetColorParam(10, 3, 0.1f);  // no channel 3
  trnWaterSetColorParam(12, 0, 0.1f);
  EXPECT_EQ(c, trnWaterGetColorParam(10));
  EXPECT_EQ(0u, trnWaterGetColorParam(12));
}

}  // namespace
