// Hit tests of rounds: each flight step is a segment tested against the objects near the player
// and the terrain; the hits are sorted nearest first and resolved until one ends the round. The
// round's fuze is checked before the list and before each hit.
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "app/core/frameclock.h"
#include "app/core/lessonsink.h"
#include "app/core/localplayer.h"
#include "app/core/mathutil.h"
#include "gr2/gr2layer.h"
#include "ob/ob.h"
#include "trn/trn.h"
#include "weap/weap.h"
#include "weap/weapinternal.h"
#include "veh/veh.h"
#include "weap/weapvehicles.h"

namespace {

enum { HIT_LIST = 32 };

bool isSmokeGrenade(const weapAmmo* r) { return r->type->issmokegrenade != 0; }

// Collects the step's hits from every source the round's flags allow; their number.
int collectHits(weapAmmo* r, COLLISION_HIT* hits, const float S[3], const float E[3], double dt, double now) {
  COLLISION_HIT* cursor = hits;
  int freeCount = HIT_LIST;
  float s[3] = {S[0], S[1], S[2]}, e[3] = {E[0], E[1], E[2]};
  if (!(r->flags & WEAP_ROUND_NO_OBJECTS)) {
    mlVEHICLE* model = localPlayer().model;
    if (model) {
      const bool small = (r->flags & WEAP_ROUND_SMALL_CANDIDATES) != 0;
      int capacity = 0;
      trnCDTerrainObject** list = weapModelCandidates(model, small, &capacity);
      if (list) {
        trncdTestSegmentObjects(&cursor, &freeCount, list, capacity, s, e, 0);
      }
    }
  }
  if (!(r->flags & WEAP_ROUND_NO_TERRAIN) && freeCount > 0) {
    const int n = trncdCollectGroundHits(cursor, freeCount, s, e);
    for (int i = 0; i < n && i < freeCount; ++i) cursor[i].hitFlags |= 0x4;
    if (n > 0) {
      const int taken = n < freeCount ? n : freeCount;
      cursor += taken;
      freeCount -= taken;
    }
  }
  if (!(r->flags & WEAP_ROUND_NO_VEHICLES) && freeCount > 0) {
    FLOAT64VECTOR o{};
    trnGetWorldOrigin(&o);
    const double origin[3] = {o.x, o.y, o.z};
    weapSegmentHitVehicles(&cursor, &freeCount, s, e, now - dt, now, !(r->flags & WEAP_ROUND_NOT_OWN),
                           (r->flags & WEAP_ROUND_ONLY_OWN_TESTED) != 0, origin, 0, 0);
  }
  if (!(r->flags & WEAP_ROUND_NO_OBJECTS) && freeCount > 0) {
    // Automatic guns: a sphere of 5 m about each gun first, then its model's polygons.
    int guard = 0;
    for (AUTOGUN* g = weapFirstGun(); g && freeCount > 0 && guard < 4096; g = weapNextGun(g), ++guard) {
      WEAP_GUN_VIEW gun{};
      weapViewGun(g, &gun);
      if (gun.model == nullptr) continue;
      float at[3];
      weapWorldToRender(at, gun.position);
      int met = 0;
      weapSegmentHitsSphere(&met, at, s, 5.0f, e);
      if (!met) continue;
      COLLISION_HIT* first = cursor;
      weapSegmentHitObject(&cursor, &freeCount, gun.model, nullptr, s, e, 0, 1);
      for (COLLISION_HIT* h = first; h < cursor; ++h) {
        h->hitFlags |= 0x40u;
        if (h->record == nullptr) h->record = gun.terrainObject;
      }
    }
  }
  return HIT_LIST - freeCount;
}

// A hit on an object or the terrain; the step's result.
int resolveSurfaceHit(weapAmmo* r, const COLLISION_HIT& hit, double dt, double now) {
  r->vehicleHit = nullptr;
  if (hit.weight < 0.5f || (r->flags & WEAP_ROUND_SMOKING)) return 0;
  trnCDTerrainObject* record = hit.record;
  if (record && record->damageState == 255) return 0;  // a destroyed building lets rounds through
  const double* v = r->velocity;
  const double energy = 0.5 * r->type->weight * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // The world hit point: the hit object's matrix applied to the local point.
  float local[3] = {hit.hitPoint[0], hit.hitPoint[1], hit.hitPoint[2]};
  float p[3] = {local[0], local[1], local[2]};
  if (hit.hit) {
    const float* m = hit.hit->matrix.e;
    for (int c = 0; c < 3; ++c) p[c] = local[0] * m[c] + local[1] * m[4 + c] + local[2] * m[8 + c] + m[12 + c];
  }
  double P[3];
  weapRenderToWorld(P, p);
  const bool torpedo = r->type->kind == WEAP_AMMO_TORPEDO;
  if (!(r->flags & WEAP_ROUND_NO_EFFECTS)) {
    if (weapHitIsWater(&hit)) weapWaterImpact(r, P, hit.hit, hit.face, energy);
    if (!torpedo || (r->state & WEAP_STATE_RUNNING)) weapHitEffects(r, &hit, P, energy, 0);
  }
  const double hitTime = now - (1.0 - hit.distance) * dt;
  if (record && record->objectId != 0) {
    weapApplyTerrainObjectHit(r, record, nullptr, energy);
    if (!(r->flags & WEAP_ROUND_GHOST)) {
      lessonPost(TUT_EVENT_HIT, {TutorialValue::Object("trnCDTerrainObject", record),
                                  TutorialValue::Object("OBJECT", hit.hit), P[0], P[1], P[2]});
    }
  }
  if (torpedo && !(r->state & WEAP_STATE_RUNNING)) return 1;
  if (isSmokeGrenade(r)) {
    if (weapHitIsWater(&hit)) return 1;
    weapEndRoundEffects(r);
    if (r->flags & WEAP_ROUND_GHOST) return 1;
    weapSmokeGrenadeBurst(P, r);
    r->flags |= WEAP_ROUND_SMOKING;
    return 0;
  }
  // Explodes just before the surface.
  const double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (speed > 0) {
    for (int c = 0; c < 3; ++c) P[c] -= 0.01 * v[c] / speed;
  }
  if ((r->flags & WEAP_ROUND_GHOST) && r->type->explosive > 0)
    printf("[weapAmmo] relayed %s detonated on impact at (%.1f, %.1f, %.1f)\n", r->type->name, P[0], P[1], P[2]);
  weapDetonate(r, P, &hit);
  weapAmmoFragments(r, P, r->velocity, hitTime, 1);
  weapAmmoBlast(r, P, 0);
  return 1;
}

}  // namespace

