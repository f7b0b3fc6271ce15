// Live rounds: the pool of 1024 records on a free list and a live list, firing, placing, and the
// per-frame update of every live round.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/core/frameclock.h"
#include "base/poison.h"
#include "app/core/mathutil.h"
#include "client/GameClient.h"
#include "client/sto.h"
#include "ob/ob.h"
#include "rn/rn.h"
#include "trn/trn.h"
#include "weap/ammobody.h"
#include "weap/weap.h"
#include "weap/weapinternal.h"
#include "fp/fp.h"
#include "veh/veh.h"

namespace {

weapAmmo g_pool[WEAP_ROUND_POOL];
weapAmmo* g_free = nullptr;
weapAmmo* g_live = nullptr;
int g_liveCount = 0;
float g_torpedoDepth = 1.0f;
float g_fuzeTime = 0.0f;
int32_t g_serial = 1;
FLOAT64VECTOR g_origin{};

void pushFront(weapAmmo*& head, weapAmmo* r) {
  r->prev = nullptr;
  r->next = head;
  if (head) head->prev = r;
  head = r;
}

void unlink(weapAmmo*& head, weapAmmo* r) {
  if (r->prev) r->prev->next = r->next;
  else head = r->next;
  if (r->next) r->next->prev = r->prev;
  r->next = r->prev = nullptr;
}

bool g_inLive[WEAP_ROUND_POOL];

// Whether a record is a pool record on the live list (temporary rounds are not).
bool isLive(const weapAmmo* r) {
  if (r < g_pool || r >= g_pool + WEAP_ROUND_POOL) return false;
  return g_inLive[r - g_pool];
}

bool isPhysical(const weapAmmoType* t) {
  return (t->kind == WEAP_AMMO_GRENADE || t->kind == WEAP_AMMO_MORTAR) && t->fuzetime > 0;
}

double nowSeconds() { return gameloopTime / 1000.0; }

// Detonation effects, fragments along a direction and blast at a world point.
void burst(weapAmmo* r, const double point[3], const double direction[3], double time) {
  if (r->flags & WEAP_ROUND_GHOST)
    printf("[weapAmmo] relayed %s went off on its fuze at (%.1f, %.1f, %.1f)\n", r->type->name, point[0], point[1],
           point[2]);
  weapDetonate(r, point, nullptr);
  weapAmmoFragments(r, point, direction, time, 1);
  weapAmmoBlast(r, point, 0);
}

// A placed charge follows the object it sits on; it goes off when its fuze time is one frame away.
// Returns true when the charge is finished.
bool updatePlaced(weapAmmo* r, double now) {
  // The object it sits on moves with its vehicle (one that is gone is not read).
  if (r->attachedVehicle && vehIsLiveVehicle(r->attachedVehicle)) vehUpdateModelTransforms(r->attachedVehicle);
  if (r->attachedObject == nullptr || !obIsObject(r->attachedObject)) return true;
  const float* m = r->attachedObject->matrix.e;
  float p[3], n[3];
  for (int c = 0; c < 3; ++c) p[c] = r->localPoint[c] + 0.02f * r->localNormal[c];
  for (int c = 0; c < 3; ++c) {
    const float x = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
    const float d = r->localNormal[0] * m[c] + r->localNormal[1] * m[4 + c] + r->localNormal[2] * m[8 + c];
    p[c] = x;
    n[c] = d;
  }
  weapRenderToWorld(r->position, p);
  // Into the surface: the normal reversed, z flipped into world axes.
  r->velocity[0] = -n[0];
  r->velocity[1] = -n[1];
  r->velocity[2] = n[2];
  const float fuze = r->type->fuzetime;
  if (fuze > 0 && now + (now - r->lastUpdate) - r->fireTime > fuze) {
    burst(r, r->position, r->velocity, now);
    return true;
  }
  return false;
}

// A torpedo on the water runs at its speed; its depth follows the surface found by a vertical ray.
bool updateRunningTorpedo(weapAmmo* r, double now) {
  const double dt = now - r->lastUpdate;
  r->position[0] += dt * r->velocity[0];
  r->position[1] += dt * r->velocity[1];
  for (int c = 0; c < 3; ++c) r->stepStartVelocity[c] = r->velocity[c];
  float at[3];
  weapWorldToRender(at, r->position);
  float top[3] = {at[0], at[1], -10000.0f};
  const float bottom[3] = {at[0], at[1], 10000.0f};
  float local[3];
  OBJECT* object = nullptr;
  int triangle = 0;
  void* vehicle = nullptr;
  trnCDTerrainObject* record = nullptr;
  if (trncdRayCast(top, bottom, local, &object, &triangle, &vehicle, &record, 0, 1, 0) > 0 && object) {
    double hit[3];
    weapRenderToWorld(hit, top);
    r->position[2] = hit[2] + 0.1;
    if (!vehIsWaterObject(object)) {
      weapDetonate(r, r->position, nullptr);
      if (r->effectId >= 1) weapEndRoundEffects(r);
      return true;
    }
  }
  double from[3] = {r->stepStart[0], r->stepStart[1], r->stepStart[2] - r->runDepth};
  r->position[2] -= r->runDepth;
  const int finished = weapAmmoStep(r, from, dt, now);
  r->position[2] += r->runDepth;
  return finished != 0;
}

// The torpedo's fall ended on something: it starts to run along its launch heading.
void startTorpedoRun(weapAmmo* r) {
  const float* f = r->fireFrame;
  const double dx = f[4], dy = f[5];
  const double len = std::sqrt(dx * dx + dy * dy);
  const double speed = r->type->torpedorunspeed;
  r->velocity[0] = len > 0 ? dx * speed / len : 0.0;
  r->velocity[1] = len > 0 ? dy * speed / len : 0.0;
  r->velocity[2] = 0.0;
  r->state |= WEAP_STATE_RUNNING;
  r->flags &= ~0x40C0u;
  weapTorpedoEffects(r);
}

// A grenade or mortar round with a time fuze moves as its rigid body (a round without one, when
// there is no physics world, waits where it is). It goes off when its own fuze delay has passed,
// lifted off the surface along the mean normal of its current contacts.
bool updatePhysical(weapAmmo* r, double now) {
  if (r->state & WEAP_STATE_FINISHED) return true;  // it sank
  if (r->flags & WEAP_ROUND_SMOKING) return false;
  if (r->body) {
    r->body->GetWorldPosition(r->position);
    r->body->GetAttitude(r->attitude);
    r->body->GetLinearVel(r->velocity);
    for (int c = 0; c < 3; ++c) r->stepStartVelocity[c] = r->velocity[c];
  }
  if (!(now - r->fireTime > r->fuzeDelay)) return false;
  double at[3] = {r->position[0], r->position[1], r->position[2]};
  if (r->body && !r->body->contacts.empty()) {
    double n[3] = {0, 0, 0};
    for (const dContact& c : r->body->contacts)
      for (int k = 0; k < 3; ++k) n[k] += c.geom.normal[k];
    const double count = double(r->body->contacts.size());
    for (int k = 0; k < 3; ++k) at[k] += 0.05 * n[k] / count;
  }
  if (r->type->issmokegrenade) {
    if (r->flags & WEAP_ROUND_GHOST) return true;  // its server object makes the smoke
    weapSmokeGrenadeBurst(at, r);
    r->flags |= WEAP_ROUND_SMOKING;
    return false;
  }
  burst(r, at, r->velocity, now);
  return true;
}

}  // namespace

