// Tree culling and drawing: the per-frame update (clock, camera, wind, re-cull test), the
// re-cull into per-kind visible lists and far billboards, the lighting snapshot and the five
// passes (branches, fronds, leaves, transition billboards, far billboards).
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/core/cfg.h"
#include "app/core/mathutil.h"
#include "base/fastroot.h"
#include "ob/ob.h"
#include "ogl/frustum.h"
#include "ogl/ogl.h"
#include "ogl/pi.h"
#include "ogl/shader.h"
#include "sky/trees.h"
#include "trn/trn.h"

namespace {
std::vector<tagTreeInstance*> g_visible[trees::kMaxKinds];
std::vector<float> g_far;
int g_quads = 0;
int g_triangles = 0;
const trees::DrawCalls kGlCalls = {ogl::TexCoordPointer, ogl::VertexPointer, ogl::DrawArrays};
const trees::DrawCalls* g_calls = &kGlCalls;
constexpr int kChunk = 64000;

float viewDepth(const MathFrustum& f, const float p[3])
{
  return p[0] * f.zAxis[0] + p[1] * f.zAxis[1] + p[2] * f.zAxis[2] + f.zAxis[3];
}

// A released instance leaves the visible list that holds it, so it is never drawn afterwards
// (nor under the kind of the next tree that takes its record).
void dropVisible(tagTreeInstance* t)
{
  if (t->visibleIn < 0 || t->kind < 0 || t->kind >= trees::kMaxKinds)
    return;
  auto& list = g_visible[t->kind];
  list.erase(std::remove(list.begin(), list.end(), t), list.end());
  t->visibleIn = -1;
}

void classify(tagTreeInstance* t, const trees::CullView& view, float lodScale)
{
  const std::vector<CTree*>& kinds = trees::Kinds();
  if (t->kind < 0 || t->kind >= static_cast<int>(kinds.size()) || t->kind >= trees::kMaxKinds)
    return;
  const CTree* kind = kinds[t->kind];
  float n = kind->Near(), f = kind->Far();
  if (lodScale > 1) {
    n *= lodScale;
    f *= lodScale;
  }
  if (t->depth < f) {
    float lod = f > n ? 1 - (t->depth - n) / (f - n) : 1.0f;
    t->lod = std::max(0.0f, std::min(1.0f, lod));
    g_visible[t->kind].push_back(t);
    t->visibleIn = 0;
    return;
  }
  if (t->depth >= trees::kViewDistance)
    return;
  if (t->shiftToViewer && view.heightAboveGround * (view.fov / 90.0f) > 1000)
    return;
  t->lod = 0;
  float e[3] = {t->relPosition[0] - view.eye[0], t->relPosition[1] - view.eye[1],
                t->relPosition[2] - view.eye[2]};
  float len2 = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
  float unit[3] = {e[0], e[1], e[2]};
  mathNormalizeFast(unit);
  float z = std::fabs(unit[2]);
  float p[3] = {t->relPosition[0], t->relPosition[1], t->relPosition[2]};
  if (t->shiftToViewer && len2 > 0) {
    float inv = mathInvSqrt(len2);
    p[0] -= e[0] * inv * t->halfRadius;
    p[1] -= e[1] * inv * t->halfRadius;
  }
  float tc[8], corners[12];
  if (z <= 0.866f && kind->Billboard(0, tc, corners))
    trees::AppendFarQuad(tc, corners, p);
  if (z >= 0.5f && kind->Billboard(1, tc, corners))
    trees::AppendFarQuad(tc, corners, p);
}
}  // namespace

void trees::SetDrawCalls(const DrawCalls* calls) { g_calls = calls ? calls : &kGlCalls; }

const std::vector<tagTreeInstance*>& trees::Visible(int kind) { return g_visible[kind]; }
int trees::FarQuadCount() { return g_quads; }
const std::vector<float>& trees::FarBillboards() { return g_far; }

void trees::ClearVisible()
{
  for (CTree* k : trees::Kinds())
    k->RefreshBillboards();
  for (auto& list : g_visible) {
    for (tagTreeInstance* t : list)
      t->visibleIn = -1;
    list.clear();
  }
  g_far.clear();
  g_quads = 0;
}