int weapAmmoCheckFuze(weapAmmo* r, const float start[3], const float end[3], double dt, double now,
                      double fraction) {
  const weapAmmoType* t = r->type;
  if (!(t->explosive > 0) || t->numshrapnelpieces == 0) return 0;
  const double at = now - (1.0 - fraction) * dt;
  double g;
  if (r->fuzeStart != 0 && at > r->fuzeStart + t->fuzetime) g = r->fuzeStart + t->fuzetime;
  else if (t->selfdestructtime > 0 && at > r->fireTime + t->selfdestructtime) g = r->fireTime + t->selfdestructtime;
  else if (t->fuzetype == 4 && r->fuzeDelay > 0 && at > r->fireTime + r->fuzeDelay) g = r->fireTime + r->fuzeDelay;
  else return 0;
  double c = fraction;
  if (fraction != 0 && dt > 0) c = (g - (now - dt)) / dt;
  float p[3];
  for (int i = 0; i < 3; ++i) p[i] = static_cast<float>(start[i] + (end[i] - start[i]) * c);
  if (isSmokeGrenade(r)) return 1;
  double point[3];
  weapRenderToWorld(point, p);
  weapDetonate(r, point, nullptr);
  weapAmmoFragments(r, point, r->velocity, g, 1);
  weapAmmoBlast(r, point, r->vehicleHit != nullptr);
  return 1;
}

