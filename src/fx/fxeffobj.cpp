// The effect-object pool: free and busy lists over one block, the attached-object and owner maps,
// start, the per-frame update with reaping, the shared motion step, the draw dispatch and the kills.
#include "fx/fxeffobj.h"
#include "base/poison.h"
#include "fx/fxinternal.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "app/core/frameclock.h"
#include "app/core/mathutil.h"
#include "fx/fx.h"
#include "fx/fxquad.h"
#include "trn/trn.h"
#include "fx/fxsimulation.h"
#include "veh/veh.h"

using namespace fxlocal;

namespace {

// Both bits are acted on in fxObjMove. fxObjSetBody keeps the first in step with the body pointer;
// the second has to be set by the caller through fxObjSetFlags.
constexpr uint32_t kFollowsBody = 0x1000, kFollowsAttachPoint = 0x8000;

// Indexed directly by type, 1 to 9; entry 0 stays empty.
struct Types {
  FXOBJSTARTFN start[10] = {};
  FXOBJUPDATEFN update[10] = {};
  FXOBJDRAWFN draw[10] = {};
};
// Built on first use, so a type registered during another file's static initialisation already
// finds the table.
Types& types() {
  static Types t;
  return t;
}

// The list ends are records inside the pool itself, linked by address, so the pool must not be
// copied or moved. The maps hold slots, not pointers, and let a dying object, vehicle or round
// find its followers without walking the busy list.
struct Pool {
  std::unique_ptr<FXOBJECT[]> records;
  FXOBJECT freeHead, freeTail, busyHead, busyTail;
  std::multimap<OBJECT*, int> attachedMap;
  std::multimap<vehVehicle*, int> ownerMap;
  std::multimap<const weapAmmo*, int> bodyMap;  // objects following a live round
  // Slots of the model-bearing objects, refilled by fxObjCollectForDraw and drawn by
  // fxObjDrawModels.
  std::vector<int> models;
  float light[4] = {1, 1, 1, 1};
  piMATRIX billboard{{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}};
};
Pool gPool;


// Slots count from 1, so slot 1 is records[0]. Zero, the -1 of a failed fxObjAlloc and any slot
// after shutdown give null.
FXOBJECT* record(int slot) {
  if (!gPool.records || slot < 1 || slot > FXOBJ_COUNT) return nullptr;
  return &gPool.records[size_t(slot - 1)];
}

template <class Map, class Key>
void eraseEntry(Map& map, Key key, int slot) {
  // Several effects may share a key, so only the pair with this slot goes. The loop must end there
  // because erasing invalidates the iterator.
  auto range = map.equal_range(key);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == slot) {
      map.erase(it);
      return;
    }
}

// Tells whether the attachment still stands. The pointer serves only as a key and is not followed,
// so this works even after the object itself is gone.
bool hasAttachedEntry(const FXOBJECT* o) {
  auto range = gPool.attachedMap.equal_range(o->attached);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == o->slot) return true;
  return false;
}

// Drops the map entries, clears the record except its slot and files it on the free list.
void release(FXOBJECT* o) {
  // The map entries go first because their keys are in the record that memset wipes.
  if (o->attached) eraseEntry(gPool.attachedMap, o->attached, o->slot);
  if (o->owner) eraseEntry(gPool.ownerMap, o->owner, o->slot);
  if (o->body) eraseEntry(gPool.bodyMap, static_cast<const weapAmmo*>(o->body), o->slot);
  const int32_t slot = o->slot;
  std::memset(o, 0, sizeof *o);
  o->slot = slot;
  // Filed at the tail while fxObjAlloc takes from the head, so a freed slot rests as long as
  // possible before it is used again.
  fxListInsertAfter(gPool.freeTail.previous, o);
  // Must come last, since the steps above write to the record. The links and active are left out
  // because list work and fxObjFree still read them on a free record; fxObjAlloc lifts the
  // marking.
  basePoisonRecord(o, &FXOBJECT::next, &FXOBJECT::previous, &FXOBJECT::active);
}

