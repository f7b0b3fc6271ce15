// The quad pool: one block of records on intrusive free and busy lists, the per-frame step with
// keyed colour, size, velocity and rotation, and the sorted batched draw.
#include "fx/fxquad.h"
#include "base/poison.h"
#include "fx/fxinternal.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "app/core/frameclock.h"
#include "app/core/mathutil.h"
#include "base/fastroot.h"
#include "fx/fxparticle.h"

using namespace fxlocal;

namespace {

// Runs a fixed pool of textured quads from allocation to drawing. A caller takes a slot with
// fxQuadAlloc, fills it through the setters and calls fxQuadStart before the next fxQuadUpdateAll,
// since a quad not active by then goes back to the free list. An update moves a quad, evaluates
// its keys, works out four corners and puts it in a shared draw list if it is in view.
// fxQuadDrawAll sorts that list, draws it in batches and empties it. Finished quads pass through
// reap, which runs the end callback and wipes the record.
constexpr uint32_t kRises = 0x1, kLitKey0 = 0x80, kKeyedRotation = 0x10000, kFlat = 0x400000;
// Both limits are 512 quads, at 4 vertices and 6 indices each, so the arrays fill at the same quad
// and testing one of them is enough.
constexpr int kBatchVertices = 2048, kBatchIndices = 3072;

// The block comes from calloc, so it must go back through free and not delete[].
struct FreeRecords {
  void operator()(FXQUAD* p) const { std::free(p); }
};

// The records are zeroed memory set up when first handed out, so the pool's size costs nothing
// until effects run: records [fresh, FXQUAD_COUNT) have never been used and come before the free
// list's (a freed record goes to the free list's end).
struct QuadPool {
  std::unique_ptr<FXQUAD[], FreeRecords> records;
  int fresh = 0;
  // Sentinels rather than quads: a list is empty when its head's next is its tail, and walks stop
  // at the tail's address.
  FXQUAD freeHead, freeTail, busyHead, busyTail;
  // Borrowed pointers into records. A quad that is recycled before the draw has to be taken out of
  // here first.
  std::vector<FXQUAD*> draw;
  float light[4] = {1, 1, 1, 1};
  piMATRIX billboard{{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}};
  int drawn = 0, drawCalls = 0;
};
QuadPool gQuads;

// Slots count from 1, so slot 1 is record 0, and the -1 of a failed fxQuadAlloc gives null, which
// the setters ignore. Only the range is tested, so a caller has to know that its slot is still its
// own.
FXQUAD* quad(int slot) {
  if (!gQuads.records || slot < 1 || slot > FXQUAD_COUNT) return nullptr;
  FXQUAD* q = &gQuads.records[size_t(slot - 1)];
  q->index = slot - 1;
  return q;
}

// Runs the end callback of an inactive quad and returns it to the free list.
void reap(FXQUAD* q) {
  // The callback comes before the unlink and the wipe, so it still sees the quad's final values.
  // Without callback data it is given the quad itself.
  if (q->endCallback) q->endCallback(q->callbackData ? q->callbackData : q);
  fxListUnlink(q);
  const int32_t index = q->index;
  std::memset(q, 0, sizeof *q);
  // The index is the record's identity as a slot and must survive the wipe.
  q->index = index;
  fxListInsertAfter(gQuads.freeTail.previous, q);
  // List operations on neighbours still touch this record's two links while it lies free.
  // fxQuadAlloc lifts the mark before the record is used again.
  basePoisonRecord(q, &FXQUAD::next, &FXQUAD::previous);
}

// Turns the corner offsets about the view axis by the angle whose cosine and sine are given.
void turnCorners(float corners[4][3], float c, float s) {
  for (int k = 0; k < 4; ++k) {
    const float x = corners[k][0], y = corners[k][1];
    corners[k][0] = x * c - y * s;
    corners[k][1] = x * s + y * c;
  }
}

// The camera position in render coordinates from the view matrix (row vectors).
void cameraPosition(float eye[3]) {
  const piMATRIX* v = piGetViewMatrix();
  // Undoes the view transform by multiplying the negated translation row by the transposed
  // rotation, which holds only for a view without scale. With no rotation and translation (0, 0,
  // 5) the eye is at (0, 0, -5).
  for (int i = 0; i < 3; ++i)
    eye[i] = v ? -(v->m[3][0] * v->m[i][0] + v->m[3][1] * v->m[i][1] + v->m[3][2] * v->m[i][2]) : 0.0f;
}

// Fills placed, the final corners that fxQuadDrawAll copies out. A stretched quad is built along
// its velocity, a flat one in the x-y plane, and any other facing along the billboard matrix. The
// order runs round the outline in all three, as the draw indices expect.
void placeCorners(FXQUAD* q) {
  const float* p = &q->renderPosition.x;
  if (q->state & FXQUAD_STRETCHED) {
    const float s = q->velocity[0] * q->velocity[0] + q->velocity[1] * q->velocity[1] + q->velocity[2] * q->velocity[2];
    if (!(s > 0.0f)) {  // at rest: a point, nothing to see
      for (auto& c : q->placed) std::copy(p, p + 3, c);
      return;
    }
    const float m = 1.0f / mathFastSqrt(s);
    const float h = q->size * q->extent * 0.5f;
    // z changes sign between the velocity's axes and the render axes that p is in.
    const float v[3] = {q->velocity[0], q->velocity[1], -q->velocity[2]};
    float a[3];
    // a points against the motion and is half the streak's length. Long stretch gives 8h.
    // Otherwise, at speed 20, s is 400 and 0.1 * s is 40: with h = 2 that exceeds 4, so a is 0.1 *
    // 20 = 2 long, while with h = 7 it is below 49 and a has length 1.
    for (int i = 0; i < 3; ++i) {
      if (q->state & FXQUAD_LONGSTRETCH) a[i] = -v[i] * m * 8.0f * h;
      else if (0.1f * s > h * h) a[i] = -0.1f * v[i];
      else a[i] = -v[i] * m;
    }
    float eye[3];
    cameraPosition(eye);
    const float toEye[3] = {eye[0] - p[0], eye[1] - p[1], eye[2] - p[2]};
    // The cross product is square to both the motion and the line to the eye, which turns the
    // streak's width towards the camera.
    float w[3] = {a[1] * toEye[2] - a[2] * toEye[1], a[2] * toEye[0] - a[0] * toEye[2],
                  a[0] * toEye[1] - a[1] * toEye[0]};
    // Flying straight at the eye makes the product zero; it is then left unnormalized and the quad
    // has no width.
    if (w[0] * w[0] + w[1] * w[1] + w[2] * w[2] > 0.0f) mathNormalizeFast(w);
    float u[3] = {a[0], a[1], a[2]};
    mathNormalizeFast(u);
    for (int i = 0; i < 3; ++i) {
      w[i] *= h;
      // The h * u term shifts both ends backwards, so the streak trails its position. Corners 0
      // and 1 are the rear end, 2 and 3 the front.
      q->placed[0][i] = p[i] + a[i] + h * u[i] + w[i];
      q->placed[1][i] = p[i] + a[i] + h * u[i] - w[i];
      q->placed[2][i] = p[i] - a[i] + h * u[i] - w[i];
      q->placed[3][i] = p[i] - a[i] + h * u[i] + w[i];
    }
  } else if (q->flags & kFlat) {
    for (int k = 0; k < 4; ++k) {
      q->placed[k][0] = p[0] + q->size * q->corners[k][0];
      q->placed[k][1] = p[1] + q->size * q->corners[k][1];
      q->placed[k][2] = p[2] + q->corners[k][2] - 0.01f;
    }
  } else {
    const piMATRIX& b = gQuads.billboard;
    // The corners already hold half the extent: with extent 2 and size 3, an offset of 1 becomes 3
    // and the quad is 6 across. The matrix's first two rows serve as its sideways and upward axes.
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < 3; ++i)
        q->placed[k][i] = p[i] + q->size * (q->corners[k][0] * b.m[0][i] + q->corners[k][1] * b.m[1][i]);
  }
}

