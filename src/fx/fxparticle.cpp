// Effect instances and their emitters, and the particle manager: bursts, the per-frame motion
// step, culling and depth sort, and the batched draw interleaved with the sorted world pass.
#include "fx/fxparticle.h"
#include "base/poison.h"
#include "fx/fxinternal.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/core/frameclock.h"
#include "app/core/mathutil.h"
#include "base/fastroot.h"
#include "fx/fx.h"
#include "fx/fxattach.h"
#include "fx/fxquad.h"
#include "fx/fxsimulation.h"

// Starts named effects, steps their emitters and particles once a frame, and draws the visible
// particles as batched quads. A start looks the effect up by name; its parts then add emitters to
// gRunning under one instance id, burst particles at once, or start further effects.
// fxEffectsUpdate runs the emitters, which burst through fxSpawnParticles, then retires finished
// instances, and last has ParticleManager::update move, cull and sort particles into visible.
// Drawing walks visible from far to near with a cursor the caller keeps, so it belongs after that
// step. Ended emitters and particles return to pools and are poisoned there, so a pointer to one
// must not outlive it.
ParticleManager gParticles;

using namespace fxlocal;

namespace {

// Caps the bursts one part of an emitter makes in a single step, so a long frame or a big jump in
// position cannot flood the particle pool.
constexpr int kMaxPassBursts = 128;
// "use" names may name effects that use others again; deeper chains are cut off.
constexpr int kMaxUseDepth = 8;
// Counts the parts of effects reached through "use" as well, since the whole recursion draws on
// one SpawnBudget.
constexpr int kMaxPartsPerSpawn = 256;

// Keyed by instance id, with several emitters under one id. The emitter is owned by whichever of
// gRunning and gEmitterPool holds it.
std::multimap<int32_t, EMITTER*> gRunning;
std::deque<EMITTER*> gEmitterPool;
// Incremented before use, so ids begin at 2 and 0 stays free to mean that no emitter instance was
// made.
int32_t gInstanceId = 1;
int32_t gParticleId = 1;

int nowTick() { return gameloopTime; }

// Key times of hostile definitions stay within the clock's range.
int32_t clampTime(int64_t t) { return int32_t(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX)); }

// Divides by 2^31. Where RAND_MAX is 2^31-1, the highest draws round up in float and give exactly
// 1, so callers must accept both ends of 0..1.
float random01() { return float(std::rand()) / 2147483648.0f; }

// A count from a part's numbers: fixed, or drawn from the first two as an inclusive range.
int drawCount(const FX* part) {
  if (part->numbers.empty()) return 0;
  if (part->numbers.size() == 1) return part->numbers[0];
  // With numbers {3, 5}, lo is 3 and span is 3, so the remainder 0..2 gives 3, 4 or 5. The span is
  // 64-bit because the difference of two int32 values can overflow. A reversed pair such as {5, 3}
  // has span -1 and yields 5 without using up a random number.
  const int64_t lo = part->numbers[0], span = int64_t(part->numbers[1]) - lo + 1;
  if (span <= 0) return int(lo);
  return int(lo + std::rand() % span);
}

// Whether a part can burst particles: the loader refuses particle parts without these, and emitter
// parts named as particle sources carry none of them.
bool burstable(const FX* part) {
  return part && !part->numbers.empty() && !part->textures.empty() && part->alphas.size() >= 2 &&
         part->sizes.size() >= 2;
}

// Bursts of a burstable part that find every particle taken: each draws its count, as a burst
// does before it looks for room, so the random sequence goes on as it would have.
void drawUnplacedBursts(const FX* part, long bursts) {
  for (long k = 0; k < bursts; ++k) drawCount(part);
}

