// Object shaders: the normal-mapping switch and the per-frame copies of the four named lights and
// the sun-lit colour that the shaded draws use.
#include <GL/glew.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/core/sys.h"
#include "app/core/frameclock.h"
#include "app/core/localplayer.h"
#include "app/core/mathutil.h"
#include "ob/ob.h"
#include "ob/sceneservice.h"
#include "ogl/ldpix.h"
#include "ogl/ogl.h"
#include "ogl/shader.h"
#include "ogl/vertexbuffer.h"

namespace {

// Set by obShadersInit and cleared by obShadersFree. plainOnly and obNormalMapDraw read it at each
// draw, so a change takes effect with the next record.
bool gNormalMapping = false;
// Raised by each obShadersUpdate and lowered by the first flag drawn after it, so the waving angle
// advances once per update however many flags are drawn.
bool gLightsUpdated = false;

// The named lights, found once each, and their per-frame copies.
const char* const kLightNames[OB_SHADER_LIGHTS] = {"sun", "moon", "fxmuzzle", "fxbomb"};
// Borrowed pointers, kept until obShadersForget. An entry still null is looked up again at every
// update.
piLIGHT* gLights[OB_SHADER_LIGHTS] = {};
piLIGHT gCopies[OB_SHADER_LIGHTS] = {};

float gLitColour[4] = {0, 0, 0, 1};
// The packed ambient colour last converted to gAmbientFloats. gAmbientKnown forces the conversion
// on the first update and after obShadersForget.
piRGBA gAmbient = 0;
float gAmbientFloats[3] = {0, 0, 0};
bool gAmbientKnown = false;

}  // namespace

// glewIsSupported answers from what GLEW has already queried, so GLEW must be initialised on a
// current context before this runs.
int obShadersInit()
{
  const bool programs = glewIsSupported("GL_VERSION_2_0") != 0;
  gNormalMapping = obShadersChooseNormalMapping(programs, oglCaps.maxTextureUnits);
  return 0;
}

// Three texture units are too few and four are enough. Kept apart from the GL query, so the
// decision depends on its arguments alone.
bool obShadersChooseNormalMapping(bool programs, int textureUnits) { return programs && textureUnits > 3; }

bool obShadersNormalMapping() { return gNormalMapping; }

void obShadersFree()
{
  // Nothing to release (the programs live for the process); the draws go plain until the next start.
  gNormalMapping = false;
}

// Works in a fixed order: the light copies first, then the ambient colour, then the lit colour,
// which reads both of them.
void obShadersUpdate()
{
  for (int i = 0; i < OB_SHADER_LIGHTS; ++i) {
    if (!gLights[i])
      gLights[i] = obLightFind(kLightNames[i]);
    // A light that is not found leaves its old copy in place, but obShadersLight answers null for
    // it.
    if (!gLights[i])
      continue;
    // The whole light is copied before its position is replaced, so the scene's own light is never
    // changed. A sun direction of (0, 0, 1) gives the copy the position (0, 0, -10000).
    gCopies[i] = *gLights[i];
    // The sun and the moon shine from far along the opposite of their direction.
    if (i < 2)
      for (int k = 0; k < 3; ++k)
        gCopies[i].light.position[k] = -10000.0f * gLights[i]->light.direction[k];
  }
  const piRGBA ambient = piGetAmbient();
  // The lowest byte is the first component: 0x00FF8000 becomes 0, 128/255 or about 0.5, and 1.
  if (!gAmbientKnown || ambient != gAmbient) {
    gAmbient = ambient;
    gAmbientKnown = true;
    for (int k = 0; k < 3; ++k)
      gAmbientFloats[k] = float((ambient >> (8 * k)) & 0xFF) / 255.0f;
  }
  const piLIGHT* sun = gLights[0] ? &gCopies[0] : nullptr;
  // z grows downward, so a sun above the horizon has a positive direction z. A sun below it counts
  // as 0 and leaves the ambient colour alone.
  const float s = sun ? std::max(0.0f, sun->light.direction[2]) : 0.0f;
  // With s 0.5, a diffuse of 0.8 and an ambient of 0.2 a component becomes 0.5 * 0.8 + 0.2 = 0.6.
  // Sums above 1 are cut to 1.
  for (int k = 0; k < 3; ++k)
    gLitColour[k] = std::min(1.0f, s * (sun ? sun->light.diffuse[k] : 0.0f) + gAmbientFloats[k]);
  gLitColour[3] = 1.0f;
  gLightsUpdated = true;
}

