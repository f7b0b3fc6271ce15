// The vehicle manager: start-up and shutdown of the vehicle module and its frame, which turns a
// granted request into the player's own vehicle, advances the own vehicle through its physics
// model and every other vehicle by dead reckoning, places riders after their carriers, and
// leaves the world four seconds after the player left his vehicle.
#include <cmath>
#include <cstdarg>
#include <cwchar>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/core/chatsink.h"
#include "app/core/frameclock.h"
#include "app/core/lessonsink.h"
#include "app/core/localplayer.h"
#include "app/core/mathutil.h"
#include "fx/fx.h"
#include "ogl/pi.h"
#include "memmac/mem.h"
#include "ob/ob.h"
#include "rn/rn.h"
#include "trn/trn.h"
#include "veh/vehicle.h"
#include "client/GameClient.h"
#include "client/sto.h"
#include "veh/vehanim.h"
#include "veh/vehfx.h"
#include "veh/vehphys.h"
#include "veh/vehpriv.h"
#include "veh/vehspawn.h"
#include "veh/vehtag.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "veh/vehmodeldata.h"
#include "ml/ml.h"
#include "ml/mlcontrols.h"
#include "fp/fp.h"
#include "fp/fpsoldier.h"
#include "veh/crewservice.h"
#include "veh/screensservice.h"

