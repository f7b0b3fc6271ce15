// What the weapon's handling asks of the soldier's body: the dispersion of the current weapon,
// the strength of a throw and the stamina (ATP) rate the persona integrates while on foot.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/core/frameclock.h"
#include "fp/fp.h"
#include "fp/fpsoldier.h"
#include "fp/fpweapon.h"
#include "fx/fx.h"
#include "gr2/gr2layer.h"
#include "ml/mlrecords.h"
#include "fp/fplocal.h"

using namespace fplocal;

namespace {


// The body's horizontal speed squared (m²/s²), from the speed state.
double speedSquared() {
  // The speeds are widened to double before squaring, because callers test the result for exactly
  // zero to tell a still soldier from a moving one.
  const double lateral = trooper().lateralSpeed, forward = trooper().forwardSpeed;
  return lateral * lateral + forward * forward;
}

// A moving rate: 0 below its threshold, else the rate scaled by the speed against a reference.
double movingRate(double rate, float threshold, double v2, float reference) {
  // The threshold is held against the stamina level, not against the speed, so a soldier below it
  // gets a rate of 0 however fast he moves.
  if (atpLevel() < threshold) return 0.0;
  const double q2 = double(reference) * reference;
  // The scaling is quadratic: at speed 2 against a reference of 4 a quarter of the rate applies. A
  // zero reference would divide by zero, so the rate then passes unscaled.
  return q2 > 0.0 ? rate * v2 / q2 : rate;
}

}  // namespace

// The pose sets a base dispersion and movement gives a second figure, which counts only when it is
// the larger. Low stamina therefore widens the shot of a moving soldier but does nothing to one
// who stands still, since his movement term is 0.
float fpFPSGetDispersion() {
  const fpFPSWeaponData& w = currentData();
  if (w.minimumDispersion == 0.0f) return 0.0f;
  const uint32_t s = trooper().stateFlags;
  double d = w.minimumDispersion;
  if (s & FPS_ST_SWIMMING)
    d *= 10.0;
  else if (s & FPS_ST_CROUCH)
    d *= 2.0;
  else if (s & FPS_ST_PRONE)
    d *= 1.0;
  else
    d *= 4.0;
  // Either aiming or being deployed is enough to escape the unaimed factor.
  if (!(s & (FPS_ST_AIM | FPS_ST_DEPLOYED))) d *= w.unaimedDispersionMod;
  const double v = std::sqrt(speedSquared());
  // The cube of the speed makes slow movement cheap: with a multiplier of 0.01, speed 3 gives
  // 0.27, while speed 5 gives 1.25 and is capped at 1.
  const double m = std::min(double(w.speedMultiplier) * v * v * v, 1.0);
  // The floor keeps the cubed divisor below from growing the spread without limit as stamina runs
  // out. At a level of 0.5 the cube already multiplies the movement term by 8.
  const double a = std::max(double(atpLevel()), double(fpFPSTrooper.minDispersionAtp));
  const double spread = a > 0.0 ? m * d * w.controlability / (a * a * a) : d;
  return float(std::max(d, spread));
}

// The strength grows with the time the fire key is held. A release time of 0 means the key is
// still down, so the hold is measured up to now. Holding for 1000 ms gives 0.25 + 0.75 * 0.5 =
// 0.625, and from 2000 ms on the result stays at 1.
float fpFPSGetThrowStrength() {
  const double pressed = trooper().firePressTime;
  const double released = trooper().fireReleaseTime != 0.0f ? double(trooper().fireReleaseTime) : double(gameloopTime);
  return float(std::clamp(0.25 + 0.75 * (released - pressed) / 2000.0, 0.25, 1.0));
}

