// The soldier's eye: its height between stances, the head's free look and look keys, leaning,
// muzzle rise, the field of view, the pitch limits of the aim, the torso axes and the death view.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/core/frameclock.h"
#include "app/core/lessonsink.h"
#include "fp/fp.h"
#include "fp/fpqueries.h"
#include "fp/fpsoldier.h"
#include "fp/fpweapon.h"
#include "gr2/gr2layer.h"
#include "ml/ml.h"
#include "veh/vehicle.h"
#include "fp/fplocal.h"
#include "veh/crewservice.h"

using namespace fplocal;

namespace {

// With the 1.7 m base that the log line in eyeHeightStep uses, this offset leaves the dead eye
// 0.26 m over the body.
constexpr double kDeadEye = -1.44;
// How far a swimmer's eye stands over the water (metres).
constexpr double kSwimmersEyeOverWater = 0.15;


// What the view keeps between frames. The eye matrix belongs to the game time in time, where -1
// means that no view has been built yet, and deathViewStart is 0 as long as no death view is
// running.
struct ViewState {
  float eye[16];
  int time = -1;
  float muzzleRiseTarget = 0.0f;
  float fovTarget = 0.0f;
  int deathViewStart = 0;
  double deathYaw = 0, deathPitch = 0, deathRoll = 0;
  float deathOffset[2] = {0, 0};
  int lastFrameTime = -1;
  double frameInterval = 0.0;
};
ViewState view;

// Guards the additions to lookSmoothingInputs in this file: a rider or a soldier at a static
// deployed weapon feeds nothing into the smoothing.
bool lookInputAllowed() { return !(trooper().stateFlags & FPS_ST_RIDING) && !staticDeployed(); }

// M = M x R (rotations apply in the eye's own frame after its placement).
void rotate(float m[16], int axis, double degrees) {
  float r[16];
  fpMakeRotationMatrix(axis, degrees, r);
  multiply(m, m, r);
}
// Multiplies on the right like rotate, so a shift made after a rotation runs along the turned
// axes. The order of the calls therefore matters.
void translate(float m[16], double x, double y, double z) {
  float t[16];
  identity(t);
  t[3] = float(x), t[7] = float(y), t[11] = float(z);
  multiply(m, m, t);
}

// The eye height step: the dead eye sinks; a stance change moves the eye over its time.
void eyeHeightStep(double dt) {
  fpFPSTrooperState& t = trooper();
  const fpFPSTrooperData& d = fpFPSTrooper;
  // The dead eye sinks at a steady 9.8 * 0.21, about 2.06 m/s, and stops at kDeadEye. The fall
  // continues from eyeHeightAtDeath and not from the current offset, so that field must hold the
  // starting height before the first step.
  if (t.stateFlags & FPS_ST_DEAD) {
    if (t.eyeHeightOffset > kDeadEye) {
      t.eyeHeightAtDeath = float(std::max(kDeadEye, t.eyeHeightAtDeath - dt * 9.8 * 0.21));
      t.eyeHeightOffset = t.eyeHeightAtDeath;
    }
    return;
  }
  // previousPosition stays at the old stance until the eye has arrived, so a difference between
  // the two means that a change is under way.
  if (t.position == t.previousPosition) return;
  const int from = std::clamp(t.previousPosition, 0, 3), to = std::clamp(t.position, 0, 3);
  const double target = d.eyeHeightOffsets[to];
  const double time = d.poseTransitionTimes[from][to];
  bool arrived;
  if (time <= 0.0) {
    t.eyeHeightOffset = float(target);
    arrived = true;
  } else {
    // The speed comes from the whole distance between the two stances and not from what is left of
    // it, so it stays constant. Offsets of 0 and -0.7 with a time of 0.5 s give -0.028 m in a 20
    // ms frame.
    const double step = dt * (target - d.eyeHeightOffsets[from]) / time;
    double next = t.eyeHeightOffset + step;
    // The direction of the step decides which side of the target counts as past it. An overshoot
    // is then put exactly on the target.
    arrived = step >= 0.0 ? next >= target : next <= target;
    if (arrived) next = target;
    t.eyeHeightOffset = float(next);
    if (lookInputAllowed()) {
      // The change of height also feeds the vertical look smoothing, positive when rising and
      // negative when sinking, and ten times weaker while the gunsight is in use.
      const double nudge = (t.controlWord & FPS_CW_GUNSIGHT) ? 0.5 : 5.0;
      t.lookSmoothingInputs[0] += step < 0.0 ? -nudge : nudge;
    }
  }
  if (arrived) {
    std::printf("[fpFPSUpdateView] stance %d reached: the eye at %.2f m over the body\n", t.position,
                1.7 + t.eyeHeightOffset);
    // Setting both stances equal ends the transition, so the flag is cleared and the lesson event
    // posted once for each completed change.
    t.previousPosition = t.position;
    t.auxFlags &= ~FPS_AUX_POSE_CHANGE;
    lessonPost(TUT_EVENT_FPS_POSE, {t.position});
  }
}

// Builds the eye of a dead soldier. The end pose is chosen once, on the first frame; after that
// yaw and pitch ease towards it while the roll applies in full from the start.
void deathView(double dt) {
  fpFPSTrooperState& t = trooper();
  fpFPSTrooperData& d = fpFPSTrooper;
  if (view.deathViewStart == 0) {
    static const double kTargets[5][3] = {{0, 16, 0}, {0, 45, 0}, {0, 32, 80}, {-16, -32, -80}, {-16, 16, 90}};
    // Values from 1 to 4 pick their own row of yaw, pitch and roll in degrees; anything else falls
    // back to row 0.
    const int stance = gr2AnimGetPlayerDeath();
    const double* target = kTargets[stance >= 1 && stance <= 4 ? stance : 0];
    view.deathYaw = target[0], view.deathPitch = target[1], view.deathRoll = target[2];
    // Zero stands for "not started", so a death at game time 0 is noted as 1. Otherwise the pose
    // and the random offset would be drawn again on the next frame.
    view.deathViewStart = gameloopTime == 0 ? 1 : gameloopTime;
    // Each offset falls between -0.5 and 0.5 m: a random value of 0 gives -0.5, the middle of the
    // range gives 0.
    for (float& o : view.deathOffset) o = float(2.0 * std::rand() / (double(RAND_MAX) + 1.0) - 1.0) * 0.5f;
  }
  fpFPSApproach(&d.headYaw, dt, 60.0, 60.0, view.deathYaw);
  fpFPSApproach(&d.headPitch, dt, 60.0, 60.0, view.deathPitch);
  fpFPSPlaceArms();
  identity(view.eye);
  translate(view.eye, view.deathOffset[0], view.deathOffset[1], kEyeHeight + t.eyeHeightOffset + d.leanHeight);
  rotate(view.eye, 2, d.headYaw + 180.0);
  rotate(view.eye, 0, d.headPitch);
  rotate(view.eye, 1, view.deathRoll);
  // The height steps after the matrix is built, so this frame's sinking shows in the next one.
  eyeHeightStep(dt);
}

}  // namespace