namespace {

const StratDB::StratObject* gInteriorPosted = nullptr;  // the building last posted as entered
int32_t gLastHulkStep = 0;           // game ms of the last hulk-queue step
uint32_t gFrame = 0;                 // frames of the vehicle manager since its start
constexpr int kDespawnDelayMs = 4000;
constexpr int kInteriorCheckMs = 500;
constexpr int kHulkStepMs = 500;
// A networked vehicle that has had no position record for this long is gone.
constexpr int32_t kSilentVehicleMs = 60000;
// A vehicle heard once and then not for this long goes sooner: a followed vehicle's records come
// every 115-460 ms, so one that never had a second is no vehicle the host follows (a record whose
// handle was damaged on the way makes one), and its model is not kept for the whole minute.
constexpr int32_t kLoneRecordSilenceMs = 10000;
constexpr double kPi = 3.1415927410125732;
constexpr double kTwoPi = 6.2831854820251465;

// Own-vehicle update: -1 after the return to the menus, else 0.
void interiorCheck(vehVehicle* v);

// Back to the menus: the left vehicle first, then every other one.
void returnToMenus(vehVehicle* v) {
  gInteriorPosted = nullptr;
  vehmainFreeVehicle(v);
  crewService().bombsightClear();
  vehmainFreeAllVehicles();
  crewService().selectCrewView(1);
  crewService().resetAllPhysiology();
  fxClearAll();
  screensService().showDespawnScreen();
  weapAmmoFreeAll();
}

// The placement matrix of a vehicle's model at a position and attitude (in the record's sense),
// the root's parent matrix made the identity: nothing stands above the root, and the joints' turns
// are taken from it.
void modelPlacement(vehVehicle* v, const double position[3], const double attitude[3], piMATRIX* m) {
  double drawn[3];
  vehDrawnAttitudeFrom(v, attitude, drawn);
  // Attitude as (second, first, third) with Euler order 0.
  const float angles[3] = {float(drawn[1]), float(drawn[0]), float(drawn[2])};
  vehPlacementMatrix(m, angles, position);
  obMatrixIdentity(&v->model->root->parentMatrix);
}

// The most nodes below a model's root that its sounds and effects may follow while its pose waits.
constexpr int kMaxFollowedNodes = 16;
// For this long after a vehicle's last shot (ms) its model is posed every frame: the shot's sounds
// and flashes follow its gun's node.
constexpr int32_t kShotFollowMs = 10000;

// Whether a remote vehicle's model may wait for its pose: posed in full once, no soldier (his
// figure is animated), not wrecked or burning out, and no shot of late or fire loop that follows
// its guns' nodes.
bool mayPoseLater(const vehVehicle* v) {
  if (v->ml || v->posedRoot != v->model->root) return false;
  if (!v->type || v->type->Type == VEH_TYPE_PERSON) return false;
  if (v->crashed || v->anim.crashExplosion || (v->relations & VEH_REL_HULK) || v->despawnTime != 0) return false;
  if (v->lastShotTime != 0 && vehNow() - v->lastShotTime < kShotFollowMs) return false;
  for (uint8_t active : v->fireLoops.active)
    if (active) return false;
  return true;
}

bool despawnDue(const vehVehicle* v) { return v->despawnTime != 0 && vehNow() - v->despawnTime > kDespawnDelayMs; }

// Within this distance of the eye (m) a vehicle always counts as in sight: what collides with it
// and what is heard of its parts are near.
constexpr float kSightNear = 50.0f;
// The margin (radians) around the view's corners: the camera may turn this far in one frame.
constexpr float kSightMargin = 0.26f;

// The side planes of the last frame's view widened by the margin: the sines and cosines of the
// view's half openings plus the margin, across (x) and up (y). The field of view (degrees) is the
// horizontal opening of a 4:3 view; the horizontal opening (radians) the one drawn, 0 before any.
struct SightPlanes {
  float sinAcross, cosAcross, sinUp, cosUp;
};

SightPlanes sightPlanes(float fieldOfView, float horizontalAngle) {
  const float tan43 = std::tan(fieldOfView * 0.5f * 0.017453292f);
  const float across = (horizontalAngle > 0.0f ? horizontalAngle * 0.5f : std::atan(tan43)) + kSightMargin;
  const float up = std::atan(tan43 / 1.3333334f) + kSightMargin;
  return {std::sin(across), std::cos(across), std::sin(up), std::cos(up)};
}

// Whether the camera is known: before the first frame is drawn it stands at the origin.
bool cameraKnown() {
  return rnCamera.position[0] != 0.0f || rnCamera.position[1] != 0.0f || rnCamera.position[2] != 0.0f;
}

// Whether a remote vehicle may be seen this frame, its way from the eye given: near the eye, or its
// sphere inside the widened side planes of the last frame's camera (the view's rectangle, not a
// cone around its corners: a cone holds a wide band above and below a view on the ground). Before
// the camera is known every vehicle counts as seen.
bool mayBeSeen(const vehVehicle* v, const SightPlanes& sight, const float dir[3], float distance) {
  if (!cameraKnown()) return true;
  const float radius = v->model && v->model->hitRadius > 0.0f ? v->model->hitRadius : 10.0f;
  if (distance <= radius + kSightNear) return true;
  // The way in the camera's frame: across, up and forward.
  float view[3];
  for (int k = 0; k < 3; ++k)
    view[k] = dir[0] * rnCamera.axes[k][0] + dir[1] * rnCamera.axes[k][1] + dir[2] * rnCamera.axes[k][2];
  // A plane through the eye leaning out by the half opening (less than a right angle: a view of
  // at most 140 degrees across): the sphere is out when its centre lies further beyond it than
  // its radius, behind the eye among them.
  const float z = view[2];
  if (std::fabs(view[0]) * sight.cosAcross - z * sight.sinAcross > radius) return false;
  return std::fabs(view[1]) * sight.cosUp - z * sight.sinUp <= radius;
}

// The hit geometry of a vehicle whose model is drawn at this distance follows it.
void updateTransformsInRange(vehVehicle* v) {
  if (vehWithinDrawDistance(v, obGetEyePosition(), piGetFieldOfView())) {
    vehUpdateModelTransforms(v);
    vehPlaceCollisionGeoms(v);
  }
}

// The own vehicle's model, once a frame, where the physics model draws it: its body-frame origin
// (the position moved by the model's offset) turned by the drawn attitude the physics model hands
// over. A soldier's animated object stands at his position, his feet.
void placeOwnModel(vehVehicle* v, const VEH_PHYS_MOTION& m) {
  if (!v->model->root || (v->type && v->type->Type == VEH_TYPE_PERSON)) {
    vehPlaceModel(v);
    return;
  }
  const double at[3] = {m.position[0] + m.modelOffset[0], m.position[1] + m.modelOffset[1],
                        m.position[2] + m.modelOffset[2]};
  mlPlaceObject(v->model->root, at, m.attitude);
  vehComputeModelBounds(v->model, v->model->root);
}

int updateOwnVehicle(vehVehicle* v) {
  const int32_t now = vehNow();
  if (despawnDue(v)) {
    returnToMenus(v);
    return -1;
  }
  // A vehicle that found no spawn point stands nowhere: it is not stepped until the world is left.
  if (v->placementFailed) return 0;
  // Off its carrier, the next mount is a first placement again.
  if (v->carrierId == 0) v->riderMountCarrier = 0;
  const VEH_PHYSICS_OPS& ops = vehPhysics();
  ops.frame(v->ml);
  const int crew = ops.crewPosition(v->ml);
  if (crew > 1) {
    vehanimUpdateMotion(v);
    vehanimUpdateStates(v);
    vehDeadReckon(v);
  } else if (crew == 1) {
    vehUpdateWeaponFire(v);
  }
  // Bring the record up to date with the physics model; a gunner's model follows the record.
  VEH_PHYS_MOTION m{};
  ops.getMotion(v->ml, &m);
  if (crew > 1 && v->lastUpdateTime != 0) {
    for (int i = 0; i < 3; ++i) {
      m.position[i] = v->position[i];
      m.velocity[i] = v->velocity[i];
      m.acceleration[i] = v->acceleration[i];
      m.attitude[i] = v->attitude[i];
      m.rates[i] = v->angularRate[i];
    }
    m.velocity[0] = -m.velocity[0];
    m.acceleration[0] = -m.acceleration[0];
    vehDrawnAttitude(v->attitude, m.attitude);
    m.rates[1] = -m.rates[1];
    ops.setMotion(v->ml, m);
  } else if (v->carrierId != 0) {
    std::memcpy(v->position, m.position, sizeof v->position);
    std::memcpy(v->velocity, m.velocity, sizeof v->velocity);
  } else {
    // Extrapolate from the model's last step to now for drawing (a soldier's velocity runs in
    // the model's own signs on the first and third axes).
    WorldPosition_m pos{m.position[0], m.position[1], m.position[2]};
    WorldPosition_m vel{m.velocity[0], m.velocity[1], m.velocity[2]};
    if (v->type && v->type->Type == VEH_TYPE_PERSON) {
      vel.x = -vel.x;
      vel.z = -vel.z;
    }
    AttitudeVector att{m.attitude[0], m.attitude[1], m.attitude[2]};
    AttitudeVector rates{m.rates[0], m.rates[1], m.rates[2]};
    WorldPosition_m outPos{};
    AttitudeVector outAtt{};
    mathExtrapolatePose(&outPos, &outAtt, &pos, &att, &vel, &rates, m.stepStamp, now);
    m.position[0] = v->position[0] = v->target[0] = outPos.x;
    m.position[1] = v->position[1] = v->target[1] = outPos.y;
    m.position[2] = v->position[2] = v->target[2] = outPos.z;
    m.attitude[0] = v->attitude[0] = outAtt.a0;
    m.attitude[1] = v->attitude[1] = outAtt.a1;
    m.attitude[2] = v->attitude[2] = outAtt.a2;
  }
  if (v->model) {
    placeOwnModel(v, m);
    vehanimUpdateOwn(v);
    if (crew <= 1) vehanimUpdateStates(v);
  }
  vehFlushHits(v);
  vehtagUpdate(v);
  updateTransformsInRange(v);
  if (now - v->interiorCheckTime > kInteriorCheckMs) {
    v->interiorCheckTime = now;
    interiorCheck(v);
  }
  return 0;
}

// Whether a remote vehicle takes its full update this frame, its sight just judged: one that may not
// wait for its pose (mayPoseLater), a rider, the carrier the player rides, one with a shot waiting
// and one with hits to report always do; the rest on their turn by distance (vehFullUpdateDue).
bool fullUpdateDue(const vehVehicle* v, float distance, bool wasOutOfSight) {
  if (!v->model || !v->model->root || !mayPoseLater(v) || v->carrierId != 0) return true;
  if (v->hitFirstTime != 0 || v->hitSendNow) return true;
  const vehVehicle* own = localPlayer().vehicle;
  if (own && own->carrierId == v->id) return true;
  for (uint8_t waiting : v->stationShotWaiting)
    if (waiting) return true;
  const VEH_UPDATE_TURN turn{gFrame,
                             v->id,
                             vehFullUpdateEvery(distance, !v->outOfSight),
                             v->outOfSight ? VEH_FULL_UPDATE_MAX_AGE_UNSEEN_MS : VEH_FULL_UPDATE_MAX_AGE_MS,
                             v->stepFrame,
                             vehNow(),
                             v->stepFrameTime,
                             wasOutOfSight && !v->outOfSight};
  return vehFullUpdateDue(turn);
}

void updateRemoteVehicle(vehVehicle* v, const SightPlanes& sight) {
  float dir[3];
  vehEyeOffset(v, dir);
  // Before the camera is known every vehicle is near.
  const float distance = cameraKnown() ? std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]) : 0.0f;
  const bool wasOutOfSight = v->outOfSight != 0;
  v->outOfSight = mayBeSeen(v, sight, dir, distance) ? 0 : 1;
  // Between its turns a far vehicle stands as it was last drawn, its hit tests where it last stood.
  if (!fullUpdateDue(v, distance, wasOutOfSight)) return;
  // After frames without its update, its wheels, tracks and smoothed states move on over the time
  // since its last one, not since the last drawn frame.
  if (v->stepFrame != 0 && gFrame - v->stepFrame > 1) v->drawnTime = v->stepFrameTime;
  v->stepFrame = gFrame;
  v->stepFrameTime = vehNow();
  vehDeadReckon(v);
  // Out of sight, a model whose pose waits leaves its joints where they stand (a gun that fires
  // lays them itself); the first turn in sight drives them before it poses the model.
  const bool jointsWait = v->outOfSight && mayPoseLater(v);
  if (!jointsWait && v->jointsWaiting && v->model && v->model->root) vehanimDriveDofs(v, v->model->root);
  v->jointsWaiting = jointsWait;
  // Out of sight the model's nodes wait for whatever reads them first (the drawer among them).
  // The model's bounds are not brought along: only the own vehicle's are read (the automatic
  // guns), and its own update measures them every frame.
  if (v->outOfSight)
    vehPlaceModelWaiting(v);
  else
    vehPlaceModelWithoutBounds(v, v->position, v->attitude);
  vehFlushHits(v);
  vehanimUpdateMotion(v);
  vehanimUpdateStates(v, !jointsWait);
  vehtagUpdate(v);
  // Out of sight, the hit geometry waits for a test that asks for it (the hit tests pose it).
  if (!v->outOfSight) updateTransformsInRange(v);
  const int32_t now = vehNow();
  if (now - v->interiorCheckTime > kInteriorCheckMs) {
    v->interiorCheckTime = now;
    interiorCheck(v);
  }
  // A hulk mirror shows its hulk once its model can.
  if ((v->relations & VEH_REL_HULK) && v->model && vehSwitchToHulk(v, 0) == 0) {
    v->relations &= ~VEH_REL_HULK;
    v->crashed = 1;
  }
}

