// Draw passes: the frame's object drawing in its ordered passes with material runs and hooks,
// the per-record render state, immediate drawing of one record or one tree, and the
// texture-layer passes (multitexture, detail fade, DOT3 bump).
#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/core/cfg.h"
#include "ob/sceneservice.h"
#include "ob/obinternal.h"
#include "ogl/ogl.h"
#include "ogl/oglstate.h"
#include "ogl/vertexbuffer.h"

namespace {

// Render-state and texture-stage-state numbers of the graphics layer.
enum {
  RS_ZWRITE = 14,
  RS_ALPHATEST = 15,
  RS_SRCBLEND = 19,
  RS_DESTBLEND = 20,
  RS_CULL = 22,
  RS_ZFUNC = 23,
  RS_ALPHAREF = 24,
  RS_BLEND = 27,
  RS_FOG = 28,
  RS_DEPTHBIAS = 47,
  RS_LIGHTING = 137,
  TS_ENV = 0,
  TS_COMBINE_RGB = 1,
  TS_COMBINE_ALPHA = 2,
  TS_RGB_SOURCE0 = 3,
  TS_RGB_SOURCE1 = 4,
  TS_RGB_OPERAND0 = 6,
  TS_RGB_OPERAND1 = 7,
  TS_ALPHA_SOURCE0 = 9,
  TS_ALPHA_SOURCE1 = 10,
  TS_ALPHA_OPERAND0 = 12,
  TS_ALPHA_OPERAND1 = 13,
  TS_WRAPS = 15,
  TS_WRAPT = 16,
  TS_MAG = 18,
  TS_MIN = 19,
  TS_MIP = 20,
  TS_TEXTURING = 22,
};

// The addressing mode of wrap codes 2, 5 and 8, beside repeat and clamp.
const uint32_t kThirdWrap = GL_MIRRORED_REPEAT;
// The cull state that draws one side: the faces wound away from the eye are skipped.
const uint32_t kCullBack = 0x901;

int oldMatID = -1;
OBJECT* oldObject = nullptr;

// The special materials, looked up by name until found.
enum { M_INTERIOR, M_TRANSGLAS, M_PROPCLEAR, M_PROPCLEAR2, M_PERSPEX, M_BLACKMATTE, M_COUNT };
const char* const kSpecialNames[M_COUNT] = {"interior", "transglas", "prop clear", "prop clear ",
                                            "perspex", "blackmatte"};
int special[M_COUNT] = {-1, -1, -1, -1, -1, -1};

void (*passTrace)(const char* pass) = nullptr;

void trace(const char* pass)
{
  if (passTrace) passTrace(pass);
}

uint32_t defaultDepthWrite() { return uint32_t(engConfig.depthWrite); }
uint32_t defaultDepthFunc() { return engConfig.depthFunc ? uint32_t(engConfig.depthFunc) : GL_LEQUAL; }
uint32_t defaultDestBlend()
{
  return engConfig.blendDst ? uint32_t(engConfig.blendDst) : GL_ONE_MINUS_SRC_ALPHA;
}
uint32_t defaultSrcBlend() { return engConfig.blendSrc ? uint32_t(engConfig.blendSrc) : GL_SRC_ALPHA; }
uint32_t defaultMin()
{
  return engConfig.texMinFilter ? uint32_t(engConfig.texMinFilter) : GL_LINEAR_MIPMAP_LINEAR;
}
uint32_t defaultMag() { return engConfig.texMagFilter ? uint32_t(engConfig.texMagFilter) : GL_LINEAR; }
uint32_t defaultMip() { return engConfig.mipFilter ? uint32_t(engConfig.mipFilter) : GL_LINEAR; }

bool hasMultitexture() { return oglCaps.multitexture && oglCaps.maxTextureUnits > 1; }
int units() { return oglCaps.maxTextureUnits > 0 ? oglCaps.maxTextureUnits : 1; }

// Stage filters for OBJECT_NOFILTER (nearest) and their reset.
void nearestFilters(bool on)
{
  int stages = hasMultitexture() ? 2 : 1;
  for (int st = 0; st < stages; st++) {
    piSetTextureStageState(st, TS_MIN, on ? GL_NEAREST : defaultMin());
    piSetTextureStageState(st, TS_MAG, on ? GL_NEAREST : defaultMag());
    piSetTextureStageState(st, TS_MIP, on ? 0 : defaultMip());
  }
}

// The wrap of a code: which axes it touches and with what.
void applyWrap(uint32_t code, bool reset)
{
  code &= 0xF;
  auto wrapOf = [](int k) { return k == 0 ? GL_REPEAT : k == 1 ? GL_CLAMP : kThirdWrap; };
  if (code >= 1 && code <= 2) {
    uint32_t w = reset ? GL_REPEAT : uint32_t(code == 1 ? GL_CLAMP : kThirdWrap);
    piSetTextureStageState(0, TS_WRAPS, w);
    piSetTextureStageState(0, TS_WRAPT, w);
  } else if (code >= 3 && code <= 5) {
    piSetTextureStageState(0, TS_WRAPS, reset ? GL_REPEAT : uint32_t(wrapOf(int(code) - 3)));
  } else if (code >= 6 && code <= 8) {
    piSetTextureStageState(0, TS_WRAPT, reset ? GL_REPEAT : uint32_t(wrapOf(int(code) - 6)));
  }
}

void lookupSpecialMaterials()
{
  for (int i = 0; i < M_COUNT; i++)
    if (special[i] == -1) special[i] = piFindMaterial(kSpecialNames[i]);
}

bool isException(int material)
{
  return material >= 0 && (material == special[M_TRANSGLAS] || material == special[M_PERSPEX] ||
                           material == special[M_PROPCLEAR] || material == special[M_PROPCLEAR2] ||
                           material == special[M_BLACKMATTE]);
}

bool callHook(int kind, int phase)
{
  trace(phase ? "hook-before" : "hook-after");
  return sceneService().drawPass(kind, phase) != 0;
}

// A pass over a list: from `start` along next (forward) or prev.
template <class F> void walk(DRAWLIST_NODE* start, bool forward, F fn)
{
  for (DRAWLIST_NODE* n = start; n; n = forward ? obDrawListNext(n) : obDrawListPrev(n))
    fn(n->object);
}

const piMATRIX& identityMatrix()
{
  static const piMATRIX identity = [] {
    piMATRIX m;
    obMatrixIdentity(&m);
    return m;
  }();
  return identity;
}

// The material a record is drawn with: inside a building (third flags bit 0) the interior one,
// unless a shadow or an exception material.
int drawnMaterial(const OBJECT* r, bool shadow)
{
  const int material = r->materialId;
  if ((r->flags3 & 0x1) && !shadow && !isException(material)) return special[M_INTERIOR];
  return material;
}

// Whether a record is drawn from other sides than the one before it (none: drawn one-sided).
bool sidesDiffer(const OBJECT* before, const OBJECT* r)
{
  const uint32_t was = before ? before->flags & OBJECT_NOBACKFACE : 0;
  return was != (r->flags & OBJECT_NOBACKFACE);
}

// A record's state before its geometry: a new material run, or a record drawn from other sides
// than the last (records of no material run on), sets the record's render state (the last one's
// undone), then its world matrix, texture and material.
void startRecord(OBJECT* r, int material, bool newRun, const piMATRIX* world)
{
  if (material != oldMatID || newRun || sidesDiffer(oldObject, r)) {
    oldMatID = material;
    obResetDrawState(oldObject);
    obSetDrawState(r);
    oldObject = r;
  }
  piSetWorldMatrix(world);
  piSetTexture(r->texture, 0);
  if (!piSetMaterial(material)) {
    piSetDefaultMaterial();
    oldMatID = -1;
  }
}

// Small plain records that follow one another in a list with the same state are drawn in one
// call: a draw costs the GL far more than a few dozen vertices do. Their vertices are carried
// into the world by their own matrices, normals by the inverse transpose as the GL carries them
// (so lighting is as it would be, unnormalised normals included), and drawn with the world
// matrix at identity.
namespace batch {

constexpr int kRecordVertices = 256;  // a record of more vertices is drawn on its own
constexpr int kVertices = 16384;      // the vertices of one batch (16-bit indices)
constexpr uint32_t kStateFlags = OBJECT_LITE | OBJECT_DYNALITE | OBJECT_NOBACKFACE | OBJECT_ZWRITEOFF | OBJECT_NOFILTER;
constexpr uint32_t kStateFlags2 = 0x10 | 0x100 | 0x1000;

struct Vertex {
  float x, y, z;
  float nx, ny, nz;
  piRGBA colour;
  float u, v;
};

bool enabled = true;
std::vector<OBJECT*> run;
int runVertices = 0;
bool runTextured = false;
std::vector<Vertex> vertices;
std::vector<piINDICES> indices;

// The normal matrix of a world matrix: the cofactors of its 3x3 over its determinant (the inverse
// transposed, in the row-vector convention of the matrices). False for a singular one.
bool normalMatrix(const piMATRIX& m, float n[3][3])
{
  const auto& a = m.m;
  n[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  n[0][1] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  n[0][2] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  n[1][0] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
  n[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
  n[1][2] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
  n[2][0] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
  n[2][1] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
  n[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  const float det = a[0][0] * n[0][0] + a[0][1] * n[0][1] + a[0][2] * n[0][2];
  if (!(std::fabs(det) > 1e-12f)) return false;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) n[i][j] /= det;
  return true;
}

// Whether a record may be drawn in a batch: indexed triangles of a few vertices drawn by the
// plain path (no function of its own, shader, shadow, static buffer or terrain), its matrix not
// singular, while the world matrix is not locked (a locked one stands for every record's: the
// vertices must not be carried twice).
bool joins(const OBJECT* r)
{
  if (!enabled || oglState.worldLock) return false;
  if (r->preDrawFn || (r->flags & (OBJECT_USERDRAW | OBJECT_DYNASHADOW | OBJECT_TERRAIN)) || (r->flags2 & 0x1))
    return false;
  if (!(r->flags & OBJECT_INDEXED) || !r->indices || r->faceCount <= 0) return false;
  if (r->vertexCount <= 0 || r->vertexCount > kRecordVertices || obGetPrimitive(r) != GL_TRIANGLES) return false;
  float n[3][3];
  return normalMatrix(r->matrix, n);
}

// Whether two records draw with the same state.
bool sameState(const OBJECT* a, const OBJECT* b)
{
  return a->materialId == b->materialId && (a->flags3 & 0x1) == (b->flags3 & 0x1) && a->texture == b->texture &&
         a->alphaRef == b->alphaRef && a->wrapMode == b->wrapMode &&
         (a->flags & kStateFlags) == (b->flags & kStateFlags) && (a->flags2 & kStateFlags2) == (b->flags2 & kStateFlags2);
}

template <class T> const T* at(const piStrideData& s, int k)
{
  return reinterpret_cast<const T*>(static_cast<const char*>(s.ptr) + size_t(k) * s.stride);
}

// Appends a record's vertices, in the world, and its indices.
void append(OBJECT* r, const piStridedVertexConstPtr& s)
{
  const size_t base = vertices.size();
  const auto& m = r->matrix.m;
  float n[3][3];
  normalMatrix(r->matrix, n);
  vertices.resize(base + size_t(r->vertexCount));
  Vertex* out = vertices.data() + base;
  for (int k = 0; k < r->vertexCount; k++) {
    const float* p = at<float>(s.position, k);
    const float* q = at<float>(s.normal, k);
    Vertex& o = out[k];
    o.x = p[0] * m[0][0] + p[1] * m[1][0] + p[2] * m[2][0] + m[3][0];
    o.y = p[0] * m[0][1] + p[1] * m[1][1] + p[2] * m[2][1] + m[3][1];
    o.z = p[0] * m[0][2] + p[1] * m[1][2] + p[2] * m[2][2] + m[3][2];
    o.nx = q[0] * n[0][0] + q[1] * n[1][0] + q[2] * n[2][0];
    o.ny = q[0] * n[0][1] + q[1] * n[1][1] + q[2] * n[2][1];
    o.nz = q[0] * n[0][2] + q[1] * n[1][2] + q[2] * n[2][2];
    o.colour = s.diffuse.ptr ? *at<piRGBA>(s.diffuse, k) : piRGBA{};
    if (s.textureCoords[0].ptr) {
      const float* t = at<float>(s.textureCoords[0], k);
      o.u = t[0];
      o.v = t[1];
    } else {
      o.u = o.v = 0.0f;
    }
  }
  const int count = 3 * r->faceCount;
  const size_t first = indices.size();
  indices.resize(first + size_t(count));
  for (int i = 0; i < count; i++) indices[first + size_t(i)] = piINDICES(base + r->indices[i]);
}

// Draws the records waiting: one alone as ever, more in one call.
void flush()
{
  if (run.empty()) return;
  if (run.size() == 1) {
    OBJECT* r = run[0];
    run.clear();
    runVertices = 0;
    _drawObject(r);
    return;
  }
  vertices.clear();
  indices.clear();
  OBJECT* first = run[0];
  startRecord(first, drawnMaterial(first, false), false, &identityMatrix());
  for (OBJECT* r : run) {
    trace(r->name);
    piStridedVertexConstPtr s;
    obGetDrawStreams(r, &s);
    append(r, s);
  }
  const Vertex* v = vertices.data();
  piStridedVertexConstPtr s{};
  s.position = {&v->x, sizeof(Vertex)};
  s.normal = {&v->nx, sizeof(Vertex)};
  s.diffuse = {&v->colour, sizeof(Vertex)};
  if (runTextured) s.textureCoords[0] = {&v->u, sizeof(Vertex)};
  piDrawIndexedPrimitiveStrided(GL_TRIANGLES, 3, &s, int(vertices.size()), indices.data(), int(indices.size()));
  run.clear();
  runVertices = 0;
}

// Whether a record ends the waiting batch: it cannot join it, or joins with another state. What
// it may join with is found here (its streams).
bool interrupts(OBJECT* r, bool& joinable, piStridedVertexConstPtr& s)
{
  joinable = joins(r);
  if (joinable) {
    obGetDrawStreams(r, &s);
    joinable = s.position.ptr && s.normal.ptr;
  }
  if (run.empty()) return false;
  return !joinable || !sameState(run[0], r) || runVertices + r->vertexCount > kVertices ||
         runTextured != (s.textureCoords[0].ptr != nullptr);
}

// A record joins the batch (or starts one), or is drawn on its own.
void add(OBJECT* r, bool joinable, const piStridedVertexConstPtr& s)
{
  if (!joinable) {
    _drawObject(r);
    return;
  }
  if (run.empty()) runTextured = s.textureCoords[0].ptr != nullptr;
  run.push_back(r);
  runVertices += r->vertexCount;
}

}  // namespace batch

// The unsorted records: a batch waiting is drawn before a record that cannot join it, and before
// that record's alpha reference is set (the batch's records share theirs).
void unsortedPass(DRAWLIST_NODE* tail)
{
  uint32_t tracked = 0;
  walk(tail, false, [&](OBJECT* r) {
    bool joinable = false;
    piStridedVertexConstPtr streams{};
    if (batch::interrupts(r, joinable, streams)) batch::flush();
    if (tracked > 0 && r->alphaRef == 0) {
      tracked = 0;
      piSetRenderState(RS_ALPHAREF, 0);
    }
    if (r->alphaRef && r->alphaRef != tracked) {
      tracked = r->alphaRef;
      piSetRenderState(RS_ALPHAREF, tracked);
    }
    batch::add(r, joinable, streams);
  });
  batch::flush();
}

bool drawableInTree(const OBJECT* r)
{
  return (r->flags & OBJECT_VISIBLE) && !(r->flags & OBJECT_SKIPDRAWING) && !(r->flags2 & 0x4000);
}

OBJECT* drawChain(OBJECT* first, OBJECT* last)
{
  for (OBJECT* l = first; l; l = l->lodNext)
    if (drawableInTree(l)) {
      _drawObject(l);
      last = l;
    }
  return last;
}

OBJECT* drawTreeBelow(OBJECT* record, OBJECT* last)
{
  OBJECT* c = record->child;
  if (!c || c->flags >= OBJECT_DOF) return last;
  for (OBJECT* s = c; s; s = s->sibling) {
    last = drawChain(s, last);
    last = drawTreeBelow(s, last);
  }
  return last;
}

const float* texCoordSource(OBJECT* r)
{
  if (r->flags & OBJECT_TERRAIN) return r->flatVertices ? &r->flatVertices->u : nullptr;
  return r->vertices ? &r->vertices->u : nullptr;
}

bool fromStaticRange(const OBJECT* r) { return (r->flags2 & 0x1) && r->staticRange; }

uint32_t combineOf(float param)
{
  switch (int(param)) {
  case 0: return GL_REPLACE;
  case 2: return GL_ADD;
  case 3: return GL_ADD_SIGNED;
  case 4: return GL_INTERPOLATE;
  case 5: return GL_SUBTRACT;
  default: return GL_MODULATE;
  }
}

void pointTexCoords(int unit, OBJECT* r)
{
  const float* uv = texCoordSource(r);
  if (uv) ogl::TexCoordPointer(GL_TEXTURE0 + unit, 2, GL_FLOAT, 40, uv);
}

// A combining stage's colour: its texture joined with `source1` by `op`, colours as they are.
void combineColour(int stage, uint32_t op, uint32_t source1)
{
  const uint32_t s = uint32_t(stage);
  piSetTextureStageState(s, TS_ENV, GL_COMBINE);
  piSetTextureStageState(s, TS_COMBINE_RGB, op);
  piSetTextureStageState(s, TS_RGB_SOURCE0, GL_TEXTURE);
  piSetTextureStageState(s, TS_RGB_SOURCE1, source1);
  piSetTextureStageState(s, TS_RGB_OPERAND0, GL_SRC_COLOR);
  piSetTextureStageState(s, TS_RGB_OPERAND1, GL_SRC_COLOR);
}

}  // namespace

// Test hook: a function told the name of every pass and hook call of the frame's drawing.
void obSetPassTrace(void (*fn)(const char* pass)) { passTrace = fn; }

void obSetDrawBatching(int on) { batch::enabled = on != 0; }


int obGetPrimitive(const OBJECT* r)
{
  if (r->flags & (OBJECT_LINESTRIP | OBJECT_LINECLOSED)) return GL_LINE_STRIP;
  if (r->flags & OBJECT_TRIANGLEFAN) return (r->flags & OBJECT_INDEXED) ? GL_TRIANGLES : GL_TRIANGLE_FAN;
  if (r->flags & OBJECT_TRIANGLELIST) return GL_TRIANGLES;
  return -1;
}

void obSetDrawState(OBJECT* r)
{
  if (!r) return;
  if ((r->flags & (OBJECT_LITE | OBJECT_DYNALITE)) != (OBJECT_LITE | OBJECT_DYNALITE))
    piSetRenderState(RS_LIGHTING, 0);
  if (r->flags & OBJECT_NOBACKFACE) piSetRenderState(RS_CULL, 0);
  if (r->flags2 & 0x10) piSetRenderState(RS_ZFUNC, GL_ALWAYS);
  if (r->flags & (OBJECT_ZWRITEOFF | OBJECT_DYNASHADOW)) piSetRenderState(RS_ZWRITE, 0);
  if (r->flags & OBJECT_NOFILTER) nearestFilters(true);
  if (r->flags2 & 0x1000) piSetRenderState(RS_DESTBLEND, GL_ONE);
  if (r->flags2 & 0x100) piSetRenderState(RS_FOG, 0);
  applyWrap(r->wrapMode, false);
}

void obResetDrawState(OBJECT* r)
{
  if (!r) return;
  if ((r->flags & (OBJECT_LITE | OBJECT_DYNALITE)) != (OBJECT_LITE | OBJECT_DYNALITE))
    piSetRenderState(RS_LIGHTING, 1);
  if (r->flags & OBJECT_NOBACKFACE) piSetRenderState(RS_CULL, kCullBack);
  if (r->flags2 & 0x10) piSetRenderState(RS_ZFUNC, defaultDepthFunc());
  if (r->flags & (OBJECT_ZWRITEOFF | OBJECT_DYNASHADOW)) piSetRenderState(RS_ZWRITE, defaultDepthWrite());
  if (r->flags & OBJECT_NOFILTER) nearestFilters(false);
  if (r->flags2 & 0x1000) piSetRenderState(RS_DESTBLEND, defaultDestBlend());
  if (r->flags2 & 0x100) piSetRenderState(RS_FOG, 1);
  applyWrap(r->wrapMode, true);
}

int obDrawGeometry(int primitive, OBJECT* r)
{
  if (!r || primitive < 0) return 0;
  if (fromStaticRange(r)) {
    static_cast<ogl::StaticRange*>(r->staticRange)->Draw();
    return 1;
  }
  if (!r->vertexCount) return 1;
  piStridedVertexConstPtr streams;
  obGetDrawStreams(r, &streams);
  if (!streams.position.ptr) return 1;
  if ((r->flags & OBJECT_INDEXED) && r->indices)
    return piDrawIndexedPrimitiveStrided(uint32_t(primitive), 3, &streams, r->vertexCount, r->indices,
                                         3 * r->faceCount);
  return piDrawPrimitiveStrided(uint32_t(primitive), 3, &streams, r->vertexCount);
}

int obDrawGeometryPass(int primitive, OBJECT* r)
{
  if (!r) return 0;
  if (r->flags & OBJECT_TERRAIN) {
    if (!r->flatVertices) return 1;
    if ((r->flags & OBJECT_INDEXED) && r->indices)
      return piDrawIndexedPrimitive(uint32_t(primitive), 3, r->flatVertices, r->flatCount, r->indices,
                                    3 * r->faceCount) != 0;
    return piDrawPrimitive(uint32_t(primitive), 3, r->flatVertices, r->flatCount) != 0;
  }
  if (r->flags2 & 0x1) return 1;
  return obDrawGeometry(primitive, r) != 0;
}

int obDrawFlagged(OBJECT* r) { return r ? obDrawGeometry(obGetPrimitive(r), r) : 0; }

namespace {

// While the world's opaque records are drawn one-sided: the cull state the pass found.
bool oneSided = false;
uint32_t foundCull = 0;

// A record's own drawing function draws in the cull state the pass found, as it did before the
// pass drew one-sided: its geometry's winding is its own business.
int drawnAsFound(OBJECT* r, OBJECTFN fn)
{
  if (!oneSided) return fn(r);
  const uint32_t cull = piGetRenderState(RS_CULL);
  piSetRenderState(RS_CULL, (r->flags & OBJECT_NOBACKFACE) ? 0 : foundCull);
  const int result = fn(r);
  piSetRenderState(RS_CULL, cull);
  return result;
}

}  // namespace

int _drawObject(OBJECT* r)
{
  if (!r) {
    oldMatID = -1;
    oldObject = nullptr;
    return 1;
  }
  if (r->preDrawFn) {
    oldMatID = -1;
    oldObject = r;
    if (drawnAsFound(r, r->preDrawFn)) return 1;
  }
  if (r->flags & OBJECT_USERDRAW) {
    // A record naming a shader gets its draw function now and is drawn from the next frame.
    if (!r->drawFn && (r->flags2 & 0x10000000u)) {
      obBindNamedShader(r);
      return 1;
    }
    if (r->drawFn) {
      oldMatID = -1;
      oldObject = r;
      obSetDrawState(r);
      drawnAsFound(r, r->drawFn);
      obResetDrawState(r);
    }
    // A record naming a shader is drawn by the object shaders, which bind it themselves.
    return 1;
  }
  const bool shadow = r->flags & OBJECT_DYNASHADOW;
  startRecord(r, drawnMaterial(r, shadow), shadow, shadow && !(r->flags2 & 0x400) ? &identityMatrix() : &r->matrix);
  trace(r->name);
  obDrawGeometry(obGetPrimitive(r), r);
  if (shadow) obResetDrawState(r);
  return 1;
}

int obDrawObject(OBJECT* record) { return _drawObject(record); }

// One pass: starts a material run, keeps the world matrix (and, for the cockpit, the view
// matrix, drawing from the base view), sets blending for the walk and restores everything after.
template <class F> void pass(const char* name, bool cockpit, uint32_t blend, F body)
{
  trace(name);
  _drawObject(nullptr);
  piMATRIX world = *piGetWorldMatrix();
  piMATRIX view = *piGetViewMatrix();
  if (cockpit) piSetViewMatrix(piGetBaseViewMatrix());
  piSetRenderState(RS_BLEND, blend);
  body();
  piSetRenderState(RS_BLEND, 1);
  if (!blend) piSetRenderState(RS_ALPHAREF, 0);
  obResetDrawState(oldObject);
  if (cockpit) piSetViewMatrix(&view);
  piSetWorldMatrix(&world);
}

// The world's opaque records are drawn one-sided: a face wound away from the eye is the far side
// of a closed shape, hidden behind its near side, and the GL skips it before it costs anything
// (with many vehicles in view, about half of their triangles). A record marked OBJECT_NOBACKFACE
// is drawn from both sides (its draw state turns culling off for it), as are the faces a model
// file gives both sides (the reader makes each a back copy). After the pass the cull state is the
// one it found.
void _drawUnsorted()
{
  foundCull = piGetRenderState(RS_CULL);
  oneSided = true;
  piSetRenderState(RS_CULL, kCullBack);
  pass("unsorted", false, 0, [] { unsortedPass(obGetUnsortedList()); });
  oneSided = false;
  piSetRenderState(RS_CULL, foundCull);
}

void _drawUnsortedCockpit()
{
  pass("cockpit-unsorted", true, 0, [] { unsortedPass(obGetCockpitUnsortedList()); });
}

void _drawSorted()
{
  pass("sorted", false, 1, [] {
    const SCENE_SERVICE& scene = sceneService();
    // The effects' decals and depth-sorted transparent effects come first.
    scene.drawEffects();
    // The depth-sorted particles farther than each record go before it, the rest after the last.
    static int cursor;
    cursor = 0;
    walk(obGetSortedList(), true, [](OBJECT* r) {
      sceneService().drawParticlesFrom(r->eyeDistSq, &cursor);
      bool separate = obTextHas(r->text, "separate");
      if (separate) piSetRenderState(RS_ZWRITE, 0);
      _drawObject(r);
      if (separate) piSetRenderState(RS_ZWRITE, defaultDepthWrite());
    });
    // The remaining particles (nearer than the last record), then the effect objects' models.
    scene.drawParticlesFrom(0.0f, &cursor);
    scene.drawEffectModels();
  });
}

void _drawSortedCockpit()
{
  pass("cockpit-sorted", true, 1, [] { walk(obGetCockpitSortedList(), true, [](OBJECT* r) { _drawObject(r); }); });
}

void _drawWater()
{
  // A record with its own pre-draw function is drawn by it alone (its result does not matter);
  // every other one by the water module.
  pass("water", false, 0, [] {
    walk(obGetWaterList(), false, [](OBJECT* r) {
      if (r->preDrawFn) r->preDrawFn(r);
      else sceneService().drawWater(r);
    });
  });
}

void _drawMultiTexture()
{
  pass("multitexture", false, 0, [] {
    walk(obGetMultiTextureList(), false, [](OBJECT* r) {
      obMultiTexBegin(r);
      _drawObject(r);
      obMultiTexEnd(r);
    });
  });
}

int obDrawObjects(int)
{
  lookupSpecialMaterials();
  if (!obUpdateCollisionList(0)) return 0;
  OBJECT* anchor = nullptr;
  obGetMainList(&anchor);
  obReleaseSortedList();
  obReleaseUnsortedList();
  obReleaseCockpitSortedList();
  obReleaseCockpitUnsortedList();
  obReleaseWaterList();
  obReleaseMultiTextureList();
  // Trees whose pose waits are posed before their records are filed, where the view may take them in.
  obPoseTreesInView();
  obBuildDrawLists(anchor ? anchor->next : nullptr);
  if (!obLightCallAll()) return 0;

  if (!callHook(1, 1)) return 1;
  _drawUnsorted();
  _drawMultiTexture();
  _drawWater();
  if (!callHook(1, 0)) return 1;
  // The trees and the animated models of their modules draw here once those modules exist.
  if (!callHook(2, 1)) return 1;
  _drawSorted();
  if (!callHook(2, 0)) return 1;

  // The cockpit: its own near plane after a depth clear; the stored distances stay the world's.
  float nearDistance = piGetNearDistance(), farDistance = piGetFarDistance();
  float fov = piGetFieldOfView() > 0 ? piGetFieldOfView() : engConfig.fieldOfView;
  piSetProjection(piFloatToDword(fov), 0.02f, 500.0f);
  trace("cockpit-projection");
  piClear(PI_CLEAR_DEPTH);
  bool go = callHook(3, 1);
  if (go) {
    _drawUnsortedCockpit();
    go = callHook(3, 0);
  }
  if (go) go = callHook(4, 1);
  if (go) {
    _drawSortedCockpit();
    callHook(4, 0);
  }
  oglState.nearDistance = nearDistance;
  oglState.farDistance = farDistance;
  return 1;
}

int obDrawObjectTree(OBJECT* record)
{
  if (!record) return 0;
  piMATRIX world = *piGetWorldMatrix();
  _drawObject(nullptr);
  OBJECT* last = drawChain(record, nullptr);
  last = drawTreeBelow(record, last);
  obResetDrawState(last);
  piSetWorldMatrix(&world);
  return 0;
}

// ---- immediate drawing -----------------------------------------------------------------------

int obRenderObject(OBJECT* r)
{
  if (!r) return 0;
  int primitive = obGetPrimitive(r);
  if (primitive < 0) return 1;
  bool unlit = (r->flags & (OBJECT_LITE | OBJECT_DYNALITE)) != (OBJECT_LITE | OBJECT_DYNALITE);
  if (unlit) piSetRenderState(RS_LIGHTING, 0);
  piSetRenderState(RS_CULL, (r->flags & OBJECT_NOBACKFACE) ? 0 : kCullBack);
  if (r->flags2 & 0x10) piSetRenderState(RS_ZFUNC, GL_ALWAYS);
  if (r->flags & OBJECT_ZWRITEOFF) piSetRenderState(RS_ZWRITE, 0);
  piSetTexture(r->texture, 0);
  if (!piSetMaterial(r->materialId)) piSetDefaultMaterial();
  piMATRIX view = *piGetViewMatrix();
  piMATRIX world = *piGetWorldMatrix();
  bool useMatrix = r->flags & OBJECT_USEMATRIX;
  if (useMatrix) {
    if (r->flags2 & 0x20) piSetViewMatrix(piGetBaseViewMatrix());
    piSetWorldMatrix(&r->matrix);
  }
  if (r->alphaRef) {
    piSetRenderState(RS_ALPHAREF, r->alphaRef);
    piSetRenderState(RS_BLEND, 0);
  }
  if (r->flags & OBJECT_NOFILTER) nearestFilters(true);
  if (r->flags2 & 0x1000) piSetRenderState(RS_DESTBLEND, GL_ONE);
  if (r->flags2 & 0x20) {
    piSetTextureStageState(0, TS_MIP, 0);
    if (hasMultitexture()) piSetTextureStageState(1, TS_MIP, 0);
  }
  if (r->flags2 & 0x100) piSetRenderState(RS_FOG, 0);
  applyWrap(r->wrapMode, false);
  int layerType = obGetTextureLayerType(r->texture, nullptr);
  if (layerType == 2) obMultiTexBegin(r);

  int ok = 1;
  if (r->flags & OBJECT_DYNASHADOW) {
    if (r->vertexCount && !(r->flags & OBJECT_SKIPDRAWING)) {
      piSetTexture(r->texture, 0);
      piSetRenderState(RS_DEPTHBIAS, uint32_t(std::min(r->layer + 12, 16)));
      if (r->flags & OBJECT_NOFILTER) {
        piSetTextureStageState(0, TS_MIN, GL_NEAREST);
        piSetTextureStageState(0, TS_MAG, GL_NEAREST);
      }
      piStridedVertexConstPtr streams;
      obGetDrawStreams(r, &streams);
      if (streams.position.ptr)
        ok &= ((r->flags & OBJECT_INDEXED) && r->indices)
                  ? piDrawIndexedPrimitiveStrided(GL_TRIANGLES, 3, &streams, r->vertexCount,
                                                  r->indices, 3 * r->faceCount) != 0
                  : piDrawPrimitiveStrided(GL_TRIANGLES, 3, &streams, r->vertexCount) != 0;
      if (r->flags & OBJECT_NOFILTER) {
        piSetTextureStageState(0, TS_MIN, defaultMin());
        piSetTextureStageState(0, TS_MAG, defaultMag());
      }
    }
  } else {
    ok &= obDrawGeometryPass(primitive, r);
  }
  if (layerType == 2) obMultiTexEnd(r);
  else if (layerType == 3) {
    obMultiTexSetMatrices(r);
    ok &= obDrawGeometryPass(primitive, r);
    obMultiTexReset(r);
  } else if (layerType == 1) {
    obMultiTexSetFade(r);
  }
  // Water textures get the water module's animated bump pass over them.
  if (obTextureIsWater(r->texture)) {
    sceneService().waterBumpBegin(r);
    ok &= obDrawGeometryPass(primitive, r);
    sceneService().waterBumpEnd();
  }
  if ((r->flags2 & 0x40) && r->shadow && !(r->flags & OBJECT_DYNASHADOW)) {
    piSetTexture(r->shadow->texture, 0);
    ok &= obDrawGeometryPass(primitive, r);
  }
  if ((r->flags & OBJECT_DYNAENVMAP) && r->envVertices) {
    piSetTexture(r->envTexture, 0);
    piSetRenderState(RS_DEPTHBIAS, uint32_t(r->layer + 1));
    ok &= ((r->flags & OBJECT_INDEXED) && r->indices)
              ? piDrawIndexedPrimitive(uint32_t(primitive), 1, r->envVertices, r->vertexCount,
                                       r->indices, 3 * r->faceCount) != 0
              : piDrawPrimitive(uint32_t(primitive), 1, r->envVertices, r->vertexCount) != 0;
  }

  applyWrap(r->wrapMode, true);
  if (r->flags & OBJECT_ZWRITEOFF) piSetRenderState(RS_ZWRITE, defaultDepthWrite());
  if (r->flags2 & 0x10) piSetRenderState(RS_ZFUNC, defaultDepthFunc());
  if (r->flags2 & 0x100) piSetRenderState(RS_FOG, uint32_t(engConfig.fogOn));
  if (r->flags2 & 0x20) {
    piSetTextureStageState(0, TS_MIP, defaultMip());
    if (hasMultitexture()) piSetTextureStageState(1, TS_MIP, defaultMip());
  }
  if (r->flags2 & 0x1000) piSetRenderState(RS_DESTBLEND, defaultDestBlend());
  if (r->flags & OBJECT_NOFILTER) nearestFilters(false);
  if (r->alphaRef) {
    piSetRenderState(RS_ALPHAREF, 0);
    piSetRenderState(RS_BLEND, 1);
  }
  if (unlit) piSetRenderState(RS_LIGHTING, 1);
  if (useMatrix) {
    if (r->flags2 & 0x20) piSetViewMatrix(&view);
    piSetWorldMatrix(&world);
  }
  return ok ? 1 : 0;
}

// ---- texture-layer passes ----------------------------------------------------------------------

int obMultiTexBegin(OBJECT* r)
{
  if (!r || !hasMultitexture()) return 1;
  MULTITEX_LAYER* table = nullptr;
  int count = 0;
  obGetMultiTextureTable(&table, &count);
  piSetTexture(r->texture, 0);
  piSetTextureStageState(0, TS_MIN, GL_LINEAR_MIPMAP_LINEAR);
  piSetTextureStageState(0, TS_ENV, GL_COMBINE);
  piSetTextureStageState(0, TS_RGB_SOURCE0, GL_TEXTURE);
  piSetTextureStageState(0, TS_RGB_OPERAND0, GL_SRC_COLOR);
  piSetTextureStageState(0, TS_ALPHA_SOURCE0, GL_TEXTURE);
  piSetTextureStageState(0, TS_ALPHA_OPERAND0, GL_SRC_ALPHA);
  int texture = r->texture, i = 1, index = 0;
  for (; i < units() && obGetTextureLayerType(texture, &index); i++) {
    const MULTITEX_LAYER& e = table[index];
    uint32_t f = combineOf(e.param);
    piSetTextureStageState(uint32_t(i - 1), TS_COMBINE_RGB, f);
    piSetTextureStageState(uint32_t(i - 1), TS_COMBINE_ALPHA, f);
    oglActiveTexture(i);
    piSetRenderState(RS_BLEND, 0);
    piSetTexture(e.layerTexture, i);
    // The end of the previous layered draw switched the unit off, leaving its texture bound.
    piSetTextureStageState(uint32_t(i), TS_TEXTURING, 1);
    piSetTextureMatrix(&e.matrix);
    if (!fromStaticRange(r)) pointTexCoords(i, r);
    combineColour(i, f, GL_PREVIOUS);
    piSetTextureStageState(uint32_t(i), TS_COMBINE_ALPHA, f);
    piSetTextureStageState(uint32_t(i), TS_ALPHA_SOURCE0, GL_TEXTURE);
    piSetTextureStageState(uint32_t(i), TS_ALPHA_SOURCE1, GL_PREVIOUS);
    piSetTextureStageState(uint32_t(i), TS_ALPHA_OPERAND0, GL_SRC_ALPHA);
    piSetTextureStageState(uint32_t(i), TS_ALPHA_OPERAND1, GL_SRC_ALPHA);
    texture = e.layerTexture;
  }
  if (i < units()) piSetTextureStageState(uint32_t(i), TS_TEXTURING, 0);
  oglActiveTexture(0);
  piEnableTexturing();
  // The first record drawn with its layers is noted once.
  static bool noted = false;
  if (!noted && i > 1) {
    noted = true;
    printf("[layers] %.32s drawn with %d texture layer%s\n", r->name, i - 1, i > 2 ? "s" : "");
  }
  piMATRIX identity;
  obMatrixIdentity(&identity);
  piSetTextureMatrix(&identity);
  return 1;
}

int obMultiTexEnd(OBJECT* r)
{
  if (!r || !hasMultitexture()) return 1;
  MULTITEX_LAYER* table = nullptr;
  int count = 0;
  obGetMultiTextureTable(&table, &count);
  piMATRIX identity;
  obMatrixIdentity(&identity);
  int texture = r->texture, index = 0;
  for (int i = 1; i < units() && obGetTextureLayerType(texture, &index); i++) {
    piSetRenderState(RS_BLEND, 1);
    piSetTextureStageState(uint32_t(i), TS_TEXTURING, 0);
    piSetTextureMatrix(&identity);
    texture = table[index].layerTexture;
  }
  oglActiveTexture(0);
  piDisableTexturing();
  piSetTextureMatrix(&identity);
  piSetTextureStageState(0, TS_ENV, GL_MODULATE);
  return 1;
}

int obMultiTexSetFade(OBJECT* r)
{
  if (!r || !hasMultitexture()) return 1;
  MULTITEX_LAYER* table = nullptr;
  int count = 0;
  obGetMultiTextureTable(&table, &count);
  const float* eye = obGetEyePosition();
  piMATRIX identity;
  obMatrixIdentity(&identity);
  int ok = 1, texture = r->texture, index = 0;
  for (int guard = 0; guard < units() && obGetTextureLayerType(texture, &index) == 1; guard++) {
    const MULTITEX_LAYER& e = table[index];
    float t[3] = {r->matrix.e[12] - eye[0], r->matrix.e[13] - eye[1], r->matrix.e[14] - eye[2]};
    float d = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]) + r->centre[2] + r->box[2];
    if (d >= e.param) break;
    float a = d < e.param - 255 ? 0 : std::min(255.0f, d - (e.param - 255));
    piSetTextureMatrix(&e.matrix);
    piSetTexture(e.layerTexture, 0);
    piSetRenderState(RS_ZWRITE, 0);
    piSetRenderState(RS_ZFUNC, GL_LEQUAL);
    piSetRenderState(RS_SRCBLEND, GL_SRC_ALPHA);
    piSetRenderState(RS_DESTBLEND, GL_ONE_MINUS_SRC_ALPHA);
    piSetRenderState(RS_ALPHATEST, 1);
    piSetRenderState(RS_ALPHAREF, uint32_t(a));
    piSetTextureStageState(0, TS_MIN, GL_LINEAR_MIPMAP_LINEAR);
    piSetTextureStageState(0, TS_MIP, GL_LINEAR);
    ok &= obDrawGeometryPass(obGetPrimitive(r), r);
    piSetTextureMatrix(&identity);
    piSetTextureStageState(0, TS_MIP, defaultMip());
    piSetTextureStageState(0, TS_MIN, defaultMin());
    piSetRenderState(RS_ZWRITE, defaultDepthWrite());
    piSetRenderState(RS_ZFUNC, defaultDepthFunc());
    piSetRenderState(RS_SRCBLEND, defaultSrcBlend());
    piSetRenderState(RS_DESTBLEND, defaultDestBlend());
    piSetRenderState(RS_ALPHATEST, 1);
    piSetRenderState(RS_ALPHAREF, 0);
    texture = e.layerTexture;
  }
  return ok;
}

