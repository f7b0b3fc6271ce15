// What a round does to what it meets: the armour model of vehicle hits, the report filters, and
// the blast of explosions on terrain objects.
#include <cmath>

#include "app/gameloop.h"
#include "pers/pers.h"
#include "trn/trn.h"
#include "veh/veh.h"
#include "weap/weap.h"
#include "weap/weapinternal.h"

namespace {

enum : uint32_t { HIT_INSIDE = 0x8, HIT_OUTSIDE = 0x10, HIT_SOLDIER = 0x20 };

double length3(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

int zoneOf(const COLLISION_HIT* hit) {
  if (hit->hitFlags & HIT_SOLDIER) return hit->face + 1;
  return weapGetNodeZone(hit->hit);
}

}  // namespace

int weapGetNodeZone(const OBJECT* node) {
  if (node == nullptr) return 0;
  const unsigned zone = node->cellSlot;  // unsigned: zone 128 and above are no zone, not negative
  return zone <= 127 ? int(zone) : 0;
}

WeapArmourResult weapArmourHit(double m, double e, double theta, double d, double k, double ricochetAngle) {
  WeapArmourResult r{};
  double thetaR = 0.0;
  const bool glancing = ricochetAngle != 0.0 && theta > ricochetAngle;
  if (glancing) {
    thetaR = M_PI / 2 - theta;
    d *= 1.3;
  }
  r.armour = d;
  const double c = std::cos(theta);
  const double K = k * std::pow(c, 1.5);
  const double vLimit = K > 0 ? std::pow(d / K, 0.625) : INFINITY;
  const double eKinetic = 0.5 * m * e * e;
  const double eLimit = 0.5 * m * vLimit * vLimit;
  r.capability = K * std::pow(e, 1.6);
  if (eLimit >= eKinetic) {
    r.stopped = true;
    if (glancing) {
      r.ricochet = true;
      const double ratio = k * std::pow(e, 1.6) * std::pow(c, 1.5) / std::max(d, 1e-4);
      const double s = std::sin(thetaR) * e * (1 - ratio) + e * c;
      r.energy = 0.5 * m * s * s;
    } else {
      r.energy = eKinetic;
    }
    r.residual = 0.0;
  } else {
    r.residual = m > 0 ? std::sqrt(2 * (eKinetic - eLimit) / m) : 0.0;
    r.energy = eLimit;
  }
  return r;
}

double weapBlastZoneEnergy(double E, double r, int inside, int massScaled, double totalMass) {
  const bool scaled = !inside && massScaled && totalMass != 0;
  if (scaled) r += 35.0;
  const double t = r < 0.01 ? 90.25 : 9025.0 * r;
  double u = E / (std::max(r, 0.01) * t);
  if (scaled) u = u * 31500.0 / totalMass;
  return u;
}

int weapApplyVehicleHit(weapAmmo* round, vehVehicle* vehicle, int zone, double energy, int serial) {
  if (round == nullptr || vehicle == nullptr) return 0;
  if (vehIsHulkShown(vehicle) && !(round->flags & WEAP_ROUND_ZONE_REPORT)) return 0;  // a wreck
  if ((round->flags & WEAP_ROUND_ONLY_TARGET) && round->target != vehicle) return 0;
  if (!(round->flags & WEAP_ROUND_DAMAGING)) return 0;
  if ((round->flags & WEAP_ROUND_ONLY_OWN_RECORDED) && vehicle != persGetVehicle()) return 0;
  return vehRecordHit(vehicle, zone, energy, serial);
}

int weapApplyTerrainObjectHit(weapAmmo* round, trnCDTerrainObject* object, vehVehicle* vehicle, double energy) {
  if (round == nullptr || object == nullptr) return 0;
  if ((round->flags & WEAP_ROUND_ONLY_TARGET) && (object->autogun == nullptr || object->autogun != round->target))
    return 0;
  if (!(round->flags & WEAP_ROUND_DAMAGING) || (round->flags & WEAP_ROUND_ONLY_OWN_RECORDED)) return 0;
  return vehApplyHit(static_cast<float>(energy), object, vehicle, round);
}

int weapReportZoneHit(weapAmmo* round, const COLLISION_HIT* hit) {
  if (round && hit && (hit->hitFlags & (unsigned(TRNCD_HIT_VEHICLE) | unsigned(HIT_SOLDIER))) && (round->flags & WEAP_ROUND_DAMAGING))
    weapApplyVehicleHit(round, static_cast<vehVehicle*>(hit->owner), zoneOf(hit), round->type->explosive,
                        round->serial);
  return 1;
}

int weapAmmoHitVehicle(weapAmmo* round, const COLLISION_HIT* hit, const float start[3], double dt, double now,
                       const float end[3]) {
  const weapAmmoType* type = round->type;
  vehVehicle* vehicle = static_cast<vehVehicle*>(hit->owner);
  if (type->issmokegrenade || hit->weight < 0.5f) return 0;
  if ((round->flags & WEAP_ROUND_GHOST_COPY) && vehicle == round->shooter) return 0;
  const double e = length3(round->velocity);
  double u[3] = {0, 0, 0};
  if (e > 0) {
    for (int c = 0; c < 3; ++c) u[c] = round->velocity[c] / e;
  }
  const double t = now - (1.0 - hit->distance) * dt;
  const double m = type->weight;
  const bool soldier = (hit->hitFlags & HIT_SOLDIER) != 0;
  const bool inside = (hit->hitFlags & HIT_INSIDE) != 0;

  WeapArmourResult result{};
  if (round->flags & WEAP_ROUND_GHOST) {
    result.stopped = true;
    result.energy = 0.5 * m * e * e;
  } else {
    double theta = 0.0, d = 0.0, k = type->penetrationconstant;
    if (soldier) {
      const int part = hit->face > 37 || hit->face < 0 ? 0 : hit->face;
      d = gr2BodyPartArmour[part];
      k = 1.463e-7;
    } else {
      const float* n = inside ? nullptr : weapFaceNormal(hit->hit, hit->face);
      if (n) {
        const double s[3] = {double(hit->end[0]) - hit->start[0], double(hit->end[1]) - hit->start[1],
                             double(hit->end[2]) - hit->start[2]};
        const double len = length3(s);
        if (len > 0) theta = std::acos(std::min(1.0, std::fabs(s[0] * n[0] + s[1] * n[1] + s[2] * n[2]) / len));
      }
      vehGetZoneValue(&d, vehicle, zoneOf(hit));
      if (vehIsHulkShown(vehicle)) d = 1000000.0;
    }
    const double ricochet = soldier ? 0.0 : type->ricochetangle;
    if (round->flags & WEAP_ROUND_ZONE_REPORT) {
      const double armour = (ricochet != 0.0 && theta > ricochet) ? 1.3 * d : d;
      return type->shapedchargepenmm > armour ? 0 : 1;  // the zone is reported by the step
    }
    result = weapArmourHit(m, e, theta, d, k, ricochet);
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
  if (result.energy > 0 && vehicle != round->vehicleHit) weapHitEffects(round, hit, world, result.energy, penetrated);
  weapApplyVehicleHit(round, vehicle, zoneOf(hit), result.energy, round->serial);

  if (e > 1e-4) {
    for (int c = 0; c < 3; ++c) round->velocity[c] *= result.residual / e;
  }
  int stops = result.stopped ? 1 : 0;
  if (type->explosive > 0 && type->numshrapnelpieces != 0 && !result.ricochet &&
      (result.stopped || (type->fuzetime == 0 && round->fuzeStart != 0))) {
    if (vehicle != round->vehicleHit) {
      for (int c = 0; c < 3; ++c) world[c] -= 0.01 * u[c];
    }
    weapDetonate(round, world, hit, penetrated);
    const bool enabled = inside || type->kind == WEAP_AMMO_GRENADE;
    weapAmmoFragments(round, world, result.stopped ? u : round->velocity, t, enabled ? 1 : 0);
    weapAmmoBlast(round, world, inside ? 1 : 0);
    stops = 1;
  }
  round->vehicleHit = vehicle;
  return stops;
}

int weapAmmoBlast(weapAmmo* round, const double point[3], int inside) {
  persExplosionNearby(round);
  const uint32_t f = round->flags;
  const double E = round->type->explosive;
  if (!(f & WEAP_ROUND_DAMAGING) || (f & WEAP_ROUND_GHOST) || E == 0 || (f & WEAP_ROUND_ZONE_REPORT)) return 0;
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
        const double b = std::max(0.0, a - object->radius);
        beyond2 += b * b;
        centre2 += a * a;
      }
      if (beyond2 > reach2) continue;
      double B = std::sqrt(centre2) - object->radius;
      B = B < 0.01 ? 0.95 : 95.0 * B;
      const double energy = std::min(E, E / (B * B));
      weapApplyTerrainObjectHit(round, object, nullptr, energy);
    }
  }
  (void)inside;  // vehicles take blast through their hit maps once the vehicle code offers them
  return 0;
}
