// Object shaders: the normal-mapping switch, the named-shader binding of user-drawn records, the
// plain draw of records the programs cannot light, the frame's light copies, and the demo data's
// programs.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "memmac/mem.h"
#include "ob/ob.h"
#include "ob/obinternal.h"
#include "ogl/ogl_fixture.h"
#include "platform/cg/cg.h"
#include "support/data_dir.h"

namespace {

OBJECT* withText(const char* text)
{
  OBJECT* o = obNewObject();
  o->flags = OBJECT_VISIBLE | OBJECT_USERDRAW;
  o->flags2 |= 0x10000000u;
  o->text = static_cast<char*>(memAlloc(int(strlen(text)) + 1));
  memcpy(o->text, text, strlen(text) + 1);
  return o;
}

}  // namespace

TEST(Shaders, NormalMappingNeedsProgramsAndFourTextureUnits)
{
  const struct {
    bool programs;
    int units;
    bool on;
  } cases[] = {{true, 3, false}, {true, 4, true}, {false, 8, false}};
  for (auto c : cases)
    EXPECT_EQ(obShadersChooseNormalMapping(c.programs, c.units), c.on) << c.units;
}

TEST(Shaders, ANamedShaderIsBoundOrTheRecordDrawsPlainly)
{
  obStoreInit();
  const struct {
    const char* text;
    int result;
    OBJECTFN draw;
  } cases[] = {
      {"shader = Flag", 0, obDrawFlag},
      {"shader=PARALLAX", 0, obDrawParallax},
      {"shader=cloth", -1, nullptr},
      {"shader", -1, nullptr},  // no "=": nothing to name
  };
  for (auto c : cases) {
    OBJECT* o = withText(c.text);
    EXPECT_EQ(obBindNamedShader(o), c.result) << c.text;
    EXPECT_EQ(o->drawFn, c.draw) << c.text;
    EXPECT_EQ((o->flags & OBJECT_USERDRAW) != 0, c.result == 0) << c.text;
    EXPECT_EQ((o->flags2 & 0x10000000u) != 0, c.result == 0) << c.text;
    obFreeObject(o);
  }
}

class ShadedDraws : public GLTest {};

TEST_F(ShadedDraws, UnmatchedNamesAndUnlitRecordsDrawPlainly)
{
  obStoreInit();
  // Met in a frame: not drawn then, both bits gone, plain geometry from the next frame on.
  OBJECT* o = withText("shader=none");
  EXPECT_EQ(_drawObject(o), 1);
  EXPECT_FALSE(o->flags & OBJECT_USERDRAW);
  EXPECT_FALSE(o->flags2 & 0x10000000u);
  obFreeObject(o);
  // A normal-mapped (or relief-mapped) record without tangents is drawn with the fixed pipeline:
  // in its own place, with its own material.
  OBJECT* plain = nullptr;
  obCreateMesh(&plain, "plain", 3, 1);
  plain->userDrawData = nullptr;
  piMATERIALDESC desc{};
  desc.diffuse[3] = 1;
  const int other = piCreateMaterial(&desc), own = piCreateMaterial(&desc);
  ASSERT_TRUE(other >= 0 && own >= 0);
  plain->materialId = own;
  plain->matrix = identity();
  plain->matrix.m[3][0] = 7;
  for (OBJECTFN draw : {obDrawNormalMapped, obDrawParallax}) {
    const piMATRIX elsewhere = identity();
    piSetWorldMatrix(&elsewhere);
    piSetMaterial(other);
    draw(plain);
    EXPECT_EQ(piGetCurrentMaterial(), own);
    EXPECT_FLOAT_EQ(piGetWorldMatrix()->m[3][0], 7.0f);
  }
  obFreeObject(plain);
  piReleaseMaterial(own);
  piReleaseMaterial(other);
}

TEST_F(ShadedDraws, TheFrameCopiesTheSunAndTheLitColour)
{
  obStoreInit();
  ASSERT_EQ(obLightInit(), 1);
  obShadersForget();
  piLIGHT sun{};
  snprintf(reinterpret_cast<char*>(sun.header), sizeof sun.header, "sun");
  sun.flags = LITE_ON;
  sun.light.type = PI_LIGHT_DIRECTIONAL;
  sun.light.position[2] = 1;
  sun.light.diffuse[0] = sun.light.diffuse[1] = sun.light.diffuse[2] = 0.5f;
  ASSERT_EQ(obLightAdd(&sun, nullptr), 1);
  piSetAmbient(0x00202020u);
  obShadersUpdate();
  const piLIGHT* copy = obShadersLight(0);
  ASSERT_NE(copy, nullptr);
  EXPECT_FLOAT_EQ(copy->light.position[2], -10000.0f);
  EXPECT_EQ(obShadersLight(2), nullptr);  // no muzzle flash in this scene
  EXPECT_NEAR(obShadersLitColour()[0], 0.5f + 32.0f / 255.0f, 1e-4);
  EXPECT_FLOAT_EQ(obShadersLitColour()[3], 1.0f);
}

