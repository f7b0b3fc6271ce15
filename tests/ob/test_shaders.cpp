// Object shaders: the normal-mapping switch, the named-shader binding of user-drawn records, the
// plain draw of records the programs cannot light, the frame's light copies, and the demo data's
// programs.
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "memmac/mem.h"
#include "ob/ob.h"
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
  // A normal-mapped record without tangents is drawn with the fixed pipeline.
  OBJECT* plain = nullptr;
  obCreateMesh(&plain, "plain", 3, 1);
  plain->userDrawData = nullptr;
  EXPECT_EQ(obDrawNormalMapped(plain), 1);
  EXPECT_EQ(obDrawParallax(plain), 1);
  obFreeObject(plain);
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
