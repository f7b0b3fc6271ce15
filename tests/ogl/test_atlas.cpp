// Texture atlases: sub-image rectangles looked up by an image path's base name.
#include "ogl/atlas.h"
#include "ogl/ldpix.h"
#include "tex_fixture.h"

using namespace qx3test;

namespace {

class Atlas : public TexTest {
protected:
  void SetUp() override
  {
    TexTest::SetUp();
    piTextureAtlasSet::Instance().Clear();
  }
};

TEST_F(Atlas, LookupByBaseName)
{
  data.write("ui/textures/atlas/icons.bmp", bmp24Solid(8, 8, 255, 0, 255));
  data.write("ui/textures/atlas/icons.atlas",
             "tank 0 0 0.25 0.25\n"
             "a_sub_image_name_longer_than_31_characters 0.5 0.5 1 1\r\n"
             "plane 0.25 0 0.5 0.25\n"
             "broken 1 2\n"
             "after 0 0 1 1\n");
  piTextureAtlasSet& set = piTextureAtlasSet::Instance();
  ASSERT_EQ(set.Load("ui/textures/atlas/icons.dds"), 0);
  piTextureInfo info;
  EXPECT_TRUE(set.Lookup("Data\\vehicles/tank.png", &info));
  EXPECT_GE(info.texture, 0);
  EXPECT_TRUE(piIsTextureValid(info.texture, 0));
  EXPECT_FLOAT_EQ(info.u2, 0.25f);
  EXPECT_FLOAT_EQ(info.v2, 0.25f);
  piTextureInfo plane;
  EXPECT_TRUE(set.Lookup("plane", &plane));
  EXPECT_EQ(plane.texture, info.texture);
  EXPECT_FLOAT_EQ(plane.u1, 0.25f);
  EXPECT_TRUE(set.Find("a_sub_image_name_longer_than_31", nullptr));
  EXPECT_FALSE(set.Find("broken", nullptr));
  EXPECT_FALSE(set.Find("after", nullptr));  // reading stopped at the malformed line
  // The atlas texture is magenta-keyed with full alpha.
  EXPECT_EQ(piGetTexture(info.texture)->alphaKind, 255);
}

TEST_F(Atlas, UnknownImagesAndBadAtlases)
{
  piTextureAtlasSet& set = piTextureAtlasSet::Instance();
  piTextureInfo info;
  info.u2 = 7;
  EXPECT_FALSE(set.Lookup("nowhere/ghost.bmp", &info));
  EXPECT_FALSE(set.Lookup(nullptr, &info));
  EXPECT_EQ(info.texture, -1);  // left alone: the caller loads the image itself
  EXPECT_FLOAT_EQ(info.u2, 7);
  data.write("lonely.bmp", bmp24Solid(2, 2, 1, 2, 3));
  EXPECT_EQ(set.Load("lonely.bmp"), -1);  // no description file
  EXPECT_EQ(set.Load("noextension"), -1);
  EXPECT_EQ(set.Load("missing.dds"), -1);
}

// A texture of its own is a sub-image covering its whole top level; a handle without a texture
// writes the handle only.
TEST_F(Atlas, AWholeTextureAsASubImage)
{
  data.write("lonely.bmp", bmp24Solid(2, 2, 1, 2, 3));
  const int texture = ldpixLoadTexture("lonely.bmp", 0, 0);
  ASSERT_GE(texture, 0);
  float u = 0, v = 0;
  ASSERT_TRUE(piGetTextureUVScale(texture, 0, &u, &v));
  piTextureInfo whole;
  whole.u1 = whole.v1 = 0.5f;
  piTextureInfoWhole(texture, &whole);
  EXPECT_EQ(whole.texture, texture);
  EXPECT_FLOAT_EQ(whole.u1, 0);
  EXPECT_FLOAT_EQ(whole.v1, 0);
  EXPECT_FLOAT_EQ(whole.u2, u);
  EXPECT_FLOAT_EQ(whole.v2, v);
  piTextureInfo none;
  none.u2 = 7;
  piTextureInfoWhole(-1, &none);
  EXPECT_EQ(none.texture, -1);
  EXPECT_FLOAT_EQ(none.u2, 7);
}

}  // namespace
