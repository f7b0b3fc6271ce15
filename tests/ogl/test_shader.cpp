// Shader programs through the shader runtime: loading, parameters, binding and failures.
#include <string>

#include "app/core/file.h"
#include "ogl/shader.h"
#include "ogl_fixture.h"
#include "platform/cg/cg.h"
#include "support/tempdir.h"

namespace {

// Writes small GLSL programs into a temporary data folder, loads them by bare file name through
// CQX3Shader and checks drawing, stored parameter values, failed loads and binding. A program that
// draws goes through load, Bind, parameters, draw, Unbind and Release in that order. The error
// state and the binding switch are shared by all shader objects, so the fixture clears the first
// before a test and the second after it.
const char* kVertex =
    "#version 120\n"
    "uniform mat4 mvp;\n"
    "void main() { gl_Position = mvp * gl_Vertex; gl_FrontColor = gl_Color;\n"
    "  gl_TexCoord[0] = gl_MultiTexCoord0; }\n";
const char* kFragment =
    "#version 120\n"
    "uniform vec4 colour;\n"
    "void main() { gl_FragColor = colour; }\n";

class ShaderTest : public GLTest {
protected:
  void SetUp() override
  {
    GLTest::SetUp();
    if (IsSkipped())
      return;
    dir.write("fx/shaders/flat_v.cg", kVertex);
    dir.write("fx/shaders/flat_f.cg", kFragment);
    dir.write("fx/shaders/broken_f.cg", "this is not a program");
    dir.write("fx/shaders/empty_f.cg", "");
    // Bare shader names are looked up in fx/shaders below this prefix, which is why the files were
    // written there.
    fileSetDataPrefix((dir.path() + "/").c_str());
    cgResetErrorState();
  }
  void TearDown() override
  {
    // Switched back on here as well, because a test that stops early could leave binding
    // suppressed for the tests that follow.
    CQX3Shader::SuppressBinding(0);
    GLTest::TearDown();
  }
  qx3test::TempDir dir;
};

// A quad over the whole window through the draw call, in the given colour.
void fullScreenQuad(piRGBA colour = 0xFFFFFFFFu)
{
  piSetRenderState(PI_RS_CULLMODE, 0);
  piSetRenderState(PI_RS_ZENABLE, 0);
  piSetRenderState(PI_RS_LIGHTING, 0);
  // With identity matrices the vertex positions are already clip coordinates, so -1 to 1 covers
  // the whole window. Culling, depth test and lighting are off, so that nothing but the colour or
  // a bound program decides the result.
  piMATRIX m = identity();
  piSetProjectionMatrix(&m);
  piSetViewMatrix(&m);
  piSetWorldMatrix(&m);
  piLVERTEX v[4] = {{-1, -1, 0.5f, 0, colour, 0, 0, 0}, {1, -1, 0.5f, 0, colour, 0, 1, 0},
                    {1, 1, 0.5f, 0, colour, 0, 1, 1}, {-1, 1, 0.5f, 0, colour, 0, 0, 1}};
  piDrawPrimitive(GL_TRIANGLE_FAN, 1, v, 4);
}

}  // namespace

TEST_F(ShaderTest, NamedColourParameterDrawsThatColour)
{
  CQX3Shader v("flat_v.cg", CQX3Shader::VERTEX);
  CQX3Shader f("flat_f.cg", CQX3Shader::FRAGMENT);
  ASSERT_TRUE(v.IsLoaded()) << cglGetLastListing();
  ASSERT_TRUE(f.IsLoaded()) << cglGetLastListing();
  EXPECT_STREQ(f.GetName(), "flat_f.cg");
  piSetRenderState(PI_RS_FOGCOLOR, 0xFF000000u);
  piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
  fullScreenQuad(0xFF000000u);  // loads identity matrices
  v.Bind();
  f.Bind();
  // No matrix is passed: the product comes from the matrices set at this moment, so the black quad
  // has to be drawn first. It also leaves the window black, so the green below can only come from
  // the program.
  v.SetModelViewProjMatrix("mvp");
  f.SetParameterColor("colour", 0xFF00FF00u);  // bytes r 0, g 255, b 0, a 255
  fullScreenQuad();
  f.Unbind();
  v.Unbind();
  EXPECT_EQ(pixel(320, 240), 0xFF00FF00u);
  // Unbound, fixed-function drawing comes back.
  fullScreenQuad(0xFF0000FFu);
  EXPECT_EQ(pixel(10, 10), 0xFF0000FFu);
  v.Release();
  f.Release();
  EXPECT_FALSE(v.IsLoaded());
}

