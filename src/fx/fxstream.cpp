// Particle streams: trails that lay sprites at a fixed spacing along the path of an object's
// attachment point or a live round, and jets that stream sprites at a fixed rate out of a DOF
// node's joint inside a cone. 512 records in a free and a busy list; callers hold slot + 1 plus 512
// times the record's generation, so an id kept after its stream ended never reaches the record's
// next stream.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/core/frameclock.h"
#include "base/poison.h"
#include "app/core/mathutil.h"
#include "fx/fx.h"
#include "fx/fxfamily.h"
#include "fx/fxinternal.h"
#include "fx/fxsimulation.h"

using namespace fxlocal;

namespace {

// Also the modulus that splits an id into slot and generation, and the index at which the list
// sentinels begin.
constexpr int kStreams = 512;
// A record of kind none is a marker: it occupies a busy slot until the next fxStreamUpdateAll ends
// it.
enum class Kind { none, trail, jet };

struct Stream {
  int prev = -1, next = -1;
  Kind kind = Kind::none;
  FXSTREAMLOOK look{};
  // trail
  OBJECT* object = nullptr;
  weapAmmo* body = nullptr;
  float offset[3] = {};
  float spacing = 0.0f, jitter = 0.0f;
  // Times are in milliseconds of gameloopTime. An idleTimer of 0 means the wait for an idle sprite
  // has not begun; an idleInterval of 1 or less turns idle sprites off.
  int idleTimer = 0, idleInterval = 0, lastEmission = 0, lastActivity = 0;
  FLOAT64VECTOR lastPoint{};
  // jet
  OBJECT* dofNode = nullptr;
  OBJECT* carrier = nullptr;
  float speed = 0.0f, rate = 0.0f, cone = 0.0f;
  int nextEmission = 0, lastStep = 0;
  int slot = 0;
  int generation = 0;  // advances each time the record ends
};

// Records 0..511, then the free list's sentinels, then the busy list's.
Stream gStreams[kStreams + 4];
constexpr int kFreeHead = kStreams, kFreeTail = kStreams + 1, kBusyHead = kStreams + 2, kBusyTail = kStreams + 3;
// Generations wrap before an id would leave the positive ints.
constexpr int kGenerations = (0x7FFFFFFF - kStreams) / kStreams;
bool gStreamsReady = false;

float jitter1() { return 2.0f * r() - 1.0f; }


// Returns a record to the free list's tail, while take draws from the head, so the record freed
// longest ago is reused first. The generation is saved before the reset wipes it, and advancing it
// makes ids of the ended stream fail the test in fxStreamKill.
void end(int i) {
  fxIndexListRemove(gStreams, i);
  // The highest generation is 4194301, which gives slot 511 the id 512 + 512 * 4194301 =
  // 2147482624, still a positive int.
  const int generation = (gStreams[i].generation + 1) % kGenerations;
  gStreams[i] = Stream{};
  gStreams[i].slot = i;
  gStreams[i].generation = generation;
  fxIndexListInsertAfter(gStreams, gStreams[kFreeTail].prev, i);
  // These three members are still needed on a free record: list edits use the links and
  // fxStreamKill compares the generation.
  basePoisonRecord(&gStreams[i], &Stream::prev, &Stream::next, &Stream::generation);
}

// Slot 3 in generation 2 gives 3 + 1 + 1024 = 1028; fxStreamKill recovers 1027 % 512 = 3 and 1027
// / 512 = 2. The + 1 keeps every id above 0.
int idOf(int i) { return i + 1 + kStreams * gStreams[i].generation; }

// Moves the first free record to the front of the busy list, or gives -1 when the module is not
// ready or no record is free. The other fields still hold the defaults end left, so a starter sets
// only what it needs.
int take(Kind kind) {
  if (!gStreamsReady || !fxBuilderReady()) return -1;
  const int i = gStreams[kFreeHead].next;
  if (i == kFreeTail) return -1;
  baseUnpoisonRecord(&gStreams[i]);
  fxIndexListRemove(gStreams, i);
  fxIndexListInsertAfter(gStreams, kBusyHead, i);
  gStreams[i].kind = kind;
  return i;
}

float largestSize(const FXSTREAMLOOK& l) {
  return std::max(std::max(l.size[0], l.size[1]), std::max(l.size[2], l.size[3]));
}

// True when sprites of the stream's largest size at that point would be under a quarter pixel.
bool subPixel(const FXSTREAMLOOK& l, const FLOAT64VECTOR& p) {
  // Bit 0x800 exempts a look from the size test, so its stream runs at any distance.
  if (l.flags & 0x800u) return false;
  piVECTOR render;
  fxWorldToRender(&render, &p);
  const float d = std::sqrt(fxDistanceSqToCamera(&render));
  const int width = std::max(1, piGetScreenWidth());
  // The field of view in radians over the width is the angle of one pixel, and times d the length
  // it covers there. At 90 degrees, 1920 pixels and d = 1000 that is about 0.82, so sizes below
  // about 0.2 fail.
  return d * (piGetFieldOfView() * 3.1415927f / 180.0f / float(width)) * 0.25f > largestSize(l);
}

void addSprite(const FLOAT64VECTOR& p, const float* velocity, const FXSTREAMLOOK& l, const int times[4],
               const float rotation[3], uint32_t flags) {
  fxAddSprite(&p, velocity, l.drag, l.alpha[0], l.alpha[1], l.alpha[2], l.alpha[3], l.size[0], l.size[1],
              l.size[2], l.size[3], times[0], times[1], times[2], times[3], l.cell, rotation, flags, nullptr);
}

// The object wins over the round when both are set; with neither there is nothing to follow and
// stepTrail ends the trail.
bool trailSource(const Stream& s, FLOAT64VECTOR* out) {
  if (s.object) {
    fxLocalToWorld(s.offset, &s.object->matrix, out);
    return true;
  }
  if (s.body) {
    double p[3], v[3];
    fxRoundMotion(s.body, p, v);
    *out = FLOAT64VECTOR{p[0], p[1], p[2]};
    return true;
  }
  return false;
}

// One frame of a trail; false ends it.
bool stepTrail(Stream& s) {
  FLOAT64VECTOR src;
  if (!trailSource(s, &src)) return false;
  const int now = gameloopTime;
  // Too small to see ends a trail for good: it does not resume when the camera comes closer.
  if (subPixel(s.look, src)) {
    s.lastPoint = src;
    s.lastEmission = now;
    return false;
  }
  double delta[3] = {src.x - s.lastPoint.x, src.y - s.lastPoint.y, src.z - s.lastPoint.z};
  double D = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2]);
  // A source at rest has no direction, so delta is cleared and D becomes a nominal 1. With a
  // spacing of 0.25 that still gives k = 4 and two sprites a frame at the same spot; with a
  // spacing of 0.5 it gives none.
  if (D < 0.01) {
    D = 1.0;
    delta[0] = delta[1] = delta[2] = 0.0;
  }
  if (s.spacing == 0.0f) return false;
  const uint32_t k = trunc32(D / s.spacing);
  // Two spacings are held back because the loop places each sprite about one spacing ahead of q.
  // With D = 10 and spacing 2, k is 5 and count 3: q stops at 6 and the sprites lie near 4, 6 and
  // 8, short of the source. Testing k < 2 first keeps the unsigned subtraction from wrapping.
  const int count = k < 2 ? 0 : int(std::min<uint32_t>(k - 2, 1000000u));
  // More than 100 sprites in one frame counts as a jump: the trail restarts at the new point and
  // leaves the gap empty.
  if (count > 100) {
    s.lastPoint = src;
    s.lastEmission = now;
    return true;
  }
  const FXSTREAMLOOK& l = s.look;
  // A source that has laid nothing for longer than idleInterval gets single sprites at its own
  // position. The first such frame only starts the timer, so the first sprite follows more than
  // one further interval later.
  if (count == 0 && s.idleInterval > 1 && now - s.lastActivity > s.idleInterval && D < 3.0 * s.spacing) {
    if (s.idleTimer == 0) s.idleTimer = now;
    if (now - s.idleTimer > s.idleInterval) {
      const int times[4] = {s.idleTimer, s.idleTimer + l.t1, s.idleTimer + l.t2, s.idleTimer + l.t3};
      const float rotation[3] = {kTwoPi * r(), jitter1() * l.spin, 0.0f};
      // Bit 0x80 marks sprites that carry a velocity; this one has none, so the bit is cleared.
      addSprite(src, nullptr, l, times, rotation, l.flags & ~0x80u);
      s.idleTimer = now;
    }
  }
  // Spreads the time since the last emission evenly over the new sprites, so their age falls along
  // the path instead of all being born in this frame.
  const double step = count ? double(now - s.lastEmission) / count : 0.0;
  double u[3] = {0, 0, 0};
  if (D > 0.00001)
    for (int c = 0; c < 3; ++c) u[c] = delta[c] / D;
  FLOAT64VECTOR q = s.lastPoint;
  double birth = s.lastEmission;
  for (int n = 0; n < count; ++n) {
    q.x += u[0] * s.spacing;
    q.y += u[1] * s.spacing;
    q.z += u[2] * s.spacing;
    const double f = jitter1() * l.spread + 1.0;
    float j[3] = {jitter1(), jitter1(), jitter1()};
    mathNormalizeFast(j);
    // Spread shifts the sprite along the path, by up to 30% of a spacing at 0.3; jitter then moves
    // it half its value in a random direction.
    const FLOAT64VECTOR p{q.x + u[0] * s.spacing * f + j[0] * 0.5 * s.jitter,
                          q.y + u[1] * s.spacing * f + j[1] * 0.5 * s.jitter,
                          q.z + u[2] * s.spacing * f + j[2] * 0.5 * s.jitter};
    const float rotation[3] = {kTwoPi * r(), jitter1() * l.spin, 0.0f};
    const double g = jitter1() * l.spread + 1.0;
    const float velocity[3] = {float(2.0 * s.spacing * u[0]), float(2.0 * s.spacing * u[1]),
                               float(2.0 * s.spacing * u[2])};
    const int b = int(birth);
    const int times[4] = {b, b + int(std::lround(l.t1 * g)), b + int(std::lround(l.t2 * g)),
                          b + int(std::lround(l.t3 * g))};
    addSprite(p, (l.flags & 0x80u) ? velocity : nullptr, l, times, rotation, l.flags);
    birth += step;
    s.lastActivity = now;
  }
  // Keeps the last laid point, not the source, so the leftover distance counts next frame and the
  // spacing stays even across frames. With count 0 neither point nor time moves, and both gaps
  // grow until a sprite is due.
  s.lastPoint = q;
  s.lastEmission = int(birth);
  return true;
}

