// Deployed weapons and sights: whether the soldier may deploy, the search for a rest in front of
// him and the arc it leaves for traversing, the pivot of a deployed weapon, the scope's sight
// view, the sight ranges and the elevation and traverse commands of a machine gun or mortar.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/frameclock.h"
#include "fp/fp.h"
#include "fp/fpqueries.h"
#include "fp/fpsoldier.h"
#include "fp/fpweapon.h"
#include "gr2/gr2layer.h"
#include "ob/ob.h"
#include "ogl/foliage.h"
#include "trn/trn.h"
#include "weap/weap.h"
#include "fp/fplocal.h"
#include "veh/crewservice.h"
#include "app/core/localplayer.h"

using namespace fplocal;

namespace {

constexpr uint32_t kPivotBusy = 0x4E30000;   // reloading, swimming, switching, throw or recycle pending
constexpr uint32_t kCupBusy = 0x44C10000;    // deploy animation, reloading, swimming, switching, recycle


double arcLow = -kPi, arcHigh = kPi;
int settleLatch = 0;
float pivot[3] = {0, 0, 0};
int aimStart = 0, scopeEndStart = 0;
double elevationControl = 0.0, traverseControl = 0.0;

// A horizontal segment from the body to a point ahead at a height below the eye: 1 when it meets
// the ground or an object near the soldier (a wall, a sandbag, a wreck's hull).
bool terrainProbe(const double from[3], const double to[3]) {
  SEGMENT_QUERY query{};
  fpWorldToRender(query.start, from);
  fpWorldToRender(query.end, to);
  float point[3];
  OBJECT* object = nullptr;
  int triangle = 0;
  if (trncdSegmentTerrainHit(query.start, query.end, point, &object, &triangle) != 0) return true;
  COLLISION_HIT hits[32];
  int count = 0;
  return trncdTestSegmentNearby(&query, hits, &count) != 0 && count > 0;
}
fpFPSRestProbe restProbe = terrainProbe;

// The probe below the eye at a distance ahead, along a heading.
bool probe(double below, double distance, double heading) {
  const fpFPSBody* body = fpFPSLocalBody();
  const double eye = body->position[2] + kEyeHeight + trooper().eyeHeightOffset - below;
  const double from[3] = {body->position[0], body->position[1], eye};
  // Ahead of a body at heading h is (sin h, -cos h), as the body moves.
  const double to[3] = {from[0] + distance * std::sin(heading), from[1] - distance * std::cos(heading), eye};
  return restProbe(from, to);
}

// Turns the probe 4 degrees at a time, first one way then the other, while it stays clear (clear
// mode) or keeps hitting (rest mode); the last headings reached bound the arc.
void sweep(double below, double distance, bool restMode, double* low, double* high) {
  const double h = *fpFPSLocalBody()->heading;
  const double step = 4.0 * kPi / 180.0;
  *low = *high = h;
  for (int side = -1; side <= 1; side += 2) {
    double reached = h;
    for (int i = 1; i <= 23; ++i) {
      const double turned = h + side * i * step;
      if (probe(below, distance, turned) != restMode) break;
      reached = turned;
    }
    (side < 0 ? *low : *high) = reached;
  }
}

// The footing probe keeps the object under the soldier; its material says whether it is foliage
// (the ground-table row kept beside it numbers surfaces, not materials).
bool onFoliage() {
  const auto* ground = static_cast<const OBJECT*>(fpFPSTrooper.groundObject);
  const int foliage = fpFPSFoliageMaterial();
  return ground && foliage >= 0 && ground->materialId == foliage;
}

bool moving() {
  return (trooper().stateFlags & (FPS_ST_FORWARD | FPS_ST_SPRINT | FPS_ST_BACKWARD | FPS_ST_STRAFE_LEFT |
                                  FPS_ST_STRAFE_RIGHT)) != 0;
}

// The sight view's steps: the binoculars in hand, the thrown grenade leaving the hand, and a
// scoped weapon's sight replacing the first-person models while it aims (and its end delay).
void sightStep(fpFPSTrooperState& t) {
  const fpFPSWeaponData& w = currentData();
  const double now = gameloopTime / 1000.0;
  if (validWeapon(t.weapon) == BINOCS) crewService().sightDrawBinoculars();
  if (w.weaponType == FPS_WEAPONTYPE_GRENADE && w.grenadeVisDelay != 0.0 && t.weaponState == THROW &&
      now - t.grenadeThrowStart > w.grenadeVisDelay)
    t.drawSwitches[1] = 0;
  if (!(w.sightFlags & 0x1)) return;
  const bool fireState = t.weaponState == STAND_FIRE || t.weaponState == CROUCH_FIRE || t.weaponState == AIM_FIRE ||
                         t.weaponState == PRONE_FIRE;
  auto showScope = [&]() {
    crewService().sightDrawScopeOverlay(t.infantryKind);
    for (int& d : t.drawSwitches) d = 0;
    t.scopeView = 1;
  };
  if (t.weaponState == AIM) {
    if (aimStart == 0) aimStart = gameloopTime == 0 ? 1 : gameloopTime;
    scopeEndStart = 0;
    if ((gameloopTime - aimStart) / 1000.0 >= w.sniperScopeDelay) showScope();
  } else if (!fireState) {
    if (aimStart != 0 && w.sniperScopeEndDelay != 0.0) {
      if (scopeEndStart == 0) scopeEndStart = gameloopTime == 0 ? 1 : gameloopTime;
      if ((gameloopTime - scopeEndStart) / 1000.0 < w.sniperScopeEndDelay) {
        if (t.scopeView) crewService().sightDrawScopeOverlay(t.infantryKind);  // shown until the end delay
        return;
      }
    }
    if (t.scopeView || aimStart != 0) {
      t.scopeView = 0;
      for (int& d : t.drawSwitches) d = 1;
    }
    aimStart = scopeEndStart = 0;
  } else if (t.scopeView) {
    showScope();
  }
}

}  // namespace