void trees::ReserveFarBillboards(size_t floats)
{
  if (g_far.capacity() < floats)
    g_far.reserve(floats);
}

void trees::AppendFarQuad(const float tc[8], const float corners[12], const float p[3])
{
  // Grows by at least 1024 floats, and by half the capacity beyond that, so many quads cost a
  // few copies rather than one per 200 quads.
  if (g_far.size() + 40 >= g_far.capacity())
    g_far.reserve(g_far.capacity() + std::max<size_t>(1024, g_far.capacity() / 2));
  for (int k = 0; k < 4; k++) {
    g_far.push_back(tc[2 * k]);
    g_far.push_back(tc[2 * k + 1]);
    for (int i = 0; i < 3; i++)
      g_far.push_back(p[i] + corners[3 * k + i]);
  }
  g_quads++;
}

void trees::Cull(const CullView& view)
{
  onRelease = dropVisible;
  ClearVisible();
  if (!view.frustum)
    return;
  const MathFrustum& f = *view.frustum;
  mathSetFrustum(f);
  float lodScale = view.fov > 0 ? std::max(1.0f, 45.0f / view.fov) : 1.0f;
  const float cellLimit = kCellSize * kCellSize, subLimit = kViewDistance * kViewDistance;
  for (TreeCellIndex* cell : view.cells) {
    if (!cell)
      continue;
    double cx = cell->cellX * static_cast<double>(kCellSize), cy = cell->cellY * static_cast<double>(kCellSize);
    float centre[3] = {static_cast<float>(cx + 6400 - view.origin[0]),
                       static_cast<float>(cy + 6400 - view.origin[1]), 0};
    float dx = centre[0] - view.eye[0], dy = centre[1] - view.eye[1];
    if (!mathSphereInFrustum(centre, kCellSize) || dx * dx + dy * dy > cellLimit)
      continue;
    for (int c = 0; c < 16; c++)
      for (int r = 0; r < 16; r++) {
        const std::vector<uint32_t>& ids = cell->sub[c * 16 + r];
        if (ids.empty())
          continue;
        float sub[3] = {static_cast<float>(cx + c * 800 + 400 - view.origin[0]),
                        static_cast<float>(cy + r * 800 + 400 - view.origin[1]), 0};
        float sx = sub[0] - view.eye[0], sy = sub[1] - view.eye[1];
        if (!mathSphereInFrustum(sub, kSubCellSize) || sx * sx + sy * sy > subLimit)
          continue;
        for (uint32_t id : ids) {
          tagTreeInstance* t = Instance(id);
          if (!t || !t->inUse)
            continue;
          for (int i = 0; i < 3; i++)
            t->relPosition[i] = static_cast<float>(t->position[i] - view.origin[i]);
          t->depth = viewDepth(f, t->relPosition);
          if (t->depth > kViewDistance || !mathSphereInFrustum(t->relPosition, t->radius))
            continue;
          classify(t, view, lodScale);
        }
      }
  }
  for (auto& list : g_visible)
    std::sort(list.begin(), list.end(),
              [](const tagTreeInstance* a, const tagTreeInstance* b) { return a->depth < b->depth; });
}

// One vertex array; more than 63999 vertices go in chunks of at most 64000.
void trees::DrawFarBillboards()
{
  if (g_quads == 0)
    return;
  g_calls->texCoordPointer(GL_TEXTURE0, 2, GL_FLOAT, 20, g_far.data());
  g_calls->vertexPointer(3, GL_FLOAT, 20, g_far.data() + 2);
  int total = 4 * g_quads;
  for (int first = 0; first < total; first += kChunk)
    g_calls->drawArrays(GL_QUADS, first, std::min(kChunk, total - first));
}

void trees::FormatStats(char* buffer, size_t size)
{
  unsigned threeD = 0;
  for (const auto& list : g_visible)
    threeD += static_cast<unsigned>(list.size());
  unsigned long twoD = g_far.size() / 20;
  std::snprintf(buffer, size, "TREES: Displayable %u Drawn %lu 3D = %u 2D = %lu Triangles %d",
                static_cast<unsigned>(LiveCount()), threeD + twoD, threeD, twoD, g_triangles);
}