float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void cross3(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// A random direction around d: anywhere when degrees is below 1, else within that cone.
void randomDirection(const float d[3], int degrees, float out[3]) {
  // Each component falls in -1..1, and the normalisation at the end turns the result into a
  // direction.
  if (degrees < 1) {
    for (int k = 0; k < 3; ++k) out[k] = 2.0f * random01() - 1.0f;
  } else {
    // c scales the whole vector and cancels out when it is normalised, yet the draw still advances
    // the random sequence.
    const float c = random01();
    const float phi = random01() * 4.0f * float(M_PI);
    // Sideways offset per unit of d, from half the cone angle in radians. For 60 degrees it
    // reaches 60 * 0.017453 * 0.5 = 0.52, a tilt of about 28 degrees.
    const float t = float(degrees) * 0.017453f * 0.5f * random01();
    float h[3] = {1, 0, 0};
    // The helper axis must not be parallel to d, or subtracting its share along d would leave
    // almost nothing to normalise. When d lies nearly along x, y is used instead.
    if (std::fabs(d[0]) > 0.999f) h[0] = 0, h[1] = 1;
    const float hd = dot3(h, d);
    float p[3] = {h[0] - hd * d[0], h[1] - hd * d[1], h[2] - hd * d[2]};
    mathNormalize(p);
    float q[3];
    cross3(d, p, q);
    for (int k = 0; k < 3; ++k)
      out[k] = c * d[k] + c * t * std::cos(phi) * p[k] + c * t * std::sin(phi) * q[k];
  }
  // A zero vector, possible when c is drawn as 0, is left as it is because it has no direction to
  // normalise.
  if (dot3(out, out) > 0.0f) mathNormalizeFast(out);
}

void worldToRender(const FLOAT64VECTOR& w, float out[3]) {
  piVECTOR r{0, 0, 0};
  fxWorldToRender(&r, &w);
  out[0] = r.x, out[1] = r.y, out[2] = r.z;
}

const FXATTACHPOINT* attachPoint(OBJECT* object) { return fxAttachPointOf(object); }

// The variance steps shared by emitters and particles: the next one of a burst is slower by the
// part's velreduction, and this one's position is shifted within its posvariance box.
void slowAndShift(const FX* part, float base[3], FLOAT64VECTOR* position) {
  // Scales the caller's base after the current item has taken its velocity, so the first keeps
  // full speed. With velreduction 0.5 and speed 8 the items get 8, 4, 2 and so on.
  if (part->varianceFlags & FXV_VELREDUCTION)
    for (int k = 0; k < 3; ++k) base[k] *= part->velreduction;
  if (part->varianceFlags & FXV_POSVARIANCE) {
    const float* v = part->posvariance;
    position->x += v[0] + random01() * (v[3] - v[0]);
    position->y += v[1] + random01() * (v[4] - v[1]);
    position->z += v[2] + random01() * (v[5] - v[2]);
  }
}

// Reuses the emitter idle longest, or allocates one when the pool is empty. It may still hold its
// last run's values, so startEmitters has to set every field that matters.
EMITTER* takeEmitter() {
  if (gEmitterPool.empty()) return new EMITTER();
  EMITTER* e = gEmitterPool.front();
  gEmitterPool.pop_front();
  baseUnpoisonRecord(e);
  return e;
}

// What one top-level start may still use; the effects it names through "use" share it.
struct SpawnBudget {
  int parts = kMaxPartsPerSpawn;
  int emitters = FX_MAX_EMITTERS_PER_SPAWN;
  bool refused = false;  // an emitter was not started for want of room
};

void startEmitters(const FX* part, const FLOAT64VECTOR& position, const piVECTOR& direction, OBJECT* object,
                   weapAmmo* body, int duration, int32_t id, uint32_t extraFlags, SpawnBudget* budget) {
  // Set before the count is drawn, so the object is marked even if no emitter results.
  if (object) object->flags2 |= FX_OBJECT_FOLLOWED;
  const int count = drawCount(part);
  float dir[3] = {direction.x, direction.y, direction.z};
  float base[3] = {part->speed * dir[0], part->speed * dir[1], part->speed * dir[2]};
  // What every emitter of the part emits: the parts of each effect its "attach" list names
  // (names not found are skipped).
  std::vector<FX*> attached;
  // Looked up once per part and shared by all its emitters. The FX pointers are borrowed from the
  // effect table.
  if (count > 0)
    for (const std::string& name : part->attaches)
      if (const EFFECT* fx = fxFindEffect(name.c_str()))
        attached.insert(attached.end(), fx->parts.begin(), fx->parts.end());
  for (int i = 0; i < count; ++i) {
    // Checked before taking an emitter, so a refusal leaves pool and map untouched. Either limit
    // stops the rest of this part, and refused makes spawn log it.
    if (budget->emitters <= 0 || gRunning.size() >= FX_MAX_RUNNING_EMITTERS) {
      budget->refused = true;
      break;
    }
    --budget->emitters;
    EMITTER* e = takeEmitter();
    e->object = nullptr;
    e->body = nullptr;
    e->finished = false;
    e->emitterFlags = 0;
    e->particleFlags = 0;
    e->parts.clear();
    e->separation = 0.1f;
    e->object = object;
    e->body = body;
    e->parts.assign(attached.begin(), attached.end());
    e->particleFlags = part->particleFlags;
    e->emitterFlags = part->emitterFlags | extraFlags;
    e->id = id;
    // A duration of 0 falls back to the part's own lifetime, while -1 passes through and makes the
    // emitter run without a time limit.
    e->duration = duration != 0 ? duration : part->lifetime;
    e->rate = part->numpersec;
    e->position = position;
    // emissionPoint trails position: it marks where the last bursts ended, and the distance
    // between the two decides how many bursts a moving emitter owes.
    e->emissionPoint = position;
    e->gravity = part->gravity;
    e->drag = part->drag;
    e->start = e->lastUpdate = e->lastEmission = nowTick();
    std::copy(base, base + 3, e->velocity);
    e->separation = part->separation;
    if (part->varianceFlags & FXV_RANDOMDIRECTION) {
      float d[3];
      randomDirection(dir, part->randomdirection, d);
      for (int k = 0; k < 3; ++k) base[k] = part->speed * d[k];
    }
    if (part->varianceFlags & FXV_VELVARIANCE) {
      const float* v = part->velvariance;
      for (int k = 0; k < 3; ++k) e->velocity[k] += v[k] + random01() * (v[k + 3] - v[k]);
    }
    slowAndShift(part, base, &e->position);
    e->update = fxEmitterUpdate;
    gRunning.emplace(id, e);
  }
}

// Starts the parts of a named effect; "use" parts start the named effects in turn, at most
// kMaxUseDepth deep and kMaxPartsPerSpawn parts in all for one top-level start (a file whose
// effects name each other several times would otherwise multiply without end).
int spawnParts(const char* name, const FLOAT64VECTOR* position, OBJECT* object, weapAmmo* body,
               const piVECTOR* direction, int duration, uint32_t extraFlags, int depth, SpawnBudget* budget) {
  const EFFECT* effect = fxFindEffect(name);
  if (!effect || !position || !direction || depth > kMaxUseDepth) return 0;
  int32_t id = 0;
  for (const FX* part : effect->parts) {
    if (budget->parts <= 0) break;
    --budget->parts;
    if (part->isEmitter) {
      // The id is taken at the first emitter part and shared by the later ones, so fxKillEffect
      // ends them together. An effect without emitter parts of its own returns 0.
      if (id == 0) id = ++gInstanceId;
      startEmitters(part, *position, *direction, object, body, duration, id, extraFlags, budget);
    } else if (part->uses.empty()) {
      fxSpawnParticles(part, position, direction, 1.0f, nowTick());
    } else {
      for (const std::string& use : part->uses) {
        if (budget->parts <= 0) break;
        // Used effects start at the given position with no object, body or extra flags, so they do
        // not follow anything. Their ids are dropped, which means killing the returned id leaves
        // them running until their own duration ends.
        spawnParts(use.c_str(), position, nullptr, nullptr, direction, duration, 0, depth + 1, budget);
      }
    }
  }
  return id;
}

int spawn(const char* name, const FLOAT64VECTOR* position, OBJECT* object, const piVECTOR* direction,
          int duration, uint32_t extraFlags, int depth, weapAmmo* body = nullptr) {
  SpawnBudget budget;
  const int id = spawnParts(name, position, object, body, direction, duration, extraFlags, depth, &budget);
  // The same line for every refused start of one effect: the log counts the repeats.
  if (budget.refused)
    std::fprintf(stderr, "fx: effect \"%.64s\" asks for more emitters than may run (%d a start, %zu at once); "
                 "the rest are not started\n", name, FX_MAX_EMITTERS_PER_SPAWN, FX_MAX_RUNNING_EMITTERS);
  return id;
}

FLOAT64VECTOR bodyPosition(const weapAmmo* body) {
  double p[3], v[3];
  fxRoundMotion(body, p, v);
  return FLOAT64VECTOR{p[0], p[1], p[2]};
}

}  // namespace

