// The soldier's body on the ground: speeds from the stance and move bits, the move over the
// ground, the ring of ground probes, falls and landings, water, and the rider on a carrier.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/frameclock.h"
#include "fp/fp.h"
#include "fx/fxfootsteps.h"
#include "fp/fpqueries.h"
#include "fp/fpsoldier.h"
#include "fp/fpweapon.h"
#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "trn/trn.h"
#include "trn/trninfantry.h"
#include "veh/veh.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"
#include "fp/fplocal.h"
#include "veh/crewservice.h"

using namespace fplocal;

namespace {

constexpr double kFallThreshold = 0.15;     // a drop below this is a step, not a fall
constexpr double kProbeTop = 0.5;           // probes start this far above the feet


// Probe offsets (lateral, forward) in the body frame.
const double kProneProbes[10][2] = {{-0.5, 0},   {-0.25, 0.433}, {0.25, 0.433}, {0.5, 0}, {0.25, -0.433},
                                    {-0.25, -0.433}, {0, 0},     {0, 0.1},      {0, 0.2}, {0, 0.3}};
const double kStandProbes[7][2] = {{-0.125, 0},       {-0.0625, 0.075}, {0.0625, 0.075}, {0.125, 0},
                                   {0.0625, -0.075},  {-0.0625, -0.075}, {0, 0}};

// A segment against the ground, the objects near the body and the vehicles one may stand on: the
// height of the first surface it meets, and the vehicle when it is one.
bool surfaceOnSegment(const double from[3], const double to[3], double* height, vehVehicle** vehicle,
                      double* where = nullptr) {
  float start[3], end[3];
  fpWorldToRender(start, from);
  fpWorldToRender(end, to);
  float point[3] = {start[0], start[1], start[2]};
  const bool ground = trncdRayCast(point, end, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1, 0) != 0;
  // The soldier's own body is no ground: the vehicles are asked apart from the terrain.
  COLLISION_HIT hits[16];
  COLLISION_HIT* cursor = hits;
  int freeCount = 16;
  fpFPSSegmentHitsVehicles(&cursor, &freeCount, start, end, 1);
  const int n = int(cursor - hits);
  trncdSortHits(hits, n);
  float deck[3] = {0, 0, 0};
  vehVehicle* onDeck = nullptr;
  for (int i = 0; i < n && !onDeck; ++i) {
    if (!hits[i].hit || !(hits[i].weight > 0.5f)) continue;
    const piMATRIX& m = hits[i].hit->matrix;
    for (int j = 0; j < 3; ++j)
      deck[j] = hits[i].hitPoint[0] * m.m[0][j] + hits[i].hitPoint[1] * m.m[1][j] + hits[i].hitPoint[2] * m.m[2][j] +
                m.m[3][j];
    onDeck = static_cast<vehVehicle*>(hits[i].owner);
  }
  // The drawing frame's vertical axis runs down: the higher surface has the smaller third value.
  if (onDeck && (!ground || deck[2] < point[2])) {
    std::copy(deck, deck + 3, point);
  } else {
    onDeck = nullptr;
    if (!ground) return false;
  }
  FLOAT64VECTOR origin{};
  trnGetWorldOrigin(&origin);
  *height = -double(point[2]) - origin.z;
  if (where) {
    where[0] = double(point[0]) + origin.x;
    where[1] = double(point[1]) + origin.y;
    where[2] = *height;
  }
  // Only a friend's deck carries the soldier: on a foe's he stands as on any ground.
  const fpFPSBody* body = fpFPSLocalBody();
  const bool friendly = onDeck && body && body->vehicle && onDeck->side == body->vehicle->side;
  *vehicle = friendly && vehIsLiveVehicle(onDeck) ? onDeck : nullptr;
  return true;
}

// A vertical segment from `top` down 10000 m.
bool terrainHeight(double x, double y, double top, double* height, vehVehicle** vehicle) {
  const double from[3] = {x, y, top}, to[3] = {x, y, top - 10000.0};
  return surfaceOnSegment(from, to, height, vehicle);
}

bool stepSurface(const double from[3], const double to[3], double point[3]) {
  vehVehicle* vehicle = nullptr;
  double height = 0.0;
  return surfaceOnSegment(from, to, &height, &vehicle, point);
}

fpFPSGroundSource groundSource = terrainHeight;
fpFPSStepSource stepSource = stepSurface;

// The step probes: from each corner of a hexagon of radius 0.5 m around the body, 0.99 m above
// the feet, slanting in to the body's centre 0.5 m above them. A ledge that the ring of vertical
// probes straddles meets one of them, and its height lifts the ground. A probe may also meet the
// face of a wall: the lift is taken only where a vertical probe 1 cm beyond the hit, from the
// probes' top, finds a top surface at that height, so a wall is never climbed.
constexpr double kStepRadiusTop = 0.99;
constexpr double kStepCentre = 0.5;
constexpr double kStepTopMatch = 0.05;

void probeSteps(const double* position, double heading, double* ground) {
  const double c = std::cos(heading), s = std::sin(heading);
  const double to[3] = {position[0], position[1], position[2] + kStepCentre};
  for (int i = 0; i < 6; ++i) {
    const double* o = kProneProbes[i];
    const double from[3] = {position[0] + o[0] * c - o[1] * s, position[1] + o[1] * c + o[0] * s,
                            position[2] + kStepRadiusTop};
    double hit[3];
    if (!stepSource(from, to, hit) || !(hit[2] > *ground)) continue;
    const double dx = from[0] - to[0], dy = from[1] - to[1], run = std::hypot(dx, dy);
    double top = 0.0;
    vehVehicle* vehicle = nullptr;
    if (!groundSource(hit[0] + 0.01 * dx / run, hit[1] + 0.01 * dy / run, position[2] + kStepRadiusTop, &top,
                      &vehicle))
      continue;
    if (std::fabs(top - hit[2]) <= kStepTopMatch) *ground = hit[2];
  }
}

// The highest ground over the probe ring at the body's place and heading; false when no probe
// finds ground.
bool probeGround(const double* position, double heading, bool prone, double* ground, vehVehicle** standingOn) {
  const int count = prone ? 10 : 7;
  const double c = std::cos(heading), s = std::sin(heading);
  bool found = false;
  for (int i = 0; i < count; ++i) {
    const double* o = prone ? kProneProbes[i] : kStandProbes[i];
    const double x = position[0] + o[0] * c - o[1] * s;
    const double y = position[1] + o[1] * c + o[0] * s;
    double h = 0.0;
    vehVehicle* vehicle = nullptr;
    if (!groundSource(x, y, position[2] + kProbeTop, &h, &vehicle)) continue;
    if (h > position[2] + kProbeTop) continue;  // above the probe's start: a roof, not ground
    if (!found || h > *ground) {
      *ground = h;
      *standingOn = vehicle;
    }
    found = true;
  }
  return found;
}

void approach(float* speed, double target, double step) {
  const double diff = target - *speed;
  if (diff * diff < 0.0001) {
    *speed = float(target);
  } else if (diff > 0.0) {
    *speed = float(std::min(target, *speed + step));
  } else {
    *speed = float(std::max(target, *speed - step));
  }
}

int warningsPlayed = 0;  // bit 0: first fall warning, bit 1: second

int ticks() { return gameloopTime / 10; }

}  // namespace