// The interior check of a vehicle: standing in (or on the floor of) a building marks its model for
// the interior drawing and a soldier as inside; the tutorial hears of entering and leaving.
void interiorCheck(vehVehicle* v) {
  if (!v->model || !v->model->root) return;
  OBJECT* root = v->model->root;
  if (vehOnline() && ((root->flags & OBJECT_SKIPDRAWING) || (root->flags2 & 0x4000u))) return;
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  SEGMENT_QUERY query{};
  query.start[0] = query.end[0] = float(v->position[0] - (o ? o->x : 0));
  query.start[1] = query.end[1] = float(v->position[1] - (o ? o->y : 0));
  query.start[2] = float((o ? o->z : 0) - v->position[2]) - 0.5f;
  query.end[2] = query.start[2] + 100.0f;
  COLLISION_HIT hits[32];
  int count = 0;
  const trnCDTerrainObject* inside = nullptr;
  const bool soldier = v->type && v->type->Type == VEH_TYPE_PERSON;
  // The first hit decides; a soldier riding a carrier (whose deck may lie between him and the
  // floor below) takes the first hit of an interior material.
  const bool anyHit = soldier && v->carrierId != 0;
  if (trncdTestSegmentNearby(&query, hits, &count))
    for (int i = 0; i < count && i < 32; ++i) {
      const COLLISION_HIT& h = hits[i];
      if (h.hit && piIsInteriorMaterial(h.hit->materialId)) {
        inside = h.record;
        break;
      }
      if (!anyHit) break;
    }
  if (inside) {
    obSetFlags3(root, 1u);
    if (soldier) v->relations |= VEH_REL_INTERIOR;
    const StratDB::StratObject* place = trnCDTerrainObject::StratObj(const_cast<trnCDTerrainObject*>(inside));
    if (place != gInteriorPosted) {
      if (gInteriorPosted && place) lessonPost(TUT_EVENT_LEAVE, {gInteriorPosted->Name()});
      if (place) lessonPost(TUT_EVENT_ENTER, {place->Name()});
    }
    gInteriorPosted = place;
  } else {
    obClearFlags3(root, 1u);
    v->relations &= ~VEH_REL_INTERIOR;
    if (gInteriorPosted) lessonPost(TUT_EVENT_LEAVE, {gInteriorPosted->Name()});
    gInteriorPosted = nullptr;
  }
}

