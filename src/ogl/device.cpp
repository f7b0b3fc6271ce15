// The device half of the OpenGL layer: start-up (driver check, tables, capabilities, default
// state) and the render-state and texture-stage caches that keep repeated values away from GL.
#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "app/core/cfg.h"
#include "app/core/display.h"
#include "app/core/sys.h"
#include "ogl/frustum.h"
#include "ogl/oglstate.h"
#include "ogl/pending.h"

// Brings up the OpenGL layer and then stands between its callers and GL, dropping calls that would
// repeat a cached value. piInit runs initSteps, which fills oglState from GL, sets up the texture,
// material, light and matrix parts, checks the driver version, records capabilities in oglCaps and
// applies the defaults. Standard exceptions and others thrown there leave piInit as a return of 0.
// Later changes pass through oglSetRenderState and oglSetTextureStageState, which compare with the
// cache, call GL and store the value. A state changed straight in GL goes unnoticed by these
// caches.
OGLSTATE oglState;
OGLCAPS oglCaps;
uint32_t oglSpecularEnable = 0;

namespace {

// Marks a cache entry whose GL value has not been read or set yet. The getters also return it for
// an index out of range.
const uint32_t kUnset = 0xFFFFFFFFu;

bool isEnabled(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }

// Whether the extension name stands as a whole word in the extension list.
bool hasExtension(const char* list, const char* name)
{
  if (!list || !name || !*name)
    return false;
  size_t n = strlen(name);
  // strstr also finds a name inside a longer one, such as GL_EXT_texture in GL_EXT_texture3D, so
  // both ends are checked and the search resumes one character on. p[-1] is read only when p is
  // past the start of the list.
  for (const char* p = strstr(list, name); p; p = strstr(p + 1, name)) {
    bool startOk = p == list || p[-1] == ' ';
    bool endOk = p[n] == '\0' || p[n] == ' ';
    if (startOk && endOk)
      return true;
  }
  return false;
}

// Step 1 of start-up: the render-state cache from what GL holds now.
void readRenderStates()
{
  OGLSTATE& s = oglState;
  // Entries that are not queried below stay unset. The locks are cleared as well, since a locked
  // state would make oglSetRenderState ignore the defaults applied later.
  for (int i = 0; i < PI_RENDER_STATES; i++) {
    s.renderState[i] = kUnset;
    s.renderLock[i] = false;
  }
  for (auto& stage : s.stageState)
    for (auto& v : stage)
      v = kUnset;
  GLint v = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &v);
  s.renderState[PI_RS_WRAPU] = uint32_t(v);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &v);
  s.renderState[PI_RS_WRAPV] = uint32_t(v);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &v);
  s.renderState[PI_RS_TEXTUREMAG] = uint32_t(v);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &v);
  s.renderState[PI_RS_TEXTUREMIN] = uint32_t(v);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &v);
  s.renderState[PI_RS_TEXTUREMAPBLEND] = uint32_t(v);
  const struct {
    int state;
    GLenum cap;
  } caps[] = {
      {PI_RS_ZENABLE, GL_DEPTH_TEST},      {PI_RS_LINEPATTERN, GL_LINE_STIPPLE},
      {PI_RS_ALPHATESTENABLE, GL_ALPHA_TEST}, {PI_RS_DITHERENABLE, GL_DITHER},
      {PI_RS_ALPHABLENDENABLE, GL_BLEND},  {PI_RS_FOGENABLE, GL_FOG},
      {PI_RS_STIPPLEENABLE, GL_LINE_STIPPLE}, {PI_RS_LIGHTING, GL_LIGHTING},
  };
  for (const auto& c : caps)
    s.renderState[c.state] = isEnabled(c.cap) ? 1 : 0;
  // GL_POLYGON_MODE returns two values, front and back, so a single GLint would be overrun. The
  // cache keeps the front one, the face oglSetRenderState sets.
  GLint pm[2] = {0, 0};
  glGetIntegerv(GL_POLYGON_MODE, pm);
  s.renderState[PI_RS_FILLMODE] = uint32_t(pm[0]);
  glGetIntegerv(GL_SHADE_MODEL, &v);
  s.renderState[PI_RS_SHADEMODE] = uint32_t(v);
  GLboolean mask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  s.renderState[PI_RS_ZWRITEENABLE] = mask ? 1 : 0;
  glGetIntegerv(GL_BLEND_SRC, &v);
  s.renderState[PI_RS_SRCBLEND] = uint32_t(v);
  glGetIntegerv(GL_BLEND_DST, &v);
  s.renderState[PI_RS_DESTBLEND] = uint32_t(v);
  // Culling off is value 0 in the cache; a front face alone would claim culling is on.
  glGetIntegerv(GL_FRONT_FACE, &v);
  s.renderState[PI_RS_CULLMODE] = isEnabled(GL_CULL_FACE) ? uint32_t(v) : 0;
  glGetIntegerv(GL_DEPTH_FUNC, &v);
  s.renderState[PI_RS_ZFUNC] = uint32_t(v);
  GLfloat ref = 0;
  glGetFloatv(GL_ALPHA_TEST_REF, &ref);
  // Stored on the 0 to 255 scale that PI_RS_ALPHAREF takes; the fraction is cut off, so 0.5
  // becomes 127.
  s.renderState[PI_RS_ALPHAREF] = uint32_t(255.0f * ref);
  glGetIntegerv(GL_ALPHA_TEST_FUNC, &v);
  s.renderState[PI_RS_ALPHAFUNC] = uint32_t(v);
  glGetIntegerv(GL_FOG_MODE, &v);
  s.renderState[PI_RS_FOGTABLEMODE] = uint32_t(v);
  GLboolean cm[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  glGetBooleanv(GL_COLOR_WRITEMASK, cm);
  // One byte per channel with red lowest, the packing that oglSetRenderState takes apart for
  // glColorMask; all four channels on gives 0x01010101.
  s.renderState[PI_RS_COLORWRITEMASK] =
      uint32_t(cm[0] ? 1 : 0) | uint32_t(cm[1] ? 1 : 0) << 8 | uint32_t(cm[2] ? 1 : 0) << 16 |
      uint32_t(cm[3] ? 1 : 0) << 24;
}

