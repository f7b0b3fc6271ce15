// Water: which terrain textures are water, the water parameters, and the choice between the pair of
// water programs and the two-pass fixed-function bump path.
#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/chatsink.h"
#include "app/core/frameclock.h"
#include "ogl/dds.h"
#include "ogl/ldpix.h"
#include "ob/ob.h"
#include "ogl/ogl.h"
#include "ogl/pi.h"
#include "ogl/shader.h"
#include "sky/sky.h"

namespace {

const char* const kWaterTextures[8] = {
    "Terrain\\water1.bmp",          "Terrain\\to\\water1.bmp",      "Terrain\\to\\rivers1.bmp",
    "Terrain\\to\\rivers2.bmp",     "Terrain\\to\\rivers3.bmp",     "Terrain\\to\\rivers4.bmp",
    "Terrain\\to\\rivermouth1r.bmp", "Terrain\\to\\coast1-4r3w.bmp"};

uint32_t packColour(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | 0xFF000000u; }

struct WaterState {
  std::set<int> textures;
  float params[9] = {2.105263f, 0.084211f, 0.136842f, 3.789474f, 1.010526f, 0.568421f, 0.989474f, 0.0f, 10.0f};
  float bumpSpeed[2] = {-0.003f, 0.003f};
  uint32_t colours[3] = {packColour(51, 75, 91), packColour(0, 40, 63), packColour(255, 255, 255)};
  bool shadersUsable = false;
  bool shadersEnabled = false;
  bool constantsPending = true;
  int passKind = 1;
  int bumpIndex = 0;
  unsigned specularMap = 0;
  int normalMap = -1;
  int cubeMap = -1;
  CQX3Shader vertexProgram;
  CQX3Shader fragmentProgram;
  float stage0[16];
  float stage1[16];
  int bumpTextures[32];  // the bump animation: the water normal map in every frame of it
  int bumpMap = -1;      // the handle the table holds (loaded for the fixed-function path too)
  piLIGHT* sun = nullptr;   // found when the constants are uploaded
  piLIGHT* moon = nullptr;
  float materialAmbient[3] = {1.0f, 1.0f, 1.0f};
  uint32_t savedLighting = 0;  // lighting as the latest program-path draw found it
  int programDraws = 0;        // draws made with the programs bound (tests)
};

WaterState& water() {
  static WaterState* state = new WaterState;  // lives to the end of the process
  return *state;
}

void identity(float* m, float scale) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  m[0] = m[5] = scale;
}

// The specular lookup: luminance = column, alpha = row ^ power; 0 on a GL error.
unsigned makeSpecularMap(float power) {
  std::vector<unsigned char> texels(256 * 256 * 2);
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j) {
      texels[size_t(i * 256 + j) * 2] = (unsigned char)(int(j / 255.0 * 255.99));
      texels[size_t(i * 256 + j) * 2 + 1] = (unsigned char)(int(std::pow(i / 255.0, double(power)) * 255.99));
    }
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, 256, 256, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, texels.data());
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &name);
    return 0;
  }
  return name;
}

float specularPower() {
  int index = piFindMaterial("water1");
  MATERIAL* materials = nullptr;
  int count = piGetMaterials(&materials);
  if (index >= 0 && index < count && materials) return materials[index].power;
  return 13.0f;
}

// Step 4 of start-up: maps and programs; any failure leaves the fixed-function path.
bool loadShaderResources(WaterState& w) {
  bool usable = true;
  if (!cfgGetBoolDefault("app.waterreflections", false)) {
    w.cubeMap = ddsLoadTexture("terrain\\to\\water\\textures\\cubemap\\watercube1.dds", GL_TEXTURE_CUBE_MAP, 0);
    if (w.cubeMap < 0 || !piIsTextureValid(w.cubeMap, 0)) usable = false;
  }
  w.normalMap = ddsLoadTexture("terrain\\to\\water\\textures\\2D\\water1_normal.dds", GL_TEXTURE_2D, 0);
  if (w.normalMap < 0 || !piIsTextureValid(w.normalMap, 0)) usable = false;
  w.specularMap = makeSpecularMap(specularPower());
  if (w.specularMap == 0) usable = false;
  if (!usable) return false;
  w.vertexProgram.Load("water_v.cg", CQX3Shader::VERTEX);
  if (!w.vertexProgram.IsLoaded()) return false;
  w.fragmentProgram.Load("water_f.cg", CQX3Shader::FRAGMENT);
  return w.fragmentProgram.IsLoaded();
}

}  // namespace