// Steps one quad and, if it is in view, queues it for drawing. It only clears the active bit when
// the quad ends; the callers or a later sweep do the reaping, so the record stays valid on return.
void update(FXQUAD* q) {
  const float t = now();
  // Before its first key time a quad stays active but neither moves nor shows. With keys from 1000
  // to 3000 it waits at 900, still steps at 3000 and ends at 3001.
  if (t < q->keyTimes[0]) return;
  if (t > q->keyTimes[3]) {
    q->state &= ~FXQUAD_ACTIVE;
    return;
  }
  q->previousPosition = q->position;
  // Compares the position reached by the previous step, before this one moves it.
  if ((q->flags & kGroundEnd) && q->groundPoint.z > q->position.z) {
    q->state &= ~FXQUAD_ACTIVE;
    return;
  }
  if (q->flags & kDrag) fxDampVelocity(q->velocity, q->drag, q->lastUpdate);
  if (q->flags & kKeyedVelocity) fxInterpVec3Keys(q->keyTimes, q->velocityKeys, q->velocity);
  // The velocity must be settled before this move, and the render position derived after it, since
  // corners, culling and sorting all work from the render position.
  fxIntegrate(q->velocity, &q->position, q->lastUpdate, q->flags);
  fxWorldToRender(&q->renderPosition, &q->position);
  const float* light = gQuads.light;
  if (q->flags & kKeyedColour) {
    fxInterpColorRGB(q->keyTimes, q->colourKeys, q->colour);
    // Additive quads keep their keyed colour unlit.
    if (!(q->flags & kAdditive))
      for (int i = 0; i < 3; ++i) q->colour[i] *= light[i];
  } else if (q->flags & kLitKey0) {
    for (int i = 0; i < 4; ++i) q->colour[i] = q->colourKeys[0][i] * light[i];
  } else {
    // With neither colour flag set the light colour is used as it is, and the colour keys have no
    // effect.
    std::copy(light, light + 4, q->colour);
  }
  if (q->flags & kKeyedAlpha) fxInterpColorAlpha(q->keyTimes, q->colourKeys, q->colour);
  else q->colour[3] = 1.0f;
  if (q->flags & kKeyedSize) fxInterpFloatKeys(q->keyTimes, q->sizeKeys, &q->size);
  if (!(q->state & FXQUAD_STRETCHED)) {
    if (q->flags & kKeyedRotation) fxInterpVec3Keys(q->keyTimes, q->rotationKeys, q->rotation);
    // The stored corners are turned again on each update, so rotation[2] is a step in radians and
    // not an absolute angle: 0.1 adds up to 1 radian after ten updates.
    if (q->flags & kTurns) turnCorners(q->corners, std::cos(q->rotation[2]), std::sin(q->rotation[2]));
  }
  placeCorners(q);
  const float centre[3] = {q->renderPosition.x, q->renderPosition.y, q->renderPosition.z};
  // Quads outside the view are still moved and aged; they are only kept off the draw list.
  if ((q->state & FXQUAD_ACTIVE) && mathSphereInFrustum(centre, q->extent)) {
    q->cameraDistance = fxDistanceSqToCamera(&q->renderPosition);
    gQuads.draw.push_back(q);
  }
}

