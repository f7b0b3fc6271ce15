// Vehicle effects: exhaust, leaks, fires, wing-tip vortices, tread dust, tank fires, hulk smoke,
// the dust of a firing ground vehicle and the sinking of hulks. Every vehicle of a drawn category
// owns one slot of a fixed pool for the effect handles that do not live in its record.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "base/fastroot.h"
#include "base/poison.h"
#include "app/core/mathutil.h"
#include "fx/fx.h"
#include "fx/fxeffobj.h"
#include "fx/fxpart.h"
#include "fx/fxquad.h"
#include "ob/ob.h"
#include "veh/vehanim.h"
#include "veh/vehfx.h"
#include "veh/vehicle.h"
#include "veh/vehpriv.h"
#include "veh/vehtype.h"
#include "veh/vehmodeldata.h"

namespace {

VEH_FX_SLOT gSlots[VEH_FX_SLOTS];
// Free and busy lists: free records are taken from the front and given back at the end; busy
// records are added at the head, so the tail is the oldest.
VEH_FX_SLOT* gFreeHead = nullptr;
VEH_FX_SLOT* gFreeTail = nullptr;
VEH_FX_SLOT* gBusyHead = nullptr;
VEH_FX_SLOT* gBusyTail = nullptr;
bool gReady = false;
std::set<int> gSinking;
std::set<std::string> gMissingReported;

void unlink(VEH_FX_SLOT* s, VEH_FX_SLOT*& head, VEH_FX_SLOT*& tail) {
  if (s->prev) s->prev->next = s->next; else head = s->next;
  if (s->next) s->next->prev = s->prev; else tail = s->prev;
  s->next = s->prev = nullptr;
}

void pushHead(VEH_FX_SLOT* s, VEH_FX_SLOT*& head, VEH_FX_SLOT*& tail) {
  s->prev = nullptr;
  s->next = head;
  if (head) head->prev = s; else tail = s;
  head = s;
}

void pushTail(VEH_FX_SLOT* s, VEH_FX_SLOT*& head, VEH_FX_SLOT*& tail) {
  s->next = nullptr;
  s->prev = tail;
  if (tail) tail->next = s; else head = s;
  tail = s;
}

void clearSlot(VEH_FX_SLOT* s) {
  const int32_t index = s->index;
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  s->index = index;
}

void kill(int32_t& handle) {
  if (handle > 0) fxKillEffect(handle);
  handle = 0;
}

OBJECT* effectRoot(const vehVehicle* v) { return v->model ? v->model->root : nullptr; }

OBJECT* findObject(const vehVehicle* v, const char* name) {
  OBJECT* root = effectRoot(v);
  OBJECT* found = nullptr;
  if (!root || !name || !name[0] || obFindSubObject(&found, root, name) != 0) return nullptr;
  return found;
}

bool hasAttachment(const OBJECT* o) { return o && (o->flags & OBJECT_NOTOBJECT) == OBJECT_DOF && o->dof; }

// An effect on a node of the model below `root`; the model's pose, if it waits, is brought up to
// date first: the effect starts where the node stands now.
int32_t start(OBJECT* root, const char* name, OBJECT* object, float dz = 0.0f) {
  obPoseTree(root);
  const piVECTOR direction{0.0f, 0.0f, dz};
  return fxSpawnEffectOnObject(name, object, &direction, 0);
}

// A state names an object the type's model lacks: said once per type and object, then the effect
// is left out (the vehicle runs on without it).
OBJECT* stateObject(const vehVehicle* v, const VEHICLE_STATE& e, const char* what) {
  OBJECT* o = findObject(v, e.Name2);
  if (!o && v->model) {
    const std::string key = std::string(v->type->Id) + "/" + e.Name2;
    if (gMissingReported.insert(key).second)
      std::printf("State %s, %s, unable to find dof %s, Vehicle type = %s\n", e.Name, what, e.Name2, v->type->Id);
  }
  return o;
}

void exhaustUpdate(vehVehicle* v, VEH_FX_SLOT* s, int e) {
  for (int side = 0; side < 2; ++side) {
    OBJECT* o = s->exhaustObject[e][side];
    if (s->exhaustOn[e]) {
      if (s->exhaustFx[e][side] <= 0 && hasAttachment(o)) s->exhaustFx[e][side] = start(effectRoot(v), "exhaust", o, -1.0f);
    } else {
      const bool was = s->exhaustFx[e][side] > 0;
      kill(s->exhaustFx[e][side]);
      if (was && s->kind == VEH_TYPE_SEA && s->stackFx[e][side] <= 0 && o) {
        static const WEAPON_SPEC riverine = weapSpecFromClassName("riverine");
        const bool small = v->type->WeaponSpec.wClass == riverine.wClass;
        s->stackFx[e][side] = start(effectRoot(v), small ? "smokestacksmall" : "smokestacklarge", o);
      }
    }
  }
}

// The attachment point of a DOF node in its own frame: the joint's origin, and the direction of
// its first axis.
bool attachmentPoint(const OBJECT* o, FXATTACHPOINT* out) {
  if (!hasAttachment(o)) return false;
  const OBDOF* dof = static_cast<const OBDOF*>(o->dof);
  if (!dof->definition) return false;
  const float* d = dof->definition->v;
  float axis[3] = {d[3] - d[0], d[4] - d[1], d[5] - d[2]};
  const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  for (int k = 0; k < 3; ++k) {
    out->origin[k] = d[k];
    out->direction[k] = length > 1e-6f ? axis[k] / length : (k == 1 ? -1.0f : 0.0f);
  }
  return true;
}

// Ends the effect of a tread-dust point: a ship's wake object (and its screw trails), else the
// dust effect.
void endTread(VEH_FX_SLOT* s, int i) {
  if (s->kind == VEH_TYPE_SEA) {
    if (s->treadDustFx[i] > 0) fxObjFree(s->treadDustFx[i]);
    s->treadDustFx[i] = 0;
    for (int32_t& fx : s->trailFx) {
      kill(fx);
      fx = -1;
    }
    return;
  }
  kill(s->treadDustFx[i]);
}

// A ship's wake: a persistent effect object on the point that emits the wake's quads.
int32_t startWake(vehVehicle* v, VEH_FX_SLOT* s, int i, OBJECT* o) {
  obPoseTree(effectRoot(v));  // the wake starts where the point stands now
  const int w = fxObjAlloc();
  if (w <= 0) return -1;
  if (!attachmentPoint(o, &s->wakePoint[i])) {
    fxObjFree(w);
    return -1;
  }
  fxObjSetType(w, 1);
  fxObjSetFlags(w, 2);
  fxObjSetOwnerVehicle(w, v);
  // The point's node is a bare joint, which the effect objects do not follow: the emitter finds it
  // through its owner's slot by the point's number.
  fxObjSetCompletionData(w, i);
  fxObjSetAttachPoint(w, &s->wakePoint[i]);
  fxObjSetAlphaKeys(w, 0.25f, 0.2f, 0.1f, 0.0f);
  fxObjSetSizeKeys(w, 0.4f, 0.4f, 1.0f, 2.0f);
  fxObjSetEmitSpacing(w, 0.5f);
  fxObjSetColor(w, 0.73725f, 0.7333f, 0.74118f);
  fxObjSetFrameCallback(w, vehfxWakeEmit);
  if (!fxObjStart(w)) {
    fxObjFree(w);
    return -1;
  }
  // The last emission starts at the point itself.
  if (FXOBJECT* wake = fxObjGet(w)) wake->groundPoint = fxObjectPointToWorld(o, s->wakePoint[i].origin);
  return w;
}

void treadUpdate(vehVehicle* v, VEH_FX_SLOT* s, int i) {
  OBJECT* o = s->treadDustObject[i];
  if (!s->treadDustOn[i]) {
    endTread(s, i);
    return;
  }
  if (s->treadDustFx[i] > 0 || !hasAttachment(o)) return;
  if (s->kind != VEH_TYPE_SEA) {
    s->treadDustFx[i] = start(effectRoot(v), "treaddust", o);
    return;
  }
  // Ships leave a wake, and the first two points the trails of the screws.
  s->treadDustFx[i] = startWake(v, s, i, o);
  if (i < 2) {
    OBJECT* screw = findObject(v, i == 0 ? "lscrew" : "rscrew");
    s->trailFx[i] = screw ? start(effectRoot(v), "boattrail", screw) : -1;
  }
}

// One smokestate entry of the state pass (engines and emitters 1..8; out of range is ignored).
void smokeState(vehVehicle* v, VEH_FX_SLOT* s, const VEHICLE_STATE& e, uint32_t value, uint32_t previous) {
  const int a = e.Param1 - 1, b = e.Param2;
  const bool engineOk = a >= 0 && a < VEH_FX_ENGINES;
  const int32_t now = vehNow();
  switch (e.SubKind) {
    case VEH_SUB_EXHAUST: {
      if (!engineOk) return;
      OBJECT*(&objects)[2] = s->exhaustObject[a];
      if (!objects[0]) objects[0] = findObject(v, e.Name2);
      else if (!objects[1]) objects[1] = findObject(v, e.Name2);
      if (!objects[0] || !objects[1]) return;
      const uint8_t before = s->exhaustOn[a];
      VEH_ANIM& anim = v->anim;
      if (anim.exhaustStart != 0 && now - anim.exhaustStart > 2000) {
        s->exhaustOn[a] = 0;
        bool any = false;
        for (uint8_t on : s->exhaustOn) any = any || on;
        if (!any) anim.exhaustStart = 0;
      } else if (anim.exhaustStart != 0) {
        s->exhaustOn[a] = 1;
      } else if ((value != 0) != (before != 0)) {
        s->exhaustOn[a] = value != 0;
      }
      if (s->exhaustOn[a] != before) exhaustUpdate(v, s, a);
      return;
    }
    case VEH_SUB_OILLEAK:
      if (!engineOk) return;
      if (!s->oilLeakObject[a]) s->oilLeakObject[a] = stateObject(v, e, "oil leak smoke");
      s->oilLeakOn[a] = value != 0;
      return;
    case VEH_SUB_FUELLEAK:
      if (!engineOk) return;
      if (!s->fuelLeakObject[a]) s->fuelLeakObject[a] = stateObject(v, e, "fuel leak smoke");
      s->fuelLeakOn[a] = value != 0;
      return;
    case VEH_SUB_GLYCOLLEAK:
      if (!engineOk || b < 1 || b > 4) return;
      if (!s->glycolObject[a][b - 1]) s->glycolObject[a][b - 1] = stateObject(v, e, "glycol leak smoke");
      s->glycolOn[a][b - 1] = value != 0;
      return;
    case VEH_SUB_ENGINEFIRE:
      if (!engineOk) return;
      if (!s->engineObject[a]) s->engineObject[a] = stateObject(v, e, "engine fire smoke");
      s->engineFireOn[a] = value != 0;
      return;
    case VEH_SUB_FUELFIRE:
      if (!engineOk) return;
      if (!s->fuelFireObject[a]) s->fuelFireObject[a] = stateObject(v, e, "fuel fire emitter smoke");
      s->fuelFireOn[a] = value != 0;
      return;
    case VEH_SUB_WINGVORTEX:
      if (a < 0 || a > 1) return;
      if (!s->vortexObject[a]) s->vortexObject[a] = stateObject(v, e, "wingtip vortex smoke");
      if ((value != 0) != (s->vortexOn[a] != 0)) {
        s->vortexOn[a] = value != 0;
        if (!s->vortexOn[a]) kill(s->vortexFx[a]);
        else if (s->vortexFx[a] <= 0 && hasAttachment(s->vortexObject[a])) s->vortexFx[a] = start(effectRoot(v), "wingvortex", s->vortexObject[a]);
      }
      return;
    case VEH_SUB_TANKFIRE:
      if (value == 1 && !(v->anim.stateFlags & VEH_ANIM_TANKFIRE)) {
        v->anim.stateFlags |= VEH_ANIM_TANKFIRE;
        v->anim.tankFireStart = now;
        s->tankFireValue = e.Param1;
        for (int i = 0; i < 8; ++i) {
          char name[24];
          std::snprintf(name, sizeof name, "tfire%d", i + 1);
          s->tankFireObject[i] = findObject(v, name);
        }
      }
      return;
    case VEH_SUB_TREADDUST:
      if (!engineOk) return;
      if (!s->treadDustObject[a]) s->treadDustObject[a] = findObject(v, e.Name2);
      if (s->treadDustObject[a] && (value != 0) != (s->treadDustOn[a] != 0)) {
        s->treadDustOn[a] = value != 0;
        treadUpdate(v, s, a);
      }
      return;
    default:
      (void)previous;
      return;
  }
}

// A continuous damage effect: started when its flag is set (a failed start is not retried until
// the flag clears), killed when it clears.
void damageEffect(bool on, int32_t& handle, const char* name, OBJECT* object, OBJECT* root) {
  if (!on) {
    kill(handle);
    return;
  }
  if (handle != 0) return;
  OBJECT* at = object && (object->flags & OBJECT_NOTOBJECT) == OBJECT_DOF ? object : root;
  const int32_t id = at ? start(root, name, at) : 0;
  handle = id > 0 ? id : -1;
}

void burnSoundEnded(void* data) {
  if (data) *static_cast<int32_t*>(data) = 0;
}

void damageStep(vehVehicle* v, VEH_FX_SLOT* s) {
  OBJECT* root = effectRoot(v);
  // 1. A hulk only smokes.
  if (v->relations & VEH_REL_HULK) {
    if (s->hullFx <= 0) {
      OBJECT* fire = findObject(v, "hfire1");
      if (fire) s->hullFx = start(effectRoot(v), "hulksmoke", fire, -1.0f);
    }
    return;
  }
  // 2. Tank fire and its burning sound.
  if ((v->anim.stateFlags & VEH_ANIM_TANKFIRE) && !(v->anim.stateFlags & VEH_ANIM_TURRET_DESTROYED)) {
    for (int i = 0; i < 8; ++i)
      if (s->tankFireFx[i] <= 0 && hasAttachment(s->tankFireObject[i]))
        s->tankFireFx[i] = start(effectRoot(v), "tankfire", s->tankFireObject[i], -1.0f);
    if (s->burnSound <= 0 && s->tankFireFx[0] > 0) {
      const int slot = fxSoundAlloc();
      if (slot > 0) {
        fxSoundSetName(slot, "sounds//tank_burn.wav");
        fxSoundSetPlayMode(slot, 201);
        fxSoundSetPitch(slot, 1.0f);
        fxSoundSetVolume(slot, 1.0f);
        fxSoundSetStartTime(slot, vehNow());
        fxSoundSetPositionMode(slot, -103);
        fxSoundAttachObject(slot, s->tankFireObject[0]);
        fxSoundSetPriority(slot, 5);
        fxSoundSetRefDistance(slot, 10.0f);
        fxSoundSetMaxDistance(slot, 100.0f);
        fxSoundSetEndCallback(slot, burnSoundEnded);
        fxSoundSetCallbackData(slot, &s->burnSound);
        s->burnSound = fxSoundStart(slot) ? slot : 0;
      }
    }
  } else {
    for (int32_t& fx : s->tankFireFx) kill(fx);
    if (s->burnSound > 0) {
      fxSoundSetCallbackData(s->burnSound, nullptr);
      fxSoundStop(s->burnSound);
    }
    s->burnSound = 0;
  }
  // 3. Engines: fire smoke, leaks; fuel fires.
  const bool ship = s->kind == VEH_TYPE_SEA;
  for (int e = 0; e < VEH_FX_ENGINES; ++e) {
    damageEffect(s->engineFireOn[e], s->oilSmokeFx[e], "oilsmoke", s->engineObject[e], root);
    damageEffect(s->oilLeakOn[e], s->oilLeakFx[e], "oilleak", s->oilLeakObject[e], root);
    for (int k = 0; k < 4; ++k) damageEffect(s->glycolOn[e][k], s->glycolFx[e][k], "glycolleak", s->glycolObject[e][k], root);
    damageEffect(s->fuelLeakOn[e], s->fuelLeakFx[e], "fuelleak", s->fuelLeakObject[e], root);
    damageEffect(s->fuelFireOn[e], s->fuelFireFx[e], ship ? "shipfuelfire" : "fuelfire", s->fuelFireObject[e], root);
    damageEffect(s->fuelFireOn[e], s->fuelSmokeFx[e], ship ? "shipfuelsmoke" : "fuelsmoke", s->fuelFireObject[e], root);
    s->fuelFireMark[e] = s->fuelFireOn[e] ? -1 : 0;
    if (e == 0) vehCrashStep(v);
    if (s->kind == VEH_TYPE_AIR) {
      if (!s->fuelFireOn[e]) kill(s->sparksFx[e]);
      else if (s->sparksFx[e] <= 0 && hasAttachment(s->fuelFireObject[e])) s->sparksFx[e] = start(effectRoot(v), "fuelsparks", s->fuelFireObject[e], 1.0f);
    }
  }
}

// One white quad of a ship's wake: its flags, height above the point, size, alpha and size keys,
// and the times of its last three keys after now.
struct WakeQuad {
  uint32_t flags;
  double above;
  float size;
  float alpha[4];
  float sizes[4];
  float times[3];
};

void emitWakeQuad(const WakeQuad& k, const FLOAT64VECTOR& at, const float velocity[3]) {
  const int q = fxQuadAlloc();
  if (q <= 0) return;
  const float now = float(vehNow());
  fxQuadSetFlags(q, k.flags);
  fxQuadSetPosition(q, at.x, at.y, at.z + k.above);
  fxQuadSetVelocity(q, velocity[0], velocity[1], velocity[2]);
  fxQuadSetDrag(q, 4.0f);
  fxQuadSetAtlasIndex(q, 21);
  fxQuadSetSize(q, k.size);
  fxQuadSetExtent(q, 1.0f);
  fxQuadSetAlphaKeys(q, k.alpha[0], k.alpha[1], k.alpha[2], k.alpha[3]);
  fxQuadSetSizeKeys(q, k.sizes[0], k.sizes[1], k.sizes[2], k.sizes[3]);
  fxQuadSetColor(q, 1, 1, 1);
  fxQuadSetColorKey1(q, 1, 1, 1);
  fxQuadSetColorKey2(q, 1, 1, 1);
  fxQuadSetColorKey3(q, 1, 1, 1);
  fxQuadSetKeyTime0(q, now);
  fxQuadSetKeyTime1(q, now + k.times[0]);
  fxQuadSetKeyTime2(q, now + k.times[1]);
  fxQuadSetKeyTime3(q, now + k.times[2]);
  fxQuadStart(q);
}

void killAll(VEH_FX_SLOT* s) {
  kill(s->hullFx);
  for (int32_t& fx : s->tankFireFx) kill(fx);
  for (int e = 0; e < VEH_FX_ENGINES; ++e) {
    kill(s->fuelFireFx[e]);
    kill(s->fuelSmokeFx[e]);
    kill(s->oilLeakFx[e]);
    kill(s->fuelLeakFx[e]);
    kill(s->oilSmokeFx[e]);
    kill(s->sparksFx[e]);
    for (int32_t& fx : s->glycolFx[e]) kill(fx);
    for (int32_t& fx : s->exhaustFx[e]) kill(fx);
    for (int32_t& fx : s->stackFx[e]) kill(fx);
  }
  for (int32_t& fx : s->vortexFx) kill(fx);
  for (int i = 0; i < VEH_FX_TREAD_POINTS; ++i) endTread(s, i);
  for (int32_t& fx : s->trailFx) kill(fx);
}

}  // namespace

