// The 3-D sound sources: 128 numbered slots that callers configure and start. A started source
// waits for its distance delay, takes a voice (stealing a quieter one of equal or lower rank when
// all are taken), follows its object or round, and is released when it ends, leaves its range or
// loses what it follows; a sound with a trail companion hands over to the trail when it stops.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "app/core/sys.h"
#include "base/poison.h"
#include "app/core/cfg.h"
#include "app/core/frameclock.h"
#include "app/core/localplayer.h"
#include "app/core/mathutil.h"
#include "base/fastroot.h"
#include "fx/fx.h"
#include "fx/fxfootsteps.h"
#include "fx/fxinternal.h"
#include "fx/snd.h"
#include "ob/sceneservice.h"
#include "rn/rn.h"
#include "trn/trn.h"
#include "fx/fxsimulation.h"
#include "veh/crewservice.h"
#include "veh/screensservice.h"

namespace {

// Slots are numbered 1 to 128, which leaves 0 and -1 free to mean no sound. A slot goes from
// fxSoundAlloc through the setters to fxSoundStart, which fixes its range, looping and delay;
// fxSoundUpdate then gives it a voice and refreshes its gain and place once a frame, and
// fxSoundRelease puts it back on the free list.
constexpr int kSlots = 128;
constexpr float kDefaultMaxDistance = 3218.0f;
// Slots a looping source waiting for a voice may not take unless it outranks one that waits:
// they stay for the single sounds (shots, blasts) while many vehicles' loops wait.
constexpr int kReservedSlots = 16;

// The GROUP2 modes exist only until fxSoundStart, which turns them into the plain mode plus
// secondGroup. Code that runs on started sources therefore compares with MODE_ONCE alone.
enum { MODE_ONCE = 200, MODE_LOOP = 201, MODE_ONCE_GROUP2 = 202, MODE_LOOP_GROUP2 = 203 };
enum { POS_WORLD = -101, POS_LISTENER = -102, POS_OBJECT = -103, POS_ROUND = -104 };
enum { FLAG_LOUD = 1, FLAG_AT_ONCE = 2, FLAG_NO_TRAIL = 4, FLAG_NO_GROUP1 = 8 };

// Rank of each priority class; a source may take the voice of one of equal or lower rank.
constexpr int kRank[9] = {0, 1, 2, 3, 4, 1, 2, 3, 5};

// Classes outside 1..8 get rank 0. Different classes can share a rank: 2 and 6 both have rank 2,
// while 8 alone has rank 5.
int rankOf(int cls) { return cls >= 1 && cls <= 8 ? kRank[cls] : 0; }

}  // namespace

struct FXSOUND {
  FXSOUND* next;
  FXSOUND* prev;
  int32_t startStamp;
  int32_t playStart;
  int32_t delay;
  int32_t maxPlayTime;
  int32_t playMode;
  int32_t positionMode;
  int32_t slot;
  int32_t voiceIndex;
  int32_t hasVoice;
  int32_t secondGroup;
  int32_t loop;
  int32_t positional;
  int32_t started;
  int32_t busy;
  float volume;
  float pitch;
  float pitchAtStart;
  float lastPitch;
  float gain;
  float lastGain;
  float maxDistance;
  float refDistance;
  float maxDistanceSq;
  double position[3];
  OBJECT* object;
  weapAmmo* round;
  void* callbackData;
  FXSOUNDFRAMECALLBACK frameCallback;
  snSound* voice;
  FXSOUNDCALLBACK endCallback;
  int32_t flags;
  char fileName[64];
  int32_t priority;
  // Bookkeeping of this module: the allocation a record belongs to, and a release in progress.
  uint32_t serial;
  int32_t releasing;
};

namespace {

FXSOUND gRecords[kSlots + 1];  // index = slot number; 0 unused
FXSOUND gSoundsFreeHead, gSoundsBusyHead;
// Sized for the largest setting, but only the first gVoiceCount entries are handed out. A null
// entry is a free voice.
FXSOUND* gVoices[kSlots];
int gVoiceCount = 0;
float gGroup1 = 1.0f, gGroup2 = 1.0f;
bool gCrewMuted[16];
// Maps an object to the slots that follow it; several sources may follow one object. A source
// counts as attached only while its pair is in here, not merely because its object pointer is set.
std::multimap<OBJECT*, int> gAttached;
uint32_t gSerial = 0;
int gFreeSlots = 0;
bool gReady = false;

// Out-of-range numbers give null, so the setters quietly do nothing when handed the -1 of a failed
// fxSoundAlloc.
FXSOUND* soundRecord(int slot) { return slot >= 1 && slot <= kSlots ? &gRecords[slot] : nullptr; }


// A snapshot of the busy sources, newest first, that stays valid while sources come and go.
struct Marked {
  FXSOUND* r;
  uint32_t serial;
  // A slot can be released and taken again between the snapshot and its use. The new owner has a
  // new serial, so the old mark no longer matches even though the slot is busy.
  bool live() const { return r->busy && r->serial == serial; }
};

std::vector<Marked> busySnapshot() {
  std::vector<Marked> out;
  for (FXSOUND* r = gSoundsBusyHead.next; r != &gSoundsBusyHead; r = r->next) out.push_back({r, r->serial});
  return out;
}

// Uses the object pointer purely as a key and does not read the object, so it also works for one
// that is already gone. It leaves r->object set; callers replace it or wipe the record.
void forgetAttachment(FXSOUND* r) {
  if (!r->object) return;
  auto range = gAttached.equal_range(r->object);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == r->slot) {
      gAttached.erase(it);
      break;
    }
}