// A model object's model: back to its lender through the completion, or freed; false for an
// object that holds no model.
bool returnModel(FXOBJECT* o) {
  const bool lends = (o->type == 3 || o->type == 5 || o->type == 6) && (o->flags & kModel);
  if (!lends) return false;
  if (o->completion) {
    FXOBJCOMPLETION done = o->completion;
    // Cleared before the call so that the completion can't run a second time for this record.
    o->completion = nullptr;
    done(o->completionData);
  } else if (o->model) {
    // Without a completion there is no lender, so the pool owns the instance and frees it.
    obMgrFreeInstance(o->model);
    o->model = nullptr;
  }
  return true;
}

// Does nothing while active is 1, so callers clear it first. A slot that was allocated but not
// started also has active 0, and the next fxObjUpdateAll takes it back.
void reap(FXOBJECT* o) {
  if (o->active == 1) return;
  // For a model holder returnModel has already dealt with the completion; for the others it runs
  // here, while the record still has its fields and its place on the busy list.
  if (!returnModel(o) && o->completion) o->completion(o->completionData);
  fxListRemove(o);
  release(o);
}

// Both values follow from position, so this has to be repeated after each change of it. The
// distance is a squared one, enough for comparing depths.
void updateRender(FXOBJECT* o) {
  fxWorldToRender(&o->renderPosition, &o->position);
  o->cameraDistance = fxDistanceSqToCamera(&o->renderPosition);
}

// fxObjStart treats a missing or zero-returning start function as a failure, so a type with
// nothing to prepare needs one that says yes.
int acceptOnly(FXOBJECT*) { return 1; }

template <class Map, class Key, class Clear>
void killByKey(Map& map, Key key, Clear clear) {
  // Slots are gathered and the entries erased before the first reap, because completions and
  // release may change the same map while it would still be walked.
  std::vector<int> slots;
  auto range = map.equal_range(key);
  for (auto it = range.first; it != range.second; ++it) slots.push_back(it->second);
  map.erase(range.first, range.second);
  for (int slot : slots) {
    FXOBJECT* o = record(slot);
    if (!o || !o->next) continue;
    o->active = 0;
    // Nulls the pointer that served as the key, so release doesn't look up an entry that is
    // already erased.
    clear(o);
    reap(o);
  }
}

}  // namespace

FLOAT64VECTOR fxObjectPointToWorld(const OBJECT* object, const float local[3]) {
  const WorldPosition_m in{local[0], local[1], local[2]};
  WorldPosition_m r{0, 0, 0};
  mathTransformWorldPos(&r, &in, object->matrix.e);
  FLOAT64VECTOR o{0, 0, 0};
  trnGetWorldOrigin(&o);
  // The matrix's z runs against world z, hence the subtraction: origin z 100 and a transformed z
  // of 3 give 97.
  return FLOAT64VECTOR{r.x + o.x, r.y + o.y, o.z - r.z};
}

const FXATTACHPOINT* fxAttachPointOf(OBJECT* object) {
  if (!object) return nullptr;
  // Only the record's own storage counts: a record copied whole carries its source's pointer.
  if (object->attachPoint == &object->attachPointData) return object->attachPoint;
  // Reached only on the first call for a DOF object. Later calls return the stored copy and don't
  // read the joint again.
  if (!(object->flags & OBJECT_DOF) || !object->dof) return nullptr;
  const piMATRIX& joint = static_cast<const OBDOF*>(object->dof)->fromLocal;
  OBATTACHPOINT& p = object->attachPointData;
  for (int k = 0; k < 3; ++k) {
    // The fourth row of the joint matrix is its position, the second row the axis used as
    // direction.
    p.origin[k] = joint.e[12 + k];
    p.direction[k] = joint.e[4 + k];
  }
  object->attachPoint = &p;
  return object->attachPoint;
}

// Leaves z as the matrix gives it, unlike fxObjectPointToWorld. Neither pointer may be null.
void fxAttachDirection(const FXATTACHPOINT* point, const OBJECT* object, float out[3]) {
  const WorldPosition_m in{point->direction[0], point->direction[1], point->direction[2]};
  WorldPosition_m r{0, 0, 0};
  mathRotateWorldPos(&r, &in, object->matrix.e);
  out[0] = float(r.x), out[1] = float(r.y), out[2] = float(r.z);
}