// Gives the range of the aim's pitch in degrees for the present state. Riding comes first, then a
// fitted auxiliary weapon with both deploy angles set for the stance, and the free look limits
// cover the rest. An angle of 0 means that the stance has no deploy limits.
void fpFPSAimPitchLimits(double* lower, double* upper) {
  const fpFPSTrooperState& t = trooper();
  const fpFPSTrooperData& d = fpFPSTrooper;
  const fpFPSWeaponData& w = currentData();
  if (t.stateFlags & FPS_ST_RIDING) {
    *lower = -d.ridingPitchDown;
    *upper = d.ridingPitchUp;
    return;
  }
  const int p = std::clamp(t.position, 0, 3);
  if (w.auxFitted && w.weapDeployUpAngle[p] != 0.0f && w.weapDeployDownAngle[p] != 0.0f) {
    // Here the range is measured from the firing angle. Deploy angles of 60 and 20 with a firing
    // angle of 45 give a lower limit of -15 and an upper one of 25.
    if (w.rgFiringRules && t.position == FPS_POSITION_CROUCH) {
      *lower = -(w.weapDeployKneelDeployUpAngle - w.rgFiringAngle);
      *upper = -(w.weapDeployKneelDeployDownAngle - w.rgFiringAngle);
    } else {
      *lower = -w.weapDeployUpAngle[p];
      *upper = w.weapDeployDownAngle[p];
    }
    return;
  }
  *lower = -d.freeLookPitchDown;
  *upper = d.freeLookPitchUp;
}