// A camera vector of exactly zero counts as not set yet. Until it is set, sources with a place
// have no distance, so they are refused at the start and released by the update.
bool listenerKnown() { return rnCamera.position[0] != 0.0f || rnCamera.position[1] != 0.0f || rnCamera.position[2] != 0.0f; }

bool attachedLive(const FXSOUND* r) {
  if (!r->object || !obIsObject(r->object)) return false;
  auto range = gAttached.equal_range(r->object);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == r->slot) return true;
  return false;
}

// Render position of a world position: (x - ox, y - oy, -z - oz).
void worldToRender(const double p[3], float out[3]) {
  // The subtraction is done in doubles before narrowing, which keeps precision far from the
  // origin. With origin (900, 1900, -60), the point (1000, 2000, 50) becomes (100, 100, 10).
  // Without an origin, zeros are used.
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  const double ox = o ? o->x : 0.0, oy = o ? o->y : 0.0, oz = o ? o->z : 0.0;
  out[0] = float(p[0] - ox);
  out[1] = float(p[1] - oy);
  out[2] = float(-p[2] - oz);
}

bool renderPosition(const FXSOUND* r, float out[3]) {
  switch (r->positionMode) {
    case POS_WORLD:
      worldToRender(r->position, out);
      return true;
    case POS_ROUND: {
      if (!r->round) return false;
      double p[3], v[3];
      fxRoundMotion(r->round, p, v);
      worldToRender(p, out);
      return true;
    }
    case POS_OBJECT: {
      if (!attachedLive(r)) return false;
      // Here the stored position is an offset in the object's own space, and the object's matrix
      // takes it straight to render space, so worldToRender is not applied.
      WorldPosition_m in{r->position[0], r->position[1], r->position[2]}, at{};
      mathTransformWorldPos(&at, &in, &r->object->matrix.m[0][0]);
      out[0] = float(at.x);
      out[1] = float(at.y);
      out[2] = float(at.z);
      return true;
    }
    default:
      return false;
  }
}

bool distanceSq(const FXSOUND* r, float* d2) {
  if (r->positionMode == POS_LISTENER) {
    *d2 = 0.0f;
    return true;
  }
  if (!listenerKnown()) return false;
  float p[3];
  if (!renderPosition(r, p)) return false;
  // The listener sits at the negated camera vector.
  float dx = p[0] + rnCamera.position[0], dy = p[1] + rnCamera.position[1], dz = p[2] + rnCamera.position[2];
  *d2 = dx * dx + dy * dy + dz * dz;
  return true;
}

// The distance delay in whole seconds of sound travel at 344 m/s.
bool computeDelay(FXSOUND* r) {
  if (r->positionMode == POS_LISTENER) {
    r->delay = 0;
    return true;
  }
  float d2;
  if (!distanceSq(r, &d2) || d2 > r->maxDistanceSq) return false;
  // Rounding to whole seconds means nearby sounds have no delay: 100 m is 0.29 s and gives 0, 200
  // m is 0.58 s and gives 1000 ms, 3000 m is 8.72 s and gives 9000 ms.
  r->delay = int32_t(std::nearbyint(mathFastSqrt(d2) / 344.0f)) * 1000;
  return true;
}

// Doubles as the range check: false means that the source is too far away or cannot be placed, and
// the caller releases it. A muted crew position only brings the gain to 0, so the source goes on
// and is heard again once unmuted. Volume 0.8 with both groups at 0.5 gives 0.2 for a placed
// second-group sound.
bool computeGain(FXSOUND* r) {
  float g = r->volume;
  if (!(r->flags & FLAG_NO_GROUP1)) g *= gGroup1;
  if (r->positionMode != POS_LISTENER) {
    float d2;
    if (!distanceSq(r, &d2) || d2 > r->maxDistanceSq) return false;
    if (r->secondGroup) g *= gGroup2;
  }
  int crew = localPlayer().crewPosition;
  if (crew >= 0 && crew < 16 && gCrewMuted[crew]) g = 0.0f;
  r->gain = g;
  // The voice is told only about changes. A source without a voice just keeps the gain, and
  // startVoice sends it when playback begins.
  if (r->voice && g != r->lastGain) {
    r->lastGain = g;
    snSoundSetVolume(r->voice, g);
  }
  return true;
}