// Null for an index outside the table or a light not found yet. The pointer leads to the static
// copy, which the next update overwrites in place.
const piLIGHT* obShadersLight(int which)
{
  return which >= 0 && which < OB_SHADER_LIGHTS && gLights[which] ? &gCopies[which] : nullptr;
}

const float* obShadersLitColour() { return gLitColour; }

// Must run when the lights the cached pointers lead to go away, because obShadersUpdate would
// otherwise keep copying from them. The lit colour keeps its last value until the next update.
void obShadersForget()
{
  std::fill(std::begin(gLights), std::end(gLights), nullptr);
  gAmbientKnown = false;
  gLightsUpdated = false;
}

// ---- shaded draws -----------------------------------------------------------------------------

namespace {

CQX3Shader* gNormalV = nullptr;
CQX3Shader* gNormalF = nullptr;
CQX3Shader* gParallaxV = nullptr;
CQX3Shader* gParallaxF = nullptr;
CQX3Shader* gFlagV = nullptr;
// The specular map for textures without a valid companion, loaded at the first normal-mapped draw
// and again if its number stops being valid.
int gDefaultSpec = -1;
float gFlagAngle = 0;
// The clock value of the last flag draw, from which the next step of gFlagAngle is measured.
int gLastFlagDraw = 0;
int gLightSlots = -1;  // the light table's size, read at every shaded draw

// Takes the pointer by reference so that the file is loaded only at the first call. After a failed
// load the object stays, so the message appears once and no new attempt is made; obDrawFlag asks
// IsLoaded for this reason.
CQX3Shader* program(CQX3Shader*& p, const char* file, int kind)
{
  if (!p) {
    p = new CQX3Shader();
    p->Load(file, kind);
    if (!p->IsLoaded())
      fprintf(stderr, "shaders: %s does not load\n", file);
  }
  return p;
}

// The plain fixed-function draw of a shaded record.
int drawPlainly(OBJECT* r)
{
  piSetWorldMatrix(&r->matrix);
  piSetTexture(r->texture, 0);
  // A material number that cannot be set falls back to the default, so the record does not inherit
  // the material of the one drawn before.
  if (!piSetMaterial(r->materialId))
    piSetDefaultMaterial();
  obDrawFlagged(r);
  return 1;
}

}  // namespace

// Tries the index, then the material named "default", then a built-in neutral one, so the result
// is never null. The first two point into the material table and hold only as long as that table
// does.
const MATERIAL* obShaderMaterial(int index)
{
  static MATERIAL neutral = [] {
    MATERIAL m{};
    for (int k = 0; k < 3; ++k) {
      m.ambient[k] = 0.2f;
      m.diffuse[k] = 0.8f;
    }
    m.ambient[3] = m.diffuse[3] = m.specular[3] = m.emissive[3] = 1;
    return m;
  }();
  MATERIAL* table = nullptr;
  const int count = piGetMaterials(&table);
  // Table and count are read afresh at each call, and a null table makes every index invalid.
  const auto valid = [&](int i) { return table && i >= 0 && i < count && piIsMaterialValid(i); };
  if (valid(index))
    return &table[index];
  const int fallback = piFindMaterial("default");
  return valid(fallback) ? &table[fallback] : &neutral;
}

