// The sprite list: 4096 camera-facing sprites (puffs, sparks, glows, dust, cloud wisps), each added
// with its whole life described by four key times with an alpha and a size at each, stepped with a
// little physics and drawn depth-sorted in two passes (world, cockpit) of two sub-passes (cut-out,
// blended).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/core/mathutil.h"
#include "base/poison.h"
#include "fx/fxinternal.h"
#include "ogl/ldpix.h"

using namespace fxlocal;

namespace {

// Keeps sprites in a fixed array whose records move between a free and a busy linked list, both
// bounded by sentinel nodes. fxSpriteListInit() must fill the free list before fxSpriteListAdd()
// can take a record; fxSpriteListUpdate() then ages, moves and releases the busy ones and stores
// each one's depth along the view. fxSpriteListDraw() sorts by that stored depth, so it relies on
// an update having run with the current camera. The two also talk through the hidden flag, which
// drawing sets on one-frame sprites and the next update takes as the sign to release them.
constexpr uint32_t kGlZero = 0;
// The depth-bias render state (kept by the graphics layer, a hint only).
constexpr uint32_t kDepthBiasState = 47;
constexpr double kTwoPiExact = 6.283185307179586;

// Only the sentinels are linked; the records belong to neither list until fxSpriteListInit()
// inserts them.
void resetLists(FXSPRITELIST* l)
{
  l->freeHead.prev = l->busyHead.prev = nullptr;
  l->freeTail.next = l->busyTail.next = nullptr;
  l->freeHead.next = &l->freeTail;
  l->freeTail.prev = &l->freeHead;
  l->busyHead.next = &l->busyTail;
  l->busyTail.prev = &l->busyHead;
  l->busyCount = 0;
}

FXSPRITE* allocSlot(FXSPRITELIST* l, uint32_t flags)
{
  // Ordinary sprites are refused once fewer than FX_SPRITE_RESERVE records are free, which keeps
  // the remainder for priority ones.
  if (!(flags & FXSPRITE_PRIORITY) && FX_SPRITE_COUNT - l->busyCount < FX_SPRITE_RESERVE)
    return nullptr;
  FXSPRITE* s = l->freeHead.next;
  if (s == &l->freeTail)
    return nullptr;
  // Has to come before the unlinking and the caller's writes, which touch the record that
  // release() poisoned.
  baseUnpoisonRecord(s);
  fxListUnlink(s);
  // New sprites go to the head, and fxSpriteListNewest() depends on that.
  fxListInsertAfter(&l->busyHead, s);
  l->busyCount++;
  return s;
}

// Back to the tail of the free list, cleared except its slot: the longest-released is reused first.
void release(FXSPRITELIST* l, FXSPRITE* s)
{
  // Unlinking must precede the clearing, which wipes the links. For the same reason a loop over
  // the busy list has to fetch the next pointer before it releases a sprite.
  fxListUnlink(s);
  l->busyCount--;
  const int slot = s->slot;
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  // The slot is the record's own index in the array, which the draw order uses to find it again.
  s->slot = slot;
  fxListInsertAfter(l->freeTail.prev, s);
  basePoisonRecord(s, &FXSPRITE::next, &FXSPRITE::prev);
}

void renderPosition(const FXSPRITE* s, float p[3])
{
  piVECTOR r;
  fxWorldToRender(&r, &s->position);
  p[0] = r.x;
  p[1] = r.y;
  p[2] = r.z;
}

float dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Corner offsets in the camera's right-up plane: (+h, +h), (+h, -h), (-h, -h), (-h, +h).
constexpr float kCornerSigns[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};

// The segment of one key span that now falls in, or false outside every span.
bool keyFraction(const FXSPRITE* s, int now, int* span, float* f)
{
  // Each span excludes its start and includes its end. With times 0, 100, 300, 1000, now = 200
  // gives span 1 and fraction 0.5, and now = 100 gives span 0 and fraction 1.
  for (int k = 0; k < 3; k++) {
    const int a = s->times[k], b = s->times[k + 1];
    if (a < now && now <= b && a != b) {
      *span = k;
      *f = float(now - a) / float(b - a);
      return true;
    }
  }
  return false;
}

}  // namespace

FXSPRITELIST::FXSPRITELIST()
{
  std::memset(static_cast<void*>(records), 0, sizeof records);
  for (int i = 0; i < FX_SPRITE_COUNT; i++)
    records[i].slot = i;
  resetLists(this);
  vertexCount = 0;
}

