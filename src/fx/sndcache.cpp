// The sound cache (one entry per loaded file) and the sound instances that play the files.
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>

#include "app/core/cfg.h"
#include "app/core/file.h"
#include "fx/snd.h"
#include "fx/fxinternal.h"
#include "memmac/mem.h"

namespace {

// Keeps each sound file loaded once and hands out instances that share its buffer. snSoundCreate
// cleans the name, finds or loads the cache entry, binds the instance to the same buffer and links
// it into the live list, which snSoundPlay scans to choose a voice to stop. The setters store a
// value in the instance first and then pass it to the audio layer. snInit must run first; while
// sound is off, calls do nothing and mostly report success, so callers need no silent-mode case.
constexpr int kCacheEntries = 1024;

// Set only after the device has opened; the public calls test it before they touch the list or the
// cache.
bool gSoundOn = false;

// The live instances, newest first, between a head and an end sentinel.
snSound gHead, gEnd;
// Instances waiting for reuse. snSoundFree puts them here, and their memory is returned only in
// snShutdown.
std::deque<snSound*> gFreeSounds;

SOUNDCACHE gCache[kCacheEntries];
std::unordered_map<std::string, SOUNDCACHE*> gCacheByName;
std::deque<SOUNDCACHE*> gFreeEntries;
int gCacheInUse = 0;

// Keeps at most 63 characters and always terminates, as strncpy alone does not for a longer name.
void copyName(char (&to)[64], const char* from) {
  strncpy(to, from, sizeof to - 1);
  to[sizeof to - 1] = '\0';
}

void toSlashes(char* name) {
  for (; *name; ++name)
    if (*name == '\\') *name = '/';
}

void emptyLiveList() {
  gHead = snSound{};
  gEnd = snSound{};
  fxListEmpty(&gHead, &gEnd);
}

// Volume and pitch 1, priority 0, no loop, at rest at the origin; the positional and trail flags
// and the distances are kept.
void snSoundDefaults(snSound* s) {
  s->volume = 1.0;
  s->pitch = 1.0;
  s->priority = 0;
  s->flags &= uint16_t(~SN_FLAG_LOOP);
  for (int i = 0; i < 3; ++i) s->position[i] = s->velocity[i] = 0.0;
}

void snCacheInit() {
  gCacheInUse = 0;
  gCacheByName.clear();
  gFreeEntries.clear();
  for (SOUNDCACHE& e : gCache) {
    e = SOUNDCACHE{};
    gFreeEntries.push_back(&e);
  }
}

// Leaves the name map alone: snCacheClear calls this while iterating over the map, where an erase
// would invalidate its iterator.
void snCacheFree(SOUNDCACHE* entry) {
  if (!entry || gCacheInUse == 0) return;
  sndRelease(entry);
  *entry = SOUNDCACHE{};
  --gCacheInUse;
  gFreeEntries.push_back(entry);
}

// Expects a name with forward slashes, since the lookup compares exactly. Returns null when the
// entries run out or the file does not load.
SOUNDCACHE* snCacheGet(const char* name) {
  if (SOUNDCACHE* hit = snCacheFind(name)) return hit;
  if (gFreeEntries.empty()) return nullptr;
  SOUNDCACHE* entry = gFreeEntries.front();
  gFreeEntries.pop_front();
  ++gCacheInUse;
  snSoundDefaults(entry);
  copyName(entry->fileName, name);
  if (!sndLoad(entry)) {
    fprintf(stderr, "sn: the sound %s does not load\n", entry->fileName);
    snCacheFree(entry);
    return nullptr;
  }
  // Mapped only after a successful load, so a failed name is tried again next time.
  gCacheByName.emplace(entry->fileName, entry);
  return entry;
}

void snCacheClear() {
  snStopAll();
  for (auto& named : gCacheByName) snCacheFree(named.second);
  gCacheByName.clear();
  // Leaves no free entries, so snCacheInit must run before the cache can load again.
  gFreeEntries.clear();
}

void snCacheRelease(snSound* s) {
  // A count of zero does not unload the file; the entry stays for later instances.
  if (SOUNDCACHE* entry = snCacheFind(s->fileName)) --entry->useCount;
  sndRelease(s);
}

bool snSoundLoad(snSound* s) {
  s->fileName[sizeof s->fileName - 1] = '\0';
  toSlashes(s->fileName);
  SOUNDCACHE* entry = snCacheGet(s->fileName);
  if (!entry) return false;
  if (!sndLoadFrom(entry, s)) return false;
  // The trail flag is copied once, at creation, so an instance made before snCacheLoad marked the
  // entry does not gain it.
  s->flags = uint16_t((s->flags & ~SN_FLAG_TRAIL) | (entry->flags & SN_FLAG_TRAIL));
  ++entry->useCount;
  return true;
}

}  // namespace