// Step 7 of start-up: GL into the layer's default state.
void defaultState()
{
  // These go through the cache, so a value that readRenderStates already found in GL costs no
  // call; that read has to come first.
  oglSetRenderState(PI_RS_CULLMODE, GL_CCW);
  oglSetRenderState(PI_RS_FILLMODE, GL_FILL);
  oglSetRenderState(PI_RS_ZFUNC, GL_LEQUAL);
  oglSetRenderState(PI_RS_ZENABLE, 1);
  oglSetRenderState(PI_RS_SHADEMODE, GL_SMOOTH);
  oglSetRenderState(PI_RS_TEXTUREPERSPECTIVE, 1);
  oglSetRenderState(PI_RS_LIGHTING, 0);
  oglSetTextureStageState(0, 0, GL_MODULATE);
  glHint(GL_FOG_HINT, GL_FASTEST);
  piDisableTexturing();
  glColor4f(1, 1, 1, 1);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(0, 0);
  piSetViewport(0, 0, float(macGetScreenWidth()), float(macGetScreenHeight()), 0.0f, 1.0f);
  glDepthRange(0, 1);
  glMatrixMode(GL_MODELVIEW);
  oglState.matrixMode = GL_MODELVIEW;
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (glGetError() == GL_OUT_OF_MEMORY)
    throw std::runtime_error("Unable to prepare render context");
}

