// The render target and the post-render filter with the project's filter programs.
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/file.h"
#include "ogl/rendertarget.h"
#include "ogl/shader.h"
#include "ogl_fixture.h"
#include "support/data_dir.h"
#include "support/tempdir.h"

namespace {

// The source file's own path is relative under a ccache base directory, so the demo data is
// found through the source folder the test build names.
std::string demoData() { return qx3test::demoDataRoot(); }

// The data prefix, the shader error state, the filter and its setting are all global. Each test
// therefore starts with the demo data and a cleared error state, and leaves the filter reset and
// switched off for the next one. A test that wants other data sets its own prefix after SetUp.
class RenderTarget : public GLTest {
protected:
  void SetUp() override
  {
    GLTest::SetUp();
    if (IsSkipped())
      return;
    fileSetDataPrefix(demoData().c_str());
    // A pending error would make the next program load fail even with a good file.
    cgResetErrorState();
  }
  void TearDown() override
  {
    postFilterReset();
    engConfig.postRenderFilter = false;
    GLTest::TearDown();
  }
  // The RGBA texel (r in the low byte) at (x, y) of a 2-D texture.
  static uint32_t texel(unsigned name, int width, int height, int x, int y)
  {
    // The read returns the whole of level 0, so width and height must be the texture's real size;
    // smaller values would let GL write past the end of the vector.
    std::vector<uint32_t> px(size_t(width) * size_t(height));
    GLint keep = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &keep);
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, GLuint(keep));
    return px[size_t(y) * size_t(width) + size_t(x)];
  }
  static void near(uint32_t got, uint32_t want, int tolerance = 3)
  {
    // Compares all four bytes, alpha included, each with its own tolerance, so that a carry
    // between channels cannot hide or fake a difference.
    for (int i = 0; i < 4; i++) {
      int a = int((got >> (8 * i)) & 0xFF), b = int((want >> (8 * i)) & 0xFF);
      EXPECT_LE(std::abs(a - b), tolerance) << std::hex << got << " vs " << want;
    }
  }
};

}  // namespace

TEST_F(RenderTarget, RendersIntoATextureAndBackToTheScreen)
{
  CFbo* fbo = piCreateRenderTarget();
  ASSERT_TRUE(fbo->IsSupported());
  EXPECT_EQ(piIsRenderTargetSupported(), 1);
  // Texture numbers start at 1 while GetTextures() counts from 0, so number 1 is entry 0 further
  // down.
  int t = fbo->AddTexture(GL_LINEAR, GL_LINEAR, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_TEXTURE_2D, 64, 32);
  ASSERT_EQ(t, 1);
  // The second argument picks a depth buffer, and -1 binds without one.
  ASSERT_EQ(fbo->Bind(t, -1), 1);
  GLint vp[4] = {};
  // Binding also sets the viewport to the texture's 64 x 32; unbinding has to bring back the
  // window's 640 x 480, or later drawing would land in a corner.
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], 64);
  EXPECT_EQ(vp[3], 32);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(fbo->GetCurrentColour(), 1);
  EXPECT_EQ(fbo->Bind(0, 0), 1);  // unbinds
  EXPECT_FALSE(fbo->IsBound());
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], 640);
  EXPECT_EQ(vp[3], 480);
  EXPECT_EQ(texel(fbo->GetTextures()[0].name, 64, 32, 10, 10), 0xFF0000FFu);
  GLint fb = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &fb);
  EXPECT_EQ(fb, 0);
}

TEST_F(RenderTarget, DepthBuffersAndCubeFaces)
{
  CFbo* fbo = piCreateRenderTarget();
  ASSERT_TRUE(fbo->IsSupported());
  // A depth of 0 bits is refused with 0 and uses up no number: the next two buffers still get 1
  // and 2.
  EXPECT_EQ(fbo->AddDepthBuffer(64, 64, 0), 0);
  EXPECT_EQ(fbo->AddDepthBuffer(64, 64, 24), 1);
  EXPECT_EQ(fbo->AddDepthBuffer(64, 64, 16), 2);
  int t = fbo->AddTexture(GL_NEAREST, GL_NEAREST, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_TEXTURE_2D, 64, 64);
  EXPECT_EQ(fbo->Bind(t, 1), 1);
  EXPECT_EQ(fbo->Bind(t, -1), 1);
  fbo->Unbind();
  // Cube textures share one numbering with the 2-D ones, so this is number 2 and entry 1.
  int cube = fbo->AddCubeTexture(GL_LINEAR, GL_LINEAR, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 32, 32);
  ASSERT_EQ(cube, 2);
  for (int face = 0; face < 6; face++)
    EXPECT_EQ(fbo->BindCubeFace(cube, -1, face), 1) << face;
  // The six face targets are consecutive in GL, from positive X to negative Z, so after the loop
  // face 5 is the one still attached.
  EXPECT_EQ(fbo->GetTextures()[1].attachedTarget, unsigned(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z));
  fbo->Unbind();
  GLuint depth = 0;
  glGenTextures(1, &depth);
  glBindTexture(GL_TEXTURE_2D, depth);
  // Null data reserves the storage without filling it, which is enough for a depth attachment.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 32, 32, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  unsigned shadow = fbo->AddShadowFramebuffer(depth);
  EXPECT_NE(shadow, 0u);
  EXPECT_EQ(fbo->BindFramebuffer(shadow), 1);
  // Goes back to the window's framebuffer before the depth texture is deleted; the test made that
  // texture, so it deletes it too.
  fbo->BindFramebuffer(0);
  glDeleteTextures(1, &depth);
}