TEST_F(ShaderTest, ParameterSettersStoreTheirValues)
{
  CQX3Shader f("flat_f.cg", CQX3Shader::FRAGMENT);
  ASSERT_TRUE(f.IsLoaded());
  float out[4] = {};
  int p = cglGetNamedParameter(f.GetProgram(), "colour");
  f.SetParameterColor("colour", 0x80FF0000u);
  // The lowest byte of the colour is red: 0x80FF0000 gives red 0, green 0, blue 255 / 255 = 1 and
  // alpha 128 / 255 = 0.502.
  ASSERT_EQ(cglGetParameterf(p, out, 4), 4);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  EXPECT_FLOAT_EQ(out[1], 0.0f);
  EXPECT_FLOAT_EQ(out[2], 1.0f);
  EXPECT_NEAR(out[3], 0.502f, 0.001f);
  f.SetParameter4x("colour", 0.25f);
  cglGetParameterf(p, out, 4);
  // The last component held 0.502 before, so 0.25 here shows that the single value reaches beyond
  // the first one.
  EXPECT_FLOAT_EQ(out[3], 0.25f);
  const float pt[3] = {1, 2, 3};
  f.SetParameterPoint("colour", pt);
  cglGetParameterf(p, out, 4);
  EXPECT_FLOAT_EQ(out[2], 3.0f);
  // A point has three numbers; the fourth is set to 1 and replaces the 0.25 left by the call
  // before.
  EXPECT_FLOAT_EQ(out[3], 1.0f);
  f.Release();
}

TEST_F(ShaderTest, MatrixParameterRoundTripsRowMajor)
{
  CQX3Shader v("flat_v.cg", CQX3Shader::VERTEX);
  ASSERT_TRUE(v.IsLoaded());
  float m[16], back[16] = {};
  // Sixteen different values make a transposed matrix visible: element 1 would come back as 4.
  for (int i = 0; i < 16; i++)
    m[i] = float(i);
  v.SetMatrixParameter("mvp", m);
  v.GetMatrixParameter("mvp", back);
  for (int i = 0; i < 16; i++)
    EXPECT_FLOAT_EQ(back[i], m[i]);
  v.Release();
}

TEST_F(ShaderTest, BadFilesLeaveNoProgram)
{
  for (const char* name : {"missing_f.cg", "broken_f.cg", "empty_f.cg"}) {
    // The constructor reports nothing itself. A failed load shows in IsLoaded and in an empty
    // name, not a null one.
    CQX3Shader f(name, CQX3Shader::FRAGMENT);
    EXPECT_FALSE(f.IsLoaded()) << name;
    EXPECT_STREQ(f.GetName(), "") << name;
  }
  CQX3Shader none(nullptr, CQX3Shader::FRAGMENT);
  EXPECT_FALSE(none.IsLoaded());
}

TEST_F(ShaderTest, EarlierErrorFailsTheNextLoadOnce)
{
  CQX3Shader f("flat_f.cg", CQX3Shader::FRAGMENT);
  ASSERT_TRUE(f.IsLoaded());
  int before = cgErrorCount();
  f.SetParameter1f("no_such_parameter", 1.0f);
  EXPECT_GT(cgErrorCount(), before);
  // The file is good, but the error left by the unknown parameter makes this load fail. That
  // failure also uses the error up, so the same file loads again for h.
  CQX3Shader g("flat_f.cg", CQX3Shader::FRAGMENT);
  EXPECT_FALSE(g.IsLoaded());
  CQX3Shader h("flat_f.cg", CQX3Shader::FRAGMENT);
  EXPECT_TRUE(h.IsLoaded());
  // g never got a program, so f and h are the ones to release.
  f.Release();
  h.Release();
}

TEST_F(ShaderTest, LongNameIsCutTo31Characters)
{
  std::string name(40, 'a');
  name += ".cg";
  dir.write("fx/shaders/" + name, kFragment);
  CQX3Shader f(name.c_str(), CQX3Shader::FRAGMENT);
  ASSERT_TRUE(f.IsLoaded());
  // The file name has 43 characters and is opened in full; only the stored name is cut, here to 31
  // letters without the extension.
  EXPECT_EQ(std::string(f.GetName()), name.substr(0, 31));
  f.Release();
}

TEST_F(ShaderTest, SuppressedBindingChangesNothing)
{
  CQX3Shader f("flat_f.cg", CQX3Shader::FRAGMENT);
  ASSERT_TRUE(f.IsLoaded());
  CQX3Shader::SuppressBinding(1);
  f.Bind();
  GLint pipe = -1;
  glGetIntegerv(GL_PROGRAM_PIPELINE_BINDING, &pipe);
  EXPECT_EQ(pipe, 0);
  CQX3Shader::SuppressBinding(0);
  f.Bind();
  glGetIntegerv(GL_PROGRAM_PIPELINE_BINDING, &pipe);
  EXPECT_NE(pipe, 0);
  // Suppression holds for Unbind as well as Bind, so a program bound before the switch stays bound
  // until it is cleared and Unbind is called again.
  CQX3Shader::SuppressBinding(1);
  f.Unbind();
  glGetIntegerv(GL_PROGRAM_PIPELINE_BINDING, &pipe);
  EXPECT_NE(pipe, 0);
  CQX3Shader::SuppressBinding(0);
  f.Unbind();
  glGetIntegerv(GL_PROGRAM_PIPELINE_BINDING, &pipe);
  EXPECT_EQ(pipe, 0);
  f.Release();
}
