// The sounds of a vehicle's weapon mounts: a one-off sound of a mount's weapon, its firing sound
// (played once per shot for a single-shot weapon, looped while an automatic one fires) and the
// stop of that sound. The slot of each running firing sound is kept here per mount and weapon,
// and cleared by the sound's end, so a later stop never reaches a slot another sound took since.
#include <map>
#include <utility>

#include "fx/fx.h"
#include "ml/mlrecords.h"
#include "weap/weap.h"

namespace {

enum : int {
  SOUND_ONCE = 200,
  SOUND_LOOP = 201,
  SOUND_LISTENER_RELATIVE = -102,
  kMountPriority = 7,
  kFirePriority = 8,
};

using MountKey = std::pair<const mlWeaponMount*, int>;

// A running firing sound; its record lives until the sound ends.
struct FireSound {
  MountKey key;
  int slot;
  bool held;  // still the mount's sound (a stop lets go of it before the end)
};
std::map<MountKey, FireSound*> g_playing;

bool validWeapon(const mlWeaponMount* mount, int i) { return mount != nullptr && i >= 0 && i < 8; }

bool singleShot(const mlWeaponMount* mount, int i) {
  const weaponType* t = mount->weapons[i].type;
  return t != nullptr && t->FireType == 1;
}

void soundEnded(void* data) {
  auto* s = static_cast<FireSound*>(data);
  if (s == nullptr) return;
  if (s->held) {
    auto it = g_playing.find(s->key);
    if (it != g_playing.end() && it->second == s) g_playing.erase(it);
  }
  delete s;
}

// The mount lets go of its playing sound (which plays out or stops by itself).
FireSound* release(const MountKey& key) {
  auto it = g_playing.find(key);
  if (it == g_playing.end()) return nullptr;
  FireSound* s = it->second;
  g_playing.erase(it);
  s->held = false;
  return s;
}

// A sound of the mount's weapon at a position on an object; the slot, or 0 when none started.
int play(const char* name, int priority, int mode, const WorldPosition_m* position, OBJECT* object) {
  const int slot = fxSoundAlloc();
  if (slot <= 0) return 0;
  fxSoundSetName(slot, name);
  fxSoundSetPriority(slot, priority);
  fxSoundSetPlayMode(slot, mode);
  fxSoundSetPitch(slot, 1.0f);
  fxSoundSetVolume(slot, 1.0f);
  if (position) fxSoundSetPosition(slot, position->x, position->y, position->z);
  if (object) fxSoundAttachObject(slot, object);
  fxSoundSetPositionMode(slot, SOUND_LISTENER_RELATIVE);
  return slot;
}

}  // namespace

int mlMountSound(mlWeaponMount* mount, int i, const WorldPosition_m* position, OBJECT* object) {
  if (!validWeapon(mount, i) || mount->weaponSounds[i][0] == 0) return 1;
  const int slot = play(mount->weaponSounds[i], kMountPriority, SOUND_ONCE, position, object);
  if (slot <= 0) return 1;
  return fxSoundStart(slot) ? 0 : 1;
}

int mlMountFireSound(mlWeaponMount* mount, int i, int n, const WorldPosition_m* position, OBJECT* object) {
  if (!validWeapon(mount, i)) return 1;
  const MountKey key{mount, i};
  const bool single = singleShot(mount, i);
  // The weapon stopped firing: a loop ends at once, a single shot plays out.
  if (n <= 0) {
    if (FireSound* s = release(key)) fxSoundSetMaxPlayTime(s->slot, 1);
    return 0;
  }
  const weapWeapon& w = mount->weapons[i];
  if (single && n == w.roundsLoaded[w.currentSlot < 4 ? w.currentSlot : 0]) return 0;  // no shot since
  if (mount->weaponSounds[i][0] == 0) return 0;
  if (g_playing.count(key)) {
    if (!single) return 0;  // an automatic weapon's loop keeps going
    mlMountStopSound(mount, i);
  }
  const int slot = play(mount->weaponSounds[i], kFirePriority, single ? SOUND_ONCE : SOUND_LOOP, position, object);
  if (slot <= 0) return 1;
  auto* s = new FireSound{key, slot, true};
  fxSoundSetEndCallback(slot, &soundEnded);
  fxSoundSetCallbackData(slot, s);
  g_playing[key] = s;
  if (fxSoundStart(slot)) return 0;
  // A sound that cannot start is released; when its end callback did not run, let go here.
  auto it = g_playing.find(key);
  if (it != g_playing.end() && it->second == s) {
    g_playing.erase(it);
    delete s;
  }
  return 1;
}

int mlMountStopSound(mlWeaponMount* mount, int i) {
  if (!validWeapon(mount, i)) return 0;
  const bool single = singleShot(mount, i);
  FireSound* s = release(MountKey{mount, i});
  if (s == nullptr) return 0;
  if (single)
    fxSoundSetMaxPlayTime(s->slot, 1);  // a once sound plays out
  else
    fxSoundStop(s->slot);  // its end callback frees the record
  return 0;
}

int mlMountSoundSlot(const mlWeaponMount* mount, int i) {
  auto it = g_playing.find(MountKey{mount, i});
  return it == g_playing.end() ? 0 : it->second->slot;
}