int vehfxInit() {
  gFreeHead = gFreeTail = gBusyHead = gBusyTail = nullptr;
  baseUnpoisonRecords(gSlots, VEH_FX_SLOTS);
  for (int i = 0; i < VEH_FX_SLOTS; ++i) {
    gSlots[i].index = i;
    clearSlot(&gSlots[i]);
    pushTail(&gSlots[i], gFreeHead, gFreeTail);
  }
  gSinking.clear();
  gReady = true;
  return vehfxLoadDebris();
}

void vehfxTurretDestroyed(vehVehicle* v) {
  VEH_FX_SLOT* s = vehfxSlot(v);
  if (!s) return;
  killAll(s);
  if (s->hullFx <= 0)
    if (OBJECT* fire = findObject(v, "hfire1")) s->hullFx = start(effectRoot(v), "vehiclefire", fire, -1.0f);
  v->anim.stateFlags |= VEH_ANIM_TURRET_DESTROYED;
}

void vehfxShutdown() {
  gFreeHead = gFreeTail = gBusyHead = gBusyTail = nullptr;
  gSinking.clear();
  gReady = false;
}

int vehfxAlloc(vehVehicle* v) {
  if (!v || !v->type) return 0;
  if (!gReady) vehfxInit();
  const int kind = v->type->Type;
  if (kind < VEH_TYPE_PERSON || kind > VEH_TYPE_SEA) return 1;
  VEH_FX_SLOT* s = gFreeHead;
  if (s) {
    baseUnpoisonRecord(s);
    unlink(s, gFreeHead, gFreeTail);
  } else if ((s = gBusyTail) != nullptr) {
    // No free slot: the oldest busy one is taken over; its old owner loses it.
    unlink(s, gBusyHead, gBusyTail);
    if (s->owner && s->owner->effectSet == uint32_t(s->index + 1)) s->owner->effectSet = 0;
    killAll(s);
    clearSlot(s);
  } else {
    return 1;
  }
  s->owner = v;
  s->kind = kind;
  s->busy = true;
  pushHead(s, gBusyHead, gBusyTail);
  v->effectSet = uint32_t(s->index + 1);
  return 1;
}