// Cells 0 to 7 are quarter-width squares in the upper half of the texture, cells 8 to 39
// eighth-width squares in the lower half, with v = 1 at the top. Cell 5 spans u 0.25 to 0.5 and v
// 0.5 to 0.75; cell 29 is column 5 of the third small row, u 0.625 to 0.75 and v 0.125 to 0.25.
void fxSpriteCellRect(int cell, float* uLeft, float* uRight, float* vBottom, float* vTop)
{
  cell &= 0xFF;
  float l, t, w;
  if (cell < 8) {
    w = 0.25f;
    l = float(cell % 4) * 0.25f;
    t = 1.0f - float(cell / 4) * 0.25f;
  } else {
    w = 0.125f;
    l = float(cell % 8) * 0.125f;
    t = 1.0f - (float((cell - 8) / 8) * 0.125f + 0.5f);
  }
  *uLeft = l;
  *uRight = l + w;
  *vTop = t;
  *vBottom = t - w;
}

// Discards whatever was alive and queues the records in slot order. Returns 1 only if both
// textures are valid.
int fxSpriteListInit(FXSPRITELIST* l)
{
  resetLists(l);
  baseUnpoisonRecords(l->records, FX_SPRITE_COUNT);
  for (int i = 0; i < FX_SPRITE_COUNT; i++) {
    FXSPRITE* s = &l->records[i];
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    s->slot = i;
    fxListInsertAfter(l->freeTail.prev, s);
  }
  l->vertexCount = 0;
  // The same picture under two handles: the first serves normal sprites, the second additive ones.
  l->textureA = ldpixLoadTexture("sprites1.bmp", 0, 0);
  l->textureB = ldpixLoadTexture("sprites1.bmp", 0, 0);
  return piIsTextureValid(l->textureA, 0) && piIsTextureValid(l->textureB, 0) ? 1 : 0;
}

int fxSpriteListShutdown(FXSPRITELIST* l)
{
  if (l->textureA >= 0)
    piReleaseTexture(l->textureA);
  if (l->textureB >= 0)
    piReleaseTexture(l->textureB);
  // Marks the handles as released, so a second shutdown does not release them again.
  l->textureA = l->textureB = -1;
  fxSpriteListClear(l);
  return 1;
}

void fxSpriteListClear(FXSPRITELIST* l)
{
  while (l->busyHead.next != &l->busyTail)
    release(l, l->busyHead.next);
}

int fxSpriteListCount(const FXSPRITELIST* l) { return l->busyCount; }

int fxSpriteListNewest(const FXSPRITELIST* l)
{
  return l->busyHead.next != &l->busyTail ? l->busyHead.next->slot : -1;
}

// Searches the busy list instead of indexing the array, so a slot that has been released yields
// null.
FXSPRITE* fxSpriteListBusy(FXSPRITELIST* l, int slot)
{
  for (FXSPRITE* s = l->busyHead.next; s && s != &l->busyTail; s = s->next)
    if (s->slot == slot)
      return s;
  return nullptr;
}

