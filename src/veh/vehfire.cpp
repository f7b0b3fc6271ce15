// Weapon fire of vehicles seen from this client: the stations an update reported as fired run
// their weapons at their shot objects (so that rounds and tracers appear), start recoil, hide
// weapons dropped on their last shot, and play single-shot or looping fire sounds.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "app/core/cfg.h"
#include "app/core/localplayer.h"
#include "app/core/file.h"
#include "fx/fx.h"
#include "gr2/gr2anim.h"
#include "ob/ob.h"
#include "rn/rn.h"
#include "trn/trn.h"
#include "veh/vehanim.h"
#include "veh/vehicle.h"
#include "veh/vehphys.h"
#include "veh/vehpriv.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "veh/vehmodeldata.h"
#include "fp/fpsoldier.h"

namespace {

// Another player's rounds look for objects in the player's own vehicle's short candidate list and
// record hits on the player's own vehicle alone (its owner's client judges the rest); a soldier's
// rounds also take their ammunition from the weapon his model holds.
constexpr uint32_t kRemoteRoundFlags = WEAP_ROUND_SMALL_CANDIDATES | WEAP_ROUND_ONLY_OWN_RECORDED;
constexpr uint32_t kRemoteSoldierRoundFlags = kRemoteRoundFlags | WEAP_ROUND_REMOTE_SOLDIER;

float refDistance(int category) {
  if (category == VEH_TYPE_PERSON) return 25.0f;
  if (category >= VEH_TYPE_AIR && category <= VEH_TYPE_SEA) return 50.0f;
  return 0.0f;
}

int startSound(const char* name, OBJECT* object, const double at[3], int mode, int category) {
  if (!name || !name[0]) return -1;
  const int slot = fxSoundAlloc();
  if (slot < 0) return -1;
  fxSoundSetName(slot, name);
  fxSoundSetPriority(slot, 3);
  fxSoundSetPitch(slot, 1.0f);
  fxSoundSetVolume(slot, 1.0f);
  fxSoundSetPlayMode(slot, mode);
  fxSoundSetPosition(slot, at[0], at[1], at[2]);
  fxSoundSetPositionMode(slot, -103);
  if (object) fxSoundAttachObject(slot, object);
  fxSoundSetFlags(slot, 1);
  fxSoundSetMaxDistance(slot, 1609.0f);
  if (const float ref = refDistance(category)) fxSoundSetRefDistance(slot, ref);
  return fxSoundStart(slot) ? slot : -1;
}

OBJECT* shotObject(const vehVehicle* v, int station, int slot) {
  if (!v->model || !v->model->root) return nullptr;
  const VEHICLE_LOADOUT& l = v->type->Loadouts[v->loadout >= 0 && v->loadout < VEH_MAX_LOADOUTS ? v->loadout : 0];
  OBJECT* mount = nullptr;
  if (!l.MountObject[station][0] || obFindSubObject(&mount, v->model->root, l.MountObject[station]) != 0 || !mount)
    return nullptr;
  OBJECT* pair = nullptr;
  OBJECT* shot = nullptr;
  obFindDofPair(&pair, mount, 132, slot);
  if (pair) obFindDof(&shot, pair, 133);
  return shot;
}

}  // namespace

// The depth of a world point in the camera's view (metres along the view direction).
double vehCameraDepth(const double position[3]) {
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  const double d[3] = {position[0] - (o ? o->x : 0) + rnCamera.position[0],
                       position[1] - (o ? o->y : 0) + rnCamera.position[1],
                       (o ? o->z : 0) - position[2] + rnCamera.position[2]};
  const float* f = rnCamera.axes[2];
  return d[0] * f[0] + d[1] * f[1] + d[2] * f[2];
}

int vehPlayDistantFireSound(const char* name, OBJECT* object, const double position[3], int category) {
  if (!name || !name[0]) return -1;
  std::string file = name;
  std::string distant;
  const size_t wav = file.find(".wav");
  if (wav != std::string::npos) {
    distant = file.substr(0, wav) + "_distant.wav" + file.substr(wav + 4);
    if (!fileExists(distant.c_str())) distant.clear();
  }
  if (!distant.empty()) {
    // Depth from the camera: beyond a mile nothing is heard; beyond a quarter mile the distant
    // sound plays.
    const double depth = vehCameraDepth(position);
    if (depth > 1609.0) return -1;
    if (depth > 402.25) {
      const int slot = startSound(distant.c_str(), object, position, 202, category);
      if (slot > 0) fxSoundSetRefDistance(slot, 150.0f);
      return slot;
    }
  }
  return startSound(name, object, position, 202, category);
}