// The demo data's five programs compile for their stage and name every parameter the draws set.
TEST_F(ShadedDraws, TheDemoProgramsCompileWithEveryParameter)
{
  const CGLcontext context = cglCreateContext();
  if (!context)
    GTEST_SKIP() << "no separable programs here";
  const struct {
    const char* file;
    int kind;
    std::vector<const char*> names;
  } programs[] = {
      {"flag_v.cg", CGL_VERTEX,
       {"mViewProj", "clothStiff", "globalAmbient", "Kd", "lightCol", "lightPos", "origin1", "origin2",
        "currentAngle", "rightDir"}},
      {"normalany_v.cg", CGL_VERTEX,
       {"usew", "modelviewproj", "texturematrix", "eyepos", "fogDensity", "fogNear", "fogFar", "kC", "kL", "kQ",
        "lightpos"}},
      {"normalany_f.cg", CGL_FRAGMENT,
       {"base", "normalmap", "specmap", "Ka", "Kd", "Ke", "Ks", "shininess", "fogcolor", "lightcolor", "falloff",
        "globalambient"}},
      {"parallaxany_v.cg", CGL_VERTEX,
       {"usew", "modelviewproj", "eyepos", "fogDensity", "fogNear", "fogFar", "kC", "kL", "kQ", "lightpos"}},
      {"parallaxany_f.cg", CGL_FRAGMENT,
       {"texmap", "reliefmap", "Ka", "Kd", "Ke", "Ks", "shininess", "fogcolor", "lightcolor", "globalambient"}},
  };
  for (const auto& p : programs) {
    std::ifstream in(qx3test::demoDataRoot() + "fx/shaders/" + p.file);
    ASSERT_TRUE(in) << p.file;
    std::stringstream text;
    text << in.rdbuf();
    const CGLprogram program = cglCreateProgram(context, text.str().c_str(), cglGetLatestProfile(p.kind));
    ASSERT_TRUE(cglIsProgram(program)) << p.file << ": " << cglGetLastListing();
    for (const char* name : p.names)
      EXPECT_NE(cglGetNamedParameter(program, name), 0) << p.file << " " << name;
    cglDestroyProgram(program);
  }
  cglGetError();
  cglDestroyContext(context);
}

// A record whose material index names no material is shaded with the material registered as
// "default" (not the table's first entry); without one, with neutral colours.
TEST_F(ShadedDraws, AnUnknownMaterialTakesTheDefaultOrNeutralColours)
{
  MATERIAL* table = nullptr;
  if (piFindMaterial("default") < 0) {
    const MATERIAL* neutral = obShaderMaterial(-1);
    ASSERT_NE(neutral, nullptr);
    EXPECT_FLOAT_EQ(neutral->ambient[0], 0.2f);
    EXPECT_FLOAT_EQ(neutral->diffuse[1], 0.8f);
    EXPECT_FLOAT_EQ(neutral->specular[2], 0.0f);
    EXPECT_FLOAT_EQ(neutral->emissive[0], 0.0f);
  }
  MATERIAL first{}, fallback{};
  snprintf(first.name, sizeof first.name, "shaderfirst");
  first.diffuse[0] = 0.9f;
  ASSERT_EQ(obRegisterMaterial(&first), 1);
  snprintf(fallback.name, sizeof fallback.name, "default");
  fallback.diffuse[0] = 0.3f;
  ASSERT_EQ(obRegisterMaterial(&fallback), 1);
  const int index = piFindMaterial("default");
  ASSERT_GT(index, 0);
  piGetMaterials(&table);
  for (int id : {-1, 70000})
    EXPECT_EQ(obShaderMaterial(id), &table[index]) << id;
  EXPECT_EQ(obShaderMaterial(piFindMaterial("shaderfirst")), &table[piFindMaterial("shaderfirst")]);
}

// Binding the flag shader prepares the local frames of the flag's joints that were never prepared
// (the flag's origins come from them), whoever placed the flag; a joint prepared before keeps its id.
TEST(Shaders, TheFlagBindPreparesItsJointsFrames)
{
  obStoreInit();
  OBJECT* flag = withText("shader=flag");
  const auto joint = [](const char* tag, float x, float y, float z) {
    OBJECT* j = obNewKindObject(OBJECT_DOF);
    j->flags = OBJECT_DOF | OBJECT_VISIBLE;
    j->text = static_cast<char*>(memAlloc(int(strlen(tag)) + 1));
    memcpy(j->text, tag, strlen(tag) + 1);
    auto* dof = static_cast<OBDOF*>(memAlloc(int(sizeof(OBDOF))));
    memset(dof, 0, sizeof *dof);
    dof->definition = static_cast<OBDOFDEF*>(memAlloc(int(sizeof(OBDOFDEF))));
    memset(dof->definition, 0, sizeof *dof->definition);
    const float v[9] = {x, y, z, x + 1, y, z, x, y + 1, z};  // origin, a point on x, one in the xy plane
    memcpy(dof->definition->v, v, sizeof v);
    j->dof = dof;
    return j;
  };
  OBJECT* origin1 = joint("origin1", 1, 2, 3);
  OBJECT* origin2 = joint("origin2", 4, 5, 6);
  auto* kept = static_cast<OBDOF*>(origin2->dof);
  kept->fromLocal.m[3][3] = 1;  // prepared before, by a table that named it
  kept->id = 5;
  flag->child = origin1;
  origin1->sibling = origin2;
  ASSERT_EQ(obBindNamedShader(flag), 0);
  const OBDOF* d = static_cast<const OBDOF*>(origin1->dof);
  const float s = obWorldScale();
  EXPECT_FLOAT_EQ(d->fromLocal.m[3][0], 1 * s);
  EXPECT_FLOAT_EQ(d->fromLocal.m[3][1], 2 * s);
  EXPECT_FLOAT_EQ(d->fromLocal.m[3][2], -3 * s);
  EXPECT_FLOAT_EQ(d->fromLocal.m[3][3], 1);
  EXPECT_EQ(kept->id, 5);
  EXPECT_FLOAT_EQ(kept->fromLocal.m[3][0], 0);
  flag->child = nullptr;
  origin1->sibling = nullptr;
  for (OBJECT* o : {flag, origin1, origin2})
    obFreeObject(o);
}