// Returns 0 only for a missing position or a NaN velocity. A sprite dropped for lack of room still
// returns 1, so a caller that needs its slot must compare the count before and after.
int fxSpriteListAdd(FXSPRITELIST* l, const FLOAT64VECTOR* position, const float* velocity, float drag,
                    float a0, float a1, float a2, float a3, float s0, float s1, float s2, float s3,
                    int t0, int t1, int t2, int t3, int cell, const float* rotation, uint32_t flags,
                    OBJECT* object)
{
  if (!position)
    return 0;
  // A NaN would pass into the position and then the depth, where it breaks the ordering std::sort
  // relies on.
  if (velocity && (std::isnan(velocity[0]) || std::isnan(velocity[1]) || std::isnan(velocity[2])))
    return 0;
  // Before the list was filled (no start-up yet) the free list is empty and the sprite is dropped.
  FXSPRITE* s = allocSlot(l, flags);
  if (!s)
    return 1;
  s->flags = flags;
  s->position = *position;
  // For an attached sprite this is the offset in the object's frame; for a free one it stays the
  // point where it was added.
  s->offset[0] = position->x;
  s->offset[1] = position->y;
  s->offset[2] = position->z;
  for (int c = 0; c < 3; c++)
    s->velocity[c] = velocity ? velocity[c] : 0.0f;
  s->drag = drag;
  const float alpha[4] = {a0, a1, a2, a3}, size[4] = {s0, s1, s2, s3};
  const int32_t times[4] = {t0, t1, t2, t3};
  std::memcpy(s->alphaKeys, alpha, sizeof alpha);
  std::memcpy(s->sizeKeys, size, sizeof size);
  std::memcpy(s->times, times, sizeof times);
  s->alpha = a0;
  s->size = s0;
  // The first update steps from the first key time, so a sprite added with t0 in the past catches
  // up.
  s->lastUpdate = t0;
  s->startHeight = float(position->z);
  s->cell = cell & 0xFF;
  // The update reads the object's matrix through this pointer, so fxSpriteListKillByObject() must
  // run before the object goes away.
  if (object) {
    s->object = object;
    object->flags2 |= FX_OBJECT_FOLLOWED;
    s->flags |= FXSPRITE_ATTACHED;
  }
  if (rotation) {
    s->flags |= FXSPRITE_ROTATES;
    // Angle in radians, then spin in radians per second.
    s->angle = rotation[0];
    s->spin = rotation[1];
  } else {
    s->flags &= ~FXSPRITE_ROTATES;
  }
  // A streak keeps a unit direction and a separate speed: velocity (3, 4, 0) becomes (0.6, 0.8, 0)
  // with speed 5. The update does not move streaks by their velocity, so the shortened vector is
  // never taken for a speed.
  if (s->flags & FXSPRITE_STREAK) {
    const float* v = s->velocity;
    s->speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (s->speed > 0.00001f)
      for (int c = 0; c < 3; c++)
        s->velocity[c] /= s->speed;
  }
  return 1;
}

int fxSpriteListKillByObject(FXSPRITELIST* l, OBJECT* object)
{
  for (FXSPRITE* s = l->busyHead.next; s != &l->busyTail;) {
    FXSPRITE* next = s->next;
    if ((s->flags & FXSPRITE_ATTACHED) && s->object == object)
      release(l, s);
    s = next;
  }
  return 1;
}

int fxSpriteListUpdate(FXSPRITELIST* l)
{
  const int now = fxNow();
  float cam[3], fwd[3];
  fxCameraFrame(cam, nullptr, nullptr, fwd);
  for (FXSPRITE* s = l->busyHead.next; s != &l->busyTail;) {
    FXSPRITE* next = s->next;
    const float dt = float(now - s->lastUpdate) / 1000.0f;
    s->lastUpdate = now;
    if (now > s->times[3] && !(s->flags & FXSPRITE_ONEFRAME)) {
      release(l, s);
      s = next;
      continue;
    }
    // The first update hides the sprite and the second shows it, clearing both flags.
    if (s->flags & FXSPRITE_HIDEFIRST) {
      if (s->flags & FXSPRITE_HIDDEN)
        s->flags &= ~(FXSPRITE_HIDDEN | FXSPRITE_HIDEFIRST);
      else
        s->flags |= FXSPRITE_HIDDEN;
    }
    // Lives until it has been drawn once. The key times restart at now, which lies in no span, so
    // alpha and size keep their first values.
    if (s->flags & FXSPRITE_ONEFRAME) {
      if (s->flags & FXSPRITE_HIDDEN) {
        release(l, s);
        s = next;
        continue;
      }
      s->times[0] = now;
      s->times[1] = now + 10000;
      s->times[2] = now + 20000;
      s->times[3] = now + 30000;
    }
    if (s->object) {
      // The attachment offset (world z up) in the object's frame, back to world coordinates.
      const WorldPosition_m local{s->offset[0], s->offset[1], -s->offset[2]};
      WorldPosition_m r;
      mathTransformWorldPos(&r, &local, s->object->matrix.e);
      const piVECTOR rp{float(r.x), float(r.y), float(r.z)};
      fxRenderToWorld(&s->position, &rp);
      // Takes back the step added further down, so an attached sprite stays at its offset apart
      // from this update's change in velocity.
      if (!(s->flags & FXSPRITE_STREAK)) {
        s->position.x -= double(dt * s->velocity[0]);
        s->position.y -= double(dt * s->velocity[1]);
        s->position.z -= double(dt * s->velocity[2]);
      }
    }
    int span;
    float f;
    // Outside the spans the last alpha and size remain.
    if (keyFraction(s, now, &span, &f)) {
      s->alpha = s->alphaKeys[span] + (s->alphaKeys[span + 1] - s->alphaKeys[span]) * f;
      s->size = s->sizeKeys[span] + (s->sizeKeys[span + 1] - s->sizeKeys[span]) * f;
    }
    if (!(s->flags & FXSPRITE_STREAK)) {
      float* v = s->velocity;
      if (s->flags & FXSPRITE_FALLS)
        v[2] -= 9.8f * dt;
      if (s->flags & FXSPRITE_RISES)
        v[2] += 9.8f * dt;
      // The exponential makes the slowing independent of the step length: drag 2 over 0.5 s leaves
      // e^-1, about 0.37 of the speed. Below 0.00001 the velocity becomes 0, which avoids dividing
      // by it.
      if (s->flags & FXSPRITE_DRAG) {
        const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        const float slowed = speed * std::exp(-s->drag * dt);
        for (int c = 0; c < 3; c++)
          v[c] = speed > 0.00001f ? v[c] * slowed / speed : 0.0f;
      }
      s->position.x += double(dt * v[0]);
      s->position.y += double(dt * v[1]);
      s->position.z += double(dt * v[2]);
      // Gone once the centre has sunk more than half the size below its starting height: from 10
      // with size 4, below 8.
      if ((s->flags & FXSPRITE_GROUNDED) && s->position.z < double(s->startHeight - 0.5f * s->size)) {
        release(l, s);
        s = next;
        continue;
      }
    }
    if (s->flags & FXSPRITE_ROTATES)
      s->angle = float(std::fmod(double(s->angle) + double(dt * s->spin), kTwoPiExact));
    float p[3];
    renderPosition(s, p);
    // Taken after the movement, as the distance along the camera's forward axis rather than the
    // straight distance.
    s->depth = double(p[0] - cam[0]) * fwd[0] + double(p[1] - cam[1]) * fwd[1] + double(p[2] - cam[2]) * fwd[2];
    s = next;
  }
  return 1;
}

