// Spent cartridges thrown from the weapon as effect objects, from a pool of "shell" model
// instances; and the sound starts that the soldier code shares.
#include <cmath>
#include <cstdlib>
#include <deque>

#include "app/core/frameclock.h"
#include "fp/fp.h"
#include "fp/fpsoldier.h"
#include "fp/fpweapon.h"
#include "fx/fx.h"
#include "fx/fxeffobj.h"
#include "ob/ob.h"

namespace {

constexpr int kCasings = 32;
constexpr double kDegree = 0.01745329238474369;

// The two arrays run side by side: casingRoots keeps the instance, which is what must be freed,
// and casings the "shell" node inside it, which is what an effect object gets. A null entry in
// casings marks a place that fpLoadCasings still has to fill.
OBJECT* casingRoots[kCasings];
OBJECT* casings[kCasings];
// Casings not in flight. They are taken from the front and returned at the back, so the one that
// has rested longest is used next.
std::deque<OBJECT*> freeCasings;

// A zero vector is left as it is, since it has no direction and dividing by its length would give
// NaN.
void normalise(float v[3]) {
  const double n = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
  if (n == 0.0) return;
  for (int i = 0; i < 3; ++i) v[i] = float(v[i] / n);
}

// A casing's flight is over: its model goes back to the pool.
void returnCasing(intptr_t data) {
  // Data is 0 when the casing was thrown while the pool was empty, so there is no model to queue.
  if (data) freeCasings.push_back(reinterpret_cast<OBJECT*>(data));
}

// A random angle in radians, from -44 to 44 whole degrees: the 16 random bits are read as signed,
// so 0xffff becomes -1, the remainder is -1 and the result is about -0.01745.
float spin() {
  const int16_t r = int16_t(std::rand() & 0xffff);
  return float((r % 45) * kDegree);
}

}  // namespace

// Returns 1 when all places are filled and 0 at the first instance that cannot be made. Casings
// made before the failure stay in the pool, and a later call skips them and carries on from the
// gap.
int fpLoadCasings() {
  // The pool's model is registered once; its instances are made from it.
  if (obMgrInstanceCount("shell") < 0) obMgrLoadModel("models\\shell.flt", 1);
  for (int i = 0; i < kCasings; ++i) {
    if (casings[i]) continue;
    OBJECT* root = obMgrNewInstance("shell");
    OBJECT* shell = root ? obFindInTree(root, "shell") : nullptr;
    if (!shell) {
      // An instance without a "shell" node is freed here, because it is not yet recorded in
      // casingRoots and fpFreeCasings would not find it.
      if (root) obMgrFreeInstance(root);
      return 0;
    }
    obUnlinkTree(root);
    casingRoots[i] = root;
    casings[i] = shell;
    freeCasings.push_back(shell);
  }
  return 1;
}

// Frees through the roots, then empties the queue, whose pointers lead into the freed instances.
// The nulled entries let fpLoadCasings build the pool again.
void fpFreeCasings() {
  for (int i = 0; i < kCasings; ++i) {
    if (casingRoots[i]) obMgrFreeInstance(casingRoots[i]);
    casingRoots[i] = casings[i] = nullptr;
  }
  freeCasings.clear();
}

// Returns 0x10001 when no effect object is to be had, otherwise 0, even if the object then fails
// to start. The direction is normalised, so speed alone sets the throw's strength, and
// baseVelocity is added on top; the axis is used only with a model.
int fpEjectCasing(const float axisIn[3], const float directionIn[3], const float baseVelocity[3],
                  const double position[3], float speed, int withModel, float size) {
  const int slot = fxObjAlloc();
  if (slot < 0) return 0x10001;
  float axis[3] = {axisIn[0], axisIn[1], axisIn[2]};
  float direction[3] = {directionIn[0], directionIn[1], directionIn[2]};
  normalise(axis);
  normalise(direction);
  fxObjSetType(slot, 5);
  fxObjSetSize(slot, size);
  if (withModel) {
    // Stays null when every casing is in flight; the completion data is then 0, which returnCasing
    // ignores.
    OBJECT* casing = nullptr;
    if (!freeCasings.empty()) {
      casing = freeCasings.front();
      freeCasings.pop_front();
    }
    fxObjSetFlags(slot, 0x2000);
    fxObjSetModelObject(slot, casing);
    fxObjSetCompletionCallback(slot, returnCasing);
    fxObjSetCompletionData(slot, reinterpret_cast<intptr_t>(casing));
    fxObjSetAxis(slot, axis[0], axis[1], axis[2]);
  } else {
    fxObjSetAtlasIndex(slot, 32);
    fxObjSetAlphaKeys(slot, 1.0f, 1.0f, 1.0f, 1.0f);
    fxObjSetColor(slot, 1.0f, 1.0f, 1.0f);
  }
  fxObjSetStartTime(slot, float(gameloopTime));
  // The flight lasts 3000 ms: a casing thrown at 10000 ends at 13000.
  fxObjSetEndTime(slot, float(gameloopTime + 3000));
  fxObjSetVelocity(slot, speed * direction[0] + baseVelocity[0], speed * direction[1] + baseVelocity[1],
                   speed * direction[2] + baseVelocity[2]);
  fxObjSetFlags(slot, 0x200 | 0x400);
  fxObjSetSpin(slot, spin(), spin(), spin());
  fxObjSetPosition(slot, position[0], position[1], position[2]);
  // An object that did not start is given back at once, so it does not hold its slot.
  if (!fxObjStart(slot)) fxObjFree(slot);
  return 0;
}

