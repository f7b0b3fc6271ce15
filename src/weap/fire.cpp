// Firing a weapon: every round that falls due in an interval is fired one after the other, with
// its ammunition type, dispersion, round spending, reloads and recoil.
#include <cmath>
#include <cstring>

#include "app/core/frameclock.h"
#include "app/core/lessonsink.h"
#include "app/core/mathutil.h"
#include "ob/ob.h"
#include "trn/trn.h"
#include "weap/weap.h"
#include "weap/weapinternal.h"
#include "fp/fp.h"
#include "veh/veh.h"
#include "weap/weapvehicles.h"

namespace {

bool reloading(const weapWeapon* w, double now) {
  return w->reloadStart != 0.0 && !(now - w->reloadStart > double(w->type->ReloadTime));
}

weapAmmoType* pickAmmo(weapWeapon* w, int slot, bool ghost, uint32_t flags, bool soldier, vehVehicle* vehicle) {
  const weaponType* t = w->type;
  int animIndex = (flags & WEAP_ROUND_REMOTE_SOLDIER) ? gr2AnimGetAmmoIndex(vehicle) : -1;
  if (animIndex > 7) animIndex = -1;
  if (ghost) {
    if ((flags & WEAP_ROUND_REMOTE_SOLDIER) && animIndex >= 0) return t->AmmoTypes[animIndex];
    return t->GhostAmmoType;
  }
  if (w->beltLength[slot] != 0) {
    const unsigned length = w->beltLength[slot] > 8 ? 8u : w->beltLength[slot];
    if (w->beltIndex[slot] >= length) w->beltIndex[slot] = 0;
    weapAmmoType* a = w->beltAmmo[slot][w->beltIndex[slot]];
    if (++w->beltIndex[slot] >= length) w->beltIndex[slot] = 0;
    return a;
  }
  if (flags & WEAP_ROUND_REMOTE_SOLDIER) return animIndex >= 0 ? t->AmmoTypes[animIndex] : t->GhostAmmoType;
  if (soldier) {
    const int s = fpFPSGetSelectedAmmoSlot();
    return (s >= 0 && s < 8) ? t->AmmoTypes[s] : nullptr;
  }
  return t->AmmoTypes[0];
}

// A placed charge: a short ray in front of the weapon finds the surface; true when placed.
bool placeCharge(weapWeapon* w, const WorldPosition_m* position, const float frame[16], bool ghost, uint32_t flags,
                 weapAmmoType* ammo, float recoil[3]) {
  const double p[3] = {position->x, position->y, position->z};
  float P[3];
  weapWorldToRender(P, p);
  const float reach = ghost ? 4.0f : 2.0f;
  // The fire frame's rotation applied to (0, reach, 0), z negated (a translation in the frame would
  // move the end point away from the weapon).
  float V[3];
  for (int c = 0; c < 3; ++c) V[c] = reach * frame[4 + c];
  V[2] = -V[2];
  float E[3];
  for (int c = 0; c < 3; ++c) E[c] = ghost ? P[c] - V[c] : P[c] + V[c];
  float dir[3] = {E[0] - P[0], E[1] - P[1], E[2] - P[2]};
  if (dir[0] == 0 && dir[1] == 0 && dir[2] == 0) return false;
  mathNormalize(dir);
  float start[3];
  for (int c = 0; c < 3; ++c) start[c] = P[c] - 0.2f * dir[c];
  float local[3] = {0, 0, 0};
  OBJECT* object = nullptr;
  int triangle = 0;
  void* vehicle = nullptr;
  trnCDTerrainObject* record = nullptr;
  if (trncdRayCast(start, E, local, &object, &triangle, &vehicle, &record, 0, 0, 0) != 1 || object == nullptr)
    return false;
  // The ray cast left the hit point in start.
  float d2 = 0;
  for (int c = 0; c < 3; ++c) d2 += (start[c] - E[c]) * (start[c] - E[c]);
  if (d2 > reach * reach) return false;
  // The struck polygon's normal in the object's frame; the charge's axis points into it.
  float normal[3] = {-dir[0], -dir[1], -dir[2]};
  if (const float* n = weapFaceNormal(object, triangle)) memcpy(normal, n, sizeof normal);
  const float axis[3] = {-normal[0], -normal[1], -normal[2]};
  weapAmmoPlace(local, object, normal, axis, flags, w->nextFireTime, ammo, static_cast<vehVehicle*>(vehicle), triangle);
  recoil[0] = recoil[1] = recoil[2] = 0.1f;
  return true;
}

}  // namespace