int weapAmmoStep(weapAmmo* r, const double start[3], double dt, double now) {
  if (r == nullptr || r->type == nullptr || start == nullptr) return 1;
  float S[3], E[3];
  weapWorldToRender(S, start);
  weapWorldToRender(E, r->position);
  if (weapAmmoCheckFuze(r, S, E, dt, now, 0.0)) return 1;
  if (S[0] == E[0] && S[1] == E[1] && S[2] == E[2]) return 0;
  COLLISION_HIT hits[HIT_LIST];
  memset(static_cast<void*>(hits), 0, sizeof hits);
  const int count = collectHits(r, hits, S, E, dt, now);
  if (count <= 0) return 0;
  trncdSortHits(hits, count);  // nearest first
  int result = 0;
  for (int i = 0; i < count && result == 0; ++i) {
    if (weapAmmoCheckFuze(r, S, E, dt, now, hits[i].distance)) return 1;
    // Another player's soldier fires from inside his own figure (one not drawn yet, whose weapon
    // is not posed, from his origin): his round never strikes him.
    if ((r->flags & WEAP_ROUND_REMOTE_SOLDIER) && r->shooter && hits[i].owner == r->shooter) continue;
    if (hits[i].hitFlags & TRNCD_HIT_VEHICLE) {
      vehVehicle* vehicle = static_cast<vehVehicle*>(hits[i].owner);
      if (!vehIsLiveVehicle(vehicle)) return 0;  // removed while the step was resolved
      result = weapAmmoHitVehicle(r, &hits[i], S, dt, now, E);
      WEAP_VEHICLE_VIEW view{};
      if ((r->flags & WEAP_ROUND_GHOST) && result && weapViewVehicle(vehicle, &view))
        printf("[weapAmmo] relayed %s struck vehicle %d in zone %d\n", r->type->name, view.id,
               weapGetNodeZone(hits[i].hit));
      if (r->flags & WEAP_ROUND_ZONE_REPORT) {
        // A jet reports the zone it stops in, or the next one when it went through.
        if (vehIsHulkShown(vehicle)) return weapReportZoneHit(r, &hits[i]);
        if (result == 0 && i + 1 < count) return weapReportZoneHit(r, &hits[i + 1]);
      }
      continue;
    }
    result = resolveSurfaceHit(r, hits[i], dt, now);
  }
  return result;
}

void weapSegmentHitsSphere(int* out, const float centre[3], const float start[3], float radius, const float end[3]) {
  *out = 0;
  double d[3], m[3];
  for (int c = 0; c < 3; ++c) {
    d[c] = double(end[c]) - start[c];
    m[c] = double(start[c]) - centre[c];
  }
  const double a = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const double b = 2.0 * (d[0] * m[0] + d[1] * m[1] + d[2] * m[2]);
  const double c = m[0] * m[0] + m[1] * m[1] + m[2] * m[2] - double(radius) * radius;
  const double D = b * b - 4.0 * a * c;
  if (!(D >= 0) || std::isinf(D) || a == 0) return;
  const double root = std::sqrt(D);
  const double t1 = (-b + root) / (2.0 * a), t2 = (-b - root) / (2.0 * a);
  if ((t1 >= 0 && t1 <= 1) || (t2 >= 0 && t2 <= 1) || (t1 > 1 && t2 < 0)) *out = 1;
}

void weapRigidInverse(float out[16], const float m[16]) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out[r * 4 + c] = m[c * 4 + r];
    out[r * 4 + 3] = 0.0f;
  }
  for (int j = 0; j < 3; ++j) out[12 + j] = -(m[12] * m[j * 4] + m[13] * m[j * 4 + 1] + m[14] * m[j * 4 + 2]);
  out[15] = 1.0f;
}