// Whether a hulk may stay where the player left it: the first terrain object a vertical line
// through it (10000 units either way) meets decides, and a ship's deck never keeps one.
bool hulkMayStay(const vehVehicle* v) {
  const bool onShip = v->carrierId != 0 && vehGetVehicleCategory(v->carrierId) == VEH_TYPE_SEA;
  double at[3] = {v->position[0], v->position[1], v->position[2]};
  if (v->ml) {
    VEH_PHYS_MOTION m{};
    vehPhysics().getMotion(v->ml, &m);
    std::memcpy(at, m.position, sizeof at);
  }
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  SEGMENT_QUERY query{};
  query.start[0] = query.end[0] = float(at[0] - (o ? o->x : 0));
  query.start[1] = query.end[1] = float(at[1] - (o ? o->y : 0));
  const float h = float((o ? o->z : 0) - at[2]);  // the render frame's vertical runs down
  query.start[2] = h + 10000.0f;
  query.end[2] = h - 10000.0f;
  COLLISION_HIT hits[32];
  int count = 0;
  const trnCDTerrainObject* under = nullptr;
  if (trncdTestSegmentNearby(&query, hits, &count))
    for (int i = 0; i < count && !under; ++i) under = hits[i].record;
  return vehHulkMayStayOn(under, onShip);
}

// The warning line for an enemy aircraft that comes into view while the player sails a ship.
void warnOfAircraft(const vehVehicle* own, const vehVehicle* aircraft) {
  if (!own || !own->type || !aircraft->type) return;
  if (own->type->Type != VEH_TYPE_SEA || aircraft->type->Type != VEH_TYPE_AIR) return;
  if (aircraft->side == own->side) return;
  const int hour = vehClockHour(own->position[0], own->position[1], own->attitude[2], aircraft->target[0],
                                aircraft->target[1]);
  vehChatPrintf(int(0xff0000ffu), L"Enemy aircraft spotted at %d o'clock.", hour);
}

}  // namespace

int32_t vehNow() { return gameloopTime; }
bool vehOnline() { return rnOnline != 0; }

void vehSetOwnVehicle(vehVehicle* vehicle) {
  localPlayerSetVehicle(vehicle, vehicle ? vehicle->ml : nullptr, vehicle && vehicle->type ? vehicle->type->Type : 0);
}

void vehForgetVehicle(vehVehicle* vehicle) { localPlayerForget(vehicle); }

void vehMarkComponentZones() {
  for (int t = 0; t < vehtypeGetCount(); ++t) {
    vehType* type = vehtypeGetByIndex(uint32_t(t));
    if (!type || !type->VehFile[0]) continue;
    // The component file shares the vehicle file's base name.
    std::string base = type->VehFile;
    base = base.substr(0, base.find('.'));
    char name[160], folder[96];
    std::snprintf(name, sizeof name, "%s.cmp", base.c_str());
    std::snprintf(folder, sizeof folder, "vehicles\\%s", type->Directory);
    mlMarkComponentZones(type, t, name, folder);
  }
}

void vehPlacementMatrix(piMATRIX* m, const float angles[3], const double position[3]) {
  *m = piMATRIX{};
  mathEulerToPiMatrix(m->e, 0, angles);
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  m->e[12] = float(position[0] - (o ? o->x : 0));
  m->e[13] = float(position[1] - (o ? o->y : 0));
  m->e[14] = float((o ? o->z : 0) - position[2]);
  m->e[15] = 1.0f;
}

void vehDrawnAttitudeFrom(const vehVehicle* v, const double attitude[3], double drawn[3]) {
  std::memcpy(drawn, attitude, 3 * sizeof *drawn);
  if (v->type && v->type->Type == VEH_TYPE_PERSON) return;
  if (!v->ml || (vehPhysics().crewPosition(v->ml) > 1 && v->lastUpdateTime != 0)) vehDrawnAttitude(attitude, drawn);
}