// Pushes the source's place (and motion) to its voice. Only a place that cannot be known fails:
// a voice that has not begun to play stores the values and takes them when it starts.
bool pushPlacement(FXSOUND* r) {
  if (!r->hasVoice || r->positionMode == POS_LISTENER) return true;
  float p[3];
  if (!renderPosition(r, p)) return false;
  float v[3] = {0.0f, 0.0f, 0.0f};
  if (r->positionMode == POS_ROUND) {
    // This p hides the render position declared above and is discarded; only the velocity is
    // wanted. Its z is negated below to match the axis flip in worldToRender.
    double p[3], velocity[3];
    fxRoundMotion(r->round, p, velocity);
    v[0] = float(velocity[0]);
    v[1] = float(velocity[1]);
    v[2] = -float(velocity[2]);
  }
  // Objects carry no velocity of their own in the store: an attached source moves at rest.
  snSoundSetPosition(r->voice, p);
  if (r->positionMode != POS_WORLD) snSoundSetVelocity(r->voice, v);
  return true;
}

bool createVoice(FXSOUND* r) {
  SN_SOUNDDESC desc{r->fileName, r->positional};
  r->voice = snSoundCreate(&desc);
  if (!r->voice) return false;
  snSoundSetMaxDistance(r->voice, r->maxDistance);
  snSoundSetRefDistance(r->voice, r->refDistance);
  return true;
}

bool stealVoice(FXSOUND* r);

bool acquireVoice(FXSOUND* r) {
  if (r->hasVoice) return true;
  // True here means that nothing went wrong, not that a voice is held. Both callers come with the
  // delay already over or set to zero, so they can count on a voice after a true result.
  if (gameloopTime < r->startStamp + r->delay) return true;
  int entry = -1;
  for (int i = 0; i < gVoiceCount; ++i)
    if (!gVoices[i]) {
      entry = i;
      break;
    }
  if (entry < 0) {
    // Stealing releases the other source, which runs its end callback and perhaps starts a trail,
    // so the table is searched again afterwards instead of assuming which entry is free.
    if (!stealVoice(r)) return false;
    for (int i = 0; i < gVoiceCount; ++i)
      if (!gVoices[i]) {
        entry = i;
        break;
      }
    if (entry < 0) return false;
  }
  // The entry is claimed before the voice is created. If createVoice fails, the claim stays until
  // fxSoundRelease clears it, so a failed source still has to be released.
  gVoices[entry] = r;
  r->voiceIndex = entry;
  r->hasVoice = 1;
  return createVoice(r);
}

bool stealVoice(FXSOUND* r) {
  // c starts as the newcomer's class and becomes the class of the chosen victim, so the search
  // moves towards lower ranks. For a class 3 newcomer, idle quieter voices of classes 2, 3 and 1
  // in that order lead to picking 2, passing over 3 and ending on 1.
  int c = r->priority;
  if (c < 1 || c > 8) return false;
  int best = -1;
  for (int i = 0; i < gVoiceCount; ++i) {
    FXSOUND* s = gVoices[i];
    if (!s) return false;
    const int sc = s->priority;
    if (sc == 8 || rankOf(sc) > rankOf(c)) continue;
    if (c != 8 && s->voice && snSoundIsPlaying(s->voice)) continue;
    // At equal rank, classes 5 to 7 keep their voice. Class 5 can take one from class 1, since
    // both have rank 1, but class 1 cannot take one from class 5.
    if (rankOf(sc) == rankOf(c) && sc >= 5 && sc <= 8) continue;
    // The comparison is strict, so a source of equal gain keeps its voice and two equally loud
    // sounds do not keep displacing each other.
    if (r->gain > s->gain) {
      best = i;
      c = sc;
    }
  }
  if (best < 0) return false;
  fxSoundRelease(gVoices[best]->slot);
  return true;
}

bool startVoice(FXSOUND* r) {
  if (!r->voice || snSoundIsPlaying(r->voice)) return false;
  snSoundSetLoop(r->voice, r->loop);
  snSoundSetPitch(r->voice, r->pitchAtStart);
  snSoundSetVolume(r->voice, r->gain);
  if (!snSoundPlay(r->voice)) return false;
  r->started = 1;
  r->playStart = gameloopTime;
  if (r->flags & FLAG_LOUD)
    fprintf(stderr, "fx: loud sound %s in slot %d plays at gain %.2f\n", r->fileName, r->slot, double(r->gain));
  return true;
}

// A source that has not started is not finished, however long it waits. The play time limit counts
// from when the voice began, 0 means no limit, and MODE_ONCE ignores it and runs to the end of its
// sample.
bool finished(const FXSOUND* r) {
  if (!r->started) return false;
  if (!r->voice || !snSoundIsPlaying(r->voice)) return true;
  return r->maxPlayTime != 0 && gameloopTime - r->playStart >= r->maxPlayTime && r->playMode != MODE_ONCE;
}