void drawBatch(const piLVERTEX* v, int vertices, const piINDICES* idx, int indices) {
  // Lets callers flush without checking whether anything is pending.
  if (indices == 0) return;
  piDrawIndexedPrimitive(4 /* triangle list */, 1, v, vertices, idx, indices);
  ++gQuads.drawCalls;
}

}  // namespace

int fxQuadInit() {
  // Zeroed memory stands in for construction, so a new FXQUAD field must have zero as a valid
  // starting value.
  gQuads.records.reset(static_cast<FXQUAD*>(std::calloc(FXQUAD_COUNT, sizeof(FXQUAD))));
  if (!gQuads.records) return 0;
  gQuads.fresh = 0;
  fxListReset(&gQuads.freeHead, &gQuads.freeTail);
  fxListReset(&gQuads.busyHead, &gQuads.busyTail);
  gQuads.draw.clear();
  return 1;
}

void fxQuadShutdown() {
  // Lifts the marks that reap left before the block is freed. Busy quads are dropped without their
  // end callbacks; fxQuadKillAll is the call that runs those.
  if (gQuads.records) baseUnpoisonRecords(gQuads.records.get(), FXQUAD_COUNT);
  gQuads.records.reset();
  gQuads.fresh = 0;
  fxListReset(&gQuads.freeHead, &gQuads.freeTail);
  fxListReset(&gQuads.busyHead, &gQuads.busyTail);
  gQuads.draw.clear();
}