bool snSoundEnabled() { return gSoundOn; }

// Returns 1 on every path; snSoundEnabled tells whether sound is really on.
int snInit() {
  engConfig.sound3DEnable = true;
  gSoundOn = false;
  if (!engConfig.soundEnable) return 1;
  emptyLiveList();
  snCacheInit();
  if (!sndInit()) {
    // No usable audio device: the game runs silent rather than not at all.
    fprintf(stderr, "sn: the audio device does not open; sound is off\n");
    // A failed sndInit leaves its object behind, and this removes it.
    sndShutdown();
    return 1;
  }
  gSoundOn = true;
  fprintf(stderr, "sn: sound on with %u voices\n", sndAudio()->SourceCount());
  return 1;
}

int snShutdown() {
  for (snSound* s : gFreeSounds) memFree(s);
  gFreeSounds.clear();
  if (gSoundOn) {
    snCacheClear();
    snStopAll();
  }
  sndShutdown();
  gSoundOn = false;
  return 1;
}

snSound* snSoundCreate(const SN_SOUNDDESC* desc) {
  if (!gSoundOn || !desc || !desc->fileName) return nullptr;
  snSound* s;
  if (!gFreeSounds.empty()) {
    s = gFreeSounds.front();
    gFreeSounds.pop_front();
  } else {
    s = static_cast<snSound*>(memAlloc(sizeof(snSound)));
  }
  *s = snSound{};
  copyName(s->fileName, desc->fileName);
  snSoundDefaults(s);
  if (desc->positional) s->flags |= SN_FLAG_POSITIONAL;
  if (!snSoundLoad(s)) {
    // The instance was never linked into the live list, so it can go straight to the reuse queue.
    gFreeSounds.push_back(s);
    return nullptr;
  }
  fxListInsertAfter(&gHead, s);
  return s;
}

int snSoundFree(snSound* s) {
  if (!gSoundOn || !s) return 1;
  // Unlinked before it is queued, so the list never holds an instance that snSoundCreate may hand
  // out again.
  fxListRemove(s);
  snCacheRelease(s);
  gFreeSounds.push_back(s);
  return 1;
}

int snSoundPlay(snSound* s) {
  if (!gSoundOn) return 1;
  if (!s) return 0;
  int playing = 0;
  snSound* lowest = nullptr;
  for (snSound* i = gHead.next; i != &gEnd; i = i->next) {
    if (!sndIsPlaying(i)) continue;
    ++playing;
    // Priorities of 4 and above are never given up. The list runs newest first and the comparison
    // is strict, so among equals the newest is chosen.
    if (i->priority < 4 && (!lowest || i->priority < lowest->priority)) lowest = i;
  }
  // With a limit of 8 and 8 playing, 9 is too many and the chosen sound stops, freeing its source.
  // Without a candidate the play is still tried and returns 0 if no source is left.
  if (sndTooManyVoices(playing + 1) && lowest) sndStop(lowest);
  return sndPlay(s);
}

int snSoundStop(snSound* s) { return gSoundOn ? sndStop(s) : 1; }

bool snSoundIsPlaying(const snSound* s) { return gSoundOn && sndIsPlaying(s); }