// Returns 0 and leaves the output alone when there is no output or dt is not positive. A
// successful call uses up the stored shot fatigue, so call it once per step, with the dt over
// which the rate will be applied.
int fpFPSGetATPRate(float* out, float dt) {
  if (!out || !(dt > 0.0f)) return 0;
  const fpFPSTrooperData& d = fpFPSTrooper;
  const uint32_t s = trooper().stateFlags;
  const bool relaxed = s & FPS_ST_RELAXED;
  const double v2 = speedSquared();
  const bool still = v2 == 0.0;
  const float* r = d.atpRates;
  double rate;
  // The first matching state wins, so riding hides every pose and swimming hides prone and crouch.
  // What is left counts as standing.
  if (s & FPS_ST_RIDING) {
    rate = r[17];
  } else if (s & FPS_ST_SWIMMING) {
    // The movement cost serves as the stamina threshold of movingRate here, and in the other
    // moving branches too.
    rate = still ? r[15] : movingRate(r[16], d.movementCosts[2], v2, d.speeds[FPS_SPEED_SWIM]);
  } else if (s & FPS_ST_PRONE) {
    rate = still ? r[13] : movingRate(r[14], d.movementCosts[1], v2, d.speeds[FPS_SPEED_CRAWL]);
  } else if (s & FPS_ST_CROUCH) {
    rate = still ? r[relaxed ? 11 : 9]
                 : movingRate(r[relaxed ? 12 : 10], d.movementCosts[0], v2, d.speeds[FPS_SPEED_CREEP]);
  } else if (still) {
    rate = r[relaxed ? 4 : 0];
  } else if (trooper().forwardSpeed < 0.0f) {
    // Backward movement is scaled against the walking or trotting speed according to the walking
    // flag, not according to the speed itself.
    const float q = (s & FPS_ST_WALKING) ? d.speeds[FPS_SPEED_WALK] : d.speeds[FPS_SPEED_TROT];
    rate = movingRate(r[relaxed ? 7 : 3], d.movementCosts[3], v2, q);
  } else {
    // Forward movement picks a fixed rate by speed band instead of scaling it. Squares are
    // compared to spare a root, and the small margin keeps a soldier moving at exactly walking or
    // trotting speed in the lower band despite rounding.
    const double walk = double(d.speeds[FPS_SPEED_WALK]) * d.speeds[FPS_SPEED_WALK];
    const double trot = double(d.speeds[FPS_SPEED_TROT]) * d.speeds[FPS_SPEED_TROT];
    if (v2 <= walk + 0.00001)
      rate = r[relaxed ? 6 : 2];
    else if (v2 > trot + 0.00001)
      rate = r[8];
    else
      rate = r[relaxed ? 5 : 1];
  }
  // Only a negative rate, which drains stamina, takes the parachute or loadout factor; recovery is
  // the same for every load.
  if (rate < 0.0) rate *= d.hasParachute ? d.paraAtpFactor : fpFPSLoadoutStamina();
  // Shot fatigue is an amount, not a rate. Dividing by dt makes it come out whole once the rate is
  // applied over the step: 0.02 at a dt of 0.05 adds 0.4, and 0.4 * 0.05 is 0.02 again.
  rate += trooper().shotFatigue / dt;
  // Cleared so that the same shots are not charged again in the next step.
  trooper().shotFatigue = 0.0f;
  *out = float(rate);
  return 1;
}

// ---- sway, look smoothing, the arms and the muzzle ----------------------------------------------------

