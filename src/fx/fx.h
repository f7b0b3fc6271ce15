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
// File name of the slot's sound (at most 63 characters).
void fxSoundSetName(int slot, const char* fileName);
void fxSoundSetPosition(int slot, double x, double y, double z);
// Voice-stealing class 1..8.
void fxSoundSetPriority(int slot, int priority);
// Play mode: once or loop (and the volume group).
void fxSoundSetPlayMode(int slot, int mode);
void fxSoundSetVolume(int slot, float volume);
void fxSoundSetPitch(int slot, float pitch);
// -101 fixed world position, -102 relative to the listener, -103 following an object.
void fxSoundSetPositionMode(int slot, int mode);
void fxSoundSetMaxDistance(int slot, float metres);
void fxSoundSetRefDistance(int slot, float metres);
// ORs flag bits into the slot (1 loud, 2 start at once, 4 no trail sound, 8 ignore master volume).
void fxSoundSetFlags(int slot, int bits);
void fxSoundSetMaxPlayTime(int slot, int ms);
// Called with the callback data when the slot is released.
void fxSoundSetEndCallback(int slot, FXSOUNDCALLBACK callback);
void fxSoundSetCallbackData(int slot, void* data);
// The object a slot in position mode -103 follows.
void fxSoundAttachObject(int slot, OBJECT* object);
// Game time (ms) the slot's sound counts as started at.
void fxSoundSetStartTime(int slot, int ms);
// Non-zero when the sound started; the slot is freed on failure.
int fxSoundStart(int slot);
// Stops and releases a slot (its end callback runs).
void fxSoundStop(int slot);

// ---- needed by the infantry code ----------------------------------------------------------------
// One-shot sound on an object (priority class, distances in metres, offset from the object).
void fxSoundPlayOnObject(const char* fileName, int priority, float refDistance, float maxDistance, double x,
                         double y, double z, OBJECT* object);
