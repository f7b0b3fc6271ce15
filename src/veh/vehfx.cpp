// Vehicle effects: exhaust, leaks, fires, wing-tip vortices, tread dust, tank fires, hulk smoke,
// the dust of a firing ground vehicle and the sinking of hulks. Every vehicle of a drawn category
// owns one slot of a fixed pool for the effect handles that do not live in its record.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "fx/fx.h"
#include "fx/fxeffobj.h"
#include "fx/fxpart.h"
#include "ml/mlrecords.h"
#include "ob/ob.h"
#include "veh/vehanim.h"
#include "veh/vehfx.h"
#include "veh/vehicle.h"
#include "veh/vehpriv.h"
#include "veh/vehtype.h"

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

int32_t start(const char* name, OBJECT* object, float dz = 0.0f) {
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
      if (s->exhaustFx[e][side] <= 0 && hasAttachment(o)) s->exhaustFx[e][side] = start("exhaust", o, -1.0f);
    } else {
      const bool was = s->exhaustFx[e][side] > 0;
      kill(s->exhaustFx[e][side]);
      if (was && s->kind == VEH_TYPE_SEA && s->stackFx[e][side] <= 0 && o) {
        static const WEAPON_SPEC riverine = weapSpecFromClassName("riverine");
        const bool small = v->type->WeaponSpec.wClass == riverine.wClass;
        s->stackFx[e][side] = start(small ? "smokestacksmall" : "smokestacklarge", o);
      }
    }
  }
}

void treadUpdate(vehVehicle* v, VEH_FX_SLOT* s, int i) {
  OBJECT* o = s->treadDustObject[i];
  if (!s->treadDustOn[i]) {
    kill(s->treadDustFx[i]);
    return;
  }
  // Ships leave a wake rather than dust; their wake is not drawn by this client.
  if (s->treadDustFx[i] <= 0 && hasAttachment(o) && s->kind != VEH_TYPE_SEA) s->treadDustFx[i] = start("treaddust", o);
  (void)v;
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
        else if (s->vortexFx[a] <= 0 && hasAttachment(s->vortexObject[a])) s->vortexFx[a] = start("wingvortex", s->vortexObject[a]);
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
  const int32_t id = at ? start(name, at) : 0;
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
      if (fire) s->hullFx = start("hulksmoke", fire, -1.0f);
    }
    return;
  }
  // 2. Tank fire and its burning sound.
  if ((v->anim.stateFlags & VEH_ANIM_TANKFIRE) && !(v->anim.stateFlags & VEH_ANIM_TURRET_DESTROYED)) {
    for (int i = 0; i < 8; ++i)
      if (s->tankFireFx[i] <= 0 && hasAttachment(s->tankFireObject[i]))
        s->tankFireFx[i] = start("tankfire", s->tankFireObject[i], -1.0f);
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
      else if (s->sparksFx[e] <= 0 && hasAttachment(s->fuelFireObject[e])) s->sparksFx[e] = start("fuelsparks", s->fuelFireObject[e], 1.0f);
    }
  }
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
  for (int32_t& fx : s->treadDustFx) kill(fx);
  for (int32_t& fx : s->trailFx) kill(fx);
}

}  // namespace

int vehfxInit() {
  gFreeHead = gFreeTail = gBusyHead = gBusyTail = nullptr;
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
    if (OBJECT* fire = findObject(v, "hfire1")) s->hullFx = start("vehiclefire", fire, -1.0f);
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

void vehfxShockDust(vehVehicle* v, float) {
  VEH_FX_SLOT* s = vehfxSlot(v);
  if (!s || s->kind != VEH_TYPE_GROUND) return;
  for (OBJECT* o : s->treadDustObject)
    if (o) start("shockdust", o);
}

void vehfxStartSinking(vehVehicle* v, int durationMs, float rate) {
  VEH_FX_SLOT* s = vehfxSlot(v);
  if (!s) return;
  if (s->hullFx > 0) fxKillEffect(s->hullFx);
  s->sinkStart = vehNow();
  s->sinkDuration = durationMs;
  s->slotFlags |= 0x1;
  s->sinkRate = rate;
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
      v->position[2] -= double(frame) * s->sinkRate;
      ++it;
      continue;
    }
    s->sinkDone = 1;
    it = gSinking.erase(it);
    vehmainFreeVehicle(v);
  }
}

void vehfxFrame() { vehfxUpdateSinking(); }
