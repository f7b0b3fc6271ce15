// What a round does to what it meets: the armour model of vehicle hits, the report filters, and
// the blast of explosions on terrain objects.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/core/frameclock.h"
#include "app/core/localplayer.h"
#include "client/vehcategory.h"
#include "ob/ob.h"
#include "trn/trn.h"
#include "weap/weap.h"
#include "weap/weapinternal.h"
#include "fp/fpqueries.h"
#include "veh/veh.h"
#include "weap/weapvehicles.h"
#include "veh/crewservice.h"

namespace {

// Turns collisions and bursts into energies on vehicle zones and terrain objects.
// weapAmmoHitVehicle works out angle and thickness, lets weapArmourHit decide whether the plate
// holds, records the energy, slows the round and may start spall or a detonation. weapAmmoBlast
// spreads a burst over terrain objects and, through weapBlastZones, over the node trees of
// vehicles. Both paths end in the weapApply functions, where the round's flags decide whether a
// hit counts. Spall fragments go back into weapAmmoStep, but their type has modelspall 0, so they
// throw no spall themselves. Positions change between world doubles and render floats along the
// way.
enum : uint32_t { HIT_INSIDE = 0x8, HIT_OUTSIDE = 0x10, HIT_SOLDIER = 0x20 };

double length3(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// For a soldier, face is the body part, and adding one keeps 0 free for "no zone": part 0 is zone
// 1. For other hits the zone comes from the struck node.
int zoneOf(const COLLISION_HIT* hit) {
  if (hit->hitFlags & HIT_SOLDIER) return hit->face + 1;
  return weapGetNodeZone(hit->hit);
}

// Spall: fragments of the plate and of the round thrown inside the vehicle from the hit point,
// each swept through 0.01 s of flight and resolved by the same vehicle-hit rules.
void throwSpall(weapAmmo* round, const COLLISION_HIT* hit, const float start[3], const float end[3], double e,
                double vr, double now) {
  const weapAmmoType* type = round->type;
  const double m = type->weight;
  // A tenth of the kinetic energy lost in the plate, hence 0.05 in place of 0.5. With m = 10, e =
  // 800 and vr = 600 it is 0.05 * 10 * 280000 = 140000.
  const float Es = 0.05f * float(m) * float(e * e - vr * vr);
  // Written as a negation so that a value that is not a number also returns.
  if (!(Es > 0)) return;
  // Twice the rounded cube root of the energy: 140000 has a root of about 51.9, which gives 104
  // fragments.
  unsigned N = 2u * unsigned(std::pow(double(Es), 0.333333) + 0.5);
  if (N > 4096u) {
    printf("[weapAmmoHitVehicle] %u spall fragments capped at 4096\n", N);
    N = 4096u;
  }
  if (N == 0) return;
  weapAmmoType spall{};
  weapCopyText(spall.name, sizeof spall.name, "spall");
  spall.diameter = spall.weight = 0.001f;
  spall.ricochetangle = 89.9999f;  // beyond any angle of incidence
  const double ps = std::max(0.1 * type->penetrationconstant, 1e-8);
  // m1 is the mass that carries an equal share of Es at speed e - vr, and m2 the mass that does so
  // at speed vr. With the numbers above and 104 pieces, m1 is about 0.067 and m2 about 0.0075. vr
  // is 0 for a stopped round, so m2 then falls back to 0 instead of dividing by zero.
  const double m1 = e != vr ? 2.0 * Es / N / ((e - vr) * (e - vr)) : 0.0;
  const double m2 = vr != 0 ? 2.0 * Es / N / (vr * vr) : 0.0;
  // The share of fragments that come from the round and not from the plate: 360000 / 640000 =
  // 0.5625 above, and 0 for a stopped round.
  const double q = e > 0 ? vr * vr / (e * e) : 0.0;
  // The plate's frame from the struck face's normal in drawing axes.
  float n[3] = {0, 0, -1};
  if (const float* fn = weapFaceNormal(hit->hit, hit->face)) {
    const float* w = hit->hit->matrix.e;
    for (int c = 0; c < 3; ++c) n[c] = fn[0] * w[c] + fn[1] * w[4 + c] + fn[2] * w[8 + c];
  }
  const float angles[3] = {std::atan2(std::sqrt(n[0] * n[0] + n[1] * n[1]), n[2]), 0.0f, std::atan2(n[0], n[1])};
  float R[16];
  mathEulerToMatrix(R, 0, angles);
  float dir[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  const float dl = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  if (dl > 0)
    for (float& c : dir) c /= dl;
  const float side = (R[8] * dir[0] + R[9] * dir[1] + R[10] * dir[2]) < 0 ? 1.0f : -1.0f;
  double H[3];
  {
    float p[3];
    // hit->distance is a fraction of the path from start to end, not a length.
    for (int c = 0; c < 3; ++c) p[c] = start[c] + (end[c] - start[c]) * hit->distance;
    weapRenderToWorld(H, p);
  }
  for (unsigned i = 0; i < N; ++i) {
    float local[3] = {300.0f * (2 * mathRandUnit() - 1), 300.0f * (2 * mathRandUnit() - 1), 300.0f * mathRandUnit()};
    double mass;
    const bool plate = mathRandUnit() > q;
    if (plate) {
      const float a = 2.0f * 3.14159265f * mathRandUnit(), b = mathRandUnit();
      local[0] += std::sin(a) * b * float(e - vr);
      local[1] += std::cos(a) * b * float(e - vr);
      // Uniform between 0 and twice m1, so the mean mass is m1.
      mass = mathRandUnit() * 2.0 * m1;
    } else {
      mass = mathRandUnit() * 2.0 * m2;
    }
    // v R, turned to the far side of the plate; drawing axes.
    float v[3];
    for (int c = 0; c < 3; ++c) v[c] = side * (local[0] * R[c] + local[1] * R[4 + c] + local[2] * R[8 + c]);
    if (!plate) {
      // Pieces of the round keep flying along its path with an extra speed between 0 and 2 vr, on
      // average vr.
      const float push = 2.0f * mathRandUnit() * float(vr);
      for (int c = 0; c < 3; ++c) v[c] += dir[c] * push;
    }
    // Each fragment needs its own copy of the type, since the penetration constant depends on its
    // mass. fragment.type points at this local copy, so neither may be used after this pass of the
    // loop.
    weapAmmoType piece = spall;
    piece.penetrationconstant = float(m > 1e-7 ? mass * ps / m : 1e-10);
    weapAmmo fragment{};
    fragment.type = &piece;
    fragment.flags = 0x80606u;
    fragment.serial = int32_t(i);
    fragment.shooter = round->shooter;
    double from[3];
    for (int c = 0; c < 3; ++c) from[c] = H[c] + 0.001 * (c == 2 ? -R[6] : R[4 + c]);
    fragment.velocity[0] = v[0];
    fragment.velocity[1] = v[1];
    // z changes sign between drawing axes, where it points down, and the world.
    fragment.velocity[2] = -v[2];
    // position is the end of the flight and from its start. The 0.01 here must match the interval
    // passed to weapAmmoStep.
    for (int c = 0; c < 3; ++c) fragment.position[c] = from[c] + 0.01 * fragment.velocity[c];
    weapAmmoStep(&fragment, from, 0.01, now);
  }
}

}  // namespace

// Returns 0 for "no zone", both for a null node and for a slot above 127.
int weapGetNodeZone(const OBJECT* node) {
  if (node == nullptr) return 0;
  const unsigned zone = node->cellSlot;  // unsigned: zone 128 and above are no zone, not negative
  return zone <= 127 ? int(zone) : 0;
}

// Compares the round's kinetic energy with the energy it needs to just pass the plate. Angles are
// in radians, with theta measured from the plate's normal. Penetration at speed e is K * e^1.6,
// where K is k * cos(theta)^1.5. With m = 10, K = 1e-6, e = 800 and d = 0.02, the capability is
// about 0.044, the limit speed about 488 and the residual speed about 634.
WeapArmourResult weapArmourHit(double m, double e, double theta, double d, double k, double ricochetAngle) {
  WeapArmourResult r{};
  double thetaR = 0.0;
  // A ricochet angle of 0 turns ricochets off. Beyond the angle the plate counts as 30% thicker,
  // 0.1 as 0.13, and r.armour reports the raised value.
  const bool glancing = ricochetAngle != 0.0 && theta > ricochetAngle;
  if (glancing) {
    thetaR = M_PI / 2 - theta;
    d *= 1.3;
  }
  r.armour = d;
  const double c = std::cos(theta);
  const double K = k * std::pow(c, 1.5);
  // Solves K * v^1.6 = d for v; 0.625 is 1 / 1.6. If K is not positive, the limit is infinite and
  // a round with mass cannot pass.
  const double vLimit = K > 0 ? std::pow(d / K, 0.625) : INFINITY;
  const double eKinetic = 0.5 * m * e * e;
  const double eLimit = 0.5 * m * vLimit * vLimit;
  r.capability = K * std::pow(e, 1.6);
  // A tie stops the round.
  if (eLimit >= eKinetic) {
    r.stopped = true;
    if (glancing) {
      r.ricochet = true;
      const double ratio = k * std::pow(e, 1.6) * std::pow(c, 1.5) / std::max(d, 1e-4);
      // sin(thetaR) equals cos(theta), so s is e * c * (2 - ratio): a ratio of 0.5 gives 1.5 * e *
      // c. The floor of 1e-4 on d above keeps the ratio finite for a plate of no thickness.
      const double s = std::sin(thetaR) * e * (1 - ratio) + e * c;
      r.energy = 0.5 * m * s * s;
    } else {
      r.energy = eKinetic;
    }
    r.residual = 0.0;
  } else {
    r.residual = m > 0 ? std::sqrt(2 * (eKinetic - eLimit) / m) : 0.0;
    // A plate that is pierced takes only the energy needed to pass it; the rest leaves with the
    // round as residual speed.
    r.energy = eLimit;
  }
  return r;
}

// Energy falls with the square of the distance, as E / (95 r)^2: at r = 2 it is E / 36100. Below
// 0.01 the divisor is held at 0.9025, which gives more than E, so the caller limits the result to
// E. Mass scaling applies to bursts outside the vehicle only; it adds 35 to the distance and
// multiplies by 31500 / totalMass, so a heavier vehicle takes less.
double weapBlastZoneEnergy(double E, double r, int inside, int massScaled, double totalMass) {
  const bool scaled = !inside && massScaled && totalMass != 0;
  if (scaled) r += 35.0;
  const double t = r < 0.01 ? 90.25 : 9025.0 * r;
  double u = E / (std::max(r, 0.01) * t);
  if (scaled) u = u * 31500.0 / totalMass;
  return u;
}

int weapVehicleCategory(const vehVehicle* vehicle) {
  WEAP_VEHICLE_VIEW view{};
  return weapViewVehicle(vehicle, &view) ? view.category : 0;
}

// Applies the filters in turn and returns 0 at the first that refuses; otherwise the result is
// that of vehRecordHit.
int weapApplyVehicleHit(weapAmmo* round, vehVehicle* vehicle, int zone, double energy, int serial) {
  if (round == nullptr || vehicle == nullptr) return 0;
  if (vehIsHulkShown(vehicle) && !(round->flags & WEAP_ROUND_ZONE_REPORT)) return 0;  // a wreck
  if ((round->flags & WEAP_ROUND_ONLY_TARGET) && round->target != vehicle) return 0;
  // Another player's server-tracked ordnance has no damaging copy anywhere (its firer gave up his
  // own round when he announced it): the copy that strikes the player's own vehicle reports it.
  const uint32_t relayed = WEAP_ROUND_GHOST | WEAP_ROUND_ONLY_OWN_RECORDED;
  // Both bits must be set, hence the comparison with the whole mask. Such a round passes the
  // damage test below without the damaging flag, but must still pass the test for the player's own
  // vehicle.
  const bool ordnance = (round->flags & relayed) == relayed && round->type && round->type->ghostroundsto;
  if (!(round->flags & WEAP_ROUND_DAMAGING) && !ordnance) return 0;
  if ((round->flags & WEAP_ROUND_ONLY_OWN_RECORDED) && vehicle != localPlayer().vehicle) return 0;
  return vehRecordHit(vehicle, zone, energy, serial);
}

// For a round limited to its target, the target is compared with the object's automatic gun, so an
// object without one is refused. Rounds that record only on the player's own vehicle do nothing
// here.
int weapApplyTerrainObjectHit(weapAmmo* round, trnCDTerrainObject* object, vehVehicle* vehicle, double energy) {
  if (round == nullptr || object == nullptr) return 0;
  if ((round->flags & WEAP_ROUND_ONLY_TARGET) && (object->autogun == nullptr || object->autogun != round->target))
    return 0;
  if (!(round->flags & WEAP_ROUND_DAMAGING) || (round->flags & WEAP_ROUND_ONLY_OWN_RECORDED)) return 0;
  return vehApplyHit(static_cast<float>(energy), object, vehicle, round);
}

int weapReportZoneHit(weapAmmo* round, const COLLISION_HIT* hit) {
  // The flags are tested before the cast, because the owner is taken as a vehicle only for vehicle
  // and soldier hits. The energy reported is the type's explosive value, with no armour test.
  if (round && hit && (hit->hitFlags & (unsigned(TRNCD_HIT_VEHICLE) | unsigned(HIT_SOLDIER))) && (round->flags & WEAP_ROUND_DAMAGING))
    weapApplyVehicleHit(round, static_cast<vehVehicle*>(hit->owner), zoneOf(hit), round->type->explosive,
                        round->serial);
  return 1;
}

// Returns 1 if the round ends here and 0 if it flies on. On the way it may change the round's
// velocity, fuzeStart and vehicleHit, which the next plate on the path depends on.
int weapAmmoHitVehicle(weapAmmo* round, const COLLISION_HIT* hit, const float start[3], double dt, double now,
                       const float end[3]) {
  const weapAmmoType* type = round->type;
  vehVehicle* vehicle = static_cast<vehVehicle*>(hit->owner);
  if (type->issmokegrenade || hit->weight < 0.5f) return 0;
  if ((round->flags & WEAP_ROUND_GHOST_COPY) && vehicle == round->shooter) return 0;
  const double e = length3(round->velocity);
  double u[3] = {0, 0, 0};
  // The direction is kept now because the velocity is scaled further down, to zero for a stopped
  // round.
  if (e > 0) {
    for (int c = 0; c < 3; ++c) u[c] = round->velocity[c] / e;
  }
  // The moment of contact: with now = 10, dt = 0.1 and a hit at 0.25 of the path, t is 9.925.
  const double t = now - (1.0 - hit->distance) * dt;
  const double m = type->weight;
  const bool soldier = (hit->hitFlags & HIT_SOLDIER) != 0;
  const bool inside = (hit->hitFlags & HIT_INSIDE) != 0;

  WeapArmourResult result{};
  // A ghost round stops at the first plate with its full kinetic energy and skips both the armour
  // test and the fuze.
  if (round->flags & WEAP_ROUND_GHOST) {
    result.stopped = true;
    result.energy = 0.5 * m * e * e;
  } else {
    double theta = 0.0, d = 0.0, k = type->penetrationconstant;
    if (soldier) {
      // A face outside the table counts as part 0, which keeps the index within the array.
      const int part = hit->face >= GR2_BODY_PARTS || hit->face < 0 ? 0 : hit->face;
      d = gr2BodyPartArmour[part];
      k = 1.463e-7;
    } else {
      // Hits on inside parts get no normal, so theta stays 0 and the plate is met squarely.
      const float* n = inside ? nullptr : weapFaceNormal(hit->hit, hit->face);
      if (n) {
        const double s[3] = {double(hit->end[0]) - hit->start[0], double(hit->end[1]) - hit->start[1],
                             double(hit->end[2]) - hit->start[2]};
        const double len = length3(s);
        // The absolute value makes it irrelevant which way the normal points, and the limit of 1
        // keeps rounding from pushing acos out of its domain. n must have unit length.
        if (len > 0) theta = std::acos(std::min(1.0, std::fabs(s[0] * n[0] + s[1] * n[1] + s[2] * n[2]) / len));
      }
      vehGetZoneValue(&d, vehicle, zoneOf(hit));
      // A wreck's plate is made so thick that it stops practically anything.
      if (vehIsHulkShown(vehicle)) d = 1000000.0;
    }
    const double ricochet = soldier ? 0.0 : type->ricochetangle;
    if (round->flags & WEAP_ROUND_ZONE_REPORT) {
      const double armour = (ricochet != 0.0 && theta > ricochet) ? 1.3 * d : d;
      // A 0.3 charge passes a 0.25 plate met squarely and returns 0. At a glancing angle the plate
      // counts as 0.325 and the result is 1.
      return type->shapedchargepenmm > armour ? 0 : 1;  // the zone is reported by the step
    }
    result = weapArmourHit(m, e, theta, d, k, ricochet);
    // The fuze starts once, at the first plate that is pierced and takes enough speed: a drop from
    // 800 to 634 starts it if fuzestartspeedloss is below 166. fuzeStart 0 means not started.
    if (!result.stopped && round->fuzeStart == 0 && type->explosive > 0 && e - result.residual > type->fuzestartspeedloss)
      round->fuzeStart = t;
  }

  double world[3];
  {
    float p[3];
    for (int c = 0; c < 3; ++c) p[c] = start[c] + (end[c] - start[c]) * hit->distance;
    weapRenderToWorld(world, p);
  }
  const int penetrated = (!result.stopped && !result.ricochet) ? 1 : 0;
  // vehicleHit still holds the vehicle struck before, so further plates of the same vehicle show
  // no new effects. It must not be updated until the end.
  if (result.energy > 0 && vehicle != round->vehicleHit) weapHitEffects(round, hit, world, result.energy, penetrated);
  weapApplyVehicleHit(round, vehicle, zoneOf(hit), result.energy, round->serial);
  // Spall does not need a full penetration: a round that could pass more than 90% of the plate,
  // say over 0.09 of 0.10, throws fragments even when it is stopped.
  if (!result.ricochet && type->modelspall && (hit->hitFlags & HIT_OUTSIDE) && !soldier &&
      result.capability > 0.9 * result.armour && (round->flags & WEAP_ROUND_DAMAGING) &&
      !(round->flags & WEAP_ROUND_GHOST))
    throwSpall(round, hit, start, end, e, result.residual, now);

  // Keeps the direction and brings the speed down to the residual; the test avoids dividing by
  // zero.
  if (e > 1e-4) {
    for (int c = 0; c < 3; ++c) round->velocity[c] *= result.residual / e;
  }
  int stops = result.stopped ? 1 : 0;
  // Besides a stopped round, one that pierces with fuzetime 0 bursts at once when its fuze has
  // started. With a longer fuzetime it flies on.
  if (type->explosive > 0 && type->numshrapnelpieces != 0 && !result.ricochet &&
      (result.stopped || (type->fuzetime == 0 && round->fuzeStart != 0))) {
    if (vehicle != round->vehicleHit) {
      // Moves the burst 0.01 back along the flight, to the side the round came from, on the first
      // hit of this vehicle.
      for (int c = 0; c < 3; ++c) world[c] -= 0.01 * u[c];
    }
    weapDetonate(round, world, hit);
    const int category = weapVehicleCategory(vehicle);
    const bool enabled =
        inside || category == VEH_TYPE_AIR || category == VEH_TYPE_SEA || type->kind == WEAP_AMMO_GRENADE;
    // A stopped round has no velocity left, so its fragments get the saved unit direction instead.
    weapAmmoFragments(round, world, result.stopped ? u : round->velocity, t, enabled ? 1 : 0);
    weapAmmoBlast(round, world, inside ? 1 : 0);
    stops = 1;
  }
  round->vehicleHit = vehicle;
  return stops;
}

int weapAmmoBlast(weapAmmo* round, const double point[3], int inside) {
  // Called before the filters, so the crew service hears of bursts that do no damage too.
  crewService().explosionNearby(round);
  const uint32_t f = round->flags;
  const double E = round->type->explosive;
  if (!(f & WEAP_ROUND_DAMAGING) || (f & WEAP_ROUND_GHOST) || E == 0 || (f & WEAP_ROUND_ZONE_REPORT)) return 0;
  // The square of the reach: E = 5000000 gives 100, a reach of 10. At that distance E / (95 r)^2
  // is about 5.5, already under the threshold of 10 used for vehicles.
  const double reach2 = E / 5.0 / 100.0 / 100.0;
  float P[3];
  weapWorldToRender(P, point);
  if (!(f & WEAP_ROUND_NO_OBJECTS)) {
    trnCDTerrainObject* object = nullptr;
    trnCDTerrainObject::GetList(&object);
    for (; object; object = object->next) {
      if (object->objectId == 0) continue;
      double beyond2 = 0, centre2 = 0;
      for (int c = 0; c < 3; ++c) {
        const double a = std::fabs(double(P[c]) - object->midpoint[c]);
        // Distance past a box of half-width radius around the midpoint, per axis and 0 inside it.
        // This rejects far objects before any square root.
        const double b = std::max(0.0, a - object->radius);
        beyond2 += b * b;
        centre2 += a * a;
      }
      if (beyond2 > reach2) continue;
      double B = std::sqrt(centre2) - object->radius;
      // From here the distance runs from the surface of a sphere. A burst inside it gives a
      // negative value, takes the 0.95 branch and is limited to E below.
      B = B < 0.01 ? 0.95 : 95.0 * B;
      const double energy = std::min(E, E / (B * B));
      // The id carries the object's class (third byte) and type (fourth). A class-3 object of
      // type 5, or one with an automatic gun, takes no blast itself; a gun that is not of class 3
      // and type 5 is hit again through a clear line from the burst to its sight.
      const uint32_t cls = (object->objectId >> 16) & 0xFFu, kind = object->objectId >> 24;
      // An id of 0x05030012 has class 3 and type 5, so neither of the two hits below is applied.
      const bool class3 = cls == 3;
      if (!(class3 && (kind == 5 || object->autogun))) weapApplyTerrainObjectHit(round, object, nullptr, energy);
      if (object->autogun && !(class3 && kind == 5) && !(f & WEAP_ROUND_ONLY_OWN_RECORDED)) {
        WEAP_GUN_VIEW gun{};
        weapViewGun(static_cast<const AUTOGUN*>(object->autogun), &gun);
        const double sight[3] = {gun.position[0] + gun.viewOffset[0], gun.position[1] + gun.viewOffset[1],
                                 gun.position[2] + gun.viewOffset[2]};
        float G[3];
        weapWorldToRender(G, sight);
        if (trncdIntersectSegment(P, G) == 0) weapApplyTerrainObjectHit(round, object, nullptr, energy);
      }
    }
  }
  if (f & WEAP_ROUND_NO_VEHICLES) return 0;
  // Vehicles and soldiers: only those the burst's reach meets and nothing shields.
  mlVEHICLE* local = localPlayer().model;
  const vehVehicle* own = localPlayer().vehicle;
  for (vehVehicle* v = weapFirstVehicle(); v; v = weapNextVehicle(v)) {
    WEAP_VEHICLE_VIEW view{};
    weapViewVehicle(v, &view);
    const WeapHitGeometry g = weapHitGeometry(view);
    if (g.root == nullptr) continue;
    const bool soldier = view.category == VEH_TYPE_PERSON;
    float V[3];
    weapWorldToRender(V, view.position);
    if (soldier) V[2] -= 1.0f;  // the body's middle, a metre up
    const double dist = std::sqrt(double(V[0] - P[0]) * (V[0] - P[0]) + double(V[1] - P[1]) * (V[1] - P[1]) +
                                  double(V[2] - P[2]) * (V[2] - P[2]));
    // Negative when the burst lies within the bounding sphere; such a vehicle stays in regardless
    // of reach2.
    const double beyond = dist - weapBoundingRadius(g);
    if (beyond > 0 && beyond * beyond > reach2) continue;
    // Without the local player's vehicle model there are no shielding candidates: no vehicle
    // takes blast.
    if (local == nullptr) return 0;
    if (!(f & WEAP_ROUND_NO_OBJECTS)) {
      int capacity = 0;
      trnCDTerrainObject** list = weapModelCandidates(local, (f & WEAP_ROUND_SMALL_CANDIDATES) != 0, &capacity);
      if (list) {
        COLLISION_HIT hits[8];
        COLLISION_HIT* cursor = hits;
        int freeCount = 8;
        trncdTestSegmentObjects(&cursor, &freeCount, list, capacity, P, V, 0);
        // freeCount drops below 8 as soon as one object is recorded on the line, and a single one
        // is enough to shield.
        if (freeCount < 8) continue;
      }
    }
    {
      COLLISION_HIT hits[32];
      memset(static_cast<void*>(hits), 0, sizeof hits);
      COLLISION_HIT* cursor = hits;
      int freeCount = 32;
      FLOAT64VECTOR o{};
      trnGetWorldOrigin(&o);
      const double origin[3] = {o.x, o.y, o.z};
      weapSegmentHitVehicles(&cursor, &freeCount, P, V, gameloopTime / 1000.0, gameloopTime / 1000.0,
                             !(f & WEAP_ROUND_NOT_OWN), (f & WEAP_ROUND_ONLY_OWN_TESTED) != 0, origin, 0, 0);
      bool shielded = false;
      // Hits on v itself are expected, since the line ends at it; only another owner shields.
      // cursor stands just past the last recorded hit.
      for (COLLISION_HIT* h = hits; h < cursor; ++h) shielded = shielded || h->owner != v;
      if (shielded) continue;
    }
    if (soldier) {
      double H = dist < 0.01 ? 0.95 : 95.0 * dist;
      // The multiplier comes after the limit, so a soldier can take more than E. Each of the four
      // zones below gets the full value, not a share.
      const double en = std::min(E, E / (H * H)) * fpFPSGetDamageMultiplier();
      if (en > 10) {
        for (int zone : {5, 1, 20, 29}) weapApplyVehicleHit(round, v, zone, en, round->serial);
      }
      continue;
    }
    // weapBlastZones reads the node matrices, so they must be brought up to date first.
    vehUpdateModelTransforms(v);
    if ((f & WEAP_ROUND_ONLY_OWN_RECORDED) && v != own) continue;
    weapBlastZones(round, v, g.outside, E, point, round->serial, 0, inside, 0);
    // Only the inside tree is scaled by mass; the outside tree above takes the plain distance law.
    weapBlastZones(round, v, g.inside, E, point, round->serial, 0, inside, 1);
  }
  return 0;
}

// Walks the tree by recursion. The first call passes siblings 0, so the root's neighbours are left
// out, while deeper calls pass 1 and take the whole row of children. Returns 0.
int weapBlastZones(weapAmmo* round, vehVehicle* vehicle, OBJECT* node, double energy, const double point[3],
                   int serial, int siblings, int inside, int massScaled) {
  WEAP_VEHICLE_VIEW view{};
  const double totalMass = weapViewVehicle(vehicle, &view) ? view.totalMass : 0.0;
  int guard = 0;
  // guard ends a sibling row after 4096 nodes, so a row linked in a circle cannot loop forever.
  for (OBJECT* n = node; n && guard++ < 4096; n = siblings ? n->sibling : nullptr) {
    // DOF, LOD and group nodes take no hit themselves, but their children are still visited below.
    const bool geometry = (n->flags & (OBJECT_DOF | OBJECT_LOD | OBJECT_GROUP)) == 0;
    const int zone = weapGetNodeZone(n);
    if (geometry && zone > 0) {
      // The node's reference point in the world.
      const float* m = n->matrix.e;
      float p[3];
      for (int c = 0; c < 3; ++c)
        p[c] = n->centre[0] * m[c] + n->centre[1] * m[4 + c] + n->centre[2] * m[8 + c] + m[12 + c];
      double at[3];
      weapRenderToWorld(at, p);
      const double r = std::sqrt((at[0] - point[0]) * (at[0] - point[0]) + (at[1] - point[1]) * (at[1] - point[1]) +
                                 (at[2] - point[2]) * (at[2] - point[2]));
      // Close to the burst the formula exceeds the burst's own energy, so the result is limited to
      // it. Zones that get 10 or less are not reported.
      const double u = std::min(energy, weapBlastZoneEnergy(energy, r, inside, massScaled, totalMass));
      if (u > 10) weapApplyVehicleHit(round, vehicle, zone, u, serial);
    }
    if (n->child) weapBlastZones(round, vehicle, n->child, energy, point, serial, 1, inside, massScaled);
  }
  return 0;
}