// ---- instances ---------------------------------------------------------------------------------

void fxEmittersFill(int count) {
  for (int i = 0; i < count; ++i) gEmitterPool.push_back(new EMITTER());
}

// Ids are gathered first because fxKillEffect erases from the map being walked. Killing moves each
// emitter into the pool, so the loop over the pool then frees them all. A repeated id finds
// nothing the second time.
void fxEmittersFree() {
  std::vector<int32_t> ids;
  for (auto& r : gRunning) ids.push_back(r.first);
  for (int32_t id : ids) fxKillEffect(id);
  for (EMITTER* e : gEmitterPool) {
    // The destructor reads the record, its parts vector included, so the poison must come off
    // before the delete.
    baseUnpoisonRecord(e);
    delete e;
  }
  gEmitterPool.clear();
}

void fxEffectsClear() {
  std::vector<int32_t> ids;
  for (auto& r : gRunning) ids.push_back(r.first);
  for (int32_t id : ids) fxKillEffect(id);
  for (auto& l : gParticles.live) {
    gParticles.pool.push_back(l.second);
    basePoisonRecord(l.second);
  }
  gParticles.live.clear();
  // visible holds plain pointers to the particles just pooled, so it has to be emptied with live.
  gParticles.visible.clear();
}

const std::multimap<int32_t, EMITTER*>& fxRunningEmitters() { return gRunning; }
int fxIdleEmitterCount() { return int(gEmitterPool.size()); }

int fxSpawnEffect(const char* name, const FLOAT64VECTOR* position, const piVECTOR* direction, int durationMs) {
  return spawn(name, position, nullptr, direction, durationMs, 0, 0);
}

// Without FXE_ONOBJECT, a trail emitter follows the object's centre, while a fountain stays where
// it was started.
int fxSpawnEffectAttached(const char* name, const FLOAT64VECTOR* position, OBJECT* object,
                          const piVECTOR* direction, int durationMs) {
  return spawn(name, position, object, direction, durationMs, 0, 0);
}

int fxSpawnEffectOnObject(const char* name, OBJECT* object, const piVECTOR* direction, int durationMs) {
  if (!fxFindEffect(name) || !object || !obIsObject(object)) return 0;
  const FXATTACHPOINT* point = attachPoint(object);
  if (!point) return 0;
  const FLOAT64VECTOR at = fxObjectPointToWorld(object, point->origin);
  // FXE_ONOBJECT has fxEmitterUpdate look up the attachment point again at each step, so the
  // effect follows it as the object moves.
  return spawn(name, &at, object, direction, durationMs, FXE_ONOBJECT, 0);
}

int fxSpawnEffectOnBody(const char* name, weapAmmo* body, const piVECTOR* direction, int durationMs) {
  if (!fxFindEffect(name) || !body) return 0;
  const FLOAT64VECTOR at = bodyPosition(body);
  // The attached object goes along with the body. The body decides the position, but the emitter
  // also ends with the object and pauses while the object is not drawn.
  return spawn(name, &at, fxRoundAttachedObject(body), direction, durationMs, 0, 0, body);
}

void fxKillEffectsOnBody(const weapAmmo* body) {
  if (!body) return;
  // Only marks the emitters, so the map stays intact for anyone iterating it. The next
  // fxEffectsUpdate skips their step, so the body is not read again, and removes their whole
  // instance.
  for (auto& r : gRunning)
    if (r.second->body == body) r.second->finished = true;
}

void fxKillEffect(int id) {
  auto it = gRunning.lower_bound(id);
  while (it != gRunning.end() && it->first == id) {
    gEmitterPool.push_back(it->second);
    basePoisonRecord(it->second);
    it = gRunning.erase(it);
  }
}