void weapWorldToRender(float out[3], const double in[3]) {
  out[0] = static_cast<float>(in[0] - g_origin.x);
  out[1] = static_cast<float>(in[1] - g_origin.y);
  out[2] = static_cast<float>(-(in[2] + g_origin.z));
}

void weapRenderToWorld(double out[3], const float in[3]) {
  out[0] = double(in[0]) + g_origin.x;
  out[1] = double(in[1]) + g_origin.y;
  out[2] = -double(in[2]) - g_origin.z;
}

int weapAmmoInit() {
  weapLoadAmmoTypes();
  weapLoadDragTable();
  g_free = g_live = nullptr;
  g_liveCount = 0;
  baseUnpoisonRecords(g_pool, WEAP_ROUND_POOL);
  memset(static_cast<void*>(g_pool), 0, sizeof g_pool);
  memset(g_inLive, 0, sizeof g_inLive);
  for (weapAmmo& r : g_pool) pushFront(g_free, &r);  // the last record heads the free list
  weapCreateRoundDrawer();
  weapEffectPoolsInit();
  return 0;
}

int weapAmmoShutdown() {
  weapAmmoFreeAll();
  weapFreeAmmoTypes();
  weapFreeRoundDrawer();
  weapEffectPoolsFree();
  return 0;
}