int obMultiTexSetMatrices(OBJECT* r)
{
  int index = 0;
  if (!r || !obGetTextureLayerType(r->texture, &index)) return 0;
  if (!hasMultitexture()) return 1;
  MULTITEX_LAYER* table = nullptr;
  int count = 0;
  obGetMultiTextureTable(&table, &count);
  const float ambient[4] = {0.5f, 0.5f, 1.0f, 1.0f};
  glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
  piSetRenderState(RS_BLEND, 1);
  obEncodeLightVector(r);
  const MULTITEX_LAYER& e = table[index];
  oglActiveTexture(0);
  piSetTexture(e.layerTexture, 0);
  piSetTextureStageState(0, TS_TEXTURING, 1);
  piSetTextureMatrix(&e.matrix);
  piSetTextureStageState(0, TS_MIN, GL_LINEAR_MIPMAP_LINEAR);
  combineColour(0, GL_DOT3_RGB, GL_PRIMARY_COLOR);
  pointTexCoords(1, r);
  // The end of the previous layered draw switched the units off and left their textures bound
  // (binding the same texture again changes nothing): each unit is made active and switched on.
  oglActiveTexture(1);
  piSetTexture(r->texture, 1);
  piSetTextureStageState(1, TS_TEXTURING, 1);
  piMATRIX identity;
  obMatrixIdentity(&identity);
  piSetTextureMatrix(&identity);
  piSetTextureStageState(1, TS_MIN, GL_LINEAR_MIPMAP_LINEAR);
  combineColour(1, GL_MODULATE, GL_PREVIOUS);
  int texture = e.layerTexture, i = 2;
  for (; i < units() && obGetTextureLayerType(texture, &index); i++) {
    const MULTITEX_LAYER& l = table[index];
    oglActiveTexture(i);
    piSetRenderState(RS_BLEND, 0);
    piSetTextureStageState(uint32_t(i), TS_MIN, GL_LINEAR_MIPMAP_LINEAR);
    piSetTexture(l.layerTexture, i);
    piSetTextureStageState(uint32_t(i), TS_TEXTURING, 1);
    piSetTextureMatrix(&l.matrix);
    pointTexCoords(i, r);
    combineColour(i, GL_MODULATE, GL_PREVIOUS);
    texture = l.layerTexture;
  }
  if (i < units()) piSetTextureStageState(uint32_t(i), TS_TEXTURING, 0);
  oglActiveTexture(0);
  return 1;
}