// Takes a never used record, then the longest freed one, and finally ends the oldest busy quad to
// make room. The result is a slot from 1 up, or -1. The record is all zeros apart from its index
// and links.
int fxQuadAlloc() {
  if (!gQuads.records) return -1;
  if (gQuads.fresh < FXQUAD_COUNT) {
    FXQUAD* q = &gQuads.records[size_t(gQuads.fresh)];
    q->index = gQuads.fresh++;
    fxListInsertAfter(&gQuads.busyHead, q);
    return q->index + 1;
  }
  if (gQuads.freeHead.next == &gQuads.freeTail) {
    // New quads go in at the head of the busy list, so the one before the tail is the oldest.
    FXQUAD* oldest = gQuads.busyTail.previous;
    if (oldest == &gQuads.busyHead) return -1;
    oldest->state &= ~FXQUAD_ACTIVE;
    // The record is about to be reused, so a pointer left in the draw list would draw the new
    // owner's data.
    gQuads.draw.erase(std::remove(gQuads.draw.begin(), gQuads.draw.end(), oldest), gQuads.draw.end());
    reap(oldest);
    if (gQuads.freeHead.next == &gQuads.freeTail) return -1;
  }
  FXQUAD* q = gQuads.freeHead.next;
  baseUnpoisonRecord(q);
  fxListUnlink(q);
  fxListInsertAfter(&gQuads.busyHead, q);
  return q->index + 1;
}

// Puts a configured quad to work. Atlas index, extent, stretch, flags and key times must be set
// beforehand, because the texture rectangle, corners and ground point are worked out from them
// here.
void fxQuadStart(int slot) {
  FXQUAD* q = quad(slot);
  if (!q) return;
  q->state |= FXQUAD_ACTIVE;
  fxGetAtlasRect(q->uv, q->atlasIndex);
  const float h = q->extent * 0.5f;
  const float corners[4][3] = {{-h, -h, 0}, {-h, h, 0}, {h, h, 0}, {h, -h, 0}};
  std::memcpy(q->corners, corners, sizeof corners);
  if (!(q->state & FXQUAD_STRETCHED)) {
    // Gives a random turn of 0 to 359 degrees, so quads with the same texture do not look alike.
    // Stretched quads do not use these corners.
    const int degrees = std::abs(mathRandShort() % 360);
    turnCorners(q->corners, fxCos(degrees), fxSin(degrees));
  }
  q->lastUpdate = q->keyTimes[0];
  if (q->flags & kGroundEnd) {
    fxWorldToRender(&q->renderPosition, &q->position);
    // Replaces a point given earlier through fxQuadSetGroundPoint.
    fxGroundPoint(&q->renderPosition, &q->groundPoint);
  }
  // Stepping at once lets a quad started after fxQuadUpdateAll appear in the same frame.
  update(q);
}