namespace {
// The aim's pitch as a signed share of its limits, positive towards the lower limit and negative
// towards the upper one.
double normalisedAimPitch = 0.0;
}

// With limits of -30 and 40, a pitch of -15 becomes 0.5 and a pitch of 10 becomes -0.25. The
// limits are asked for at each call, so the stored share does not follow a later change of stance
// or weapon until the next call.
void fpFPSSetThirdPersonAimPitch(double pitch) {
  double lower, upper;
  fpFPSAimPitchLimits(&lower, &upper);
  const double q = lower != 0.0 ? pitch / lower : 0.0;
  normalisedAimPitch = q >= 0.0 ? q : (upper != 0.0 ? -pitch / upper : 0.0);
}

double fpFPSGetThirdPersonAimPitch() { return normalisedAimPitch; }

// Moves the value towards the target at a speed proportional to the gap, capped by maximum and
// never past the target. From 10 to 30 with a gain of 5 the speed would be 100; a maximum of 60
// makes it 1.2 in a 20 ms frame. A minimum of 0 or less jumps straight to the target.
void fpFPSApproach(double* value, double dt, double minimum, double maximum, double target) {
  if (minimum <= 0.0) {
    *value = target;
    return;
  }
  const double f = (target - *value) * fpFPSTrooper.approachGain;
  if (f > 0.0) {
    *value = std::min(target, *value + dt * std::max(minimum, std::min(maximum, f)));
  } else if (f < 0.0) {
    *value = std::max(target, *value - dt * std::fabs(std::max(-maximum, f)));
  }
}

// Only notes the wish: fpFPSUpdateView moves the actual field of view towards it, and ignores a
// target of 0 or less.
void fpFPSSetFieldOfViewTarget(float degrees) { view.fovTarget = degrees; }
float fpFPSFieldOfViewTarget() { return view.fovTarget; }

// Shots add up here; step 4 of fpFPSUpdateView turns the sum into movement and lets it decay.
void fpFPSAddMuzzleRise(float degrees) { view.muzzleRiseTarget += degrees; }

// The eye matrix is built with column vectors (translation in elements 3, 7 and 11); the view
// code reads it in the drawing layer's row-vector order (translation in elements 12 to 14), so
// it is handed out transposed: the same transform in that order.
static void copyOut(float* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = view.eye[r * 4 + c];
}

