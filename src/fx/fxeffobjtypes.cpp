// The emitting effect-object types: moving smoke (2) and fire (4) trails that leave a puff per
// spacing of distance, and stationary fire (7) and smoke (8) emitters that puff at a rate. Each puff
// is a quad filled from the object's own keys.
#include <cmath>
#include <cstdlib>

#include "app/core/frameclock.h"
#include "app/core/mathutil.h"
#include "fx/fxeffobj.h"
#include "fx/fxquad.h"
#include "fx/fxinternal.h"

using namespace fxlocal;

namespace {

constexpr uint32_t kOwnCell = 0x800, kRandomSpin = 0x10000, kJitter = 0x200000;
constexpr int kMaxTimedPuffs = 64;

void squareCorners(FXOBJECT* o) {
  const float h = o->extent * 0.5f;
  const float c[4][3] = {{-h, -h, 0}, {-h, h, 0}, {h, h, 0}, {h, -h, 0}};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 3; ++i) o->corners[k][i] = c[k][i];
}

// Fills and starts one quad from the object; false when no quad can be had.
bool emitQuad(FXOBJECT* o, int cell, uint32_t extraFlags, bool spark, float offset) {
  const int q = fxQuadAlloc();
  if (q < 0) return false;
  fxQuadSetAtlasIndex(q, cell);
  if (spark) {
    fxQuadSetFlags(q, kAdditive | kDrag);
    fxQuadSetDrag(q, 8.0f);
  }
  fxQuadSetFlags(q, o->flags | extraFlags);
  if (spark) fxQuadClearFlags(q, kTurns);
  fxQuadSetPosition(q, o->position.x, o->position.y, o->position.z);
  fxQuadSetExtent(q, o->extent);
  fxQuadSetSize(q, o->size);
  if (!spark) fxQuadSetDrag(q, o->drag);
  // Coming after the first atlas call, this replaces the random cell; in firePuff it applies to
  // both the flame and the glow quad.
  if (o->flags & kOwnCell) fxQuadSetAtlasIndex(q, o->atlasIndex);
  const float(*v)[3] = o->velocityKeys;
  fxQuadSetVelocityKey0(q, v[0][0], v[0][1], v[0][2]);
  fxQuadSetVelocityKey1(q, v[1][0], v[1][1], v[1][2]);
  fxQuadSetVelocityKey2(q, v[2][0], v[2][1], v[2][2]);
  fxQuadSetVelocityKey3(q, v[3][0], v[3][1], v[3][2]);
  float vel[3] = {o->emitVelocity[0], o->emitVelocity[1], o->emitVelocity[2]};
  if (o->flags & kJitter) {
    vel[0] += (2.0f * mathRandUnit() - 1.0f) * o->velocitySpread;
    vel[1] += (2.0f * mathRandUnit() - 1.0f) * o->velocitySpread;
    vel[2] += mathRandUnit() * o->velocitySpread;
  }
  fxQuadSetVelocity(q, vel[0], vel[1], vel[2]);
  fxQuadSetSizeKeys(q, o->sizeKeys[0], o->sizeKeys[1], o->sizeKeys[2], o->sizeKeys[3]);
  const float(*c)[4] = o->colourKeys;
  fxQuadSetColor(q, c[0][0], c[0][1], c[0][2]);
  if (spark) {
    fxQuadSetColorKey1(q, 1, 1, 1);
    fxQuadSetColorKey2(q, 1, 1, 1);
    fxQuadSetColorKey3(q, 1, 1, 1);
  } else {
    fxQuadSetColorKey1(q, c[1][0], c[1][1], c[1][2]);
    fxQuadSetColorKey2(q, c[2][0], c[2][1], c[2][2]);
    fxQuadSetColorKey3(q, c[3][0], c[3][1], c[3][2]);
  }
  fxQuadSetAlphaKeys(q, c[0][3], c[1][3], c[2][3], c[3][3]);
  const float* d = o->quadKeyDurations;
  // The durations add up to absolute key times, and a negative offset backdates the puff as if it
  // had left earlier. With now 1000, durations 0, 100, 200, 300 and offset -50 the keys fall at
  // 950, 1050, 1250 and 1550.
  const float t0 = now() + d[0] + offset;
  fxQuadSetKeyTime0(q, t0);
  fxQuadSetKeyTime1(q, t0 + d[1]);
  fxQuadSetKeyTime2(q, t0 + d[1] + d[2]);
  fxQuadSetKeyTime3(q, t0 + d[1] + d[2] + d[3]);
  if (o->flags & kRandomSpin) {
    // spin[2] is a limit in degrees, turned into radians with a random sign and share; the later
    // keys take a half, a quarter and none of it, so the spin runs down.
    const float s = (2.0f * mathRandUnit() - 1.0f) * (float(M_PI) / 180.0f) * o->spin[2];
    fxQuadSetRotationKey0(q, 0, 0, s);
    fxQuadSetRotationKey1(q, 0, 0, s / 2);
    fxQuadSetRotationKey2(q, 0, 0, s / 4);
    fxQuadSetRotationKey3(q, 0, 0, 0);
  } else if (o->flags & kTurns) {
    fxQuadSetRotation(q, 0, 0, (2.0f * mathRandUnit() - 1.0f) * (float(M_PI) / 180.0f) * o->spin[2]);
  }
  fxQuadStart(q);
  // Both emit loops read elapsed before their first puff, so moving the clock here does not
  // shorten the offsets of the puffs that follow.
  o->lastEmission = now();
  return true;
}