// One frame of a jet; it pauses rather than ends.
bool stepJet(Stream& s) {
  const int now = gameloopTime;
  // Sprites due since nextEmission: at 30 a second, 100 ms give 3, and each then advances
  // nextEmission by 33 ms.
  const uint32_t k = trunc32(double(now - s.nextEmission) * s.rate / 1000.0);
  // A backlog above 100 is dropped, not emitted in one burst.
  if (k > 100) {
    s.nextEmission = now;
    return true;
  }
  if (k == 0) {
    s.lastStep = now;
    return true;
  }
  const OBDOF* dof = static_cast<const OBDOF*>(s.dofNode->dof);
  // The joint's origin and axes are those of its local frame.
  const float joint[3] = {dof->fromLocal.e[12], dof->fromLocal.e[13], dof->fromLocal.e[14]};
  FLOAT64VECTOR point;
  fxLocalToWorld(joint, &s.dofNode->matrix, &point);
  const FXSTREAMLOOK& l = s.look;
  // Moving nextEmission along while unseen prevents a burst when the jet becomes visible again.
  if (subPixel(l, point)) {
    s.nextEmission = s.lastStep = now;
    return true;
  }
  for (uint32_t n = 0; n < k; ++n) {
    // The product of two random factors crowds sprites towards the axis: for r() within 0..1 and a
    // cone of 10 the tilt reaches at most 16 degrees but is usually far less. The second angle
    // turns the tilt to any side.
    const float angles[3] = {s.cone * 1.6f * r() * r() * 3.1415927f / 180.0f, jitter1() * 3.1415927f, 0.0f};
    float cone[16];
    mathEulerToMatrix(cone, 0, angles);
    const WorldPosition_m out{0.0, s.speed, 0.0};
    WorldPosition_m a, b, c;
    // The order matters: the tilt is applied about the local y axis first, then the joint's frame,
    // then the carrier's matrix turns the result into the world.
    mathRotateWorldPos(&a, &out, cone);
    mathRotateWorldPos(&b, &a, dof->fromLocal.e);
    mathRotateWorldPos(&c, &b, s.carrier->matrix.e);
    float v[3] = {float(c.x), float(c.y), -float(c.z)};
    const float rotation[3] = {kTwoPi * r(), jitter1() * l.spin, 0.0f};
    const double dt = double(now - s.nextEmission) / 1000.0;
    int times[4] = {s.nextEmission, s.nextEmission + l.t1, s.nextEmission + l.t2, s.nextEmission + l.t3};
    if (l.spread > 0.0001f) {
      // Speed and lifetime get separate random factors; the birth time stays unscaled so the
      // emission rhythm holds.
      const float f = jitter1() * l.spread + 1.0f;
      for (float& x : v) x *= f;
      const float g = jitter1() * l.spread + 1.0f;
      times[1] = s.nextEmission + int(std::lround(l.t1 * g));
      times[2] = s.nextEmission + int(std::lround(l.t2 * g));
      times[3] = s.nextEmission + int(std::lround(l.t3 * g));
    }
    const FLOAT64VECTOR p{point.x - dt * v[0], point.y - dt * v[1], point.z - dt * v[2]};
    addSprite(p, v, l, times, rotation, l.flags);
    // At least a millisecond: above 1000 a second the emission time would never advance.
    s.nextEmission += std::max(1, int(trunc32(1000.0 / s.rate)));
  }
  s.lastStep = now;
  return true;
}