int weapWeaponUpdate(double forceOut[3], weapWeapon* weapon, const WorldPosition_m* position,
                     const double velocity[3], const float orientation[16], double dt, double now, int own,
                     int ghost, uint32_t flags, OBJECT* muzzleObject, const WorldPosition_m* muzzlePoint,
                     double* nextFireOut, vehVehicle* vehicle) {
  if (weapon == nullptr || weapon->type == nullptr || position == nullptr || orientation == nullptr) return 0;
  const weaponType* t = weapon->type;
  const bool soldier = (flags & WEAP_ROUND_LOCAL_SOLDIER) != 0;
  const double interval = ghost ? t->GhostRateOfFire : t->RateOfFire;
  const double jitter = 0.1 * interval;
  const double start = now - dt;
  if (start > weapon->nextFireTime) {
    weapon->nextFireTime = start;
    if (ghost && t->FireType == 3 && !(flags & WEAP_ROUND_REMOTE_SOLDIER))
      weapon->nextFireTime = start + mathRandUnit() * t->GhostRateOfFire;
  }
  if (forceOut) forceOut[0] = forceOut[1] = forceOut[2] = 0.0;
  const int s = weapon->currentSlot < 4 ? weapon->currentSlot : 0;

  // An interval that is not positive (no rate of fire written) fires one round per call, and no
  // call fires more than a bounded number of rounds, whatever the data says.
  const bool onePerCall = !(interval > 0.0);
  int rounds = 0;
  while (now > weapon->nextFireTime && !reloading(weapon, now) && rounds++ < 1000) {
    if (soldier) {
      if (!fpFPSCanFire()) break;
    } else if (weapon->roundsLoaded[s] != -1 && weapon->roundsLoaded[s] < 1) {
      break;
    }
    weapAmmoType* ammo = pickAmmo(weapon, s, ghost != 0, flags, soldier, vehicle);

    // Dispersion: small deviations far more likely than large ones, spun at random round the bore.
    double d = t->Dispersion * 1.6;
    if (soldier) {
      const float extra = fpFPSGetDispersion();
      d = extra == 0.0f ? 0.0 : d + extra;
    }
    d *= double(mathRandUnit()) * mathRandUnit();
    const float spin = static_cast<float>((2.0 * mathRandUnit() - 1.0) * 3.14159265358979);
    const float angles[3] = {static_cast<float>(d) * 0.017453292f, spin, 0.0f};
    float deviation[16], frame[16];
    mathEulerToMatrix(deviation, 0, angles);
    weapMatrixMultiply(frame, deviation, orientation);

    uint32_t roundFlags = own ? (flags | WEAP_ROUND_DAMAGING) : (flags & ~WEAP_ROUND_DAMAGING);
    if (t->NoMuzzleSmoke == 1) roundFlags |= WEAP_ROUND_NO_MUZZLE_SMOKE;
    if (ghost) roundFlags |= WEAP_ROUND_GHOST;

    bool fired = false;
    double recoil[3] = {0, 0, 0};
    if (t->IsPlacedWeapon == 1) {
      float r[3] = {0, 0, 0};
      fired = placeCharge(weapon, position, frame, ghost != 0, roundFlags, ammo, r);
      for (int c = 0; c < 3; ++c) recoil[c] = r[c];
    } else {
      const double at[3] = {position->x, position->y, position->z};
      weapAmmoFire(recoil, ammo, at, velocity, frame, weapon->nextFireTime, roundFlags, muzzleObject, muzzlePoint,
                   weapon->muzzleSetback, vehicle);
      fired = true;
      lessonPost(TUT_EVENT_WEAPON_FIRE, {TutorialValue::Object("weaponType", t)});
      // A heavy gun raises dust around the ground vehicle that fires it.
      if (t->ShockDust != 0 && vehicle) vehfxShockDust(vehicle, float(t->ShockDust));
    }
    if (fired && weapon->roundsLoaded[s] == -1 && soldier) fpFPSAfterShot(weapon, orientation);
    if (nextFireOut) *nextFireOut = weapon->nextFireTime;
    if (dt != 0.0 && forceOut) {
      for (int c = 0; c < 3; ++c) forceOut[c] += recoil[c] / dt;
    }

    if (fired && weapon->roundsLoaded[s] > 0) {
      int loaded = weapon->roundsLoaded[s];
      const int capacity = weapon->roundsCapacity[s];
      int reserve = weapon->roundsReserve[s];
      if (ghost && t->RateOfFire > 0 && t->GhostRateOfFire >= t->RateOfFire) {
        const int n = static_cast<int>(t->GhostRateOfFire / t->RateOfFire + 0.5);
        loaded = loaded - n < 0 ? 0 : loaded - n;
      } else {
        loaded -= 1;
      }
      if (reserve != 0 && capacity != 0 && loaded < capacity) {
        const int moved = reserve < capacity - loaded ? reserve : capacity - loaded;
        loaded += moved;
        reserve -= moved;
      }
      weapon->roundsLoaded[s] = static_cast<int16_t>(loaded);
      weapon->roundsReserve[s] = static_cast<uint16_t>(reserve);
      if (soldier) fpFPSAfterShot(weapon, orientation);
      const int clip = t->NumRoundsInClip;
      if (clip != 0) {
        bool reload;
        if (soldier) {
          reload = fpFPSShouldAutoReload(weapon, s) != 0;
          if (reload) fpFPSStartReload();
        } else {
          reload = loaded > 0 && (capacity - loaded) % clip == 0;
        }
        if (reload) {
          weapon->reloadStart = now;
          if (weapon->requestedSlot != 0) {
            weapon->currentSlot = static_cast<uint16_t>(weapon->requestedSlot - 1);
            weapon->requestedSlot = 0;
          }
        }
      }
    }
    weapon->nextFireTime += interval;
    if (vehicle) weapMarkShot(vehicle);
    if (ghost && t->FireType == 1 && !(flags & WEAP_ROUND_KEEP_GHOST_CLOCK)) weapon->nextFireTime = 0.0;
    weapon->nextFireTime += (2.0 * mathRandUnit() - 1.0) * jitter;
    if (t->FireType == 1 || onePerCall) break;
    // A changed slot takes effect with the next call.
    if (weapon->currentSlot != s) break;
  }
  return 0;
}