void fxEmitterUpdate(EMITTER* e) {
  const int t = nowTick();
  // Strictly greater, so an emitter with duration 500 still runs at age 500 and ends at the first
  // step after it.
  if (e->duration != -1 && t - e->start > e->duration) {
    e->finished = true;
    return;
  }
  // Must come before any read through the object, such as the flags test below.
  if (e->object && !obIsObject(e->object)) {
    e->finished = true;
    return;
  }
  const weapAmmo* body = static_cast<const weapAmmo*>(e->body);
  if (body && fxRoundFinished(body)) {
    e->finished = true;
    return;
  }
  if (e->object && (e->object->flags & OBJECT_SKIPDRAWING)) {
    // Moves the emission clock along while the object is hidden, so a fountain does not pay out
    // the hidden time as one large burst when it reappears.
    e->lastEmission = t;
    return;
  }
  const bool fountain = (e->emitterFlags & FXE_FOUNTAIN) != 0;
  // Fountains measure from the last emission because a step too short for a burst returns early
  // and its time has to carry over. At 20 per second and 16 ms frames the first step gives 0.32,
  // rounded to 0, and the second gives 0.64, rounded to one burst.
  float dt = float(t - (fountain ? e->lastEmission : e->lastUpdate)) / 1000.0f;
  // Keeps dt positive when the clock has not moved or has gone back.
  dt = std::max(dt, 1.17549e-38f);
  if (e->emitterFlags & FXE_GRAVITY) e->velocity[2] -= dt * e->gravity;
  if (e->emitterFlags & FXE_DRAG) {
    const float s = mathFastSqrt(dot3(e->velocity, e->velocity));
    const float k = s <= 0.00001f ? 0.0f : std::exp(-e->drag * dt);
    for (float& v : e->velocity) v *= k;
  }
  if (fountain) {
    if (body) {
      e->position = bodyPosition(body);
    } else if (e->emitterFlags & FXE_ONOBJECT) {
      const FXATTACHPOINT* point = attachPoint(e->object);
      if (!point) {
        e->finished = true;
        return;
      }
      e->position = fxObjectPointToWorld(e->object, point->origin);
    }
  } else if (body) {
    e->position = bodyPosition(body);
  } else if (e->object) {
    const float* local = e->object->centre;
    if (e->emitterFlags & FXE_ONOBJECT) {
      const FXATTACHPOINT* point = attachPoint(e->object);
      if (!point) {
        e->finished = true;
        return;
      }
      local = point->origin;
    }
    e->position = fxObjectPointToWorld(e->object, local);
  } else {
    e->position.x += dt * e->velocity[0];
    e->position.y += dt * e->velocity[1];
    // Velocity uses the render orientation, whose z runs opposite to world z, hence the minus here
    // and the negated D[2] further down.
    e->position.z -= dt * e->velocity[2];
  }
  // Travel since the last emission, taken in double because world coordinates are double. Its unit
  // vector u spaces the bursts along the path, and it stays zero if the emitter did not move.
  const double D[3] = {e->position.x - e->emissionPoint.x, e->position.y - e->emissionPoint.y,
                       e->position.z - e->emissionPoint.z};
  const double L = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
  double u[3] = {0, 0, 0};
  if (L > 0)
    for (int k = 0; k < 3; ++k) u[k] = D[k] / L;
  long n = 0;
  if (fountain) {
    const float bursts = float(e->rate) * dt;
    n = std::isfinite(bursts) ? std::lrint(std::clamp(bursts, 0.0f, float(kMaxPassBursts))) : 0;
    if (n == 0) return;
  }
  for (const FX* part : e->parts) {
    if (!fountain) {
      // A trail emits by distance, not by time. Travel of 0.32 with separation 0.1 gives 3.2, so
      // three bursts at offsets 0, 0.1 and 0.2 from emissionPoint. A separation of zero or less
      // gives none.
      double c = part->separation > 0 ? L / part->separation : 0.0;
      if (!(c >= 0.0)) c = 0.0;  // NaN from a runaway emitter
      n = std::lrint(std::min(c, double(kMaxPassBursts)));
      if (n <= 0) continue;
    }
    float w[3];
    const float speedSq = dot3(e->velocity, e->velocity);
    if (fountain && speedSq >= 0.5f) {
      std::copy(e->velocity, e->velocity + 3, w);
      const float s = mathFastSqrt(speedSq);
      if (s >= 1.0f)
        for (float& x : w) x *= s;
    } else {
      // Not normalised: fxSpawnParticles multiplies the part's speed by this vector, so a longer
      // move also throws particles faster.
      w[0] = float(D[0]), w[1] = float(D[1]), w[2] = float(-D[2]);
    }
    if ((e->emitterFlags & FXE_ONOBJECT) && (part->varianceFlags & FXV_OUTOFDIRECTION)) {
      if (const FXATTACHPOINT* point = attachPoint(e->object)) {
        // The length is taken before w is overwritten, so the attachment direction keeps the
        // strength of the motion, with 1 as the minimum for a source at rest.
        const float m = std::max(1.0f, mathFastSqrt(dot3(w, w)));
        fxAttachDirection(point, e->object, w);
        for (float& x : w) x *= m;
      }
    }
    // Applied last, so it wins over both the motion and the attachment direction.
    if (part->varianceFlags & FXV_OVERRIDEDIRECTION) std::copy(part->overridedirection, part->overridedirection + 3, w);
    float alphaScale = 1.0f;
    // Fades linearly with age: at 500 of 2000 ms the factor is 0.75. The end test above keeps the
    // age within the duration, so it cannot go negative, and endless emitters are left out because
    // they have no end to fade towards.
    if ((e->emitterFlags & FXE_ALPHADEGRADATION) && e->duration > 0)
      alphaScale = 1.0f - float(t - e->start) / float(e->duration);
    const piVECTOR wv{w[0], w[1], w[2]};
    // A copy, so that every part lays its bursts from the same starting point.
    FLOAT64VECTOR p = e->emissionPoint;
    // A part that cannot burst (an emitter part named as a source) places and draws nothing.
    const long bursts = burstable(part) ? std::min<long>(n, kMaxPassBursts) : 0;
    for (long k = 0; k < bursts; ++k) {
      if (gParticles.live.size() >= gParticles.maxLive) {
        // Nothing frees a particle before the next step: the remaining bursts place nothing.
        drawUnplacedBursts(part, bursts - k);
        break;
      }
      fxSpawnParticles(part, &p, &wv, alphaScale, t);
      p.x += part->separation * u[0];
      p.y += part->separation * u[1];
      p.z += part->separation * u[2];
    }
  }
  e->lastEmission = t;
  // A trail whose step was too short keeps its old emission point, so small moves add up. With one
  // part at separation 0.1 and 0.04 travelled per frame, the first frame emits nothing and the
  // second, at 0.08, emits one burst.
  if (n > 0) e->emissionPoint = e->position;
}

void fxEffectsUpdate() {
  std::vector<int32_t> done;
  for (auto& r : gRunning) {
    EMITTER* e = r.second;
    if (e->update && !e->finished) e->update(e);
    e->lastUpdate = nowTick();
    // One finished emitter retires its whole instance. The map is ordered by id, so comparing with
    // the last entry is enough to avoid duplicates, and the removal waits until the walk is over
    // because erasing would invalidate the iterator.
    if (e->finished && (done.empty() || done.back() != r.first)) done.push_back(r.first);
  }
  for (int32_t id : done) fxKillEffect(id);
  // Runs after the emitters, so particles born in this frame can be sorted and drawn in it. Their
  // lastUpdate is the current tick, so they do not move yet.
  gParticles.update();
}