// Takes a trail behind an object's point or a round; 1 and the id, or 0 when none is free.
int startTrail(int* id, OBJECT* object, const float offset[3], weapAmmo* body, const FXSTREAMLOOK* look,
               float spacing, float jitter, float idleSeconds) {
  const int i = take(Kind::trail);
  if (i < 0) return 0;
  Stream& s = gStreams[i];
  s.object = object;
  s.body = body;
  // A round passes no offset, and the field keeps its zeros.
  if (offset) std::memcpy(s.offset, offset, sizeof s.offset);
  s.look = *look;
  s.spacing = spacing;
  s.jitter = jitter;
  s.idleInterval = int(trunc32(1000.0 * idleSeconds + 0.5));
  s.lastEmission = gameloopTime;
  // Without this the first step would measure its path from the world origin.
  trailSource(s, &s.lastPoint);
  if (id) *id = idOf(i);
  return 1;
}

}  // namespace

// Takes a record without handing out an id, so the caller cannot end it by fxStreamKill; false
// when no record is free.
bool fxStreamTakeMarker(const FLOAT64VECTOR& position) {
  const int i = take(Kind::none);
  if (i < 0) return false;
  gStreams[i].lastPoint = position;
  gStreams[i].lastEmission = gameloopTime;
  return true;
}