namespace {

// A soldier's fire: his current weapon slot's weapon runs at his model's fire point while he
// fires, throws its shell, and plays its single shot or keeps its loop going.
void soldierFire(vehVehicle* v) {
  VEH_FIRE_LOOPS& loops = v->fireLoops;
  const int32_t now = vehNow();
  const double dt = loops.lastFire ? (now - loops.lastFire) / 1000.0 : 0.0;
  loops.lastFire = now;
  OBJECT* model = v->model->root;
  int slot = -1;
  if (!gr2AnimGetSlot(model, &slot) || slot < 0 || slot >= VEH_MAX_GUNS) return;
  const VEHICLE_LOADOUT& loadout = v->type->Loadouts[v->loadout >= 0 && v->loadout < VEH_MAX_LOADOUTS ? v->loadout : 0];
  auto stopLoop = [&](int s) {
    const int sound = loadout.MountSound[s];
    if (!loops.active[s] || sound < 1 || sound > VEH_MAX_LOADOUT_SOUNDS) return;
    loops.active[s] = 0;
    if (--loops.count[sound] <= 0) {
      loops.count[sound] = 0;
      if (loops.handle[sound] > 0) fxSoundSetMaxPlayTime(loops.handle[sound], 1);
      loops.handle[sound] = 0;
    }
  };
  if (slot != loops.soldierSlot) {
    stopLoop(loops.soldierSlot);
    loops.soldierSlot = slot;
  }
  weapWeapon& w = v->weapons[slot][0];
  const bool single = w.type && w.type->FireType == 1;
  float point[16];
  if (v->stationFired[slot] != 1 || !w.type || !gr2AnimGetFirepoint(model, point)) {
    if (!single) stopLoop(slot);
    return;
  }
  // A shot held back while his weapon comes up waits until it is up.
  if (loops.shotPending) {
    if (!gr2AnimIsFireSnapReady(v)) return;
    loops.shotPending = 0;
    static bool heldLogged = false;
    if (!heldLogged) {
      heldLogged = true;
      std::printf("[vehfire] soldier %d raised his weapon: his held shot shows now\n", int(v->id));
    }
  }
  // The fire point is in his model's frame: his body places it, with the height axis mirrored
  // as his figure is drawn.
  float body[16], muzzle[16];
  std::memcpy(body, model->matrix.e, sizeof body);
  for (int j = 8; j < 12; ++j) body[j] = -body[j];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += point[i * 4 + k] * body[k * 4 + j];
      muzzle[i * 4 + j] = sum;
    }
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  const WorldPosition_m pos{muzzle[12] + (o ? o->x : 0), muzzle[13] + (o ? o->y : 0), (o ? o->z : 0) - muzzle[14]};
  double velocity[3] = {v->velocity[0], v->velocity[1], v->velocity[2]};
  double force[3] = {0, 0, 0}, next = 0;
  weapWeaponUpdate(force, &w, &pos, velocity, muzzle, dt, now / 1000.0, 0, 1, kRemoteSoldierRoundFlags, model, &pos,
                   &next, v);
  if (!(force[0] * force[0] > 1e-5 || force[1] * force[1] > 1e-5 || force[2] * force[2] > 1e-5)) return;
  static bool logged = false;
  const float* feet = model->matrix.e;
  // Render heights point down: the point's height over his feet is his z less the point's.
  const float height = feet[14] - muzzle[14], out = std::hypot(muzzle[12] - feet[12], muzzle[13] - feet[13]);
  // A soldier not yet drawn has no posed weapon, whose fire point is then his own origin: the line
  // tells the first shot from a posed weapon.
  if (!logged && (std::fabs(height) > 0.01f || out > 0.01f)) {
    logged = true;
    std::printf("[vehfire] soldier %d fired from his weapon's fire point, %.2f m above his feet and %.2f m out\n",
                int(v->id), height, out);
  }
  fpFPSEjectShell(model, muzzle, 0);
  const int sound = loadout.MountSound[slot];
  if (sound < 1 || sound > VEH_MAX_LOADOUT_SOUNDS) return;
  const char* name = v->type->LoadoutSounds[sound - 1];
  const double at[3] = {pos.x, pos.y, pos.z};
  if (single) {
    startSound(name, model, at, 202, VEH_TYPE_PERSON);
  } else if (!loops.active[slot]) {
    if (loops.count[sound] == 0 || loops.handle[sound] <= 0)
      loops.handle[sound] = startSound(name, model, at, 203, VEH_TYPE_PERSON);
    ++loops.count[sound];
    loops.active[slot] = 1;
  }
}