void fpFPSSetGroundSource(fpFPSGroundSource source) { groundSource = source ? source : terrainHeight; }
void fpFPSSetStepSource(fpFPSStepSource source) { stepSource = source ? source : stepSurface; }

// ---- the speed step -----------------------------------------------------------------------------

int fpFPSUpdateSpeeds(mlVEHICLE* model, double dt) {
  fpFPSTrooperState& t = trooper();
  fpFPSTrooperData& d = fpFPSTrooper;
  const fpFPSBody* body = fpFPSLocalBody();
  // 1. The current weapon instance follows the current slot.
  if (!t.currentWeaponInstance) {
    t.currentWeaponInstance = fpFPSSlotInstance(d.currentSlot);
    if (t.currentWeaponInstance) fpFPSRefillClip(d.currentSlot, nullptr, -1);
  }
  // 2. Turning.
  if (body && body->heading) {
    const double rate = d.turnRate * kPi / 180.0 * dt;
    if (t.stateFlags & FPS_ST_TURN_A) *body->heading += rate;
    if (t.stateFlags & FPS_ST_TURN_B) *body->heading -= rate;
    if (d.parachuteOpen && !(t.stateFlags & FPS_ST_DEAD)) {
      if (t.stateFlags & FPS_ST_LOOK_LEFT) *body->heading += rate * 0.1;
      if (t.stateFlags & FPS_ST_LOOK_RIGHT) *body->heading -= rate * 0.1;
    }
  }
  // 3. The casing ejection timer and the aim's pitch limit.
  fpFPSCasingTimer();
  fpFPSLimitAimPitch();

  // 4. Targets by pose and move.
  const float* v = d.speeds;
  double forward = 0.0, lateral = 0.0, maximum = 0.0, cost = 0.0;
  const uint32_t low = t.stateFlags & 0x7f;
  const uint32_t pose = low & (FPS_ST_STAND | FPS_ST_CROUCH | FPS_ST_PRONE);
  const uint32_t move = low & (FPS_ST_STILL | FPS_ST_FORWARD | FPS_ST_SPRINT | FPS_ST_BACKWARD);
  if (pose == FPS_ST_STAND) {
    if (move == FPS_ST_STILL) {
      lateral = maximum = v[FPS_SPEED_WALK];
    } else if (move == FPS_ST_FORWARD) {
      forward = lateral = maximum = (t.stateFlags & FPS_ST_WALKING) ? v[FPS_SPEED_WALK] : v[FPS_SPEED_TROT];
    } else if (move == FPS_ST_SPRINT) {
      forward = lateral = maximum = v[FPS_SPEED_SPRINT];
      cost = d.sprintKeepLevel;
    } else if (move == FPS_ST_BACKWARD) {
      forward = -v[FPS_SPEED_BACKWARDS];
      lateral = maximum = v[FPS_SPEED_BACKWARDS];
      cost = d.movementCosts[3];
    }
  } else if (pose == FPS_ST_CROUCH) {
    cost = d.movementCosts[0];
    if (move == FPS_ST_STILL) {
      lateral = maximum = v[FPS_SPEED_CREEP];
    } else if (move == FPS_ST_FORWARD) {
      forward = lateral = maximum = v[FPS_SPEED_CREEP];
    } else if (move == FPS_ST_SPRINT) {
      forward = lateral = maximum = 0.75 * v[FPS_SPEED_SPRINT];
      cost = d.sprintKeepLevel;
    } else if (move == FPS_ST_BACKWARD) {
      forward = -v[FPS_SPEED_BACKWARDS_CROUCH];
      lateral = maximum = v[FPS_SPEED_BACKWARDS_CROUCH];
    }
  } else if (pose == FPS_ST_PRONE) {
    cost = d.movementCosts[1];
    lateral = maximum = v[FPS_SPEED_CRAWL];
    if (move == FPS_ST_FORWARD) forward = v[FPS_SPEED_CRAWL];
    if (move == FPS_ST_BACKWARD) forward = -v[FPS_SPEED_CRAWL];
    if (move == FPS_ST_SPRINT) forward = lateral = maximum = cost = 0.0;
  }
  // 5. Strafing.
  if (t.stateFlags & FPS_ST_STRAFE_LEFT)
    lateral = -lateral;
  else if (!(t.stateFlags & FPS_ST_STRAFE_RIGHT))
    lateral = 0.0;
  // 6. Modifiers.
  const fpFPSWeaponData& w = currentData();
  if (w.weaponType == FPS_WEAPONTYPE_LMG && (t.stateFlags & FPS_ST_RELOADING)) {
    forward *= 0.5;
    lateral *= 0.5;
    maximum *= 0.5;
  }
  if ((t.stateFlags & FPS_ST_DEPLOYED) && (w.flags & FPS_WEAPFLAG_STATIC_DEPLOY)) {
    forward = lateral = 0.0;
  } else if (t.stateFlags & FPS_ST_AIM) {
    forward *= 0.5;
    lateral *= 0.5;
    maximum *= 0.5;
  }
  if (t.stateFlags & FPS_ST_SWIMMING) cost = d.movementCosts[2];
  if (cost > atpLevel()) {
    forward *= 0.5;
    lateral *= 0.5;
  }
  // 7. Towards the targets.
  approach(&t.forwardSpeed, forward, dt * d.accelerations[0]);
  approach(&t.lateralSpeed, lateral, dt * d.accelerations[1]);
  // 8. A diagonal move is no faster than the row's maximum.
  const double length = std::hypot(double(t.lateralSpeed), double(t.forwardSpeed));
  if (t.lateralSpeed != 0.0f && t.forwardSpeed != 0.0f && length > maximum && length > 0.0) {
    t.lateralSpeed = float(t.lateralSpeed * maximum / length);
    t.forwardSpeed = float(t.forwardSpeed * maximum / length);
  }
  // 9. The swimmer floats at his depth.
  if (body && body->position && (t.stateFlags & FPS_ST_SWIMMING) && !(t.stateFlags & FPS_ST_RIDING) &&
      !d.parachuteOpen)
    body->position[2] += d.swimDepth;
  return 1;
}