void vehDrawnAttitudeOf(const vehVehicle* v, double drawn[3]) { vehDrawnAttitudeFrom(v, v->attitude, drawn); }

void vehPlaceModel(vehVehicle* v) {
  if (v) vehPlaceModelAt(v, v->position, v->attitude);
}

void vehPlaceModelAt(vehVehicle* v, const double position[3], const double attitude[3]) {
  if (!v || !v->model || !v->model->root) return;
  vehPlaceModelWithoutBounds(v, position, attitude);
  vehComputeModelBounds(v->model, v->model->root);
}

void vehPlaceModelWithoutBounds(vehVehicle* v, const double position[3], const double attitude[3]) {
  if (!v || !v->model || !v->model->root) return;
  piMATRIX m{};
  modelPlacement(v, position, attitude, &m);
  obUpdateTreeMatrices(v->model->root, &m, &m, 0);
  v->posedRoot = v->model->root;
  mlSetObjectVelocity(v->model->hitmap ? v->model->hitmap : v->model->root, v->velocity);
}

void vehPlaceModelWaiting(vehVehicle* v) {
  if (!v || !v->model || !v->model->root) return;
  OBJECT* followed[kMaxFollowedNodes];
  const int count = mayPoseLater(v) ? vehfxFollowedNodes(v, followed, kMaxFollowedNodes) : -1;
  if (count < 0) {
    vehPlaceModelWithoutBounds(v, v->position, v->attitude);
    return;
  }
  piMATRIX m{};
  modelPlacement(v, v->position, v->attitude, &m);
  obDeferTreeMatrices(v->model->root, &m, &m, followed, count);
  mlSetObjectVelocity(v->model->hitmap ? v->model->hitmap : v->model->root, v->velocity);
}

void vehPoseModel(vehVehicle* v) {
  if (v && v->model && v->model->root) obPoseTree(v->model->root);
}

void vehRankForDetail(vehVehicle* own) {
  if (!own || !own->model || !own->model->root || vehNow() < 500) return;
  struct Slot {
    double distance;
    vehVehicle* vehicle;
  };
  static Slot table[VEH_MAX_VEHICLES + 1];
  int n = 0;
  vehVehicle* v = nullptr;
  for (vehmainGetFirstVehicle(&v); v; v = v->next) {
    if (v == own || !v->model || !v->model->root) continue;
    if (v->model->root->flags2 & 0x80u) continue;
    vehSetLodRanges(v, false);
    v->detailLevel = -1;
    if (v->crashed) continue;
    if (vehOnline() && v->stale) continue;
    // Online a floater shows only to the crew of another floater.
    if (vehOnline() && v->type && v->type->Type == VEH_TYPE_FLOATER && !(own->type && own->type->Type == VEH_TYPE_FLOATER))
      continue;
    const double dx = v->position[0] - own->position[0], dy = v->position[1] - own->position[1],
                 dz = v->position[2] - own->position[2];
    const double d = dx * dx + dy * dy + dz * dz;
    int at = n;
    while (at > 0 && table[at - 1].distance > d) {
      table[at] = table[at - 1];
      --at;
    }
    table[at] = {d, v};
    ++n;
  }
  for (int i = 0; i < n; ++i) {
    table[i].vehicle->detailLevel = i == 0 ? 0 : i < 4 ? 1 : 2;
    vehSetLodRanges(table[i].vehicle, true);
  }
  // The carrier the player rides stays drawn in full from its first chain.
  vehVehicle* carrier = own->carrierId != 0 ? vehmainFindVehicle(own->carrierId) : nullptr;
  if (carrier && carrier != own && carrier->model && !vehIsHulkShown(carrier)) {
    carrier->detailLevel = 0;
    for (int k = 0; k < carrier->lodCount && k < 8; ++k) {
      carrier->lodNode[k]->drawMinSq = 0.0f;
      carrier->lodNode[k]->drawMaxSq = k == 0 ? 10000.0f * 10000.0f : 0.0f;
    }
  }
}

int vehFullUpdateEvery(float distance, bool inSight) {
  // In sight a far vehicle moves a pixel or two between its turns; out of sight only its sounds,
  // its hit tests and the moment it comes into view read it.
  if (!inSight) return 6;
  if (distance <= 80.0f) return 1;
  return distance <= 160.0f ? 2 : 3;
}

bool vehFullUpdateDue(const VEH_UPDATE_TURN& t) {
  if (t.every <= 1 || t.cameIntoSight) return true;
  if (t.frame - t.lastFrame >= uint32_t(t.every) || t.now - t.lastTime >= t.maxAge) return true;
  return (t.frame + uint32_t(t.id)) % uint32_t(t.every) == 0;
}

int vehClockHour(double viewerX, double viewerY, double heading, double x, double y) {
  // Single precision, as the angle constants are.
  const float angle = std::atan2(float(x - viewerX), float(y - viewerY));
  // The bearing relative to the heading, brought into [0, 2 pi) first.
  float relative = std::fmod(angle - float(heading), float(kTwoPi));
  if (relative < 0) relative += float(kTwoPi);
  int hour = int(relative / float(kTwoPi) * 12.0f);
  if (hour <= 0) hour += 12;
  return hour;
}

