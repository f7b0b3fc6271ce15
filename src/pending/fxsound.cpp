// Sound is not built yet: no sound slot is free.
#include "fx/fx.h"

void uiSoundUpdate() {}
int fxSoundAlloc() { return -1; }
void fxSoundSetName(int slot, const char* fileName) {}
void fxSoundSetPosition(int slot, double x, double y, double z) {}
void fxSoundSetPriority(int slot, int priority) {}
void fxSoundSetPlayMode(int slot, int mode) {}
void fxSoundSetVolume(int slot, float volume) {}
void fxSoundSetPitch(int slot, float pitch) {}
void fxSoundSetPositionMode(int slot, int mode) {}
void fxSoundSetMaxDistance(int slot, float metres) {}
void fxSoundSetRefDistance(int slot, float metres) {}
void fxSoundSetFlags(int slot, int bits) {}
void fxSoundSetMaxPlayTime(int slot, int ms) {}
void fxSoundSetEndCallback(int slot, FXSOUNDCALLBACK callback) {}
void fxSoundSetCallbackData(int slot, void* data) {}
void fxSoundAttachObject(int slot, OBJECT* object) {}
void fxSoundSetStartTime(int slot, int ms) {}
int fxSoundStart(int slot) { return 0; }
// Weak so that a module's tests can count the stops their code makes.
__attribute__((weak)) void fxSoundStop(int slot) {}