int trnmainInit() {
  WaterState& w = water();
  // 1. Reflections are off for this session whatever the settings said.
  cfgSetBool("app.waterreflections", false);
  // 2. The water terrain textures.
  for (const char* name : kWaterTextures) {
    int handle = ldpixLoadTexture(name, 0xFF00FF, 1);
    if (handle < 0 || !piIsTextureValid(handle, 0)) {
      printf("[Water] texture \"%s\" cannot be loaded\n", name);
      return 0;
    }
    w.textures.insert(handle);
  }
  // 3. Whether the programs may be used.
  w.shadersUsable = false;
  if (cfgGetBoolDefault("app.enableh2oshaders", false)) {
    if (!GLEW_ARB_multitexture)
      cfgSetBool("app.enableh2oshaders", false);
    else
      w.shadersUsable = GLEW_ARB_texture_cube_map && GLEW_ARB_fragment_program && GLEW_ARB_vertex_program;
  }
  // 4. Their resources.
  if (w.shadersUsable) w.shadersUsable = loadShaderResources(w);
  // 5. Bump animation and texture matrices.
  w.bumpIndex = 0;
  identity(w.stage1, 1.0f);
  identity(w.stage0, 2.0f);
  w.shadersEnabled = w.shadersUsable;
  w.constantsPending = true;
  // The bump animation table: the fixed-function pass dots the sun's direction with a normal map.
  if (w.bumpMap < 0) w.bumpMap = ddsLoadTexture("terrain\\to\\water\\textures\\2D\\water1_normal.dds", GL_TEXTURE_2D, 0);
  for (int& t : w.bumpTextures) t = w.bumpMap;
  printf("[Water] drawing with %s\n", w.shadersUsable ? "the water programs" : "the fixed-function passes");
  return 1;
}

int trnWaterUpdate() {
  WaterState& w = water();
  identity(w.stage0, 6.0f);
  identity(w.stage1, 1.0f);
  w.bumpIndex = int((uint32_t(w.bumpIndex) + gameloopPeriodTicks[GAMELOOP_PERIOD_50]) % 32u);
  return 1;
}

void trnWaterFree() {
  WaterState& w = water();
  for (int t : w.textures) piReleaseTexture(t);
  w.textures.clear();
  w.vertexProgram.Release();
  w.fragmentProgram.Release();
  if (w.specularMap && glIsTexture(w.specularMap)) glDeleteTextures(1, &w.specularMap);
  w.specularMap = 0;
  if (w.cubeMap >= 0 && piIsTextureValid(w.cubeMap, 0)) piReleaseTexture(w.cubeMap);
  if (w.normalMap >= 0 && piIsTextureValid(w.normalMap, 0)) piReleaseTexture(w.normalMap);
  w.cubeMap = w.normalMap = -1;
  if (w.bumpMap >= 0 && piIsTextureValid(w.bumpMap, 0)) piReleaseTexture(w.bumpMap);
  w.bumpMap = -1;
  w.shadersUsable = w.shadersEnabled = false;
}


// ---- the program path -------------------------------------------------------------------------