TEST_F(RenderTarget, BadRequestsFailCleanly)
{
  CFbo* fbo = piCreateRenderTarget();
  ASSERT_TRUE(fbo->IsSupported());
  EXPECT_EQ(fbo->AddTexture(GL_LINEAR, GL_LINEAR, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_TEXTURE_2D, 0, 16), -1);
  EXPECT_EQ(fbo->AddTexture(GL_LINEAR, GL_LINEAR, 0x1234, GL_RGBA, GL_UNSIGNED_BYTE, GL_TEXTURE_2D, 16, 16), -1);
  EXPECT_EQ(fbo->Bind(1, -1), 0);  // no texture yet
  int t = fbo->AddTexture(GL_LINEAR, GL_LINEAR, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_TEXTURE_2D, 16, 16);
  EXPECT_EQ(fbo->Bind(t, 5), 0);   // no such depth buffer
  EXPECT_EQ(fbo->BindCubeFace(t, -1, 6), 0);
  EXPECT_EQ(fbo->BindFramebuffer(0xFFFF), 0);
  // Refused binds must leave the window's framebuffer current; a bind given up halfway would show
  // here as a non-zero name.
  GLint fb = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &fb);
  EXPECT_EQ(fb, 0);
  // After Release even a number that was valid before no longer binds, and the support query turns
  // to 0.
  fbo->Release();
  EXPECT_EQ(fbo->Bind(t, -1), 0);
  EXPECT_EQ(piIsRenderTargetSupported(), 0);
}

TEST_F(RenderTarget, FilterSetUpNeedsTheSetting)
{
  EXPECT_EQ(oglPostFilterInit(), 0);  // the setting is off after piInit
  EXPECT_EQ(postFilterIsActive(), 0);
  postFilterToggle();
  EXPECT_EQ(postFilterIsActive(), 0);
  // Starts at 7 so that the 0 expected below proves the call wrote it. The target is filled in
  // even when there is no texture to name.
  unsigned name = 7, target = 0;
  piGetPostFilterTexture(&name, &target);
  EXPECT_EQ(name, 0u);
  EXPECT_EQ(target, unsigned(GL_TEXTURE_2D));
}

TEST_F(RenderTarget, FilterPassesBlendTheFrameWithTheFogColour)
{
  engConfig.postRenderFilter = true;
  ASSERT_EQ(oglPostFilterInit(), 1);
  int w = 0, h = 0, rect = -1;
  postFilterGetScreenSize(&w, &h, &rect);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(rect, 0);
  // The sizes step down from the 640 x 480 window: entry 0 is half as wide, 320, and entry 2 is a
  // quarter as high, 120.
  ASSERT_EQ(piGetRenderTarget()->GetTextures().size(), 3u);
  EXPECT_EQ(piGetRenderTarget()->GetTextures()[0].width, 320);
  EXPECT_EQ(piGetRenderTarget()->GetTextures()[2].height, 120);
  unsigned name = 0, target = 0;
  piGetPostFilterTexture(&name, &target);
  EXPECT_NE(name, 0u);

  // Unfiltered: the frame comes back as it was.
  piSetRenderState(PI_RS_FOGCOLOR, 0xFF402010u);
  // piClear fills with the fog colour, so the same render state serves here as the clear colour
  // and later as the colour the filter blends in.
  piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
  piSetPostFilterEffect(0, 0, 0, 0);
  piApplyPostFilter();
  near(pixel(320, 240), 0xFF402010u);
  // All blur: an even frame stays even.
  piSetPostFilterEffect(1, 0, 0, 0);
  piApplyPostFilter();
  near(pixel(320, 240), 0xFF402010u);
  // All fog: the frame takes the fog colour.
  piSetRenderState(PI_RS_FOGCOLOR, 0xFF00C000u);
  piSetPostFilterEffect(0, 1, 0, 0);
  piApplyPostFilter();
  near(pixel(100, 100), 0xFF00C000u);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // The filter has to put back the default pipeline and framebuffer, otherwise the drawing that
  // follows would run through its programs or into its textures.
  GLint pipe = -1, fb = -1;
  glGetIntegerv(GL_PROGRAM_PIPELINE_BINDING, &pipe);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &fb);
  EXPECT_EQ(pipe, 0);
  EXPECT_EQ(fb, 0);

  // Toggled off, the filter leaves the frame alone and hides its texture.
  postFilterToggle();
  EXPECT_EQ(postFilterIsActive(), 0);
  // The effect is still all fog, so a filter that ran in spite of the toggle would turn the frame
  // into this new colour.
  piSetRenderState(PI_RS_FOGCOLOR, 0xFF000080u);
  piApplyPostFilter();
  near(pixel(100, 100), 0xFF00C000u);
  piGetPostFilterTexture(&name, &target);
  EXPECT_EQ(name, 0u);
}