// Returns the sound slot, or -1 when there is no name, no free slot or the start fails. A distance
// of 0 leaves the slot's own setting alone, and position and owner may each be null.
int fpStartSound(const char* name, int priorityClass, int playMode, float referenceDistance, float maxDistance,
                 int positionMode, const double* position, OBJECT* owner, int flags) {
  if (!name) return -1;
  const int slot = fxSoundAlloc();
  if (slot < 0) return -1;
  fxSoundSetName(slot, name);
  fxSoundSetPriority(slot, priorityClass);
  fxSoundSetPlayMode(slot, playMode);
  fxSoundSetPitch(slot, 1.0f);
  fxSoundSetVolume(slot, 1.0f);
  fxSoundSetFlags(slot, flags);
  if (referenceDistance != 0.0f) fxSoundSetRefDistance(slot, referenceDistance);
  if (maxDistance != 0.0f) fxSoundSetMaxDistance(slot, maxDistance);
  if (position) fxSoundSetPosition(slot, position[0], position[1], position[2]);
  if (owner) fxSoundAttachObject(slot, owner);
  fxSoundSetPositionMode(slot, positionMode);
  return fxSoundStart(slot) ? slot : -1;
}

int fpPlayObjectSound(const char* name, OBJECT* owner, float referenceDistance, float maxDistance) {
  return fpStartSound(name, 1, 202, referenceDistance, maxDistance, -103, nullptr, owner, 0);
}

int fpPlaySoundAt(const char* name, int priorityClass, int playMode, const double* position, OBJECT* owner) {
  return fpStartSound(name, priorityClass, playMode, 0.0f, 0.0f, -102, position, owner, 0);
}

int fpPlayLoudSoundAt(const char* name, int priorityClass, int playMode, const double* position, OBJECT* owner) {
  return fpStartSound(name, priorityClass, playMode, 0.0f, 0.0f, -102, position, owner, 1);
}

// The slot is known only after the start, so the data and the callback are set afterwards; a
// failed start gives -1 and sets neither.
int fpPlayObjectSoundLoop(const char* name, OBJECT* owner, float referenceDistance, float maxDistance, void* data,
                          fpSoundEndCallback endCallback) {
  const int slot = fpStartSound(name, 1, 203, referenceDistance, maxDistance, -103, nullptr, owner, 0);
  if (slot > 0) {
    fxSoundSetCallbackData(slot, data);
    fxSoundSetEndCallback(slot, endCallback);
  }
  return slot;
}

// Kinds 1 to 3 pick their own entry of impactSounds and any other kind picks the first. An unset
// name makes fpStartSound return -1.
int fpPlayLandingSound(OBJECT* owner, int kind) {
  const char* const* s = fpFPSTrooper.impactSounds;
  const char* name = kind == 1 ? s[1] : kind == 2 ? s[2] : kind == 3 ? s[3] : s[0];
  return fpStartSound(name, 8, 200, 0.0f, 0.0f, -102, nullptr, owner, 0);
}

// Has to be called repeatedly, as ejectTimer steps through three states: 0 is idle, -1 waits for
// the weapon to enter RELOAD or RECYCLE, and any other value is the time the shell is due. With
// ejectDelay 0.5 and the state entered at 5000, the shell is due at 5500.
void fpFPSCasingTimer() {
  fpFPSTrooperState& t = fpFPSLocalTrooper;
  if (t.ejectTimer == 0) return;
  if (t.ejectTimer == -1) {
    if (t.weaponState == RELOAD || t.weaponState == RECYCLE) {
      const int w = t.weapon >= 0 && t.weapon < NUM_WEAPONS ? t.weapon : NO_WEAPON;
      t.ejectTimer = gameloopTime + int(fpFPSWeaponDataTable[w].ejectDelay * 1000.0f);
      // A due time of 0 or -1 would be read as idle or waiting, so it is moved to 1.
      if (t.ejectTimer == 0 || t.ejectTimer == -1) t.ejectTimer = 1;
    }
    return;
  }
  // Reached at the earliest on the call after the one that set the due time, even when ejectDelay
  // is 0.
  if (gameloopTime - t.ejectTimer >= 0) {
    fpFPSEjectDelayedShell();
    t.ejectTimer = 0;
  }
}
