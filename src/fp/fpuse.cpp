// The two weapons that are used rather than fired: the ammunition box hands rounds to a soldier
// of the own country in front of the muzzle, the repair kit mends a bridge or an own structure;
// and what the physics model's use trace asks of the soldier: his look segment, and the vehicles
// a probe segment touches.
#include <algorithm>
#include <cmath>

#include "app/core/frameclock.h"
#include "fp/fp.h"
#include "fp/fpsoldier.h"
#include "fp/fpweapon.h"
#include "ml/mlrecords.h"
#include "ob/ob.h"
#include "trn/trn.h"
#include "veh/veh.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "fp/fplocal.h"

using namespace fplocal;

namespace {

constexpr uint32_t kBridge = 0x05010000, kStructure = 0x04030000;


// The side of a structure's owner country: countries 1, 2, 3, 7, 9 one side, 4, 5, 6 the other,
// 0 none, the rest a third.
uint32_t sideOfOwner(int country) {
  if (country < 0 || country > 9) return 3;
  if (0x28eu & (1u << country)) return 1;
  if (country == 0) return 0;
  if (0x70u & (1u << country)) return 2;
  return 3;
}

// The ray of a use: from 0.2 m behind the muzzle to 2 m ahead of it along the muzzle's forward
// axis (the frame's second row); the first thing it meets.
bool useRay(const double muzzle[3], const float frame[16], OBJECT** object, vehVehicle** vehicle,
            trnCDTerrainObject** record) {
  const double f[3] = {frame[4], frame[5], frame[6]};
  const double from[3] = {muzzle[0] - 0.2 * f[0], muzzle[1] - 0.2 * f[1], muzzle[2] - 0.2 * f[2]};
  const double to[3] = {muzzle[0] + 2.0 * f[0], muzzle[1] + 2.0 * f[1], muzzle[2] + 2.0 * f[2]};
  float start[3], end[3];
  fpWorldToRender(start, from);
  fpWorldToRender(end, to);
  void* owner = nullptr;
  if (!trncdRayCast(start, end, nullptr, object, nullptr, &owner, record, 0, 0, 0)) return false;
  *vehicle = static_cast<vehVehicle*>(owner);
  return true;
}

// One unit of the current weapon's ammunition is used, and the after-shot step runs.
void spendOne(const float frame[16]) {
  weapWeapon* instance = static_cast<weapWeapon*>(trooper().currentWeaponInstance);
  if (!instance) return;
  const int slot = fpFPSGetSelectedAmmoSlot();
  if (instance->roundsLoaded[slot] > 0) --instance->roundsLoaded[slot];
  fpFPSAfterShot(instance, frame);
}

}  // namespace

void fpWorldToRender(float out[3], const double in[3]) {
  FLOAT64VECTOR origin{};
  trnGetWorldOrigin(&origin);
  out[0] = float(in[0] - origin.x);
  out[1] = float(in[1] - origin.y);
  out[2] = float(-(in[2] + origin.z));
}

int fpFPSResupplyTest(mlVEHICLE* model, const double muzzle[3], const float frame[16]) {
  const fpFPSBody* body = fpFPSLocalBody();
  if (!body || !body->vehicle) return 0;
  OBJECT* object = nullptr;
  vehVehicle* hit = nullptr;
  trnCDTerrainObject* record = nullptr;
  if (!useRay(muzzle, frame, &object, &hit, &record) || !hit || !vehIsLiveVehicle(hit)) return 0;
  if (!hit->type || hit->type->Type != VEH_TYPE_PERSON || hit->country != body->vehicle->country) return 0;
  spendOne(frame);
  trooper().resupplyTarget = hit->id;
  trooper().resupplyTargetTime = gameloopTime;
  return int(hit->id & 0xffff);
}

