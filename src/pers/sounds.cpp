// What the player hears of the persona: the master volume fading with blackout and damped while
// the ears ring, the pain loop, outside sounds muffled by closed openings, impact sounds of hits
// on the own vehicle, and the ear ringing, heartbeat and shell shock of a nearby explosion.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/core/frameclock.h"
#include "app/core/localplayer.h"
#include "fp/fpqueries.h"
#include "fx/fx.h"
#include "ml/mlrecords.h"
#include "pers/pers.h"
#include "pers/persprivate.h"
#include "rn/rn.h"
#include "trn/trn.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

namespace {

persPersonaState& S() { return *persGetPersonaState(); }

float unitRandom() { return float(std::rand()) / (float(RAND_MAX) + 1.0f); }

// The loop's end: the effect system released the slot.
void clearHandle(void* data)
{
  if (data) *static_cast<int*>(data) = 0;
}
void noFrame(FXSOUND*) {}

// Starts one of the persona's looping sounds into *handle.
void startLoop(int* handle, const char* file, float pitch, float volume, int maxPlayMs)
{
  const int slot = fxSoundAlloc();
  if (slot == -1) return;
  fxSoundSetPitch(slot, pitch);
  fxSoundSetVolume(slot, volume);
  fxSoundSetPriority(slot, 5);
  fxSoundSetPlayMode(slot, 201);
  fxSoundSetName(slot, file);
  fxSoundSetPositionMode(slot, -102);
  fxSoundSetMaxPlayTime(slot, maxPlayMs);
  fxSoundSetEndCallback(slot, clearHandle);
  fxSoundSetStartTime(slot, gameloopTime + 50);
  fxSoundSetFlags(slot, 8);
  fxSoundSetFrameCallback(slot, noFrame);
  fxSoundSetCallbackData(slot, handle);
  if (fxSoundStart(slot)) *handle = slot;
}

// The next free hit-sound slot, or null when all 64 are in use.
persHitSound* freeSlot()
{
  for (persHitSound& h : S().hitSounds)
    if (!h.used) return &h;
  return nullptr;
}

// Fills a slot: due time, object, position (third component negated) and volume.
void queueHit(persHitSound& slot, OBJECT* object, float volume, int due)
{
  slot.used = 1;
  slot.due = due;
  slot.object = object;
  slot.position[0] = object->matrix.e[12];
  slot.position[1] = object->matrix.e[13];
  slot.position[2] = -object->matrix.e[14];
  slot.volume = std::min(volume, 1.0f);
}

// The square root by the single-precision bit trick.
float fastRoot(float square)
{
  int32_t bits, one;
  const float unit = 1.0f;
  std::memcpy(&bits, &square, 4);
  std::memcpy(&one, &unit, 4);
  const int32_t r = (bits - one) / 2 + one;
  float out;
  std::memcpy(&out, &r, 4);
  return out;
}

void raiseLoop(int handle, float volume, int maxPlayMs)
{
  if (handle <= 0) return;
  if (fxSoundGetVolume(handle) < volume) fxSoundSetVolumeClamped(handle, volume);
  fxSoundSetMaxPlayTime(handle, maxPlayMs);
}

}  // namespace

// Step 3: how much of the world outside reaches the crew position.
bool persOutsideSoundFactor(float* factor)
{
  if (!persIsInternalView()) {
    *factor = 1.0f;
    return true;
  }
  const mlVEHICLE* model = persGetLocalMLModel();
  if (!localPlayer().vehicle || !model) return false;
  const int p = localPlayer().crewPosition >= 0 && localPlayer().crewPosition < ML_CREW_POSITIONS ? localPlayer().crewPosition : 0;
  const mlCREW_POSITION& c = model->positions[p];
  if (c.alwaysExposed) {
    *factor = 1.0f;
    return true;
  }
  // The position's canopy and hatch as the vehicle moves them, each with its attenuation pair.
  float h1 = 0.0f, h2 = 0.0f;
  vehGetOpenings(localPlayer().vehicle, p, &h1, &h2);
  const float a1 = c.canopyClosedVolume, b1 = c.canopyOpenVolume;
  const float a2 = c.hatchClosedVolume, b2 = c.hatchOpenVolume;
  const float f = (1.0f - (a2 + h2 * (b2 - a2))) * (1.0f - (a1 + h1 * (b1 - a1)));
  // The pairs come from vehicle files: the factor is held to 0..1, and one that is no number
  // lets the outside through unchanged.
  *factor = std::isnan(f) ? 1.0f : std::clamp(f, 0.0f, 1.0f);
  return true;
}