void fxQuadUpdateAll() {
  if (!gQuads.records) return;
  gQuads.draw.clear();
  for (FXQUAD* q = gQuads.busyHead.next; q != &gQuads.busyTail;) {
    // Saved first, because reap moves the record to the other list and changes its links.
    FXQUAD* next = q->next;
    update(q);
    if (q->state & FXQUAD_ACTIVE) q->lastUpdate = now();
    else reap(q);
    q = next;
  }
}

int fxQuadDrawAll() {
  gQuads.drawn = 0;
  gQuads.drawCalls = 0;
  if (gQuads.draw.empty()) return 1;
  // Farthest first, as blending needs; quads at equal distance keep their order, so they do not
  // swap from frame to frame.
  std::stable_sort(gQuads.draw.begin(), gQuads.draw.end(),
                   [](const FXQUAD* a, const FXQUAD* b) { return a->cameraDistance > b->cameraDistance; });
  piSetMaterial(0);
  const uint32_t states[3] = {PI_RS_ZWRITEENABLE, PI_RS_LIGHTING, PI_RS_ALPHATESTENABLE};
  uint32_t saved[3];
  for (int i = 0; i < 3; ++i) {
    saved[i] = piGetRenderState(states[i]);
    piSetRenderState(states[i], 0);
  }
  const uint32_t defaultDest = piGetRenderState(PI_RS_DESTBLEND);
  static piLVERTEX vertices[kBatchVertices];
  static piINDICES indices[kBatchIndices];
  int nv = 0, ni = 0;
  bool additive = false, flat = false;
  for (FXQUAD* q : gQuads.draw) {
    // Red goes in the lowest byte and alpha in the highest: bytes 255, 0, 0, 255 give 0xFF0000FF.
    const piRGBA colour = fxUnitToByte(q->colour[0]) | fxUnitToByte(q->colour[1]) << 8 |
                          fxUnitToByte(q->colour[2]) << 16 | fxUnitToByte(q->colour[3]) << 24;
    const bool qa = (q->flags & kAdditive) != 0, qf = (q->flags & kFlat) != 0;
    // Pending quads must be drawn before a state changes, as they rely on the old one. Sorting by
    // distance rules out grouping by state, so plain, plain, additive, plain takes three draw
    // calls.
    if (qa != additive || qf != flat) {
      drawBatch(vertices, nv, indices, ni);
      nv = ni = 0;
      if (qa != additive) {
        if (qa) piSetRenderState(PI_RS_DESTBLEND, kGlOne);
        else if (defaultDest != 0xFFFFFFFFu) piSetRenderState(PI_RS_DESTBLEND, defaultDest);
        additive = qa;
      }
      if (qf != flat) {
        glPolygonOffset(0.0f, qf ? -0.1f : 0.0f);
        flat = qf;
      }
    }
    const float uv[4][2] = {{q->uv[0], q->uv[3]}, {q->uv[0], q->uv[1]}, {q->uv[2], q->uv[1]}, {q->uv[2], q->uv[3]}};
    for (int k = 0; k < 4; ++k)
      vertices[nv + k] = piLVERTEX{q->placed[k][0], q->placed[k][1], q->placed[k][2], 0, colour, 0xFF000000u,
                                   uv[k][0], uv[k][1]};
    const piINDICES n = piINDICES(nv);
    // Two triangles share the diagonal from corner 0 to corner 2: with nv = 4 the indices are 4,
    // 5, 6, 6, 7, 4.
    for (int k : {0, 1, 2, 2, 3, 0}) indices[ni++] = piINDICES(n + k);
    nv += 4;
    ++gQuads.drawn;
    if (ni == kBatchIndices) {
      drawBatch(vertices, nv, indices, ni);
      nv = ni = 0;
    }
  }
  drawBatch(vertices, nv, indices, ni);
  glPolygonOffset(0.0f, 0.0f);
  if (additive && defaultDest != 0xFFFFFFFFu) piSetRenderState(PI_RS_DESTBLEND, defaultDest);
  // 0xFFFFFFFF from piGetRenderState is taken to mean no known value, so that state is not written
  // back.
  for (int i = 0; i < 3; ++i)
    if (saved[i] != 0xFFFFFFFFu) piSetRenderState(states[i], saved[i]);
  // Collects quads that went inactive after the last update, such as one started when its last key
  // time had already passed.
  for (FXQUAD* q = gQuads.busyHead.next; q && q != &gQuads.busyTail;) {
    FXQUAD* next = q->next;
    if (!(q->state & FXQUAD_ACTIVE)) reap(q);
    q = next;
  }
  // Emptied after each draw, so drawing again without an update shows nothing.
  gQuads.draw.clear();
  return 1;
}