int fpFPSBridgeRepair(mlVEHICLE* model, const double muzzle[3], const float frame[16]) {
  const fpFPSBody* body = fpFPSLocalBody();
  if (!body || !body->vehicle) return 0;
  OBJECT* object = nullptr;
  vehVehicle* hit = nullptr;
  trnCDTerrainObject* record = nullptr;
  if (!useRay(muzzle, frame, &object, &hit, &record) || hit || !record) return 0;
  const uint32_t cls = record->objectId & 0xffff0000u;
  if (cls != kBridge && cls != kStructure) return 0;
  if (cls == kStructure && (record->buildingValue <= 0 || sideOfOwner(record->country) != body->vehicle->side))
    return 0;
  spendOne(frame);
  vehApplyHit(-fpFPSTrooper.repairAmount, record, nullptr, nullptr);
  return int(cls >> 16);
}

// ---- the use trace's questions -------------------------------------------------------------------

int fpFPSGetUseSegment(double start[3], double end[3]) {
  const fpFPSTrooperState& t = trooper();
  if (!start || !end || !fpFPSLocalBody() || !fpFPSLocalBlock()) return 0;
  if (t.stateFlags & (FPS_ST_DEAD | FPS_ST_RIDING)) return 0;
  // The aim's pitch (degrees, up positive) tilts the look out of the level forward axis.
  const double pitch = (t.aimPitch + t.positiveHeadPitch) * 3.14159265358979323846 / 180.0;
  start[0] = 0.0;
  start[1] = 0.0;
  start[2] = 1.7 + t.eyeHeightOffset;
  end[0] = 0.0;
  end[1] = 2.0 * std::cos(pitch);
  end[2] = start[2] + 2.0 * std::sin(pitch);
  return 1;
}

int fpFPSSegmentHitsVehicles(COLLISION_HIT** cursor, int* freeCount, const float start[3], const float end[3],
                             int asGround) {
  if (!cursor || !*cursor || !freeCount || !start || !end) return 0;
  const fpFPSBody* body = fpFPSLocalBody();
  const vehVehicle* own = body ? body->vehicle : nullptr;
  int added = 0;
  vehVehicle* v = nullptr;
  vehmainGetFirstVehicle(&v);
  for (; v && *freeCount > 0; v = v->next) {
    if (v == own || !v->model || !v->model->root || !vehIsLiveVehicle(v)) continue;
    const int category = v->type ? v->type->Type : 0;
    if (category == VEH_TYPE_PERSON) continue;  // soldiers have no deck or hull
    OBJECT* root = v->model->root;
    OBJECT* map = v->model->hitmap;
    if (!map) obFindSubObject(&map, root, "hitmap");
    if (!map) continue;
    OBJECT* parts[2] = {nullptr, nullptr};
    obFindSubObject(&parts[0], map, "walk");
    obFindSubObject(&parts[1], map, "outside");
    if (asGround) {
      // Underfoot: no aircraft; a friend only by the parts meant to be walked on, a foe by those
      // or else its hull; no ship while the soldier steps along a bridge's sections.
      if (category == VEH_TYPE_AIR || !(v->relations & VEH_REL_POOLED)) continue;
      if (category == VEH_TYPE_SEA && mlInfantryOnBridge()) continue;
      if (parts[0] || (own && v->side == own->side)) parts[1] = nullptr;
      if (!parts[0] && !parts[1]) continue;
    }
    // A model tree whose bounds were never worked out (0) still has the model data's hit radius.
    float reach = std::max(root->cornerMaxSq, v->model->hitRadius * v->model->hitRadius);
    for (const OBJECT* part : parts)
      if (part) reach = std::max(reach, part->cornerMaxSq);
    float centre[3];
    fpWorldToRender(centre, v->position);
    int met = 0;
    weapSegmentHitsSphere(&met, centre, start, std::sqrt(reach), end);
    if (!met) continue;
    vehUpdateModelTransforms(v);
    for (OBJECT* part : parts) {
      if (!part || *freeCount <= 0) continue;
      COLLISION_HIT* first = *cursor;
      weapSegmentHitObject(cursor, freeCount, part, v, start, end, 1, 1);
      for (COLLISION_HIT* h = first; h < *cursor; ++h, ++added) h->hitFlags |= TRNCD_HIT_VEHICLE;
    }
  }
  return added;
}
