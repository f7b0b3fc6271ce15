// Start-up of the graphics layer and its render-state and texture-stage caches.
#include "ogl_fixture.h"

#include "app/core/cfg.h"

namespace {

// The parse result and the support verdict are separate columns because a version can be readable
// and still too old: "1.0" parses but is refused, "1.1" is the first accepted. Text after the
// numbers is skipped, as in "1.0.5 Mesa", while text before them, as in "OpenGL ES 3.2", makes the
// parse fail, as do the empty string and null.
TEST(OglVersion, OnePointOneOrHigherIsNeeded)
{
  struct Case {
    const char* text;
    bool parses;
    bool supported;
  } cases[] = {
      {"1.0", true, false}, {"1.1", true, true},     {"2.0", true, true},
      {"1.0.5 Mesa", true, false}, {"4.5 (Compatibility Profile) Mesa 22.3.6", true, true},
      {"", false, false},   {nullptr, false, false}, {"OpenGL ES 3.2", false, false},
  };
  for (const Case& c : cases) {
    unsigned major = 0, minor = 0;
    bool parsed = oglParseVersion(c.text, &major, &minor);
    EXPECT_EQ(parsed, c.parses) << (c.text ? c.text : "(null)");
    // Support is judged only after a successful parse; on failure the numbers mean nothing and the
    // && skips the call.
    EXPECT_EQ(parsed && oglVersionSupported(major, minor), c.supported) << (c.text ? c.text : "(null)");
  }
}

using Device = GLTest;

// No state is set by the test itself, so these are the values that start-up leaves in the cache,
// checked side by side with what GL reports.
TEST_F(Device, InitRecordsCapabilitiesAndDefaultState)
{
  EXPECT_GE(oglCaps.maxTextureWidth, 512);
  EXPECT_EQ(oglCaps.maxTextureWidth, oglCaps.maxTextureHeight);
  EXPECT_EQ(oglCaps.minTextureWidth, 1);
  EXPECT_GE(oglCaps.maxLights, 8);
  EXPECT_EQ(piGetRenderState(PI_RS_CULLMODE), uint32_t(GL_CCW));
  EXPECT_EQ(piGetRenderState(PI_RS_ZFUNC), uint32_t(GL_LEQUAL));
  EXPECT_EQ(piGetRenderState(PI_RS_ZENABLE), 1u);
  EXPECT_EQ(piGetRenderState(PI_RS_LIGHTING), 0u);
  // 0xFFFFFFFF is the getter's answer for a state whose value the cache does not know, so it
  // cannot double as an ordinary value.
  EXPECT_EQ(piGetRenderState(48), 0xFFFFFFFFu);  // never read nor set
  EXPECT_EQ(piGetTextureStageState(0, 0), uint32_t(GL_MODULATE));
  EXPECT_EQ(piGetTextureStageState(1, 0), 0xFFFFFFFFu);
  EXPECT_TRUE(enabled(GL_DEPTH_TEST));
  EXPECT_TRUE(enabled(GL_CULL_FACE));
  EXPECT_FALSE(enabled(GL_TEXTURE_2D));
  float x, y, w, h, zn, zf;
  piGetViewport(&x, &y, &w, &h, &zn, &zf);
  EXPECT_EQ(w, 640.0f);
  EXPECT_EQ(h, 480.0f);
  EXPECT_EQ(piGetNearDistance(), 1.0f);
  EXPECT_EQ(piGetFarDistance(), 1000000.0f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
}  // namespace

namespace {

// The setter compares with its own cache and not with GL. Code that calls GL directly therefore
// leaves the two out of step until a different value passes through the setter.
TEST_F(Device, RepeatedValueNeverReachesGL)
{
  piSetRenderState(PI_RS_ALPHABLENDENABLE, 1);
  EXPECT_TRUE(enabled(GL_BLEND));
  // Changed behind the layer's back: the cache still holds 1, so setting 1 again costs nothing.
  glDisable(GL_BLEND);
  piSetRenderState(PI_RS_ALPHABLENDENABLE, 1);
  EXPECT_FALSE(enabled(GL_BLEND));
  // Setting another value and back reaches GL again.
  piSetRenderState(PI_RS_ALPHABLENDENABLE, 0);
  piSetRenderState(PI_RS_ALPHABLENDENABLE, 1);
  EXPECT_TRUE(enabled(GL_BLEND));
}

// Blending is enabled by exactly 1, while lighting is enabled by 2 as well. The cache keeps the
// raw number either way, so the getter returns 2 even though GL has blending off.
TEST_F(Device, SwitchesTurnOnOnlyWithOneExceptLighting)
{
  // Blending must be on first, otherwise finding it off after the 2 would prove nothing.
  piSetRenderState(PI_RS_ALPHABLENDENABLE, 1);
  piSetRenderState(PI_RS_ALPHABLENDENABLE, 2);
  EXPECT_FALSE(enabled(GL_BLEND));
  EXPECT_EQ(piGetRenderState(PI_RS_ALPHABLENDENABLE), 2u);
  piSetRenderState(PI_RS_LIGHTING, 2);
  EXPECT_TRUE(enabled(GL_LIGHTING));
  piSetRenderState(PI_RS_LIGHTING, 0);
  EXPECT_FALSE(enabled(GL_LIGHTING));
}

// The source factor GL_SRC_COLOR is passed to GL as GL_DST_COLOR, but the cache keeps the value
// asked for. Reading the state and setting it again later therefore goes through the same mapping
// and gives the same blending.
TEST_F(Device, SourceColourBlendBecomesDestinationColour)
{
  piSetRenderState(PI_RS_DESTBLEND, GL_ZERO);
  piSetRenderState(PI_RS_SRCBLEND, GL_SRC_COLOR);
  GLint src = 0, dst = 0;
  glGetIntegerv(GL_BLEND_SRC, &src);
  glGetIntegerv(GL_BLEND_DST, &dst);
  EXPECT_EQ(src, GL_DST_COLOR);
  EXPECT_EQ(dst, GL_ZERO);
  EXPECT_EQ(piGetRenderState(PI_RS_SRCBLEND), uint32_t(GL_SRC_COLOR));
}

// A state the cache has not learnt is read from GL, so that a draw that saves it (the muzzle
// flash's blending) sets back what GL held rather than a guess.
TEST_F(Device, AStateTheCacheHasNotLearntIsReadFromGL)
{
  // Storing the "unknown" word puts a state back to not learnt. This has to come before the direct
  // GL calls below, so that those have the last say on what GL holds.
  const uint32_t unknown = 0xFFFFFFFFu;
  // Two passes with opposite GL values, so that a fixed default in place of a real query would
  // fail one of them.
  for (const bool blend : {false, true}) {
    piSetRenderState(PI_RS_ALPHABLENDENABLE, unknown);
    piSetRenderState(PI_RS_SRCBLEND, unknown);
    piSetRenderState(PI_RS_DESTBLEND, unknown);
    piSetRenderState(PI_RS_ZWRITEENABLE, unknown);
    ASSERT_EQ(piGetRenderState(PI_RS_ALPHABLENDENABLE), unknown);
    if (blend)
      glEnable(GL_BLEND);
    else
      glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, blend ? GL_ONE : GL_ZERO);
    glDepthMask(blend ? GL_FALSE : GL_TRUE);
    EXPECT_EQ(oglRenderStateNow(PI_RS_ALPHABLENDENABLE), blend ? 1u : 0u);
    EXPECT_EQ(oglRenderStateNow(PI_RS_SRCBLEND), uint32_t(GL_SRC_ALPHA));
    EXPECT_EQ(oglRenderStateNow(PI_RS_DESTBLEND), blend ? uint32_t(GL_ONE) : uint32_t(GL_ZERO));
    EXPECT_EQ(oglRenderStateNow(PI_RS_ZWRITEENABLE), blend ? 0u : 1u);
  }
  // A known state is the cache's.
  piSetRenderState(PI_RS_ALPHABLENDENABLE, 1);
  // GL now says off and the cache says 1; the cached value wins because GL is asked only about
  // unknown states.
  glDisable(GL_BLEND);
  EXPECT_EQ(oglRenderStateNow(PI_RS_ALPHABLENDENABLE), 1u);
}

// Fog in GL depends on two states. Table mode 0 turns it off without touching the cached
// FOGENABLE, so a later non-zero mode can turn it on again and also becomes GL_FOG_MODE.
TEST_F(Device, FogTableModeZeroSwitchesFogOff)
{
  piSetRenderState(PI_RS_FOGENABLE, 1);
  EXPECT_TRUE(enabled(GL_FOG));
  piSetRenderState(PI_RS_FOGTABLEMODE, 0);
  EXPECT_FALSE(enabled(GL_FOG));
  EXPECT_EQ(piGetRenderState(PI_RS_FOGENABLE), 1u);
  piSetRenderState(PI_RS_FOGTABLEMODE, GL_LINEAR);
  EXPECT_TRUE(enabled(GL_FOG));
  GLint mode = 0;
  glGetIntegerv(GL_FOG_MODE, &mode);
  EXPECT_EQ(mode, GL_LINEAR);
  // States are 32-bit words, so a float such as the fog end travels as its bit pattern and is
  // turned back before GL sees it.
  piSetRenderState(PI_RS_FOGEND, piFloatToDword(6300.0f));
  GLfloat end = 0;
  glGetFloatv(GL_FOG_END, &end);
  EXPECT_EQ(end, 6300.0f);
}

// A locked state drops the new value altogether. If the cache took the 0 while GL stayed on, the
// same 0 after unlocking would count as a repeat and never reach GL.
TEST_F(Device, LockedStateKeepsGLAndCache)
{
  piSetRenderState(PI_RS_ZENABLE, 1);
  piLockRenderState(PI_RS_ZENABLE, 1);
  piSetRenderState(PI_RS_ZENABLE, 0);
  EXPECT_TRUE(enabled(GL_DEPTH_TEST));
  EXPECT_EQ(piGetRenderState(PI_RS_ZENABLE), 1u);
  piLockRenderState(PI_RS_ZENABLE, 0);
  piSetRenderState(PI_RS_ZENABLE, 0);
  EXPECT_FALSE(enabled(GL_DEPTH_TEST));
}

// Index 256, stage 9 and stage state 32 lie outside the tables. The setters still return 1, so the
// return value does not tell a caller that the value was dropped; reading back gives 0xFFFFFFFF.
TEST_F(Device, StatesOutsideTheTablesAreIgnored)
{
  EXPECT_EQ(piSetRenderState(256, 1), 1);
  EXPECT_EQ(piGetRenderState(256), 0xFFFFFFFFu);
  EXPECT_EQ(piSetRenderState(140, 7), 1);  // only cached
  EXPECT_EQ(piGetRenderState(140), 7u);
  EXPECT_EQ(piSetTextureStageState(9, 0, GL_MODULATE), 1);
  EXPECT_EQ(piGetTextureStageState(9, 0), 0xFFFFFFFFu);
  EXPECT_EQ(piSetTextureStageState(0, 32, 1), 1);
}

TEST_F(Device, ColourAndAmbientWords)
{
  // One byte per channel, red lowest: bytes 1, 1, 0, 1 from the low end leave blue unwritten.
  piSetRenderState(PI_RS_COLORWRITEMASK, 0x01000101);  // red, green and alpha
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[0]);
  EXPECT_TRUE(mask[1]);
  EXPECT_FALSE(mask[2]);
  EXPECT_TRUE(mask[3]);
  piSetRenderState(PI_RS_COLORWRITEMASK, 0x01010101);
  piSetAmbient(0x00FF0080);  // r 0x80, g 0, b 0xFF
  GLfloat ambient[4];
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
  EXPECT_NEAR(ambient[0], 128.0f / 255.0f, 1e-6);
  EXPECT_EQ(ambient[1], 0.0f);
  EXPECT_EQ(ambient[2], 1.0f);
  // The word's top byte is 0, yet GL receives alpha 1: alpha is not taken from the ambient word.
  EXPECT_EQ(ambient[3], 1.0f);
  EXPECT_EQ(piGetAmbient(), 0x00FF0080u);
}

// Wrap and filter belong to the bound texture object, not to the stage. Skipping a repeated value
// would leave a newly bound texture with GL's defaults, so these states go to GL each time, unlike
// the environment mode.
TEST_F(Device, TextureStageWrapAndFilterReachGLEveryTime)
{
  GLuint name = 0;
  glGenTextures(1, &name);
  piSetTextureStageState(0, 15, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, name);
  GLint wrap = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  EXPECT_EQ(wrap, GL_REPEAT);  // a fresh texture object
  piSetTextureStageState(0, 15, GL_CLAMP_TO_EDGE);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
  // Environment states are cached: a repeat after a change behind the layer does nothing.
  piSetTextureStageState(0, 0, GL_REPLACE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  piSetTextureStageState(0, 0, GL_REPLACE);
  GLint env = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
  EXPECT_EQ(env, GL_MODULATE);
  glDeleteTextures(1, &name);
}

// While the lock is held, a disable call leaves GL as it was; after unlocking, the same call works
// again.
TEST_F(Device, TexturingLockFreezesTheSwitch)
{
  piEnableTexturing();
  EXPECT_TRUE(enabled(GL_TEXTURE_2D));
  piLockTexturing(1);
  piDisableTexturing();
  EXPECT_TRUE(enabled(GL_TEXTURE_2D));
  piLockTexturing(0);
  piDisableTexturing();
  EXPECT_FALSE(enabled(GL_TEXTURE_2D));
}

TEST_F(Device, PostRenderFilterSettingIsClearedAtStart)
{
  // Switched on before a second piInit, so that finding it off shows that start-up cleared it.
  engConfig.postRenderFilter = true;
  ASSERT_EQ(piInit(), 1);
  EXPECT_FALSE(engConfig.postRenderFilter);
  // Starts at 1 so that the 0 below must have been written by the call.
  unsigned name = 1, target = 0;
  piGetPostFilterTexture(&name, &target);
  EXPECT_EQ(name, 0u);
}

TEST(OglFloatBits, RoundTrip)
{
  // 1.0f has sign 0, exponent 127 and an empty mantissa, which gives 0x3F800000.
  EXPECT_EQ(piFloatToDword(1.0f), 0x3F800000u);
  EXPECT_EQ(piDwordToFloat(0x40490FDBu), 3.14159274f);
}

}  // namespace
