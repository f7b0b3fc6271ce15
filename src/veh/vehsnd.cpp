// Vehicle sounds: engine sounds and the dive siren of vehicles driven by other players (from the
// "sound" states of the type), the rolling and braking noise of ground vehicles, and turret noise.
// Every sound is an effect-system source attached to the vehicle's model.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fx/fx.h"
#include "ob/ob.h"
#include "veh/vehanim.h"
#include "veh/vehfx.h"
#include "veh/vehicle.h"
#include "veh/vehphys.h"
#include "veh/vehpriv.h"
#include "veh/vehtype.h"
#include "veh/vehmodeldata.h"
#include "ml/ml.h"

namespace {

// End callbacks: the handle word the sound was kept in becomes -1 (ended) or 0 (cleared).
void markEnded(void* data) {
  if (data) *static_cast<int32_t*>(data) = -1;
}
void markCleared(void* data) {
  if (data) *static_cast<int32_t*>(data) = 0;
}

double speedOf(const vehVehicle* v) { return vehGetSpeed(v); }

// Whether this client plays the vehicle's engine sounds: vehicles updated from the network, and
// the own vehicle when the player is not its driver.
bool networkDriven(const vehVehicle* v) { return !v->ml || vehPhysics().crewPosition(v->ml) >= 2; }

// The own ground vehicle or ship sounds its engine from its type too: its physics model drives
// the tracks, wheels or screws through a drive train, which has no engine sound of its own (the
// physics model sounds only an aircraft's engine), so without this its driver would hear only
// the rolling noise.
bool ownDriveTrain(const vehVehicle* v) {
  return v->ml && (v->type->Type == VEH_TYPE_GROUND || v->type->Type == VEH_TYPE_SEA);
}

// The first starts and pitch steps of engine sounds are logged, so a person (and a test) can tell
// the engines sound and follow the speed; a few lines a session, never one a frame.
void logEngine(const vehVehicle* v, const char* what, const char* name, float pitch) {
  static int logged = 0;
  if (logged >= 16) return;
  ++logged;
  std::printf("[vehsnd] vehicle %d's engine sound %s %s, pitch %.2f at %.1f m/s\n", int(v->id), name, what, pitch,
              speedOf(v));
  std::fflush(stdout);
}

OBJECT* effectRoot(const vehVehicle* v) {
  if (!v->model) return nullptr;
  return v->model->root;
}

// Stops a looping source at its next pass and clears the handle; its end no longer writes the
// handle (the record may serve another vehicle by then).
void endLoop(int32_t& handle) {
  if (handle > 0) {
    fxSoundSetCallbackData(handle, nullptr);
    fxSoundSetMaxPlayTime(handle, 1);
  }
  handle = 0;
}

// A looping 3-D sound attached to an object; the slot, or -1.
int startAttached(const char* name, OBJECT* object, const double at[3], int mode, int priority, float ref, float max,
                  float pitch, int32_t* handle, FXSOUNDCALLBACK onEnd, int positionMode = -103) {
  if (!name || !name[0]) return -1;
  const int slot = fxSoundAlloc();
  if (slot < 0) return -1;
  fxSoundSetName(slot, name);
  fxSoundSetPlayMode(slot, mode);
  fxSoundSetPitch(slot, pitch);
  fxSoundSetVolume(slot, 1.0f);
  fxSoundSetStartTime(slot, vehNow());
  fxSoundSetPriority(slot, priority);
  fxSoundSetPosition(slot, at[0], at[1], at[2]);
  fxSoundSetPositionMode(slot, positionMode);
  if (positionMode == -103 && object) fxSoundAttachObject(slot, object);
  fxSoundSetRefDistance(slot, ref);
  fxSoundSetMaxDistance(slot, max);
  fxSoundSetEndCallback(slot, onEnd);
  fxSoundSetCallbackData(slot, handle);
  fxSoundSetFlags(slot, 1);
  if (!fxSoundStart(slot)) return -1;
  return slot;
}

// The point of a DOF node's record in its node's frame (0 when it is no DOF).
bool dofPoint(const OBJECT* node, double out[3]) {
  out[0] = out[1] = out[2] = 0;
  if (!node || (node->flags & OBJECT_NOTOBJECT) != OBJECT_DOF || !node->dof) return false;
  const OBDOF* dof = static_cast<const OBDOF*>(node->dof);
  if (!dof->definition) return false;
  // The record's point follows its centre in the definition (x, y, z after the three limits).
  for (int i = 0; i < 3; ++i) out[i] = dof->definition->v[3 + i];
  return true;
}

void engineSound(vehVehicle* v, const VEHICLE_STATE& e, uint32_t value, uint32_t previous) {
  const vehType* t = v->type;
  const int engine = e.Param1;
  if (engine < 1 || engine > VEH_ANIM_ENGINES) return;
  int32_t* handles = v->anim.engineSound[engine - 1];
  if (v->ml) v->engineGain[0] = v->engineGain[1] = value == 1 ? 1.0f : 0.0f;
  if (value == 1) {
    double at[3] = {0, 0, 0};
    OBJECT* object = vehfxEngineObject(v, engine);
    if (object) dofPoint(object, at);
    const bool air = t->Type == VEH_TYPE_AIR;
    for (int k = 0; k < VEH_MAX_ENGINES && k < VEH_ANIM_SOUNDS; ++k) {
      if (!t->EngineSounds[k][0] || handles[k] > 0) continue;
      if (at[0] * at[0] + at[1] * at[1] + at[2] * at[2] <= 0.0001) break;
      handles[k] = startAttached(t->EngineSounds[k], effectRoot(v), at, v->ml ? 201 : 203, 3, air ? 100.0f : 25.0f,
                                 air ? 3218.0f : 1609.0f, 1.0f, &handles[k], markEnded);
      if (k == 0) logEngine(v, handles[k] > 0 ? "starts" : "does not start", t->EngineSounds[k], 1.0f);
    }
  } else if (previous != 0) {
    // A ship's smokestacks go out with its engine.
    if (t->Type == VEH_TYPE_SEA) vehStopShipEffects(v);
    for (int k = 0; k < VEH_ANIM_SOUNDS; ++k) endLoop(handles[k]);
  }
  if (value == 0 || handles[0] <= 0) return;
  const double speed = speedOf(v);
  v->anim.enginePitchStamp = vehNow();
  const float s0 = t->EngineSpeedStart[0], s1 = t->EngineSpeedEnd[0];
  float pitch = -1;
  if (speed < s0) {
    pitch = t->EnginePitchStart[0];
    fxSoundSetPitchClamped(handles[0], pitch);
  } else if (speed < s1 && s1 - s0 >= 0.0001f) {
    // Within the range the engine pitches as the rolling noise does.
    pitch = vehsndRollPitch(v);
    for (int k = 0; k < VEH_ANIM_SOUNDS; ++k)
      if (handles[k] > 0) fxSoundSetPitchClamped(handles[k], pitch);
  }
  // The own engine's pitch is logged at each tenth it passes.
  static float logged = 1.0f;
  if (v->ml && pitch >= 0 && std::fabs(pitch - logged) >= 0.1f) {
    logged = pitch;
    logEngine(v, "pitches", t->EngineSounds[0], pitch);
  }
}

void siren(vehVehicle* v, uint32_t value, uint32_t previous) {
  int32_t& handle = v->anim.sirenSound;
  if (value != 0 && previous == 0 && handle <= 0) {
    const double at[3] = {0, 0, 0};
    handle = startAttached(v->type->StukaSiren, effectRoot(v), at, 203, 3, 100.0f, 1609.0f, 1.0f, &handle, markEnded);
  } else if (value == 0 && previous != 0 && handle > 0) {
    endLoop(handle);
  }
}

// The rolling or braking sounds of a vehicle's effect slot.
int treadSounds(vehVehicle* v, int on, bool brake) {
  const vehType* t = v ? v->type : nullptr;
  VEH_FX_SLOT* slot = v ? vehfxSlot(v) : nullptr;
  if (!t || !slot) return 0;
  if (!(brake ? t->HasBrakeSound : t->HasTreadSound)) return 0;
  if (!brake && v->ml) {
    // The own vehicle starts rolling noise 3 s after its physics model started.
    const int32_t started = mlSpawnTime(v->ml);
    if (started == 0 || vehNow() - started < 3000) return 0;
  }
  int32_t* sounds = brake ? slot->brakeSound : slot->rollSound;
  if (!on) {
    for (int i = 0; i < VEH_FX_TREAD_POINTS; ++i) endLoop(sounds[i]);
    return 1;
  }
  for (int i = 0; i < VEH_FX_TREAD_POINTS; ++i) {
    if (sounds[i] > 0) {
      fxSoundSetPitchClamped(sounds[i], vehsndRollPitch(v));
      continue;
    }
    OBJECT* point = slot->treadDustObject[i];
    if (!point) continue;
    double at[3];
    if (!dofPoint(point, at)) break;
    at[2] = -at[2];
    // A remote vehicle's rolling sounds play in the second volume group.
    sounds[i] = startAttached(brake ? t->BrakeSound : t->RollSound, point, at, v->ml ? 201 : 203, 5, 10.0f, 100.0f, 1.0f, &sounds[i],
                              markCleared);
    // The sound follows the point from this frame on: a pose of the model that waits is taken now.
    if (sounds[i] > 0) obPoseTree(effectRoot(v));
  }
  return 1;
}

// How long a turret may stand still before its noise stops (ms). A turret follows its aim in
// steps: the own one moves only in the frames that ran a physics step; a remote one reaches each
// aim of its updates and waits for the next, and its aim comes in steps of 1/256 of a turn, so a
// turret that tracks a moving target slowly turns a step, waits, and turns again. Its noise goes
// on through such pauses (one turn is one sound, not one per step) and stops once the turret has
// been still for longer than the gap between two steps: half a second, or one and a half update
// gaps of a vehicle updated less often.
int32_t turretStillHold(const vehVehicle* v) {
  if (v->ml) return 250;
  constexpr int32_t kShortest = 500, kLongest = 1500;
  const int32_t gap = v->updateInterval + v->updateInterval / 2;
  return gap < kShortest ? kShortest : gap > kLongest ? kLongest : gap;
}

// Turret noise of a ground vehicle or ship: the network-driven turrets, and the local crew
// position's own turret.
void turretSounds(vehVehicle* v) {
  const vehType* t = v->type;
  VEH_FX_SLOT* slot = vehfxSlot(v);
  if (!slot || (t->Type != VEH_TYPE_GROUND && t->Type != VEH_TYPE_SEA)) return;
  const int crew = v->ml ? vehPhysics().crewPosition(v->ml) : -1;
  const int32_t now = vehNow(), hold = turretStillHold(v);
  for (int i = 0; i < VEH_MAX_POSITIONS; ++i) {
    const auto& names = t->TurretSounds[i];
    if (names.empty()) continue;
    int32_t* s = slot->turretSound[i];
    bool turning, elevating;
    int positionMode = -103;
    if (v->ml) {
      // The own vehicle: only the local crew position's turret sounds, from its commanded
      // movement this step (any change at all after a key step), listener-relative.
      if (i != crew) {
        for (int k = 0; k < 3; ++k) endLoop(s[k]);
        continue;
      }
      double traverse = 0, elevation = 0;
      int keyStep = 0;
      vehPhysics().turretMotion(v->ml, i, &traverse, &elevation, &keyStep);
      turning = std::fabs(traverse) > (keyStep ? 1e-10 : 0.0001);
      elevating = std::fabs(elevation) > (keyStep ? 1e-10 : 0.001);
      positionMode = -102;
    } else {
      turning = std::fabs(std::fabs(v->traverseTarget[i]) - std::fabs(v->traverse[i])) > 0.0001f;
      elevating = std::fabs(std::fabs(v->elevationTarget[i]) - std::fabs(v->elevation[i])) > 0.001f;
    }
    const bool own = v->ml != nullptr;
    auto name = [&](const char* key) -> std::string {
      auto it = names.find(key);
      if (it == names.end() || it->second.empty()) return std::string();
      if (!own && it->second.find("hand_turret_move") != std::string::npos) return std::string();
      return "sounds\\" + it->second;
    };
    const double at[3] = {0, 0, 0};
    OBJECT* root = effectRoot(v);
    int32_t* moved = slot->turretMoved[i];
    if (turning) moved[0] = now;
    if (elevating) moved[1] = now;
    if (turning) {
      const char* keys[2] = {"turrettraverse", "turretgeneral"};
      for (int k = 0; k < 2; ++k)
        if (s[k] <= 0) {
          const std::string n = name(keys[k]);
          if (!n.empty())
            s[k] = startAttached(n.c_str(), root, at, 201, 6, 10.0f, 100.0f, k == 0 ? 0.9f : 1.0f, &s[k], markCleared,
                                 positionMode);
        }
    } else if (now - moved[0] > hold) {
      for (int k = 0; k < 2; ++k)
        if (s[k] > 0) {
          fxSoundStop(s[k]);
          s[k] = 0;
        }
    }
    if (elevating) {
      if (s[2] <= 0) {
        const std::string n = name("turretelevate");
        if (!n.empty())
          s[2] = startAttached(n.c_str(), root, at, 201, 6, 10.0f, 100.0f, 1.0f, &s[2], markCleared, positionMode);
      }
    } else if (s[2] > 0 && now - moved[1] > hold) {
      fxSoundStop(s[2]);
      s[2] = 0;
    }
  }
}

}  // namespace