int fxBuilderInit() {
  baseUnpoisonRecords(gStreams, kStreams);
  gStreams[kFreeHead] = Stream{};
  gStreams[kFreeTail] = Stream{};
  gStreams[kBusyHead] = Stream{};
  gStreams[kBusyTail] = Stream{};
  gStreams[kFreeHead].next = kFreeTail;
  gStreams[kFreeTail].prev = kFreeHead;
  gStreams[kBusyHead].next = kBusyTail;
  gStreams[kBusyTail].prev = kBusyHead;
  for (int i = 0; i < kStreams; ++i) {
    // The sentinels were just relinked, so a link left from an earlier run must not be followed
    // when end unlinks the record.
    gStreams[i].prev = -1;
    end(i);
    gStreams[i].generation = 0;
  }
  gStreamsReady = true;
  return 1;
}

int fxStreamTrailOnObject(int* id, OBJECT* object, const float offset[3], const FXSTREAMLOOK* look, float spacing,
                          float jitter, float idleSeconds) {
  if (!object || !offset || !look) return 0;
  // The stream stores the resolved object, and that is the pointer fxStreamKillByObject compares.
  OBJECT* followed = fxResolveObject(object);
  if (!followed) return 0;
  followed->flags2 |= FX_OBJECT_FOLLOWED;
  return startTrail(id, followed, offset, nullptr, look, spacing, jitter, idleSeconds);
}

