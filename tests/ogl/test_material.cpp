// Materials (slots, display lists, the interior list) and the fixed-function lights.
#include "ogl_fixture.h"

namespace {

using Materials = GLTest;

// Specular stays zero, so these materials have no highlight whatever their power. Ambient gets
// half the red and nothing else.
piMATERIALDESC colours(float r, float g, float b, float power)
{
  piMATERIALDESC d{};
  d.diffuse[0] = r;
  d.diffuse[1] = g;
  d.diffuse[2] = b;
  d.diffuse[3] = 1;
  d.ambient[0] = r / 2;
  d.ambient[3] = 1;
  d.power = power;
  return d;
}

// Reads back what GL holds, not what the material table says, so tests can tell whether a material
// was really applied.
float frontDiffuseRed()
{
  GLfloat v[4];
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, v);
  return v[0];
}

TEST_F(Materials, SeventeenthMaterialGrowsTheTable)
{
  MATERIAL* table = nullptr;
  // The result is the number of slots, not of materials in use: 16 before the first is created.
  EXPECT_EQ(piGetMaterials(&table), 16);
  for (int i = 0; i < 16; i++)
    ASSERT_EQ(piCreateMaterial(nullptr), i);
  piSetMaterialName(3, "rock");
  EXPECT_EQ(piCreateMaterial(nullptr), 16);
  // The table is fetched again because growing it may move it, which would leave the old pointer
  // stale.
  EXPECT_EQ(piGetMaterials(&table), 32);
  EXPECT_STREQ(table[3].name, "rock");
  EXPECT_EQ(table[3].index, 3);
  EXPECT_EQ(piFindMaterial("rock"), 3);
}

TEST_F(Materials, ReleasedMaterialIsFoundButNotValid)
{
  piMATERIALDESC d = colours(1, 0, 0, 5);
  int m = piCreateMaterial(&d);
  piSetMaterialName(m, "steel");
  // Release leaves the name in the slot, so a lookup can return an index that piSetMaterial
  // refuses. Callers need piIsMaterialValid as well.
  piReleaseMaterial(m);
  EXPECT_EQ(piFindMaterial("steel"), m);
  EXPECT_FALSE(piIsMaterialValid(m));
  EXPECT_EQ(piSetMaterial(m), 0);
  EXPECT_EQ(piCreateMaterial(nullptr), m);  // the slot is reused
  EXPECT_EQ(piFindMaterial("Steel"), -1);
}

TEST_F(Materials, FirstUseRecordsAListThatIsReplayed)
{
  piMATERIALDESC r = colours(0.75f, 0, 0, 2), g = colours(0.25f, 1, 0, 2);
  int a = piCreateMaterial(&r), b = piCreateMaterial(&g);
  ASSERT_EQ(piSetMaterial(a), 1);
  EXPECT_EQ(frontDiffuseRed(), 0.75f);
  MATERIAL* table;
  piGetMaterials(&table);
  // The first piSetMaterial on a slot records this list; later ones replay it under the same
  // number.
  unsigned list = table[a].displayList;
  ASSERT_NE(list, 0u);
  EXPECT_TRUE(glIsList(list));
  // Already current: nothing happens even when GL changed behind the layer.
  GLfloat other[4] = {0.5f, 0, 0, 1};
  glMaterialfv(GL_FRONT, GL_DIFFUSE, other);
  EXPECT_EQ(piSetMaterial(a), 1);
  EXPECT_EQ(frontDiffuseRed(), 0.5f);
  ASSERT_EQ(piSetMaterial(b), 1);
  EXPECT_EQ(frontDiffuseRed(), 0.25f);
  // Material b was current in between, so this call has to replay a's list, which brings back
  // 0.75.
  ASSERT_EQ(piSetMaterial(a), 1);
  EXPECT_EQ(frontDiffuseRed(), 0.75f);
  EXPECT_EQ(table[a].displayList, list);
  EXPECT_EQ(piGetCurrentMaterial(), a);
  piReleaseMaterial(a);
  // Releasing the material deletes its GL list too.
  EXPECT_FALSE(glIsList(list));
}

TEST_F(Materials, FoliageIsAppliedWithoutAList)
{
  piMATERIALDESC d = colours(0.5f, 0.5f, 0, 1);
  int f = piCreateMaterial(&d);
  int other = piCreateMaterial(nullptr);
  // Must be set before the first use, which is when a list would be recorded.
  piSetFoliageMaterialIndex(f);
  ASSERT_EQ(piSetMaterial(f), 1);
  MATERIAL* table;
  piGetMaterials(&table);
  EXPECT_EQ(table[f].displayList, 0u);
  // This only names the default; piSetDefaultMaterial makes it current.
  piSetDefaultMaterialIndex(other);
  EXPECT_EQ(piSetDefaultMaterial(), 1);
  EXPECT_EQ(piGetCurrentMaterial(), other);
  piLockMaterial(1);
  // While locked, the call still answers 1 but changes nothing, so its result does not prove that
  // f is current.
  EXPECT_EQ(piSetMaterial(f), 1);
  EXPECT_EQ(piGetCurrentMaterial(), other);
  piLockMaterial(0);
}

TEST_F(Materials, SpecularNeedsPowerAndColour)
{
  piMATERIALDESC d = colours(1, 1, 1, 8);
  int none = piCreateMaterial(&d);
  // One non-zero channel is enough for a specular colour.
  d.specular[1] = 0.5f;
  int shiny = piCreateMaterial(&d);
  // The colour stays, but a power of 1 is too low to count.
  d.power = 1;
  int dull = piCreateMaterial(&d);
  EXPECT_FALSE(piMaterialHasSpecular(none));
  EXPECT_TRUE(piMaterialHasSpecular(shiny));
  EXPECT_FALSE(piMaterialHasSpecular(dull));
  EXPECT_FALSE(piMaterialHasSpecular(-1));
}