namespace {

// Pi at float precision, held in a double.
constexpr double kPiF = 3.1415927410125732;

// One heartbeat: its time in seconds, a random strength from 0 to 1 and the stamina level at that
// moment, which keeps shaping the beat after the stamina has changed.
struct Beat {
  float time, amplitude, atp;
};

// What the sway carries from one call of fpFPSComputeSway to the next. Times are in seconds except
// lastTime, which is in milliseconds and is -1 until the first call, so that this call gets a dt
// of 0.
struct SwayState {
  float holdTime = 0.0f, breathPhase = 0.0f;
  Beat beats[5] = {};
  int beatIndex = 0;
  float lastBeat = 0.0f;
  // The drift moves from driftNow towards driftTarget at driftRate per second, until driftEnd.
  float driftNow[2] = {}, driftTarget[2] = {}, driftRate[2] = {};
  float driftEnd = 0.0f;
  float lastX = 0.0f, lastY = 0.0f;
  int lastTime = -1;
  bool aimingBefore = false;
};
SwayState sway;

// The smoothed look: rates (pitch, yaw) and the rings of the last three inputs.
double lookRates[2] = {0.0, 0.0};
// Each axis has its own ring, and lookRingIndex names the entry that is overwritten next.
double lookRings[2][3] = {};
int lookRingIndex[2] = {0, 0};

// The last placement made by fpFPSPlaceArms, kept for fpFPSGetArmsPlacement.
float armsMatrix[16];
float armsPosition[3];

// The divisor is one more than RAND_MAX, so the result can be 0 but never reaches 1.
double uniformRandom() { return double(std::rand()) / (double(RAND_MAX) + 1.0); }
// At 0 the limit value 1 stands in for 0 / 0.
double sinc(double x) { return x == 0.0 ? 1.0 : std::sin(x) / x; }

// Matrices here are stored row by row with the point in the fourth column, hence the indices 3, 7
// and 11.
void translation(float m[16], double x, double y, double z) {
  identity(m);
  m[3] = float(x);
  m[7] = float(y);
  m[11] = float(z);
}
// M = T x M and M = R x M.
void preTranslate(float m[16], double x, double y, double z) {
  float t[16];
  translation(t, x, y, z);
  // m is operand and target at once, which relies on multiply reading both operands before it
  // writes the result.
  multiply(m, t, m);
}
void preRotate(float m[16], int axis, double degrees) {
  float r[16];
  fpMakeRotationMatrix(axis, degrees, r);
  multiply(m, r, m);
}

// Turns the sway offsets into degrees of yaw and pitch. Unaimed yaw is damped before the limit and
// pitch after it, so unaimed pitch stays within 0.3 of p[21] while yaw can still reach all of it.
// p[21] must not be negative, because std::clamp needs its lower bound first.
void angles(double x, double y, bool aiming, float* yaw, float* pitch) {
  const float* p = fpFPSTrooper.swayParameters;
  double a = x * p[19];
  if (!aiming) a *= 0.1;
  a = std::clamp(a, -double(p[21]), double(p[21]));
  double b = std::clamp(y * p[20], -double(p[21]), double(p[21]));
  if (!aiming) b *= 0.3;
  if (yaw) *yaw = float(a);
  if (pitch) *pitch = float(b);
}

}  // namespace

void fpMatrixIdentity(float m[16]) {
  // Every fifth element, 0, 5, 10 and 15, lies on the diagonal.
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// The product is built in a local array and copied at the end, so out may be the same array as a
// or b.
void fpMatrixMultiply(float out[16], const float a[16], const float b[16]) {
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0.0;
      for (int k = 0; k < 4; ++k) s += double(a[i * 4 + k]) * b[k * 4 + j];
      r[i * 4 + j] = float(s);
    }
  std::copy(r, r + 16, out);
}

// Builds a rotation for column vectors from an angle in degrees. An axis other than 0, 1 or 2
// leaves the identity.
void fpMakeRotationMatrix(int axis, double degrees, float m[16]) {
  identity(m);
  const double a = degrees * kPiF / 180.0;
  const float c = float(std::cos(a)), s = float(std::sin(a));
  auto at = [&](int row, int column) -> float& { return m[row * 4 + column]; };
  if (axis == 0) {
    at(1, 1) = c, at(2, 2) = c, at(2, 1) = s, at(1, 2) = -s;
  } else if (axis == 1) {
    // A positive angle turns +x towards +z here, the opposite sense to the right-hand rule that
    // axes 0 and 2 follow.
    at(0, 0) = c, at(2, 2) = c, at(2, 0) = s, at(0, 2) = -s;
  } else if (axis == 2) {
    at(0, 0) = c, at(1, 1) = c, at(1, 0) = s, at(0, 1) = -s;
  }
}