void weapMatrixMultiply(float out[16], const float a[16], const float b[16]) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
      out[r * 4 + c] = sum;
    }
  }
}

namespace {

void toLocal(const float inverse[16], const float p[3], float out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = p[0] * inverse[c] + p[1] * inverse[4 + c] + p[2] * inverse[8 + c] + inverse[12 + c];
}

// Whether the segment (node coordinates less the reference point) can meet the node's box.
bool meetsBox(const OBJECT* node, const float s[3], const float e[3]) {
  const float* lo = node->box;
  const float* hi = node->box + 3;
  for (const float* p : {s, e}) {
    if (p[0] >= lo[0] && p[0] <= hi[0] && p[1] >= lo[1] && p[1] <= hi[1] && p[2] >= lo[2] && p[2] <= hi[2])
      return true;
  }
  for (int c = 0; c < 3; ++c) {
    if (!((s[c] >= lo[c] && e[c] <= hi[c]) || (e[c] >= lo[c] && s[c] <= hi[c]))) return false;
  }
  return true;
}

void hitNodeTree(COLLISION_HIT** cursor, int* freeCount, OBJECT* node, vehVehicle* vehicle, const float start[3],
                 const float end[3], int backFaces, bool siblings, int depth) {
  if (depth > 64) return;  // a malformed tree that loops
  for (OBJECT* n = node; n; n = siblings ? n->sibling : nullptr) {
    if (*freeCount <= 0) return;
    const bool geometry = (n->flags & (OBJECT_DOF | OBJECT_LOD | OBJECT_GROUP)) == 0;
    if (geometry) {
      int chain = 0;
      for (OBJECT* v = n; v && chain < 64; v = v->lodNext, ++chain) {
        if (v->flags2 & 0x4000000u) continue;  // a damage part switched off
        float inverse[16], ls[3], le[3], bs[3], be[3];
        weapRigidInverse(inverse, v->matrix.e);
        toLocal(inverse, start, ls);
        toLocal(inverse, end, le);
        for (int c = 0; c < 3; ++c) {
          bs[c] = ls[c] - v->centre[c];
          be[c] = le[c] - v->centre[c];
        }
        if (meetsBox(v, bs, be)) trncdSegmentHitsObjectTriangles(cursor, freeCount, v, vehicle, nullptr, ls, le, backFaces);
      }
    }
    if (n->child) hitNodeTree(cursor, freeCount, n->child, vehicle, start, end, backFaces, true, depth + 1);
    if (!siblings) return;
  }
}

// A soldier's hit model against the segment: a hit nearer than the segment's end takes a slot,
// with the bone in `face`, the point in the model's frame and the ends in the root's frame.
void hitSoldier(COLLISION_HIT** cursor, int* freeCount, OBJECT* root, vehVehicle* vehicle, const float start[3],
                const float end[3]) {
  if (*freeCount <= 0) return;
  int bone = 0;
  float local[3] = {0, 0, 0};
  if (!gr2AnimRayHit(root, start, end, &bone, local)) return;
  const float model[3] = {local[0], local[1], -local[2]};  // back into the object's frame
  const float* m = root->matrix.e;
  float at[3];
  for (int c = 0; c < 3; ++c) at[c] = model[0] * m[c] + model[1] * m[4 + c] + model[2] * m[8 + c] + m[12 + c];
  const float seg[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  const float to[3] = {at[0] - start[0], at[1] - start[1], at[2] - start[2]};
  const float length = std::sqrt(seg[0] * seg[0] + seg[1] * seg[1] + seg[2] * seg[2]);
  const float distance = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
  if (!(distance < length) || length <= 0) return;
  COLLISION_HIT& h = **cursor;
  h = COLLISION_HIT{};
  h.hit = root;
  h.owner = vehicle;
  h.face = bone;
  for (int c = 0; c < 3; ++c) h.hitPoint[c] = model[c];
  float inverse[16];
  weapRigidInverse(inverse, m);
  toLocal(inverse, start, h.start);
  toLocal(inverse, end, h.end);
  h.distance = distance / length;
  h.weight = 1.0f;
  h.hitFlags = 0x20;  // a soldier
  ++*cursor;
  --*freeCount;
}

}  // namespace

int weapSegmentHitObject(COLLISION_HIT** cursor, int* freeCount, OBJECT* node, vehVehicle* vehicle,
                         const float start[3], const float end[3], int backFaces, int single) {
  if (cursor == nullptr || *cursor == nullptr || freeCount == nullptr || node == nullptr || !start || !end) return 0;
  hitNodeTree(cursor, freeCount, node, vehicle, start, end, backFaces, single == 0, 0);
  return 0;
}

const float* weapFaceNormal(const OBJECT* object, int face) {
  if (object == nullptr || face < 0 || face >= object->faceCount) return nullptr;
  const float* normals = object->faceNormalsOwn ? object->faceNormalsOwn : object->faceNormals;
  return normals ? normals + face * 3 : nullptr;
}



namespace {

// The game-clock stamp of each vehicle's last posing of its hit geometry, with the model posed (a
// record given to a new vehicle within the same millisecond is posed again).
struct PoseStamp {
  int32_t time;
  const OBJECT* root;
};
std::unordered_map<const vehVehicle*, PoseStamp> g_posedAt;

// Appends the hits of one hit-map tree and marks the new ones with a category.
void hitTree(COLLISION_HIT** cursor, int* freeCount, OBJECT* tree, vehVehicle* v, const float s[3], const float e[3],
             int backFaces, uint32_t category) {
  if (tree == nullptr || *freeCount <= 0) return;
  COLLISION_HIT* first = *cursor;
  weapSegmentHitObject(cursor, freeCount, tree, v, s, e, backFaces, 1);
  for (COLLISION_HIT* h = first; h < *cursor; ++h) h->hitFlags |= TRNCD_HIT_VEHICLE | category;
}

}  // namespace

int vehUpdateModelTransforms(vehVehicle* v) {
  WEAP_VEHICLE_VIEW view{};
  if (!weapViewVehicle(v, &view)) return 0;
  const WeapHitGeometry g = weapHitGeometry(view);
  if (g.root == nullptr) return 0;
  const int32_t now = gameloopTime;
  auto stamp = g_posedAt.find(v);
  if (stamp != g_posedAt.end() && stamp->second.time == now && stamp->second.root == g.root) return 0;
  g_posedAt[v] = PoseStamp{now, g.root};
  // The vehicle's frame: its orientation, placed at its position in drawing coordinates. The
  // player's own vehicle keeps no orientation of its own (its physics model turns it): the turn of
  // its drawn model serves.
  bool oriented = false;
  for (int i = 0; i < 11 && !oriented; ++i) oriented = view.orientation[i] != 0.0f;
  piMATRIX m;
  memcpy(m.e, oriented ? view.orientation : g.root->matrix.e, sizeof m.e);
  float at[3];
  weapWorldToRender(at, view.position);
  m.e[12] = at[0];
  m.e[13] = at[1];
  m.e[14] = at[2];
  m.e[3] = m.e[7] = m.e[11] = 0.0f;
  m.e[15] = 1.0f;
  for (OBJECT* o : {g.outside, g.inside, g.walk, g.hitbox}) {
    if (o == nullptr) continue;
    const uint32_t saved = o->flags2;
    o->flags2 &= ~0x40000u;
    obUpdateTreeMatrices(o, &m, &m, 0);
    o->flags2 = saved;
  }
  return 0;
}


int weapSegmentHitVehicles(COLLISION_HIT** cursor, int* freeCount, const float* start, const float* end,
                           double startTime, double /*endTime*/, int includeOwn, int onlyOwn, const double origin[3],
                           int hitboxOnly, int excludeSide) {
  if (cursor == nullptr || *cursor == nullptr || freeCount == nullptr || start == nullptr || end == nullptr) return 0;
  const vehVehicle* own = localPlayer().vehicle;
  for (vehVehicle* v = weapFirstVehicle(); v && *freeCount > 0; v = weapNextVehicle(v)) {
    WEAP_VEHICLE_VIEW view{};
    if (!weapViewVehicle(v, &view) || !view.hasModel) continue;
    const bool isOwn = v == own;
    if (isOwn && !includeOwn) continue;
    if (onlyOwn && !isOwn) continue;
    if (excludeSide > 0 && view.side == excludeSide && !isOwn) continue;
    const WeapHitGeometry g = weapHitGeometry(view);
    if (g.root == nullptr) continue;
    // Tested where the vehicle stands now: the segment's start moves back by its motion since.
    const float f = static_cast<float>(startTime - gameloopTime / 1000.0);
    float s[3] = {start[0] - f * float(view.velocity[0]), start[1] - f * float(view.velocity[1]),
                  start[2] + f * float(view.velocity[2])};
    const float e[3] = {end[0], end[1], end[2]};
    const float centre[3] = {float(view.position[0] - origin[0]), float(view.position[1] - origin[1]),
                             float(-(view.position[2] + origin[2]))};
    int met = 0;
    weapSegmentHitsSphere(&met, centre, s, std::max(weapBoundingRadius(g), view.hitRadius), e);
    if (!met) continue;
    // A soldier (the animated third-person figure) answers through his hit model, never in
    // hitbox-only tests.
    if (g.root->flags2 & 0x400u) {
      if (!hitboxOnly) hitSoldier(cursor, freeCount, g.root, v, s, e);
      continue;
    }
    vehUpdateModelTransforms(v);
    if (hitboxOnly) {
      hitTree(cursor, freeCount, g.hitbox, v, s, e, 1, 0);
    } else {
      hitTree(cursor, freeCount, g.outside, v, s, e, 1, 0x10);
      hitTree(cursor, freeCount, g.inside, v, s, e, 0, 0x8);
    }
  }
  return 0;
}

WeapHitGeometry weapHitGeometry(const WEAP_VEHICLE_VIEW& v) {
  WeapHitGeometry g;
  if (v.modelRoot == nullptr) return g;
  g.root = v.modelRoot;
  // The model's own parts where it found them, else the first of the name below the root: the
  // search walks the whole tree before the hit box, every level of detail first.
  OBJECT* map = v.hitmap;
  if (map == nullptr) obFindSubObject(&map, g.root, "hitmap");
  g.hitbox = v.hitbox;
  if (g.hitbox == nullptr) obFindSubObject(&g.hitbox, g.root, "hitbox");
  if (map) {
    obFindSubObject(&g.outside, map, "outside");
    obFindSubObject(&g.inside, map, "inside");
    obFindSubObject(&g.walk, map, "walk");
  }
  return g;
}

namespace {

// The largest corner distance (squared) of a node and everything below it: a group read from a
// model file carries none of its own, only its geometry does.
float subtreeCornerMaxSq(const OBJECT* o, int depth = 0) {
  float r2 = 0.0f;
  for (; o && depth < 64; o = o->sibling) {
    r2 = std::max(r2, o->cornerMaxSq);
    r2 = std::max(r2, subtreeCornerMaxSq(o->child, depth + 1));
  }
  return r2;
}

}  // namespace

float weapBoundingRadius(const WeapHitGeometry& g) {
  float r2 = g.root ? g.root->cornerMaxSq : 0.0f;
  for (const OBJECT* o : {g.hitbox, g.outside, g.inside}) {
    if (o && o->cornerMaxSq > r2) r2 = o->cornerMaxSq;
  }
  if (r2 <= 0.0f)
    for (const OBJECT* o : {g.hitbox, g.outside, g.inside})
      if (o) r2 = std::max(r2, subtreeCornerMaxSq(o->child));
  return r2 > 0 ? std::sqrt(r2) : 0.0f;
}