void updateListener() {
  // The camera vector is the negated listener position, so it is negated here, just as distanceSq
  // adds it where a subtraction would be expected.
  snSetListenerPosition(-rnCamera.position[0], -rnCamera.position[1], -rnCamera.position[2]);
  const float at[3] = {-rnCamera.axes[2][0], -rnCamera.axes[2][1], -rnCamera.axes[2][2]};
  snSetListenerOrientation(at, rnCamera.axes[1]);
  float v[3] = {0.0f, 0.0f, 0.0f};
  crewService().vehicleVelocity(v);
  if (localPlayerCategoryIs(2)) {
    v[0] = -v[0];
    v[2] = -v[2];
  }
  snSetListenerVelocity(v[0], v[1], v[2]);
}

// Starts the "_trail.wav" companion of a stopping source in a new slot at the same place.
void startTrail(const FXSOUND* r) {
  const char* dot = strchr(r->fileName, '.');
  if (!dot) return;
  // The name is cut at its first dot, so "gun.wav" becomes "gun_trail.wav"; a name without a dot
  // gets no trail.
  std::string name(r->fileName, size_t(dot - r->fileName));
  name += "_trail.wav";
  // The stopping source is still busy at this point, so the new slot cannot be its own and r stays
  // readable while the trail is filled in.
  int slot = fxSoundAlloc();
  FXSOUND* t = soundRecord(slot);
  if (!t) return;
  fxSoundSetName(slot, name.c_str());
  t->positionMode = r->positionMode;
  // Copying the pointer would not be enough: attachedLive also wants the pair in gAttached, which
  // fxSoundAttachObject adds.
  if (r->object) fxSoundAttachObject(slot, r->object);
  t->refDistance = r->refDistance;
  t->maxDistance = r->maxDistance;
  memcpy(t->position, r->position, sizeof t->position);
  t->priority = r->priority;
  t->volume = 1.0f;
  t->pitch = 1.0f;
  t->flags = r->flags | FLAG_AT_ONCE;
  t->playMode = MODE_ONCE;
  t->maxPlayTime = 0;
  fxSoundStart(slot);
}

}  // namespace

// ---- set-up ------------------------------------------------------------------------------------

int fxSoundInit() {
  fxListEmpty(&gSoundsFreeHead, &gSoundsFreeHead);
  fxListEmpty(&gSoundsBusyHead, &gSoundsBusyHead);
  baseUnpoisonRecords(gRecords, kSlots + 1);
  // Starts at 1 because record 0 stays off the lists. Each record goes in right behind the head,
  // so slot 128 is the first one handed out.
  for (int slot = 1; slot <= kSlots; ++slot) {
    gRecords[slot] = FXSOUND{};
    gRecords[slot].slot = slot;
    fxListInsertAfter(&gSoundsFreeHead, &gRecords[slot]);
  }
  for (FXSOUND*& v : gVoices) v = nullptr;
  int n = engConfig.maxNumberSounds;
  // The configured number is clamped to the table: 200 becomes 128 and -5 becomes 0. With 0 no
  // source gets a voice.
  gVoiceCount = n < 0 ? 0 : (n > kSlots ? kSlots : n);
  gGroup1 = gGroup2 = 1.0f;
  for (bool& m : gCrewMuted) m = false;
  gAttached.clear();
  gFreeSlots = kSlots;
  gReady = true;
  return 1;
}

int fxSoundAlloc() {
  if (!gReady || !snSoundEnabled() || !sysIsInGame()) return -1;
  // Poor hearing stops new sources from being allocated; those already busy are not touched by
  // this test.
  if (localPlayer().crew.physiology.hearing <= 0.5f) return -1;
  FXSOUND* r = gSoundsFreeHead.next;
  if (r == &gSoundsFreeHead) return -1;
  baseUnpoisonRecord(r);
  fxListRemove(r);
  --gFreeSlots;
  const int slot = r->slot;
  *r = FXSOUND{};
  r->slot = slot;
  r->busy = 1;
  // fxSoundInit does not reset the counter, so marks from before a new set-up do not match later
  // allocations.
  r->serial = ++gSerial;
  fxListInsertAfter(&gSoundsBusyHead, r);
  return slot;
}

// ---- setters -----------------------------------------------------------------------------------

void fxSoundSetName(int slot, const char* fileName) {
  FXSOUND* r = soundRecord(slot);
  if (!r) return;
  // Names are cut to 63 characters. A null name becomes empty, and fxSoundStart refuses an empty
  // name and releases the slot.
  strncpy(r->fileName, fileName ? fileName : "", sizeof r->fileName - 1);
  r->fileName[sizeof r->fileName - 1] = '\0';
}