namespace {

// A hit sound's file: a bare name means "sounds\\<name>.wav".
std::string hitSoundFile(const char* name)
{
  if (!name || !name[0] || std::strchr(name, '.')) return name ? name : "";
  return std::string("sounds\\") + name + ".wav";
}

// The first hits of a session are logged, so a person (and a test) can tell they were heard.
void logHit(const vehType* type, const char* file)
{
  static int logged = 0;
  if (logged >= 8) return;
  ++logged;
  std::printf("[persona] a hit on the player's %s sounds %s and flashes the view\n", type->Id, file);
  std::fflush(stdout);
}

void playDueHits()
{
  persPersonaState& s = S();
  const vehType* type = persCurrentType();
  if (!type) return;
  const int now = gameloopTime;
  const bool near = type->Type == VEH_TYPE_PERSON || type->Type == VEH_TYPE_AIR || type->Type == VEH_TYPE_GROUND;
  bool played = false;
  for (persHitSound& h : s.hitSounds) {
    if (!h.used || now < h.due) continue;
    const int slot = fxSoundAlloc();
    if (slot != -1) {
      fxSoundSetPitch(slot, 0.8f + 0.4f * unitRandom());
      fxSoundSetVolume(slot, near ? 1.0f : h.volume);
      fxSoundSetPriority(slot, 8);
      // One of the type's hit sounds at random, among those it names (a type may name fewer
      // than three: an empty name would play nothing).
      int named = 0;
      for (const auto& n : type->HitSounds) named += n[0] != 0;
      int pick = named > 0 ? std::rand() % named : 0;
      const char* name = type->HitSounds[0];
      for (const auto& n : type->HitSounds)
        if (n[0] && pick-- == 0) {
          name = n;
          break;
        }
      fxSoundSetName(slot, hitSoundFile(name).c_str());
      logHit(type, hitSoundFile(name).c_str());
      fxSoundSetPlayMode(slot, 200);
      if (near) {
        fxSoundSetPositionMode(slot, -102);
      } else {
        fxSoundSetPosition(slot, h.position[0], h.position[1], h.position[2]);
        fxSoundSetPositionMode(slot, -103);
        fxSoundAttachObject(slot, static_cast<OBJECT*>(h.object));
        fxSoundSetRefDistance(slot, 10.0f);
        fxSoundSetMaxDistance(slot, 50.0f);
      }
      fxSoundStart(slot);
      played = true;
    }
    h = persHitSound{};
  }
  if (!played) return;
  const bool person = type->Type == VEH_TYPE_PERSON;
  if (s.heartSound <= 0 && person) persStartHeartbeat(3000, 1.0f);
  else if (s.heartSound > 0) fxSoundSetVolumeClamped(s.heartSound, 1.0f);
  // The view flashes a second: a soldier's, and a vehicle crew's too, so that a hit on a closed
  // tank is seen as well as heard.
  persHitFlash(1.0f, 1000);
}

}  // namespace

void persStartHeartbeat(int maxPlayMs, float volume)
{
  startLoop(&S().heartSound, "sounds//heartbeat.wav", 1.0f, volume, maxPlayMs);
}
void persStartEarRinging(float volume, int maxPlayMs)
{
  startLoop(&S().ringSound, "sounds//ear_ringing.wav", 0.7f, volume * 0.5f, maxPlayMs);
}
void persStartShellShock(float volume, int maxPlayMs)
{
  startLoop(&S().shockSound, "sounds//shellshock.wav", 1.0f, volume, maxPlayMs);
}

void persStopPainSound()
{
  persPersonaState& s = S();
  if (s.painSound > 0) fxSoundStop(s.painSound);
  s.painSound = 0;
}

float persMasterVolumeFactor()
{
  const persPersonaState& s = S();
  float f = 1.0f;
  if (persIsInternalView() && s.blackout > 0.5f) f = 1.0f - 2.0f * (s.blackout - 0.5f);
  if (s.ringSound > 0) f *= 0.1f;
  return std::min(std::max(f, 0.0f), 1.0f);
}