int vehmainInit() {
  // 1. The vehicle types; without them the vehicle manager cannot start.
  if (vehLoadTypes() != 0) return 1;
  printf("[vehmainInit] %d vehicle types\n", vehtypeGetCount());
  // 2. The zones of every type that some component's hit map names.
  vehMarkComponentZones();
  // 3. The free pool in array order, no live vehicle.
  vehmainResetPool();
  gInteriorPosted = nullptr;
  gLastHulkStep = 0;
  gFrame = 0;
  vehcommClearLatch();
  vehResetOwnStateClock();
  vehForgetHulkQueue();
  vehResetMobileSpawn();
  // 4. Cockpit controls, name tags, effects and decals. A missing decal file leaves the vehicles
  // without unit markings; the game still starts.
  vehanimSetControlActions(mlControlActions());
  vehtagInit();
  vehfxInit();
  vehdecalInit();
  vehClearStoredHits();
  return 0;
}

int vehmainShutdown() {
  const int live = vehmainVehicleCount();
  vehmainFreeAllVehicles();
  vehtagFree();
  vehfxShutdown();
  vehdecalFree();
  vehModelDataFreeAll();
  vehForgetHulkQueue();
  vehcommClearLatch();
  vehClearStoredHits();
  vehSetOwnVehicle(nullptr);
  std::printf("[vehmainShutdown] %d vehicles freed\n", live);
  std::fflush(stdout);
  return 0;
}

namespace {
bool gFrameMark = false;  // the manager ran since the mark was last taken
}  // namespace

bool vehmainTakeFrameMark() {
  const bool marked = gFrameMark;
  gFrameMark = false;
  return marked;
}

int vehmainUpdate() {
  // 1. A granted request becomes the player's vehicle.
  vehcommApplyLatchedReply();
  // 2. The own vehicle; frames without one feel no G-load. The frame is marked as run, for the
  // persona's update to take.
  vehVehicle* own = localPlayer().vehicle;
  if (!own)
    localPlayerSetGLoad(1.0f);
  gFrameMark = true;
  vehRankForDetail(own);
  // 3. The hulk queue is stepped at most every 500 ms.
  const int32_t now = vehNow();
  if (now - gLastHulkStep > kHulkStepMs) {
    gLastHulkStep = now;
    vehServeHulkQueue();
  }
  vehVehicle* first = nullptr;
  vehmainGetFirstVehicle(&first);
  // 4. Own vehicles that ride nothing. A player's vehicle that never got its physics model still
  // leaves the world four seconds after he left it.
  for (vehVehicle* v = first, *next = nullptr; v; v = next) {
    next = v->next;
    if (v->ml && v->carrierId == 0 && updateOwnVehicle(v) < 0) break;
    if (!v->ml && v == own && despawnDue(v)) {
      returnToMenus(v);
      break;
    }
  }
  // 5. Pending models and remote vehicles.
  ++gFrame;
  const SightPlanes sight = sightPlanes(piGetFieldOfView(), piGetHorizontalViewAngle());
  vehmainGetFirstVehicle(&first);
  for (vehVehicle* v = first; v; v = v->next) {
    if (v->rebuildModel) {
      warnOfAircraft(own, v);
      if (v->type && v->type->Type == VEH_TYPE_PERSON) {
        vehRebuildSoldierModel(v, 0);
        fpFPSApplyRemoteState(v);
      } else {
        vehCreateModelInstance(v, 0);
      }
      v->rebuildModel = 0;
    }
    if (!v->ml && v->carrierId == 0) updateRemoteVehicle(v, sight);
  }
  // 5b. Online, a networked vehicle without a position record for a minute is removed as a removal
  // record would remove it: the host removes the vehicles it stops sending, so one it never
  // removes (a record whose handle was damaged on the way makes a vehicle of a handle nobody has)
  // would otherwise stay, with its model, for the rest of the session. One heard only once goes
  // after 10 s. Hulks stay.
  if (vehOnline()) {
    std::vector<std::pair<int, int32_t>> silent;
    vehmainGetFirstVehicle(&first);
    for (vehVehicle* v = first; v; v = v->next) {
      const int32_t limit = v->recordsApplied == 1 ? kLoneRecordSilenceMs : kSilentVehicleMs;
      if (!v->ml && v != own && v->stoId == 0 && v->id >= 0 && !v->crashed && v->lastUpdateTime != 0 &&
          now - v->lastUpdateTime > limit)
        silent.emplace_back(v->id, limit);
    }
    for (const auto& [id, limit] : silent) {
      std::printf("[vehupdate] vehicle %d sent nothing for %d s; removed\n", id, int(limit / 1000));
      vehRemoveVehicle(id, 0);
    }
  }
  // 6. Riders move after every carrier has moved.
  vehmainGetFirstVehicle(&first);
  for (vehVehicle* v = first, *next = nullptr; v; v = next) {
    next = v->next;
    if (v->carrierId == 0) continue;
    if (v->ml) {
      if (updateOwnVehicle(v) < 0) break;
    } else {
      updateRemoteVehicle(v, sight);
    }
  }
  // 7. Debris of visual damage.
  vehUpdateDebris();
  // 8. The nearest spawn building and the facility-contact report of the player's vehicle while he
  // is in it.
  // (Read again: the walks above may have freed the vehicle.)
  vehVehicle* current = localPlayer().vehicle;
  if (current && current->despawnTime == 0) {
    vehNearestSpawnStep(current);
    vehFacilityContactStep(current);
  }
  // 9. The mobile spawn of the player's vehicle.
  vehMobileSpawnFrame();
  // 10. The effects' frame (sinking hulks).
  vehfxFrame();
  return 0;
}