// ---- particles ---------------------------------------------------------------------------------

uint32_t fxUnitToByte(float v) {
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v >= 1.0f) return 255;
  return uint32_t(v * 255.0f);
}


namespace {
// The order must match the texture coordinates and indices in draw and the stretched corners in
// getcorners: right-bottom, left-bottom, left-top, right-top.
const float kUnitCorners[4][3] = {{1, -1, 0}, {-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
}

ParticleManager::~ParticleManager() { clear(); }

void ParticleManager::fill(int count) {
  for (int i = 0; i < count; ++i) pool.push_back(new Particle());
}

// Resets only part of the record, and fxSpawnParticles fills in the rest. Ids rise with each call,
// so walking live goes from oldest to newest. The manager keeps ownership.
Particle* ParticleManager::alloc() {
  if (live.size() >= maxLive) return nullptr;
  Particle* p;
  if (pool.empty()) {
    p = new Particle();
  } else {
    p = pool.front();
    pool.pop_front();
    baseUnpoisonRecord(p);
  }
  // Particle::update rotates the corners in place, so a reused particle would otherwise begin at
  // its predecessor's angle.
  std::memcpy(p->corners, kUnitCorners, sizeof p->corners);
  p->id = gParticleId++;
  p->flags = 0;
  p->pendingRemoval = false;
  std::fill(p->velocity, p->velocity + 3, 0.0f);
  std::fill(p->varianceAccel, p->varianceAccel + 3, 0.0f);
  p->lastUpdate = nowTick();
  live.emplace(p->id, p);
  return p;
}

void ParticleManager::remove(int32_t id) {
  auto it = live.find(id);
  if (it == live.end()) return;
  pool.push_back(it->second);
  basePoisonRecord(it->second);
  live.erase(it);
}

void ParticleManager::clear() {
  // Live particles are not poisoned and can be deleted directly, whereas pooled ones need
  // unpoisoning first.
  for (auto& l : live) delete l.second;
  for (Particle* p : pool) {
    baseUnpoisonRecord(p);
    delete p;
  }
  live.clear();
  pool.clear();
  visible.clear();
}

void fxSpawnParticles(const FX* part, const FLOAT64VECTOR* position, const piVECTOR* direction,
                      float alphaScale, int startTime) {
  if (!burstable(part) || !position || !direction) return;
  // A key flag counts only when four values back it. Otherwise it is cleared on the particle, so
  // later code can trust the flag alone and blends just the first two values.
  const bool alphaKeys = (part->particleFlags & FXP_ALPHA) && part->alphas.size() >= 4;
  const bool sizeKeys = (part->particleFlags & FXP_SIZE) && part->sizes.size() >= 4;
  const bool timeKeys = (part->particleFlags & FXP_TIME) && part->times.size() >= 4;
  const int count = std::min(drawCount(part), 4096);
  const float dir[3] = {direction->x, direction->y, direction->z};
  float base[3] = {part->speed * dir[0], part->speed * dir[1], part->speed * dir[2]};
  // 64-bit, as are the key sums below, because delays from a definition can add up past the int32
  // range before clampTime brings them back.
  int64_t delaySum = 0;
  for (int i = 0; i < count; ++i) {
    Particle* p = gParticles.alloc();
    if (!p) break;
    if (part->varianceFlags & FXV_RANDOMDIRECTION) {
      float d[3];
      randomDirection(dir, part->randomdirection, d);
      for (int k = 0; k < 3; ++k) base[k] = part->speed * d[k];
    }
    p->flags = part->particleFlags;
    if (!timeKeys) p->flags &= ~FXP_TIME;
    if (!alphaKeys) p->flags &= ~FXP_ALPHA;
    if (!sizeKeys) p->flags &= ~FXP_SIZE;
    const size_t nt = part->textures.size();
    p->textureIndex = nt == 1 ? part->textures[0] : part->textures[size_t(std::rand()) % nt];
    for (int k = 0; k < 4; ++k) {
      // The third and fourth values are read only when they exist; burstable has guaranteed the
      // first two.
      p->alphaKeys[k] = (k < 2 || alphaKeys) ? alphaScale * part->alphas[size_t(k)] : 0.0f;
      p->sizeKeys[k] = (k < 2 || sizeKeys) ? part->sizes[size_t(k)] : 0.0f;
    }
    if (timeKeys) {
      // The times are lengths added one after another. Start 1000, delaystart 50 and times {0,
      // 100, 200, 300} give the keys 1050, 1150, 1350 and 1650.
      int64_t key = int64_t(startTime) + part->times[0] + part->delaystart + delaySum;
      p->keyTimes[0] = clampTime(key);
      for (int k = 1; k < 4; ++k) p->keyTimes[k] = clampTime(key += part->times[size_t(k)]);
    } else {
      const int64_t key = int64_t(startTime) + part->delaystart + delaySum;
      // Without key times only the first and last keys matter: birth, and birth plus lifetime.
      p->keyTimes[0] = p->keyTimes[1] = p->keyTimes[2] = clampTime(key);
      p->keyTimes[3] = clampTime(key + part->lifetime);
    }
    p->drag = part->drag;
    p->gravity = part->gravity;
    p->stretch = part->stretch;
    p->glow = part->glow;
    p->stopstretch = part->stopstretch;
    // Degrees per second, drawn evenly from both directions: rotate 90 gives a spin between -90
    // and 90.
    p->rotation = (p->flags & FXP_ROTATE) ? -part->rotate + 2.0f * part->rotate * random01() : 0.0f;
    // Needed before the first draw, because the culling test in ParticleManager::update already
    // uses size.
    p->size = p->sizeKeys[0];
    p->alpha = p->alphaKeys[0];
    std::copy(gFxData.drift, gFxData.drift + 3, p->drift);
    std::copy(base, base + 3, p->velocity);
    p->material = part->material;
    p->position = *position;
    if (part->varianceFlags & FXV_VELVARIANCE) {
      const float* v = part->velvariance;
      // For particles the variance box is an acceleration, applied at each step only if
      // FXP_VELVARIANCE is also set. For emitters the same box is a one-time change of velocity.
      for (int k = 0; k < 3; ++k) p->varianceAccel[k] = v[k] + random01() * (v[k + 3] - v[k]);
    }
    slowAndShift(part, base, &p->position);
    // Staggers the births: with delayeachparticle 20 the particles start 0, 20 and 40 ms after the
    // first key.
    delaySum += part->delayeachparticle;
  }
}

void Particle::update() {
  const int t = nowTick();
  const float dt = float(t - lastUpdate) / 1000.0f;
  // Velocity z points against world z, so the default gravity of -9.8 raises velocity[2] and the
  // position then sinks. From rest, a step of 0.1 s gives 0.98 and lowers world z by 0.098.
  if (flags & FXP_GRAVITY) velocity[2] -= dt * gravity;
  if (flags & FXP_DRAG) {
    const float s = mathFastSqrt(dot3(velocity, velocity));
    if (s > 0.00001f) {
      const float k = std::exp(-drag * dt);
      for (float& v : velocity) v *= k;
      if (flags & FXP_VELVARIANCE)
        for (float& a : varianceAccel) a *= k;
    } else {
      std::fill(velocity, velocity + 3, 0.0f);
      // A particle at rest has no direction to stretch along, so it becomes a plain camera-facing
      // quad for the rest of its life.
      flags &= ~(FXP_STRETCH | FXP_FIXSTRETCH);
    }
  }
  bool stretched = (flags & (FXP_STRETCH | FXP_FIXSTRETCH)) != 0;
  if (stretched) {
    // A stopstretch of 0 sets no limit. Once the limit passes, the flags are cleared for good:
    // drift acts from this step on, spin and variance from the next.
    if (stopstretch != 0 && int64_t(t) - keyTimes[0] > stopstretch) {
      flags &= ~(FXP_STRETCH | FXP_FIXSTRETCH);
      stretched = false;
    }
  } else {
    if (flags & FXP_ROTATE) {
      const float a = rotation * dt * 0.017453292f, c = std::cos(a), s = std::sin(a);
      for (auto& k : corners) {
        const float x = k[0], y = k[1];
        // The angle builds up step by step in the stored corners. x and y are copied first because
        // both results need the old values.
        k[0] = c * x - s * y;
        k[1] = s * x + c * y;
      }
    }
    if (flags & FXP_VELVARIANCE)
      for (int k = 0; k < 3; ++k) velocity[k] += dt * varianceAccel[k];
  }
  if (!stretched)
    for (int k = 0; k < 3; ++k) velocity[k] += dt * drift[k];
  position.x += dt * velocity[0];
  position.y += dt * velocity[1];
  position.z -= dt * velocity[2];
}

namespace {

// The camera's right, up and forward axes and position from the view matrix (row vectors).
struct Camera {
  float right[3], up[3], forward[3], eye[3];
  const float* m;
};

Camera camera() {
  Camera c{};
  const piMATRIX* v = piGetViewMatrix();
  static const piMATRIX kIdentity{{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}};
  if (!v) v = &kIdentity;
  c.m = v->e;
  for (int i = 0; i < 3; ++i) {
    c.right[i] = v->m[i][0];
    c.up[i] = v->m[i][1];
    c.forward[i] = v->m[i][2];
  }
  // The view transform is p * R + t, so the eye, which it maps to zero, is -t times the transpose
  // of R.
  for (int i = 0; i < 3; ++i)
    c.eye[i] = -(v->m[3][0] * c.right[i] + v->m[3][1] * c.up[i] + v->m[3][2] * c.forward[i]);
  return c;
}

bool inFront(const Camera& c, const float p[3]) {
  const float d[3] = {p[0] - c.eye[0], p[1] - c.eye[1], p[2] - c.eye[2]};
  return dot3(d, c.forward) > 0.0f;
}

float distSq(const float a[3], const float b[3]) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return dot3(d, d);
}

}  // namespace

void ParticleManager::update() {
  if (live.empty()) return;
  visible.clear();
  const int t = nowTick();
  const piMATRIX* view = piGetViewMatrix();
  for (auto it = live.begin(); it != live.end();) {
    Particle* p = it->second;
    if (t < p->keyTimes[0]) {
      // Keeps the clock current while the particle waits for its birth, so its first real step
      // does not cover the whole delay.
      p->lastUpdate = t;
      ++it;
      continue;
    }
    // Expiry takes two steps. A particle with keys from 1000 to 1500 is marked at 1510 but still
    // moved and drawn, and it goes to the pool in the following update, so the pointers in visible
    // hold until then.
    if (p->pendingRemoval) {
      pool.push_back(p);
      basePoisonRecord(p);
      it = live.erase(it);
      continue;
    }
    if (int64_t(p->keyTimes[3]) - p->keyTimes[0] < int64_t(t) - p->keyTimes[0]) p->pendingRemoval = true;
    p->update();
    p->lastUpdate = t;
    float r[3];
    worldToRender(p->position, r);
    // Uses the size from the last draw, or the first size key if it has not been drawn yet.
    if (mathSphereInFrustum(r, 2.0f * p->size)) {
      p->viewDepth = view ? r[0] * view->m[0][2] + r[1] * view->m[1][2] + r[2] * view->m[2][2] + view->m[3][2]
                          : r[2];
      visible.push_back(p);
    }
    ++it;
  }
  // Far to near, as alpha blending needs. A stable sort keeps particles of equal depth in id
  // order, so they do not swap places between frames.
  std::stable_sort(visible.begin(), visible.end(),
                   [](const Particle* a, const Particle* b) { return a->viewDepth > b->viewDepth; });
}

void fxParticleSegment(const Particle* p, int t, int* segment, float* fraction) {
  int e = 0;
  int64_t from = p->keyTimes[0], to = p->keyTimes[3];
  if (p->flags & FXP_TIME) {
    // With keys 1000, 1100, 1300 and 1600, time 1150 is in segment 2 at (1150 - 1100) / 200 =
    // 0.25.
    e = t < p->keyTimes[1] ? 1 : t < p->keyTimes[2] ? 2 : 3;
    from = p->keyTimes[e - 1];
    to = p->keyTimes[e];
  }
  // An empty segment counts as finished, which also avoids a division by zero.
  float f = to > from ? float(double(int64_t(t) - from) / double(to - from)) : 1.0f;
  *segment = e;
  *fraction = std::clamp(f, 0.0f, 1.0f);
}

void Particle::getcorners(const float P[3], float out[4][3]) {
  const Camera c = camera();
  const float s = size;
  // The plain camera-facing quad is written first, so each early return below leaves valid corners
  // in out.
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 3; ++i) out[k][i] = s * (c.right[i] * corners[k][0] + c.up[i] * corners[k][1]);
  if (!(flags & (FXP_STRETCH | FXP_FIXSTRETCH))) return;
  const float speedSq = dot3(velocity, velocity);
  const float ahead[3] = {P[0] + velocity[0], P[1] + velocity[1], P[2] + velocity[2]};
  const float behind[3] = {P[0] - velocity[0], P[1] - velocity[1], P[2] - velocity[2]};
  // Stretching is skipped for this call if the particle is too slow or small, or if a point one
  // full velocity ahead or behind is not in front of the eye. The flags stay, so a later frame may
  // stretch it again.
  if (speedSq <= 0.0001f || s <= 0.0001f || !inFront(c, ahead) || !inFront(c, behind)) return;
  if (!(flags & FXP_STRETCHALWAYS)) {
    float a[3] = {velocity[0] / s, velocity[1] / s, velocity[2] / s};
    const float sign = dot3(a, c.forward) >= 0.0f ? 1.0f : -1.0f;
    const float E[3] = {P[0] + sign * a[0], P[1] + sign * a[1], P[2] + sign * a[2]};
    const float* nearer = distSq(P, c.eye) <= distSq(E, c.eye) ? P : E;
    float n[3] = {nearer[0] - c.eye[0], nearer[1] - c.eye[1], nearer[2] - c.eye[2]};
    mathNormalize(n);
    const float fn = dot3(c.forward, n);
    if (std::fabs(fn) > 0.001f) {
      // Slides the velocity vector along the line of sight until it has no forward part, leaving
      // the motion as it appears on screen.
      const float k = dot3(a, c.forward) / fn;
      for (int i = 0; i < 3; ++i) a[i] -= n[i] * k;
    }
    const float* m = c.m;
    const float sx = a[0] * m[0] + a[1] * m[4] + a[2] * m[8];
    const float sy = a[0] * m[1] + a[1] * m[5] + a[2] * m[9];
    // The vector is in units of the particle's size. If the visible motion is no longer than the
    // size, stretching ends for good: 0.3 sideways at size 0.5 gives 0.6 and stops, while 2 gives
    // 4 and goes on.
    if (std::sqrt(sx * sx + sy * sy) <= 1.0f) {
      flags &= ~(FXP_STRETCH | FXP_FIXSTRETCH);
      return;
    }
  }
  float A[3];
  if (flags & FXP_FIXSTRETCH) {
    // Fixed stretch takes only the direction from the velocity, so the length is stretch times
    // size at any speed.
    const float inv = mathInvSqrt(speedSq);
    for (int i = 0; i < 3; ++i) A[i] = velocity[i] * inv * stretch * s;
  } else {
    for (int i = 0; i < 3; ++i) A[i] = velocity[i] * stretch;
  }
  if ((flags & FXP_NOFLIP) && A[2] > 0.0f) A[2] = -A[2];
  const float toEye[3] = {c.eye[0] - P[0], c.eye[1] - P[1], c.eye[2] - P[2]};
  float W[3];
  // Perpendicular to both the axis and the line to the eye, so the quad turns about its axis to
  // face the camera. Seen exactly end-on it is zero, which the guard on wInv covers.
  cross3(A, toEye, W);
  const float wl = dot3(W, W);
  const float wInv = wl > 0.0f ? mathInvSqrt(wl) : 0.0f;
  const float aInv = mathInvSqrt(dot3(A, A));
  float D[3];
  for (int i = 0; i < 3; ++i) {
    W[i] *= s * wInv;
    // Extends the half length by the size, so the quad reaches past the axis at both ends. An axis
    // of length 1 at size 0.5 gives a quad 3 long and 1 wide.
    D[i] = A[i] + s * A[i] * aInv;
  }
  for (int i = 0; i < 3; ++i) {
    out[0][i] = -D[i] - W[i];
    out[1][i] = W[i] - D[i];
    out[2][i] = D[i] + W[i];
    out[3][i] = D[i] - W[i];
  }
}