void vehfxFree(vehVehicle* v) {
  if (!v || v->effectSet < 1 || v->effectSet > VEH_FX_SLOTS || !gReady) return;
  VEH_FX_SLOT* s = &gSlots[v->effectSet - 1];
  v->effectSet = 0;
  fxObjKillByOwner(v);
  if (s->owner != v || !s->busy) return;
  // Off the sinking set first, so that no step reaches the slot once it is free.
  gSinking.erase(s->index + 1);
  killAll(s);
  unlink(s, gBusyHead, gBusyTail);
  clearSlot(s);
  pushTail(s, gFreeHead, gFreeTail);
  // A vehicle's stale slot number is still checked against the slot's owner.
  basePoisonRecord(s, &VEH_FX_SLOT::next, &VEH_FX_SLOT::prev, &VEH_FX_SLOT::owner, &VEH_FX_SLOT::busy);
}

void vehfxModelGone(vehVehicle* v) {
  VEH_FX_SLOT* s = vehfxSlot(v);
  if (!s) return;
  killAll(s);
  fxObjKillByOwner(v);
  // The cached nodes belonged to the old model: the next state pass finds them in the new one and
  // starts what its states ask for.
  std::memset(s->exhaustOn, 0, sizeof s->exhaustOn);
  std::memset(s->exhaustObject, 0, sizeof s->exhaustObject);
  std::memset(s->oilLeakOn, 0, sizeof s->oilLeakOn);
  std::memset(s->fuelLeakOn, 0, sizeof s->fuelLeakOn);
  std::memset(s->glycolOn, 0, sizeof s->glycolOn);
  std::memset(s->engineFireOn, 0, sizeof s->engineFireOn);
  std::memset(s->fuelFireOn, 0, sizeof s->fuelFireOn);
  std::memset(s->vortexOn, 0, sizeof s->vortexOn);
  std::memset(s->treadDustOn, 0, sizeof s->treadDustOn);
  std::memset(s->oilLeakObject, 0, sizeof s->oilLeakObject);
  std::memset(s->fuelLeakObject, 0, sizeof s->fuelLeakObject);
  std::memset(s->glycolObject, 0, sizeof s->glycolObject);
  std::memset(s->engineObject, 0, sizeof s->engineObject);
  std::memset(s->fuelFireObject, 0, sizeof s->fuelFireObject);
  std::memset(s->vortexObject, 0, sizeof s->vortexObject);
  std::memset(s->treadDustObject, 0, sizeof s->treadDustObject);
  std::memset(s->tankFireObject, 0, sizeof s->tankFireObject);
}