// Step 9: which of the four compressed formats the driver lists.
void readCompressedFormats(const char* extensions)
{
  oglCaps.textureCompression = 0;
  oglCaps.dxt1 = oglCaps.dxt1Alpha = oglCaps.dxt3 = oglCaps.dxt5 = 0;
  // The extension name alone is not enough: the entry points must have been loaded too, or a later
  // call would go through a null pointer.
  bool arb = hasExtension(extensions, "GL_ARB_texture_compression") && glCompressedTexImage2DARB &&
             glCompressedTexImage3DARB && glCompressedTexSubImage2DARB && glGetCompressedTexImageARB;
  if (!arb || !hasExtension(extensions, "GL_EXT_texture_compression_s3tc"))
    return;
  oglCaps.textureCompression = 1;
  GLint count = 0;
  glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
  if (count <= 0)
    return;
  // The nothrow form gives null on failure, so the cause can be named in the message piInit
  // prints.
  GLint* formats = new (std::nothrow) GLint[size_t(count)];
  if (!formats)
    throw std::runtime_error("Out of memory for compressed textures");
  glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats);
  bool rgb1 = false, rgba1 = false;
  for (int i = 0; i < count; i++) {
    switch (formats[i]) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: rgb1 = true; break;
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT: rgba1 = true; break;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: oglCaps.dxt3 = 1; break;
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: oglCaps.dxt5 = 1; break;
    default: break;
    }
  }
  // Plain DXT1 counts only when both variants are listed, whereas dxt1Alpha needs the RGBA one
  // alone: a driver listing only RGBA gives dxt1 0 and dxt1Alpha 1.
  oglCaps.dxt1 = rgb1 && rgba1;
  oglCaps.dxt1Alpha = rgba1;
  delete[] formats;
}

// Runs the start-up steps in a fixed order and reports failure by throwing, so initialised is set
// only after the last one.
void initSteps()
{
  OGLSTATE& s = oglState;
  readRenderStates();
  ogl::ResetClientState();
  if (!oglTexturesInit())
    throw std::runtime_error("Out of memory for textures");
  if (!oglTextures3DInit())
    throw std::runtime_error("Out of memory for texture3Ds");
  if (!oglMaterialsInit())
    throw std::runtime_error("Out of memory for materials");

  oglCaps = OGLCAPS{};
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  unsigned major = 0, minor = 0;
  if (!oglParseVersion(version, &major, &minor) || !oglVersionSupported(major, minor)) {
    char text[80];
    snprintf(text, sizeof text, "OpenGL drivers %u.%u or higher are required", 1u, 1u);
    throw std::runtime_error(text);
  }
  oglCaps.glMajor = major;
  oglCaps.glMinor = minor;
  const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  // A null list, which GL returns for this query in a core profile, becomes an empty one: start-up
  // goes on with imaging, compression and multitexture off.
  if (!ext)
    ext = "";

  GLint v = 0;
  glGetIntegerv(GL_MAX_LIGHTS, &v);
  if (!oglLightsInit(v))
    throw std::runtime_error("Out of memory for lights");
  oglCaps.maxLights = v;

  oglCaps.minTextureWidth = oglCaps.minTextureHeight = 1;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
  oglCaps.maxTextureWidth = oglCaps.maxTextureHeight = v;
  oglMatricesInit();

  // defaultState relies on the fields set from here on: oglSetTextureStageState compares
  // activeUnit with stage 0, and piDisableTexturing would return at once if texturingLock were
  // still set.
  s.activeUnit = 0;
  for (int i = 0; i < PI_TEXTURE_STAGES; i++) {
    s.boundTexture[i] = -1;
    // glIsEnabled answers for the active unit alone, so the reading is credited to unit 0 and the
    // others are recorded as off.
    s.texture2DOn[i] = isEnabled(GL_TEXTURE_2D) && i == 0;
  }
  s.boundTexture3D = -1;
  s.texturingLock = s.materialLock = false;
  oglCaps.imaging = hasExtension(ext, "GL_ARB_imaging");
  defaultState();

  oglCaps.srcBlendCaps = oglCaps.imaging ? 0x1FFF : 0x01FF;
  oglCaps.destBlendCaps = oglCaps.imaging ? 0x0FFF : 0x00FF;
  s.nearDistance = 1.0f;
  s.farDistance = 1000000.0f;
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
  oglCaps.formatRGB = GL_RGB8;
  oglCaps.formatRGBA = GL_RGBA8;
  readCompressedFormats(ext);

  glGetIntegerv(GL_MAX_CLIP_PLANES, &v);
  oglCaps.maxClipPlanes = v;
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &v);
  oglCaps.maxTextureUnits = v;
  // Only the record is set here, without a GL call. glAlphaFunc and glBlendFunc each take two
  // arguments, so when one is changed oglSetRenderState takes the other from these fields.
  s.alphaFunc = GL_GREATER;
  s.alphaRef = 0.0f;
  s.blendSrc = uint32_t(engConfig.blendSrc);
  s.blendDst = uint32_t(engConfig.blendDst);
  piClearPrimitiveHistogram();
  // The pair left by an earlier start-up is released before new handles overwrite it.
  sysMutexDestroy(s.textureMutex);
  sysMutexDestroy(s.materialMutex);
  s.textureMutex = sysMutexCreate();
  s.materialMutex = sysMutexCreate();
  oglCaps.multitexture = hasExtension(ext, "GL_ARB_multitexture");
  s.initialised = true;
}