// Several callers ask for the sway in one frame, so the first call in a millisecond advances the
// state and later ones reuse the stored offsets; otherwise each extra call would draw new random
// numbers and move the sway on. Null outputs are skipped.
void fpFPSComputeSway(float* outX, float* outY, float* outYaw, float* outPitch) {
  fpFPSTrooperState& t = trooper();
  const fpFPSTrooperData& d = fpFPSTrooper;
  const fpFPSWeaponData& w = currentData();
  const float* p = d.swayParameters;
  const bool aiming = t.stateFlags & FPS_ST_AIM;
  float x = 0.0f, y = 0.0f, yaw = 0.0f, pitch = 0.0f;
  const int now = gameloopTime;
  auto give = [&]() {
    if (outX) *outX = x;
    if (outY) *outY = y;
    if (outYaw) *outYaw = yaw;
    if (outPitch) *outPitch = pitch;
  };
  // 1. A mortar on its base plate points where it is laid.
  if (staticDeployed()) {
    // The offsets stay 0 here: only the angles follow the laying of the mortar.
    yaw = float(d.axisFactor * t.mortarTraverse * d.horizontalGain);
    pitch = float(d.axisFactor * t.mortarElevation * d.verticalGain * d.horizontalGain);
    return give();
  }
  // 2. Within one millisecond the sway stands still.
  if (now == sway.lastTime) {
    x = sway.lastX;
    y = sway.lastY;
    angles(x, y, true, &yaw, &pitch);
    return give();
  }
  // 3. A rested weapon does not sway.
  if (t.stateFlags & FPS_ST_REST_FOUND) {
    // The time still moves on, so the first step after the rest gets an ordinary dt and not the
    // whole time rested. Breath, heartbeats and drift stay as they were.
    sway.lastX = sway.lastY = 0.0f;
    sway.lastTime = now;
    return give();
  }
  const double seconds = now / 1000.0;
  const double dt = sway.lastTime < 0 ? 0.0 : (now - sway.lastTime) / 1000.0;
  // 4. Breath holding while aiming.
  const double S = p[17], k = p[18], mx = p[6], tx = p[7], my = p[8], ty = p[9];
  // Despite their names these are not per axis: mxs scales heartbeat and breathing, mys scales the
  // drift, each on both axes. They stay 1 while the soldier is not aiming.
  double mxs = 1.0, mys = 1.0;
  if (aiming) {
    // The sound starts only on the step in which aiming begins, and its instance is kept so that
    // lowering the weapon can stop it.
    if (!sway.aimingBefore && w.weaponType == FPS_WEAPONTYPE_RIFLE && !w.auxFitted && named(d.swaySound))
      fpFPSTrooper.swaySoundInstance = fpStartSound(d.swaySound, 7, 200, 200.0f, 200.0f, -102, nullptr, nullptr, 0);
    // Past this cap both factors have fully returned, so counting further would only lengthen the
    // recovery afterwards.
    sway.holdTime = float(std::min(double(sway.holdTime) + dt, S + std::max(tx, ty)));
    const double hold = sway.holdTime;
    if (hold < S) {
      // The sway shrinks as the held breath nears S. With S = 4, k = 2 and mx = 1, a hold of 1
      // gives 1.5, capped at 1, and a hold of 3 gives 0.5.
      const double r = S > 0.0 ? (S - hold) / S : 0.0;
      mxs = std::min(mx, mx * k * r);
      mys = std::min(my, my * k * r);
    } else if (hold == S) {
      mxs = mys = 0.0;
    } else {
      // Past S the breath gives out and the sway grows back in a straight line, reaching its full
      // factor after tx or ty seconds, or at once when that time is 0.
      const double e = hold - S;
      mxs = tx > 0.0 ? std::min(mx, e / tx * mx) : mx;
      mys = ty > 0.0 ? std::min(my, e / ty * my) : my;
    }
  } else {
    if (fpFPSTrooper.swaySoundInstance > 0) fxSoundStop(fpFPSTrooper.swaySoundInstance);
    fpFPSTrooper.swaySoundInstance = 0;
    // The breath comes back gradually at p[10] per second, so raising the weapon again at once
    // does not give a full hold. A hold of 3 with p[10] = 0.5 is still 2 after two seconds.
    sway.holdTime = float(std::max(0.0, sway.holdTime - dt * p[10]));
  }
  sway.aimingBefore = aiming;
  // 5. Movement.
  double v = std::sqrt(speedSquared());
  const uint32_t s = t.stateFlags;
  // These divide milliseconds inside a sine, so one full swing lasts 2 pi times as long: 367 gives
  // about 2.3 seconds sideways and 127 about 0.8 seconds up and down.
  double p1 = 367.0, p2 = 127.0;
  if (s & FPS_ST_STAND) {
    v *= 0.05;
    p1 = 201.85, p2 = 69.85;
  } else if (s & FPS_ST_CROUCH) {
    p1 = 440.4, p2 = 152.4;
  }
  // The swing is proportional to the speed, so it vanishes when the soldier stands still.
  double moveX = v * 0.005 * std::sin(now / p1) * p[0] * w.weaponMoveMultiplier;
  double moveY = w.weaponMoveMultiplier * p[0] * v * 0.0075 * std::sin(now / p2);
  if (aiming) {
    moveY *= 0.3;
    moveX *= 0.1;
  }
  // 6. Heartbeats, faster as the soldier tires (no breathing without a keep level below 1).
  const double A = atpLevel();
  const double keep = d.sprintKeepLevel;
  // p[4] and p[5] are beats per minute, at full stamina and at the keep level; B is in beats per
  // second. With 60, 120 and a keep level of 0.5, a stamina of 0.75 gives 1.5. Below the keep
  // level the rate stays at its maximum.
  double B = p[4] / 60.0;
  if (keep < 1.0) B += (1.0 - A) / (1.0 - keep) * (p[5] - p[4]) / 60.0;
  B = std::min(B, double(p[5]) / 60.0);
  if (B > 0.0 && seconds - sway.lastBeat > 1.0 / B) {
    // The new beat replaces the oldest of the five. Its strength is one of the six steps 0, 0.2
    // and so on up to 1.
    sway.beats[sway.beatIndex] = {float(seconds), float((std::rand() & 0xffff) % 6) / 5.0f, float(A)};
    sway.lastBeat = float(seconds);
    sway.beatIndex = (sway.beatIndex + 1) % 5;
  }
  // 7. Heartbeat sway.
  double hx = 0.0, hy = 0.0;
  for (const Beat& b : sway.beats) {
    // A beat is strongest at its own moment, crosses zero after four seconds and then fades in
    // small ripples, so the beats overlap in the sum.
    const double g = sinc((seconds - b.time) * 0.25 * kPiF);
    // The floor limits an exhausted soldier's beats to five times their strength at full stamina.
    const double a = std::max(double(b.atp), 0.2);
    hx += g * 0.00025 * b.amplitude / a;
    hy += g * 0.0005 / a;
  }
  hx *= p[1] * w.weaponHeartMultiplier;
  hy *= p[1] * w.weaponHeartMultiplier;
  // 8. Breathing (none without heartbeats per breath).
  double breathY = 0.0;
  if (p[11] > 0.0f) {
    // The phase is accumulated instead of being computed from the clock, so a change in heart rate
    // alters the pace of breathing without a jump. p[11] is the number of heartbeats per breath.
    sway.breathPhase = float(std::fmod(sway.breathPhase + B / p[11] * 2.0 * kPiF * dt, 2.0 * kPiF));
    breathY = p[2] * w.weaponBreathMultiplier * 0.001 * std::sin(sway.breathPhase);
  }
  // 9. Pose.
  const double pose = (s & FPS_ST_STAND) ? p[12] : (s & FPS_ST_CROUCH) ? p[13] : p[14];
  // 10. Drift (none without a drift duration).
  if (p[16] - p[15] > 0.0f || p[15] > 0.0f) {
    if (seconds > sway.driftEnd) {
      // The mean of two random numbers favours the middle of the range from p[15] to p[16].
      const double D = (uniformRandom() + uniformRandom()) * 0.5 * (p[16] - p[15]) + p[15];
      for (int i = 0; i < 2; ++i) {
        // The old target becomes the exact starting point, so rounding from the small steps does
        // not build up from one drift to the next.
        sway.driftNow[i] = sway.driftTarget[i];
        sway.driftTarget[i] = float((uniformRandom() + uniformRandom() - 1.0) * 0.5);
        // This rate covers the distance in D seconds; a zero duration gets no rate instead of a
        // division by zero.
        sway.driftRate[i] = D > 0.0 ? float((sway.driftTarget[i] - sway.driftNow[i]) / D) : 0.0f;
      }
      sway.driftEnd = float(seconds + D);
    } else {
      for (int i = 0; i < 2; ++i) sway.driftNow[i] += float(dt * sway.driftRate[i]);
    }
  }
  // 11. Together.
  const double drift = p[3] * w.weaponPoseMultiplier * pose;
  x = float((0.0 + hx) * mxs + moveX + drift * sway.driftNow[0] * 0.001 * mys);
  y = float((hy + breathY) * mxs + moveY + drift * sway.driftNow[1] * 0.00225 * mys);
  sway.lastX = x;
  sway.lastY = y;
  // 12. As angles.
  angles(x, y, aiming, &yaw, &pitch);
  sway.lastTime = now;
  if (t.weapon == MAS36 || t.weapon == RG_VB) {
    // The angles have already been taken, so this shift changes the returned offsets but not the
    // yaw and pitch.
    y -= 0.0005f;
    x -= 0.0001f;
  }
  give();
}