bool smokePuff(FXOBJECT* o, float offset) { return emitQuad(o, fxRandomSmokeCell(), 0, false, offset); }

bool firePuff(FXOBJECT* o, float offset) {
  // About one puff in ten of a non-additive object becomes a spark, which starts in the object's
  // first colour, turns white at the later keys and takes a drag of 8 in place of the object's
  // own.
  const bool spark = !(o->flags & kAdditive) && std::abs(std::rand() % 10) == 4;
  if (!emitQuad(o, fxRandomFireCell(), 0, spark, offset)) return false;
  return emitQuad(o, fxRandomGlowCell(), kAdditive, false, offset);
}

// Owes elapsed times rate puffs and spreads them back over the elapsed time: 100 ms at a rate of
// 20 gives 2 puffs, dated now and 50 ms ago. When the count rounds to 0 lastEmission stays, so
// slow rates still add up over frames.
void emitByTime(FXOBJECT* o, bool (*puff)(FXOBJECT*, float), bool honourInterval) {
  const float elapsed = now() - o->lastEmission;
  if (honourInterval && o->emitInterval > elapsed) return;
  const float wanted = elapsed * o->emitRate / 1000.0f;
  if (!std::isfinite(wanted)) return;
  const long count = std::lrint(std::max(0.0f, std::min(wanted, float(kMaxTimedPuffs + 1))));
  // A backlog, such as after a long hidden spell, is dropped and the clock restarted: 10 s at a
  // rate of 20 owes 200 puffs and gives none.
  if (count > kMaxTimedPuffs) {
    o->lastEmission = now();
    return;
  }
  for (long k = 0; k < count; ++k)
    if (!puff(o, -float(k) * elapsed / float(count))) return;
}

// Distance trails are capped per pass too, so a teleported object cannot flood the quad pool.
constexpr long kMaxTrailPuffs = 4096;