// A second registration of a type replaces the first; numbers outside 1 to 9 are ignored.
void fxObjRegisterType(int type, FXOBJSTARTFN start, FXOBJUPDATEFN update, FXOBJDRAWFN draw) {
  if (type < 1 || type > 9) return;
  types().start[type] = start;
  types().update[type] = update;
  types().draw[type] = draw;
}

int fxObjInit() {
  // The non-throwing form turns a failed allocation into a return of 0.
  gPool.records.reset(new (std::nothrow) FXOBJECT[FXOBJ_COUNT]);
  if (!gPool.records) return 0;
  std::memset(gPool.records.get(), 0, sizeof(FXOBJECT) * FXOBJ_COUNT);
  fxListReset(&gPool.freeHead, &gPool.freeTail);
  fxListReset(&gPool.busyHead, &gPool.busyTail);
  gPool.attachedMap.clear();
  gPool.ownerMap.clear();
  gPool.models.clear();
  // Filed in order at the tail, so slot 1 is the first one handed out.
  for (int i = 0; i < FXOBJ_COUNT; ++i) {
    FXOBJECT* o = &gPool.records[size_t(i)];
    o->slot = i + 1;
    fxListInsertAfter(gPool.freeTail.previous, o);
  }
  // Type 1 is driven by its frame callback alone.
  if (!types().start[1]) fxObjRegisterType(1, acceptOnly, nullptr, nullptr);
  fxObjRegisterEmittingTypes();
  fxObjRegisterModelTypes();
  return 1;
}

// Drops all records without running completions or freeing models; fxObjKillAll does both and has
// to come before this, while the records exist.
void fxObjShutdown() {
  gPool.records.reset();
  fxListReset(&gPool.freeHead, &gPool.freeTail);
  fxListReset(&gPool.busyHead, &gPool.busyTail);
  gPool.attachedMap.clear();
  gPool.ownerMap.clear();
  gPool.models.clear();
}

// Returns a slot, or -1. When no record is free it takes the oldest busy one, so a new effect cuts
// short an old one instead of failing.
int fxObjAlloc() {
  if (!gPool.records) return -1;
  if (gPool.freeHead.next == &gPool.freeTail) {
    // New records enter at the head of the busy list, so the one before the tail has been there
    // longest.
    FXOBJECT* oldest = gPool.busyTail.previous;
    if (oldest == &gPool.busyHead || !oldest->next) return -1;
    // Taken over: its model goes back to whoever lent it (a pool would drain otherwise); no
    // other completion runs.
    fxListRemove(oldest);
    returnModel(oldest);
    release(oldest);
    if (gPool.freeHead.next == &gPool.freeTail) return -1;
  }
  FXOBJECT* o = gPool.freeHead.next;
  baseUnpoisonRecord(o);
  fxListRemove(o);
  fxListInsertAfter(&gPool.busyHead, o);
  return o->slot;
}

// Call it after the setters: type, atlas index and position are read here. Returns 0 for a bad
// slot, an unregistered type or a start function that refuses.
int fxObjStart(int slot) {
  FXOBJECT* o = record(slot);
  if (!o) return 0;
  o->active = 1;
  if (o->type < 1 || o->type > 9 || !types().start[o->type] || !types().start[o->type](o)) return 0;
  fxGetAtlasRect(o->uv, o->atlasIndex);
  o->lastUpdate = now();
  o->previousPosition = o->position;
  // Values near zero count as not set and become 1. A negative value is replaced too.
  if (o->spin[2] < 0.0001f) o->spin[2] = 1.0f;
  if (o->velocitySpread < 0.00001f) o->velocitySpread = 1.0f;
  if (o->emitSpacing < 0.00001f) o->emitSpacing = 1.0f;
  // Runs the first update at once instead of waiting for the next frame; active is checked again
  // because the start function may have ended the object.
  if (o->active == 1 && types().update[o->type]) types().update[o->type](o);
  return 1;
}

// Acts only on a started object, so freeing the same slot twice does nothing unless it has been
// started again in between.
void fxObjFree(int slot) {
  FXOBJECT* o = record(slot);
  if (!o || o->active != 1 || !o->next) return;
  o->active = 0;
  reap(o);
}

