// The weather palette files: sky, fog and cloud sets read through the file interface.
#include <gtest/gtest.h>

#include <string>

#include "sky/sky.h"
#include "support/data_dir.h"

namespace {

// Writes small XML files into a test data folder, reads them back through the weather readers and
// checks the sky, fog and cloud lists that result. Tests either call trnLoadLightFiles, which
// picks up the files under terrain/xml, or hand a file name to a single reader; the clock
// conversion needs no file. Colour values are passed as text, so a test can supply nan or numbers
// out of range. The lists live outside the fixture, which frees them after each test so that set
// counts start from zero.
std::string colour(const char* name, const char* r, const char* g, const char* b) {
  return std::string("<") + name + "><red>" + r + "</red><green>" + g + "</green><blue>" + b + "</blue></" + name + ">";
}

class SkyFiles : public ::testing::Test {
 protected:
  void TearDown() override { trnFreeLightFiles(); }
  qx3test::DataDir dir;
};

TEST_F(SkyFiles, TwoSkySetsAreNumberedOneAndTwoAndOutOfRangeGivesSetZero) {
  dir.write("terrain/xml/light.xml",
            "<lightdata><TerrainSky>" + colour("sky_color", "10", "20", "30") + colour("sunset", "0.9", "0.5", "0.2") +
                "</TerrainSky><comment/><TerrainSky>" + colour("horizon", "1", "2", "3") +
                // Names are compared exactly: a capital R is not red.
                "<moon><Red>99</Red><green>7</green></moon></TerrainSky></lightdata>");
  // The result counts the files that were read, here light.xml alone.
  EXPECT_EQ(1, trnLoadLightFiles());  // fog and cloud files are missing: logged, lists stay empty
  ASSERT_EQ(2, trnGetSkySetCount());
  EXPECT_EQ(1, trnGetSkySet(0)->number);
  EXPECT_EQ(2, trnGetSkySet(1)->number);
  EXPECT_EQ(trnGetSkySet(0), trnGetSkySet(5));
  EXPECT_EQ(trnGetSkySet(0), trnGetSkySet(-1));
  EXPECT_FLOAT_EQ(20.0f, trnGetSkySet(0)->sky_color[1]);
  EXPECT_FLOAT_EQ(0.5f, trnGetSkySet(0)->sunset[1]);
  EXPECT_FLOAT_EQ(3.0f, trnGetSkySet(1)->horizon[2]);
  // The red channel keeps its default of 0 because no child matched, while green in the same
  // element is still read.
  EXPECT_FLOAT_EQ(0.0f, trnGetSkySet(1)->moon[0]);
  EXPECT_FLOAT_EQ(7.0f, trnGetSkySet(1)->moon[1]);
  EXPECT_EQ(nullptr, trnGetFogOptionRecord(0, 0));
  // The fallback to set 0 needs a set 0 to exist; with an empty list the result is null.
  EXPECT_EQ(nullptr, trnGetCloudSet(0));
}

TEST_F(SkyFiles, ColoursAreClampedToTheirScale) {
  // The two colours use different scales: sky_color runs from 0 to 255 and sun_noon from 0 to 1,
  // so 300 becomes 255 but 1.5 becomes 1. A nan ends up as 0.
  dir.write("l.xml", "<lightdata><TerrainSky>" + colour("sky_color", "300", "-4", "nan") +
                         colour("sun_noon", "1.5", "-1", "0.25") + "</TerrainSky></lightdata>");
  ASSERT_TRUE(trnReadLightFile("l.xml"));
  const tagTERRAINSKY* s = trnGetSkySet(0);
  EXPECT_FLOAT_EQ(255.0f, s->sky_color[0]);
  EXPECT_FLOAT_EQ(0.0f, s->sky_color[1]);
  EXPECT_FLOAT_EQ(0.0f, s->sky_color[2]);
  EXPECT_FLOAT_EQ(1.0f, s->sun_noon[0]);
  EXPECT_FLOAT_EQ(0.0f, s->sun_noon[1]);
  EXPECT_FLOAT_EQ(0.25f, s->sun_noon[2]);
}

TEST_F(SkyFiles, FogClockTimes) {
  // The input packs hours and minutes as hhmm: 1830 is 18 * 3600 + 30 * 60 = 66600. Negative input
  // gives 0, and 2400 or more is held at 86399, the last second of the day.
  struct {
    int hhmm;
    int seconds;
  } cases[] = {{0, 0}, {2359, 86340}, {1830, 66600}, {-5, 0}, {2400, 86399}, {999999, 86399}};
  for (auto& c : cases) EXPECT_EQ(c.seconds, trnFogClockToSeconds(c.hhmm)) << c.hhmm;
}

TEST_F(SkyFiles, FogSetsAndOptions) {
  dir.write("terrain/xml/fog.xml",
            "<fogdata><TerrainFog><Option><fog>0 0.0003 0.0002</fog><fog>2359 0.5 2</fog><fog>junk</fog></Option>"
            "<Option><fog>1200 0.001 0.002</fog></Option></TerrainFog><TerrainFog/></fogdata>");
  trnLoadLightFiles();
  ASSERT_EQ(2, trnGetFogSetCount());
  tagFOGOPTION* first = trnGetFogOptionRecord(0, 0);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(1, first->number);
  ASSERT_EQ(2u, first->time.size());  // the malformed entry is skipped
  EXPECT_EQ(0, first->time[0]);
  EXPECT_EQ(86340, first->time[1]);
  EXPECT_FLOAT_EQ(1.0f, first->end[1]);  // densities are clamped to 0..1
  EXPECT_EQ(2, trnGetFogOptionRecord(0, 1)->number);
  // An option number out of range falls back to option 0 of the same set.
  EXPECT_EQ(first, trnGetFogOptionRecord(0, 7));
  EXPECT_EQ(first, trnGetFogOptionRecord(9, 1));  // set out of range: set 0, option 0
  EXPECT_EQ(nullptr, trnGetFogOptionRecord(1, 0));  // a set without options
}

TEST_F(SkyFiles, CloudSets) {
  dir.write("terrain/xml/cloud.xml",
            "<clouddata><TerrainCloud><grid_size><layer1>3000</layer1><layer3>-7</layer3></grid_size>"
            "<num_clouds><layer2>12</layer2></num_clouds><seed>77</seed><texture> cloud1.dds </texture>"
            "</TerrainCloud><TerrainCloud><seed>-1234</seed></TerrainCloud></clouddata>");
  trnLoadLightFiles();
  ASSERT_EQ(2, trnGetCloudSetCount());
  EXPECT_EQ(-1234, trnGetCloudSet(1)->seed) << "a negative seed is kept";
  // Index 3 is past the two sets, so this is set 0, whose number is 1.
  tagTERRAINCLOUD* c = trnGetCloudSet(3);
  EXPECT_EQ(1, c->number);
  EXPECT_EQ(3000, c->grid_size[0]);
  // The file's -7 is raised to 0; unlike the seed, a grid size cannot be negative.
  EXPECT_EQ(0, c->grid_size[2]);
  EXPECT_EQ(12, c->num_clouds[1]);
  EXPECT_EQ(77, c->seed);
  // The blanks around the name in the file are trimmed.
  EXPECT_EQ("cloud1.dds", c->texture);
}

// A file read by its root element lands in that root's list only; another root reads nothing.
TEST_F(SkyFiles, WeatherFileIsReadAsItsRootSays) {
  struct {
    const char* bytes;
    int sky, cloud, fog;
  } cases[] = {{"<lightdata><TerrainSky/><TerrainSky/><TerrainFog/></lightdata>", 2, 0, 0},
               {"<clouddata><TerrainCloud><seed>5</seed></TerrainCloud><TerrainSky/></clouddata>", 0, 1, 0},
               {"<fogdata><TerrainFog><Option><fog>100 0.1 0.2</fog></Option></TerrainFog></fogdata>", 0, 0, 1},
               {"<weather><TerrainSky/><TerrainCloud/><TerrainFog/></weather>", 0, 0, 0},
               {"<lightdata", 0, 0, 0}};
  for (auto& c : cases) {
    dir.write("w.xml", c.bytes);
    trnReadWeatherFile("w.xml");
    EXPECT_EQ(c.sky, trnGetSkySetCount()) << c.bytes;
    EXPECT_EQ(c.cloud, trnGetCloudSetCount()) << c.bytes;
    EXPECT_EQ(c.fog, trnGetFogSetCount()) << c.bytes;
    // Emptying the lists here keeps one case's sets out of the next case's counts.
    trnFreeLightFiles();
  }
  EXPECT_FALSE(trnReadWeatherFile("missing.xml"));
}

TEST_F(SkyFiles, BadFilesLeaveTheListsAsTheyWere) {
  struct {
    const char* bytes;
  } cases[] = {{""}, {"<lightdata><TerrainSky>"}, {"<fogdata><TerrainSky/></fogdata>"}, {"\xff\xfe\x00garbage"},
               {"<!DOCTYPE x SYSTEM \"/etc/passwd\"><lightdata/>"}};
  // Each bad file goes through all three readers and nothing is freed in between, so the counts
  // after the loop cover every case together.
  for (auto& c : cases) {
    dir.write("bad.xml", c.bytes);
    trnReadLightFile("bad.xml");
    trnReadFogFile("bad.xml");
    trnReadCloudFile("bad.xml");
  }
  EXPECT_FALSE(trnReadLightFile("missing.xml"));
  EXPECT_LE(trnGetSkySetCount(), 1);  // recovery may keep one empty set of the truncated file
  EXPECT_EQ(0, trnGetFogSetCount());
  EXPECT_EQ(0, trnGetCloudSetCount());
}

}  // namespace