namespace {

const MATERIAL* materialOf(const OBJECT* o) {
  MATERIAL* materials = nullptr;
  const int count = piGetMaterials(&materials);
  if (!materials || o->materialId < 0 || o->materialId >= count) return nullptr;
  return &materials[o->materialId];
}

// The light the programs shade with: the sun while it is on, else the moon while it is on.
const piLIGHT* shadingLight(const WaterState& w) {
  if (w.sun && (w.sun->flags & LITE_ON)) return w.sun;
  if (w.moon && (w.moon->flags & LITE_ON)) return w.moon;
  return nullptr;
}

// Rigid inverse of a row-vector matrix (translation in the fourth row): transposed rotation,
// translation = minus the dot products of the translation with the rotation's rows.
void rigidInverse(const piMATRIX& m, float out[16]) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out[r * 4 + c] = m.m[c][r];
    out[r * 4 + 3] = 0.0f;
  }
  for (int c = 0; c < 3; ++c)
    out[12 + c] = -(m.m[3][0] * m.m[c][0] + m.m[3][1] * m.m[c][1] + m.m[3][2] * m.m[c][2]);
  out[15] = 1.0f;
}

// p (x, y, z, w) times a row-vector matrix given as 16 floats.
void rowTransform(const float m[16], const float p[3], float w, float out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + w * m[12 + c];
}

float channel(uint32_t packed, int k) { return float((packed >> (8 * k)) & 0xFF) / 255.0f; }

void setColour(CQX3Shader& program, const char* name, uint32_t packed) {
  program.SetParameter4f(name, channel(packed, 0), channel(packed, 1), channel(packed, 2), channel(packed, 3));
}

// The constants, uploaded once from the first water object's material.
void uploadConstants(WaterState& w, const OBJECT* o) {
  w.sun = obLightFind("sun");
  w.moon = obLightFind("moon");
  CQX3Shader& v = w.vertexProgram;
  CQX3Shader& f = w.fragmentProgram;
  v.SetParameter1f("bumpScale", w.params[4]);
  v.SetParameter2f("textureScale", w.params[8], w.params[8]);
  const MATERIAL* m = materialOf(o);
  static const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  const float* diffuse = m ? m->diffuse : white;
  const float* specular = m ? m->specular : white;
  f.SetParameter3f("kd", diffuse[0], diffuse[1], diffuse[2]);
  f.SetParameter3f("ks", specular[0], specular[1], specular[2]);
  f.SetParameter4x("waterAmount", w.params[5]);
  f.SetParameter4x("reflectionAmount", w.params[6]);
  setColour(f, "c.deepColor", w.colours[1]);
  setColour(f, "c.shallowColor", w.colours[0]);
  setColour(f, "c.reflectionColor", w.colours[2]);
  f.SetParameter1f("f.fresnelPower", w.params[3]);
  f.SetParameter1f("f.fresnelScale", w.params[2]);
  f.SetParameter1f("f.fresnelBias", w.params[1]);
  f.SetTextureParameterName("specMap", w.specularMap);
  f.SetTextureParameter("envMap", w.cubeMap);
  f.SetTextureParameter("normalMap", w.normalMap);
  for (int k = 0; k < 3; ++k) w.materialAmbient[k] = m ? m->ambient[k] : 1.0f;
}