void fxSetParticleLight(const float colour[4]) {
  // A null colour keeps the current light. The fourth value is stored, but litColour reads only
  // the first three.
  if (colour) std::copy(colour, colour + 4, gParticles.light);
}

namespace {

piRGBA litColour(const float light[4], const float p[3], float alpha) {
  float total[3] = {light[0], light[1], light[2]};
  piLIGHT* table = nullptr;
  const int count = obLightGetAll(&table);
  // The first two table entries are left out, and of the rest only those with flag bit 0 set add
  // light.
  for (int i = 2; table && i < count; ++i) {
    const piLIGHT& l = table[i];
    if (!(l.flags & 1)) continue;
    const float d2 = distSq(p, l.light.position);
    // Inverse square falloff, held at 1 within one unit so that a very near light does not blow
    // up. At distance 2 a light adds a quarter of its diffuse colour.
    const float k = d2 <= 1.0f ? 1.0f : 1.0f / d2;
    for (int c = 0; c < 3; ++c) total[c] += l.light.diffuse[c] * k;
  }
  // Packed with red in the lowest byte and alpha in the highest. Sums above 1 saturate at 255, and
  // lit particles get half their alpha.
  return fxUnitToByte(total[0]) | fxUnitToByte(total[1]) << 8 | fxUnitToByte(total[2]) << 16 |
         fxUnitToByte(0.5f * alpha) << 24;
}

float keyed(const float keys[4], bool keyedFlag, int e, float f) {
  // Segment e blends keys e-1 and e: for keys {0, 1, 1, 0}, segment 3 at 0.25 gives 0.75. Without
  // the flag, or with e at 0, the first two keys are used.
  const int a = keyedFlag && e > 0 ? e - 1 : 0, b = keyedFlag && e > 0 ? e : 1;
  return keys[a] + (keys[b] - keys[a]) * f;
}

void sendToCard(std::vector<piLVERTEX>& v, std::vector<piINDICES>& idx) {
  if (!v.empty()) piDrawIndexedPrimitive(4 /* triangle list */, 1, v.data(), int(v.size()), idx.data(), int(idx.size()));
  v.clear();
  idx.clear();
}

}  // namespace