void fpFPSSetRestProbe(fpFPSRestProbe probeFunction) { restProbe = probeFunction ? probeFunction : terrainProbe; }

int fpFPSFoliageMaterial() { return piFoliageMaterialIndex(); }

int fpFPSCanDeploy() {
  const fpFPSBody* body = fpFPSLocalBody();
  if (!body || !body->vehicle) return 0;
  fpFPSTrooperState& t = trooper();
  const fpFPSWeaponData& w = currentData();
  const uint32_t s = t.stateFlags;
  auto refuse = []() {
    crewService().shakeHead();
    return 0;
  };
  if (named(w.deployPivotBone)) {
    if (onFoliage() || (s & kPivotBusy) || (t.auxFlags & (FPS_AUX_RELOAD_WAIT | FPS_AUX_POSE_CHANGE))) return refuse();
    if (s & FPS_ST_DEPLOYED) return 1;
    if (s & FPS_ST_PRONE) {
      const double p = t.positiveHeadPitch + t.aimPitch;
      return p * p <= 625.0 ? 1 : refuse();
    }
    if (w.weaponType != FPS_WEAPONTYPE_LTMORTAR && fpFPSFindDeployRest()) return 1;
    return refuse();
  }
  if (w.auxGranted) {
    if (!fpFPSLocalBlock()) return 0;
    const weapWeapon* instance = static_cast<const weapWeapon*>(t.currentWeaponInstance);
    const bool noRifleRounds = !instance || instance->roundsLoaded[0] == 0;
    const bool noGrenades = !instance || (instance->roundsLoaded[1] == 0 && instance->roundsLoaded[2] == 0 &&
                                          instance->roundsLoaded[3] == 0);
    if (onFoliage() || (s & kCupBusy) || (t.auxFlags & FPS_AUX_RELOAD_WAIT) || w.auxAltConnect ||
        (w.auxFitted && noRifleRounds) || (!w.auxFitted && noGrenades) || t.weaponState == RECYCLE || moving())
      return refuse();
    return 1;
  }
  return refuse();
}