// Advances the whole view once per game time and hands out the eye matrix. The first call in a
// frame does the work, and further calls get the stored matrix, so nothing moves twice. A null
// outMatrix still advances a living soldier's view.
void fpFPSUpdateView(float* outMatrix) {
  fpFPSTrooperState& t = trooper();
  fpFPSTrooperData& d = fpFPSTrooper;
  const fpFPSWeaponData& w = currentData();
  const int now = gameloopTime;
  if (now == view.time) {
    if (outMatrix) copyOut(outMatrix);
    return;
  }
  // Milliseconds to seconds; the first call has no earlier time and moves nothing.
  const double dt = view.time < 0 ? 0.0 : (now - view.time) / 1000.0;
  const uint32_t s = t.stateFlags;
  // 1. The death view.
  if (s & FPS_ST_DEAD) {
    // Without a matrix to fill or a death animation nothing advances, and view.time stays as it
    // was, so the next step covers the time in between.
    if (outMatrix && gr2AnimGetPlayerDeath() != 0) {
      deathView(dt);
      view.time = now;
      copyOut(outMatrix);
    }
    return;
  }
  // Being alive clears the start mark, so that the next death chooses a new pose.
  view.deathViewStart = 0;
  // 2. Free look.
  const bool grenadeLately = (s & FPS_ST_THROWN) != 0;
  if (!mlGetMouseLook() || (s & (FPS_ST_AIM | FPS_ST_DEAD | FPS_ST_RELOADING | FPS_ST_EMOTE | FPS_ST_DEPLOYING)) ||
      grenadeLately)
    t.freeLookAllowed = 0;
  else
    t.freeLookAllowed = !((s & FPS_ST_SWITCHING) || staticDeployed());
  // 3. Eye height.
  eyeHeightStep(dt);
  // 4. Muzzle rise.
  float& rise = d.muzzleRiseAccumulators[0];
  // The rise climbs towards the target while the target itself decays, and since the target caps
  // it, it comes down again with it. A kick of 2 degrees with a climb rate of 40 and a return of
  // 10 gives, in 20 ms frames, 0.8, 1.6, 1.6 and 1.4.
  if (view.muzzleRiseTarget > 0.0f) {
    rise = std::min(view.muzzleRiseTarget, float(rise + dt * w.muzzleClimbRate));
    view.muzzleRiseTarget = std::max(0.0f, float(view.muzzleRiseTarget - dt * w.muzzleReturn));
  } else {
    rise = view.muzzleRiseTarget = 0.0f;
  }
  // 5. Field of view.
  const bool scopedAim = (w.sightFlags & 0x1) && t.weaponState == AIM;
  // Binoculars and a scoped aim are left out of this easing, as is the time while the own model is
  // visible.
  if (validWeapon(t.weapon) != BINOCS && !scopedAim && view.fovTarget > 0.0f &&
      view.fovTarget != d.currentFieldOfView && !fpFPSIsOwnModelVisible()) {
    const double step = dt * d.zoomRate;
    // A weapon with this sight flag widens back to the target in one frame; other changes move at
    // zoomRate.
    if ((w.sightFlags & 0x1) && view.fovTarget > d.currentFieldOfView)
      d.currentFieldOfView = view.fovTarget;
    else if (view.fovTarget > d.currentFieldOfView)
      d.currentFieldOfView = float(std::min(double(view.fovTarget), d.currentFieldOfView + step));
    else
      d.currentFieldOfView = float(std::max(double(view.fovTarget), d.currentFieldOfView - step));
    crewService().setFieldOfView(d.currentFieldOfView);
  }
  // 6-7. The head.
  const bool riding = s & FPS_ST_RIDING;
  const double lookPitch = riding ? -t.lookPitch : t.lookPitch;
  double yawTarget = 0.0, pitchTarget = 0.0, minimum = d.headTurnRate;
  // A look key takes the head to the yaw limit and wins over the free look, which then adds only
  // its pitch. With neither, both targets are 0 and the head returns to the middle.
  if (s & FPS_ST_LOOK_LEFT) {
    yawTarget = -d.yawLimit;
    pitchTarget = t.freeLookAllowed ? lookPitch : 0.0;
  } else if (s & FPS_ST_LOOK_RIGHT) {
    yawTarget = d.yawLimit;
    pitchTarget = t.freeLookAllowed ? lookPitch : 0.0;
  } else if (t.freeLookAllowed) {
    yawTarget = t.lookYaw;
    pitchTarget = lookPitch;
    minimum = 120.0;
  }
  // With this maximum the cap only bites when the gap is wider than yawLimit, as when the head
  // swings from one side to the other.
  fpFPSApproach(&d.headYaw, dt, minimum, d.yawLimit * d.approachGain, yawTarget);
  fpFPSApproach(&d.headPitch, dt, minimum, d.yawLimit * d.approachGain, pitchTarget);
  // While free look is off, a stored look that is not 0 follows the head, so that free look
  // resumes from where the head is instead of an old direction.
  if (!t.freeLookAllowed && mlGetInfantryKeyFlag()) {
    if (t.lookYaw != 0.0) t.lookYaw = d.headYaw;
    if (t.lookPitch != 0.0) t.lookPitch = d.headPitch;
  }
  // Only the upward part counts: the pitch limiter, the third-person pitch and the use segment add
  // it to aimPitch.
  t.positiveHeadPitch = d.headPitch > 0.0 ? d.headPitch : 0.0;
  // 8. Lean.
  if (t.auxFlags & FPS_AUX_LEAN_LEFT) {
    d.leanOffsetTarget = d.leanLeftOffset;
    d.leanHeightTarget = -d.leanLeftHeight;
  } else if (t.auxFlags & FPS_AUX_LEAN_RIGHT) {
    d.leanOffsetTarget = -d.leanRightOffset;
    d.leanHeightTarget = -d.leanRightHeight;
  } else {
    d.leanOffsetTarget = d.leanHeightTarget = 0.0;
  }
  fpFPSApproach(&d.leanOffset, dt, d.leanRate, d.leanRateFast, d.leanOffsetTarget);
  fpFPSApproach(&d.leanHeight, dt, d.leanRate, d.leanRateFast, d.leanHeightTarget);
  // 9. Movement keys feed the look smoothing; then the smoothing and the arms.
  if (lookInputAllowed()) {
    if (t.controlWord & FPS_CW_BACKWARD) t.lookSmoothingInputs[0] += 4.0;
    if (s & FPS_ST_STRAFE_RIGHT) t.lookSmoothingInputs[1] += -4.0;
    if (s & FPS_ST_STRAFE_LEFT) t.lookSmoothingInputs[1] += 4.0;
  }
  // Runs after the stance change and the movement keys have added their inputs for this frame.
  fpFPSSmoothLook(dt);
  fpFPSPlaceArms();
  // 10. The eye matrix.
  float* m = view.eye;
  identity(m);
  double forward = 0.0;
  if (d.parachuteOpen) forward = -0.2;
  if (riding) forward = -d.riderEyeOffset;
  // A swimmer holds his head out of the water: his body floats `swimDepth` under the surface, which
  // would put a lying man's eye under it, where the world's water has no underside to see.
  double eyeHeight = d.leanHeight + t.eyeHeightOffset + kEyeHeight;
  // The larger height wins, so a swimmer who is already higher is not pulled down. A swimDepth of
  // 0.3 keeps the eye at 0.45 m or more.
  if ((s & FPS_ST_SWIMMING) && !riding && !d.parachuteOpen)
    eyeHeight = std::max(eyeHeight, double(d.swimDepth) + kSwimmersEyeOverWater);
  // The shift comes before the rotations and so runs along the body's axes; the pitch comes after
  // the yaw and so tilts about the turned head's own side axis.
  translate(m, d.leanOffset, forward, eyeHeight);
  rotate(m, 2, d.headYaw + 180.0);
  const bool pistol = w.weaponType == FPS_WEAPONTYPE_AUTO_PISTOL || w.weaponType == FPS_WEAPONTYPE_REVOLVER;
  // Zeroed in each update, so pitch from the torso axis cannot build up while this weapon is
  // deployed.
  if (w.weaponType == FPS_WEAPONTYPE_LTMORTAR && (s & FPS_ST_DEPLOYED)) t.aimPitch = 0.0;
  // For pistols and revolvers the muzzle rise is still worked out but does not move the eye.
  double pitch = d.headPitch + t.aimPitch - (pistol ? 0.0 : rise);
  if (!riding) {
    double lower, upper;
    fpFPSAimPitchLimits(&lower, &upper);
    // The clamp covers the sum of head, aim and rise, so none of them can carry the view past the
    // limits. A rider's view is not clamped here. std::clamp needs a lower limit that is not above
    // the upper one.
    pitch = std::clamp(pitch, lower, upper);
  }
  rotate(m, 0, pitch);
  // 11. The sway of a scope or a mortar sight.
  if (staticDeployed() || scopedAim) {
    // The shift out and back around the two rotations turns the eye about a point at (-x, -y) in
    // its own frame instead of about itself. Without any rotation the two shifts cancel out.
    float x = 0, y = 0, yaw = 0, swayPitch = 0;
    fpFPSComputeSway(&x, &y, &yaw, &swayPitch);
    translate(m, -x, 0.0, -y);
    rotate(m, 2, yaw);
    rotate(m, 0, -swayPitch);
    translate(m, x, 0.0, y);
  }
  // 12.
  view.time = now;
  if (outMatrix) copyOut(outMatrix);
}