namespace {

// p carried into the frame whose placement is m (a rigid inverse).
void toModel(const piMATRIX& m, const float p[3], float out[3])
{
  // Taking off the translation and then dotting with the rows applies the transposed rotation,
  // which is the inverse only while the matrix has no scale. With a placement at (10, 0, 0) and no
  // rotation, p = (15, 0, 0) becomes (5, 0, 0).
  float d[3] = {p[0] - m.m[3][0], p[1] - m.m[3][1], p[2] - m.m[3][2]};
  for (int i = 0; i < 3; ++i)
    out[i] = d[0] * m.m[i][0] + d[1] * m.m[i][1] + d[2] * m.m[i][2];
}

// The per-light passes of the normal-mapped and parallax programs.
// The relief program has no light fall-off: falloff is false for it (setting a parameter that a
// program lacks raises an error, which would fail the next program's load).
template <typename Draw>
void lightPasses(CQX3Shader* vp, CQX3Shader* fp, const piMATRIX& matrix, bool ambientForSun, bool falloff, Draw draw)
{
  // The geometry is drawn once for each light that is on, and the passes are summed in the frame
  // buffer. With no light on, draw is never called and nothing appears.
  piLIGHT* table = nullptr;
  gLightSlots = obLightGetAll(&table);
  const float* ambient = gAmbientFloats;
  int lit = 0;
  fp->SetParameter4f("lightcolor", 0, 0, 0, 0);
  // Only the four named lights have a place in the programs: the sun, the moon, the muzzle
  // flash and the explosion.
  for (int i = 0; table && i < gLightSlots && i < OB_SHADER_LIGHTS; ++i) {
    // The index is the place in the light table, not a name looked up, so the table must hold the
    // lights in the order of kLightNames for the cases below to fit.
    const piLIGHT& l = table[i];
    if (!(l.flags & LITE_ON))
      continue;
    // The first lit pass lays down colour and depth. Later ones add their light with GL_ONE,
    // GL_ONE, and only where the depth is equal, so hidden surfaces gain nothing. Their fog colour
    // is black, or the fog would be added once per light.
    if (lit++ > 0) {
      fp->SetParameter4f("fogcolor", 0, 0, 0, 1);
      glDepthMask(GL_FALSE);
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE);
      glDepthFunc(GL_EQUAL);
    }
    if (falloff)
      fp->SetParameter1f("falloff", l.light.falloff);
    float position[3];
    // The sun and the moon become points 10000 units away with a constant term alone, so distance
    // does not weaken them.
    if (i < 2) {
      for (int k = 0; k < 3; ++k)
        position[k] = -10000.0f * l.light.direction[k];
      vp->SetParameter1f("kC", 1);
      vp->SetParameter1f("kL", 0);
      vp->SetParameter1f("kQ", 0);
      if (ambientForSun)
        fp->SetParameter4f("globalambient", ambient[0], ambient[1], ambient[2], 1);
    } else {
      // The muzzle flash takes its linear term from the light itself, the explosion uses fixed
      // terms. Their ambient is zero, so these passes add nothing but their own light.
      memcpy(position, l.light.position, sizeof position);
      vp->SetParameter1f("kC", 0);
      vp->SetParameter1f("kL", i == 2 ? l.light.attenuation1 : 0.25f);
      vp->SetParameter1f("kQ", i == 2 ? 0.0f : 0.15f);
      fp->SetParameter4f("globalambient", 0, 0, 0, 1);
    }
    // The programs get the untransformed vertices, so the light is carried into the model's frame,
    // as beginPrograms does with the eye.
    float local[3];
    toModel(matrix, position, local);
    vp->SetParameter4f("lightpos", local[0], local[1], local[2], 1);
    fp->SetParameter4f("lightcolor", l.light.diffuse[0], l.light.diffuse[1], l.light.diffuse[2], 1);
    draw();
  }
}

// The fog numbers come out of the render states as integers and need piDwordToFloat, while the
// colour is passed on as it is. This has to precede lightPasses, which blackens fogcolor from the
// second pass on.
void setFog(CQX3Shader* vp, CQX3Shader* fp)
{
  vp->SetParameter1f("fogDensity", piDwordToFloat(piGetRenderState(PI_RS_FOGDENSITY)));
  vp->SetParameter1f("fogNear", piDwordToFloat(piGetRenderState(PI_RS_FOGSTART)));
  vp->SetParameter1f("fogFar", piDwordToFloat(piGetRenderState(PI_RS_FOGEND)));
  fp->SetParameterColor("fogcolor", piGetRenderState(PI_RS_FOGCOLOR));
}

void setMaterial(CQX3Shader* fp, const MATERIAL* m)
{
  // Without a material the program keeps the values of its last draw.
  if (!m)
    return;
  fp->SetParameter4fv("Ka", m->ambient);
  fp->SetParameter4fv("Kd", m->diffuse);
  fp->SetParameter4fv("Ke", m->emissive);
  fp->SetParameter4fv("Ks", m->specular);
  fp->SetParameter1f("shininess", m->power);
}