VEH_FX_SLOT* vehfxSlot(const vehVehicle* v) {
  if (!v || v->effectSet < 1 || v->effectSet > VEH_FX_SLOTS) return nullptr;
  VEH_FX_SLOT* s = &gSlots[v->effectSet - 1];
  return s->owner == v && s->busy ? s : nullptr;
}

int vehfxBusyCount() {
  int n = 0;
  for (VEH_FX_SLOT* s = gBusyHead; s; s = s->next) ++n;
  return n;
}

OBJECT* vehfxEngineObject(const vehVehicle* v, int engine) {
  VEH_FX_SLOT* s = vehfxSlot(v);
  return s && engine >= 1 && engine <= VEH_FX_ENGINES ? s->engineObject[engine - 1] : nullptr;
}

int vehfxFollowedNodes(const vehVehicle* v, OBJECT** out, int max) {
  VEH_FX_SLOT* s = vehfxSlot(v);
  if (!s) return 0;
  OBJECT* const root = effectRoot(v);
  int count = 0;
  bool unknown = false;
  // A live handle follows `node`; a damage effect on a node that is no joint follows the root.
  auto follows = [&](int32_t handle, OBJECT* node, bool rootIfNoJoint = false) {
    if (handle <= 0) return;
    if (rootIfNoJoint && !hasAttachment(node)) node = root;
    if (!node) {
      unknown = true;
      return;
    }
    if (node == root) return;
    for (int i = 0; i < count; ++i)
      if (out[i] == node) return;
    if (count < max) out[count++] = node;
    else unknown = true;
  };
  // Effects on nodes the slot does not keep: the hull fire and a ship's screw trails.
  follows(s->hullFx, nullptr);
  for (int32_t fx : s->trailFx) follows(fx, nullptr);
  for (int e = 0; e < VEH_FX_ENGINES; ++e) {
    for (int side = 0; side < 2; ++side) {
      follows(s->exhaustFx[e][side], s->exhaustObject[e][side]);
      follows(s->stackFx[e][side], s->exhaustObject[e][side]);
    }
    follows(s->oilSmokeFx[e], s->engineObject[e], true);
    follows(s->oilLeakFx[e], s->oilLeakObject[e], true);
    for (int k = 0; k < 4; ++k) follows(s->glycolFx[e][k], s->glycolObject[e][k], true);
    follows(s->fuelLeakFx[e], s->fuelLeakObject[e], true);
    follows(s->fuelFireFx[e], s->fuelFireObject[e], true);
    follows(s->fuelSmokeFx[e], s->fuelFireObject[e], true);
    follows(s->sparksFx[e], s->fuelFireObject[e]);
  }
  for (int i = 0; i < VEH_FX_TREAD_POINTS; ++i) {
    follows(s->treadDustFx[i], s->treadDustObject[i]);
    follows(s->rollSound[i], s->treadDustObject[i]);
    follows(s->brakeSound[i], s->treadDustObject[i]);
  }
  for (int a = 0; a < 2; ++a) follows(s->vortexFx[a], s->vortexObject[a]);
  for (int i = 0; i < 8; ++i) follows(s->tankFireFx[i], s->tankFireObject[i]);
  follows(s->burnSound, s->tankFireObject[0]);
  return unknown ? -1 : count;
}