int fpFPSFindDeployRest() {
  const fpFPSBody* body = fpFPSLocalBody();
  if (!body || !body->position || !body->heading) return 0;
  const double h = *body->heading;
  if (probe(0.1, 2.0, h)) return 0;  // no room for the weapon
  double clearLow, clearHigh, restLow, restHigh;
  sweep(0.1, 2.0, false, &clearLow, &clearHigh);
  double below = 0.5;
  if (!probe(below, 1.0, h)) {
    if (!(trooper().stateFlags & FPS_ST_STAND)) return 0;
    below = 0.8;
    if (!probe(below, 1.0, h)) return 0;
    trooper().controlWord |= FPS_CW_CROUCH;
  }
  sweep(below, 1.0, true, &restLow, &restHigh);
  arcLow = std::max(clearLow, restLow);
  arcHigh = std::min(clearHigh, restHigh);
  return 1;
}

void fpFPSGetTraverseArc(double* low, double* high) {
  *low = arcLow;
  *high = arcHigh;
}

int fpFPSCanTraverse(int direction) {
  const fpFPSBody* body = fpFPSLocalBody();
  if (!body || !body->heading) return 0;
  double a = *body->heading, low = arcLow, high = arcHigh;
  if (high < low) {
    high += kTwoPi;
    if (a < 0.0) a += kTwoPi;
  } else if (low > 0.0 && high > 0.0 && a < 0.0) {
    a += kTwoPi;
  }
  if (low < a && a < high) return 1;
  if (direction < 0 && a >= high) return 1;
  if (direction > 0 && a <= low) return 1;
  return 0;
}

int fpFPSDeployTraverseTest(double turn) {
  // A turn to the right lowers the heading.
  return fpFPSCanTraverse(turn > 0.0 ? -1 : 1);
}

void fpFPSSettleDeploy() {
  fpFPSTrooperState& t = trooper();
  const fpFPSWeaponData& w = currentData();
  if (!named(w.deployPivotBone)) {
    settleLatch = 1;
    return;
  }
  if (t.weaponState != DEPLOYED) return;
  float bone[16];
  // The pivot in the weapon model's own frame, whatever places the model now.
  if (!fpBoneFrame(fpFPSCurrentModels.weapon, w.deployPivotBone, bone, true)) return;
  pivot[0] = bone[3], pivot[1] = bone[7], pivot[2] = bone[11];
  t.stateFlags |= FPS_ST_REST_FOUND;
  t.mortarElevation = t.mortarTraverse = 0.0;
  settleLatch = 1;
}

void fpFPSDeployRestStep() {
  if (!(trooper().stateFlags & FPS_ST_DEPLOYED)) {
    settleLatch = 0;
    return;
  }
  if (!settleLatch) fpFPSSettleDeploy();
}

void fpFPSGetDeployPivot(float out[3]) {
  out[0] = pivot[0];
  out[1] = pivot[1];
  out[2] = pivot[2] + trooper().eyeHeightOffset;
}

void fpFPSUpdateSightView() {
  if (!fpFPSTrooper.active) return;
  fpFPSTrooperState& t = trooper();
  const uint32_t s = t.stateFlags;
  if ((s & (FPS_ST_RIDING | FPS_ST_SWITCHING)) || fpFPSIsOwnModelVisible() || localPlayer().deathView) return;
  // The sights draw unlit; the lighting comes back afterwards.
  const uint32_t lighting = piGetRenderState(PI_RS_LIGHTING);
  piSetRenderState(PI_RS_LIGHTING, 0);
  sightStep(t);
  piSetRenderState(PI_RS_LIGHTING, lighting);
}