// The state the shaded passes change, restored after them.
void restoreState(bool lighting, bool blending)
{
  // Depth mask, blend function and depth test go to fixed values, not to what was set before. Only
  // lighting and blending return to the values the caller read, which it must do before
  // beginPrograms switches both off.
  glDepthMask(GL_TRUE);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthFunc(GL_LEQUAL);
  piSetRenderState(PI_RS_LIGHTING, lighting ? 1 : 0);
  piSetRenderState(PI_RS_ALPHABLENDENABLE, blending ? 1 : 0);
}

// Texturing on, lighting and blending off, both programs bound with the parameters they share.
void beginPrograms(CQX3Shader* vp, CQX3Shader* fp, const piMATRIX& matrix, int usew)
{
  piSetTexture(-1, 0);
  piEnableTexturing();
  piSetRenderState(PI_RS_LIGHTING, 0);
  piSetRenderState(PI_RS_ALPHABLENDENABLE, 0);
  vp->Bind();
  fp->Bind();
  vp->SetParameter1f("usew", float(usew));
  // No matrix is passed in, so the caller has to set the world matrix before this point.
  vp->SetModelViewProjMatrix("modelviewproj");
  float eye[3];
  toModel(matrix, obGetEyePosition(), eye);
  vp->SetParameter4f("eyepos", eye[0], eye[1], eye[2], 1);
  setFog(vp, fp);
}

// A flat record (interior material, flags3 bit 0x1, no tangents) or normal mapping off: plain.
bool plainOnly(const OBJECT* r)
{
  return (r->flags3 & 0x1) || piIsInteriorMaterial(r->materialId) || !gNormalMapping || !r->userDrawData;
}

}  // namespace

int obNormalMapDraw(const float* positions, const float* normals, const float* texCoords, const float* tangents,
                    const piINDICES* indices, int usew, const piMATRIX* matrix, int material, int texture, int stride,
                    int vertexCount, int indexCount, const void* range)
{
  // Returns 0 only when normal mapping is off or there is no matrix. A texture without a record
  // gives 1 with nothing drawn. The world matrix stays set to the given one afterwards.
  CQX3Shader* vp = program(gNormalV, "normalany_v.cg", CQX3Shader::VERTEX);
  CQX3Shader* fp = program(gNormalF, "normalany_f.cg", CQX3Shader::FRAGMENT);
  if (!gNormalMapping || !matrix)
    return 0;
  if (gDefaultSpec < 0 || !piIsTextureValid(gDefaultSpec, 0))
    gDefaultSpec = ldpixLoadTexture("default_spec.dds", 0, LDPIX_MIPMAPS);
  piSetWorldMatrix(matrix);
  TEXTURE* t = texture >= 0 ? piGetTextureRecord(texture) : nullptr;
  if (!t)
    return 1;
  const bool lighting = piGetRenderState(PI_RS_LIGHTING) != 0, blending = piGetRenderState(PI_RS_ALPHABLENDENABLE) != 0;
  beginPrograms(vp, fp, *matrix, usew);
  vp->SetTextureMatrixParameter("texturematrix");
  fp->SetTextureParameter("base", texture);
  fp->SetTextureParameter("normalmap", t->normalMap);
  // The texture's companion serves as its specular map when it is valid.
  fp->SetTextureParameter("specmap", t->companion >= 0 && piIsTextureValid(t->companion, 0) ? t->companion : gDefaultSpec);
  for (const char* s : {"base", "normalmap", "specmap"})
    fp->EnableTextureParameter(s);
  setMaterial(fp, obShaderMaterial(material));
  // The lambda runs once per light that is on, so it must submit the same geometry each time for
  // the equal-depth test of the later passes to match.
  lightPasses(vp, fp, *matrix, true, true, [&] {
    // A static range with a buffer draws itself and the arrays are left unused. Otherwise the
    // tangents travel as the second texture coordinate set, tightly packed, with four floats a
    // vertex when usew is positive and three when not.
    const auto* staticRange = static_cast<const ogl::StaticRange*>(range);
    if (staticRange && staticRange->buffer) {
      staticRange->Draw();
      return;
    }
    if (tangents)
      ogl::TexCoordPointer(GL_TEXTURE1, usew > 0 ? 4 : 3, GL_FLOAT, 0, tangents);
    piDrawArrays(GL_TRIANGLES, positions, normals, texCoords, nullptr, indices, stride, vertexCount, indexCount);
  });
  for (const char* s : {"base", "normalmap", "specmap"})
    fp->DisableTextureParameter(s);
  vp->Unbind();
  fp->Unbind();
  restoreState(lighting, blending);
  return 1;
}