int vehmainPostRender() {
  const int32_t now = vehNow();
  vehVehicle* v = nullptr;
  for (vehmainGetFirstVehicle(&v); v; v = v->next) v->drawnTime = now;
  return 0;
}

int vehmainDespawn(int report) {
  vehVehicle* own = localPlayer().vehicle;
  GameClient* client = GameClient::Instance();
  // A deployed mobile spawn stays in the world as a server-tracked vehicle.
  if (own && own->type && own->mobileSpawnState == VEH_MSPAWN_DEPLOYED && own->ml &&
      vehPhysics().crewPosition(own->ml) < 2) {
    VehicleSTO left(0, uint16_t(own->type->VehicleTypeNum), WorldPosition_m{own->target[0], own->target[1], own->target[2]},
                    STOFloat3{float(own->attitude[0]), float(own->attitude[1]), float(own->attitude[2])},
                    STO_TYPE_VEHICLE);
    if (client) left.Send(client->GetChatConnection());
    own->mobileSpawnState = VEH_MSPAWN_UNDEPLOYED;
    vehClearCanDeploy();
  } else if (own && own->type && own->type->Type == VEH_TYPE_GROUND && vehIsHulkShown(own) && !hulkMayStay(own)) {
    std::printf("[vehmainDespawn] vehicle %d leaves no hulk: it stands on a ship, a bridge or a strategic building\n",
                int(own->id));
  } else if (own && own->type && own->type->Type == VEH_TYPE_GROUND && vehIsHulkShown(own)) {
    // A destroyed ground vehicle leaves its hulk in the world.
    std::printf("[vehmainDespawn] vehicle %d leaves its hulk\n", int(own->id));
    VehicleSTO hulk(0, uint16_t(own->type->VehicleTypeNum), WorldPosition_m{own->target[0], own->target[1], own->target[2]},
                    STOFloat3{float(own->attitude[0]), float(own->attitude[1]), float(own->attitude[2])},
                    STO_TYPE_HULK);
    if (client) hulk.Send(client->GetChatConnection());
  }
  if (report != 1) return 0;
  vehanimResetCockpitControls();
  // Leaving twice (a forced exit after the player's own) keeps the first time: the world is left
  // 4000 ms after the first.
  if (own && own->despawnTime == 0) {
    sdm_lookup_id facility{};
    const int status = vehGetDespawnStatus(&facility);
    if (client && vehOnline()) client->SendWorldExit(uint32_t(status), facility);
    own->despawnTime = vehNow();
    if (own->despawnTime == 0) own->despawnTime = 1;
    screensService().unbindAll();
  }
  return 0;
}

bool vehHulkMayStayOn(const trnCDTerrainObject* under, bool onShip) {
  if (onShip) return false;
  if (!under) return true;
  // Not on a bridge section (class 0x501xxxx) nor on a strategic building.
  const uint32_t cls = under->objectId;
  if (cls >= 0x5010000u && cls <= 0x501ffffu) return false;
  return ((cls >> 16) & 0xffu) != 3u;
}

int vehIsExitDialogOpen() { return screensService().exitDialogOpen(); }

int vehmainExitKey(int value) {
  // During the death view the host takes a player out of the world; offline nothing would, so
  // there the key still asks to leave the wreck.
  if (value != 1 || (localPlayer().deathView && vehOnline())) return 0;
  fpFPSCloseCapture();
  // The cursor the game view showed for a held key goes again; the dialog brings its own.
  screensService().openExitDialog();
  return 0;
}