void emitByDistance(FXOBJECT* o, bool (*puff)(FXOBJECT*, float)) {
  const float elapsed = now() - o->lastEmission;
  if (o->emitInterval > elapsed) return;
  const FLOAT64VECTOR here = o->position, back = o->previousPosition;
  const double D[3] = {back.x - here.x, back.y - here.y, back.z - here.z};
  const double L = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
  if (!(L >= 0.00001) || !std::isfinite(L)) return;
  // Any movement that gets here leaves at least one puff, and a spacing of 0 makes the quotient
  // infinite, which the minimum brings down to the cap.
  const long count = std::max(1L, std::lrint(std::min(L / double(o->emitSpacing), double(kMaxTrailPuffs))));
  for (long k = 0; k < count; ++k) {
    const double f = double(k) / double(count);
    // emitQuad reads the position from the object, so it is moved along the path for one puff and
    // then put back. Moving 10 with a spacing of 2 gives 5 puffs, at 0, 0.2, 0.4, 0.6 and 0.8 of
    // the way back.
    o->position = FLOAT64VECTOR{here.x + f * D[0], here.y + f * D[1], here.z + f * D[2]};
    const bool ok = puff(o, -float(k) * elapsed / float(count));
    o->position = here;
    if (!ok) return;
  }
}

void groundPoint(FXOBJECT* o) { fxGroundPoint(&o->renderPosition, &o->groundPoint); }

bool skipsDrawing(const FXOBJECT* o) { return o->attached && (o->attached->flags & OBJECT_SKIPDRAWING); }

int startTrail(FXOBJECT* o, bool alwaysGround) {
  squareCorners(o);
  // The render position has to be set first because groundPoint searches down from it.
  fxWorldToRender(&o->renderPosition, &o->position);
  if (alwaysGround || (o->flags & kGroundEnd)) groundPoint(o);
  o->lastEmission = now();
  return 1;
}
int startSmokeTrail(FXOBJECT* o) { return startTrail(o, false); }
int startFireTrail(FXOBJECT* o) { return startTrail(o, true); }
int startFireEmitter(FXOBJECT* o) {
  o->flags |= kStill;
  fxWorldToRender(&o->renderPosition, &o->position);
  squareCorners(o);
  o->lastEmission = now();
  return 1;
}
int startSmokeEmitter(FXOBJECT* o) {
  o->flags |= kStill;
  return startTrail(o, false);
}

// The shared update of types 2, 4 and 8: paused with a hidden attached object, ended below the
// ground, else moved and emitting.
void updateEmitting(FXOBJECT* o, void (*emit)(FXOBJECT*)) {
  if (now() < o->keyTimes[0]) return;
  if (skipsDrawing(o)) {
    fxObjMove(o);
    return;
  }
  // The test uses the position before this frame's move and needs the ground point, which
  // startTrail looks up when kGroundEnd is set.
  if ((o->flags & kGroundEnd) && o->active == 1 && o->position.z < o->groundPoint.z) {
    o->active = 0;
    return;
  }
  fxObjMove(o);
  emit(o);
}
void updateSmokeTrail(FXOBJECT* o) {
  updateEmitting(o, [](FXOBJECT* x) { emitByDistance(x, smokePuff); });
}
void updateFireTrail(FXOBJECT* o) {
  updateEmitting(o, [](FXOBJECT* x) { emitByDistance(x, firePuff); });
}
void updateSmokeEmitter(FXOBJECT* o) {
  updateEmitting(o, [](FXOBJECT* x) { emitByTime(x, smokePuff, true); });
}
void updateFireEmitter(FXOBJECT* o) {
  // Unlike the shared update this one does not test the ground, matching startFireEmitter, which
  // looks up no ground point, and it ignores emitInterval.
  if (now() < o->keyTimes[0]) return;
  fxObjMove(o);
  if (!skipsDrawing(o)) emitByTime(o, firePuff, false);
}

}  // namespace

void fxObjRegisterEmittingTypes() {
  fxObjRegisterType(2, startSmokeTrail, updateSmokeTrail, nullptr);
  fxObjRegisterType(4, startFireTrail, updateFireTrail, nullptr);
  fxObjRegisterType(7, startFireEmitter, updateFireEmitter, nullptr);
  fxObjRegisterType(8, startSmokeEmitter, updateSmokeEmitter, nullptr);
}