int obDrawNormalMapped(OBJECT* r)
{
  if (!r)
    return 1;
  // Without tangents the programs have nothing to light with: the record draws plainly.
  if (plainOnly(r))
    return drawPlainly(r);
  OBSTREAM p = obGetPositions(r), n = obGetNormals(r), uv = obGetTexCoords(r);
  // The first record drawn through the programs is noted once.
  static bool noted = false;
  if (!noted) {
    noted = true;
    printf("[shaders] %.32s drawn normal-mapped\n", r->name);
  }
  // Three indices go to each face, so 12 faces give 36. The static range is handed over only while
  // bit 0x1 of flags2 is set.
  obNormalMapDraw(static_cast<const float*>(p.ptr), static_cast<const float*>(n.ptr), static_cast<const float*>(uv.ptr),
                  static_cast<const float*>(r->userDrawData), r->indices, 1, &r->matrix, r->materialId, r->texture, 40,
                  r->vertexCount, 3 * r->faceCount, (r->flags2 & 0x1) ? r->staticRange : nullptr);
  return 1;
}

int obParallaxDraw(const float* positions, const float* normals, const float* texCoords, const piINDICES* indices,
                   int usew, const piMATRIX* matrix, int material, int texture, int stride, int vertexCount,
                   int indexCount)
{
  // Returns 1 on every path, even when nothing is drawn, and does not look at gNormalMapping
  // itself; obDrawParallax tests that through plainOnly.
  CQX3Shader* vp = program(gParallaxV, "parallaxany_v.cg", CQX3Shader::VERTEX);
  CQX3Shader* fp = program(gParallaxF, "parallaxany_f.cg", CQX3Shader::FRAGMENT);
  if (!matrix)
    return 1;
  piSetWorldMatrix(matrix);
  TEXTURE* t = texture >= 0 ? piGetTextureRecord(texture) : nullptr;
  if (!t)
    return 1;
  const bool lighting = piGetRenderState(PI_RS_LIGHTING) != 0, blending = piGetRenderState(PI_RS_ALPHABLENDENABLE) != 0;
  beginPrograms(vp, fp, *matrix, usew);
  fp->SetTextureParameter("texmap", texture);
  fp->SetTextureParameter("reliefmap", t->normalMap);
  fp->EnableTextureParameter("texmap");
  fp->EnableTextureParameter("reliefmap");
  MATERIAL* table = nullptr;
  int count = piGetMaterials(&table);
  // Unlike the normal-mapped draw there is no fallback here: a number outside the table leaves the
  // program's material parameters as they were.
  if (table && material >= 0 && material < count)
    setMaterial(fp, &table[material]);
  lightPasses(vp, fp, *matrix, true, false, [&] {
    piDrawArrays(GL_TRIANGLES, positions, normals, texCoords, nullptr, indices, stride, vertexCount, indexCount);
  });
  fp->DisableTextureParameter("texmap");
  fp->DisableTextureParameter("reliefmap");
  vp->Unbind();
  fp->Unbind();
  restoreState(lighting, blending);
  return 1;
}

int obDrawParallax(OBJECT* r)
{
  if (!r)
    return 1;
  if (plainOnly(r))
    return drawPlainly(r);
  // obParallaxDraw takes no tangents, so they are set here beforehand, four floats a vertex to go
  // with the usew of 1.
  ogl::TexCoordPointer(GL_TEXTURE1, 4, GL_FLOAT, 0, r->userDrawData);
  OBSTREAM p = obGetPositions(r), n = obGetNormals(r), uv = obGetTexCoords(r);
  // The first record drawn through the programs is noted once.
  static bool noted = false;
  if (!noted) {
    noted = true;
    printf("[shaders] %.32s drawn relief-mapped\n", r->name);
  }
  return obParallaxDraw(static_cast<const float*>(p.ptr), static_cast<const float*>(n.ptr),
                        static_cast<const float*>(uv.ptr), r->indices, 1, &r->matrix, r->materialId, r->texture, 40,
                        r->vertexCount, 3 * r->faceCount);
}