int fxSoundSetPlayMode(int slot, int mode) {
  FXSOUND* r = soundRecord(slot);
  if (!r) return 0;
  r->playMode = mode;
  r->secondGroup = mode == MODE_ONCE_GROUP2 || mode == MODE_LOOP_GROUP2;
  return r->secondGroup;
}

void fxSoundSetPositionMode(int slot, int mode) {
  if (FXSOUND* r = soundRecord(slot)) r->positionMode = mode;
}

void fxSoundSetPosition(int slot, double x, double y, double z) {
  if (FXSOUND* r = soundRecord(slot)) {
    r->position[0] = x;
    r->position[1] = y;
    r->position[2] = z;
  }
}

bool fxSoundAttachObject(int slot, OBJECT* object) {
  FXSOUND* r = soundRecord(slot);
  if (!r) return false;
  // The old pair goes first, so a slot has at most one entry in gAttached even when it is attached
  // repeatedly.
  forgetAttachment(r);
  if (!object || !obIsObject(object)) {
    r->object = nullptr;
    return false;
  }
  r->object = object;
  // Lets fxSoundKillByObject skip objects that were never followed without searching the map.
  // Detaching does not clear the bit, so it says that the object was followed at some time.
  object->flags2 |= FX_OBJECT_FOLLOWED;
  gAttached.emplace(object, slot);
  return true;
}

void fxSoundSetMovingBody(int slot, weapAmmo* round) {
  // Just the pointer is stored, and the update reads the round's motion through it each frame. The
  // source must be released before the round goes away, which is what fxSoundReleaseRoundSound is
  // for.
  if (FXSOUND* r = soundRecord(slot)) r->round = round;
}

void fxSoundSetVolume(int slot, float volume) {
  if (FXSOUND* r = soundRecord(slot)) r->volume = volume;
}

void fxSoundSetVolumeClamped(int slot, float volume) {
  if (FXSOUND* r = soundRecord(slot)) r->volume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
}

float fxSoundGetVolume(int slot) {
  FXSOUND* r = soundRecord(slot);
  return r ? r->volume : 0.0f;
}

void fxSoundSetPitch(int slot, float pitch) {
  // Takes effect at fxSoundStart, which copies it to pitchAtStart. To change the pitch of a sound
  // that is already playing, use fxSoundSetPitchClamped.
  if (FXSOUND* r = soundRecord(slot)) r->pitch = pitch;
}

void fxSoundSetPitchClamped(int slot, float pitch) {
  FXSOUND* r = soundRecord(slot);
  if (!r) return;
  pitch = pitch < 0.0f ? 0.0f : (pitch > 1.0f ? 1.0f : pitch);
  r->pitch = pitch;
  // lastPitch moves on only when the voice accepts the value, so a refused change is tried again
  // at the next call with the same pitch.
  if (pitch != r->lastPitch && r->voice && snSoundSetPitch(r->voice, pitch)) r->lastPitch = pitch;
}

void fxSoundSetRefDistance(int slot, float metres) {
  if (FXSOUND* r = soundRecord(slot)) r->refDistance = metres;
}

void fxSoundSetMaxDistance(int slot, float metres) {
  // To count, this has to be set before fxSoundStart, because the range checks use the square
  // computed there.
  if (FXSOUND* r = soundRecord(slot)) r->maxDistance = metres;
}

void fxSoundSetPriority(int slot, int priority) {
  if (FXSOUND* r = soundRecord(slot)) r->priority = priority;
}

void fxSoundSetFlags(int slot, int bits) {
  if (FXSOUND* r = soundRecord(slot)) r->flags |= bits;
}

void fxSoundSetMaxPlayTime(int slot, int ms) {
  if (FXSOUND* r = soundRecord(slot)) r->maxPlayTime = ms;
}

void fxSoundLimitToElapsed(int slot) {
  FXSOUND* r = soundRecord(slot);
  if (!r) return;
  // Elapsed time runs from the start stamp but the limit from the first playback, so the cut-off
  // is heard with the same distance delay as the start. Started at 1000, playing from 3000 and
  // limited at 5000, the sound gets 4000 ms and ends at 7000. The minimum is 1 because 0 would
  // mean no limit.
  int elapsed = gameloopTime - r->startStamp;
  r->maxPlayTime = elapsed < 1 ? 1 : elapsed;
}

void fxSoundSetStartTime(int slot, int ms) {
  if (FXSOUND* r = soundRecord(slot)) r->startStamp = ms;
}

void fxSoundSetEndCallback(int slot, FXSOUNDCALLBACK callback) {
  if (FXSOUND* r = soundRecord(slot)) r->endCallback = callback;
}

void fxSoundSetCallbackData(int slot, void* data) {
  if (FXSOUND* r = soundRecord(slot)) r->callbackData = data;
}