void persSoundTick()
{
  persPersonaState& s = S();
  // 1. Master volume.
  fxSoundSetGroup1Volume(persMasterVolumeFactor());
  // 2. Pain loop.
  const bool hurting = s.pain > 0.001f || std::isnan(s.pain);
  if (hurting && s.painSound <= 0) {
    const int slot = fxSoundAlloc();
    if (slot != -1) {
      fxSoundSetPitch(slot, 1.0f);
      fxSoundSetVolume(slot, 0.0f);
      fxSoundSetPriority(slot, 8);
      fxSoundSetPlayMode(slot, 200);
      fxSoundSetName(slot, "sounds\\painsound.wav");
      fxSoundSetPositionMode(slot, -102);
      // The effect system may end the sound itself (all sounds stopped, its voice lost): the
      // handle is cleared then, so no later tick sets a slot handed to another sound.
      fxSoundSetEndCallback(slot, clearHandle);
      fxSoundSetCallbackData(slot, &s.painSound);
      if (fxSoundStart(slot)) s.painSound = slot;
    }
  }
  if (hurting) {
    if (s.painSound > 0) fxSoundSetVolumeClamped(s.painSound, std::isnan(s.pain) ? 1.0f : std::min(s.pain, 1.0f));
  } else {
    persStopPainSound();
  }
  // 3. Outside sounds; 4. due hit sounds.
  float factor = 1.0f;
  if (!persOutsideSoundFactor(&factor)) return;
  fxSoundSetGroup2Volume(factor);
  playDueHits();
}

void persAddHitSounds(OBJECT* object, int count, float energy)
{
  const vehType* type = persCurrentType();
  if (!object || count <= 0 || !persGetVehicle() || !type) return;
  const float scale = type->HitEnergyMaxVolume;
  const int now = gameloopTime;
  persHitSound* slot = freeSlot();
  if (!slot) return;
  if (count == 1) {
    queueHit(*slot, object, scale <= 0.001f ? 1.0f : energy / scale, now);
    return;
  }
  queueHit(*slot, object, scale <= 0.001f ? 1.0f : 0.7f * energy / scale, now);
  for (int i = 1; i < count; i++) {
    persHitSound* next = freeSlot();
    if (!next) return;  // hits beyond the 64 slots are dropped
    const float u = unitRandom();
    const float volume = scale <= 0.001f ? 1.0f : energy / float(count - 1) * (u + 0.5f) / scale;
    queueHit(*next, object, volume, now + std::rand() % 500);
  }
}

void persExplosionNearby(weapAmmo* round)
{
  if (!round || !round->type) return;
  const float value = round->type->explosive;
  if (!(value > 0.0001f)) return;
  float reach = std::pow(value, 0.215f);
  if (persVehicleCategoryIs(VEH_TYPE_PERSON)) reach *= fpFPSGetDamageMultiplier();
  // The round's place in camera coordinates against the eye.
  FLOAT64VECTOR origin{0, 0, 0};
  trnGetWorldOrigin(&origin);
  const float p[3] = {float(-(round->position[0] - origin.x)), float(-(round->position[1] - origin.y)),
                      float(round->position[2] - origin.z)};
  const float* eye = rnCamera.position;  // the camera's frame, as the round's place above
  const float dx = p[0] - eye[0], dy = p[1] - eye[1], dz = p[2] - eye[2];
  const float d = fastRoot(dx * dx + dy * dy + dz * dz);
  if (d > reach) return;
  const float r = std::max(d, 1.0f) / reach;
  const float c = r > 1.0f ? 0.0f : 1.0f - r;
  const float sum = c * 5000.0f + 8388608.0f;
  int32_t bits;
  std::memcpy(&bits, &sum, 4);
  const int duration = std::max(int(bits & 0x7fffff), 1000);
  persConcussionFlash(c * reach, duration);
  persPersonaState& s = S();
  if (s.ringSound <= 0) {
    persStartEarRinging(c, duration + 1000);
    persStartHeartbeat(duration + 1000, c);
    persStartShellShock(c, duration + 1000);
  } else {
    raiseLoop(s.ringSound, c, duration + 1000);
    raiseLoop(s.heartSound, c, duration + 1000);
    raiseLoop(s.shockSound, c, duration + 1000);
  }
}
