// The water tuning panel's logic: slider ranges and the panel's log.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "sky/sky.h"
#include "support/tempdir.h"

namespace {

// Checks the water panel's slider limits and its log, which is written as C declarations and read
// back into the parameters. Values go in through a slider or the log and are checked through the
// trnWater getters. The parameters outlive a test, so the fixture restores the defaults that the
// next test relies on.
std::string read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class WaterTool : public ::testing::Test {
 protected:
  // The parameters are process-wide: put back the defaults this test changes.
  void TearDown() override {
    trnWaterSetParam(4, 1.010526f);
    trnWaterSetParam(0, 2.105263f);
    trnWaterSetVectorParam(7, 0, -0.003f);
    // The extra 0.001 keeps the cut to a byte at 63: 63.255 becomes 63, where a rounding error
    // just below 63 would give 62.
    trnWaterSetColorParam(10, 2, 63.0f / 255.0f + 0.001f);
  }
  qx3test::TempDir work;
};

TEST_F(WaterTool, SlidersStoreOnlyInsideTheirRange) {
  EXPECT_TRUE(waterToolSlider(4, 0, 0.5f));
  EXPECT_FLOAT_EQ(0.5f, trnWaterGetParam(4));
  EXPECT_FALSE(waterToolSlider(4, 0, 2.5f));
  EXPECT_FLOAT_EQ(0.5f, trnWaterGetParam(4));
  EXPECT_TRUE(waterToolSlider(7, 0, -0.5f));
  EXPECT_FLOAT_EQ(-0.5f, trnWaterGetVectorParam(7)[0]);
  // Parameter 7 has two components, so index 2 is refused.
  EXPECT_FALSE(waterToolSlider(7, 2, 0.1f));
  EXPECT_TRUE(waterToolSlider(10, 2, 0.5f));
  EXPECT_EQ(127u, (trnWaterGetColorParam(10) >> 16) & 0xFF);
  EXPECT_FALSE(waterToolSlider(12, 0, 0.5f));
}

TEST_F(WaterTool, SaveNumbersAndReadsBack) {
  const std::string dir = work.path();
  // Saved before any change, so the log holds the defaults. Later saves take the next number and
  // leave this file intact.
  const std::string first = waterToolSave(dir.c_str());
  EXPECT_EQ(dir + "/waterlog.txt", first);
  EXPECT_EQ(dir + "/waterlog1.txt", waterToolSave(dir.c_str()));
  EXPECT_EQ(dir + "/waterlog2.txt", waterToolSave(dir.c_str()));
  const std::string text = read(first);
  EXPECT_NE(std::string::npos, text.find("static FLOAT32 g_hdrMultiplier = 2.105263f;\n"));
  EXPECT_NE(std::string::npos, text.find("static FLOAT32 g_bumpSpeed[2] = {-0.003000f, 0.003000f};\n"));
  // Change values, read the defaults back.
  trnWaterSetParam(0, 7.0f);
  trnWaterSetVectorParam(7, 0, 0.5f);
  trnWaterSetColorParam(10, 2, 1.0f);
  // The default colour packed: 255 in the top byte, then 63, 40 and 0.
  const uint32_t deep = 0xFF3F2800u;
  EXPECT_TRUE(waterToolReadLog(first.c_str()));
  EXPECT_FLOAT_EQ(2.105263f, trnWaterGetParam(0));
  EXPECT_FLOAT_EQ(-0.003f, trnWaterGetVectorParam(7)[0]);
  EXPECT_EQ(deep, trnWaterGetColorParam(10));
  // A line naming parameter 4, lines without a declaration, and lines missing their separators.
  std::ofstream(dir + "/hand.txt") << "static FLOAT32 g_bumpScale = 0.5f;\nnothing = 3;\n"
                                      "static FLOAT32 g_bumpSpeed[2] = {0.7f\n"
                                      "static UINT32 g_deepColor = piRGBA 0.1f;\nx\n";
  // Unusable lines are passed over without failing the read: the scale becomes 0.5, while speed
  // and colour keep their values.
  EXPECT_TRUE(waterToolReadLog((dir + "/hand.txt").c_str()));
  EXPECT_FLOAT_EQ(0.5f, trnWaterGetParam(4));
  EXPECT_FLOAT_EQ(-0.003f, trnWaterGetVectorParam(7)[0]);
  EXPECT_EQ(deep, trnWaterGetColorParam(10));
  EXPECT_FALSE(waterToolReadLog((dir + "/missing.txt").c_str()));
}

}  // namespace