// States switched on only by the value 1 (every other value switches off).
bool on(uint32_t value) { return value == 1; }

void enable(GLenum cap, bool yes)
{
  if (yes)
    glEnable(cap);
  else
    glDisable(cap);
}

// Red is the low byte: 0xFF0000FF becomes 1, 0, 0, 1.
void colourFloats(uint32_t rgba, float out[4])
{
  for (int i = 0; i < 4; i++)
    out[i] = float((rgba >> (8 * i)) & 0xFF) / 255.0f;
}

}  // namespace

// Reads the leading major.minor and ignores what follows: "2.1.0 name" gives 2 and 1, "3" gives 3
// and 0. The text must begin with a digit; on failure neither output is written.
bool oglParseVersion(const char* text, unsigned* major, unsigned* minor)
{
  if (!text)
    return false;
  unsigned ma = 0, mi = 0;
  const char* p = text;
  if (*p < '0' || *p > '9')
    return false;
  while (*p >= '0' && *p <= '9')
    ma = ma * 10 + unsigned(*p++ - '0');
  if (*p == '.') {
    p++;
    while (*p >= '0' && *p <= '9')
      mi = mi * 10 + unsigned(*p++ - '0');
  }
  *major = ma;
  *minor = mi;
  return true;
}

bool oglVersionSupported(unsigned major, unsigned minor)
{
  return major > 1 || (major == 1 && minor != 0);
}

int piInit()
{
  // The post-render filter starts off; the last step tests the setting.
  engConfig.postRenderFilter = false;
  // Exceptions stop here, so callers see a plain 0 or 1. Both handlers flush so that the message
  // is out even if the program ends right after.
  try {
    initSteps();
  } catch (const std::exception& e) {
    printf("*** %s\n* %s%s%s\n", "Video initialization error",
           "The game was unable to initialize the video display: ", e.what(),
           "\nPlease check your video card configuration and try again.");
    fflush(stdout);
    return 0;
  } catch (...) {
    printf("*** %s\n* %s%s%s\n", "Video initialization error",
           "The game was unable to initialize the video display: ", "[unknown error]",
           "\nPlease check your video card configuration and try again.");
    fflush(stdout);
    return 0;
  }
  if (engConfig.postRenderFilter)
    oglPostFilterInit();
  return 1;
}

int piPostInit() { return 1; }
void piBeginScene() {}
int piEndScene() { return 1; }
int piBeginRenderStates() { return 1; }
int piEndRenderStates() { return 1; }

