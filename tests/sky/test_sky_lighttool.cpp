// The light tuning panel's logic: sliders into sky set 0, saving and reading the panel's log.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/core/file.h"
#include "sky/sky.h"
#include "support/data_dir.h"
#include "support/tempdir.h"

namespace {

class LightTool : public ::testing::Test {
 protected:
  void SetUp() override {
    data.write("terrain/xml/light.xml",
               "<lightdata><TerrainSky><sky_color><red>10</red><green>20</green><blue>30</blue></sky_color>"
               "</TerrainSky></lightdata>");
    trnLoadLightFiles();
    trnSkyInit("sky", 6, 1000.0f);
  }
  void TearDown() override {
    trnSkyFree();
    trnFreeLightFiles();
  }
  qx3test::DataDir data;
  qx3test::TempDir work;
};

TEST_F(LightTool, SlidersWriteSetZeroAndTheCurrentColours) {
  EXPECT_TRUE(lighttoolSetColour(0, 1.0f));  // "SKY COLOR" red at the end
  EXPECT_FLOAT_EQ(255.0f, trnGetSkySet(0)->sky_color[0]);
  EXPECT_FLOAT_EQ(255.0f, trnSkyGetColorComponent(0));
  EXPECT_TRUE(lighttoolSetColour(13, 0.5f));  // "SUN NOON COLOR" green, scale 1
  EXPECT_FLOAT_EQ(0.5f, trnGetSkySet(0)->sun_noon[1]);
  EXPECT_FALSE(lighttoolSetColour(33, 0.5f));
  EXPECT_FALSE(lighttoolSetColour(-1, 0.5f));
  EXPECT_FALSE(lighttoolSetColour(2, NAN));
  EXPECT_FLOAT_EQ(30.0f, trnGetSkySet(0)->sky_color[2]);
}

TEST_F(LightTool, SaveNumbersTheLogAndReadsBack) {
  const std::string dir = work.path();
  EXPECT_EQ(dir + "/lightlog.xml", lighttoolSave(dir.c_str()));
  EXPECT_EQ(dir + "/lightlog1.xml", lighttoolSave(dir.c_str()));
  for (int n = 2; n <= 63; ++n) std::ofstream(dir + "/lightlog" + std::to_string(n) + ".xml") << "x";
  EXPECT_EQ(dir + "/lightlog64.xml", lighttoolSave(dir.c_str()));
  EXPECT_EQ(dir + "/lightlog64.xml", lighttoolSave(dir.c_str()));  // 64 is overwritten
  trnGetSkySet(0)->sky_color[1] = 99.0f;
  EXPECT_TRUE(lighttoolReadLog((dir + "/lightlog.xml").c_str()));
  EXPECT_FLOAT_EQ(20.0f, trnGetSkySet(0)->sky_color[1]);
  // A name beside the program is read from the working folder, and the data prefix (which the
  // load thread reads meanwhile) is never changed on the way.
  const std::string prefix = fileGetDataPrefix();
  const std::string cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(dir);
  trnGetSkySet(0)->sky_color[1] = 99.0f;
  EXPECT_TRUE(lighttoolReadLog("lightlog.xml"));
  std::filesystem::current_path(cwd);
  EXPECT_FLOAT_EQ(20.0f, trnGetSkySet(0)->sky_color[1]);
  EXPECT_EQ(prefix, fileGetDataPrefix());
  std::ofstream(dir + "/other.xml") << "<lightdata/>";
  EXPECT_FALSE(lighttoolReadLog((dir + "/other.xml").c_str()));
  EXPECT_FALSE(lighttoolReadLog((dir + "/missing.xml").c_str()));
}

}  // namespace
