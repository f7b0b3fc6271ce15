// Interface sounds: menu clicks, screen loops and the chat buzzer, each a sound instance at the
// listener in one of 16 pooled slots. A slot may carry a short script that runs in the game's
// script scope when its sound ends.
#include <cstring>

#include "fx/fx.h"
#include "base/poison.h"
#include "fx/fxinternal.h"
#include "fx/snd.h"
#include "veh/screensservice.h"

namespace {

constexpr int kUiSlots = 16;

struct UISOUNDSLOT {
  UISOUNDSLOT* next;
  UISOUNDSLOT* prev;
  snSound* sound;
  int32_t slot;
  char script[32];
};

UISOUNDSLOT gUiSlots[kUiSlots + 1];  // index = slot number; 0 unused
UISOUNDSLOT gUiFreeHead, gUiBusyHead;


// A busy slot of that number, or null.
UISOUNDSLOT* busySlot(int slot) {
  if (slot < 1 || slot > kUiSlots || !gUiSlots[slot].sound) return nullptr;
  return &gUiSlots[slot];
}

}  // namespace

void uiSoundInit() {
  fxListEmpty(&gUiFreeHead, &gUiFreeHead);
  fxListEmpty(&gUiBusyHead, &gUiBusyHead);
  baseUnpoisonRecords(gUiSlots, kUiSlots + 1);
  for (int i = 1; i <= kUiSlots; ++i) {
    gUiSlots[i] = UISOUNDSLOT{};
    gUiSlots[i].slot = i;
    fxListInsertAfter(&gUiFreeHead, &gUiSlots[i]);
  }
}

int uiPlaySound(const char* fileName, int playOnce, double volume, const char* script) {
  if (!gUiFreeHead.next) return -1;  // before start-up
  SN_SOUNDDESC desc{fileName, 0};
  snSound* sound = snSoundCreate(&desc);
  if (!sound) return -1;
  UISOUNDSLOT* s = gUiFreeHead.next;
  if (s == &gUiFreeHead) {
    snSoundFree(sound);
    return -1;
  }
  baseUnpoisonRecord(s);
  fxListRemove(s);
  fxListInsertAfter(&gUiBusyHead, s);
  s->sound = sound;
  strncpy(s->script, script ? script : "", sizeof s->script - 1);
  s->script[sizeof s->script - 1] = '\0';
  snSoundSetVolume(sound, volume);
  snSoundSetLoop(sound, playOnce ? 0 : 1);
  snSoundPlay(sound);
  return s->slot;
}

// The script bindings' form: no end script.
int uiPlaySound(const char* file, unsigned once, float volume) {
  return uiPlaySound(file, int(once != 0), double(volume), nullptr);
}

void uiSetSoundVolume(int slot, double volume) {
  if (UISOUNDSLOT* s = busySlot(slot)) snSoundSetVolume(s->sound, volume);
}

void uiStopSound(int slot, int keepScript) {
  UISOUNDSLOT* s = busySlot(slot);
  if (!s) return;
  if (!keepScript) s->script[0] = '\0';
  snSoundStop(s->sound);
}

void uiSoundUpdate() {
  if (!gUiBusyHead.next) return;
  for (UISOUNDSLOT* s = gUiBusyHead.next; s != &gUiBusyHead;) {
    // A script may start sounds (at the list's head) but never unlinks a busy slot.
    UISOUNDSLOT* next = s->next;
    if (!snSoundIsPlaying(s->sound)) {
      // The script may play or stop interface sounds itself: the slot leaves the busy list first.
      char script[sizeof s->script];
      memcpy(script, s->script, sizeof script);
      snSoundFree(s->sound);
      fxListRemove(s);
      s->sound = nullptr;
      s->script[0] = '\0';
      fxListInsertAfter(&gUiFreeHead, s);
      basePoisonRecord(s, &UISOUNDSLOT::next, &UISOUNDSLOT::prev, &UISOUNDSLOT::sound);
      if (script[0]) screensService().runScript(script);
    }
    s = next;
  }
}

const char* uiSoundScript(int slot) {
  UISOUNDSLOT* s = busySlot(slot);
  return s ? s->script : nullptr;
}