// Each call resumes at *cursor and stops at the first particle nearer than depth. The caller can
// therefore alternate with its own far-to-near world drawing, passing falling depths, and must
// reset the cursor when visible is rebuilt.
void ParticleManager::draw(float depth, int* cursor) {
  if (!cursor) return;
  if (visible.empty() || *cursor < 0 || size_t(*cursor) >= visible.size()) return;
  static std::vector<piLVERTEX> vertices;
  static std::vector<piINDICES> indices;
  piSetTexture(gFxData.texture, 0);
  const uint32_t states[7] = {PI_RS_LIGHTING, PI_RS_ALPHABLENDENABLE, PI_RS_DESTBLEND, PI_RS_SRCBLEND,
                              PI_RS_ZENABLE, PI_RS_ALPHATESTENABLE, PI_RS_ZWRITEENABLE};
  uint32_t saved[7];
  for (int i = 0; i < 7; ++i) saved[i] = piGetRenderState(states[i]);
  piSetRenderState(PI_RS_LIGHTING, 0);
  piSetRenderState(PI_RS_ALPHABLENDENABLE, 1);
  piSetRenderState(PI_RS_SRCBLEND, kGlSrcAlpha);
  piSetRenderState(PI_RS_ZENABLE, 1);
  piSetRenderState(PI_RS_ALPHATESTENABLE, 0);
  // Particles are tested against the scene's depth but do not write their own, so overlapping ones
  // blend instead of cutting each other out.
  piSetRenderState(PI_RS_ZWRITEENABLE, 0);
  piPushMatrix(PI_MATRIX_WORLD);
  static const piMATRIX kIdentity{{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}};
  // The vertices are built in render space already, so no world transform may be applied on top.
  piSetWorldMatrix(&kIdentity);
  const int t = nowTick();
  int runMaterial = 0;
  bool runGlow = false, started = false;
  size_t i = size_t(*cursor);
  for (; i < visible.size() && visible[i]->viewDepth >= depth; ++i) {
    Particle* p = visible[i];
    // A glow of -1 lasts the whole life; any other value is the number of milliseconds after
    // birth.
    const bool glow = (p->flags & FXP_GLOW) && (p->glow == -1 || int64_t(t) - p->keyTimes[0] < p->glow);
    // The queued quads belong to the old state, so they must be sent before material or blending
    // changes. The size test keeps the highest index at 65535, and started forces the setup for
    // the first particle even when it matches the initial values.
    if (!started || p->material != runMaterial || glow != runGlow || vertices.size() + 4 > 65536) {
      sendToCard(vertices, indices);
      if (saved[2] != 0xFFFFFFFFu) piSetRenderState(PI_RS_DESTBLEND, saved[2]);
      runMaterial = p->material;
      runGlow = glow;
      started = true;
      piSetMaterial(runMaterial);
      piSetRenderState(PI_RS_DESTBLEND, glow ? kGlOne : kGlOneMinusSrcAlpha);
    }
    int e;
    float f;
    fxParticleSegment(p, t, &e, &f);
    // Must come before getcorners, which scales the quad by size. The value also serves the next
    // culling test.
    p->size = std::max(0.0f, keyed(p->sizeKeys, (p->flags & FXP_SIZE) != 0, e, f));
    p->alpha = float(fxUnitToByte(keyed(p->alphaKeys, (p->flags & FXP_ALPHA) != 0, e, f))) / 255.0f;
    float r[3];
    worldToRender(p->position, r);
    float c[4][3];
    p->getcorners(r, c);
    // Glowing particles are plain white and added onto the scene, so lights do not affect them.
    // The others take the light colour and blend by alpha.
    const piRGBA colour = glow ? (0x00FFFFFFu | fxUnitToByte(p->alpha) << 24)
                               : litColour(light, r, p->alpha);
    float ua = 0, va = 0, ub = 0, vb = 0;
    fxGetParticleUV(p->gettextureindex(), &ua, &va, &ub, &vb);
    const float uv[4][2] = {{ub, vb}, {ua, vb}, {ua, va}, {ub, va}};
    const piINDICES n = piINDICES(vertices.size());
    for (int k = 0; k < 4; ++k)
      vertices.push_back(piLVERTEX{r[0] + c[k][0], r[1] + c[k][1], r[2] + c[k][2], 0, colour, 0, uv[k][0], uv[k][1]});
    for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(piINDICES(n + k));
  }
  sendToCard(vertices, indices);
  for (int k = 0; k < 7; ++k)
    if (saved[k] != 0xFFFFFFFFu) piSetRenderState(states[k], saved[k]);
  piPopMatrix(PI_MATRIX_WORLD);
  *cursor = int(i);
}

void fxDrawParticlesFrom(float depth, int* cursor) { gParticles.draw(depth, cursor); }
// With depth 0 this draws what is left in front of the eye and leaves out particles at negative
// view depth.
void fxDrawParticlesRest(int* cursor) { gParticles.draw(0.0f, cursor); }
