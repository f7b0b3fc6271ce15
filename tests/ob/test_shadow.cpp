// Object shadows: the texture size from the setting, the shadow record of a model's "shadow"
// node, the texels the rasteriser fills (faces turned from the sun, with visible alpha, inside a
// one-texel border), and the placement that hides a shadow out of range or without ground.
#include <cstring>

#include "app/core/cfg.h"
#include "memmac/mem.h"
#include "ob/ob.h"
#include "ogl/ldpix.h"
#include "ogl/ogl_fixture.h"

namespace {

// A horizontal square of half-size h at render z 0 whose faces look up (render z points down),
// each vertex with the colour word given.
OBJECT* square(const char* name, float h, uint32_t colour)
{
  OBJECT* o = nullptr;
  obCreateMesh(&o, name, 4, 2);
  const float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  for (int i = 0; i < 4; ++i) {
    o->vertices[i] = piUNIFIED_VERTEX{};
    o->vertices[i].x = corners[i][0];
    o->vertices[i].y = corners[i][1];
    o->vertices[i].color = colour;
  }
  static const uint16_t faces[6] = {0, 1, 2, 0, 2, 3};
  memcpy(o->indices, faces, sizeof faces);
  for (int f = 0; f < 2; ++f) {
    float up[3] = {0, 0, -1};
    memcpy(&o->faceNormalsOwn[f * 3], up, sizeof up);
    memcpy(&o->faceNormals[f * 3], up, sizeof up);
  }
  o->flags = OBJECT_VISIBLE | OBJECT_INDEXED | OBJECT_TRIANGLELIST;
  return o;
}

// A model: a group holding its "shadow" node, which holds the casting square.
struct Model {
  OBJECT* root;
  OBJECT* node;
  OBJECT* caster;
  explicit Model(uint32_t colour)
  {
    root = obNewKindObject(OBJECT_GROUP);
    root->flags = OBJECT_GROUP | OBJECT_VISIBLE;
    snprintf(root->name, sizeof root->name, "tank");
    node = obNewKindObject(OBJECT_GROUP);
    node->flags = OBJECT_GROUP | OBJECT_VISIBLE;
    snprintf(node->name, sizeof node->name, "shadow");
    root->child = node;
    caster = square("hull", 2, colour);
    node->child = caster;
  }
};

class Shadows : public GLTest {
 protected:
  void SetUp() override
  {
    GLTest::SetUp();
    if (IsSkipped())
      return;
    obStoreInit();
    ASSERT_EQ(obLightInit(), 1);
    engConfig.shadowSizeSelect = 6;
    obShadowInit();
  }
  // A directional sun whose direction has the given z (render z down: above the ground).
  static void sunAt(float z)
  {
    piLIGHT* sun = obLightFind("sun");
    piLIGHT light{};
    if (!sun) {
      snprintf(reinterpret_cast<char*>(light.header), sizeof light.header, "sun");
      light.flags = LITE_ON;
      light.light.type = PI_LIGHT_DIRECTIONAL;
      light.light.position[2] = 1;
      ASSERT_EQ(obLightAdd(&light, nullptr), 1);
      sun = obLightFind("sun");
    }
    sun->light.direction[0] = 0;
    sun->light.direction[1] = std::sqrt(1 - z * z);
    sun->light.direction[2] = z;
  }
  static uint32_t texelAt(const piSURFACEDESC& s, int x, int y)
  {
    const uint8_t* p = static_cast<const uint8_t*>(s.pixels) + size_t(y) * size_t(s.pitch) + size_t(x) * size_t(s.bitsPerPixel / 8);
    uint32_t v = 0;
    memcpy(&v, p, size_t(s.bitsPerPixel / 8));
    return v;
  }
};

}  // namespace

TEST_F(Shadows, TheSettingGivesTheSize)
{
  const struct {
    int setting, size;
  } cases[] = {{6, 64}, {0, 0}, {9, 64}, {8, 256}};
  for (auto c : cases) {
    engConfig.shadowSizeSelect = c.setting;
    obShadowInit();
    EXPECT_EQ(obShadowSize(), c.size) << c.setting;
  }
  // Shadows off: making one succeeds and makes nothing.
  engConfig.shadowSizeSelect = 0;
  obShadowInit();
  Model m(0xFF000000u);
  EXPECT_EQ(obMakeShadowObject(m.root, m.node), 1);
  EXPECT_EQ(m.node->shadow, nullptr);
}

TEST_F(Shadows, TheTextureIsFilledInsideItsBorderFromFacesWithAlpha)
{
  sunAt(0.9f);
  Model m(0xFF000000u);
  ASSERT_EQ(obMakeShadowObject(m.root, m.node), 1);
  OBJECT* q = m.node->shadow;
  ASSERT_NE(q, nullptr);
  EXPECT_STREQ(q->name, "shadow_s");
  EXPECT_TRUE(q->flags & OBJECT_DYNASHADOW);
  EXPECT_FALSE(m.node->flags & OBJECT_VISIBLE);
  EXPECT_FLOAT_EQ(q->lodBox[0], -2);
  EXPECT_FLOAT_EQ(q->lodBox[3], 2);
  ASSERT_EQ(obRenderShadowTexture(m.node), 1);
  piSURFACEDESC s{};
  ASSERT_EQ(ldpixLockTexture(q->texture, 0, &s), 1);
  ASSERT_EQ(s.width, 64);
  EXPECT_NE(texelAt(s, 32, 32), 0u);
  EXPECT_NE(texelAt(s, 1, 1), 0u);
  EXPECT_NE(texelAt(s, 62, 62), 0u);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(texelAt(s, 0, i), 0u) << i;
    EXPECT_EQ(texelAt(s, 63, i), 0u) << i;
    EXPECT_EQ(texelAt(s, i, 0), 0u) << i;
  }
  ldpixUnlockTexture(q->texture, 0);

  // A caster whose vertices have no alpha draws nothing.
  Model clear(0x00FFFFFFu);
  ASSERT_EQ(obMakeShadowObject(clear.root, clear.node), 1);
  ASSERT_EQ(obRenderShadowTexture(clear.node), 1);
  ASSERT_EQ(ldpixLockTexture(clear.node->shadow->texture, 0, &s), 1);
  EXPECT_EQ(texelAt(s, 32, 32), 0u);
  ldpixUnlockTexture(clear.node->shadow->texture, 0);
}

TEST_F(Shadows, OutOfRangeOrWithoutGroundTheShadowHides)
{
  sunAt(0.9f);
  Model m(0xFF000000u);
  ASSERT_EQ(obMakeShadowObject(m.root, m.node), 1);
  OBJECT* q = m.node->shadow;
  ASSERT_NE(q, nullptr);
  const float eye[3] = {0, 0, 0};
  obSetEyePosition(eye);
  // Just beyond 200 units, then near but with no ground loaded under it.
  m.root->matrix.m[3][0] = 200.5f;
  EXPECT_EQ(obPlaceShadow(m.root, m.node), 0);
  EXPECT_TRUE(q->flags & OBJECT_SKIPDRAWING);
  m.root->matrix.m[3][0] = 10;
  EXPECT_EQ(obPlaceShadow(m.root, m.node), 0);
  EXPECT_TRUE(q->flags & OBJECT_SKIPDRAWING);
}