// Direct input changes the look rate at once; other input collects until fpFPSSmoothLook consumes
// it. Axis 0 is pitch and any other value is yaw.
void fpFPSAddLookInput(int axis, double degrees, int direct) {
  if ((trooper().stateFlags & FPS_ST_RIDING) || staticDeployed()) return;
  const int i = axis == 0 ? 0 : 1;
  if (direct)
    lookRates[i] += degrees;
  else
    trooper().lookSmoothingInputs[i] += degrees;
}

// Turns the collected input into a smoothly changing rate per axis: the average input accelerates
// it, the rate itself brakes it, and step and rate are both limited.
void fpFPSSmoothLook(double dt) {
  const double* k = fpFPSLookSmoothing;  // rate scale, input scale, -, step limit, acceleration, yaw, pitch
  for (int i = 0; i < 2; ++i) {
    double* ring = lookRings[i];
    // Each call fills one entry, so an input keeps acting for three calls, at a third of its size
    // in each.
    ring[lookRingIndex[i]] = trooper().lookSmoothingInputs[i];
    lookRingIndex[i] = (lookRingIndex[i] + 1) % 3;
    const double g = (ring[0] + ring[1] + ring[2]) / 3.0;
    double& r = lookRates[i];
    auto sign = [](double v) { return v > 0.0 ? 1.0 : v < 0.0 ? -1.0 : 0.0; };
    double a = 0.0;
    if (r == 0.0 && g == 0.0) continue;
    if (r == 0.0)
      a = sign(g) * k[4] * std::min(std::fabs(g) / k[1], 1.0);
    else if (g == 0.0)
      a = -sign(r) * k[4] * std::min(std::fabs(r) / k[0], 1.0);
    else
      a = -sign(r) * k[4] * std::min(std::fabs(r) / k[0], 1.0) + sign(g) * 2.0 * k[4] * std::min(std::fabs(g) / k[1], 1.0);
    if (a == 0.0) continue;
    const double step = std::clamp(a * dt, -k[3], k[3]);
    const double next = r + step;
    // A step that would carry the rate through zero stops it there, so braking cannot swing back
    // and forth: a rate of 2 with a step of -3 becomes 0, not -1.
    r = (r != 0.0 && sign(next) != sign(r)) ? 0.0 : next;
    const double limit = i == 0 ? k[6] : k[5];
    r = std::clamp(r, -limit, limit);
  }
  // Cleared after the loop, so input is also consumed for an axis that left the loop body early.
  trooper().lookSmoothingInputs[0] = trooper().lookSmoothingInputs[1] = 0.0;
}