int weapAmmoAlloc(weapAmmo** out) {
  if (out == nullptr) return 1;
  *out = nullptr;
  weapAmmo* r = g_free;
  if (r == nullptr) return 1;
  baseUnpoisonRecord(r);
  unlink(g_free, r);
  memset(static_cast<void*>(r), 0, sizeof *r);
  pushFront(g_live, r);
  g_inLive[r - g_pool] = true;
  ++g_liveCount;
  *out = r;
  return 0;
}

int weapAmmoFree(weapAmmo* round) {
  if (round == nullptr || !isLive(round)) return 0;
  unlink(g_live, round);
  g_inLive[round - g_pool] = false;
  pushFront(g_free, round);
  --g_liveCount;
  weapEndRoundEffects(round);
  delete round->body;
  round->body = nullptr;
  basePoisonRecord(round, &weapAmmo::next, &weapAmmo::prev);
  return 0;
}

void weapAmmoFreeForObject(OBJECT* object) {
  for (weapAmmo* r = g_live; r;) {
    weapAmmo* next = r->next;
    if (r->attachedObject == object) weapAmmoFree(r);
    r = next;
  }
}

void weapAmmoFreeAll() {
  while (g_live) weapAmmoFree(g_live);
}

int weapAmmoLiveCount() { return g_liveCount; }
weapAmmo* weapAmmoFirstLive() { return g_live; }

void weapSetTorpedoDepth(float depth) { g_torpedoDepth = depth; }

void weapSetFuzeTime(float seconds) {
  if (seconds > 6.0f) seconds = 6.0f;
  else if (seconds > 0.0f && seconds < 0.5f) seconds = 0.5f;
  g_fuzeTime = seconds;
}

float weapGetFuzeTime() { return g_fuzeTime; }