void fxSoundSetFrameCallback(int slot, FXSOUNDFRAMECALLBACK callback) {
  if (FXSOUND* r = soundRecord(slot)) r->frameCallback = callback;
}

void fxSoundSetGroup1Volume(float volume) { gGroup1 = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume); }
void fxSoundSetGroup2Volume(float volume) { gGroup2 = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume); }

void fxSoundMuteCrewPosition(int position) {
  if (position >= 0 && position < 16) gCrewMuted[position] = true;
}

void fxSoundUnmuteCrewPosition(int position) {
  if (position >= 0 && position < 16) gCrewMuted[position] = false;
}

namespace {

// A source waiting for a voice, with what decides its turn.
struct Waiting {
  Marked m;
  int rank;
  float d2;
};

// More important first: the higher rank, then the nearer, then the one that started first.
bool comesBefore(const Waiting& a, const Waiting& b) {
  // Rank outweighs distance: a rank 4 source 900 m away goes before a rank 2 source at 10 m.
  if (a.rank != b.rank) return a.rank > b.rank;
  if (a.d2 != b.d2) return a.d2 < b.d2;
  return a.m.r->startStamp < b.m.r->startStamp;
}

Waiting waitingOf(const Marked& m) {
  float d2 = 0.0f;
  // A source whose distance cannot be found is treated as if it were at the edge of its range,
  // which puts it behind nearer ones of its rank.
  if (!distanceSq(m.r, &d2)) d2 = m.r->maxDistanceSq;
  return {m, rankOf(m.r->priority), d2};
}

// Starts a source that holds a voice; false when it is to be released.
bool playHeld(FXSOUND* r) {
  // The place is sent before playback starts, so the first moment is already heard from the right
  // direction.
  if (!pushPlacement(r)) return false;
  if ((r->flags & FLAG_LOUD) && r->gain > 0.3f) fxAmbienceHold(1);
  return r->started || startVoice(r);
}

// Releases the least important looping source that waits for a voice when `r` comes before it;
// false when none does.
bool makeRoomFor(FXSOUND* r) {
  const Waiting newcomer = waitingOf({r, r->serial});
  const Waiting* last = nullptr;
  // The list is filled completely before last points into it, since growing the vector could move
  // its elements. Loops still in their distance delay count as waiting too.
  std::vector<Waiting> waiting;
  for (FXSOUND* s = gSoundsBusyHead.next; s != &gSoundsBusyHead; s = s->next)
    if (s != r && s->started == 0 && !s->hasVoice && s->loop) waiting.push_back(waitingOf({s, s->serial}));
  for (const Waiting& w : waiting)
    if (!last || comesBefore(*last, w)) last = &w;
  if (!last || !comesBefore(newcomer, *last)) return false;
  fxSoundRelease(last->m.r->slot);
  return true;
}

}  // namespace

// ---- start, update, release --------------------------------------------------------------------

int fxSoundStart(int slot) {
  FXSOUND* r = soundRecord(slot);
  if (!r || !r->busy) return 0;
  if (!r->fileName[0]) {
    fxSoundRelease(slot);
    return 0;
  }
  r->pitchAtStart = r->pitch;
  // On the at-once path stealVoice may compare gains before computeGain has run, so the plain
  // volume stands in until then.
  r->gain = r->volume;
  r->positional = r->positionMode == POS_LISTENER ? 0 : engConfig.sound3DEnable;
  r->loop = r->playMode == MODE_LOOP || r->playMode == MODE_LOOP_GROUP2;
  if (!(r->refDistance > 0.0001f) && !std::isnan(r->refDistance)) r->refDistance = 1.0f;
  if (!(r->maxDistance > 0.0001f) && !std::isnan(r->maxDistance)) r->maxDistance = kDefaultMaxDistance;
  r->maxDistanceSq = r->maxDistance * r->maxDistance;
  if (r->playMode == MODE_ONCE_GROUP2 || r->playMode == MODE_LOOP_GROUP2) {
    r->playMode = r->playMode == MODE_ONCE_GROUP2 ? MODE_ONCE : MODE_LOOP;
    r->secondGroup = 1;
  } else {
    r->secondGroup = 0;
  }
  r->startStamp = gameloopTime;
  if (r->flags & FLAG_AT_ONCE) {
    r->delay = 0;
    // The order matters: placement and playback need the voice from acquireVoice, and startVoice
    // sends the gain computed just before it. The first step to fail stops the chain.
    if (!acquireVoice(r) || !computeGain(r) || !pushPlacement(r) || !startVoice(r)) {
      fxSoundRelease(slot);
      return 0;
    }
    return 1;
  }
  // The new source has already left the free list, so gFreeSlots does not count it. With 16 free a
  // loop is accepted directly; with 15 it must come before a waiting loop, which is then released.
  // Single sounds skip this test.
  if (!computeDelay(r) || (r->loop && gFreeSlots < kReservedSlots && !makeRoomFor(r))) {
    fxSoundRelease(slot);
    return 0;
  }
  // Loud sounds (blasts) are few: each start is logged with its distance delay.
  if (r->flags & FLAG_LOUD) fprintf(stderr, "fx: loud sound %s in slot %d starts in %d ms\n", r->fileName, slot, r->delay);
  return 1;
}