int fxStreamTrailOnBody(int* id, weapAmmo* body, const FXSTREAMLOOK* look, float spacing, float jitter,
                        float idleSeconds) {
  if (!body || !look) return 0;
  return startTrail(id, nullptr, nullptr, body, look, spacing, jitter, idleSeconds);
}

int fxStreamAttach(int* id, OBJECT* dofNode, OBJECT* carrier, float speed, const FXSTREAMLOOK* look, float rate,
                   float coneDegrees) {
  // Written as a negated comparison so that a NaN rate is refused too; stepJet divides by the
  // rate.
  if (!dofNode || !carrier || !look || !dofNode->dof || !(dofNode->flags & OBJECT_DOF) || !(rate > 0.0f)) return 0;
  const int i = take(Kind::jet);
  if (i < 0) return 0;
  Stream& s = gStreams[i];
  s.carrier = fxResolveObject(carrier);
  // The record is already on the busy list here, so it must go back through end.
  if (!s.carrier) {
    end(i);
    return 0;
  }
  s.dofNode = dofNode;
  dofNode->flags2 |= FX_OBJECT_FOLLOWED;
  s.carrier->flags2 |= FX_OBJECT_FOLLOWED;
  s.speed = speed;
  s.look = *look;
  s.rate = rate;
  s.cone = coneDegrees;
  s.nextEmission = s.lastStep = gameloopTime;
  if (id) *id = idOf(i);
  return 1;
}

int fxStreamUpdateAll() {
  if (!gStreamsReady) return 1;
  for (int i = gStreams[kBusyHead].next; i != kBusyTail;) {
    // Read before end, which relinks the record into the free list and would lead the walk there.
    const int next = gStreams[i].next;
    Stream& s = gStreams[i];
    const bool keep = s.kind == Kind::trail ? stepTrail(s) : s.kind == Kind::jet ? stepJet(s) : false;
    if (!keep) end(i);
    i = next;
  }
  return 1;
}

int fxStreamKill(int id) {
  if (!gStreamsReady || id < 1) return 1;
  const int i = (id - 1) % kStreams;
  // An id of an earlier generation names a stream that has already ended.
  if (gStreams[i].generation == (id - 1) / kStreams) end(i);
  return 1;
}

// Streams keep plain pointers that are used every frame, so this must run before an object they
// follow is destroyed. A jet ends when either its node or its carrier matches.
int fxStreamKillByObject(OBJECT* object) {
  if (!gStreamsReady || !object) return 1;
  for (int i = gStreams[kBusyHead].next; i != kBusyTail;) {
    const int next = gStreams[i].next;
    const Stream& s = gStreams[i];
    if ((s.kind == Kind::trail && s.object == object) ||
        (s.kind == Kind::jet && (s.dofNode == object || s.carrier == object)))
      end(i);
    i = next;
  }
  return 1;
}

// Rounds need the same call before their record is released or reused, or the trail would go on
// reading it.
int fxStreamKillByBody(const weapAmmo* round) {
  if (!gStreamsReady || !round) return 1;
  for (int i = gStreams[kBusyHead].next; i != kBusyTail;) {
    const int next = gStreams[i].next;
    if (gStreams[i].kind == Kind::trail && gStreams[i].body == round) end(i);
    i = next;
  }
  return 1;
}

int fxStreamKillAll() {
  if (!gStreamsReady) return 1;
  while (gStreams[kBusyHead].next != kBusyTail) end(gStreams[kBusyHead].next);
  return 1;
}

// Walks the busy list, so markers count until the next update ends them.
int fxStreamCount() {
  int n = 0;
  if (gStreamsReady)
    for (int i = gStreams[kBusyHead].next; i != kBusyTail; i = gStreams[i].next) ++n;
  return n;
}