void fpFPSMoveBody(mlVEHICLE* model, double dt, double velocity[3]) {
  const fpFPSBody* body = fpFPSLocalBody();
  if (!body || !body->position) return;
  const double h = (body->heading ? *body->heading : 0.0) + kPi;
  const double lateral = velocity[0], forward = velocity[1];
  const double dx = lateral * std::cos(h) - forward * std::sin(h);
  const double dy = forward * std::cos(h) + lateral * std::sin(h);
  body->position[0] += dt * dx;
  body->position[1] += dt * dy;
  fpFPSCheckSupplyArea(model);
  velocity[0] = dx;
  velocity[1] = dy;
}

// ---- landings -------------------------------------------------------------------------------------

fpFPSLanding fpFPSLandingOutcome(double drop, bool swimming, bool parachute, double carriedSpeed, double fallSeconds) {
  const fpFPSTrooperData& d = fpFPSTrooper;
  if (parachute) {
    if (carriedSpeed > d.safeImpactSpeed && fallSeconds < d.canopyTime) return {450.0, 0, 0, 0};
    return {225.0, 3, 1, 0};
  }
  if (swimming) {
    if (drop <= 8.0) return {0.0, 3, 1, 2};
    if (drop <= 12.0) return {(drop - 8.0) / 12.0 * 450.0, 3, 1, 2};
    if (drop < 20.0) return {(drop - 12.0) / 8.0 * 450.0, 3, 0, 3};
    return {450.0, 0, 0, 3};
  }
  if (drop <= 4.0) return {0.0, 3, 1, 0};
  if (drop <= 8.0) return {(drop - 4.0) / 12.0 * 450.0, 3, 1, 1};
  if (drop < 16.0) return {(drop - 8.0) / 8.0 * 450.0, 3, 0, 1};
  return {450.0, 0, 0, 1};
}