namespace {
constexpr uint32_t kTexturing = 22, kWrapS = 15, kWrapT = 16;  // texture stage states

// What decides a re-cull: the view as of the last check.
struct ViewMemory {
  float fov = 0;
  int fogScale = 0;
  float translation[3] = {};
  float forward[3] = {};
};
ViewMemory g_memory;
bool g_recull = true;
MathFrustum g_frustum;

// The lighting snapshot of a frame.
struct Lighting {
  float ambient[3] = {};
  piLIGHT* table = nullptr;
  int lights = 0;
  piLIGHT* active = nullptr;
  float lightPos[3] = {0, 0, -10000};
  float tint[3] = {1, 1, 1};
  piLIGHT saved[2];
};
Lighting g_light;

// The tree program's array parameters ("mWind[%d]", "leafTable[%d]"). The shader runtime names
// an array by its first element only, so the elements are set on the program's GL object,
// found through the program pipeline while the program is bound.
struct ProgramArrays {
  const CQX3Shader* program = nullptr;
  int loaded = 0;  // the runtime's program handle these locations belong to
  GLuint gl = 0;
  GLint wind[4] = {-1, -1, -1, -1};
  GLint leafTable[32];
};
ProgramArrays g_arrays;

ProgramArrays* programArrays(CQX3Shader* program)
{
  if (!program)
    return nullptr;
  if (g_arrays.program != program || g_arrays.loaded != program->GetProgram()) {
    g_arrays = ProgramArrays();
    g_arrays.program = program;
    g_arrays.loaded = program->GetProgram();
    program->Bind();
    GLint pipeline = 0, vertex = 0;
    glGetIntegerv(GL_PROGRAM_PIPELINE_BINDING, &pipeline);
    if (pipeline)
      glGetProgramPipelineiv(static_cast<GLuint>(pipeline), GL_VERTEX_SHADER, &vertex);
    program->Unbind();
    g_arrays.gl = static_cast<GLuint>(vertex);
    // The names are formatted once.
    char name[32];
    for (int i = 0; i < 4; i++) {
      std::snprintf(name, sizeof name, "mWind[%d]", i);
      g_arrays.wind[i] = g_arrays.gl ? glGetUniformLocation(g_arrays.gl, name) : -1;
    }
    for (int i = 0; i < 32; i++) {
      std::snprintf(name, sizeof name, "leafTable[%d]", i);
      g_arrays.leafTable[i] = g_arrays.gl ? glGetUniformLocation(g_arrays.gl, name) : -1;
    }
    // Still air until the first wind update: the kit's own matrices start as the identity too.
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 4; i++)
      if (g_arrays.gl && g_arrays.wind[i] >= 0)
        glProgramUniformMatrix4fv(g_arrays.gl, g_arrays.wind[i], 1, GL_TRUE, identity);
  }
  return g_arrays.gl ? &g_arrays : nullptr;
}

void setLeafTableEntry(ProgramArrays* a, int i, const float v[4])
{
  if (a && i >= 0 && i < 32 && a->leafTable[i] >= 0)
    glProgramUniform4fv(a->gl, a->leafTable[i], 1, v);
}

// Wind matrix i, 16 floats row by row, as the runtime's matrix parameters take them.
void setWindMatrix(ProgramArrays* a, int i, const float m[16])
{
  if (a && i >= 0 && i < 4 && a->wind[i] >= 0)
    glProgramUniformMatrix4fv(a->gl, a->wind[i], 1, GL_TRUE, m);
}

