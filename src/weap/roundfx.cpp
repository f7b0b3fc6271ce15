// What rounds show and voice: muzzle effects, tracer sprites, flight sounds, the bomb whistle and
// torpedo engine, impacts chosen by what was struck, detonations with their explosion slot and
// near or far sound, water splashes and spouts, the smoke of a smoke grenade and knife sounds.
// Everything here only starts effects and sounds; nothing changes damage or flight.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>
#include <vector>
#include <cstdlib>
#include <cstring>

#include "app/core/frameclock.h"
#include "app/core/localplayer.h"
#include "app/core/mathutil.h"
#include "client/GameClient.h"
#include "client/sto.h"
#include "client/vehcategory.h"
#include "fx/fx.h"
#include "fx/fxeffobj.h"
#include "gr2/gr2anim.h"
#include "ob/ob.h"
#include "rn/rn.h"
#include "trn/trn.h"
#include "base/fastroot.h"
#include "weap/weap.h"
#include "weap/weapinternal.h"
#include "veh/veh.h"
#include "weap/weapvehicles.h"

namespace {

enum : int {
  SOUND_ONCE_GROUP2 = 202,
  SOUND_LOOP_GROUP2 = 203,
  SOUND_FIXED = -101,
  SOUND_ON_ROUND = -104,
};

constexpr uint32_t kHitVehicle = TRNCD_HIT_VEHICLE;
constexpr uint32_t kHitSoldier = 0x20;
constexpr uint32_t kHitAutogun = 0x40;
constexpr uint32_t kWoodBit = 0x8000000u;  // second flags word: a wooden surface

// The bit-pattern square root; 0 for what is not positive.
float fastSqrt(float x) { return x > 0 ? mathFastSqrt(x) : 0.0f; }

double length3(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

FLOAT64VECTOR vec(const double p[3]) { return FLOAT64VECTOR{p[0], p[1], p[2]}; }

int nowMs() { return gameloopTime; }

// The round's unit velocity in world axes (zero for a round at rest).
void unitVelocity(const weapAmmo* r, float out[3]) {
  const double s = length3(r->velocity);
  for (int c = 0; c < 3; ++c) out[c] = s > 0 ? float(r->velocity[c] / s) : 0.0f;
}

// A named effect at a world point along a direction, for its own duration.
void spawn(const char* name, const double at[3], float dx, float dy, float dz) {
  if (name == nullptr || name[0] == 0) return;
  const FLOAT64VECTOR p = vec(at);
  const piVECTOR d{dx, dy, dz};
  fxSpawnEffect(name, &p, &d, 0);
}

void splashSound(const char* name, const double at[3]) { fxSoundPlayAt(name, 5.0f, 100.0f, 1, at[0], at[1], at[2]); }

// A one-shot sound at a fixed world point; the slot, or 0 when it did not start.
int playAt(const char* name, const double at[3], int priority, float volume, float pitch, float refDistance,
           float maxDistance, int flags) {
  const int slot = fxSoundAlloc();
  if (slot <= 0) return 0;
  fxSoundSetName(slot, name);
  fxSoundSetPriority(slot, priority);
  fxSoundSetPlayMode(slot, SOUND_ONCE_GROUP2);
  fxSoundSetPitch(slot, pitch);
  fxSoundSetVolume(slot, volume);
  fxSoundSetPositionMode(slot, SOUND_FIXED);
  fxSoundSetPosition(slot, at[0], at[1], at[2]);
  fxSoundSetRefDistance(slot, refDistance);
  fxSoundSetMaxDistance(slot, maxDistance);
  if (flags) fxSoundSetFlags(slot, flags);
  return fxSoundStart(slot) ? slot : 0;
}

// A round-held sound's end: the round no longer holds the slot (a later release must not stop a
// slot that another sound took since).
void clearRoundSound(void* data) {
  if (data) static_cast<weapAmmo*>(data)->soundSlot = 0;
}

// A looping sound that follows a round and is held in its soundSlot; the slot, or 0.
int roundLoop(weapAmmo* r, const char* name, float volume, float refDistance, float maxDistance, int flags) {
  const int slot = fxSoundAlloc();
  if (slot <= 0) return 0;
  fxSoundSetName(slot, name);
  fxSoundSetPriority(slot, 1);
  fxSoundSetPlayMode(slot, SOUND_LOOP_GROUP2);
  fxSoundSetPitch(slot, 1.0f);
  fxSoundSetVolume(slot, volume);
  fxSoundSetPositionMode(slot, SOUND_ON_ROUND);
  fxSoundSetMovingBody(slot, r);
  fxSoundSetRefDistance(slot, refDistance);
  fxSoundSetMaxDistance(slot, maxDistance);
  if (flags) fxSoundSetFlags(slot, flags);
  fxSoundSetEndCallback(slot, &clearRoundSound);
  fxSoundSetCallbackData(slot, r);
  if (!fxSoundStart(slot)) return 0;
  r->soundSlot = slot;
  return slot;
}

// The camera's position in world metres.
void cameraWorld(double out[3]) {
  float p[3], right[3], up[3], forward[3];
  fxCameraFrame(p, right, up, forward);
  weapRenderToWorld(out, p);
}

// The hit polygon's normal turned by its object's matrix (drawing axes); false without normals.
bool rotatedFaceNormal(const OBJECT* object, int face, float out[3]) {
  const float* n = object ? weapFaceNormal(object, face) : nullptr;
  if (n == nullptr) return false;
  const float* m = object->matrix.e;
  for (int c = 0; c < 3; ++c) out[c] = n[0] * m[c] + n[1] * m[4 + c] + n[2] * m[8 + c];
  return true;
}

bool rotatedNormal(const COLLISION_HIT* hit, float out[3]) { return hit && rotatedFaceNormal(hit->hit, hit->face, out); }

const char* surfaceOf(int kind) {
  switch (kind) {
    case VEH_TYPE_AIR: return "airvehicle";
    case VEH_TYPE_GROUND: return "groundvehicle";
    case VEH_TYPE_PERSON: return "fps";
    default: return "default";
  }
}

void knifeSound(const double at[3], int variant) {
  const float pitch = 0.8f + 0.2f * (2.0f * mathRandUnit() - 1.0f);
  playAt(variant <= 0 ? "sounds\\genericknife.wav" : "sounds\\stabknife.wav", at, 1, 1.0f, pitch, 10.0f, 50.0f, 0);
}

// ---- model pools: 128 debris and 128 muzzle-flash models, lent to effect objects -----------------

constexpr int kPoolModels = 128;
constexpr float kDegree = 0.017453292f;
std::deque<OBJECT*> g_debris, g_flashes;
std::vector<OBJECT*> g_pooled;

OBJECT* takeModel(std::deque<OBJECT*>& queue) {
  if (queue.empty()) return nullptr;
  OBJECT* m = queue.front();
  queue.pop_front();
  return m;
}

// An effect object's end: its model's matrix back to the identity, the model back to its queue.
void giveBack(std::deque<OBJECT*>& queue, intptr_t data) {
  OBJECT* m = reinterpret_cast<OBJECT*>(data);
  if (m == nullptr) return;
  obMatrixIdentity(&m->matrix);
  queue.push_back(m);
}
void debrisBack(intptr_t data) { giveBack(g_debris, data); }
void flashBack(intptr_t data) { giveBack(g_flashes, data); }

// A model effect of the muzzle-flash pool at the muzzle (attached to its object when there is
// one), turned about the bore by a quarter turn at random, living `lifeMs`.
void modelMuzzleFlash(const weapAmmo* r, const double at[3], OBJECT* object, const float axis[3], float size,
                      int lifeMs, int quarter) {
  OBJECT* m = takeModel(g_flashes);
  if (m == nullptr) return;
  const int slot = fxObjAlloc();
  if (slot <= 0) {
    g_flashes.push_front(m);
    return;
  }
  const float turn[3] = {0.0f, float(quarter & 3) * 1.5707964f, 0.0f};
  mathEulerToMatrix(m->matrix.e, 0, turn);
  fxObjSetType(slot, 6);
  fxObjSetFlags(slot, 0x2000u | 0x20000u);
  fxObjSetModelObject(slot, m);
  fxObjSetCompletionData(slot, reinterpret_cast<intptr_t>(m));
  fxObjSetCompletionCallback(slot, &flashBack);
  fxObjSetPosition(slot, at[0], at[1], at[2]);
  fxObjSetFlags2(slot, r->flags);
  if (object) fxObjAttachObject(slot, object);
  fxObjSetOwnerVehicle(slot, r->shooter);
  fxObjSetAxis(slot, axis[0], axis[1], axis[2]);
  fxObjSetSize(slot, size);
  fxObjSetStartTime(slot, float(nowMs()));
  fxObjSetEndTime(slot, float(nowMs() + lifeMs));
  if (!fxObjStart(slot)) fxObjFree(slot);  // its completion gives the model back
}

// Muzzle flash of small arms: a flash model at the muzzle. Its effect object's start lights the
// muzzle (unless the settings suppress muzzle lights).
void smallMuzzleFlash(const weapAmmo* r, const double at[3], OBJECT* object, const float dir[3]) {
  const double ev = double(r->type->weight) * r->type->velocity * r->type->velocity;
  modelMuzzleFlash(r, at, object, dir, float(0.02 * std::cbrt(1.3 * ev)), 1, mathRandShort());
}

// Debris thrown from a hit on an aircraft or ship that the round went through.
void hitDebris(const weapAmmo* r, const COLLISION_HIT* hit, const vehVehicle* vehicle, int penetrated,
               const double at[3]) {
  const int kind = weapVehicleCategory(vehicle);
  if (!penetrated || (kind != VEH_TYPE_AIR && kind != VEH_TYPE_SEA)) return;
  const int16_t roll = int16_t(mathRandShort());
  if (!(r->type->kind == WEAP_AMMO_AIRBURST || (r->type->kind == WEAP_AMMO_BALLISTIC && std::abs(roll % 4) == 2)))
    return;
  OBJECT* m = takeModel(g_debris);
  if (m == nullptr) return;
  const int slot = fxObjAlloc();
  if (slot <= 0) {
    g_debris.push_front(m);
    return;
  }
  fxObjSetType(slot, 3);
  fxObjSetFlags(slot, 0x2000u | 0x200u | 0x4000u | 0x400u);
  fxObjSetModelObject(slot, m);
  fxObjSetCompletionData(slot, reinterpret_cast<intptr_t>(m));
  fxObjSetCompletionCallback(slot, &debrisBack);
  fxObjSetPosition(slot, at[0], at[1], at[2]);
  fxObjSetSize(slot, 0.1f + 0.75f * mathRandUnit());
  fxObjSetDrag(slot, 0.05f);
  fxObjSetStartTime(slot, float(nowMs()));
  fxObjSetEndTime(slot, float(nowMs() + 5000));
  // Up to 19 degrees a step about each axis; effect objects spin in radians.
  const float spin[3] = {float(int16_t(mathRandShort()) % 20), float(int16_t(mathRandShort()) % 20),
                         float(int16_t(mathRandShort()) % 20)};
  fxObjSetSpin(slot, spin[0] * kDegree, spin[1] * kDegree, spin[2] * kDegree);
  fxObjSetAxis(slot, 0, 1, 0);
  float n[3] = {0, 0, 0};
  const bool normals = rotatedNormal(hit, n);
  // The struck vehicle's velocity, from its physics model when it has one; at rest without.
  double v[3] = {0, 0, 0};
  if (fxGetVehicleVelocity(vehicle, v) != 0) v[0] = v[1] = v[2] = 0;
  v[1] = -v[1];
  for (int c = 0; c < 3; ++c)
    v[c] += normals ? 5.0 * ((2.0 * mathRandUnit() - 1.0) + n[c]) : (c == 1 ? 5.0 : 0.0);
  fxObjSetVelocity(slot, float(v[0]), float(v[1]), float(v[2]));
  if (!fxObjStart(slot)) fxObjFree(slot);
}

void explosionSound(const weapAmmo* r, const double at[3]) {
  const weapAmmoType* t = r->type;
  double cam[3];
  cameraWorld(cam);
  const float dx = float(at[0] - cam[0]), dy = float(at[1] - cam[1]), dz = float(at[2] - cam[2]);
  const float d = fastSqrt(dx * dx + dy * dy + dz * dz);
  const bool far = t->nearfardistance >= 0.001f && t->nearfardistance <= d;
  const char* name = far ? t->explosionsoundfar : t->explosionsoundnear;
  if (name[0] == 0) return;
  playAt(name, at, far ? 3 : 4, 1.0f, 1.0f, 100.0f, 3218.0f, 1);
}

// A shell striking a surface: a water spout on water, else (on anything but a soldier) a scorch
// mark sized by the cube root of its explosive, along the struck face's normal.
void shellImpact(const weapAmmo* r, const double at[3], const float direction[3], OBJECT* object,
                 vehVehicle* hitVehicle, vehVehicle* vehicle, bool water) {
  const weapAmmoType* t = r->type;
  if (water) {
    const char* name = nullptr;
    if (t->kind == WEAP_AMMO_BOMB) name = "bigshellwaterhit";
    else if (t->kind != WEAP_AMMO_GRENADE && t->kind != WEAP_AMMO_TORPEDO && t->kind != WEAP_AMMO_MORTAR)
      name = t->explosive > 3e7f ? "bigshellwaterhit" : "shellwaterhit";
    spawn(name, at, 0, 0, -1);
    return;
  }
  if (weapVehicleCategory(vehicle) == VEH_TYPE_PERSON) return;
  const float size = t->explosive > 0 ? std::pow(t->explosive, 0.333f) : 0.0f;
  if (!(size > 1e-4f)) return;
  const int mark = fxScorchAlloc();
  if (mark <= 0) return;
  fxScorchSetEnergySize(mark, size);
  fxScorchSetDirection(mark, direction[0], direction[1], direction[2]);
  fxScorchAttachObject(mark, object);
  fxScorchSetHitVehicle(mark, hitVehicle);
  fxScorchSetPosition(mark, at[0], at[1], at[2]);
  fxScorchSetVehicle(mark, vehicle);
  fxScorchSetSize(mark, 0.004f * size);
  fxScorchSetStartTime(mark, float(nowMs()));
  fxScorchStart(mark);
}

// A bullet striking a surface: a splash on water; else the type's impact effect along the face,
// and the hole it leaves (a soldier's hit shows the effect alone). `d` is the flight direction in
// drawing axes, `vehicle` the struck vehicle (null for world objects).
void bulletImpact(const weapAmmo* r, const COLLISION_HIT* hit, const double at[3], const float d[3],
                  vehVehicle* vehicle, int penetrated) {
  if (weapHitIsWater(hit)) {
    spawn("waterhit", at, 0, 0, -1);
    return;
  }
  const weapAmmoType* t = r->type;
  float n[3] = {0, 0, -1};
  rotatedNormal(hit, n);
  spawn(t->hitEffect, at, n[0], n[1], n[2]);
  FXBULLETHIT b{};
  const double v2 = r->velocity[0] * r->velocity[0] + r->velocity[1] * r->velocity[1] + r->velocity[2] * r->velocity[2];
  b.hitEnergy = float(0.5 * t->weight * v2);
  b.size = t->diameter;
  b.object = hit->hit;
  b.hitWord = hit->hitFlags;
  b.penetrated = penetrated ? 1 : 0;
  b.face = hit->face;
  for (int c = 0; c < 3; ++c) b.direction[c] = d[c];
  b.isTracer = t->isTracer;
  b.kind = t->kind;
  b.position = vec(at);
  for (int c = 0; c < 3; ++c) b.velocity[c] = r->velocity[c];
  b.vehicle = vehicle;
  const int pressed = hit->hit ? fxBulletStart(&b) : 0;
  // The first strikes of a session are logged, so a person can tell rounds reach the world and
  // where their holes go.
  static int logged = 0;
  if (logged < 8) {
    ++logged;
    if (logged == 1)
      std::printf("[weapAmmo] the first bullet strikes ");
    else
      std::printf("[weapAmmo] bullet %d strikes ", logged);
    std::printf("%.32s at (%.1f, %.1f, %.1f): effect \"%s\", hole %s\n", hit->hit ? hit->hit->name : "?", at[0], at[1],
                at[2], t->hitEffect, pressed ? "pressed" : "none");
    std::fflush(stdout);
  }
}

}  // namespace

// Water lies strictly between 198.99 and 199.001 of the surface table (0.999 to 1.001 while the
// local player sails a ship).
int vehIsWaterObject(OBJECT* object) {
  if (object == nullptr) return 0;
  const float kind = weapSurfaceKind(object);
  const vehVehicle* own = localPlayer().vehicle;
  if (weapVehicleCategory(own) == VEH_TYPE_SEA) return kind > 0.999f && kind < 1.001f;
  return kind > 198.99f && kind < 199.001f;
}

bool weapHitIsWater(const COLLISION_HIT* hit) {
  if (hit == nullptr) return false;
  if (vehIsWaterObject(hit->hit)) return true;
  if (!(hit->hitFlags & 0x4u) || hit->surface == nullptr || hit->surface[0] == 0) return false;
  // The tile's surface row, keyed as an object's texture is: the name up to its first '.'.
  const std::string name(hit->surface, strnlen(hit->surface, 63));
  float kind = 0;
  if (!weapSurfaceKindByKey(name.substr(0, name.find('.')).c_str(), &kind)) return false;
  if (weapVehicleCategory(localPlayer().vehicle) == VEH_TYPE_SEA) return kind > 0.999f && kind < 1.001f;
  return kind > 198.99f && kind < 199.001f;
}

int weapMuzzleEffect(weapAmmo* r, const WorldPosition_m* muzzlePoint, OBJECT* muzzleObject,
                     const double platformVelocity[3], double time) {
  if (r == nullptr || r->type == nullptr || (r->flags & WEAP_ROUND_NO_MUZZLE)) return 0;
  const weapAmmoType* t = r->type;
  const double ev = double(t->weight) * t->velocity * t->velocity;
  float u[3];
  unitVelocity(r, u);
  // The muzzle in the world, else the round. Every firer (a vehicle's weapon mount, a remote
  // vehicle's station, an automatic gun, a soldier) hands its muzzle already placed in the world
  // beside the barrel object, so the point is taken as it is: placed again by the barrel's matrix
  // it would land at twice the world coordinates, kilometres away, and no flash would be seen.
  double muzzle[3] = {r->position[0], r->position[1], r->position[2]};
  if (muzzlePoint) {
    muzzle[0] = muzzlePoint->x;
    muzzle[1] = muzzlePoint->y;
    muzzle[2] = muzzlePoint->z;
  }
  const double rest[3] = {0, 0, 0};
  const double* pv = platformVelocity ? platformVelocity : rest;
  const FLOAT64VECTOR at = vec(muzzle), moving = vec(pv);
  const int kind = weapVehicleCategory(r->shooter);
  if (muzzleObject == nullptr && kind != VEH_TYPE_PERSON && kind != VEH_TYPE_AIR) {
    const FLOAT64VECTOR roundAt = vec(r->position);
    fxMuzzleBlast(&roundAt, &moving, r->velocity, float(1.3 * ev), int(time * 1000.0), nullptr, 0);
    return 0;
  }
  const float dir[3] = {u[0], u[1], -u[2]};
  // The first flash of each kind of round is logged (the first 16 kinds), so a person can tell
  // that his own gun flashed as well as another player's.
  static const weapAmmoType* shown[16];
  static int shownCount = 0;
  if (t->muzzleflash != 0 && muzzleObject && shownCount < 16 &&
      std::find(shown, shown + shownCount, t) == shown + shownCount) {
    shown[shownCount++] = t;
    std::printf("[weapMuzzleEffect] the first gun flash: %s, flash kind %d\n", t->name, t->muzzleflash);
    std::fflush(stdout);
  }
  switch (t->muzzleflash) {
    case 1: smallMuzzleFlash(r, muzzle, muzzleObject, dir); break;
    case 2:
      if (muzzleObject) fxBigGunFlash(&at, u);
      else smallMuzzleFlash(r, r->position, nullptr, dir);
      break;
    case 3:
      if (muzzleObject) {
        fxTankGunFlash(&at, u);
        modelMuzzleFlash(r, muzzle, muzzleObject, dir, float(0.02 * std::cbrt(0.5 * ev)), 50, rand() % 4);
      } else {
        smallMuzzleFlash(r, r->position, nullptr, dir);
      }
      break;
    case 4:
      if (muzzleObject) fxMuzzleBlast(&at, &moving, r->velocity, float(1.3 * ev), int(time * 1000.0), muzzleObject, 1);
      else smallMuzzleFlash(r, r->position, nullptr, dir);
      break;
    case 5: spawn("mortarflash", r->position, dir[0], dir[1], dir[2]); break;
    case 6: spawn("smalltankgunflash", r->position, dir[0], dir[1], dir[2]); break;
    default:
      if (!muzzleObject) smallMuzzleFlash(r, r->position, nullptr, dir);
      break;
  }
  return 0;
}

int weapTracerSprites(weapAmmo* r, const double from[3]) {
  if (r == nullptr || r->type == nullptr || from == nullptr) return 0;
  // The first tracer of a session is logged, so a person can tell tracers are drawn.
  static bool logged = false;
  if (!logged) {
    logged = true;
    std::printf("[weapTracerSprites] the first tracer: %s\n", r->type->name);
  }
  const double* to = r->position;
  const float dia = r->type->diameter;
  const float D[3] = {float(to[0] - from[0]), float(to[1] - from[1]), float(to[2] - from[2])};
  const int t0 = nowMs();
  const FLOAT64VECTOR mid{from[0] + D[0] / 2.0, from[1] + D[1] / 2.0, from[2] + D[2] / 2.0};
  fxAddSprite(&mid, D, 0.0f, 0.2f, 0.1f, 0.05f, 0.0f, 2 * dia, 8 * dia, 16 * dia, 32 * dia, t0, t0 + 200, t0 + 400,
              t0 + 800, 15, nullptr, 0x880, nullptr);
  const float streak[3] = {0.9f * D[0], 0.9f * D[1], 0.9f * D[2]};
  for (int i = 0; i < 2; ++i) {
    const FLOAT64VECTOR at{from[0] + 0.6 * i * D[0], from[1] + 0.6 * i * D[1], from[2] + 0.6 * i * D[2]};
    fxAddSprite(&at, streak, 0.0f, 0.3f + 0.35f * i, 1, 1, 1, 2 * dia, 1, 1, 1, t0, t0 + 100, t0 + 200, t0 + 300, 17,
                nullptr, 0x18C0, nullptr);
  }
  return 0;
}

void weapBulletFlightSounds(weapAmmo* r) {
  if (r == nullptr || r->type == nullptr) return;
  const weapAmmoType* t = r->type;
  if (t->kind == WEAP_AMMO_BOMB || t->kind == WEAP_AMMO_TORPEDO) return;
  float camera[3], right[3], up[3], forward[3];
  fxCameraFrame(camera, right, up, forward);
  // A remote bullet coming past the camera whizzes.
  if (r->soundSlot == 0 && t->kind == WEAP_AMMO_BALLISTIC && t->explosive <= 1e-4f && t->diameter <= 0.03f &&
      (r->flags & WEAP_ROUND_GHOST)) {
    float u[3];
    unitVelocity(r, u);
    const float along = u[0] * forward[0] + u[1] * forward[1] - u[2] * forward[2];
    if (along >= 0.95f) roundLoop(r, "sounds\\bulletby.wav", 1.0f, 4.0f, 1069.0f, 0);
  }
  // The crack (or report) where the step passes the camera's foot.
  double C[3];
  weapRenderToWorld(C, camera);
  const double* P = r->stepStart;
  const double* Q = r->position;
  double t1 = 0, t2 = 0;
  for (int c = 0; c < 3; ++c) {
    t1 += (C[c] - P[c]) * (Q[c] - P[c]);
    t2 += (P[c] - Q[c]) * (C[c] - Q[c]);
  }
  if (t1 < 0 || t2 < 0) return;
  const float a = fastSqrt(float(t1)), b = fastSqrt(float(t2));
  if (a + b < 0.001f) return;
  double X[3], d2 = 0;
  for (int c = 0; c < 3; ++c) {
    X[c] = P[c] + (Q[c] - P[c]) * a / (a + b);
    d2 += (C[c] - X[c]) * (C[c] - X[c]);
  }
  if (d2 >= 10000.0) return;
  const double v2 = r->velocity[0] * r->velocity[0] + r->velocity[1] * r->velocity[1] + r->velocity[2] * r->velocity[2];
  const double E = 0.5 * t->weight * v2;
  float volume;
  if (E > 200000.0) volume = 1.0f;
  else if (E > 0.001) volume = float(E / 200000.0);
  else return;
  double sound = 340.0;
  mathSpeedOfSound(&sound, r->position[2]);
  static const char* const kSlow[3] = {"sounds\\loshot1.wav", "sounds\\loshot2.wav", "sounds\\loshot3.wav"};
  static const char* const kFast[3] = {"sounds\\hishot1.wav", "sounds\\hishot2.wav", "sounds\\hishot3.wav"};
  const int size = t->diameter < 0.02f ? 0 : (t->diameter < 0.06f ? 1 : 2);
  const char* name = std::sqrt(v2) < sound ? kSlow[size] : kFast[size];
  playAt(name, X, 1, volume, 1.0f, 10.0f, 50.0f, 0);
}

int weapBombSound(weapAmmo* r) {
  if (r == nullptr || r->type == nullptr || r->type->kind != WEAP_AMMO_BOMB || r->type->model == nullptr) return 1;
  const float volume = localPlayerCategoryIs(VEH_TYPE_AIR) ? 0.1f : 1.0f;
  return roundLoop(r, "sounds\\3dbomb.wav", volume, 20.0f, 8000.0f, 1) != 0 ? 0 : 2;
}

void weapTorpedoEffects(weapAmmo* r) {
  if (r == nullptr) return;
  // Its wake follows the round as a moving body; its engine is heard.
  if (r->effectId == 0) {
    const piVECTOR none{0.0f, 0.0f, 0.0f};
    const int id = fxSpawnEffectOnBody("torpedotrail", r, &none, 0);
    if (id > 0) r->effectId = id;
  }
  if (r->soundSlot == 0) roundLoop(r, "sounds\\torp_loop.wav", 1.0f, 20.0f, 1000.0f, 0);
}

void weapEndRoundEffects(weapAmmo* round) {
  if (round->effectId >= 1) fxKillEffect(round->effectId);
  round->effectId = 0;
  fxReleaseRoundEffects(round);
  round->soundSlot = 0;
}

void weapHitEffects(weapAmmo* r, const COLLISION_HIT* hit, const double point[3], double energy, int penetrated) {
  if (r == nullptr || hit == nullptr || (r->flags & WEAP_ROUND_NO_EFFECTS) || r->type->issmokegrenade) return;
  const weapAmmoType* t = r->type;
  float d[3];
  unitVelocity(r, d);
  d[2] = -d[2];  // drawing axes, as the face normals
  vehVehicle* vehicle = (hit->hitFlags & (kHitVehicle | kHitSoldier)) ? static_cast<vehVehicle*>(hit->owner) : nullptr;
  const int kind = weapVehicleCategory(vehicle);
  const bool soldier = vehicle && (kind == VEH_TYPE_PERSON || (hit->hitFlags & kHitSoldier));
  if (vehicle) {
    const float* n = soldier ? nullptr : weapFaceNormal(hit->hit, hit->face);
    const FLOAT64VECTOR at = vec(point);
    const char* surface = surfaceOf(soldier ? VEH_TYPE_PERSON : kind);
    // Another player's vehicle or soldier is heard where it is struck; the own one is not.
    if (vehicle != localPlayer().vehicle) {
      if (t->kind == WEAP_AMMO_KNIFE) knifeSound(point, soldier ? 1 : 0);
      else fxSurfaceImpactSound(&at, float(energy), surface);
    }
    if (!(t->kind == WEAP_AMMO_KNIFE && kind == VEH_TYPE_GROUND))
      fxExplosionEffect(&at, energy, n, hit->hit, hit->face, surface);
    // A struck soldier flinches.
    OBJECT* body = soldier ? vehGetModelRoot(vehicle) : nullptr;
    if (body) gr2AnimPlayHitReaction(body);
  }
  if (!soldier) {
    const bool light = t->explosive <= 1e-4f;
    const bool wood = hit->hit && (hit->hit->flags2 & kWoodBit);
    // A bullet into wood: the generic bullet hit against its flight and a wood sound. The first
    // round into wood of a session is logged, so a person can tell trees are struck.
    static bool woodLogged = false;
    const bool bullet = light && t->kind == WEAP_AMMO_BALLISTIC;
    const char* sound = nullptr;
    if (wood && bullet) {
      static const char* const kWood[3] = {"sounds\\hitwood1.wav", "sounds\\hitwood2.wav", "sounds\\hitwood3.wav"};
      sound = kWood[rand() % 3];
      const FLOAT64VECTOR at = vec(point);
      fxBulletHitEffect(&at, r->velocity[0], r->velocity[1], r->velocity[2]);
      playAt(sound, point, 1, 1.0f, 1.0f, 10.0f, 1069.0f, 0);
    }
    if (wood && !woodLogged) {
      woodLogged = true;
      std::printf("[weapHitEffects] the first round strikes wood: %s on %.32s at (%.1f, %.1f, %.1f)", t->name,
                  hit->hit->name, point[0], point[1], point[2]);
      if (sound) std::printf(": effect \"genericbullethit\", sound %s", sound);
      std::printf("\n");
      std::fflush(stdout);
    }
    if (wood && bullet) return;
    float n[3];
    if (!rotatedNormal(hit, n) || n[0] * d[0] + n[1] * d[1] + n[2] * d[2] >= 0) return;  // the back of a face
    if (!light)
      shellImpact(r, point, n, hit->hit, (hit->hitFlags & kHitVehicle) ? vehicle : nullptr, vehicle,
                  weapHitIsWater(hit));
    else if ((hit->hitFlags & kHitAutogun) && t->kind != WEAP_AMMO_KNIFE) {
      // A gun's mount rings by its surface: the generic bullet hit against the flight, and the
      // bullet sound of the struck texture.
      const FLOAT64VECTOR at = vec(point);
      fxBulletHitEffect(&at, r->velocity[0], r->velocity[1], r->velocity[2]);
      fxBulletSurfaceSound(&at, hit->hit->textureName);
    }
    else bulletImpact(r, hit, point, d, vehicle, penetrated);
    if (vehicle && !(hit->hitFlags & kHitAutogun)) hitDebris(r, hit, vehicle, penetrated, point);
    return;
  }
  if (t->explosive <= 1e-4f) bulletImpact(r, hit, point, d, vehicle, penetrated);
}

namespace {

// An explosion at a point: an explosion-and-fire slot, or the type's own effect; then its sound.
void explosionEffect(weapAmmo* r, const double at[3], const float* normal, int water) {
  const weapAmmoType* t = r->type;
  if (!std::isfinite(at[0]) || !std::isfinite(at[1]) || !std::isfinite(at[2]) || t->explosive < 1e-4f) return;
  if (water || t->hitEffect[0] == 0) {
    if (water && t->kind == WEAP_AMMO_MORTAR) {
      spawn("watersplash", at, 0, 0, -1);
      splashSound("sounds/grenadesplash.wav", at);
      return;
    }
    const int slot = fxHitAlloc();
    if (slot < 0) return;
    fxHitSetMode(slot, t->kind == WEAP_AMMO_TORPEDO || normal ? 2 : 1);
    if (normal) fxHitSetDirection(slot, normal[0], normal[1], normal[2]);
    fxHitSetEnergy(slot, t->explosive);
    fxHitSetType(slot, t->kind);
    fxHitSetRound(slot, r);
    fxHitSetPosition(slot, at[0], at[1], at[2]);
    fxHitSetVelocity(slot, float(r->stepStartVelocity[0]), float(r->stepStartVelocity[1]),
                     float(r->stepStartVelocity[2]));
    fxHitSetTargetKind(slot, water);
    fxHitSetStartTime(slot, float(nowMs()));
    fxHitStart(slot);
  } else if (normal) {
    spawn(t->hitEffect, at, normal[0], normal[1], normal[2]);
  } else {
    spawn(t->hitEffect, at, 0, 0, 1);
  }
  explosionSound(r, at);
}

}  // namespace

int weapDetonate(weapAmmo* r, const double point[3], const COLLISION_HIT* hit) {
  if (r == nullptr || r->type == nullptr || r->type->explosive == 0 || (r->flags & WEAP_ROUND_NO_EFFECTS)) return 0;
  const weapAmmoType* t = r->type;
  if (hit) {
    if (hit->hit == nullptr) return 0;
    float n[3];
    if (rotatedNormal(hit, n)) explosionEffect(r, point, n, weapHitIsWater(hit));
    else explosionEffect(r, point, nullptr, 0);
    return 0;
  }
  if (t->kind == WEAP_AMMO_PLACED) {
    // A charge bursts where it sits on its object, along its surface's normal.
    OBJECT* on = r->attachedObject && obIsObject(r->attachedObject) ? r->attachedObject : nullptr;
    double at[3] = {point[0], point[1], point[2]};
    float dir[3] = {float(-r->velocity[0]), float(-r->velocity[1]), float(r->velocity[2])};
    const bool water = on && vehIsWaterObject(on);
    if (on) {
      const float* m = on->matrix.e;
      float p[3];
      for (int c = 0; c < 3; ++c) {
        p[c] = r->localPoint[0] * m[c] + r->localPoint[1] * m[4 + c] + r->localPoint[2] * m[8 + c] + m[12 + c];
        dir[c] = r->localNormal[0] * m[c] + r->localNormal[1] * m[4 + c] + r->localNormal[2] * m[8 + c];
      }
      weapRenderToWorld(at, p);
    }
    const int slot = fxHitAlloc();
    if (slot < 0) return 0;
    fxHitSetPosition(slot, at[0], at[1], at[2]);
    fxHitSetEnergy(slot, t->explosive);
    fxHitSetType(slot, t->kind);
    fxHitSetMode(slot, 4);
    fxHitSetVelocity(slot, float(r->velocity[0]), float(r->velocity[1]), float(r->velocity[2]));
    fxHitSetTargetKind(slot, water ? 1 : 0);
    fxHitSetDirection(slot, dir[0], dir[1], dir[2]);
    fxHitSetStartTime(slot, float(nowMs()));
    fxHitStart(slot);
    if (!water) shellImpact(r, at, dir, on, nullptr, r->attachedVehicle, false);
    explosionSound(r, at);
    return 0;
  }
  explosionEffect(r, point, nullptr, 0);
  return 0;
}

int weapWaterImpact(weapAmmo* r, const double point[3], OBJECT* water, int face, double energy) {
  if (r == nullptr || r->type == nullptr) return 0;
  const int kind = r->type->kind;
  if (kind == WEAP_AMMO_TORPEDO) {
    if (r->state & WEAP_STATE_RUNNING) return 0;
    float n[3];
    const bool has = rotatedFaceNormal(water, face, n);
    const FLOAT64VECTOR at = vec(point);
    fxExplosionEffect(&at, energy, has ? n : nullptr, water, face,
                      water && water->textureName ? water->textureName : "default");
    return 0;
  }
  if (kind == WEAP_AMMO_BOMB || kind == WEAP_AMMO_PLACED) return 0;
  spawn("watersplash", point, 0, 0, -1);
  // The first round into water of a session is logged, so a person can tell water is struck.
  static bool logged = false;
  if (!logged) {
    logged = true;
    std::printf("[weapWaterImpact] the first round into water: %s at (%.1f, %.1f, %.1f), effect \"watersplash\"\n",
                r->type->name, point[0], point[1], point[2]);
    std::fflush(stdout);
  }
  if (kind == WEAP_AMMO_BALLISTIC) splashSound("sounds/hitwater1.wav", point);
  else if (kind == WEAP_AMMO_GRENADE || kind == WEAP_AMMO_MORTAR) splashSound("sounds/grenadesplash.wav", point);
  return 0;
}

int weapSmokeGrenadeBurst(const double point[3], weapAmmo* r) {
  if (r == nullptr || r->type == nullptr || point == nullptr) return 0;
  float a[3];
  if (r->type->kind == WEAP_AMMO_MORTAR) {
    const double* v = r->velocity;
    a[0] = float(std::atan2(v[2], std::sqrt(v[0] * v[0] + v[1] * v[1])));
    a[1] = 0;
    a[2] = float(std::atan2(v[0], v[1]));
  } else {
    a[0] = float(r->attitude[1]);
    a[1] = float(r->attitude[0]);
    a[2] = float(r->attitude[2]);
  }
  float m[16];
  mathEulerToMatrix(m, 0, a);
  float axis[3] = {-m[8], -m[9], -m[10]};
  const float len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  if (len > 0)
    for (float& c : axis) c /= len;
  WorldPosition_m at{point[0], point[1], point[2]};
  if (r->type->kind != WEAP_AMMO_MORTAR) at.z -= 0.03;
  const uint32_t lifetime = 47500u + 100u * uint32_t(rand() & 63);
  const STOFloat3 attitude{axis[0], axis[1], axis[2]};
  GameClient* client = rnOnline ? GameClient::Instance() : nullptr;
  if (client) {
    SmokeGrenadeSTO object(at, attitude, lifetime, 0);
    object.Send(client->GetChatConnection());
  } else {
    auto* object = new SmokeGrenadeSTO(at, attitude, lifetime, 0);
    if (stoRegister(object) != 0) delete object;  // refused: the caller keeps it
  }
  return 0;
}

int weapEffectPoolsInit() {
  for (auto [name, queue] : {std::pair<const char*, std::deque<OBJECT*>*>{"debris2", &g_debris},
                             std::pair<const char*, std::deque<OBJECT*>*>{"muzzleflash", &g_flashes}}) {
    for (int i = 0; i < kPoolModels; ++i) {
      OBJECT* m = obMgrNewInstance(name);
      if (m == nullptr) {
        printf("[weapAmmoInit] no model \"%s\": hits and muzzle flashes show no model\n", name);
        return 0;
      }
      if (queue == &g_debris) m->flags |= 1024u;
      obUnlinkTree(m);
      queue->push_back(m);
      g_pooled.push_back(m);
    }
  }
  return 1;
}

void weapEffectPoolsFree() {
  for (OBJECT* m : g_pooled)
    if (obIsObject(m)) obMgrFreeInstance(m);
  g_pooled.clear();
  g_debris.clear();
  g_flashes.clear();
}