// Gives the four corners in render coordinates for half size h. Returns false when a streak would
// reach behind the camera, and the caller then skips the sprite.
bool fxSpriteCorners(const FXSPRITE* s, float h, float out[4][3])
{
  float cam[3], R[3], U[3], F[3], p[3];
  fxCameraFrame(cam, R, U, F);
  renderPosition(s, p);
  // Corner offsets in the camera frame (right, up); rotation and stretch act there.
  float c2[4][2];
  for (int i = 0; i < 4; i++) {
    c2[i][0] = kCornerSigns[i][0] * h;
    c2[i][1] = kCornerSigns[i][1] * h;
  }
  if (s->flags & FXSPRITE_ROTATES) {
    const float ca = std::cos(s->angle), sa = std::sin(s->angle);
    for (auto& c : c2) {
      const float x = c[0], y = c[1];
      c[0] = x * ca - y * sa;
      c[1] = x * sa + y * ca;
    }
  }
  if ((s->flags & FXSPRITE_STREAK) && h > 0.0001f) {
    const float S = s->speed;
    // World z points up and render z down, hence the sign.
    const float v[3] = {s->velocity[0], s->velocity[1], -s->velocity[2]};
    float w[3], st[3], toFront[3], toBack[3];
    for (int i = 0; i < 3; i++) {
      w[i] = S * v[i];
      // The stretch is measured in half sizes, which is why h must not be near 0. Speed 6 across
      // the view with h = 2 gives 3, and corners 2 from the centre along the motion move out to 6.
      st[i] = (S / h) * v[i];
      toFront[i] = p[i] + w[i] - cam[i];
      toBack[i] = p[i] - w[i] - cam[i];
    }
    if (dot(toFront, F) <= 0.0f || dot(toBack, F) <= 0.0f)
      return false;
    float c[3], e[3];
    const bool ahead = dot(st, F) >= 0.0f;
    for (int i = 0; i < 3; i++) {
      c[i] = p[i] - cam[i];
      e[i] = ahead ? c[i] + st[i] : c[i] - st[i];
    }
    // The line of sight is taken through the nearer of the centre and the point one stretch deeper
    // into the view.
    const float* n = dot(c, c) <= dot(e, e) ? c : e;
    const float len = std::sqrt(dot(n, n));
    if (len > 0.0f) {
      const float nh[3] = {n[0] / len, n[1] / len, n[2] / len};
      const float fn = dot(F, nh);
      if (std::fabs(fn) > 0.001f) {
        // Slides the stretch along the line of sight until its forward part is 0, leaving what the
        // viewer sees in the screen plane. A sight line almost square to the forward axis is left
        // out, as the division would blow up.
        const float k = dot(st, F) / fn;
        for (int i = 0; i < 3; i++)
          st[i] -= nh[i] * k;
      }
    }
    const float sx = dot(st, R), sy = dot(st, U);
    const float L = std::sqrt(sx * sx + sy * sy);
    // Only lengthens: a slow streak keeps its square shape instead of shrinking.
    if (L > 1.0f) {
      const float dx = sx / L, dy = sy / L;
      for (auto& cc : c2) {
        // Splits each corner into parts along and across the motion and scales only the first.
        const float along = cc[0] * dx + cc[1] * dy;
        const float across = -cc[0] * dy + cc[1] * dx;
        const float a2 = along * L;
        cc[0] = a2 * dx - across * dy;
        cc[1] = a2 * dy + across * dx;
      }
    }
  }
  for (int i = 0; i < 4; i++)
    for (int k = 0; k < 3; k++)
      out[i][k] = p[k] + c2[i][0] * R[k] + c2[i][1] * U[k];
  return true;
}