namespace {

void land(fpInfantryBlock* block, double drop) {
  fpFPSTrooperState& t = trooper();
  fpFPSTrooperData& d = fpFPSTrooper;
  const bool chute = d.parachuteOpen || d.freeFall;
  const double carried = std::sqrt(d.carriedVelocity[0] * d.carriedVelocity[0] +
                                   d.carriedVelocity[1] * d.carriedVelocity[1] +
                                   d.carriedVelocity[2] * d.carriedVelocity[2]);
  const double seconds = double(ticks() - block->fallStartTick) / 100.0;
  const fpFPSLanding l = fpFPSLandingOutcome(drop, t.stateFlags & FPS_ST_SWIMMING, chute, carried, seconds);
  if (l.damage > 400.0) {
    crewService().applyWound(float(l.damage), 0, 0, 0);
  } else {
    crewService().applyWound(float(l.damage), 0, 3, l.extra);
    t.lookSmoothingInputs[0] += 20.0;
  }
  // His footsteps come back with the landing's own sound.
  fxFootstepsLand();
  fpFPSPlayBodySound(d.impactSounds[l.sound]);
  block->flags &= ~FPS_BLOCK_FALLING;
  block->fallStartTick = 0;
  if (chute) fpFPSParachuteLanding();
}

// One fall step: the new height of the body (the ground, or somewhere above it while falling).
double fallStep(fpInfantryBlock* block, double oldHeight, double ground, double* fallSpeed) {
  fpFPSTrooperData& d = fpFPSTrooper;
  const double drop = oldHeight - ground;
  *fallSpeed = 0.0;
  // Stepping from one bridge section onto the next is no fall, whatever the ground says (the mark
  // lasts one frame).
  const bool bridgeStep = mlTakeBridgeStep() != 0;
  if (drop > kFallThreshold && !bridgeStep) {
    fxFootstepsOff();
    const int now = ticks();
    if (!(block->flags & FPS_BLOCK_FALLING) || block->fallStartTick == 0) {
      block->fallStartTick = now;
      block->fallLastTick = now;
      block->flags |= FPS_BLOCK_FALLING;
      block->fallStartHeight = oldHeight;
      warningsPlayed = 0;
    }
    const int t = now - block->fallStartTick;
    if (d.parachuteOpen) {
      *fallSpeed = fpFPSGetDescentSpeed();
    } else if (t > 10) {
      *fallSpeed = (t - 10) * 9.8 / 100.0;
    }
    if (d.hasParachute && d.freeFall) {
      if (t > 100.0 * d.freeFallTime) fpFPSOpenParachute();
    } else if (!d.parachuteOpen) {
      if (!(warningsPlayed & 1) && t > 100.0 * d.fallWarningTime1) {
        fpFPSPlayBodySound(d.fallWarningSounds[0]);
        warningsPlayed |= 1;
      } else if (!(warningsPlayed & 2) && t > 100.0 * d.fallWarningTime2) {
        fpFPSPlayBodySound(d.fallWarningSounds[1]);
        warningsPlayed |= 2;
      }
    }
    const double height = std::max(ground, oldHeight - (now - block->fallLastTick) * *fallSpeed / 100.0);
    block->fallLastTick = now;
    trooper().lookSmoothingInputs[1] += -3.0;
    return height;
  }
  if (block->flags & FPS_BLOCK_FALLING) land(block, block->fallStartHeight - ground);
  block->fallStartTick = 0;
  return ground;
}

// Logs how far the soldier went from where he set off each time he comes to rest.
void noteWalk(const double* position, bool moving) {
  static bool walking = false;
  static double from[2] = {0.0, 0.0};
  if (moving && !walking) {
    from[0] = position[0];
    from[1] = position[1];
  } else if (!moving && walking) {
    std::printf("[fpFPSUpdateBody] the soldier comes to rest %.1f m from where he set off\n",
                std::hypot(position[0] - from[0], position[1] - from[1]));
  }
  walking = moving;
}

// Logs each further 5 m that a deck has carried the soldier since he came to stand on it.
double carried = 0.0;
void noteCarried(int deck, double distance) {
  const double before = carried;
  carried += distance;
  const int fives = int(std::floor(carried / 5.0));
  if (fives > int(std::floor(before / 5.0))) {
    std::printf("[fpFPSUpdateBody] the deck of vehicle %d has carried the soldier %d m\n", deck, 5 * fives);
    std::fflush(stdout);
  }
}

}  // namespace