int fxSoundUpdate() {
  if (!gReady || !snSoundEnabled()) return 0;
  updateListener();
  std::vector<Marked> release;
  std::vector<Waiting> waiting;
  for (const Marked& m : busySnapshot()) {
    FXSOUND* r = m.r;
    // An earlier source's callback may have released this one. The same test follows this source's
    // own callback, which may release it as well.
    if (!m.live()) continue;
    if (r->frameCallback) r->frameCallback(r);
    if (!m.live()) continue;
    if (!computeGain(r) || finished(r)) {
      release.push_back(m);
    } else if (r->hasVoice) {
      if (!playHeld(r)) release.push_back(m);
    } else if (gameloopTime >= r->startStamp + r->delay) {
      waiting.push_back(waitingOf(m));
    }
  }
  // The voices are handed out once a frame, the most important sources first; a voice that is
  // playing keeps its source. A looping source that gets none waits for one in its slot instead
  // of being released and started again the next frame; a single sound that cannot play now goes.
  std::sort(waiting.begin(), waiting.end(), comesBefore);
  for (const Waiting& w : waiting) {
    FXSOUND* r = w.m.r;
    if (!w.m.live()) continue;
    // A loop that got an entry but no working voice keeps the entry. On the next frame it is
    // handled as a holder, startVoice fails for it, and it is released then.
    if (!acquireVoice(r)) {
      if (!r->loop) release.push_back(w.m);
      continue;
    }
    if (!playHeld(r)) release.push_back(w.m);
  }
  for (const Marked& m : release)
    if (m.live()) fxSoundRelease(m.r->slot);
  snUpdate();
  return 1;
}

void fxSoundStop(int slot) { fxSoundRelease(slot); }

void fxSoundRelease(int slot) {
  FXSOUND* r = soundRecord(slot);
  if (!r || !r->busy || r->releasing) return;
  // Set before the end callback runs, so a callback that stops its own slot returns at once
  // instead of freeing the voice twice.
  r->releasing = 1;
  if (r->voice) {
    // The voice's flags must be read before snSoundFree, and the callback runs while the record is
    // still whole and busy, so a sound allocated inside it gets a different slot.
    snSoundStop(r->voice);
    if ((r->voice->flags & SN_FLAG_TRAIL) && !(r->flags & FLAG_NO_TRAIL)) startTrail(r);
  }
  if (r->endCallback) r->endCallback(r->callbackData);
  if (r->voice) snSoundFree(r->voice);
  if (r->hasVoice && r->voiceIndex >= 0 && r->voiceIndex < kSlots && gVoices[r->voiceIndex] == r)
    gVoices[r->voiceIndex] = nullptr;
  forgetAttachment(r);
  // Unlinking comes before the wipe, which clears next and prev. The slot number is put back
  // because the record's place in the table depends on it.
  fxListRemove(r);
  *r = FXSOUND{};
  r->slot = slot;
  // Goes to the front of the free list, so this slot is the next one handed out. A stale slot
  // number therefore soon points at somebody else's sound.
  fxListInsertAfter(&gSoundsFreeHead, r);
  basePoisonRecord(r, &FXSOUND::next, &FXSOUND::prev, &FXSOUND::busy, &FXSOUND::releasing);
  ++gFreeSlots;
}

namespace {
bool gFootstepsOff = false;
}

// Footsteps stay off until fxFootstepsLand is called; the flag is separate from the sound slots,
// and stopping all sounds leaves it alone.
void fxFootstepsOff() { gFootstepsOff = true; }

void fxFootstepsLand() { gFootstepsOff = false; }

int fxFootstepsOn() { return gFootstepsOff ? 0 : 1; }

void fxSoundStopAll() {
  for (bool& m : gCrewMuted) m = false;
  if (!gReady) return;
  for (const Marked& m : busySnapshot())
    if (m.live()) fxSoundRelease(m.r->slot);
}

void fxSoundKillByObject(OBJECT* object) {
  if (!gReady || !object || !(object->flags2 & FX_OBJECT_FOLLOWED) || gAttached.empty()) return;
  std::vector<int> slots;
  auto range = gAttached.equal_range(object);
  for (auto it = range.first; it != range.second; ++it) slots.push_back(it->second);
  // The slots were copied first because releasing edits this map. With the pairs gone and each
  // object pointer cleared, the release does not look the object up again and a trail is not
  // attached to it.
  gAttached.erase(range.first, range.second);
  for (int slot : slots) {
    gRecords[slot].object = nullptr;
    fxSoundRelease(slot);
  }
}