int fpFPSGetEyeMatrix(mlVEHICLE* model, float* outMatrix) {
  fpFPSUpdateView(outMatrix);
  return 1;
}

// Brings the aim back inside the limits one degree per call instead of in a jump, for instance
// after a change of stance. At 23.5 with an upper limit of 20 it takes four calls and ends at
// 19.5. The step does not depend on the frame time.
void fpFPSLimitAimPitch() {
  fpFPSTrooperState& t = trooper();
  const fpFPSWeaponData& w = currentData();
  const int p = std::clamp(t.position, 0, 3);
  if (w.weapDeployUpAngle[p] == 0.0f || w.weapDeployDownAngle[p] == 0.0f) return;
  double lower, upper;
  fpFPSAimPitchLimits(&lower, &upper);
  const double before = t.aimPitch + t.positiveHeadPitch;
  if (before > upper) t.aimPitch -= 1.0;
  else if (before < lower) t.aimPitch += 1.0;
  // The third-person pitch is renewed only when the aim really moved.
  if (t.aimPitch + t.positiveHeadPitch != before) fpFPSSetThirdPersonAimPitch(t.aimPitch + t.positiveHeadPitch);
}

// Measures the seconds since its last call, which fpFPSTorsoAxis uses to cap the turn rate. A
// second call at the same game time would set the interval to 0 and all but stop turning.
void fpFPSNoteFrameTime() {
  view.frameInterval = view.lastFrameTime < 0 ? 0.0 : (gameloopTime - view.lastFrameTime) / 1000.0;
  view.lastFrameTime = gameloopTime;
}