TEST_F(RenderTarget, BlurSpreadsAnEdge)
{
  engConfig.postRenderFilter = true;
  ASSERT_EQ(oglPostFilterInit(), 1);
  piSetRenderState(PI_RS_FOGCOLOR, 0xFF000000u);
  piClear(PI_CLEAR_COLOR);
  piSetRenderState(PI_RS_FOGCOLOR, 0xFFFFFFFFu);
  piClearRect(320, 0, 640, 480, PI_CLEAR_COLOR);  // right half white
  piSetPostFilterEffect(1, 0, 0, 0);
  piApplyPostFilter();
  // Black and white have equal channels, so the low byte is enough. Column 318 lies two pixels
  // inside the black half and must turn grey; column 20 is 300 pixels from the edge and must stay
  // at 0.
  uint32_t edge = pixel(318, 240) & 0xFF;
  EXPECT_GT(edge, 10u);
  EXPECT_LT(edge, 245u);
  EXPECT_EQ(pixel(20, 240) & 0xFF, 0u);
}

TEST_F(RenderTarget, MissingProgramsLeaveTheFrameAlone)
{
  // A folder without any filter programs, set as the prefix after SetUp chose the demo data.
  qx3test::TempDir empty;
  fileSetDataPrefix((empty.path() + "/").c_str());
  engConfig.postRenderFilter = true;
  oglPostFilterInit();
  piSetRenderState(PI_RS_FOGCOLOR, 0xFF402010u);
  piClear(PI_CLEAR_COLOR);
  // Changed after the clear, so that an all-fog pass would show as green. The check is exact
  // because no pass may touch the frame at all.
  piSetRenderState(PI_RS_FOGCOLOR, 0xFF00C000u);
  piSetPostFilterEffect(0, 1, 0, 0);
  piApplyPostFilter();
  EXPECT_EQ(pixel(100, 100), 0xFF402010u);
}

TEST_F(RenderTarget, RectangleProgramsCompile)
{
  // The filter test above gets rect 0 from the window, so the rectangle variants are loaded
  // directly here. Each name stands for a pair: shrink gives shrink_v.cg and shrink_f.cg.
  const char* files[] = {"shrink", "filterx", "filtery", "final"};
  for (const char* f : files) {
    std::string v = std::string("filter\\rect\\") + f + "_v.cg";
    std::string p = std::string("filter\\rect\\") + f + "_f.cg";
    CQX3Shader vs(v.c_str(), CQX3Shader::VERTEX);
    CQX3Shader fs(p.c_str(), CQX3Shader::FRAGMENT);
    EXPECT_TRUE(vs.IsLoaded()) << v;
    EXPECT_TRUE(fs.IsLoaded()) << p;
    vs.Release();
    fs.Release();
  }
}

// Until a caller sets it (and again after a reset), the effect vector is 1, 1, 1, 1.
TEST_F(RenderTarget, EffectVectorStartsAtOnes)
{
  float effect[4] = {};
  postFilterGetEffect(effect);
  for (float v : effect)
    EXPECT_EQ(v, 1.0f);
  piSetPostFilterEffect(0, 0.5f, 0, 0);
  postFilterGetEffect(effect);
  EXPECT_EQ(effect[1], 0.5f);
  postFilterReset();
  postFilterGetEffect(effect);
  EXPECT_EQ(effect[1], 1.0f);
}
