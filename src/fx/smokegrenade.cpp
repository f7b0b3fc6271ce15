// A tracked smoke grenade's smoke and sounds: the smoke for the rest of its lifetime, a pop when
// just thrown, a fizz looping until the end.
#include "app/core/mathutil.h"
#include "client/sto.h"
#include "fx/fx.h"

namespace {

constexpr int kSoundPriority = 1;
constexpr int kPlayOnceGroup2 = 202;
constexpr int kLoopGroup2 = 203;
constexpr int kFixedWorldPosition = -101;
constexpr float kSoundMaxDistance = 100.0f;
constexpr float kSoundRefDistance = 10.0f;
constexpr int kSoundStartAtOnce = 2;

// The end callback of the grenade's sounds: the slot's holder is cleared.
void clearSoundSlot(void* slot)
{
  if (slot != nullptr)
    *static_cast<int32_t*>(slot) = 0;
}

// Stops a sound after 1 ms; with `detach`, its end callback no longer reaches the object.
void stopSoundSoon(int32_t slot, bool detach)
{
  if (slot <= 0)
    return;
  if (detach) {
    fxSoundSetEndCallback(slot, nullptr);
    fxSoundSetCallbackData(slot, nullptr);
  }
  fxSoundSetMaxPlayTime(slot, 1);
}

// Configures a grenade sound at a world position; the slot, or 0 when none is free.
int32_t playGrenadeSound(const char* file, const WorldPosition_m& at, int mode, float pitch, int32_t* holder)
{
  const int slot = fxSoundAlloc();
  if (slot <= 0)
    return 0;
  fxSoundSetName(slot, file);
  fxSoundSetPosition(slot, at.x, at.y, at.z);
  fxSoundSetPriority(slot, kSoundPriority);
  fxSoundSetPlayMode(slot, mode);
  fxSoundSetVolume(slot, 1.0f);
  fxSoundSetPitch(slot, pitch);
  fxSoundSetPositionMode(slot, kFixedWorldPosition);
  fxSoundSetMaxDistance(slot, kSoundMaxDistance);
  fxSoundSetRefDistance(slot, kSoundRefDistance);
  fxSoundSetEndCallback(slot, clearSoundSlot);
  fxSoundSetCallbackData(slot, holder);
  return slot;
}

int32_t startSound(int slot) { return slot > 0 && fxSoundStart(slot) ? slot : 0; }

}  // namespace

void fxSmokeGrenadeStart(SmokeGrenadeSTO& grenade, int32_t remaining)
{
  FLOAT64VECTOR at{grenade.position.x, grenade.position.y, grenade.position.z};
  piVECTOR axis{grenade.direction[0], grenade.direction[1], grenade.direction[2]};
  grenade.effectId = fxSpawnEffect("smokegrenade", &at, &axis, remaining);
  if (grenade.fresh()) {
    const int slot = playGrenadeSound("sounds/pop.wav", grenade.position, kPlayOnceGroup2, 1.0f, &grenade.popSound);
    if (slot > 0)
      fxSoundSetFlags(slot, kSoundStartAtOnce);
    grenade.popSound = startSound(slot);
  }
  const float pitch = 0.8f + 0.2f * (2.0f * mathRandUnit() - 1.0f);
  const int slot = playGrenadeSound("sounds/fizz.wav", grenade.position, kLoopGroup2, pitch, &grenade.fizzSound);
  if (slot > 0)
    fxSoundSetMaxPlayTime(slot, remaining);
  grenade.fizzSound = startSound(slot);
}

void fxSmokeGrenadeStop(SmokeGrenadeSTO& grenade, bool detach)
{
  if (grenade.effectId != 0)
    fxKillEffect(grenade.effectId);
  grenade.effectId = 0;
  stopSoundSoon(grenade.popSound, detach);
  stopSoundSoon(grenade.fizzSound, detach);
}