int vehPlaceRider(vehVehicle* vehicle) {
  if (!vehicle) return -1;
  if (vehicle->riderPosition == VEH_RIDER_NONE) return 0;
  vehVehicle* carrier = vehmainFindVehicle(vehicle->carrierId);
  if (!carrier) {
    vehicle->velocity[2] = -3000;
    return -1;
  }
  if (!vehicle->model || !carrier->model) {
    vehicle->velocity[2] = -3000;
    return -2;
  }
  // The mount's matrix is read below.
  vehPoseModel(carrier);
  // 4. The carrier's mount object: a soldier's seat (the model's seat joints), the deck ("deck")
  // or a vehicle mount ("vmount1".."vmount16").
  const bool soldier = vehicle->type && vehicle->type->Type == VEH_TYPE_PERSON;
  const uint32_t p = vehicle->riderPosition;
  // A load on a carrier with a hoist hangs from its hook: the top of the load (its upper extent
  // over its origin) at the hook's point, level and turned as the carrier is. A vehicle at a
  // position for which the carrier's model lists a stowage point stands on that point, turned as
  // the carrier is drawn.
  double hook[3] = {0, 0, 0};
  const bool hanging = !soldier && p >= VEH_RIDER_DECK && mlHoistHookPoint(carrier->model, hook);
  OBJECT* const stowage =
      !soldier && p <= 15 && p < carrier->model->stowageCount ? carrier->model->stowage[p] : nullptr;
  char name[16] = {};
  if (soldier) {
    // Standing on the carrier, he is placed at his offset on it (after the carrier's own step).
    if (p == VEH_RIDER_STANDING) {
      fpFPSPlaceOnCarrier(carrier, vehicle);
      return 0;
    }
    if (p > 15) {
      vehicle->velocity[2] = -3000;
      return -99;
    }
  } else if (p >= VEH_RIDER_DECK) {
    const double* cv = carrier->velocity;
    if (cv[0] * cv[0] + cv[1] * cv[1] + cv[2] * cv[2] > 25.0) return -5;
    std::snprintf(name, sizeof name, "%s", "deck");
  } else if (p <= 15) {
    std::snprintf(name, sizeof name, "vmount%u", p + 1);
  } else {
    return -4;
  }
  // A soldier sits on the model's seat joint for his position.
  OBJECT* const seat = soldier && p < carrier->model->seatCount ? carrier->model->seats[p] : nullptr;
  if (soldier && !seat) return -4;
  OBJECT* mount = hanging ? carrier->model->root : stowage ? stowage : seat;
  if (!carrier->model->root || (!mount && (obFindSubObject(&mount, carrier->model->root, name) != 0 || !mount)))
    return -4;
  // 5-6. The mount's world point (the drawing frame runs from the world origin, vertical down).
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  const float* m = mount->matrix.e;
  double at[3] = {m[12] + (o ? o->x : 0), m[13] + (o ? o->y : 0), -(m[14] - (o ? o->z : 0))};
  if (hanging) {
    at[0] = hook[0];
    at[1] = hook[1];
    at[2] = hook[2] - vehicle->model->upperExtent;
  } else if (stowage || seat) {
    mlNodeWorldPoint(mount, at);
  }
  float angles[3] = {0, 0, 0};
  mathMatrixToEuler(angles, m, 0);
  const double pitch = angles[0], roll = angles[1], heading = angles[2];
  const bool air = carrier->type && carrier->type->Type == VEH_TYPE_AIR;
  double carrierDrawn[3];
  vehDrawnAttitudeOf(carrier, carrierDrawn);
  if (vehicle->ml) {
    // 7. The own rider moves with the mount.
    VEH_PHYS_MOTION mo{};
    vehPhysics().getMotion(vehicle->ml, &mo);
    // The physics operations take the turn the model is drawn with.
    if (hanging || stowage) {
      // The carrier's drawn turn (level when hanging).
      mo.attitude[0] = hanging ? 0 : carrierDrawn[0];
      mo.attitude[1] = hanging ? 0 : carrierDrawn[1];
      mo.attitude[2] = carrierDrawn[2];
    } else if (soldier && !air) {
      mo.attitude[0] = 0;
      mo.attitude[1] = 0;
      mo.attitude[2] = kPi - heading;
    } else if (soldier) {
      mo.attitude[0] = pitch;
      mo.attitude[1] = kPi - roll;
      mo.attitude[2] = -heading;
    } else {
      mo.attitude[0] = pitch;
      mo.attitude[1] = roll - kPi;
      mo.attitude[2] = heading;
    }
    // A hanging or stowed load is placed by its model's origin, the physics by its centre of mass.
    // A rider on a seat or a deck moves as the mount moved since the last placement (a vehicle
    // driving about a deck keeps its own way); the first placement on a mount puts it there.
    const bool fresh = vehicle->riderMountCarrier != vehicle->carrierId || vehicle->riderMountPosition != p;
    for (int i = 0; i < 3; ++i) {
      if (hanging || stowage)
        mo.position[i] = at[i] - mo.modelOffset[i];
      else if (fresh)
        mo.position[i] = at[i];
      else
        mo.position[i] += at[i] - vehicle->riderMountPoint[i];
      vehicle->riderMountPoint[i] = at[i];
    }
    vehicle->riderMountCarrier = vehicle->carrierId;
    vehicle->riderMountPosition = p;
    vehPhysics().setMotion(vehicle->ml, mo);
    return 0;
  }
  // 8. A remote rider is drawn at the mount; too far from its carrier it is hidden.
  for (int i = 0; i < 3; ++i) vehicle->position[i] = at[i];
  if (hanging || stowage) {
    vehicle->attitude[0] = hanging ? 0 : carrierDrawn[0];
    vehicle->attitude[1] = hanging ? 0 : carrierDrawn[1];
    vehicle->attitude[2] = carrierDrawn[2];
  } else if (!soldier) {
    vehicle->attitude[0] = kPi - roll;
    vehicle->attitude[1] = pitch;
    vehicle->attitude[2] = heading;
  }
  // A vehicle's record keeps the sent attitude, which its drawing turns back.
  if (!soldier) {
    vehSentAttitude(vehicle->attitude, vehicle->attitude);
  } else if (air) {
    vehicle->attitude[0] = kPi - roll;
    vehicle->attitude[1] = -pitch;
    vehicle->attitude[2] = heading;
  } else {
    vehicle->attitude[0] = 0;
    vehicle->attitude[1] = 0;
    vehicle->attitude[2] = kPi + heading;
  }
  // Farther from the carrier than its model reaches (a mount that moved away): hidden below.
  const float reach = carrier->model->hitRadius;
  const double dx = vehicle->position[0] - carrier->position[0], dy = vehicle->position[1] - carrier->position[1],
               dz = vehicle->position[2] - carrier->position[2];
  if (reach > 0 && dx * dx + dy * dy + dz * dz > double(reach) * reach) vehicle->position[2] = -3000;
  return 0;
}


void vehChatPrintf(int colour, const wchar_t* format, ...) {
  wchar_t line[4096];  // as long as a chat line may be
  va_list args;
  va_start(args, format);
  const int n = vswprintf(line, sizeof line / sizeof line[0], format, args);
  va_end(args);
  if (n >= 0) chatWideFull(line, uint32_t(colour));
}
