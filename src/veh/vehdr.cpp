// Dead reckoning: every remote vehicle (and the player's own while someone else drives it) moves
// once a frame by two motion models, the target model extrapolated from the latest update and
// the blend-start model extrapolated from where the vehicle was drawn when that update arrived.
// For the blend time the drawn state moves from the second to the first; then the target is
// drawn directly.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/core/mathutil.h"
#include "app/core/localplayer.h"
#include "gr2/gr2anim.h"
#include "veh/vehanim.h"
#include "veh/vehicle.h"
#include "veh/vehphys.h"
#include "veh/vehpriv.h"
#include "veh/vehtype.h"
#include "veh/vehmodeldata.h"
#include "fp/fpqueries.h"

namespace {

constexpr double kPi = 3.1415927410125732;
constexpr double kTwoPi = 6.2831854820251465;
// Frames after a drop for which a vehicle out of sight keeps the ground it found.
constexpr uint8_t kGroundHoldFrames = 3;

// The Euler matrix of an attitude used as (second, first, third) with order code 0.
void attitudeMatrix(float out[16], const double att[3]) {
  const float angles[3] = {float(att[1]), float(att[0]), float(att[2])};
  mathEulerToMatrix(out, 0, angles);
}

void matrixAttitude(double att[3], const float m[16]) {
  float angles[3];
  mathMatrixToEuler(angles, m, 0);
  att[1] = angles[0];
  att[0] = angles[1];
  att[2] = angles[2];
}

// The product r a of two matrices in the layout of the Euler helpers, each element summed from
// zero in the order k = 0..3; written out with fixed indices (no loop, no index arithmetic at
// run time), as this runs several times a vehicle a frame.
template <size_t... N>
[[gnu::always_inline]] inline void product(float c[16], const float r[16], const float a[16], std::index_sequence<N...>) {
  ((c[N] = (((0.0f + r[N / 4 * 4] * a[N % 4]) + r[N / 4 * 4 + 1] * a[4 + N % 4]) + r[N / 4 * 4 + 2] * a[8 + N % 4]) +
           r[N / 4 * 4 + 3] * a[12 + N % 4]),
   ...);
}

// Turns an attitude by its rates over dt seconds.
void turnAttitude(double att[3], const double rates[3], double dt) {
  float a[16], r[16], c[16];
  attitudeMatrix(a, att);
  const float turn[3] = {float(-dt * rates[1]), float(-dt * rates[0]), float(dt * rates[2])};
  mathEulerToMatrix(r, 0, turn);
  product(c, r, a, std::make_index_sequence<16>());
  matrixAttitude(att, c);
}

// Velocity changes by the acceleration; the acceleration turns with the velocity's direction.
void stepVelocity(double vel[3], double acc[3], double dt) {
  const WorldPosition_m oldDir{vel[0], vel[1], vel[2]};
  vel[0] -= dt * acc[0];
  vel[1] += dt * acc[1];
  vel[2] -= dt * acc[2];
  const WorldPosition_m newDir{vel[0], vel[1], vel[2]};
  AttitudeVector from{}, to{};
  mathAttitudeFromDirection2(&from, &oldDir);
  mathAttitudeFromDirection2(&to, &newDir);
  WorldPosition_m a{-acc[0], acc[1], -acc[2]};
  mathRotateByAttitude(&a, &a, &from);
  mathUnrotateByAttitude(&a, &a, &to);
  acc[0] = -a.x;
  acc[1] = a.y;
  acc[2] = -a.z;
}

// A step of three or six values by inputs and a time step, or the memo's results when it was
// given the same (bit for bit) last time.
template <typename Step>
void remembered(vehStepMemo& memo, double* values, int count, const double* inputs, double dt, Step step) {
  double given[7];
  std::memcpy(given, values, 3 * sizeof(double));
  std::memcpy(given + 3, inputs, 3 * sizeof(double));
  given[6] = dt;
  if (memo.valid && std::memcmp(memo.given, given, sizeof given) == 0) {
    std::memcpy(values, memo.gave, size_t(count) * sizeof(double));
    return;
  }
  step();
  std::memcpy(memo.given, given, sizeof given);
  std::memcpy(memo.gave, values, size_t(count) * sizeof(double));
  memo.valid = 1;
}

void turnAttitudeOnce(vehStepMemo& memo, double att[3], const double rates[3], double dt) {
  remembered(memo, att, 3, rates, dt, [&] { turnAttitude(att, rates, dt); });
}

// The velocity and the acceleration lie side by side in the memo's results.
void stepVelocityOnce(vehStepMemo& memo, double vel[3], double acc[3], double dt) {
  double both[6];
  std::memcpy(both, vel, sizeof(double) * 3);
  std::memcpy(both + 3, acc, sizeof(double) * 3);
  remembered(memo, both, 6, acc, dt, [&] {
    stepVelocity(both, both + 3, dt);
  });
  std::memcpy(vel, both, sizeof(double) * 3);
  std::memcpy(acc, both + 3, sizeof(double) * 3);
}

void stepPosition(double pos[3], const double vel[3], double dt, bool soldier) {
  pos[0] += (soldier ? -dt : dt) * vel[0];
  pos[1] += dt * vel[1];
  pos[2] += dt * vel[2];
}

// A rotation matrix as a quaternion (w, x, y, z) and back, in the matrix layout of the Euler
// helpers.
void matrixToQuat(double q[4], const float m[16]) {
  const double m00 = m[0], m11 = m[5], m22 = m[10];
  const double tr = m00 + m11 + m22;
  if (tr > 0) {
    const double s = std::sqrt(tr + 1.0) * 2.0;
    q[0] = 0.25 * s;
    q[1] = (m[6] - m[9]) / s;
    q[2] = (m[8] - m[2]) / s;
    q[3] = (m[1] - m[4]) / s;
  } else if (m00 > m11 && m00 > m22) {
    const double s = std::sqrt(1.0 + m00 - m11 - m22) * 2.0;
    q[0] = (m[6] - m[9]) / s;
    q[1] = 0.25 * s;
    q[2] = (m[4] + m[1]) / s;
    q[3] = (m[8] + m[2]) / s;
  } else if (m11 > m22) {
    const double s = std::sqrt(1.0 + m11 - m00 - m22) * 2.0;
    q[0] = (m[8] - m[2]) / s;
    q[1] = (m[4] + m[1]) / s;
    q[2] = 0.25 * s;
    q[3] = (m[9] + m[6]) / s;
  } else {
    const double s = std::sqrt(1.0 + m22 - m00 - m11) * 2.0;
    q[0] = (m[1] - m[4]) / s;
    q[1] = (m[8] + m[2]) / s;
    q[2] = (m[9] + m[6]) / s;
    q[3] = 0.25 * s;
  }
}

void quatToMatrix(float m[16], const double q[4]) {
  double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (n == 0) n = 1;
  const double w = q[0] / n, x = q[1] / n, y = q[2] / n, z = q[3] / n;
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = float(1 - 2 * (y * y + z * z));
  m[1] = float(2 * (x * y + w * z));
  m[2] = float(2 * (x * z - w * y));
  m[4] = float(2 * (x * y - w * z));
  m[5] = float(1 - 2 * (x * x + z * z));
  m[6] = float(2 * (y * z + w * x));
  m[8] = float(2 * (x * z + w * y));
  m[9] = float(2 * (y * z - w * x));
  m[10] = float(1 - 2 * (x * x + y * y));
  m[15] = 1;
}

// The smoothed spherical blend of two attitudes at weight w.
void blendAttitude(double out[3], const double from[3], const double to[3], double w) {
  const double s = w <= 0.5 ? 2 * w * w : 1 - 2 * (1 - w) * (1 - w);
  float m1[16], m2[16], m[16];
  attitudeMatrix(m1, from);
  attitudeMatrix(m2, to);
  double q1[4], q2[4];
  matrixToQuat(q1, m1);
  matrixToQuat(q2, m2);
  double dot = q1[0] * q2[0] + q1[1] * q2[1] + q1[2] * q2[2] + q1[3] * q2[3];
  if (dot < 0) {
    for (double& c : q2) c = -c;
    dot = -dot;
  }
  double k1 = 1 - s, k2 = s;
  if (1 - dot > 0.001) {
    const double theta = std::acos(dot);
    k1 = std::sin((1 - s) * theta) / std::sin(theta);
    k2 = std::sin(s * theta) / std::sin(theta);
  }
  double q[4];
  for (int i = 0; i < 4; ++i) q[i] = k1 * q1[i] + k2 * q2[i];
  quatToMatrix(m, q);
  matrixAttitude(out, m);
}

bool finite3(const double v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// The log tells when a remote vehicle kept to the ground comes to stand on a terrain object (a
// bridge's deck, a hangar's floor) or leaves it: the object's height, the ground's below it and
// the height the vehicle is drawn at. The footing is the vehicle record's own: it goes with the
// record when the vehicle is freed.
void tellFooting(vehVehicle* v, bool onObject, double height) {
  if (!(v->relations & VEH_REL_GROUND_CLAMP) || !v->model) return;
  if ((v->onTerrainObject != 0) == onObject) return;
  v->onTerrainObject = onObject ? 1 : 0;
  if (onObject) {
    double below[3] = {0, 0, height};
    const double at[3] = {v->target[0], v->target[1], height - 0.5};
    if (!vehGroundHeight(at, below)) below[2] = height;
    std::printf("[vehDeadReckon] vehicle %d stands on a terrain object at %.2f m, the ground below it at %.2f m; "
                "drawn at %.2f m\n",
                int(v->id), height, below[2], v->position[2]);
  } else {
    std::printf("[vehDeadReckon] vehicle %d stands on the ground at %.2f m\n", int(v->id), height);
  }
  std::fflush(stdout);
}

// Another player's soldier standing on a deck goes where the deck goes: each time the deck has
// carried him 5 m the log tells how near and how far from the carrier he was drawn over that
// stretch (placed at his offset on it, he keeps his distance while it moves).
void noteDeckRider(vehVehicle* v) {
  const vehVehicle* carrier = vehmainFindVehicle(v->carrierId);
  if (!carrier) return;
  const double d = std::hypot(v->position[0] - carrier->position[0], v->position[1] - carrier->position[1]);
  if (v->deckCarrier != v->carrierId) {
    v->deckCarrier = v->carrierId;
    v->deckStretchFrom[0] = carrier->position[0];
    v->deckStretchFrom[1] = carrier->position[1];
    v->deckNearest = v->deckFarthest = d;
    return;
  }
  v->deckNearest = std::min(v->deckNearest, d);
  v->deckFarthest = std::max(v->deckFarthest, d);
  if (std::hypot(carrier->position[0] - v->deckStretchFrom[0], carrier->position[1] - v->deckStretchFrom[1]) < 5.0)
    return;
  std::printf("[vehDeadReckon] the deck of vehicle %d carried soldier %d 5 m; he was drawn %.2f to %.2f m from it\n",
              int(carrier->id), int(v->id), v->deckNearest, v->deckFarthest);
  std::fflush(stdout);
  v->deckStretchFrom[0] = carrier->position[0];
  v->deckStretchFrom[1] = carrier->position[1];
  v->deckNearest = v->deckFarthest = d;
}

}  // namespace

int vehDeadReckon(vehVehicle* v) {
  if (!v) return 0;
  const int32_t now = vehNow();
  const bool soldier = v->type && v->type->Type == VEH_TYPE_PERSON;
  // 1. Time steps of both models.
  const double dt = (now - v->sampleTime) / 1000.0;
  const double dt2 = (now - v->lastStepTime) / 1000.0;
  // 2. Ground vehicles that ride nothing keep to the ground, but a hulk fading out sinks through
  // it. The fade bit alone does not say so: any visual damage sets it, and a damaged vehicle still
  // keeps to the ground (and leaves it for a ferry).
  const bool sinkingHulk = (v->relations & VEH_REL_FADING) && vehIsHulkShown(v);
  if (v->type && v->type->Type == VEH_TYPE_GROUND && !sinkingHulk && v->carrierId == 0)
    v->relations |= VEH_REL_GROUND_CLAMP;
  else
    v->relations &= ~VEH_REL_GROUND_CLAMP;
  // 3-6. Both models move.
  turnAttitudeOnce(v->stepMemo[0], v->targetAttitude, v->angularRate, dt);
  turnAttitudeOnce(v->stepMemo[1], v->blendAttitude, v->blendRates, dt2);
  stepVelocityOnce(v->stepMemo[2], v->velocity, v->acceleration, dt);
  stepVelocityOnce(v->stepMemo[3], v->blendVelocity, v->blendAcceleration, dt2);
  stepPosition(v->target, v->velocity, dt, soldier);
  stepPosition(v->blendPosition, v->blendVelocity, dt2, soldier);
  // 7. Ground vehicles sit on what lies under their target: a bridge's deck or a hangar's floor
  // before the ground, their lowest point on it. The drop starts 0.3 m above the higher of the
  // origin and the lowest point: a model whose origin lies below its lowest point stands with the
  // origin under the deck it was put on, and a drop from there would find the ground under it.
  // Out of sight the ground found last serves for a few frames: the drop is the costliest part of
  // the step, and a vehicle nobody sees moves too little in a few frames for its height to tell.
  bool onObject = false, held = false;
  double ground[3] = {0, 0, 0};
  if ((v->relations & VEH_REL_GROUND_CLAMP) && v->model) {
    const double lift = std::max(0.0, double(v->model->lowerExtent));
    const double above[3] = {v->target[0], v->target[1], v->target[2] + lift + 0.3};
    if (v->outOfSight && v->groundHoldFrames > 0) {
      --v->groundHoldFrames;
      held = true;
      v->target[2] = v->blendPosition[2] = v->groundHeld - v->model->lowerExtent;
    } else if (vehObjectGroundHeight(above, ground, &onObject) || vehGroundHeight(above, ground)) {
      v->target[2] = v->blendPosition[2] = ground[2] - v->model->lowerExtent;
      v->groundHeld = ground[2];
      v->groundHoldFrames = kGroundHoldFrames;
    } else {
      v->groundHoldFrames = 0;
    }
  }
  // 8. The drawn state.
  const int32_t elapsed = now - v->blendStart;
  if (v->blendTime > 0 && elapsed <= v->blendTime) {
    double w = soldier ? elapsed * 15.0 / v->blendTime : double(elapsed) / v->blendTime;
    if (w > 1) w = 1;
    for (int i = 0; i < 3; ++i) v->position[i] = (1 - w) * v->blendPosition[i] + w * v->target[i];
    blendAttitude(v->attitude, v->blendAttitude, v->targetAttitude, w);
  } else {
    std::memcpy(v->position, v->target, sizeof v->position);
    if (vehOnline() && v->stale) v->position[2] -= 20000;
    std::memcpy(v->attitude, v->targetAttitude, sizeof v->attitude);
  }
  // 9-10.
  if (!finite3(v->position)) std::memcpy(v->position, v->target, sizeof v->position);
  if (!held) tellFooting(v, onObject, ground[2]);
  // The frame the hit geometry and the contact probes are posed in turns as the model is drawn.
  double drawn[3];
  vehDrawnAttitudeOf(v, drawn);
  attitudeMatrix(v->orientation, drawn);
  // 11. The weapons of a vehicle someone else fires.
  if (!v->ml || vehPhysics().crewPosition(v->ml) != 0) vehUpdateWeaponFire(v);
  // 12.
  v->sampleTime = v->lastStepTime = now;
  if (v->carrierId == 0 || v->riderPosition != VEH_RIDER_STANDING) v->deckCarrier = 0;
  // 13. Riders trail their samples by one sample interval.
  if (v->carrierId != 0) {
    const int32_t t1 = v->riderPrevTime, t2 = v->riderNextTime;
    double a = t2 - t1 >= 1 ? double(now - t2) / double(t2 - t1) : 1.0;
    if (a > 1) a = 1;
    if (a < 0) a = 0;
    for (int i = 0; i < 3; ++i) v->riderOffset[i] = (1 - a) * v->riderPrevOffset[i] + a * v->riderNextOffset[i];
    double h = (1 - a) * v->riderPrevHeading + a * v->riderNextHeading;
    if (h > kPi)
      h -= kTwoPi;
    else if (h < -kPi)
      h += kTwoPi;
    v->riderHeading = h;
    // 14. Placement on the carrier: a soldier standing on it is placed by his offset; a seated one
    // is placed once his model sits (its word has said so), and hidden when he rides where the
    // local soldier rides (the local soldier takes that seat; a detached model is placed all the
    // same) or his seat cannot be found.
    if (!soldier) {
      vehPlaceRider(v);
    } else if (v->riderPosition == VEH_RIDER_STANDING) {
      if (vehPlaceRider(v) != 0)
        v->target[2] = -3000;
      else
        noteDeckRider(v);
    } else if (v->model && v->model->root && gr2AnimIsSeated(v->model->root)) {
      const vehVehicle* own = localPlayer().vehicle;
      const bool sameSeat = !fpFPSIsModelDetached(v->model->root) && own && own != v && own->type &&
                            own->type->Type == VEH_TYPE_PERSON && own->carrierId != 0 &&
                            own->riderPosition == v->riderPosition;
      if (sameSeat || vehPlaceRider(v) != 0) v->target[2] = -3000;
    }
  }
  return 0;
}