int fxSoundReleaseVehicleSounds(vehVehicle* vehicle) {
  if (!vehicle) return 0;
  int count = 0;
  int* slots = fxVehicleEngineSounds(vehicle, &count);
  for (int i = 0; i < count; ++i)
    if (slots[i] > 0) {
      fxSoundRelease(slots[i]);
      // Clearing the number keeps a later call from releasing a slot that has since gone to
      // another sound. Values of 0 and below count as empty.
      slots[i] = -1;
    }
  return 1;
}

int fxSoundBusyCount() { return int(busySnapshot().size()); }

void fxSoundReleaseRoundSound(weapAmmo* round) {
  // Only a source that still follows this round: the slot may have ended and been taken since.
  const int slot = round ? fxRoundSoundSlot(round) : -1;
  const FXSOUND* r = round ? soundRecord(slot) : nullptr;
  if (r && r->busy && r->round == round) fxSoundRelease(slot);
}

namespace {
// A one-shot source in the first volume group at full volume and pitch; the slot, or -1.
int playOnce(const char* fileName, int positionMode, float refDistance, float maxDistance, int priority, double x,
             double y, double z) {
  int slot = fxSoundAlloc();
  if (slot < 0) return -1;
  fxSoundSetName(slot, fileName);
  fxSoundSetPositionMode(slot, positionMode);
  fxSoundSetPlayMode(slot, MODE_ONCE);
  fxSoundSetVolume(slot, 1.0f);
  fxSoundSetPitch(slot, 1.0f);
  fxSoundSetRefDistance(slot, refDistance);
  fxSoundSetMaxDistance(slot, maxDistance);
  fxSoundSetPriority(slot, priority);
  fxSoundSetPosition(slot, x, y, z);
  return slot;
}
}  // namespace

void fxSoundPlayAt(const char* fileName, float refDistance, float maxDistance, int priority, double x, double y,
                   double z) {
  int slot = playOnce(fileName, POS_WORLD, refDistance, maxDistance, priority, x, y, z);
  if (slot > 0) fxSoundStart(slot);
}

void fxSoundPlayOnObject(const char* fileName, int priority, float refDistance, float maxDistance, double x,
                         double y, double z, OBJECT* object) {
  int slot = playOnce(fileName, POS_OBJECT, refDistance, maxDistance, priority, x, y, z);
  if (slot < 0) return;
  // Must come before the start: fxSoundStart measures the distance through the attachment, so a
  // source without a valid object is refused and its slot released.
  fxSoundAttachObject(slot, object);
  fxSoundStart(slot);
}

int fxSoundStartFollowing(const OB_OBJECT_SOUND& s) {
  int slot = fxSoundAlloc();
  if (slot <= 0) return 0;
  fxSoundSetName(slot, s.file);
  fxSoundSetPriority(slot, s.priority);
  fxSoundSetPlayMode(slot, MODE_LOOP);
  fxSoundSetPositionMode(slot, POS_OBJECT);
  fxSoundAttachObject(slot, s.object);
  fxSoundSetPosition(slot, s.position[0], s.position[1], s.position[2]);
  fxSoundSetPitch(slot, 1);
  fxSoundSetVolume(slot, 1);
  fxSoundSetRefDistance(slot, s.refDistance);
  fxSoundSetMaxDistance(slot, s.maxDistance);
  fxSoundSetStartTime(slot, s.startTime);
  fxSoundSetEndCallback(slot, s.ended);
  fxSoundSetCallbackData(slot, s.endData);
  // The end callback is already set here, so a refused start calls it before 0 is returned; the
  // caller must expect it during this call.
  return fxSoundStart(slot) ? slot : 0;
}

void fxSoundPlayLoudAt(const char* fileName, int priority, float refDistance, float maxDistance,
                       const FLOAT64VECTOR& at) {
  int slot = fxSoundAlloc();
  if (slot <= 0) return;
  fxSoundSetName(slot, fileName);
  fxSoundSetPriority(slot, priority);
  fxSoundSetPlayMode(slot, MODE_ONCE_GROUP2);
  fxSoundSetPositionMode(slot, POS_WORLD);
  fxSoundSetPosition(slot, at.x, at.y, at.z);
  fxSoundSetPitch(slot, 1);
  fxSoundSetVolume(slot, 1);
  // The 1 is FLAG_LOUD: starts are logged, and while the gain is above 0.3 playHeld calls
  // fxAmbienceHold each frame.
  fxSoundSetFlags(slot, 1);
  fxSoundSetRefDistance(slot, refDistance);
  fxSoundSetMaxDistance(slot, maxDistance);
  fxSoundStart(slot);
}

const char* fxSoundGetName(int slot) {
  FXSOUND* r = soundRecord(slot);
  // The pointer leads into the record itself, so copy the name if it must outlast the sound.
  return r && r->busy ? r->fileName : nullptr;
}
