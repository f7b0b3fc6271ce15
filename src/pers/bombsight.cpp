// The bomb sight: altitude and speed settings on keys, a sighting head tilted to the drop angle of a
// bomb released now and stabilised by a lagging level, and an arm that keeps pointing at its mark.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/core/frameclock.h"
#include "app/core/mathutil.h"
#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "ml/mlvars.h"
#include "ob/ob.h"
#include "pers/pers.h"
#include "pers/persprivate.h"
#include "pers/sightprivate.h"
#include "ui/input.h"
#include "weap/weap.h"

namespace {

// Turns two dialled settings, altitude and speed, into the pose of a sighting head on a vehicle
// model. Set-up finds the named weapon mount and the sight's joints; key events afterwards only
// store a direction, and the update turns that direction and the elapsed time into clamped
// settings. From these it simulates the fall of the carried bomb, measures the arm's angle to its
// mark, adds the smoothed level and writes both joints. All of this shares one record, which
// exists only between a successful set-up and a clear; without it the update moves nothing.
struct persBombsightData {
  OBJECT* head = nullptr;
  OBJECT* node115 = nullptr;
  OBJECT* node114 = nullptr;
  OBJECT* target = nullptr;
  OBJECT* arm = nullptr;
  float altitude = 0.0f, speed = 0.0f;
  int mount = 0;
  float altitudeMin = 0, altitudeMax = 0, speedMin = 0, speedMax = 0;
  float altitudeRate = 400.0f, speedRate = 10.0f;
  int imperial = 0;
  char mountName[32] = {};
};

// Filled only once all five joints are found, so the update uses them without null checks. The
// joints and gModel point into the vehicle model and are not owned, so the sight must be cleared
// before the model is freed.
std::unique_ptr<persBombsightData> gData;
mlVEHICLE* gModel = nullptr;
unsigned gType = 0;
int gAltitudeInput = 0, gSpeedInput = 0;
int gLastTick = 0;
bool gTicked = false;
float gLevel[2] = {0.0f, 0.0f};  // smoothed pitch and roll

// The bomb the model carries: the first bomb of the sight's mount's belts, else of any mount's;
// null when it carries none.
const weapAmmoType* bombOf(mlVEHICLE* model, const char* mountName)
{
  if (!model || !model->components) return nullptr;
  // The first pass accepts only mounts with the sight's name, the second any mount, so a bomb on
  // the sight's own mount wins wherever it stands in the component list.
  for (int pass = 0; pass < 2; pass++) {
    mlCOMPONENT_ITER it;
    for (mlFirstComponent(model->components, &it); it.current; mlNextComponent(&it)) {
      const mlCOMPONENT* c = it.current;
      if (c->type != ML_COMP_WEAPONMOUNT || !c->typeRecord) continue;
      if (pass == 0 && std::strcmp(c->name, mountName) != 0) continue;
      const auto* mount = static_cast<const mlWeaponMount*>(c->typeRecord);
      const int weapons = std::min(std::max(mount->weaponCount, 0), 8);
      for (int w = 0; w < weapons; w++) {
        const weapWeapon& weapon = mount->weapons[w];
        // A slot number of 4 or more falls back to slot 0, and belts are read to 8 entries at
        // most, which keeps the indices bounded.
        const int slot = weapon.currentSlot < 4 ? weapon.currentSlot : 0;
        for (int b = 0; b < std::min(int(weapon.beltLength[slot]), 8); b++) {
          const weapAmmoType* ammo = weapon.beltAmmo[slot][b];
          if (ammo && ammo->kind == WEAP_AMMO_BOMB) return ammo;
        }
      }
    }
  }
  return nullptr;
}

// A DOF node's pivot in world space.
void worldPivot(const OBJECT* node, float out[3])
{
  const OBDOF* d = static_cast<const OBDOF*>(node->dof);
  const float p[3] = {d->fromLocal.e[12], d->fromLocal.e[13], d->fromLocal.e[14]};
  const piMATRIX& w = node->matrix;
  // Row-vector product: the joint's offset goes through the node's three axis rows, then the
  // translation in elements 12 to 14 is added.
  for (int j = 0; j < 3; j++) out[j] = p[0] * w.e[j] + p[1] * w.e[4 + j] + p[2] * w.e[8 + j] + w.e[12 + j];
}

void setDof(OBJECT* node, const float angles[3])
{
  OBDOF* d = static_cast<OBDOF*>(node->dof);
  // Starting from identity makes the angles absolute, so repeated updates do not add up.
  obMatrixIdentity(&d->directMatrix);
  mathEulerToMatrix(d->directMatrix.e, 21, angles);
  d->flags |= OBDOF_DIRECT;
}

}  // namespace