// Called with the address of a record's soundSlot. Setting it to 0 lets obDrawFlag start the sound
// again, and the record must still exist at that moment.
void obFlagSoundEnded(void* slot)
{
  if (slot)
    *static_cast<int32_t*>(slot) = 0;
}

int obDrawFlag(OBJECT* r)
{
  CQX3Shader* vp = program(gFlagV, "flag_v.cg", CQX3Shader::VERTEX);
  if (!r || !vp->IsLoaded())
    return 0;
  const int now = int(gameloopGetTime());
  // The angle falls by 8 for every 1000 clock units: a gap of 50 takes it from 0 to -0.4. fmod
  // keeps it within 360 of zero.
  if (gLightsUpdated) {
    gLightsUpdated = false;
    gFlagAngle = std::fmod(gFlagAngle - float(now - gLastFlagDraw) * 0.001f * 8.0f, 360.0f);
  }
  float origin1[3] = {0, 0, 0}, origin2[3] = {0, 0, 0}, right[3] = {0, 0, 0}, sign[3] = {0, 0, 0};
  OBJECT* o1 = nullptr;
  OBJECT* o2 = nullptr;
  obFindTagged(&o1, r, "origin1");
  obFindTagged(&o2, r, "origin2");
  // The origins come from the joints' states: a tagged node without one gives nothing.
  if (o1 && o1->dof) {
    // Row 3 of the joint's matrix is its place, row 2 gives the direction sent as rightDir, and
    // row 1 only decides the sign of the angle.
    const piMATRIX& m = static_cast<OBDOF*>(o1->dof)->fromLocal;
    for (int k = 0; k < 3; ++k) {
      origin1[k] = m.m[3][k];
      right[k] = m.m[2][k];
      sign[k] = m.m[1][k];
    }
  }
  if (o2 && o2->dof) {
    const piMATRIX& m = static_cast<OBDOF*>(o2->dof)->fromLocal;
    for (int k = 0; k < 3; ++k)
      origin2[k] = m.m[3][k];
  }
  // Both origins move in z by as much as the centre differs from lodCentre: 12 against 2 raises
  // each z value by 10.
  if ((r->flags2 & 0x8000) && r->verticesOwn) {
    origin1[2] += r->centre[2] - r->lodCentre[2];
    origin2[2] += r->centre[2] - r->lodCentre[2];
  }
  // Copied by value, because the matrix behind the pointer may change with the next
  // piSetWorldMatrix. It is put back at the end.
  const piMATRIX saved = *piGetWorldMatrix();
  piSetWorldMatrix(&r->matrix);
  piSetTexture(r->texture, 0);
  const bool lighting = piGetRenderState(PI_RS_LIGHTING) != 0;
  vp->Bind();
  vp->SetModelViewProjMatrix("mViewProj");
  vp->SetParameter1f("clothStiff", 4.0f);
  const MATERIAL* m = obShaderMaterial(r->materialId);
  const float ambient[3] = {m ? m->ambient[0] : 1, m ? m->ambient[1] : 1, m ? m->ambient[2] : 1};
  // The material's ambient is multiplied by the colour obShadersUpdate worked out, so the flag
  // darkens with the sun.
  vp->SetParameter4f("globalAmbient", ambient[0] * gLitColour[0], ambient[1] * gLitColour[1],
                     ambient[2] * gLitColour[2], 1);
  if (m)
    vp->SetParameter4fv("Kd", m->diffuse);
  const piLIGHT* sunCopy = obShadersLight(0);
  if (sunCopy) {
    vp->SetParameter4fv("lightCol", sunCopy->light.diffuse);
    // The sun carried into the flag's frame by the transposed rotation of its parent matrix.
    const piMATRIX& pm = r->parentMatrix;
    const float* s = sunCopy->light.position;
    float local[3];
    for (int i = 0; i < 3; ++i)
      local[i] = s[0] * pm.m[i][0] + s[1] * pm.m[i][1] + s[2] * pm.m[i][2];
    vp->SetParameter4f("lightPos", local[0], local[1], local[2], 1);
  }
  vp->SetParameterPoint("origin1", origin1);
  vp->SetParameterPoint("origin2", origin2);
  // The result takes the sign opposite to the sum: an angle of -90 stays -90 for a positive sum
  // and becomes 90 for a negative one.
  vp->SetParameter1f("currentAngle", (sign[0] + sign[1] + sign[2]) * gFlagAngle > 0 ? -gFlagAngle : gFlagAngle);
  // A flag without a prepared origin1 joint has a zero vector here, which has no length to divide
  // by.
  if (right[0] != 0 || right[1] != 0 || right[2] != 0)
    mathNormalizeFast(right);
  vp->SetParameter4f("rightDir", right[0], right[1], right[2], 0);
  piSetRenderState(PI_RS_LIGHTING, 0);
  obDrawFlagged(r);
  piSetRenderState(PI_RS_LIGHTING, lighting ? 1 : 0);
  vp->Unbind();
  gLastFlagDraw = now;
  // The flapping sound near the flag.
  const SCENE_SERVICE& scene = sceneService();
  // A soundSlot of 0 means that no sound is running, so a nonzero slot keeps each frame from
  // starting another.
  if (!localPlayerCategoryIs(5) && r->soundSlot == 0 && sysIsInGame()) {
    float centre[3];
    for (int j = 0; j < 3; ++j)
      centre[j] = r->centre[0] * r->matrix.m[0][j] + r->centre[1] * r->matrix.m[1][j] +
                  r->centre[2] * r->matrix.m[2][j] + r->matrix.m[3][j];
    const float* eye = obGetEyePosition();
    float d2 = 0;
    for (int j = 0; j < 3; ++j)
      d2 += (centre[j] - eye[j]) * (centre[j] - eye[j]);
    // Squared distance, so 1600 stands for 40 units from the eye.
    if (d2 < 1600.0f) {
      r->soundSlot = scene.startObjectSound(
          obObjectSound(r, "sounds\\igflag.wav", 1, 2, 40, now, obFlagSoundEnded, &r->soundSlot));
    }
  }
  piSetWorldMatrix(&saved);
  return 1;
}

