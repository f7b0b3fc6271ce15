// Effects and sound: named effects, sprites, clutter, the 3-D sound slots and interface sounds.
#pragma once

#include "ob/ob.h"
#include "ogl/pi.h"

// Per-frame effects update; 1.
int fxUpdate();
// Per-frame mirror effect update.
void fxMirrorUpdate();
// Draws the ground clutter.
void fxDrawClutter();
// Draws the sprite particles of pass 0 (world) or 1 (cockpit).
void fxDrawSpritePass(int pass);
// Per frame: ends finished interface sounds and runs their script callbacks.
void uiSoundUpdate();

// Starts a named effect at a world position and direction for a duration in ms (0: the effect's
// own, -1 endless); its instance id, or 0 when it cannot start.
int fxSpawnEffect(const char* name, const FLOAT64VECTOR* position, const piVECTOR* direction,
                  int durationMs);
// Starts a named effect whose emitters follow an object; its instance id, or 0 when it cannot start.
int fxSpawnEffectAttached(const char* name, const FLOAT64VECTOR* position, OBJECT* object,
                          const piVECTOR* direction, int durationMs);
// Ends every running emitter of an effect instance.
void fxKillEffect(int id);

// Sound slots: a free 3-D sound slot (1..128), or -1 when sound is off or none is free.
int fxSoundAlloc();
typedef void (*FXSOUNDCALLBACK)(void* data);
struct FXSOUND;
typedef void (*FXSOUNDFRAMECALLBACK)(FXSOUND* source);
struct weapAmmo;
// File name of the slot's sound (at most 63 characters).
void fxSoundSetName(int slot, const char* fileName);
void fxSoundSetPosition(int slot, double x, double y, double z);
// Voice-stealing class 1..8.
void fxSoundSetPriority(int slot, int priority);
// Play mode: 200 once, 201 loop, 202 and 203 the same in the second volume group; returns 1 for
// the second group.
int fxSoundSetPlayMode(int slot, int mode);
void fxSoundSetVolume(int slot, float volume);
// The volume clamped to 0..1, applied at the next update.
void fxSoundSetVolumeClamped(int slot, float volume);
// The slot's volume; 0 for an invalid slot.
float fxSoundGetVolume(int slot);
void fxSoundSetPitch(int slot, float pitch);
// The pitch clamped to 0..1, pushed to a playing voice at once when it changed.
void fxSoundSetPitchClamped(int slot, float pitch);
// -101 fixed world position, -102 relative to the listener, -103 following an object, -104
// following a live round.
void fxSoundSetPositionMode(int slot, int mode);
void fxSoundSetMaxDistance(int slot, float metres);
void fxSoundSetRefDistance(int slot, float metres);
// ORs flag bits into the slot (1 loud, 2 start at once, 4 no trail sound, 8 outside the first
// volume group).
void fxSoundSetFlags(int slot, int bits);
// Play-time limit in ms for looping sounds (0: none).
void fxSoundSetMaxPlayTime(int slot, int ms);
// Limits the play time to the time since the start (at least 1 ms).
void fxSoundLimitToElapsed(int slot);
// Called with the callback data when the slot is released.
void fxSoundSetEndCallback(int slot, FXSOUNDCALLBACK callback);
void fxSoundSetCallbackData(int slot, void* data);
// Called with the source at the start of each of its updates.
void fxSoundSetFrameCallback(int slot, FXSOUNDFRAMECALLBACK callback);
// The object a slot in position mode -103 follows; false when the object is not live.
bool fxSoundAttachObject(int slot, OBJECT* object);
// The live round a slot in position mode -104 follows.
void fxSoundSetMovingBody(int slot, weapAmmo* round);
// Game time (ms) the slot's sound counts as started at.
void fxSoundSetStartTime(int slot, int ms);
// Non-zero when the sound started or waits for its distance delay; the slot is freed on failure.
int fxSoundStart(int slot);
// Stops and releases a slot (its end callback runs).
void fxSoundStop(int slot);

// ---- needed by the vehicle physics model ----
// The slot's volume clamped to 0..1, and its pitch clamped to the playable range.
void fxSoundSetVolumeClamped(int slot, float volume);
void fxSoundSetPitchClamped(int slot, float pitch);

// ---- used by the vehicle manager ----
// Stops every sound and clears the effect, particle and decal lists for the next world.
void fxResetWorld();

void fxSoundRelease(int slot);
// One-shot sounds at a world position or on an object (priority class, distances in metres).
void fxSoundPlayAt(const char* fileName, float refDistance, float maxDistance, int priority, double x,
                   double y, double z);
void fxSoundPlayOnObject(const char* fileName, int priority, float refDistance, float maxDistance, double x,
                         double y, double z, OBJECT* object);
// Sound-source start-up (1), per-frame update (0 with sound off, else 1) and stop of every source.
int fxSoundInit();
int fxSoundUpdate();
void fxSoundStopAll();
// Releases every source attached to an object that is going away.
void fxSoundKillByObject(OBJECT* object);
// Releases the slot held in a round's soundSlot field (the field keeps its value).
void fxSoundReleaseRoundSound(weapAmmo* round);
// The two volume groups' factors, clamped to 0..1.
void fxSoundSetGroup1Volume(float volume);
void fxSoundSetGroup2Volume(float volume);
// Silences the sources while the local player sits at that crew position (0..15).
void fxSoundMuteCrewPosition(int position);
void fxSoundUnmuteCrewPosition(int position);

// Ambience: occasional background sounds around the viewer by region and time of day.
int fxAmbienceInit();
void fxAmbienceUpdate();
// 1 holds the ambience off (loud sounds, death); 0 releases the hold.
void fxAmbienceHold(int hold);
void fxAmbienceOff();
void fxAmbienceRestore();
void fxAmbienceShutdown();

// Interface sounds: 16 pooled slots of sounds at the listener.
void uiSoundInit();
// Plays a file once (or looping when playOnce is 0) at a volume; the script text (at most 31
// characters, may be null) runs when the sound ends. The slot 1..16, or -1.
int uiPlaySound(const char* fileName, int playOnce, double volume, const char* script);
void uiSetSoundVolume(int slot, double volume);
// Stops a slot's sound; its script runs at the next update only when keepScript is set.
void uiStopSound(int slot, int keepScript);