void fpFPSStepSightRange(int up) {
  fpFPSTrooperState& t = trooper();
  fpFPSWeaponData& w = currentData();
  if (w.numConvDists < 1) return;
  if (t.lastRangeStepTime != 0 && (gameloopTime - t.lastRangeStepTime) / 1000.0 < w.sightAdjustTime) return;
  t.lastRangeStepTime = gameloopTime == 0 ? 1 : gameloopTime;
  w.convergenceIndex += up ? 1 : -1;
  if (w.convergenceIndex >= w.numConvDists) w.convergenceIndex = 0;
  if (w.convergenceIndex < 0) w.convergenceIndex = w.numConvDists - 1;
  fpFPSUpdateSightElevation(-1);
  std::printf("[fpFPSStepSightRange] weapon %d sighted for %d m: %.3f degrees up\n", trooper().weapon,
              w.startConvDists + w.convergenceIndex * w.incConvDists, double(w.sightElevation));
  std::fflush(stdout);
  if (named(w.sightAdjustSound)) fpFPSPlayBodySound(w.sightAdjustSound);
}

void fpFPSUpdateSightElevation(int slot) {
  if (slot < 0) slot = fpFPSTrooper.currentSlot;
  if (slot < 0 || slot > 9) return;
  fpFPSWeaponData& w = dataOf(fpFPSTrooper.slotWeapons[slot]);
  w.sightElevation = 0.0f;
  const fpFPSBody* body = fpFPSLocalBody();
  if (w.numConvDists < 1 || !body || !body->ml) return;
  // The round the sight is cut for: the slot's selected ammunition (the first with a grenade cup
  // granted, whose second slot holds the grenades).
  const weapWeapon* instance = fpFPSSlotInstance(slot);
  if (!instance) return;
  const int ammoSlot = w.auxGranted ? 0 : (instance->currentSlot < 4 ? instance->currentSlot : 0);
  const weapAmmoType* ammo = fpFPSSlotAmmo(instance, ammoSlot);
  const float range = float(w.startConvDists + w.convergenceIndex * w.incConvDists);
  float radians = 0.0f;
  if (ammo && crewService().gunsightElevation(&radians, ammo->name, range)) w.sightElevation = radians * 57.29578f;
}

namespace {

// A deployed weapon's command: the value held so that value x k lies in [-negative, positive],
// stored; the control is the scaled value against the limit on its own side (a zero limit gives 0).
void deployedCommand(double value, double k, double positive, double negative, double* stored, double* control) {
  double v = value;
  if (k != 0.0) v = std::clamp(v * k, -negative, positive) / k;
  *stored = v;
  const double c = v * k;
  *control = c >= 0.0 ? (positive != 0.0 ? c / positive : 0.0) : (negative != 0.0 ? c / negative : 0.0);
}

}  // namespace

void fpFPSSetElevationCommand(float value) {
  const fpFPSTrooperData& d = fpFPSTrooper;
  if (currentData().weaponType == FPS_WEAPONTYPE_LTMORTAR) value = 0.0f;
  deployedCommand(value, d.axisFactor * d.verticalGain * d.horizontalGain, d.elevationUpLimit, d.elevationDownLimit,
                  &trooper().mortarElevation, &elevationControl);
}

void fpFPSSetTraverseCommand(float value) {
  const fpFPSTrooperData& d = fpFPSTrooper;
  if (currentData().weaponType == FPS_WEAPONTYPE_LTMORTAR && trooper().throwStart != 0.0) return;
  deployedCommand(value, d.axisFactor * d.horizontalGain, d.traverseRightLimit, d.traverseLeftLimit,
                  &trooper().mortarTraverse, &traverseControl);
}

void fpFPSGetDeployedControls(double* elevation, double* traverse) {
  if (elevation) *elevation = elevationControl;
  if (traverse) *traverse = traverseControl;
}