void vehfxUpdate(vehVehicle* v) {
  VEH_FX_SLOT* s = vehfxSlot(v);
  if (!s || !v->type) return;
  for (int i = 0; i < VEH_MAX_STATES; ++i) {
    const VEHICLE_STATE& e = v->type->States[i];
    if (e.Kind == VEH_STATE_SMOKE || e.Kind == VEH_STATE_EFFECT) smokeState(v, s, e, v->states[i], v->prevStates[i]);
  }
  if (effectRoot(v)) damageStep(v, s);
}

void vehStopShipEffects(vehVehicle* v) {
  VEH_FX_SLOT* s = vehfxSlot(v);
  if (!s || s->kind != VEH_TYPE_SEA) return;
  for (auto& pair : s->stackFx)
    for (int32_t& fx : pair) kill(fx);
}

void vehfxShockDust(vehVehicle* v, float amount) {
  VEH_FX_SLOT* s = vehfxSlot(v);
  if (!s || s->kind != VEH_TYPE_GROUND) return;
  for (OBJECT* o : s->treadDustObject)
    if (o) start(effectRoot(v), "shockdust", o);
  if (std::isfinite(amount) && amount > 0) s->dustRaised = std::min(s->dustRaised + 0.1f * amount, 1.0f);
}

float vehfxTakeDust(vehVehicle* v) {
  VEH_FX_SLOT* s = vehfxSlot(v);
  if (!s) return 0.0f;
  const float dust = s->dustRaised;
  s->dustRaised = 0.0f;
  return dust;
}

