// The fx atlas rectangles and the surface material table, read from files made here.
#include <gtest/gtest.h>

#include <string>

#include "fx_gl_fixture.h"

namespace {

using Materials = FxGLTest;

std::string rect(const std::string& text) { return text + "\n"; }

TEST_F(Materials, AtlasRectanglesLineByLine)
{
  std::string uv = "// the atlas\n";
  uv += rect("0 0 0.25 0.25");
  uv += rect("");  // a blank line takes a rectangle (the previous values)
  uv += rect("// a comment does not");
  uv += rect("0.5");  // only the first value changes
  uv += rect("0.1 0.2 0.3 0.4" + std::string(70, ' ') + "0.6 0.7 0.8 0.9");  // goes on as the next line
  writeAtlas(uv);
  ASSERT_EQ(fxLoadMaterials(), 1);
  const struct {
    float r[4];
  } expected[] = {
      {{0, 0, 0.25f, 0.25098f}},
      {{0, 0, 0.25f, 0.25098f}},
      {{0.5f, 0, 0.25f, 0.25098f}},
      {{0.1f, 0.2f, 0.3f, 0.40098f}},
      {{0.6f, 0.7f, 0.8f, 0.90098f}},
  };
  ASSERT_EQ(fxGetAtlasRectCount(), 5);
  for (int i = 0; i < 5; i++) {
    float out[4] = {};
    fxGetAtlasRect(out, i);
    for (int k = 0; k < 4; k++)
      EXPECT_NEAR(out[k], expected[i].r[k], 1e-6) << "rectangle " << i << " value " << k;
  }
  // Outside the rectangles read the output stays as it was.
  for (int i : {-1, 5, 1000}) {
    float out[4] = {9, 9, 9, 9};
    fxGetAtlasRect(out, i);
    EXPECT_EQ(out[0], 9.0f) << i;
    EXPECT_EQ(out[3], 9.0f) << i;
  }
  fxFreeMaterials();
}

TEST_F(Materials, SixtyFourRectanglesAtMost)
{
  std::string uv;
  for (int i = 0; i < 70; i++)
    uv += std::to_string(i) + " 0 1 1\n";
  writeAtlas(uv);
  ASSERT_EQ(fxLoadMaterials(), 1);
  EXPECT_EQ(fxGetAtlasRectCount(), 64);
  float out[4] = {};
  fxGetAtlasRect(out, 63);
  EXPECT_FLOAT_EQ(out[0], 63.0f);
  fxFreeMaterials();
}

TEST_F(Materials, MissingAtlasFilesFailTheLoad)
{
  data.write("fx/fx.bmp", qx3test::bmp24Solid(16, 16, 200, 120, 40));
  EXPECT_EQ(fxLoadMaterials(), 0);  // no rectangle list
  fxFreeMaterials();
  data.write("fx/fx.bmp", "BM not a picture");
  data.write("fx/fx.uv", "0 0 1 1\n");
  EXPECT_EQ(fxLoadMaterials(), 0);
  fxFreeMaterials();
}

const char* kMaterials = R"(<?xml version="1.0"?>
<MATERIALPROPS>
  <material><sound1>nameless.wav</sound1></material>
  <material name="mud"><sound1>first.wav</sound1><bullettype>4</bullettype></material>
  <material name="mud"><sound1>second.wav</sound1><bullettype>5</bullettype><bulleteffectname>splat</bulleteffectname></material>
  <material name="tin"><minvolume>0.25</minvolume><maxvolumeenergy>1e3</maxvolumeenergy><bullettype>x7</bullettype>
    <bulleteffectname></bulleteffectname><unknown>1</unknown></material>
  <notamaterial name="rock"><bullettype>9</bullettype></notamaterial>
</MATERIALPROPS>
)";

TEST_F(Materials, MaterialTableFromTheFile)
{
  writeAtlas("0 0 1 1\n");
  data.write("fx/xml/materialprops.xml", kMaterials);
  ASSERT_EQ(fxLoadMaterials(), 1);
  // The second "mud" replaces the first; a material without a name and other elements are ignored.
  EXPECT_EQ(fxMaterialGetBulletType("mud"), 5);
  EXPECT_STREQ(fxMaterialGetEffectName("mud"), "splat");
  EXPECT_EQ(fxMaterialGetBulletType("rock"), -1);
  EXPECT_EQ(fxMaterialGetBulletType("Mud"), -1);  // names are case-sensitive
  EXPECT_EQ(fxMaterialGetBulletType(nullptr), -1);
  // A number that is not one reads 0; an empty effect name reads as none.
  EXPECT_EQ(fxMaterialGetBulletType("tin"), 0);
  EXPECT_EQ(fxMaterialGetEffectName("tin"), nullptr);
  EXPECT_EQ(fxMaterialGetEffectName("unknown"), nullptr);
  const char* sound = nullptr;
  float minVolume = -1, maxEnergy = -1;
  ASSERT_EQ(fxMaterialGetSound("tin", &sound, &minVolume, &maxEnergy), 1);
  EXPECT_FLOAT_EQ(minVolume, 0.25f);
  EXPECT_FLOAT_EQ(maxEnergy, 1000.0f);
  EXPECT_EQ(fxMaterialGetSound("rock", &sound, nullptr, nullptr), 0);
  EXPECT_EQ(fxMaterialGetSound(nullptr, &sound, nullptr, nullptr), 0);
  // Only sound1 given: about one pick in three names it, the others are empty.
  int named = 0, empty = 0;
  for (int i = 0; i < 3000; i++) {
    ASSERT_EQ(fxMaterialGetSound("mud", &sound, nullptr, nullptr), 1);
    std::string(sound) == "second.wav" ? named++ : (std::string(sound).empty() ? empty++ : 0);
  }
  EXPECT_EQ(named + empty, 3000);
  EXPECT_GT(named, 800);
  EXPECT_LT(named, 1200);
  fxFreeMaterials();
  EXPECT_EQ(fxMaterialGetBulletType("mud"), -1);
}

TEST_F(Materials, BrokenOrForeignMaterialFilesLeaveTheTableEmpty)
{
  const char* files[] = {
      "",                                             // nothing at all
      "<MATERIALPROPS><material name=\"a\">",        // cut short (recovered as far as it goes)
      "<OTHER><material name=\"b\"><bullettype>3</bullettype></material></OTHER>",
      "\x01\x02\xff\xfe garbage",
  };
  for (const char* f : files) {
    writeAtlas("0 0 1 1\n");
    data.write("fx/xml/materialprops.xml", f);
    EXPECT_EQ(fxLoadMaterials(), 1) << f;
    EXPECT_EQ(fxMaterialGetBulletType("b"), -1) << f;
    fxFreeMaterials();
  }
}

}  // namespace