// Brings one state to GL unless the cache says it is there already. An index out of range, a
// locked state and a repeated value all return 1, so the result does not tell whether GL was
// called.
int oglSetRenderState(uint32_t state, uint32_t value)
{
  OGLSTATE& s = oglState;
  if (state >= PI_RENDER_STATES || s.renderLock[state] || s.renderState[state] == value)
    return 1;
  float c[4];
  switch (state) {
  case PI_RS_ANTIALIAS:
    enable(GL_POLYGON_SMOOTH, on(value));
    if (on(value))
      glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST);
    break;
  case PI_RS_TEXTUREPERSPECTIVE:
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, on(value) ? GL_FASTEST : GL_DONT_CARE);
    break;
  case PI_RS_WRAPU: glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(value)); break;
  case PI_RS_WRAPV: glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(value)); break;
  case PI_RS_ZENABLE: enable(GL_DEPTH_TEST, on(value)); break;
  case PI_RS_FILLMODE: glPolygonMode(GL_FRONT, GLenum(value)); break;
  case PI_RS_SHADEMODE: glShadeModel(GLenum(value)); break;
  case PI_RS_LINEPATTERN:
    if (on(value))
      glLineStipple(1, 0x0001);
    enable(GL_LINE_STIPPLE, on(value));
    break;
  case PI_RS_ZWRITEENABLE: glDepthMask(GLboolean(value & 0xFF)); break;
  case PI_RS_ALPHATESTENABLE: enable(GL_ALPHA_TEST, on(value)); break;
  case PI_RS_TEXTUREMAG: glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(value)); break;
  case PI_RS_TEXTUREMIN: glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(value)); break;
  case PI_RS_SRCBLEND:
    // The classic source-colour factor has no GL source equivalent; destination colour stands in.
    s.blendSrc = value == GL_SRC_COLOR ? GL_DST_COLOR : value;
    glBlendFunc(s.blendSrc, s.blendDst);
    break;
  case PI_RS_DESTBLEND:
    s.blendDst = value;
    glBlendFunc(s.blendSrc, value);
    break;
  case PI_RS_TEXTUREMAPBLEND: glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(value)); break;
  case PI_RS_CULLMODE:
    if (value == 0) {
      glDisable(GL_CULL_FACE);
    } else {
      // Any other value is the winding to hide: it is declared the front face and front faces are
      // culled, so GL_CCW removes counter-clockwise polygons.
      glEnable(GL_CULL_FACE);
      glFrontFace(GLenum(value));
      glCullFace(GL_FRONT);
    }
    break;
  case PI_RS_ZFUNC: glDepthFunc(GLenum(value)); break;
  case PI_RS_ALPHAREF:
    s.alphaRef = float(value) / 255.0f;
    glAlphaFunc(s.alphaFunc, s.alphaRef);
    break;
  case PI_RS_ALPHAFUNC:
    s.alphaFunc = value;
    glAlphaFunc(value, s.alphaRef);
    break;
  case PI_RS_DITHERENABLE: enable(GL_DITHER, on(value)); break;
  case PI_RS_ALPHABLENDENABLE: enable(GL_BLEND, on(value)); break;
  case PI_RS_FOGENABLE: enable(GL_FOG, on(value)); break;
  case PI_RS_SPECULARENABLE: oglSpecularEnable = value; break;
  case PI_RS_FOGCOLOR:
    // The fog colour also becomes the clear colour, so background left undrawn matches fully
    // fogged geometry.
    colourFloats(value, c);
    glFogfv(GL_FOG_COLOR, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    break;
  case PI_RS_FOGTABLEMODE:
    // This state switches fog as well as choosing its formula: 0 turns it off, and another value
    // turns it on and is passed as the GL mode.
    if (value == 0) {
      glDisable(GL_FOG);
    } else {
      glEnable(GL_FOG);
      glFogf(GL_FOG_MODE, float(value));
    }
    break;
  // Fog distances and density arrive as the bit pattern of a float, because a state value is a
  // uint32_t; piFloatToDword makes that pattern.
  case PI_RS_FOGSTART: glFogf(GL_FOG_START, piDwordToFloat(value)); break;
  case PI_RS_FOGEND: glFogf(GL_FOG_END, piDwordToFloat(value)); break;
  case PI_RS_FOGDENSITY: glFogf(GL_FOG_DENSITY, piDwordToFloat(value)); break;
  case PI_RS_STIPPLEENABLE: enable(GL_LINE_STIPPLE, on(value)); break;
  case PI_RS_EDGEANTIALIAS:
    enable(GL_LINE_SMOOTH, on(value));
    enable(GL_POINT_SMOOTH, on(value));
    if (on(value)) {
      glHint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
      glHint(GL_POINT_SMOOTH_HINT, GL_FASTEST);
    }
    break;
  // Unlike the switches that go through on(), any nonzero value turns lighting on, which agrees
  // with the draw code's lightingOff testing for 0.
  case PI_RS_LIGHTING: enable(GL_LIGHTING, value != 0); break;
  case PI_RS_AMBIENT:
    colourFloats(value, c);
    c[3] = 1.0f;
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, c);
    break;
  case PI_RS_BLENDOP:
    if (oglCaps.imaging && glBlendEquation)
      glBlendEquation(GLenum(value));
    break;
  case PI_RS_COLORWRITEMASK:
    glColorMask(GLboolean(value & 0xFF), GLboolean((value >> 8) & 0xFF),
                GLboolean((value >> 16) & 0xFF), GLboolean((value >> 24) & 0xFF));
    break;
  default: break;
  }
  // Stored as asked for, not as sent: a source factor of GL_SRC_COLOR reads back unchanged
  // although GL was given GL_DST_COLOR. States without a case above are recorded only.
  s.renderState[state] = value;
  return 1;
}