void vehfxWakeEmit(FXOBJECT* w) {
  const vehVehicle* v = w ? w->owner : nullptr;
  const VEH_FX_SLOT* s = vehfxSlot(v);
  const intptr_t i = w ? w->completionData : -1;
  if (!s || i < 0 || i >= VEH_FX_TREAD_POINTS || !s->treadDustObject[i] || !w->attachPoint) return;
  const OBJECT* object = s->treadDustObject[i];
  // 1. Nothing below 1 m/s, or before the point has moved 0.5 m since the last emission.
  const float speed = float(std::sqrt(v->velocity[0] * v->velocity[0] + v->velocity[1] * v->velocity[1] +
                                      v->velocity[2] * v->velocity[2]));
  if (speed < 1.0f) return;
  const FLOAT64VECTOR at = fxObjectPointToWorld(object, w->attachPoint->origin);
  const float dx = float(at.x - w->groundPoint.x), dy = float(at.y - w->groundPoint.y), dz = float(at.z - w->groundPoint.z);
  if (mathFastSqrt(dx * dx + dy * dy + dz * dz) < 0.5f) return;
  w->groundPoint = at;
  // 2. The attachment axis in the world, at twice the speed.
  float d[3];
  fxAttachDirection(w->attachPoint, object, d);
  for (float& c : d) c *= 2.0f * speed;
  // 3. Spray.
  uint32_t flags = 32 | 16 | 512 | 0x4000 | 128;
  if (mathRandShort() % 3 != 0) flags |= 1024;
  const WakeQuad spray{flags, 0.0, 0.5f * speed, {1.0f, 0.4f, 0.2f, 0.0f}, {0.1f, 0.5f, 0.8f, 1.0f}, {100, 500, 2000}};
  emitWakeQuad(spray, at, d);
  // 4. Foam, 0.1 m above the point, fainter while the ship makes less than 8 m/s.
  const float fraction = speed / 8.0f;
  const float m = fraction > 1 ? 0.3f : 0.3f * fraction, n = fraction > 1 ? 0.1f : 0.1f * fraction;
  const WakeQuad foam{32 | 16 | 0x400000 | 128 | 0x4000, 0.1, std::max(10.0f, speed), {m, m, n, 0.0f},
                      {0.3f, 0.4f, 0.7f, 1.5f}, {500, 1300, 4300}};
  emitWakeQuad(foam, at, d);
}