// The per-draw values: matrices, fog, time, eye, light and bump drift.
void uploadPerDraw(WaterState& w, const OBJECT* o) {
  CQX3Shader& v = w.vertexProgram;
  CQX3Shader& f = w.fragmentProgram;
  v.SetModelViewProjMatrix("modelViewProj");
  GLint mode = GL_LINEAR;
  glGetIntegerv(GL_FOG_MODE, &mode);
  float density = 0.0f, fogStart = 0.0f, fogEnd = 0.0f;
  if (mode != GL_LINEAR) glGetFloatv(GL_FOG_DENSITY, &density);
  glGetFloatv(GL_FOG_START, &fogStart);
  glGetFloatv(GL_FOG_END, &fogEnd);
  if (!glIsEnabled(GL_FOG)) density = fogStart = fogEnd = 0.0f;
  v.SetParameter1f("fogDensity", density);
  v.SetParameter1f("fogNear", fogStart);
  v.SetParameter1f("fogFar", fogEnd);
  piMATRIX local;
  if (o->flags & OBJECT_USEMATRIX) local = o->matrix;
  else local = *piGetWorldMatrix();
  float inverse[16];
  rigidInverse(local, inverse);
  v.SetMatrixParameter("world", &local.m[0][0]);
  v.SetMatrixParameter("worldI", inverse);
  v.SetParameter1f("time", float(gameloopTime) * 0.001f);
  const float* eyeWorld = obGetEyePosition();
  float eye[3] = {0.0f, 0.0f, 0.0f};
  if (eyeWorld) rowTransform(inverse, eyeWorld, 1.0f, eye);
  v.SetParameter3fv("eye", eye);
  const piLIGHT* light = shadingLight(w);
  if (light) {
    const float towards[3] = {-light->light.direction[0], -light->light.direction[1], -light->light.direction[2]};
    float local3[3];
    rowTransform(inverse, towards, 0.0f, local3);
    v.SetParameter3f("lightPos", local3[0], local3[1], -local3[2]);
  }
  const float drift[3] = {w.bumpSpeed[0], w.bumpSpeed[1], 0.0f};
  float drift3[3];
  rowTransform(inverse, drift, 0.0f, drift3);
  v.SetParameter2f("bumpSpeed", drift3[0], drift3[1]);
  f.EnableTextureParameter("envMap");
  f.EnableTextureParameter("normalMap");
  f.EnableTextureParameter("specMap");
  f.SetParameter1f("fogFactor", std::max(1.0f, trnSkyGetFogFactor()));
  setColour(f, "c.fogColor", trnSkyGetFogColour());
  const piRGBA ambient = piGetAmbient();
  f.SetParameter4f("globalAmbient", channel(ambient, 0) * w.materialAmbient[0], channel(ambient, 1) * w.materialAmbient[1],
                   channel(ambient, 2) * w.materialAmbient[2], 1.0f);
  if (light) f.SetParameter3f("c.lightColor", light->light.diffuse[0], light->light.diffuse[1], light->light.diffuse[2]);
}

}  // namespace

int trnWaterBindShaders(OBJECT* o) {
  WaterState& w = water();
  if (o == nullptr) {
    if (!w.shadersUsable) return 1;
    w.fragmentProgram.DisableTextureParameter("envMap");
    w.fragmentProgram.DisableTextureParameter("normalMap");
    w.fragmentProgram.DisableTextureParameter("specMap");
    w.vertexProgram.Unbind();
    w.fragmentProgram.Unbind();
    return 1;
  }
  if (w.constantsPending) {
    // This call only uploads: the object it came with is drawn once without the programs.
    w.constantsPending = false;
    uploadConstants(w, o);
    return 1;
  }
  if (!w.shadersUsable) return 0;
  w.vertexProgram.Bind();
  w.fragmentProgram.Bind();
  uploadPerDraw(w, o);
  ++w.programDraws;
  return 1;
}

int trnWaterGetProgramDraws() { return water().programDraws; }

// ---- drawing (the fixed-function path) --------------------------------------------------------