int piSetRenderState(uint32_t state, uint32_t value) { return oglSetRenderState(state, value); }

uint32_t piGetRenderState(uint32_t state)
{
  return state < PI_RENDER_STATES ? oglState.renderState[state] : kUnset;
}

// When the cache has no value, the blending and depth-write states listed here are asked of GL
// itself, and the answer is returned without being cached. Other states give kUnset.
uint32_t oglRenderStateNow(uint32_t state)
{
  const uint32_t cached = piGetRenderState(state);
  if (cached != kUnset)
    return cached;
  GLint v = 0;
  GLboolean mask = GL_TRUE;
  switch (state) {
  case PI_RS_ALPHABLENDENABLE: return glIsEnabled(GL_BLEND) ? 1 : 0;
  case PI_RS_SRCBLEND: glGetIntegerv(GL_BLEND_SRC, &v); return uint32_t(v);
  case PI_RS_DESTBLEND: glGetIntegerv(GL_BLEND_DST, &v); return uint32_t(v);
  case PI_RS_ZWRITEENABLE: glGetBooleanv(GL_DEPTH_WRITEMASK, &mask); return mask ? 1 : 0;
  default: return kUnset;
  }
}

// Selects the unit that later GL texture calls act on. The record changes even when
// glActiveTexture was not loaded.
void oglActiveTexture(int unit)
{
  if (oglState.activeUnit == unit)
    return;
  if (glActiveTexture)
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
  oglState.activeUnit = unit;
}