void vehfxStartSinking(vehVehicle* v, int durationMs, float rate) {
  VEH_FX_SLOT* s = vehfxSlot(v);
  if (!s) return;
  if (s->hullFx > 0) fxKillEffect(s->hullFx);
  s->sinkStart = vehNow();
  s->sinkDuration = durationMs;
  s->slotFlags |= 0x1;
  s->sinkRate = rate;
  // The ground no longer holds it up.
  v->relations &= ~VEH_REL_GROUND_CLAMP;
  gSinking.insert(s->index + 1);
  fxSoundPlayAt("sounds/hulksink.wav", 10.0f, 40.0f, 1, v->position[0], v->position[1], v->position[2]);
}

void vehfxUpdateSinking() {
  static int32_t last = 0;
  const int32_t now = vehNow();
  const int32_t frame = last ? now - last : 0;
  last = now;
  for (auto it = gSinking.begin(); it != gSinking.end();) {
    VEH_FX_SLOT* s = &gSlots[*it - 1];
    vehVehicle* v = s->owner;
    if (!v || !s->busy) {
      it = gSinking.erase(it);
      continue;
    }
    if (now - s->sinkStart < s->sinkDuration) {
      // Both motion models go down with the drawn position, or the next dead-reckoning step
      // would put it back.
      const double drop = double(frame) * s->sinkRate;
      v->position[2] -= drop;
      v->target[2] -= drop;
      v->blendPosition[2] -= drop;
      ++it;
      continue;
    }
    s->sinkDone = 1;
    it = gSinking.erase(it);
    vehmainFreeVehicle(v);
  }
}

void vehfxFrame() { vehfxUpdateSinking(); }