void fxObjUpdateAll() {
  if (!gPool.records) return;
  for (FXOBJECT* o = gPool.busyHead.next; o != &gPool.busyTail;) {
    // Read before the callbacks, since reap moves the record to the free list and changes its
    // links.
    FXOBJECT* next = o->next;
    if (o->attached && !hasAttachedEntry(o)) o->active = 0;
    if (o->active == 1 && o->type >= 1 && o->type <= 9 && types().update[o->type]) types().update[o->type](o);
    // The frame callback comes after the type's update and sees its results. Either may clear
    // active, and the object is then reaped in the same pass.
    if (o->frame && o->active == 1) o->frame(o);
    if (o->active != 1) reap(o);
    o = next;
  }
}

// Order matters: first the followed point or round sets position and velocity, then drag and
// motion apply, then the age is checked. An object whose attachment is gone ends here without
// moving.
void fxObjMove(FXOBJECT* o) {
  if (o->attached && !hasAttachedEntry(o)) {
    o->active = 0;
    return;
  }
  o->previousPosition = o->position;
  if ((o->flags & kFollowsAttachPoint) && o->attachPoint && o->attached) {
    o->position = fxObjectPointToWorld(o->attached, o->attachPoint->origin);
    fxWorldToRender(&o->renderPosition, &o->position);
    float d[3];
    fxAttachDirection(o->attachPoint, o->attached, d);
    // Without an owner the object's own velocity scales the direction; a live owner's speed
    // does; an owner that is gone leaves it as it was.
    double v[3];
    if (!o->owner) {
      for (int k = 0; k < 3; ++k) o->emitVelocity[k] = d[k] * o->velocity[k];
    } else if (vehIsLiveVehicle(o->owner) && fxGetVehicleVelocity(o->owner, v) == 0) {
      // Only the length of the owner's velocity is used; the direction stays that of the
      // attachment point. A velocity of (3, 4, 0) gives 5 along d.
      const float speed = float(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
      for (int k = 0; k < 3; ++k) o->emitVelocity[k] = d[k] * speed;
    }
  }
  if ((o->flags & kFollowsBody) && o->body) {
    double p[3], v[3];
    // The round's velocity is taken over as well, so drag and integration below work on the
    // current one.
    fxRoundMotion(static_cast<const weapAmmo*>(o->body), p, v);
    o->position = FLOAT64VECTOR{p[0], p[1], p[2]};
    for (int k = 0; k < 3; ++k) o->velocity[k] = float(v[k]);
    updateRender(o);
  }
  if ((o->flags & kDrag) && !(o->flags & kStill)) fxDampVelocity(o->velocity, o->drag, o->lastUpdate);
  if (!(o->flags & kStill)) {
    if (o->flags & kKeyedVelocity) {
      fxInterpVec3Keys(o->keyTimes, o->velocityKeys, o->velocity);
    } else {
      fxIntegrate(o->velocity, &o->position, o->lastUpdate, o->flags);
      updateRender(o);
    }
  }
  // An object ends only once its last key time has passed, not on it. Persistent ones stay until
  // they are freed, killed or taken over.
  if (!(o->flags & kPersistent) && o->keyTimes[3] < now()) o->active = 0;
  // Last, because drag and integration above measure their time step from the old value.
  o->lastUpdate = now();
}

// Appends to the list from *count on, up to FX_DRAWLIST_MAX. Objects with a model go to
// gPool.models instead, and the walk stops for both kinds once the list is full.
void fxObjCollectForDraw(FXDRAWENTRY* list, int* count) {
  gPool.models.clear();
  if (!gPool.records || !list || !count) return;
  for (FXOBJECT* o = gPool.busyHead.next; o != &gPool.busyTail && *count < FX_DRAWLIST_MAX; o = o->next) {
    if (o->model) gPool.models.push_back(o->slot);
    else list[(*count)++] = FXDRAWENTRY{4, o->slot, o->cameraDistance};
  }
}

// Moves the object as well as drawing it. Returns 0 only when no object is busy; a slot that has
// nothing to show yet still returns 1.
int fxObjDraw(int slot) {
  if (!gPool.records || gPool.busyHead.next == &gPool.busyTail) return 0;
  FXOBJECT* o = record(slot);
  if (!o || !o->next || o->type == 1 || now() < o->keyTimes[0]) return 1;
  piSetMaterial(0);
  // Done before the frustum test, so objects out of view keep moving and still expire.
  if (o->type != 9) fxObjMove(o);
  const float centre[3] = {o->renderPosition.x, o->renderPosition.y, o->renderPosition.z};
  if (o->active == 1 && o->type >= 1 && o->type <= 9 && types().draw[o->type] && mathSphereInFrustum(centre, o->extent))
    types().draw[o->type](o);
  // fxObjMove or the draw function may have ended the object, so it is reaped here and not left
  // for the next update.
  if (o->active != 1) reap(o);
  return 1;
}

int fxObjDrawModels() {
  // Works on a copy, so a completion run by a reap can't disturb the loop by changing the pool's
  // list.
  const std::vector<int> slots = gPool.models;
  for (int slot : slots) fxObjDraw(slot);
  return 1;
}

// Ends every busy object the regular way, so completions run and models go back or are freed.
void fxObjKillAll() {
  if (!gPool.records) return;
  for (FXOBJECT* o = gPool.busyHead.next; o != &gPool.busyTail;) {
    FXOBJECT* next = o->next;
    o->active = 0;
    reap(o);
    o = next;
  }
}

void fxObjKillByObject(OBJECT* object) {
  // fxObjAttachObject sets this flag on what it follows, so objects that never had an effect skip
  // the map search.
  if (!object || !(object->flags2 & FX_OBJECT_FOLLOWED)) return;
  killByKey(gPool.attachedMap, object, [](FXOBJECT* o) { o->attached = nullptr; });
}

void fxObjSetBody(int slot, weapAmmo* round) {
  FXOBJECT* o = record(slot);
  // Passing null detaches: the old entry goes and the follow bit is cleared, while the effect
  // lives on.
  if (!o) return;
  // Keyed by the round itself: a later free of the round finds exactly the objects still on it.
  if (o->body) eraseEntry(gPool.bodyMap, static_cast<const weapAmmo*>(o->body), o->slot);
  o->body = round;
  if (round) {
    gPool.bodyMap.emplace(round, slot);
    o->flags |= kFollowsBody;
  } else {
    o->flags &= ~kFollowsBody;
  }
}

// Ends the effects that follow this round; has to be called while the pointer still identifies it,
// before its memory serves another round.
void fxObjFreeBodySlot(weapAmmo* round) {
  if (!round || !gPool.records) return;
  killByKey(gPool.bodyMap, static_cast<const weapAmmo*>(round), [](FXOBJECT* o) { o->body = nullptr; });
}

void fxObjKillByOwner(vehVehicle* vehicle) {
  if (!vehicle) return;
  killByKey(gPool.ownerMap, vehicle, [](FXOBJECT* o) { o->owner = nullptr; });
}

// Gives the record of any valid slot, busy or free.
FXOBJECT* fxObjGet(int slot) { return record(slot); }
int fxObjBusyCount() {
  int n = 0;
  if (gPool.records)
    for (const FXOBJECT* o = gPool.busyHead.next; o != &gPool.busyTail; o = o->next) ++n;
  return n;
}
void fxObjSetLightColor(const float colour[4]) {
  // Copies four floats; null keeps the previous colour.
  if (colour) std::memcpy(gPool.light, colour, sizeof gPool.light);
}
void fxObjSetBillboardMatrix(const piMATRIX* matrix) {
  if (matrix) gPool.billboard = *matrix;
}
const float* fxObjLightColor() { return gPool.light; }
const piMATRIX* fxObjBillboardMatrix() { return &gPool.billboard; }

namespace {
// One positioned sound of the effect objects; nothing when no sound slot can be had.
void playAt(const char* file, const FLOAT64VECTOR& at, float maxDistance, float refDistance, bool pitch) {
  const int s = fxSoundAlloc();
  if (s < 0) return;
  fxSoundSetName(s, file);
  fxSoundSetPosition(s, at.x, at.y, at.z);
  fxSoundSetPriority(s, 1);
  fxSoundSetPlayMode(s, 202);
  fxSoundSetVolume(s, 0.5f);
  // Without the request the pitch stays whatever the new slot came with.
  if (pitch) fxSoundSetPitch(s, 1.0f);
  fxSoundSetPositionMode(s, -101);
  fxSoundSetMaxDistance(s, maxDistance);
  fxSoundSetRefDistance(s, refDistance);
  fxSoundStart(s);
}
}  // namespace

void fxPlayCasingSound(FXOBJECT* object) {
  if (object) playAt("sounds\\casing.wav", object->position, 50.0f, 5.0f, true);
}
void fxPlaySatchelPlaceSound(const FLOAT64VECTOR* position) {
  if (position) playAt("sounds\\troop\\satchel-place.wav", *position, 100.0f, 10.0f, false);
}

// ---- setters ----------------------------------------------------------------------------------

#define OBJ_OR_RETURN(slot) \
  FXOBJECT* o = record(slot); \
  if (!o) return

namespace {
}  // namespace

// Like all setters through OBJ_OR_RETURN, this ignores an invalid slot, so the -1 of a failed
// fxObjAlloc can be passed along unchecked.
void fxObjSetType(int slot, int type) { OBJ_OR_RETURN(slot); o->type = type; }
// Adds to the bits already set; use fxObjClearFlags to take some away.
void fxObjSetFlags(int slot, uint32_t bits) { OBJ_OR_RETURN(slot); o->flags |= bits; }
void fxObjClearFlags(int slot, uint32_t bits) { OBJ_OR_RETURN(slot); o->flags &= ~bits; }
void fxObjSetFlags2(int slot, uint32_t bits) { OBJ_OR_RETURN(slot); o->flags2 |= bits; }
void fxObjSetAtlasIndex(int slot, int index) { OBJ_OR_RETURN(slot); o->atlasIndex = index; }
// Sets the current colour along with key 0, so the two agree from the start.
void fxObjSetColor(int slot, float r, float g, float b) {
  OBJ_OR_RETURN(slot);
  set3(o->colourKeys[0], r, g, b);
  set3(o->colour, r, g, b);
}
void fxObjSetColorKey1(int slot, float r, float g, float b) { OBJ_OR_RETURN(slot); set3(o->colourKeys[1], r, g, b); }
void fxObjSetColorKey2(int slot, float r, float g, float b) { OBJ_OR_RETURN(slot); set3(o->colourKeys[2], r, g, b); }
void fxObjSetColorKey3(int slot, float r, float g, float b) { OBJ_OR_RETURN(slot); set3(o->colourKeys[3], r, g, b); }
void fxObjSetAlphaKeys(int slot, float a0, float a1, float a2, float a3) {
  OBJ_OR_RETURN(slot);
  const float a[4] = {a0, a1, a2, a3};
  // Alpha is the fourth component of each colour key, next to the colour that the colour setters
  // write.
  for (int k = 0; k < 4; ++k) o->colourKeys[k][3] = a[k];
  o->alpha = a0;
}
void fxObjSetSizeKeys(int slot, float s0, float s1, float s2, float s3) {
  OBJ_OR_RETURN(slot);
  const float s[4] = {s0, s1, s2, s3};
  std::memcpy(o->sizeKeys, s, sizeof s);
}
// Absolute, on the now() clock: fxObjDraw neither draws nor moves the object before it.
void fxObjSetStartTime(int slot, float ms) { OBJ_OR_RETURN(slot); o->keyTimes[0] = ms; }
void fxObjSetKeyTime1(int slot, float ms) { OBJ_OR_RETURN(slot); o->keyTimes[1] = ms; }
void fxObjSetKeyTime2(int slot, float ms) { OBJ_OR_RETURN(slot); o->keyTimes[2] = ms; }
// A time already past ends the object at its next fxObjMove unless it is persistent.
void fxObjSetEndTime(int slot, float ms) { OBJ_OR_RETURN(slot); o->keyTimes[3] = ms; }
void fxObjSetQuadKeyDurations(int slot, float d0, float d1, float d2, float d3) {
  OBJ_OR_RETURN(slot);
  const float d[4] = {d0, d1, d2, d3};
  std::memcpy(o->quadKeyDurations, d, sizeof d);
}
// Radius of the sphere around the render position that fxObjDraw tests against the frustum; too
// small a value makes the effect vanish at the screen's edge.
void fxObjSetExtent(int slot, float extent) { OBJ_OR_RETURN(slot); o->extent = extent; }
void fxObjSetSize(int slot, float size) { OBJ_OR_RETURN(slot); o->size = size; }
void fxObjSetDrag(int slot, float drag) { OBJ_OR_RETURN(slot); o->drag = drag; }
void fxObjSetVelocity(int slot, float x, float y, float z) { OBJ_OR_RETURN(slot); set3(o->velocity, x, y, z); }
void fxObjSetVelocityKey0(int slot, float x, float y, float z) { OBJ_OR_RETURN(slot); set3(o->velocityKeys[0], x, y, z); }
void fxObjSetVelocityKey1(int slot, float x, float y, float z) { OBJ_OR_RETURN(slot); set3(o->velocityKeys[1], x, y, z); }
void fxObjSetVelocityKey2(int slot, float x, float y, float z) { OBJ_OR_RETURN(slot); set3(o->velocityKeys[2], x, y, z); }
void fxObjSetVelocityKey3(int slot, float x, float y, float z) { OBJ_OR_RETURN(slot); set3(o->velocityKeys[3], x, y, z); }
void fxObjSetEmitVelocity(int slot, float x, float y, float z) { OBJ_OR_RETURN(slot); set3(o->emitVelocity, x, y, z); }
void fxObjSetVelocitySpread(int slot, float spread) { OBJ_OR_RETURN(slot); o->velocitySpread = spread; }
void fxObjSetEmitInterval(int slot, float ms) { OBJ_OR_RETURN(slot); o->emitInterval = ms; }
void fxObjSetEmitRate(int slot, float perSecond) { OBJ_OR_RETURN(slot); o->emitRate = perSecond; }
void fxObjSetEmitSpacing(int slot, float metres) { OBJ_OR_RETURN(slot); o->emitSpacing = metres; }
void fxObjSetSpin(int slot, float x, float y, float z) { OBJ_OR_RETURN(slot); set3(o->spin, x, y, z); }
void fxObjSetAxis(int slot, float x, float y, float z) { OBJ_OR_RETURN(slot); set3(o->axis, x, y, z); }
// Set before fxObjStart, which copies it as the previous position.
void fxObjSetPosition(int slot, double x, double y, double z) { OBJ_OR_RETURN(slot); o->position = {x, y, z}; }
// For types 3, 5 and 6 with kModel set, a model without a completion is freed together with the
// object; to keep a borrowed one, set a completion.
void fxObjSetModelObject(int slot, OBJECT* model) {
  OBJ_OR_RETURN(slot);
  o->model = model ? fxResolveObject(model) : nullptr;
}
// The map key is the pointer that fxResolveObject returns, so fxObjKillByObject finds the effect
// only under that one. Any earlier attachment is dropped first.
void fxObjAttachObject(int slot, OBJECT* object) {
  OBJ_OR_RETURN(slot);
  if (o->attached) eraseEntry(gPool.attachedMap, o->attached, o->slot);
  o->attached = object ? fxResolveObject(object) : nullptr;
  if (o->attached) {
    gPool.attachedMap.emplace(o->attached, o->slot);
    o->attached->flags2 |= FX_OBJECT_FOLLOWED;
  }
}
// Keeps only the pointer, so the point must outlive the effect. It has no effect on motion without
// an attached object and the matching flag.
void fxObjSetAttachPoint(int slot, const FXATTACHPOINT* point) { OBJ_OR_RETURN(slot); o->attachPoint = point; }
// Replaces the map entry together with the pointer; the two must agree, or fxObjKillByOwner would
// miss the effect.
void fxObjSetOwnerVehicle(int slot, vehVehicle* vehicle) {
  OBJ_OR_RETURN(slot);
  if (o->owner) eraseEntry(gPool.ownerMap, o->owner, o->slot);
  o->owner = vehicle;
  if (vehicle) gPool.ownerMap.emplace(vehicle, o->slot);
}
void fxObjSetCompletionData(int slot, intptr_t data) { OBJ_OR_RETURN(slot); o->completionData = data; }
// Runs when the object is reaped. If fxObjAlloc takes the record over, it runs only for an object
// that holds a model.
void fxObjSetCompletionCallback(int slot, FXOBJCOMPLETION callback) { OBJ_OR_RETURN(slot); o->completion = callback; }
// Called on each fxObjUpdateAll while the object is active; it may clear active to end it.
void fxObjSetFrameCallback(int slot, FXOBJFRAME callback) { OBJ_OR_RETURN(slot); o->frame = callback; }