// ---- the body update ------------------------------------------------------------------------------

int fpFPSUpdateBody(mlVEHICLE* model, double dt) {
  const fpFPSBody* body = fpFPSLocalBody();
  fpInfantryBlock* block = fpFPSLocalBlock();
  if (!model || !body || !block || body->ml != model || !body->position || !body->heading) return 0;
  if (!fpFPSUpdateSpeeds(model, dt)) return 0;
  // The collision layer probes for a soldier until the update ends, whichever way it ends.
  struct InfantryMode {
    InfantryMode() { trncdSetInfantryMode(1); }
    ~InfantryMode() { trncdSetInfantryMode(0); }
  } const infantryMode;
  fpFPSTrooperState& t = trooper();
  vehVehicle* vehicle = body->vehicle;
  // The ground changed under the soldier: he is lifted and falls onto what is there now.
  if (fpFPSTakeRegroundRequest()) body->position[2] += 100.0;

  // 2. A rider sits on his carrier and goes where it goes.
  if (vehicle && vehicle->carrierId != 0) {
    vehVehicle* carrier = vehmainFindVehicle(vehicle->carrierId);
    if (carrier && carrier->carrierId == 0 && vehicle->riderPosition == VEH_RIDER_STANDING) {
      // A deck passenger goes where the deck goes, then walks on it as on the ground.
      const double before[2] = {body->position[0], body->position[1]};
      fpFPSPlaceOnCarrier(carrier, vehicle);
      noteCarried(int(carrier->id), std::hypot(body->position[0] - before[0], body->position[1] - before[1]));
    } else if (carrier && carrier->carrierId == 0 && carrier->anim.crashExplosion == 1) {
      // The carrier blew up: its rider dies with it, once (the latch stays set), and comes off.
      crewService().applyWound(450, 0, 0, 0);
      fpFPSRideUnride();
      if (vehicle->carrierId != 0) fpFPSForceDismount();
    } else if (carrier && carrier->carrierId == 0 && carrier->anim.crashEjectRiders == 1) {
      // A crashing carrier throws its riders off; they move on their own from here.
      fpFPSRideUnride();
      if (vehicle->carrierId != 0) fpFPSForceDismount();
    } else if (carrier && carrier->carrierId == 0) {
      vehPlaceRider(vehicle);
      fpFPSSetCarriedVelocity(carrier->velocity);
      fpFPSRideShake();
      mlCheckInfantrySegment(model);
      fpFPSPackAnimationWord();
      return 1;
    }
    if (!carrier && fpFPSGetPlayerPose() == POSE_SIT) fpFPSRideUnride();
  }

  // 3. Motion over the ground; at a wall the soldier slides along it by the movement the probe
  // cage leaves him.
  double velocity[3] = {0.0, 0.0, 0.0};
  fpFPSGetVelocity(velocity);
  const double oldX = body->position[0], oldY = body->position[1];
  const double heading = *body->heading;
  fpFPSMoveBody(model, dt, velocity);
  const int cage = (t.stateFlags & FPS_ST_PRONE) ? 2 : (t.stateFlags & FPS_ST_CROUCH) ? 1 : 0;
  if (mlTraceInfantryUse(model, velocity, cage, 0)) {
    body->position[0] = oldX + dt * velocity[0];
    body->position[1] = oldY + dt * velocity[1];
  }
  // An enemy vehicle touched: the cage looks again whether it runs him over.
  if (fpFPSGetEnemyInView()) {
    mlTraceInfantryUse(model, velocity, cage, 1);
    fpFPSSetEnemyInView(0);
  }
  *body->heading = heading;
  noteWalk(body->position, t.forwardSpeed != 0.0f || t.lateralSpeed != 0.0f);

  // 4-6. The ground under the probes; falling and landing.
  const double oldHeight = body->position[2];
  double ground = oldHeight;  // off the map the last ground height holds
  vehVehicle* deck = nullptr;
  const bool prone = (t.stateFlags & FPS_ST_PRONE) != 0;
  if (probeGround(body->position, heading, prone, &ground, &deck) && !prone)
    probeSteps(body->position, heading, &ground);
  double fallSpeed = 0.0;
  body->position[2] = fallStep(block, oldHeight, ground, &fallSpeed);

  // 7. The body's velocity; it stands upright.
  model->velocity[0] = velocity[0];
  model->velocity[1] = velocity[1];
  model->velocity[2] = -fallSpeed;

  // 8. Standing on a vehicle, the soldier rides its deck (a wreck is ground, no carrier); off it,
  // he is his own again, and the footing under him says whether he swims.
  if (vehicle && deck && deck != vehicle && !vehIsHulkShown(deck)) {
    t.stateFlags &= ~FPS_ST_SWIMMING;
    if (vehicle->riderPosition != VEH_RIDER_STANDING || vehicle->carrierId != deck->id) {
      carried = 0.0;
      std::printf("[fpFPSUpdateBody] the soldier stands on the deck of vehicle %d, %.2f m up\n", int(deck->id),
                  body->position[2]);
      std::fflush(stdout);
    }
    vehicle->riderPosition = VEH_RIDER_STANDING;
    vehicle->carrierId = deck->id;
    fpFPSCarrierOffset(deck, vehicle);
  } else {
    if (vehicle && vehicle->riderPosition == VEH_RIDER_STANDING) {
      std::printf("[fpFPSUpdateBody] the soldier steps off the deck of vehicle %d\n", int(vehicle->carrierId));
      std::fflush(stdout);
      vehicle->carrierId = 0;
      vehicle->riderPosition = 0;
    }
    int water = 0;
    mlGetWaterBelow(model, &water);
    fpFPSSetSwimming(model, water);
  }
  // 9. The physics model's look test (a wall in the soldier's look stops his lean), then the
  // word that shows the soldier to others.
  mlCheckInfantrySegment(model);
  fpFPSPackAnimationWord();
  return 1;
}