int persBombsightInit() { return 1; }

// Returns 0 only for missing arguments or type 0. A missing mount or joint still returns 1 but
// leaves no sight record.
int persBombsightSetup(unsigned type, const char* mountName, mlVEHICLE* model)
{
  if (!mountName || !model || !model->components || type == 0) return 0;
  if (type == 1 || type == 2) {
    // A second set-up without a clear frees the first (and says so) rather than stopping.
    if (gData) {
      std::printf("[persBombsightSetup] bomb sight set up again without a clear; the old one is freed\n");
      gData.reset();
    }
    mlCOMPONENT_ITER it;
    for (mlFirstComponent(model->components, &it); it.current; mlNextComponent(&it)) {
      const mlCOMPONENT* c = it.current;
      if (c->type != ML_COMP_WEAPONMOUNT || std::strcmp(c->name, mountName) != 0) continue;
      OBJECT* root = model->objectData ? model->objectData->root : nullptr;
      if (c->typeRecord && root) {
        auto d = std::make_unique<persBombsightData>();
        obFindDof(&d->head, root, 116);
        if (d->head) {
          obFindDof(&d->node115, d->head, 115);
          obFindDof(&d->node114, d->head, 114);
          obFindDof(&d->target, d->head, 118);
          obFindDof(&d->arm, d->head, 117);
        }
        if (d->head && d->node115 && d->node114 && d->target && d->arm) {
          d->mount = 1;
          std::snprintf(d->mountName, sizeof d->mountName, "%s", mountName);
          // Only the readout differs in units: both types keep metres and metres per second, as
          // the fall calculation needs.
          d->imperial = type == 1 ? 1 : 0;
          d->altitudeMin = type == 1 ? 914.35f : 900.0f;
          d->altitudeMax = type == 1 ? 6095.7f : 6000.0f;
          d->speedMin = 22.35f;
          d->speedMax = 134.11f;
          d->target->flags2 |= 0x2000;
          d->arm->flags2 |= 0x2000;
          gData = std::move(d);
          gModel = model;
        }
      }
      break;
    }
  }
  gType = type;
  gTicked = false;
  return 1;
}

void persBombsightClear()
{
  gData.reset();
  gModel = nullptr;
  gType = 0;
  gAltitudeInput = gSpeedInput = 0;
}

void persBombsightShutdown() { persBombsightClear(); }

// Also 0 between set-up and the first update, which lifts both settings to their minimums.
float persBombsightGetAltitude() { return gData ? gData->altitude : 0.0f; }
float persBombsightGetSpeed() { return gData ? gData->speed : 0.0f; }

int persOnBombsightKey(int pressed, uint32_t code, const imapHandlerInfo*)
{
  // A release stores 0 whichever key of the pair it belongs to, so the latest event decides the
  // direction.
  const int held = pressed ? 1 : 0;
  switch (code) {
    case IMAP_HOLD_BOMBSIGHT_ALT_INC: gAltitudeInput = held; break;
    case IMAP_HOLD_BOMBSIGHT_ALT_DEC: gAltitudeInput = -held; break;
    case IMAP_HOLD_BOMBSIGHT_SPEED_INC: gSpeedInput = held; break;
    case IMAP_HOLD_BOMBSIGHT_SPEED_DEC: gSpeedInput = -held; break;
    default: break;
  }
  return 0;
}

// The smoothed level angles from the physics acceleration; the head's are limited to +-0.25 rad.
void persBombsightLevel(const double acceleration[3], const float attitude[16], float out[2])
{
  WorldPosition_m a = {-acceleration[0], acceleration[1], 9.8 - acceleration[2]}, r;
  mathTransformWorldPos(&r, &a, attitude);
  const float raw[2] = {float(std::atan2(r.y, r.z)), float(std::atan2(r.x, r.z))};
  for (int i = 0; i < 2; i++) {
    // The weight is per call, not per second: from 0, a raw angle of 0.21 gives 0.01 after the
    // first call. The stored value stays unlimited; only the output is clamped.
    gLevel[i] = (raw[i] + 20.0f * gLevel[i]) / 21.0f;
    out[i] = std::min(std::max(gLevel[i], -0.25f), 0.25f);
  }
}