float approxDistance(const float a[3], const float b[3])
{
  float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return mathFastSqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

piLIGHT* light(int slot)
{
  return slot < g_light.lights && g_light.table ? &g_light.table[slot] : nullptr;
}
bool lightOn(int slot) { return light(slot) && (light(slot)->flags & 1); }

void setupLighting()
{
  uint32_t packed = piGetAmbient();
  for (int i = 0; i < 3; i++)
    g_light.ambient[i] = static_cast<float>((packed >> (8 * i)) & 0xFF) / 255.0f;
  g_light.table = nullptr;
  g_light.lights = obLightGetAll(&g_light.table);
  bool sun = lightOn(0), moon = lightOn(1);
  g_light.active = sun ? light(0) : (moon ? light(1) : nullptr);
  if (g_light.active)
    for (int i = 0; i < 3; i++)
      g_light.lightPos[i] = g_light.active->light.direction[i] * 10000.0f;
  const piLIGHT* d = sun ? light(0) : light(1);
  for (int i = 0; i < 3; i++) {
    float diffuse = d ? d->light.diffuse[i] : 0;
    float z = d ? std::max(0.0f, d->light.direction[2]) : 0;
    g_light.tint[i] = std::min(1.0f, z * diffuse + g_light.ambient[i]);
  }
  for (int i = 0; i < 2; i++)
    if (light(i))
      g_light.saved[i] = *light(i);
}

// The program's lighting set-up: ambient, the flash lights' colours and the sun's (or moon's).
void programLighting(CQX3Shader& p)
{
  p.SetParameter4f("globalAmbient", g_light.ambient[0], g_light.ambient[1], g_light.ambient[2], 1);
  const int flashes[2] = {2, 3};
  const char* names[2] = {"bombcolor", "guncolor"};
  for (int i = 0; i < 2; i++) {
    const piLIGHT* l = lightOn(flashes[i]) ? light(flashes[i]) : nullptr;
    p.SetParameter4f(names[i], l ? l->light.diffuse[0] : 0, l ? l->light.diffuse[1] : 0,
                     l ? l->light.diffuse[2] : 0, 1);
  }
  const piLIGHT* sky = lightOn(0) ? light(0) : light(1);
  p.SetParameter4f("suncolor", sky ? sky->light.diffuse[0] : 0, sky ? sky->light.diffuse[1] : 0,
                   sky ? sky->light.diffuse[2] : 0, 1);
}

// The material parameters of one kind and part: its ambient scaled by the scene's, its diffuse.
void programMaterial(CQX3Shader& p, const CSpeedTreeMaterial& m)
{
  p.SetParameter4f("globalAmbient", m.a[0] * g_light.ambient[0], m.a[1] * g_light.ambient[1],
                   m.a[2] * g_light.ambient[2], 1);
  p.SetParameter4f("Kd", m.b[0], m.b[1], m.b[2], 1);
}

// The program's pass light: "sunpos" takes the opposite of the direction the fixed path writes.
void programPassLight(CQX3Shader& p, float sign)
{
  p.SetParameter4f("sunpos", -sign * g_light.lightPos[0], -sign * g_light.lightPos[1],
                   -sign * g_light.lightPos[2], 1);
  p.SetParameter4f("lightAdjust", 0, 0, 0, 0);
}

// The pass light: the active light's direction takes +L or -L; fronds and leaves take the tint
// as ambient.
void passLight(float sign, bool tint)
{
  if (tint && g_light.active) {
    piRGBA packed = (static_cast<uint32_t>(1 * 255) << 24) | static_cast<uint32_t>(g_light.tint[0] * 255) |
                    (static_cast<uint32_t>(g_light.tint[1] * 255) << 8) |
                    (static_cast<uint32_t>(g_light.tint[2] * 255) << 16);
    piSetAmbient(packed);
  }
  piLIGHT* l = lightOn(0) ? light(0) : (lightOn(1) ? light(1) : nullptr);
  if (!l)
    return;
  for (int i = 0; i < 3; i++)
    l->light.direction[i] = sign * g_light.lightPos[i];
  obLightSet(l);
}

// The instance's place: with the program its "pos" (and the flash lights' offsets from it),
// without it the world matrix, a translation to p.
void place(const float p[3]);
void placeInstance(CQX3Shader* program, const float p[3])
{
  if (!program) {
    place(p);
    return;
  }
  program->SetParameter4f("pos", p[0], p[1], p[2], 1);
  const char* names[2] = {"bombpos", "gunpos"};
  for (int i = 0; i < 2; i++)
    if (lightOn(2 + i)) {
      const float* f = light(2 + i)->light.position;
      program->SetParameter4f(names[i], f[0] - p[0], f[1] - p[1], f[2] - p[2], 1);
    }
}

void place(const float p[3])
{
  piMATRIX m;
  std::memset(&m, 0, sizeof m);
  m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1;
  m.m[3][0] = p[0];
  m.m[3][1] = p[1];
  m.m[3][2] = p[2];
  piSetWorldMatrix(&m);
}

// A billboard's position: shiftToViewer kinds move half a radius toward the eye.
void billboardPosition(const tagTreeInstance* t, const float eye[3], float p[3])
{
  std::copy(t->relPosition, t->relPosition + 3, p);
  if (!t->shiftToViewer)
    return;
  float e[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
  float len2 = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
  if (len2 <= 0)
    return;
  float inv = mathInvSqrt(len2);
  p[0] -= e[0] * inv * t->halfRadius;
  p[1] -= e[1] * inv * t->halfRadius;
}

float g_eye[3] = {};

void drawPasses()
{
  std::vector<CTree*>& kinds = trees::Kinds();
  const int count = std::min<int>(static_cast<int>(kinds.size()), trees::kMaxKinds);
  const bool* passes = trees::Passes();
  CQX3Shader* program = trees::Program();
  ProgramArrays* arrays = programArrays(program);
  uint32_t saved[6];
  const uint32_t states[6] = {PI_RS_ALPHAREF, PI_RS_ALPHAFUNC, PI_RS_ALPHATESTENABLE,
                              PI_RS_ALPHABLENDENABLE, PI_RS_CULLMODE, PI_RS_LIGHTING};
  for (int i = 0; i < 6; i++)
    saved[i] = piGetRenderState(states[i]);
  uint32_t texturing = piGetTextureStageState(0, kTexturing);
  piRGBA ambient = piGetAmbient();
  piMATRIX world = *piGetWorldMatrix();
  setupLighting();
  piSetDefaultMaterial();
  // With neither the sun nor the moon on there is nothing to light the trees by: they are drawn
  // unlit in their textures' colours rather than black.
  const bool lit = g_light.active != nullptr;
  if (!lit)
    std::fill(g_light.tint, g_light.tint + 3, 1.0f);
  if (program) {
    programLighting(*program);
    if (!lit) {
      // Unlit: the full ambient and no light by the normal, whatever the last frame set.
      std::fill(g_light.ambient, g_light.ambient + 3, 1.0f);
      program->SetParameter4f("globalAmbient", 1, 1, 1, 1);
      program->SetParameter4f("Kd", 0, 0, 0, 1);
    }
    const float zero[4] = {0, 0, 0, 0};
    for (int i = 0; i < 32; i++)
      setLeafTableEntry(arrays, i, zero);
    // The program places every instance itself: the world matrix stays the identity.
    const float origin[3] = {0, 0, 0};
    place(origin);
    program->Bind();
    program->SetModelViewProjMatrix("mModelViewProj");
    piSetRenderState(PI_RS_LIGHTING, 0);
  } else {
    piSetRenderState(PI_RS_LIGHTING, lit ? 1 : 0);
  }
  glColor4f(g_light.tint[0], g_light.tint[1], g_light.tint[2], 1);
  piEnableTexturing();
  piSetRenderState(PI_RS_CULLMODE, 0x901);
  piSetRenderState(PI_RS_ALPHATESTENABLE, 1);
  piSetRenderState(PI_RS_ALPHABLENDENABLE, 0);
  piSetTextureStageState(0, kWrapS, GL_REPEAT);
  piSetTextureStageState(0, kWrapT, GL_REPEAT);
  piSetRenderState(PI_RS_ALPHAFUNC, GL_GEQUAL);
  // A kind's material, unless the trees are drawn unlit.
  auto material = [&](const CSpeedTreeMaterial& m) {
    if (program && lit)
      programMaterial(*program, m);
  };

  if (passes[0]) {
    if (program)
      programPassLight(*program, 1);
    else
      passLight(1, false);
    for (int k = 0; k < count; k++) {
      const auto& list = g_visible[k];
      if (list.empty() || !kinds[k]->HasBranches())
        continue;
      material(kinds[k]->BranchMaterial());
      for (tagTreeInstance* t : list) {
        kinds[k]->BindBranches();
        placeInstance(program, t->relPosition);
        kinds[k]->DrawBranches(t->lod);
      }
      kinds[k]->UnbindBranches();
    }
  }
  piSetTexture(trees::CompositeTexture(), 0);
  piSetTextureStageState(0, kWrapS, GL_CLAMP);
  piSetTextureStageState(0, kWrapT, GL_CLAMP);
  piSetRenderState(PI_RS_CULLMODE, 0);
  if (passes[1]) {
    if (program)
      programPassLight(*program, -1);
    else
      passLight(-1, true);
    for (int k = 0; k < count; k++) {
      const auto& list = g_visible[k];
      if (list.empty() || !kinds[k]->HasFronds())
        continue;
      material(kinds[k]->FrondMaterial());
      for (tagTreeInstance* t : list) {
        kinds[k]->BindFronds();
        placeInstance(program, t->relPosition);
        kinds[k]->DrawFronds(t->lod);
      }
      kinds[k]->UnbindFronds();
    }
  }
  if (passes[2]) {
    if (program)
      programPassLight(*program, 1);
    else
      passLight(1, true);
    for (int k = 0; k < count; k++) {
      const auto& list = g_visible[k];
      if (list.empty() || !kinds[k]->HasLeaves())
        continue;
      kinds[k]->UpdateLeafVertices();
      if (program) {
        // x: the kind's leaf lighting adjustment; y marks the leaf pass for the program.
        program->SetParameter4f("lightAdjust", kinds[k]->LeafLightAdjustment(), 1, 0, 0);
        material(kinds[k]->LeafMaterial());
        float table[32 * 4];
        const int n = kinds[k]->LeafTable(table, 32);
        for (int i = 0; i < n; i++)
          setLeafTableEntry(arrays, i, &table[4 * i]);
      }
      for (tagTreeInstance* t : list) {
        placeInstance(program, t->relPosition);
        kinds[k]->DrawLeaves(t->lod);
      }
      kinds[k]->UnbindLeaves();
    }
  }
  piSetRenderState(PI_RS_LIGHTING, 0);
  if (program) {
    program->Unbind();
    piSetWorldMatrix(&world);
  } else {
    for (int i = 0; i < 2; i++)
      if (lightOn(i)) {
        *light(i) = g_light.saved[i];
        obLightSet(light(i));
        break;
      }
  }
  ogl::ResetClientState();
  if (passes[3]) {
    glColor4f(g_light.tint[0], g_light.tint[1], g_light.tint[2], 1);
    for (int k = 0; k < count; k++)
      for (tagTreeInstance* t : g_visible[k]) {
        if (t->depth < kinds[k]->Near())
          continue;
        float p[3];
        billboardPosition(t, g_eye, p);
        place(p);
        g_triangles += kinds[k]->DrawBillboards(t->lod);
      }
  }
  if (passes[4]) {
    glColor3f(g_light.tint[0], g_light.tint[1], g_light.tint[2]);
    piSetRenderState(PI_RS_ALPHAREF, 84);
    const float origin[3] = {0, 0, 0};
    place(origin);
    trees::DrawFarBillboards();
    ogl::ResetClientState();
  }
  for (int i = 0; i < 4; i++)
    piSetRenderState(states[i], saved[i]);
  piSetTextureStageState(0, kWrapS, GL_REPEAT);
  piSetTextureStageState(0, kWrapT, GL_REPEAT);
  piSetRenderState(states[4], saved[4]);
  piSetRenderState(states[5], saved[5]);
  if (!program)
    piSetAmbient(ambient);
  if (texturing == 0)
    piDisableTexturing();
  piSetWorldMatrix(&world);
}
}  // namespace

void trees::SetRecullNeeded() { g_recull = true; }
void trees::DrawVisible() { drawPasses(); }
bool trees::RecullNeeded() { return g_recull; }

bool trees::Update(CullView& view, float timeSeconds)
{
  // 1-2. The kit's clock and camera (the kit grows trees with z up).
  CSpeedTreeRT::SetTime(timeSeconds);
  const float* x = frustum.xAxis;
  const float* y = frustum.yAxis;
  const float* z = frustum.zAxis;
  for (int i = 0; i < 3; i++)
    g_eye[i] = -(x[3] * x[i] + y[3] * y[i] + z[3] * z[i]);
  const float* v = piGetViewMatrix()->e;
  float direction[3] = {-v[2], -v[6], -v[10]};
  const float kitEye[3] = {g_eye[0], g_eye[1], -g_eye[2]};
  const float kitDir[3] = {direction[0], direction[1], -direction[2]};
  CSpeedTreeRT::SetCamera(kitEye, kitDir);
  // 3. Field of view.
  float fov = piGetFieldOfView() > 0 ? piGetFieldOfView() : 90.0f;
  float fovFactor = fov / 90.0f;
  // 4. Wind.
  CSpeedWind& wind = Wind();
  wind.Advance(timeSeconds, 0.2f, 1, 0, 0);
  ProgramArrays* arrays = programArrays(Program());
  for (int i = 0; i < 4 && i < wind.NumWindMatrices(); i++) {
    if (arrays)
      setWindMatrix(arrays, i, wind.WindMatrix(i));
    else
      CSpeedTreeRT::SetWindMatrix(i, wind.WindMatrix(i));
  }
  // 5. Re-cull when the view changed.
  const float translation[3] = {x[3], y[3], z[3]};
  const float forward[3] = {z[0], z[1], z[2]};
  if (fov != g_memory.fov) {
    g_memory.fov = fov;
    g_recull = true;
  }
  if (engConfig.fogScaleSelector != g_memory.fogScale) {
    g_memory.fogScale = engConfig.fogScaleSelector;
    g_recull = true;
  }
  if (approxDistance(translation, g_memory.translation) > 1.0f) {
    std::copy(translation, translation + 3, g_memory.translation);
    g_recull = true;
  }
  if (approxDistance(forward, g_memory.forward) > 0.06f * fovFactor) {
    std::copy(forward, forward + 3, g_memory.forward);
    g_recull = true;
  }
  // 6. Processor wind.
  for (CTree* k : Kinds())
    if (k->WindMethod() == 1)
      k->ComputeProcessorWind();
  // The cull's view: the frustum, the eye and the loaded cells of the terrain window.
  std::memcpy(g_frustum.xAxis, x, sizeof g_frustum.xAxis);
  std::memcpy(g_frustum.yAxis, y, sizeof g_frustum.yAxis);
  std::memcpy(g_frustum.zAxis, z, sizeof g_frustum.zAxis);
  g_frustum.hx = frustum.hx;
  g_frustum.hz = frustum.hz;
  g_frustum.vy = frustum.vy;
  g_frustum.vz = frustum.vz;
  g_frustum.farDistance = frustum.farDistance;
  view.frustum = &g_frustum;
  std::copy(g_eye, g_eye + 3, view.eye);
  view.fov = fov;
  view.heightAboveGround = trnSkyGetHeightAboveGround();
  FLOAT64VECTOR origin{};
  trnGetWorldOrigin(&origin);
  view.origin[0] = origin.x;
  view.origin[1] = origin.y;
  view.origin[2] = origin.z;
  view.cells.clear();
  for (int slot = 0; slot < 25; slot++) {
    TRN_CELL* c = trnGetSlot(slot);
    if (!c || c->cellX == TRN_NO_CELL || !c->groundObject || !(c->groundObject->flags & OBJECT_VISIBLE))
      continue;
    if (TreeCellIndex* index = CellIndex(c->cellX, c->cellY, false))
      view.cells.push_back(index);
  }
  return g_recull;
}

void treesDraw()
{
  g_triangles = 0;
  if (!trees::Enabled() || trees::Kinds().empty())
    return;
  static trees::CullView view;
  if (trees::Update(view, static_cast<float>(oglNow()) * 0.001f)) {
    trees::Cull(view);
    g_recull = false;
    // The statistics line once, at the first re-cull that found trees to draw.
    static bool reported = false;
    if (!reported && (g_far.size() > 0 || std::any_of(std::begin(g_visible), std::end(g_visible),
                                                      [](const auto& l) { return !l.empty(); }))) {
      reported = true;
      char line[160];
      trees::FormatStats(line, sizeof line);
      std::fprintf(stderr, "%s\n", line);
      // Where the trees come from: the placement's placeholders and forests own theirs; the
      // ground clutter's stand alone.
      int placeholders = 0, forests = 0, alone = 0;
      trees::CountOwners(&placeholders, &forests, &alone);
      std::fprintf(stderr, "TREES: %d on placeholders, %d in forests, %d of the ground clutter without owner\n",
                   placeholders, forests, alone);
    }
  }
  trees::DrawVisible();
}

void treesFormatStats(char* buffer, size_t size) { trees::FormatStats(buffer, size); }