int oglSetTextureStageState(uint32_t stage, uint32_t state, uint32_t value)
{
  // The cache holds 9 stages and 32 states; anything beyond is refused rather than written past.
  if (stage >= OGL_STAGE_CACHE || state >= PI_STAGE_STATES)
    return 1;
  static const GLenum envNames[15] = {
      GL_TEXTURE_ENV_MODE, GL_COMBINE_RGB,   GL_COMBINE_ALPHA,  GL_SOURCE0_RGB,   GL_SOURCE1_RGB,
      GL_SOURCE2_RGB,      GL_OPERAND0_RGB,  GL_OPERAND1_RGB,   GL_OPERAND2_RGB,  GL_SOURCE0_ALPHA,
      GL_SOURCE1_ALPHA,    GL_SOURCE2_ALPHA, GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA,
  };
  static const GLenum texNames[5] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R,
                                     GL_TEXTURE_MAG_FILTER, GL_TEXTURE_MIN_FILTER};
  OGLSTATE& s = oglState;
  // The texture environment, the 2D switch and the binding belong to the active unit, so the unit
  // is selected before any call below. It stays selected afterwards.
  oglActiveTexture(int(stage));
  uint32_t& cached = s.stageState[stage][state];
  if (cached != value) {
    // States 0 to 14 index envNames directly, 15 to 19 index texNames after subtracting 15, and 22
    // is the 2D switch, so state 16 sets GL_TEXTURE_WRAP_T. The remaining states are only cached.
    if (state <= 14) {
      glTexEnvi(GL_TEXTURE_ENV, envNames[state], GLint(value));
    } else if (state == 22) {
      enable(GL_TEXTURE_2D, value != 0);
      if (stage < PI_TEXTURE_STAGES)
        s.texture2DOn[stage] = value != 0;
    }
    cached = value;
  }
  // Wrap and filter belong to the texture object, so they reach GL every time.
  if (state >= 15 && state <= 19)
    glTexParameteri(GL_TEXTURE_2D, texNames[state - 15], GLint(value));
  return 1;
}

int piSetTextureStageState(uint32_t stage, uint32_t state, uint32_t value)
{
  return oglSetTextureStageState(stage, state, value);
}

uint32_t piGetTextureStageState(uint32_t stage, uint32_t state)
{
  if (stage >= OGL_STAGE_CACHE || state >= PI_STAGE_STATES)
    return kUnset;
  return oglState.stageState[stage][state];
}

int piSetAmbient(piRGBA colour) { return oglSetRenderState(PI_RS_AMBIENT, colour); }
piRGBA piGetAmbient() { return oglState.renderState[PI_RS_AMBIENT]; }

int piEnableTexturing()
{
  OGLSTATE& s = oglState;
  if (s.texturingLock)
    return 1;
  glEnable(GL_TEXTURE_2D);
  if (s.activeUnit < PI_TEXTURE_STAGES)
    s.texture2DOn[s.activeUnit] = true;
  return 1;
}

int piDisableTexturing()
{
  OGLSTATE& s = oglState;
  if (s.texturingLock)
    return 1;
  glDisable(GL_TEXTURE_2D);
  if (s.activeUnit < PI_TEXTURE_STAGES) {
    s.texture2DOn[s.activeUnit] = false;
    // Forgets the binding: -1 is the same mark initSteps gives a unit with no texture recorded. GL
    // itself keeps its binding when the target is disabled.
    s.boundTexture[s.activeUnit] = -1;
  }
  return 1;
}

// A locked state keeps its cached value, as oglSetRenderState drops changes until flag 0 is given.
// Dropped changes are not replayed on unlocking.
void piLockRenderState(uint32_t state, int flag)
{
  if (state < PI_RENDER_STATES)
    oglState.renderLock[state] = flag != 0;
}

void piLockTexturing(int flag) { oglState.texturingLock = flag != 0; }

// Copies the bits instead of converting the number: 1.0f gives 0x3F800000, not 1. memcpy does this
// without breaking the aliasing rules.
uint32_t piFloatToDword(float f)
{
  uint32_t w;
  memcpy(&w, &f, sizeof w);
  return w;
}

float piDwordToFloat(uint32_t w)
{
  float f;
  memcpy(&f, &w, sizeof f);
  return f;
}