float vehsndRollPitch(const vehVehicle* v) {
  if (!v || !v->type) return 1.0f;
  const vehType* t = v->type;
  const float s0 = t->EngineSpeedStart[0], s1 = t->EngineSpeedEnd[0];
  if (s1 - s0 < 0.0001f) return 1.0f;
  return float(1.0 - (s1 - speedOf(v)) / (s1 - s0)) * (t->EnginePitchEnd[0] - t->EnginePitchStart[0]) +
         t->EnginePitchStart[0];
}

void vehsndRoll(vehVehicle* vehicle, int on) { treadSounds(vehicle, on, false); }

void vehsndBrake(vehVehicle* vehicle, int on) { treadSounds(vehicle, on, true); }

void vehsndStateHandler(vehVehicle* v, const VEHICLE_STATE& e, uint32_t value, uint32_t previous) {
  if (!v || !v->type) return;
  if (e.SubKind == VEH_SUB_ENGINESOUND && (networkDriven(v) || ownDriveTrain(v))) engineSound(v, e, value, previous);
  if (networkDriven(v)) {
    if (value != 0 && previous == 0 && (v->anim.stateFlags & VEH_ANIM_STATES_RUN)) v->anim.exhaustStart = vehNow();
    if (v->type->Type == VEH_TYPE_GROUND) {
      const double s = speedOf(v);
      treadSounds(v, s * s > 1.0, false);
    }
  }
  if (e.SubKind == VEH_SUB_DIVESIREN) siren(v, value, previous);
  turretSounds(v);
}

void vehsndStopAll(vehVehicle* v) {
  for (auto& engine : v->anim.engineSound)
    for (int32_t& h : engine) endLoop(h);
  endLoop(v->anim.sirenSound);
  if (VEH_FX_SLOT* slot = vehfxSlot(v)) {
    for (int i = 0; i < VEH_FX_TREAD_POINTS; ++i) {
      endLoop(slot->rollSound[i]);
      endLoop(slot->brakeSound[i]);
    }
    for (auto& turret : slot->turretSound)
      for (int32_t& h : turret) endLoop(h);
  }
}