int obMultiTexReset(OBJECT* r)
{
  if (!r || !obGetTextureLayerType(r->texture, nullptr)) return 0;
  if (!hasMultitexture()) return 1;
  piSetRenderState(RS_BLEND, 1);
  piSetTextureStageState(0, TS_ENV, GL_MODULATE);
  piMATRIX identity;
  obMatrixIdentity(&identity);
  for (int unit = 1; unit >= 0; unit--) {
    piSetTextureStageState(uint32_t(unit), TS_TEXTURING, 0);
    piSetTextureMatrix(&identity);
  }
  return 1;
}

int obEncodeLightVector(OBJECT* r)
{
  if (!r) return 0;
  // The sun's direction comes from the "sun" light of the light table.
  float dir[3] = {0, 0, -1};
  if (piLIGHT* sun = obLightFind("sun")) memcpy(dir, sun->light.direction, sizeof dir);
  float mv[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, mv);
  // The rigid inverse's rotation is the transpose: model-space L = R^T applied to -dir.
  float l[3];
  for (int k = 0; k < 3; k++) l[k] = -(dir[0] * mv[4 * k] + dir[1] * mv[4 * k + 1] + dir[2] * mv[4 * k + 2]);
  auto channel = [](float v) { return uint32_t(int((v * 0.5f + 0.5f) * 255)) & 0xFF; };
  uint32_t colour = 0xFF000000u | channel(l[2]) << 16 | channel(-l[1]) << 8 | channel(l[0]);
  OBSTREAM c = obGetEditableColors(r);
  for (int i = 0; c.ptr && i < r->vertexCount; i++)
    memcpy(static_cast<char*>(c.ptr) + i * c.stride, &colour, 4);
  return 1;
}