double fpFPSLookRate(int axis) { return lookRates[axis == 0 ? 0 : 1]; }

// Builds the arms' rotation from aim, look rate, sway and muzzle rise, and puts lean, eye height
// and sway offsets into the position. It stores the result even when no arms model is loaded.
void fpFPSPlaceArms() {
  fpFPSTrooperState& t = trooper();
  const fpFPSTrooperData& d = fpFPSTrooper;
  const bool riding = t.stateFlags & FPS_ST_RIDING;
  float x = 0, y = 0, yaw = 0, pitch = 0;
  // A static deployed weapon gets its sway later, from fpFPSApplyDeployedSway; taking it here as
  // well would turn the arms twice.
  if (!staticDeployed() && !riding) fpFPSComputeSway(&x, &y, &yaw, &pitch);
  float* m = armsMatrix;
  identity(m);
  // Each step is multiplied in front, so a point is raised by 1.7, turned, then lowered by 1.7
  // again. While riding there is no turn and the two shifts cancel.
  preTranslate(m, 0.0, 0.0, 1.7);
  if (!riding) {
    preRotate(m, 2, yaw + lookRates[1]);
    // fpFPSGetMuzzleFrame uses the same terms with the opposite sign. A term changed in one must
    // change in the other, or the shot no longer follows the drawn weapon.
    preRotate(m, 0, -(t.aimPitch + t.positiveHeadPitch + lookRates[0] - pitch - d.muzzleRiseAccumulators[0]));
  }
  preTranslate(m, 0.0, 0.0, -1.7);
  if (staticDeployed()) fpFPSApplyDeployedSway(m);
  armsPosition[0] = float(m[3] + x + d.leanOffset);
  // Riding, the eye sits the rider's offset ahead (the body's -y, as the eye matrix places it); the
  // arms go with it.
  armsPosition[1] = float(m[7] - (riding ? d.riderEyeOffset : 0.0f));
  armsPosition[2] = float(m[11] + t.eyeHeightOffset + y + d.leanHeight);
  std::copy(m, m + 16, t.armsTransform);
  if (fpFPSCurrentModels.arms) {
    gr2SetModelRotation(fpFPSCurrentModels.arms, m);
    gr2SetModelPosition(fpFPSCurrentModels.arms, armsPosition);
  }
}

