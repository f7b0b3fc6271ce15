// Time of day: sun colour by elevation, fog and sky colours, the fog's height terms, sky set and
// fog option selection.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/core/worldclock.h"
#include "sky/sky.h"
#include "support/data_dir.h"

namespace {

// The name goes in twice, as opening and closing tag, and snprintf cuts the text at 199
// characters, so a very long name would lose its closing tag. %g keeps six significant digits,
// enough for the values used here.
std::string colour(const char* name, float r, float g, float b) {
  char buf[200];
  snprintf(buf, sizeof buf, "<%s><red>%g</red><green>%g</green><blue>%g</blue></%s>", name, r, g, b, name);
  return buf;
}

// Two sky sets and two fog options are loaded for each test. The second sky set gives only
// sun_noon, at 0.5, so that one colour is enough to tell the sets apart.
class SkyTime : public ::testing::Test {
 protected:
  // The order matters: the XML must be on disk before trnLoadLightFiles reads it, and the sky
  // starts from the sets loaded there.
  void SetUp() override {
    clockInit();
    dir.write("terrain/xml/light.xml",
              "<lightdata><TerrainSky>" + colour("sun_noon", 1.0f, 0.9f, 0.8f) + colour("sunset", 0.9f, 0.4f, 0.2f) +
                  colour("sun_night", 0.1f, 0.1f, 0.2f) + colour("horizon", 200, 210, 200) +
                  colour("sky_night_ambient", 10, 10, 20) + colour("sky_color", 100, 150, 230) +
                  colour("sky_color_night", 0, 0, 10) +
                  "</TerrainSky><TerrainSky>" + colour("sun_noon", 0.5f, 0.5f, 0.5f) + "</TerrainSky></lightdata>");
    // Each fog entry is a time of day as HHMM, then the start and the end density.
    dir.write("terrain/xml/fog.xml",
              "<fogdata><TerrainFog><Option><fog>0600 0.001 0.002</fog><fog>1800 0.003 0.004</fog></Option>"
              "<Option><fog>1200 0.0005 0.0007</fog></Option></TerrainFog></fogdata>");
    trnLoadLightFiles();
    trnSkyInit("sky", 6, 10000.0f);
  }
  // Tests move the clock, so it is initialised again here to keep one test's time out of the next.
  void TearDown() override {
    trnSkyFree();
    trnFreeLightFiles();
    clockInit();
  }
  qx3test::DataDir dir;
};

TEST_F(SkyTime, SunsetAtSixAndEighteen) {
  // 21600 is 6 * 3600 and 64800 is 18 * 3600. At elevation 0 the colour is the sunset entry
  // itself, with no blend.
  for (uint32_t s : {21600u, 64800u}) {
    float e = trnSkySunElevation(s);
    EXPECT_NEAR(0.0f, e, 1e-3f) << s;
    float d[3];
    trnSkySunDiffuse(e, d);
    EXPECT_NEAR(0.9f, d[0], 1e-4f);
    EXPECT_NEAR(0.4f, d[1], 1e-4f);
    EXPECT_NEAR(0.2f, d[2], 1e-4f);
  }
  clockSetSecondOfDay(21600);
  float now[3];
  trnSkySunDiffuseNow(now);
  EXPECT_NEAR(0.9f, now[0], 1e-4f);
  EXPECT_NEAR(0.4f, now[1], 1e-4f);
  EXPECT_NEAR(0.2f, now[2], 1e-4f);
  EXPECT_NEAR(90.0f, trnSkySunElevation(43200), 1e-3f);
  EXPECT_NEAR(-90.0f, trnSkySunElevation(0), 1e-3f);
}

TEST_F(SkyTime, SunDiffuseByElevation) {
  // Each channel blends by itself. At -2.5 red is (0.1 + 0.9) / 2 = 0.5 and green (0.1 + 0.4) / 2
  // = 0.25. At 5 degrees red has reached 1.0, green is half way from 0.4 to 0.9, and blue a third
  // of the way from 0.2 to 0.8, which is 0.4.
  struct {
    float e;
    float r, g, b;
  } cases[] = {
      {-30.0f, 0.1f, 0.1f, 0.2f},                       // night
      {-2.5f, 0.5f, 0.25f, 0.2f},                       // half way from night to sunset
      {5.0f, 1.0f, 0.65f, 0.2f + (0.8f - 0.2f) / 3.0f},  // red at noon, green and blue not yet
      {60.0f, 1.0f, 0.9f, 0.8f},
  };
  for (auto& c : cases) {
    float d[3];
    trnSkySunDiffuse(c.e, d);
    EXPECT_NEAR(c.r, d[0], 1e-4f) << c.e;
    EXPECT_NEAR(c.g, d[1], 1e-4f) << c.e;
    EXPECT_NEAR(c.b, d[2], 1e-4f) << c.e;
  }
}

TEST_F(SkyTime, FogTermsByHeight) {
  // In these rows f falls from 2 at the ground to 1 at 200 and stays there, and k is 0.95 / f: at
  // 100, 0.95 / 1.5 = 0.6333. Heights below zero count as ground, while over sea even height 0
  // gives the high-altitude pair.
  struct {
    float h;
    bool sea;
    float f, k;
  } cases[] = {{0, false, 2, 0.475f},   {100, false, 1.5f, 0.6333f}, {200, false, 1, 0.95f},
               {5000, false, 1, 0.95f}, {-3, false, 2, 0.475f},     {0, true, 1, 0.95f}};
  for (auto& c : cases) {
    float f = 0, k = 0;
    trnSkyFogTerms(c.h, c.sea, &f, &k);
    EXPECT_NEAR(c.f, f, 1e-4f) << c.h;
    EXPECT_NEAR(c.k, k, 1e-4f) << c.h;
  }
  trnSkyUpdateFogFor(100.0f, false, 10000.0f, 1.0f);
  EXPECT_FLOAT_EQ(100.0f, trnSkyGetHeightAboveGround());
  EXPECT_NEAR(0.6333f, trnSkyGetScale(), 1e-4f);
  EXPECT_NEAR(1.0f / 1.5f, trnSkyGetFogFactor(), 0.05f);
  trnSkyUpdateFogFor(0.0f, false, 10000.0f, 1.0f);
  EXPECT_NEAR(0.5f, trnSkyGetFogFactor(), 0.02f);  // halved on the ground (approximate root)
  trnSkyUpdateFogFor(0.0f, false, 0.0f, 1.0f);   // no fog distance: no division by zero
  EXPECT_TRUE(std::isfinite(trnSkyGetFogFactor()));
}

TEST_F(SkyTime, FogBlueFadesWithAltitudeAndNeverGoesNegative) {
  // Starts huge so that the first sample at 20000 passes; from there each blue value is held
  // against the one before, with 1e-3 of slack for rounding.
  float prev = 1e9f;
  for (float a = 0; a <= 200000.0f; a += 500.0f) {
    float c[3];
    trnSkyFogColour(60.0f, a, c);
    for (float v : c) EXPECT_GE(v, 0.0f) << a;
    if (a >= 20000.0f) {
      EXPECT_LE(c[2], prev + 1e-3f) << a;
      prev = c[2];
    }
  }
  float below[3], above[3];
  trnSkyFogColour(60.0f, 19999.0f, below);
  trnSkyFogColour(60.0f, 20001.0f, above);
  EXPECT_NEAR(below[2], above[2], 0.5f);  // no jump at 20000
  float sky[3];
  trnSkyDomeColour(60.0f, 100000.0f, sky);
  for (float v : sky) EXPECT_GE(v, 0.0f);
}

TEST_F(SkyTime, SetFogSelectsSetAndOption) {
  EXPECT_EQ(0, trnSkyGetSetIndex());
  EXPECT_EQ(0, trnSkyGetFogOption());
  clockSetSecondOfDay(43200);  // half way between 06:00 and 18:00
  // At noon both densities are averages of the two entries: (0.001 + 0.003) / 2 = 0.002 and (0.002
  // + 0.004) / 2 = 0.003.
  trnSetFog(0, 0, 1);
  float start = 0, end = 0;
  trnSkyGetFogDensities(&start, &end);
  EXPECT_NEAR(0.002f, start, 1e-6f);
  EXPECT_NEAR(0.003f, end, 1e-6f);
  // An option with one entry takes that entry's own densities.
  trnSetFog(0, 1, 0);
  trnSkyGetFogDensities(&start, &end);
  EXPECT_FLOAT_EQ(0.0005f, start);
  EXPECT_FLOAT_EQ(0.0007f, end);
  EXPECT_EQ(1, trnSkyGetFogOption());
  // The second set's colours; an index past the end selects set 0.
  trnSetFog(1, 0, 0);
  // Components are numbered three to a colour, so 3 * SKY_SUN_NOON is that colour's red.
  EXPECT_FLOAT_EQ(0.5f, trnSkyGetColorComponent(3 * SKY_SUN_NOON));
  trnSetFog(7, 0, 0);
  EXPECT_EQ(0, trnSkyGetSetIndex());
  EXPECT_FLOAT_EQ(1.0f, trnSkyGetColorComponent(3 * SKY_SUN_NOON));
  // 33 is 3 * 11, the red of a twelfth colour; such an index reads as 0.
  EXPECT_FLOAT_EQ(0.0f, trnSkyGetColorComponent(33));
}

}  // namespace