// The first shot of each remote vehicle is logged, so a person can tell other players' rounds
// fly here: from where, which way, and where the player's own vehicle stands from there.
void logRemoteShot(const vehVehicle* v, int station, const OBJECT* shot, const double point[3]) {
  static std::set<int32_t> logged;
  if (!logged.insert(v->id).second) return;
  float frame[16];
  WorldPosition_m at{};
  vehShotFrame(shot, &at, frame);
  // The bore runs along the shot object's y axis; drawing z is world height negated.
  const double bearing = std::atan2(double(frame[4]), double(frame[5])) * 180.0 / M_PI;
  std::printf("[vehUpdateWeaponFire] vehicle %d (%s) fires station %d: a %s round flies from %.1f %.1f %.1f on "
              "bearing %.0f deg", int(v->id), v->type->Id, station + 1, v->weapons[station][0].type->Name,
              point[0], point[1], point[2], bearing);
  if (const vehVehicle* own = localPlayer().vehicle) {
    const double dx = own->position[0] - point[0], dy = own->position[1] - point[1];
    std::printf("; the player's vehicle %.0f m off on bearing %.0f deg", std::hypot(dx, dy),
                std::atan2(dx, dy) * 180.0 / M_PI);
  }
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

void vehShotFrame(const OBJECT* shot, WorldPosition_m* position, float frame[16]) {
  const float scale = engConfig.worldScale > 0 ? engConfig.worldScale : 1.0f;
  float p[3];
  obJointFrame(shot, scale, p, frame);
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  *position = {p[0] / scale + (o ? o->x : 0), p[1] / scale + (o ? o->y : 0), (o ? o->z : 0) - p[2] / scale};
}

int vehUpdateWeaponFire(vehVehicle* v) {
  if (!v || !v->type) return 0;
  if (v->type->Type == VEH_TYPE_PERSON) {
    if (v->model && v->model->root && localPlayer().vehicle) soldierFire(v);
    return 0;
  }
  VEH_FIRE_LOOPS& loops = v->fireLoops;
  const int32_t now = vehNow();
  // Most steps nothing fires and no loop plays: no station has anything to do.
  static const decltype(v->stationFired) kNoneFired = {};
  static const decltype(loops.active) kNoneActive = {};
  if (!std::memcmp(v->stationFired, kNoneFired, sizeof kNoneFired) &&
      !std::memcmp(loops.active, kNoneActive, sizeof kNoneActive)) {
    std::memset(v->stationShotWaiting, 0, sizeof v->stationShotWaiting);
    loops.lastFire = now;
    return 0;
  }
  const double dt = loops.lastFire ? (now - loops.lastFire) / 1000.0 : 0.0;
  const int l = v->loadout >= 0 && v->loadout < VEH_MAX_LOADOUTS ? v->loadout : 0;
  const VEHICLE_LOADOUT& loadout = v->type->Loadouts[l];
  const bool own = v->ml && vehPhysics().crewPosition(v->ml) <= 1;
  const int category = v->type->Type;
  // Another player's gun fires where his last update laid it: while its rounds leave, the model
  // stands where the update puts the vehicle now, turned as the update turned it, its turrets at
  // the aims the firing update snapped them to. The drawn pose may still be blending towards that
  // (by a long way after a sharp turn on a slow machine); it is put back once the rounds are out.
  bool laid = false;
  for (int s = 0; !own && v->model && v->model->root && s < VEH_MAX_GUNS; ++s)
    laid = laid || v->stationFired[s] == 1;
  if (laid) {
    vehanimDriveDofs(v, v->model->root);
    vehPlaceModelAt(v, v->target, v->targetAttitude);
  }
  for (int s = 0; s < VEH_MAX_GUNS; ++s) {
    const weaponType* first = v->weapons[s][0].type;
    const bool single = first && first->FireType == 1;
    const int sound = loadout.MountSound[s];
    if (v->stationFired[s] == 1) {
      bool fired = false;
      OBJECT* at = nullptr;
      double point[3] = {0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        weapWeapon& w = v->weapons[s][k];
        OBJECT* shot = w.type ? shotObject(v, s, k) : nullptr;
        if (!shot) continue;
        float m[16];
        WorldPosition_m pos{};
        vehShotFrame(shot, &pos, m);
        double velocity[3] = {v->velocity[0], v->velocity[1], v->velocity[2]};
        if (own) {
          VEH_PHYS_MOTION mo{};
          vehPhysics().getMotion(v->ml, &mo);
          std::memcpy(velocity, mo.velocity, sizeof velocity);
        }
        double force[3] = {0, 0, 0}, next = 0;
        weapWeaponUpdate(force, &w, &pos, velocity, m, dt, now / 1000.0, own ? 1 : 0, own ? 0 : 1,
                         own ? 0u : kRemoteRoundFlags, shot, &pos, &next, v);
        if (w.type->HideOnLastDrop == 1) {
          v->weaponFired[s * 4 + k] = 1;
          vehHideWeaponModel(v, s, k);
        }
        if (force[0] * force[0] > 1e-5 || force[1] * force[1] > 1e-5 || force[2] * force[2] > 1e-5) {
          fired = true;
          at = shot;
          point[0] = pos.x;
          point[1] = pos.y;
          point[2] = pos.z;
        }
      }
      if (!fired) continue;
      if (!own) logRemoteShot(v, s, at, point);
      const char* name = sound >= 1 && sound <= VEH_MAX_LOADOUT_SOUNDS ? v->type->LoadoutSounds[sound - 1] : "";
      if (single) {
        if (own)
          startSound(name, at, point, 200, category);
        else
          vehPlayDistantFireSound(name, at, point, category);
      } else if (sound >= 1 && sound <= VEH_MAX_LOADOUT_SOUNDS && !loops.active[s]) {
        if (loops.count[sound] == 0 || loops.handle[sound] <= 0)
          loops.handle[sound] = startSound(name, at, point, own ? 201 : 203, category);
        ++loops.count[sound];
        loops.active[s] = 1;
      }
      vehRecordMountFire(v, l + 1, s + 1, now, 0);
    } else if (loops.active[s] && !single && sound >= 1 && sound <= VEH_MAX_LOADOUT_SOUNDS) {
      loops.active[s] = 0;
      if (--loops.count[sound] <= 0) {
        loops.count[sound] = 0;
        if (loops.handle[sound] > 0) fxSoundSetMaxPlayTime(loops.handle[sound], 1);
        loops.handle[sound] = 0;
      }
    }
  }
  if (laid) vehPlaceModel(v);
  std::memset(v->stationShotWaiting, 0, sizeof v->stationShotWaiting);
  loops.lastFire = now;
  return 0;
}

int vehRecordMountFire(vehVehicle* v, int configuration, int mount, int32_t timeMs, int weapon) {
  if (!v || !v->type || configuration < 1 || configuration > VEH_MAX_LOADOUTS || mount < 1 || mount > VEH_MAX_MOUNTS)
    return 1;
  const VEHICLE_LOADOUT& loadout = v->type->Loadouts[configuration - 1];
  const int r = loadout.RecoilNum[mount - 1];
  if (r < 1 || r > VEH_MAX_GUNS) return 1;
  v->anim.recoilStart[r - 1] = timeMs ? timeMs : 1;  // 0 is a slot at rest
  v->anim.recoilTau[r - 1] = loadout.RecoilTime[mount - 1];
  v->anim.recoilWeapon[r - 1] = weapon;
  return 0;
}

void vehFireForget(vehVehicle* v) {
  if (!v) return;
  for (int32_t& h : v->fireLoops.handle)
    if (h > 0) fxSoundSetMaxPlayTime(h, 1);
  std::memset(&v->fireLoops, 0, sizeof v->fireLoops);
}