void fpFPSGetArmsPlacement(float matrix[16], float position[3]) {
  if (matrix) std::copy(armsMatrix, armsMatrix + 16, matrix);
  if (position) std::copy(armsPosition, armsPosition + 3, position);
}

// On failure it returns 0 and leaves out untouched. On success the bone's point is in out[3],
// out[7] and out[11].
int fpBoneFrame(gr2Model* model, const char* bone, float out[16], bool unplaced) {
  float m[16];
  if (!model || !(unplaced ? gr2GetBonePositionUnplaced(model, bone, m) : gr2GetBonePosition(model, bone, m)))
    return 0;
  // The layer's matrices carry their axes in rows and the point in the fourth row; the infantry
  // code's carry them in columns.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[r * 4 + c] = m[c * 4 + r];
  return 1;
}

// The point comes from the weapon model's firepoint bone, or else from the weapon data, or else
// stays at the origin. The direction is always computed from the aim and not read from the bone.
int fpFPSGetMuzzleFrame(OBJECT* model, float out[16]) {
  fpFPSTrooperState& t = trooper();
  const fpFPSWeaponData& w = currentData();
  double p[3] = {0.0, 0.0, 0.0};
  float bone[16];
  if (fpBoneFrame(fpFPSCurrentModels.weapon, "firepoint", bone)) {
    p[0] = bone[3], p[1] = bone[7], p[2] = bone[11];
  } else if (w.firepointZDistance > 0.0f) {
    // The weapon file's offsets are across and ahead of the weapon; the soldier's object draws him
    // looking along its -y, so they turn half round as the frame below does.
    p[0] = -w.firepointHorizOffset;
    p[1] = -w.firepointZDistance;
    p[2] = 1.7 + t.eyeHeightOffset + w.firepointVertOffset;
  }
  float yaw = 0, pitch = 0;
  fpFPSComputeSway(nullptr, nullptr, &yaw, &pitch);
  // The extra angle applies only while a fitted auxiliary is being fired from the deployed state;
  // pitch is subtracted from the aim below.
  if (w.rgFiringRules && w.auxFitted && t.weaponState == DEPLOYED_FIRE) pitch += w.rgFiringAngle;
  identity(out);
  // Negating x and y is the half turn that makes the frame look along -y.
  out[0] = -1.0f;
  out[5] = -1.0f;
  if (w.aimHorizontalCorrection != 0.0f || yaw != 0.0f || lookRates[1] != 0.0)
    preRotate(out, 2, w.aimHorizontalCorrection + yaw + lookRates[1]);
  // With the auxiliary fitted, the sight elevation worked out for the ordinary round does not
  // apply.
  const double e = w.auxFitted ? 0.0 : w.sightElevation;
  preRotate(out, 0, t.aimPitch + t.positiveHeadPitch + lookRates[0] - pitch + w.aimVerticalCorrection - e -
                        fpFPSTrooper.muzzleRiseAccumulators[0]);
  // The point is written after the rotations, which would otherwise swing it around the origin.
  out[3] = float(p[0]);
  out[7] = float(p[1]);
  out[11] = float(p[2]);
  return 1;
}