namespace {

// Draws the queued triangles with the current states. The queue is emptied even if drawing fails,
// so a failed batch is not sent twice.
bool flush(FXSPRITELIST* l)
{
  if (l->vertexCount == 0)
    return true;
  const int ok = piDrawPrimitive(4 /* triangle list */, 1, l->vertices, l->vertexCount);
  l->vertexCount = 0;
  return ok != 0;
}

// Rounds to nearest and clamps: 0.5 gives 128.
uint8_t colourByte(float x)
{
  const float v = std::floor(x * 255.0f + 0.5f);
  return uint8_t(std::min(255.0f, std::max(0.0f, v)));
}

}  // namespace

int fxSpriteListDraw(FXSPRITELIST* l, int pass)
{
  // 1. Ambient, the sun's lit colour and the camera.
  const piRGBA ambient = piGetAmbient();
  piLIGHT* lights = nullptr;
  float k = 0.0f;
  uint8_t lit[3] = {0, 0, 0};
  if (obLightGetAll(&lights) > 0 && lights) {
    // Render z grows downwards, so a light shining upwards contributes nothing and the sprites
    // keep only the ambient colour.
    k = std::max(0.0f, lights[0].light.direction[2]);
    for (int c = 0; c < 3; c++)
      lit[c] = uint8_t(std::min(255.0f, std::floor(lights[0].light.diffuse[c] * 255.0f * k + 0.5f)));
  }
  // 2. Far to near.
  int n = 0;
  for (FXSPRITE* s = l->busyHead.next; s != &l->busyTail; s = s->next)
    l->order[n++] = {s->depth, s->slot};
  // Returns before any render state is touched.
  if (n == 0)
    return 1;
  // Blending needs the farthest sprites first.
  std::sort(l->order, l->order + n,
            [](const FXSPRITELIST::DepthSlot& a, const FXSPRITELIST::DepthSlot& b) { return a.depth > b.depth; });
  // 3. Draw states.
  const piMATRIX world = *piGetWorldMatrix();
  piMATRIX identity{};
  for (int i = 0; i < 4; i++)
    identity.m[i][i] = 1.0f;
  piSetWorldMatrix(&identity);
  const uint32_t depthWrites = piGetRenderState(PI_RS_ZWRITEENABLE);
  piSetRenderState(kDepthBiasState, 3);
  piSetTexture(l->textureA, 0);
  piSetDefaultMaterial();
  piSetRenderState(PI_RS_LIGHTING, 0);
  piSetRenderState(PI_RS_DESTBLEND, kGlOneMinusSrcAlpha);
  const float fovRadians = piGetFieldOfView() * 3.1415927f / 180.0f;
  const int screenWidth = std::max(1, piGetScreenWidth());
  l->vertexCount = 0;

  for (int sub = 0; sub < 2; sub++) {
    if (sub == 0) {
      piSetRenderState(PI_RS_ALPHAREF, 128);
      piSetRenderState(PI_RS_SRCBLEND, kGlOne);
      piSetRenderState(PI_RS_DESTBLEND, kGlZero);
    } else {
      // Blended sprites test the depth but write none: a puff's faint rim would otherwise hide
      // the sprites drawn after it with a hard edge.
      piSetRenderState(PI_RS_ZWRITEENABLE, 0);
    }
    piMATRIX savedView{};
    if (pass == 1) {
      savedView = *piGetViewMatrix();
      // Cockpit sprites are drawn with the base view; the saved one returns after the sub-pass.
      piSetViewMatrix(piGetBaseViewMatrix());
    }
    bool additive = false;
    const uint8_t* colour = lit;
    static const uint8_t kWhite[3] = {255, 255, 255};
    for (int i = 0; i < n; i++) {
      FXSPRITE* s = &l->records[l->order[i].slot];
      if (s->flags & FXSPRITE_HIDDEN)
        continue;
      if (bool(s->flags & FXSPRITE_COCKPIT) != (pass == 1) || bool(s->flags & FXSPRITE_CUTOUT) != (sub == 0))
        continue;
      // A sprite adds six vertices, so the queue is emptied while they still fit.
      if (l->vertexCount > FX_SPRITE_VERTICES - 7 && !flush(l))
        return 0;
      const bool wantAdditive = (s->flags & FXSPRITE_ADDITIVE) != 0;
      if (wantAdditive != additive) {
        // Vertices already queued must go out under the old texture and blending before these
        // change.
        if (!flush(l))
          return 0;
        additive = wantAdditive;
        piSetTexture(additive ? l->textureB : l->textureA, 0);
        piSetRenderState(PI_RS_DESTBLEND, additive ? kGlOne : kGlOneMinusSrcAlpha);
        colour = additive ? kWhite : lit;
      }
      // Marks it as drawn; the next update releases it.
      if (s->flags & FXSPRITE_ONEFRAME)
        s->flags |= FXSPRITE_HIDDEN;
      uint8_t rgba[4];
      for (int c = 0; c < 3; c++)
        rgba[c] = uint8_t(std::min(255, int(colour[c]) + int((ambient >> (8 * c)) & 0xFF)));
      // Cut-out sprites map alpha 0..1 to 128..255, so vertex alpha alone never falls below the
      // alpha reference of 128.
      rgba[3] = colourByte(sub == 1 ? s->alpha : 0.5f * s->alpha + 0.5f);
      const piRGBA packed = piRGBA(rgba[0]) | piRGBA(rgba[1]) << 8 | piRGBA(rgba[2]) << 16 | piRGBA(rgba[3]) << 24;
      float h = 0.5f * s->size;
      if (s->flags & FXSPRITE_MINSIZE) {
        // Lets distant sprites shrink on screen only with the square root of depth. At depth 400,
        // a 1 radian field of view and 1000 pixels, h is at least 20 * 20 * 1 / 1000 = 0.4.
        const float root = s->depth > 0.0 ? float(std::sqrt(s->depth)) : 0.0f;
        h = std::max(h, 20.0f * root * fovRadians / float(screenWidth));
      }
      float corners[4][3];
      if (!fxSpriteCorners(s, h, corners))
        continue;
      float uL, uR, vB, vT;
      fxSpriteCellRect(s->cell, &uL, &uR, &vB, &vT);
      // Two triangles over the corners, 0-1-2 and 2-3-0, with corner 0 at the top right before any
      // rotation.
      const struct {
        int corner;
        float u, v;
      } order[6] = {{0, uR, vT}, {1, uR, vB}, {2, uL, vB}, {2, uL, vB}, {3, uL, vT}, {0, uR, vT}};
      for (const auto& o : order) {
        piLVERTEX& v = l->vertices[l->vertexCount++];
        v.x = corners[o.corner][0];
        v.y = corners[o.corner][1];
        v.z = corners[o.corner][2];
        v.reserved = 0;
        v.color = packed;
        v.specular = 0xFF000000u;
        v.u = o.u;
        v.v = o.v;
      }
    }
    // Has to happen before the view, texture and blending are switched back.
    if (!flush(l))
      return 0;
    if (pass == 1)
      piSetViewMatrix(&savedView);
    // The next sub-pass starts by assuming normal blending, so the device must match.
    if (additive) {
      piSetTexture(l->textureA, 0);
      piSetRenderState(PI_RS_DESTBLEND, kGlOneMinusSrcAlpha);
    }
    if (sub == 0) {
      piSetRenderState(PI_RS_SRCBLEND, kGlSrcAlpha);
      piSetRenderState(PI_RS_DESTBLEND, kGlOneMinusSrcAlpha);
      piSetRenderState(PI_RS_ALPHAREF, 0);
    }
  }
  piSetRenderState(kDepthBiasState, 0);
  piSetRenderState(PI_RS_ZWRITEENABLE, depthWrites);
  piSetRenderState(PI_RS_LIGHTING, 1);
  piSetWorldMatrix(&world);
  return 1;
}