namespace {

struct NamedShader {
  OBJECTFN draw;
  char name[64];
};
// The shaders a description text names after its "=": the waving cloth and the relief map.
const NamedShader kNamedShaders[2] = {{obDrawFlag, "flag"}, {obDrawParallax, "parallax"}};

}  // namespace

int obBindNamedShader(OBJECT* r)
{
  if (!r)
    return -1;
  // The name is all that follows the first "=" and its leading blanks, compared without regard to
  // case: "= Flag" matches, while "=flag " with a blank at the end does not.
  const char* text = r->text;
  const char* eq = text ? strchr(text, '=') : nullptr;
  if (eq) {
    const char* name = eq + 1;
    while (*name == ' ' || *name == '\t')
      ++name;
    for (const NamedShader& s : kNamedShaders) {
      if (strcasecmp(name, s.name) != 0)
        continue;
      r->flags |= OBJECT_USERDRAW;
      r->drawFn = s.draw;
      // A flag reads its origins from its joints' frames: the tree's joints that were never
      // prepared (a flag of the world list or a vehicle as much as one a cell placed) get theirs.
      if (s.draw == obDrawFlag)
        obPrepareJointFrames(r);
      return 0;
    }
  }
  // Without a match the record returns to ordinary drawing. drawFn is left as it was, so the flag
  // bit alone tells whether it applies.
  r->flags &= ~OBJECT_USERDRAW;
  r->flags2 &= ~0x10000000u;
  return -1;
}

// Other kinds of record may use soundSlot for themselves, hence the test of drawFn. Call it while
// drawFn still names the flag, or the sound is not stopped.
void obShadersStopFlagSound(OBJECT* r)
{
  if (r && r->soundSlot > 0 && r->drawFn == obDrawFlag) {
    sceneService().stopSound(r->soundSlot);
    r->soundSlot = 0;
  }
}