// Throws a casing from the weapon's eject point. Nothing happens without a local body, a position,
// a muzzle frame or an eject point.
void fpFPSEjectShell(OBJECT* model, const float muzzle[16], int firstPerson) {
  const fpFPSBody* body = fpFPSLocalBody();
  if (!body || !body->position || !muzzle) return;
  const float scale = firstPerson ? currentData().shellScale : 0.8f;
  float eject[16];
  if (!fpFPSGetEjectPoint(model, eject, firstPerson)) return;
  const double h = body->heading ? *body->heading : 0.0;
  const double c = std::cos(h), s = std::sin(h);
  // The eject point is turned by the body's heading, in radians, and then added to the body's
  // position: at a heading of pi / 2 an offset of (1, 0) becomes (0, 1).
  const double position[3] = {body->position[0] + eject[3] * c - eject[7] * s,
                              body->position[1] + eject[7] * c + eject[3] * s, body->position[2] + eject[11]};
  const float axis[3] = {muzzle[1], muzzle[5], muzzle[9]};
  const float direction[3] = {eject[1], eject[5], eject[9]};
  float velocity[3] = {0.0f, 0.0f, 0.0f};
  // The casing inherits the body's velocity, so that it does not fall behind a running soldier.
  if (firstPerson && body->ml) {
    velocity[0] = float(body->ml->velocity[0]);
    velocity[1] = float(body->ml->velocity[1]);
    velocity[2] = float(body->ml->velocity[2]);
  }
  fpEjectCasing(axis, direction, velocity, position, 1.0f, 1, scale);
}

void fpFPSEjectDelayedShell() {
  float muzzle[16];
  const fpFPSBody* body = fpFPSLocalBody();
  fpFPSGetMuzzleFrame(body ? body->model : nullptr, muzzle);
  // fpFPSEjectShell reads only the second axis of this frame, so its point can be dropped.
  muzzle[3] = muzzle[7] = muzzle[11] = 0.0f;
  fpFPSEjectShell(body ? body->model : nullptr, muzzle, 1);
}

int fpFPSGetEjectPoint(OBJECT* model, float out[16], int firstPerson) {
  if (!firstPerson) return 0;
  return fpBoneFrame(fpFPSCurrentModels.weapon, "ejectpoint", out);
}

// Shifts by the pivot, turns by yaw and then pitch, and shifts back. When fpFPSPlaceArms calls it
// the weapon is static deployed, so the angles are the laid traverse and elevation.
void fpFPSApplyDeployedSway(float m[16]) {
  float pivot[3];
  fpFPSGetDeployPivot(pivot);
  float yaw = 0, pitch = 0;
  fpFPSComputeSway(nullptr, nullptr, &yaw, &pitch);
  preTranslate(m, pivot[0], pivot[1], pivot[2]);
  preRotate(m, 2, yaw);
  preRotate(m, 0, pitch);
  preTranslate(m, -pivot[0], -pivot[1], -pivot[2]);
}

int fpFPSGetLeanEyeOffset(double start[3], double end[3]) {
  const fpFPSTrooperState& t = trooper();
  if (!(t.auxFlags & (FPS_AUX_LEAN_LEFT | FPS_AUX_LEAN_RIGHT))) return 0;
  const double eye = 1.7 + t.eyeHeightOffset;
  start[0] = 0.0, start[1] = 0.0, start[2] = eye;
  end[0] = 2.0 * fpFPSTrooper.leanOffsetTarget;
  end[1] = 0.0;
  end[2] = eye + 2.0 * fpFPSTrooper.leanHeightTarget;
  return 1;
}