// The drop angle of a bomb released now (radians): its fall integrated with drag in 0.1 s steps.
float persBombsightDropAngle(const weapAmmoType* bomb, float altitude, float speed, float height)
{
  if (!bomb || altitude <= 0.0f) return 0.0f;
  double x = 0, z = 0, vx = speed, vz = 0, px = 0, pz = 0;
  const double dt = 0.1;
  // The step limit ends a fall that never gets down to the target level; the result is then 0.
  for (int step = 0; step < 100000 && z > -altitude; step++) {
    double rho = 0, c = 0;
    mathAirDensity(&rho, std::max(0.0, double(altitude) + height + z));
    mathSpeedOfSound(&c, std::max(0.0, double(altitude) + height + z));
    const double s = std::sqrt(vx * vx + vz * vz);
    const double k = persDragFactor(rho, c, s, bomb->bc);
    px = x;
    pz = z;
    vx -= k * vx * dt;
    // 0.98 is gravity, 9.8, over one 0.1 s step. Velocity changes before position, so without drag
    // the first step drops 0.098 m.
    vz -= k * vz * dt + 0.98;
    x += vx * dt;
    z += vz * dt;
  }
  if (z > -altitude) return 0.0f;
  // The last step overshoots, so the impact is interpolated: for altitude 1000 with heights -990
  // and -1010, f is 0.5 and the distance lies halfway between px and x.
  const double f = pz != z ? (-altitude - pz) / (z - pz) : 1.0;
  const double d = px + f * (x - px);
  // Measured down from the horizontal: a distance equal to the altitude gives 0.785, straight
  // below gives 1.571.
  return float(std::atan2(double(altitude), d));
}

void persBombsightUpdate()
{
  if (gType != 1 && gType != 2) return;
  const int now = gameloopTime;
  // The first update after a set-up has no earlier tick and counts as 0 s, and a clock that steps
  // back cannot reverse a setting. A key held for 0.05 s moves the altitude by 20.
  const float dt = gTicked ? std::max(float(now - gLastTick) / 1000.0f, 0.0f) : 0.0f;
  gTicked = true;
  gLastTick = now;
  if (!gData) return;
  persBombsightData& d = *gData;
  d.altitude = std::min(std::max(d.altitude + float(gAltitudeInput) * dt * d.altitudeRate, d.altitudeMin), d.altitudeMax);
  d.speed = std::min(std::max(d.speed + float(gSpeedInput) * dt * d.speedRate, d.speedMin), d.speedMax);
  if (d.imperial) persReadoutSetFlightImperial(d.altitude, d.speed);
  else persReadoutSetFlightMetric(d.altitude, d.speed);
  // Speed comes first here, altitude first in the readout calls above.
  mlSetBombSight(d.speed, d.altitude);

  // The arm points at its mark.
  float t[3], a[3];
  worldPivot(d.target, t);
  worldPivot(d.arm, a);
  float v[3] = {t[0] - a[0], t[1] - a[1], t[2] - a[2]};
  float u[3] = {d.arm->matrix.e[4], d.arm->matrix.e[5], d.arm->matrix.e[6]};
  const float lv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  const float lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  float armAngle = 0.0f;
  if (lv > 0.0f && lu > 0.0f) {
    const float dot = (v[0] * u[0] + v[1] * u[1] + v[2] * u[2]) / (lv * lu);
    // Rounding can push the cosine just past 1, where acos would return NaN and spoil both joints.
    armAngle = std::acos(std::min(std::max(dot, -1.0f), 1.0f));
  }
  const float armAngles[3] = {armAngle, 0.0f, 0.0f};
  setDof(d.arm, armAngles);

  // Where a bomb released now falls, from the height the aircraft flies at.
  const float height = gModel ? float(gModel->position.z) : 0.0f;
  const float drop = persBombsightDropAngle(bombOf(gModel, d.mountName), d.altitude, d.speed, height);
  float level[2] = {0.0f, 0.0f};
  if (gModel) {
    float attitude[16];
    mathAttitudeToMatrix(attitude, &gModel->attitude);
    persBombsightLevel(gModel->acceleration, attitude, level);
  }
  // The arm's angle is taken off the head's pitch: a drop of 1.2, an arm angle of 0.3 and a level
  // of 0.05 give 0.95.
  const float headAngles[3] = {drop - armAngle + level[0], -level[1], 0.0f};
  setDof(d.head, headAngles);
}