int weapAmmoFire(double recoilOut[3], weapAmmoType* type, const double position[3], const double platformVelocity[3],
                 const float fireFrame[16], double time, uint32_t flags, OBJECT* muzzleObject,
                 const WorldPosition_m* muzzlePoint, float muzzleSetback, vehVehicle* shooter) {
  if (type == nullptr || position == nullptr || fireFrame == nullptr) return 0;
  const bool ghost = (flags & WEAP_ROUND_GHOST) != 0;
  if (ghost && isPhysical(type)) return 0;  // such rounds arrive as server-tracked ordnance
  const WorldPosition_m axis{0.0, 1.0, 0.0};
  WorldPosition_m bore;
  mathRotateWorldPos(&bore, &axis, fireFrame);

  if (type->kind == WEAP_AMMO_KNIFE) {
    if (ghost) return 0;
    // A blow is one hit test of a temporary round, not a round of the pool.
    weapAmmoType blade = *type;
    blade.weight = 2.0f * type->explosive;
    blade.explosive = 0.0f;
    weapAmmo blow{};
    blow.type = &blade;
    blow.flags = flags | 0x180u;
    blow.shooter = shooter;
    const double d[3] = {bore.x, bore.y, bore.z};
    double start[3];
    for (int c = 0; c < 3; ++c) {
      blow.velocity[c] = d[c];
      start[c] = position[c] - d[c];
      blow.position[c] = position[c] + 0.2 * d[c];
    }
    weapAmmoStep(&blow, start, 0.0, nowSeconds());
    return 0;
  }

  double s = type->velocity;
  if (type->kind == WEAP_AMMO_GRENADE && !ghost && (flags & WEAP_ROUND_LOCAL_SOLDIER)) s *= fpFPSGetThrowStrength();
  const double u1 = mathRandUnit(), u2 = mathRandUnit();
  const double speed = s * (1.0 + 0.02 * (2.0 * u1 * u2 - 1.0));
  double v[3] = {bore.x * speed, bore.y * speed, bore.z * speed};
  const double kick = double(type->weight) * (1.0 + 0.7 * (s / 800.0) * (s / 800.0));
  if (recoilOut) {
    for (int c = 0; c < 3; ++c) recoilOut[c] = -kick * v[c] + (s < 0.1 ? 0.011 : 0.0);
  }

  weapAmmo* r = nullptr;
  if (weapAmmoAlloc(&r) != 0) return 0;
  if (type->kind == WEAP_AMMO_TORPEDO) {
    memcpy(r->fireFrame, fireFrame, sizeof r->fireFrame);
    r->runDepth = type->torpedorundepth != 0 ? type->torpedorundepth : g_torpedoDepth;
    flags |= WEAP_ROUND_NO_MUZZLE;
  }
  if (platformVelocity) {
    for (int c = 0; c < 3; ++c) v[c] += platformVelocity[c];
  }
  r->fireTime = r->lastUpdate = time;
  r->type = type;
  for (int c = 0; c < 3; ++c) {
    r->position[c] = r->stepStart[c] = position[c];
    r->velocity[c] = r->stepStartVelocity[c] = v[c];
  }
  r->flags = flags | WEAP_ROUND_FIRST_STEP;
  r->serial = g_serial++;
  r->shooter = shooter;
  if (ghost) r->flags |= WEAP_ROUND_GHOST_COPY;
  else r->fuzeDelay = g_fuzeTime;
  if (type->kind == WEAP_AMMO_GRENADE || type->kind == WEAP_AMMO_BOMB || type->kind == WEAP_AMMO_PLACED)
    r->flags |= WEAP_ROUND_NO_MUZZLE;
  weapMuzzleEffect(r, muzzlePoint, muzzleObject, platformVelocity, time);
  if (muzzleSetback != 0.0f) {
    for (int c = 0; c < 3; ++c) r->position[c] += -double(muzzleSetback) * (&bore.x)[c];
    for (int c = 0; c < 3; ++c) r->stepStart[c] = r->position[c];
  }
  if (ghost) {
    if (type->ghostroundsto) {
      weapAmmoFree(r);
      return 0;
    }
    weapBombSound(r);
    return 0;
  }
  weapBombSound(r);
  // Every grenade or mortar round with a time fuze gets its fuze delay, relayed or not.
  if (isPhysical(type)) weapCreateAmmoBody(r, static_cast<uint32_t>(gameloopTime));
  if (!type->ghostroundsto) return 0;
  // Online, the other players learn of the round through a server-tracked object.
  GameClient* client = rnOnline ? GameClient::Instance() : nullptr;
  if (client) {
    const WorldPosition_m at{r->position[0], r->position[1], r->position[2]};
    const STOFloat3 velocity{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
    OrdnanceSTO object(type->index, gameloopTime, at, velocity, OrdnanceSTO::lifetimeForAmmo(type->lifetime));
    object.Send(client->GetChatConnection());
  }
  return 0;
}

int weapAmmoStartRelayed(int ammoIndex, const double position[3], const float velocity[3], float launchTime,
                         uint32_t seed) {
  weapAmmoType* type = ammoIndex >= 0 ? weapGetAmmoType(static_cast<uint32_t>(ammoIndex)) : nullptr;
  if (type == nullptr || !type->ghostroundsto || position == nullptr || velocity == nullptr) return 0;
  weapAmmo* r = nullptr;
  if (weapAmmoAlloc(&r) != 0) return 0;
  for (int c = 0; c < 3; ++c) {
    r->position[c] = r->stepStart[c] = position[c];
    r->velocity[c] = r->stepStartVelocity[c] = velocity[c];
  }
  r->previousUpdate = 0;
  r->fireTime = r->lastUpdate = launchTime;
  r->type = type;
  // Another player's fire: it hits only the local player's own vehicle.
  r->flags = WEAP_ROUND_GHOST | WEAP_ROUND_ONLY_OWN_RECORDED;
  r->serial = g_serial++;
  r->shooter = nullptr;
  if (type->dontdisplayfirstframe) r->flags |= WEAP_ROUND_FIRST_STEP;
  if (type->muzzleflash == 0) r->flags |= WEAP_ROUND_NO_MUZZLE;
  // The same seed as the firing client's gives the same spin and fuze delay.
  if (isPhysical(type)) weapCreateAmmoBody(r, seed);
  weapBombSound(r);
  printf("[weapAmmo] relayed %s started at (%.1f, %.1f, %.1f)%s\n", type->name, position[0], position[1],
         position[2], r->body ? " as a body" : "");
  return 1;
}

int weapAmmoPlace(const float localPoint[3], OBJECT* object, const float localNormal[3], const float localAxis[3],
                  uint32_t flags, double time, weapAmmoType* type, vehVehicle* vehicle, int32_t placeInfo) {
  if (type == nullptr) return 0;
  weapAmmo* r = nullptr;
  if (weapAmmoAlloc(&r) != 0) return 0;
  r->fireTime = r->lastUpdate = time;
  r->type = type;
  r->flags = flags | WEAP_ROUND_FIRST_STEP | WEAP_ROUND_PLACED;
  r->serial = g_serial++;
  r->attachedObject = object;
  for (int c = 0; c < 3; ++c) {
    r->localPoint[c] = localPoint ? localPoint[c] : 0.0f;
    r->localNormal[c] = localNormal ? localNormal[c] : 0.0f;
    r->localAxis[c] = localAxis ? localAxis[c] : 0.0f;
  }
  r->attachedVehicle = vehicle;
  r->placeInfo = placeInfo;
  return 0;
}

int weapAmmoUpdate() {
  trnGetWorldOrigin(&g_origin);
  const double now = nowSeconds();
  for (weapAmmo* r = g_live; r;) {
    weapAmmo* next = r->next;
    const weapAmmoType* t = r->type;
    if (t == nullptr) {
      r = next;
      continue;
    }
    r->vehicleHit = nullptr;
    const double silence = ((r->flags & WEAP_ROUND_GHOST) && t->ghostroundsto) ? t->lifetime + 4.0 : 3.0;
    if (now - r->lastUpdate > silence || now > r->fireTime + t->lifetime + 2.0) {
      // A smoke grenade keeps smoking until 150 s after it was thrown.
      if (!t->issmokegrenade || now - r->fireTime > 150.0) weapAmmoFree(r);
      r = next;
      continue;
    }
    for (int c = 0; c < 3; ++c) r->frameStart[c] = r->position[c];
    bool finished;
    if (r->flags & WEAP_ROUND_PLACED) {
      finished = updatePlaced(r, now);
    } else if (t->kind == WEAP_AMMO_TORPEDO && (r->state & WEAP_STATE_RUNNING)) {
      finished = updateRunningTorpedo(r, now);
    } else if (t->kind == WEAP_AMMO_TORPEDO) {
      // A fall that met something turns into a run (a step without elapsed time meets nothing).
      if (now > r->lastUpdate && weapAmmoFly(r)) startTorpedoRun(r);
      finished = false;
    } else if (isPhysical(t)) {
      finished = updatePhysical(r, now);
    } else {
      finished = weapAmmoFly(r) != 0;
    }
    r->previousUpdate = r->lastUpdate;
    r->lastUpdate = now;
    for (int c = 0; c < 3; ++c) r->stepStart[c] = r->position[c];
    if (finished) weapAmmoFree(r);
    r = next;
  }
  return 0;
}