int snSoundSetLoop(snSound* s, int flag) {
  if (!gSoundOn) return 1;
  if (!s) return 0;
  // Only bit 0 counts. The source takes the flag over in Play, so a sound already playing keeps
  // its old setting.
  s->flags = uint16_t((flag & 1) ? (s->flags | SN_FLAG_LOOP) : (s->flags & ~SN_FLAG_LOOP));
  return 1;
}

int snSoundSetVolume(snSound* s, double volume) {
  if (!gSoundOn) return 1;
  if (!s) return 0;
  s->volume = volume;
  // Returns 0 while the sound has no source, yet the stored volume is used at the next play.
  return sndSetGain(s);
}

int snSoundSetPitch(snSound* s, double pitch) {
  if (!gSoundOn) return 1;
  if (!s) return 0;
  s->pitch = pitch;
  return sndSetPitch(s);
}

int snSoundSetPosition(snSound* s, const float* p) {
  if (!gSoundOn) return 1;
  if (!s || !p) return 0;
  for (int i = 0; i < 3; ++i) s->position[i] = p[i];
  return sndSetPosition(s);
}

int snSoundSetVelocity(snSound* s, const float* v) {
  if (!gSoundOn) return 1;
  if (!s || !v) return 0;
  for (int i = 0; i < 3; ++i) s->velocity[i] = v[i];
  return sndSetVelocity(s);
}

int snSoundSetRefDistance(snSound* s, float metres) {
  if (!gSoundOn) return 1;
  if (!s) return 0;
  s->refDistance = metres;
  return sndSetRefDistance(s);
}

int snSoundSetMaxDistance(snSound* s, float metres) {
  if (!gSoundOn) return 1;
  if (!s) return 0;
  s->maxDistance = metres;
  return sndSetMaxDistance(s);
}

int snSetListenerPosition(float x, float y, float z) { return gSoundOn ? sndSetListenerPosition(x, y, z) : 1; }
int snSetListenerVelocity(float x, float y, float z) { return gSoundOn ? sndSetListenerVelocity(x, y, z) : 1; }
int snSetListenerOrientation(const float at[3], const float up[3]) {
  return gSoundOn ? sndSetListenerOrientation(at, up) : 1;
}

int snStopAll() {
  if (!gSoundOn) return 1;
  for (snSound* i = gHead.next; i && i != &gEnd; i = i->next)
    if (sndIsPlaying(i)) sndStop(i);
  return 1;
}

int snUpdate() { return 1; }

SOUNDCACHE* snCacheFind(const char* name) {
  if (!name) return nullptr;
  auto found = gCacheByName.find(name);
  return found == gCacheByName.end() ? nullptr : found->second;
}

int snCacheCount() { return gCacheInUse; }

// Preloads a file and, if one exists, its trail companion. A missing companion is no error, but
// one that fails to load returns 0 with the main file still cached.
int snCacheLoad(const char* fileName) {
  if (!gSoundOn) return 1;
  if (!fileName) return 0;
  char name[64];
  copyName(name, fileName);
  toSlashes(name);
  SOUNDCACHE* entry = snCacheGet(name);
  if (!entry) return 0;
  // The companion: the first ".wav" and at most the next 5 characters become "_trail.wav".
  char* ext = strstr(name, ".wav");
  if (!ext) return 1;
  std::string trail(name, size_t(ext - name));
  trail += "_trail.wav";
  // "a.wav" gives "a_trail.wav", and "a.wav12345678" gives "a_trail.wav678", as nine characters
  // are skipped.
  trail += ext + std::min<size_t>(strlen(ext), 9);
  // Cut to what an entry's name field holds, so the existence test and the load use the same name.
  if (trail.size() > 63) trail.resize(63);
  if (!fileExists(trail.c_str())) return 1;
  if (!snCacheGet(trail.c_str())) return 0;
  entry->flags |= SN_FLAG_TRAIL;
  return 1;
}