void fxQuadKillAll() {
  if (!gQuads.records) return;
  for (FXQUAD* q = gQuads.busyHead.next; q != &gQuads.busyTail;) {
    FXQUAD* next = q->next;
    q->state &= ~FXQUAD_ACTIVE;
    reap(q);
    q = next;
  }
  gQuads.draw.clear();
}

FXQUAD* fxQuadGet(int slot) { return quad(slot); }

// Writes up to n matches, newest first. Records start zeroed, so tag 0 also finds busy quads that
// were never tagged.
int fxQuadFindByTag(int tag, FXQUAD** out, int n) {
  int count = 0;
  if (!gQuads.records || !out) return 0;
  for (FXQUAD* q = gQuads.busyHead.next; q != &gQuads.busyTail && count < n; q = q->next)
    if (q->tag == tag) out[count++] = q;
  return count;
}

void fxQuadSetLightColor(const float colour[4]) {
  if (colour) std::copy(colour, colour + 4, gQuads.light);
}
void fxQuadSetBillboardMatrix(const piMATRIX* matrix) {
  if (matrix) gQuads.billboard = *matrix;
}
int fxQuadDrawnCount() { return gQuads.drawn; }
int fxQuadDrawCallCount() { return gQuads.drawCalls; }

// ---- setters ----------------------------------------------------------------------------------

#define QUAD_OR_RETURN(slot) \
  FXQUAD* q = quad(slot);    \
  if (!q) return

void fxQuadSetFlags(int slot, uint32_t bits) { QUAD_OR_RETURN(slot); q->flags |= bits; }
void fxQuadClearFlags(int slot, uint32_t bits) { QUAD_OR_RETURN(slot); q->flags &= ~bits; }
void fxQuadSetStretch(int slot, int on) {
  QUAD_OR_RETURN(slot);
  // Only the lowest bit of on counts, so 2 reads as off.
  q->state = (q->state & ~FXQUAD_STRETCHED) | ((on & 1) ? uint32_t(FXQUAD_STRETCHED) : 0u);
}
// Matters only for a stretched quad, and stays set until the record is wiped.
void fxQuadSetLongStretch(int slot) { QUAD_OR_RETURN(slot); q->state |= FXQUAD_LONGSTRETCH; }
void fxQuadSetAtlasIndex(int slot, int index) { QUAD_OR_RETURN(slot); q->atlasIndex = index; }
void fxQuadSetTag(int slot, int tag) { QUAD_OR_RETURN(slot); q->tag = tag; }
// The corners are built from this in fxQuadStart, so a later change does not resize an unstretched
// quad; use the size for that.
void fxQuadSetExtent(int slot, float extent) { QUAD_OR_RETURN(slot); q->extent = extent; }
void fxQuadSetSize(int slot, float size) { QUAD_OR_RETURN(slot); q->size = size; }
void fxQuadSetDrag(int slot, float drag) { QUAD_OR_RETURN(slot); q->drag = drag; }
void fxQuadSetPosition(int slot, double x, double y, double z) { QUAD_OR_RETURN(slot); q->position = {x, y, z}; }
void fxQuadSetGroundPoint(int slot, double x, double y, double z) { QUAD_OR_RETURN(slot); q->groundPoint = {x, y, z}; }

namespace {
}  // namespace