namespace {

// The object's geometry as it is drawn: indexed when it has indices.
void drawGeometry(OBJECT* o) {
  if (o->vertices == nullptr || o->vertexCount == 0) return;
  if ((o->flags & OBJECT_INDEXED) && o->indices && o->faceCount)
    piDrawIndexedPrimitive(4 /* triangles */, 3, o->vertices, o->vertexCount, o->indices, 3 * o->faceCount);
  else
    piDrawPrimitive(4 /* triangles */, 3, o->vertices, o->vertexCount);
}

// The unit combines its texture with a second source by the function, colours as they are. The
// stage states and the active unit go through the graphics layer, whose cache the other layered
// draws trust (a combiner left there behind its back turned the next layered ground black).
void combine(int unit, GLint function, GLint second) {
  const uint32_t stage = uint32_t(unit);
  piSetTextureStageState(stage, 0 /* mode */, GL_COMBINE);
  piSetTextureStageState(stage, 1 /* combine rgb */, uint32_t(function));
  piSetTextureStageState(stage, 3 /* source 0 */, GL_TEXTURE);
  piSetTextureStageState(stage, 4 /* source 1 */, uint32_t(second));
  piSetTextureStageState(stage, 6 /* operand 0 */, GL_SRC_COLOR);
  piSetTextureStageState(stage, 7 /* operand 1 */, GL_SRC_COLOR);
}

void setBumpCombiners(OBJECT* o, const float* matrix, int texture, int bump, const void* coords) {
  WaterState& w = water();
  piSetRenderState(27, 1);
  obEncodeLightVector(o);  // the direction towards the sun as every vertex's colour
  oglActiveTexture(0);
  piSetTexture(bump, 0);
  glMatrixMode(GL_TEXTURE);
  glLoadMatrixf(w.stage0);
  piSetRenderState(19, GL_SRC_COLOR);
  piSetRenderState(20, GL_ONE_MINUS_SRC_COLOR);
  combine(0, GL_DOT3_RGB, GL_PRIMARY_COLOR);
  if (coords) ogl::TexCoordPointer(GL_TEXTURE1, 2, GL_FLOAT, 40, coords);
  oglActiveTexture(1);
  piSetTexture(texture, 1);
  glLoadMatrixf(matrix);
  combine(1, GL_MODULATE, GL_PREVIOUS);
  glMatrixMode(GL_MODELVIEW);
  oglActiveTexture(0);
}

bool isTerrain(const OBJECT* o) { return (o->flags & OBJECT_TERRAIN) != 0; }

// Both passes: the object's own texture, then the animated bump pass over it.
void drawFixedFunction(OBJECT* o) {
  if (o->vertices == nullptr || o->vertexCount == 0) return;
  const int layer = obGetTextureLayerType(o->texture, nullptr);
  if (layer == 2) obMultiTexBegin(o);
  drawGeometry(o);
  if (layer == 2) {
    obMultiTexEnd(o);
  } else if (layer == 3) {
    // The layer's own matrices over the same geometry once more.
    obMultiTexSetMatrices(o);
    drawGeometry(o);
    obMultiTexReset(o);
  } else if (layer == 1) {
    // The fade pass draws its layer unindexed.
    const uint32_t indexed = o->flags & OBJECT_INDEXED;
    o->flags &= ~OBJECT_INDEXED;
    obMultiTexSetFade(o);
    o->flags |= indexed;
  }
  if (!trnIsWaterMaterial(o->texture)) return;
  if (isTerrain(o)) trnWaterSetupTerrainBumpPass(o);
  else trnWaterSetupBumpPass(o);
  const uint32_t depth = piGetRenderState(23);
  if (isTerrain(o)) piSetRenderState(23, 0x203);
  drawGeometry(o);
  if (isTerrain(o)) piSetRenderState(23, depth);
  trnWaterEndBumpPass();
}

void drawWater(OBJECT* o, bool terrain) {
  WaterState& w = water();
  if (o == nullptr || w.passKind == 2 || (o->flags & OBJECT_SKIPDRAWING)) return;
  if (terrain) piSetTexture(o->texture, 0);
  if (!piSetMaterial(o->materialId)) piSetDefaultMaterial();
  if (!terrain) piSetTexture(o->texture, 0);
  const piMATRIX world = *piGetWorldMatrix();
  if (o->flags & OBJECT_USEMATRIX) piSetWorldMatrix(&o->matrix);
  if (w.shadersUsable && w.shadersEnabled) {
    const uint32_t lighting = piGetRenderState(137);
    const uint32_t blending = piGetRenderState(27);
    w.savedLighting = lighting;
    w.shadersUsable = trnWaterBindShaders(o) != 0;
    if (terrain) piSetRenderState(27, 0);
    piSetRenderState(137, 0);
    drawGeometry(o);
    piSetRenderState(137, lighting);
    if (terrain) piSetRenderState(27, blending);
    trnWaterBindShaders(nullptr);
  } else {
    drawFixedFunction(o);
    if (!terrain && w.shadersUsable) {
      piSetRenderState(137, w.savedLighting);
      trnWaterBindShaders(nullptr);
    }
  }
  if (o->flags & OBJECT_USEMATRIX) piSetWorldMatrix(&world);
}

}  // namespace