TEST_F(Materials, InteriorListSkipsMaterialZero)
{
  int first = piCreateMaterial(nullptr);
  int wood = piCreateMaterial(nullptr);
  // The check below depends on the index, so the first material really has to be in slot 0.
  ASSERT_EQ(first, 0);
  piSetMaterialName(first, "interior");
  piSetMaterialName(wood, "int_wood");
  EXPECT_FALSE(piIsInteriorMaterial(0));
  EXPECT_TRUE(piIsInteriorMaterial(wood));
  EXPECT_FALSE(piIsInteriorMaterial(-1));
}

TEST_F(Materials, TextureNameOfAMaterial)
{
  int m = piCreateMaterial(nullptr);
  MATERIAL* table;
  piGetMaterials(&table);
  strcpy(table[m].textureName, "bricks");
  // With no texture index, the name has to come from the slot's own text.
  table[m].texture = -1;
  char name[260];
  ASSERT_EQ(piGetMaterialTextureName(m, name), 1);
  EXPECT_STREQ(name, "bricks");
  EXPECT_EQ(piGetMaterialTexture(m), -1);
  // Slot 40 lies beyond the 16 of a fresh table.
  EXPECT_EQ(piGetMaterialTextureName(40, name), 0);
}

// ---- lights -------------------------------------------------------------------------------------

piLIGHTDESC pointLight(float range, float linear)
{
  piLIGHTDESC l{};
  l.type = PI_LIGHT_POINT;
  l.diffuse[0] = l.diffuse[1] = l.diffuse[2] = l.diffuse[3] = 1;
  l.position[2] = 10;
  l.range = range;
  l.attenuation1 = linear;
  return l;
}

float lightValue(int i, GLenum what)
{
  // Starts at -1, a value no test expects, in case the query writes nothing. There is room for one
  // float, so ask only for single values, never GL_POSITION.
  GLfloat v = -1;
  glGetLightfv(GLenum(GL_LIGHT0 + i), what, &v);
  return v;
}

TEST_F(Materials, PointLightRangeRules)
{
  // A range of 0.5 still uses up light 0 but leaves it switched off, while a range of 100 is
  // switched on at creation.
  piLIGHTDESC near = pointLight(0.5f, 0);
  int a = piCreateLight(&near);
  ASSERT_EQ(a, 0);
  EXPECT_FALSE(enabled(GL_LIGHT0));
  piLIGHTDESC far = pointLight(100, 0);
  int b = piCreateLight(&far);
  ASSERT_EQ(b, 1);
  EXPECT_TRUE(enabled(GL_LIGHT1));
  // Creation leaves plain attenuation; setting the light applies its range.
  EXPECT_EQ(lightValue(b, GL_LINEAR_ATTENUATION), 0.0f);
  piLIGHT* lights = nullptr;
  ASSERT_EQ(piGetLights(&lights), 2);
  ASSERT_EQ(piSetLight(b, &lights[b]), 1);
  // With no linear term of its own, the light gets 1 / range = 1 / 100.
  EXPECT_FLOAT_EQ(lightValue(b, GL_LINEAR_ATTENUATION), 0.01f);
  EXPECT_EQ(lightValue(b, GL_CONSTANT_ATTENUATION), 1.0f);
}

TEST_F(Materials, DirectionalLightShinesAgainstItsDirection)
{
  piLIGHTDESC l{};
  l.type = PI_LIGHT_DIRECTIONAL;
  l.direction[1] = -1;
  int i = piCreateLight(&l);
  // GL transforms a light's position by the current matrices when it is set, so identity ones keep
  // the value read back comparable.
  piMATRIX m = identity();
  piSetViewMatrix(&m);
  piSetWorldMatrix(&m);
  piLIGHT* lights;
  piGetLights(&lights);
  piSetLight(i, &lights[i]);
  GLfloat pos[4];
  glGetLightfv(GLenum(GL_LIGHT0 + i), GL_POSITION, pos);
  // GL wants the vector towards the light, so direction (0, -1, 0) becomes (0, 1, 0), with w 0 for
  // a light without a place.
  EXPECT_EQ(pos[1], 1.0f);
  EXPECT_EQ(pos[3], 0.0f);
  piLIGHT off = lights[i];
  // Without flags, setting the light switches it off.
  off.flags = 0;
  piSetLight(i, &off);
  EXPECT_FALSE(enabled(GLenum(GL_LIGHT0 + i)));
  EXPECT_EQ(piEnableLight(i, 1), 1);
  EXPECT_TRUE(enabled(GLenum(GL_LIGHT0 + i)));
  // The next index was never created, so enabling it fails.
  EXPECT_EQ(piEnableLight(i + 1, 1), 0);
  piLockRenderState(PI_RS_LIGHTING, 1);
  // With the lighting state locked the call reports success, yet the light stays on.
  EXPECT_EQ(piEnableLight(i, 0), 1);
  EXPECT_TRUE(enabled(GLenum(GL_LIGHT0 + i)));
  piLockRenderState(PI_RS_LIGHTING, 0);
}

TEST_F(Materials, FullLightTableRefuses)
{
  piLIGHTDESC l = pointLight(10, 0);
  for (int i = 0; i < oglCaps.maxLights; i++)
    ASSERT_EQ(piCreateLight(&l), i);
  // Once every light GL offers is taken, the answer is -1, not a reused slot.
  EXPECT_EQ(piCreateLight(&l), -1);
}

}  // namespace