void fxQuadSetVelocity(int slot, float x, float y, float z) { QUAD_OR_RETURN(slot); set3(q->velocity, x, y, z); }
void fxQuadSetRotation(int slot, float x, float y, float z) { QUAD_OR_RETURN(slot); set3(q->rotation, x, y, z); }
void fxQuadSetColor(int slot, float r, float g, float b) {
  QUAD_OR_RETURN(slot);
  set3(q->colourKeys[0], r, g, b);
  set3(q->colour, r, g, b);
}
void fxQuadSetColorKey1(int slot, float r, float g, float b) { QUAD_OR_RETURN(slot); set3(q->colourKeys[1], r, g, b); }
void fxQuadSetColorKey2(int slot, float r, float g, float b) { QUAD_OR_RETURN(slot); set3(q->colourKeys[2], r, g, b); }
void fxQuadSetColorKey3(int slot, float r, float g, float b) { QUAD_OR_RETURN(slot); set3(q->colourKeys[3], r, g, b); }
void fxQuadSetAlphaKeys(int slot, float a0, float a1, float a2, float a3) {
  QUAD_OR_RETURN(slot);
  const float a[4] = {a0, a1, a2, a3};
  for (int k = 0; k < 4; ++k) q->colourKeys[k][3] = a[k];
  q->colour[3] = a0;
}
void fxQuadSetSizeKeys(int slot, float s0, float s1, float s2, float s3) {
  QUAD_OR_RETURN(slot);
  const float s[4] = {s0, s1, s2, s3};
  std::copy(s, s + 4, q->sizeKeys);
}
// Key times are on the clock that now() reads. The first starts the quad and the last ends it.
void fxQuadSetKeyTime0(int slot, float ms) { QUAD_OR_RETURN(slot); q->keyTimes[0] = ms; }
void fxQuadSetKeyTime1(int slot, float ms) { QUAD_OR_RETURN(slot); q->keyTimes[1] = ms; }
void fxQuadSetKeyTime2(int slot, float ms) { QUAD_OR_RETURN(slot); q->keyTimes[2] = ms; }
void fxQuadSetKeyTime3(int slot, float ms) { QUAD_OR_RETURN(slot); q->keyTimes[3] = ms; }
void fxQuadSetVelocityKey0(int slot, float x, float y, float z) { QUAD_OR_RETURN(slot); set3(q->velocityKeys[0], x, y, z); }
void fxQuadSetVelocityKey1(int slot, float x, float y, float z) { QUAD_OR_RETURN(slot); set3(q->velocityKeys[1], x, y, z); }
void fxQuadSetVelocityKey2(int slot, float x, float y, float z) { QUAD_OR_RETURN(slot); set3(q->velocityKeys[2], x, y, z); }
void fxQuadSetVelocityKey3(int slot, float x, float y, float z) { QUAD_OR_RETURN(slot); set3(q->velocityKeys[3], x, y, z); }
void fxQuadSetRotationKey0(int slot, float x, float y, float z) { QUAD_OR_RETURN(slot); set3(q->rotationKeys[0], x, y, z); }
void fxQuadSetRotationKey1(int slot, float x, float y, float z) { QUAD_OR_RETURN(slot); set3(q->rotationKeys[1], x, y, z); }
void fxQuadSetRotationKey2(int slot, float x, float y, float z) { QUAD_OR_RETURN(slot); set3(q->rotationKeys[2], x, y, z); }
void fxQuadSetRotationKey3(int slot, float x, float y, float z) { QUAD_OR_RETURN(slot); set3(q->rotationKeys[3], x, y, z); }
void fxQuadSetEndCallback(int slot, FXQUADCALLBACK callback) { QUAD_OR_RETURN(slot); q->endCallback = callback; }
// The pointer is kept until the quad is reaped, so what it refers to has to last that long.
void fxQuadSetCallbackData(int slot, void* data) { QUAD_OR_RETURN(slot); q->callbackData = data; }