int trnWaterSetupBumpPass(OBJECT* o) {
  WaterState& w = water();
  if (o == nullptr) return 1;
  OBSTREAM uv = obGetBaseTexCoords(o);
  setBumpCombiners(o, w.stage1, o->texture, w.bumpTextures[w.bumpIndex & 31], uv.ptr);
  return 1;
}

int trnWaterSetupTerrainBumpPass(OBJECT* o) {
  WaterState& w = water();
  if (o == nullptr) return 1;
  setBumpCombiners(o, w.stage1, o->texture, w.bumpTextures[w.bumpIndex & 31], o->vertices ? &o->vertices[0].u : nullptr);
  return 1;
}

int trnWaterEndBumpPass() {
  piSetRenderState(19, uint32_t(cfgGetIntDefault("app.srcblend", 770)));
  piSetRenderState(20, uint32_t(cfgGetIntDefault("app.destblend", 771)));
  piSetTextureStageState(1, 0 /* mode */, GL_MODULATE);
  piSetTexture(-1, 1);
  oglActiveTexture(1);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  piSetTextureStageState(0, 0 /* mode */, GL_MODULATE);
  oglActiveTexture(0);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  return 1;
}

void trnWaterDrawTerrainObject(OBJECT* object) { drawWater(object, true); }
void trnWaterDrawObject(OBJECT* object) { drawWater(object, false); }

bool trnIsWaterMaterial(int texture) { return water().textures.count(texture) != 0; }
void trnWaterSetPassKind(int kind) { water().passKind = kind; }
bool trnWaterUsesShaders() { return water().shadersUsable && water().shadersEnabled; }
int trnWaterGetBumpIndex() { return water().bumpIndex; }

void trnWaterSetParam(int index, float value) {
  if ((index >= 0 && index <= 6) || index == 8)
    if (std::isfinite(value)) water().params[index] = value;
}

float trnWaterGetParam(int index) { return ((index >= 0 && index <= 6) || index == 8) ? water().params[index] : 0.0f; }

void trnWaterSetVectorParam(int index, int component, float value) {
  if (index == 7 && (component == 0 || component == 1) && std::isfinite(value)) water().bumpSpeed[component] = value;
}

const float* trnWaterGetVectorParam(int index) { return index == 7 ? water().bumpSpeed : nullptr; }

void trnWaterSetColorParam(int index, int channel, float value) {
  if (index < 9 || index > 11 || channel < 0 || channel > 2 || !std::isfinite(value)) return;
  uint32_t& packed = water().colours[index - 9];
  int c[3] = {int(packed & 0xFF), int((packed >> 8) & 0xFF), int((packed >> 16) & 0xFF)};
  c[channel] = int(std::min(1.0f, std::max(0.0f, value)) * 255.0f);
  packed = packColour(c[0], c[1], c[2]);
}

uint32_t trnWaterGetColorParam(int index) { return (index >= 9 && index <= 11) ? water().colours[index - 9] : 0; }

bool trnWaterToggleShaders() {
  WaterState& w = water();
  w.shadersEnabled = !w.shadersEnabled && w.shadersUsable;
  chatTextFull(w.shadersEnabled ? "Water Shaders ENABLED " : "Water Shaders DISABLED ");
  return w.shadersEnabled;
}