// Applies one axis movement: code 2816 is the pitch and 2817 the turn. Prone at a static deployed
// weapon, both drive the mortar's elevation and traverse with the raw value instead of moving the
// body.
void fpFPSTorsoAxis(int value, uint32_t functionCode) {
  fpFPSTrooperState& t = trooper();
  fpFPSTrooperData& d = fpFPSTrooper;
  const bool prone = t.stateFlags & FPS_ST_PRONE;
  if (functionCode == 2816) {
    if (staticDeployed() && prone) {
      fpFPSSetElevationCommand(float(t.mortarElevation - value));
    } else {
      double change = value * d.axisFactor * d.verticalGain;
      if (t.stateFlags & FPS_ST_RIDING) change = -change;
      t.aimPitch += change;
      // The smoothing gets the opposite sign, and the full change even where the clamp below cuts
      // the aim short.
      if (lookInputAllowed()) t.lookSmoothingInputs[0] += -change;
      double lower, upper;
      fpFPSAimPitchLimits(&lower, &upper);
      t.aimPitch = std::clamp(t.aimPitch, lower, upper);
      fpFPSSetThirdPersonAimPitch(t.aimPitch + t.positiveHeadPitch);
    }
  } else if (functionCode == 2817) {
    if (staticDeployed() && prone) {
      fpFPSSetTraverseCommand(float(t.mortarTraverse + value));
    } else {
      double turn = value * d.axisFactor;
      // The smallest normal float replaces an interval of 0, which avoids a division by zero and
      // cuts a turn to practically nothing.
      double interval = view.frameInterval > 0.0 ? view.frameInterval : 1.1754943508222875e-38;
      double limit = d.maxTurnRate;
      // A turn already running through these flags uses up part of the allowance. With a maximum
      // of 200 and a turnRate of 90, 110 degrees a second remain, or 2.2 degrees in a 20 ms frame.
      if (t.stateFlags & (FPS_ST_TURN_A | FPS_ST_TURN_B)) limit -= d.turnRate;
      if (std::fabs(turn) / interval > limit) turn = std::copysign(std::max(0.0, limit) * interval, turn);
      if (lookInputAllowed()) t.lookSmoothingInputs[1] += -turn;
      const fpFPSBody* body = fpFPSLocalBody();
      if (body && body->heading) {
        const bool uprightDeployed = (t.stateFlags & FPS_ST_DEPLOYED) && !prone;
        // With binoculars in hand, the weapon of the previous slot decides whether the pivot test
        // applies.
        const int weapon = validWeapon(t.weapon) == BINOCS ? fpFPSTrooper.slotWeapons[std::clamp(d.previousSlot, 0, 9)]
                                                           : t.weapon;
        if (uprightDeployed && named(fpFPSWeaponDataTable[validWeapon(weapon)].deployPivotBone) &&
            !fpFPSDeployTraverseTest(turn))
          return;
        // The heading is in radians and falls as the turn grows; the loops bring it back between
        // -pi and pi.
        double h = *body->heading - turn * kPi / 180.0;
        while (h > kPi) h -= kTwoPi;
        while (h < -kPi) h += kTwoPi;
        *body->heading = h;
      }
    }
  }
  // A soldier on a carrier has his offset to it worked out again after either axis, except when
  // the pivot test above refused the turn.
  const fpFPSBody* body = fpFPSLocalBody();
  if (body && body->vehicle && body->vehicle->carrierId != 0)
    fpFPSCarrierOffset(vehmainFindVehicle(body->vehicle->carrierId), body->vehicle);
}
