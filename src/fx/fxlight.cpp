// Effect lights: a pool of 16 short-lived point lights with keyed colour and fading. Each frame the
// nearest live light of each kind is copied into one of two lights of the light table, "fxmuzzle"
// for gun flashes and "fxbomb" for explosions (the draw list runs far to near, so the nearest is
// applied last).
#include <cstdio>
#include <cstring>
#include <memory>

#include "fx/fxinternal.h"
#include "base/poison.h"

namespace {

// Runs the short life of an effect light. A caller takes a record with fxLightAlloc, fills it
// through the setters and marks it alive with fxLightStart; fxMuzzleLight does that whole sequence
// for a gun flash. fxLightsUpdate brings the light description in the record up to date,
// fxLightsCollectForDraw puts busy records in the draw list, and fxLightDraw copies one
// description to the table light of its kind. Expiry is noted in the update, but the record is
// freed in the draw. Callers hold slot numbers from 1, the draw list from 0.
enum : uint32_t { kLightPersistent = 0x2, kAlphaKeyed = 0x10, kAttenuationKeyed = 0x100 };
enum { kMuzzleLight = 1, kBombLight = 2 };
constexpr float kDefaultRange = 1.8446743e19f;

struct FXLIGHT {
  FXLIGHT* next;
  FXLIGHT* prev;
  int32_t alive;
  piLIGHTDESC desc;
  int32_t slot;
  uint32_t flags;
  float colour[4];
  // Game clock times in ms of the four keys. The last is also the moment after which a light
  // without kLightPersistent dies.
  float times[4];
  float attenuationKeys[4];
  float colourKeys[4][4];
  float distance;
  float attenuation;
  FLOAT64VECTOR position;
  piVECTOR render;
  float direction[3];
  int32_t kind;
};

std::unique_ptr<FXLIGHT[]> gLights;
FXLIGHT gLightsFreeHead, gLightsFreeTail, gLightsBusyHead, gLightsBusyTail;
piLIGHT* gBomb = nullptr;
piLIGHT* gMuzzle = nullptr;
float gRange = kDefaultRange;

void clearLightSentinels()
{
  gLightsFreeHead = gLightsFreeTail = gLightsBusyHead = gLightsBusyTail = FXLIGHT{};
  gLightsFreeHead.next = &gLightsFreeTail;
  gLightsFreeTail.prev = &gLightsFreeHead;
  gLightsBusyHead.next = &gLightsBusyTail;
  gLightsBusyTail.prev = &gLightsBusyHead;
}

bool lightsBusyEmpty() { return gLightsBusyHead.next == &gLightsBusyTail; }

// Turns a caller's number 1..16 into its record. Other numbers give null, so the setters ignore
// the -1 of a failed fxLightAlloc.
FXLIGHT* lightBySlot(int slot)
{
  if (!gLights || slot < 1 || slot > FX_LIGHT_COUNT)
    return nullptr;
  return &gLights[slot - 1];
}

int noLightStep(piLIGHT*) { return 1; }

// Adds one of the two table lights: a switched-off white point light.
piLIGHT* addTableLight(const char* name)
{
  piLIGHT light{};
  obLightSetName(&light, name);
  light.light.type = 1;
  for (int c = 0; c < 3; c++)
    light.light.diffuse[c] = light.light.ambient[c] = 1.0f;
  light.light.range = 100.0f;
  light.light.falloff = 1.0f;
  if (!obLightAdd(&light, noLightStep))
    return nullptr;
  // The local record is gone on return, so the pointer kept is the one the table gives back for
  // the name.
  piLIGHT* added = obLightFind(name);
  if (added)
    obLightEnable(added, 0);
  return added;
}

void switchOff(piLIGHT* light)
{
  if (light && (light->flags & LITE_ON))
    obLightEnable(light, 0);
}

}  // namespace

int fxLightsInit()
{
  gLights.reset(new (std::nothrow) FXLIGHT[FX_LIGHT_COUNT]);
  if (!gLights)
    return 0;
  clearLightSentinels();
  for (int i = 0; i < FX_LIGHT_COUNT; i++) {
    gLights[i] = FXLIGHT{};
    gLights[i].slot = i;
    // Adding before the tail keeps the free list in slot order, so the first fxLightAlloc returns
    // 1.
    fxListInsertAfter(gLightsFreeTail.prev, &gLights[i]);
  }
  gBomb = addTableLight("fxbomb");
  gMuzzle = addTableLight("fxmuzzle");
  gRange = kDefaultRange;
  if (!gBomb || !gMuzzle) {
    fprintf(stderr, "fx: the effect lights cannot be added to the light table\n");
    return 0;
  }
  return 1;
}

void fxLightsShutdown()
{
  gLights.reset();
  // The sentinels may still point into the records just freed, so they are linked to each other
  // again.
  clearLightSentinels();
  gBomb = gMuzzle = nullptr;
}

int fxLightsBusyCount()
{
  int n = 0;
  // Before fxLightsInit the sentinels hold null links instead of each other; the null test makes
  // the count 0 then.
  for (FXLIGHT* l = gLightsBusyHead.next; l && l != &gLightsBusyTail; l = l->next)
    n++;
  return n;
}

piLIGHT* fxLightTableLight(int kind) { return kind == kMuzzleLight ? gMuzzle : kind == kBombLight ? gBomb : nullptr; }

bool fxLightState(int slot, float* attenuation, float colour[4], int* alive)
{
  const FXLIGHT* l = lightBySlot(slot);
  if (!l)
    return false;
  if (attenuation)
    *attenuation = l->attenuation;
  if (colour)
    std::memcpy(colour, l->colour, sizeof l->colour);
  if (alive)
    *alive = l->alive;
  return true;
}

// Returns a number 1..16, or -1. New lights go in at the busy head, so the oldest sits before the
// busy tail. When that one is taken over its number stays the same, and an earlier holder of the
// number now addresses the new light.
int fxLightAlloc()
{
  if (!gLights)
    return -1;
  if (gLightsFreeHead.next == &gLightsFreeTail) {
    // Full: the oldest busy light is taken over as it is.
    if (lightsBusyEmpty())
      return -1;
    FXLIGHT* oldest = gLightsBusyTail.prev;
    fxListUnlink(oldest);
    fxListInsertAfter(gLightsFreeTail.prev, oldest);
  }
  FXLIGHT* l = gLightsFreeHead.next;
  baseUnpoisonRecord(l);
  fxListUnlink(l);
  l->desc.falloff = 1.0f;
  fxListInsertAfter(&gLightsBusyHead, l);
  return l->slot + 1;
}

void fxLightSetKind(int slot, int kind)
{
  if (FXLIGHT* l = lightBySlot(slot))
    l->kind = kind;
}

void fxLightSetFlags(int slot, uint32_t bits)
{
  if (FXLIGHT* l = lightBySlot(slot))
    l->flags |= bits;
}

void fxLightSetPosition(int slot, double x, double y, double z)
{
  if (FXLIGHT* l = lightBySlot(slot))
    l->position = FLOAT64VECTOR{x, y, z};
}

// Sets the current value to the first key as well. Without kAttenuationKeyed the update does not
// interpolate, and the light keeps k0.
void fxLightSetAttenuationKeys(int slot, float k0, float k1, float k2, float k3)
{
  if (FXLIGHT* l = lightBySlot(slot)) {
    const float k[4] = {k0, k1, k2, k3};
    std::memcpy(l->attenuationKeys, k, sizeof k);
    l->attenuation = k0;
  }
}

namespace {
void setTime(int slot, int i, float ms)
{
  if (FXLIGHT* l = lightBySlot(slot))
    l->times[i] = ms;
}
void setColourKey(int slot, int i, float r, float g, float b)
{
  if (FXLIGHT* l = lightBySlot(slot)) {
    l->colourKeys[i][0] = r;
    l->colourKeys[i][1] = g;
    l->colourKeys[i][2] = b;
  }
}
}  // namespace

void fxLightSetKeyTime0(int slot, float ms) { setTime(slot, 0, ms); }
void fxLightSetKeyTime1(int slot, float ms) { setTime(slot, 1, ms); }
void fxLightSetKeyTime2(int slot, float ms) { setTime(slot, 2, ms); }
void fxLightSetKeyTime3(int slot, float ms) { setTime(slot, 3, ms); }

void fxLightSetColor(int slot, float r, float g, float b)
{
  setColourKey(slot, 0, r, g, b);
  if (FXLIGHT* l = lightBySlot(slot)) {
    l->colour[0] = r;
    l->colour[1] = g;
    l->colour[2] = b;
  }
}

void fxLightSetColorKey1(int slot, float r, float g, float b) { setColourKey(slot, 1, r, g, b); }
void fxLightSetColorKey2(int slot, float r, float g, float b) { setColourKey(slot, 2, r, g, b); }
void fxLightSetColorKey3(int slot, float r, float g, float b) { setColourKey(slot, 3, r, g, b); }

// Alpha is the fourth component of the colour keys. The colour setters leave it alone, so colour
// and alpha may be set in either order.
void fxLightSetAlphaKeys(int slot, float a0, float a1, float a2, float a3)
{
  if (FXLIGHT* l = lightBySlot(slot)) {
    const float a[4] = {a0, a1, a2, a3};
    for (int i = 0; i < 4; i++)
      l->colourKeys[i][3] = a[i];
    l->colour[3] = a0;
  }
}

// Call it after the position is set. Until alive is 1, fxLightDraw returns a muzzle or bomb light
// to the free list after one draw.
void fxLightStart(int slot)
{
  FXLIGHT* l = lightBySlot(slot);
  if (!l)
    return;
  fxWorldToRender(&l->render, &l->position);
  l->desc.range = gRange;
  l->alive = 1;
  l->desc.position[0] = l->render.x;
  l->desc.position[1] = l->render.y;
  l->desc.position[2] = l->render.z;
  std::memcpy(l->desc.direction, l->direction, sizeof l->direction);
}

void fxLightsUpdate()
{
  if (lightsBusyEmpty()) {
    switchOff(gBomb);
    switchOff(gMuzzle);
    return;
  }
  const float now = float(fxNow());
  for (FXLIGHT* l = gLightsBusyHead.next; l != &gLightsBusyTail; l = l->next) {
    if (l->kind != kMuzzleLight && l->kind != kBombLight)
      continue;
    // With times[3] at 1150, the light still lives at 1150 and is marked dead at 1151. It stays
    // busy and gets its last values below, then fxLightDraw shows it once more and frees it.
    if (!(l->flags & kLightPersistent) && now > l->times[3])
      l->alive = 0;
    fxWorldToRender(&l->render, &l->position);
    l->desc.position[0] = l->render.x;
    l->desc.position[1] = l->render.y;
    l->desc.position[2] = l->render.z;
    l->distance = fxDistanceSqToCamera(&l->render);
    if (l->flags & kAttenuationKeyed)
      fxInterpFloatKeys(l->times, l->attenuationKeys, &l->attenuation);
    if (l->flags & kAlphaKeyed)
      fxInterpColorAlpha(l->times, l->colourKeys, l->colour);
    l->desc.type = 1;
    std::memcpy(l->desc.diffuse, l->colour, sizeof l->colour);
    std::memcpy(l->desc.ambient, l->colour, sizeof l->colour);
    l->desc.attenuation1 = l->attenuation;
  }
}

void fxLightsCollectForDraw(FXDRAWENTRY* list, int* count)
{
  // When the draw list is full the remaining lights are left out, and a dead one among them stays
  // busy until a later frame draws it.
  for (FXLIGHT* l = gLightsBusyHead.next; l && l != &gLightsBusyTail && *count < FX_DRAWLIST_MAX; l = l->next)
    list[(*count)++] = FXDRAWENTRY{3, l->slot, l->distance};
}

int fxLightDraw(int slot0)
{
  if (!gLights)
    return 0;
  if (lightsBusyEmpty()) {
    switchOff(gBomb);
    switchOff(gMuzzle);
    return 1;
  }
  if (slot0 < 0 || slot0 >= FX_LIGHT_COUNT)
    return 1;
  FXLIGHT* l = &gLights[slot0];
  piLIGHT* target = fxLightTableLight(l->kind);
  if (target) {
    target->light = l->desc;
    obLightEnable(target, 1);
    obLightSet(target);
  }
  // A light that is no longer alive (or never started) goes back to the free list.
  if ((l->kind == kMuzzleLight || l->kind == kBombLight) && !l->alive) {
    fxListUnlink(l);
    fxListInsertAfter(gLightsFreeTail.prev, l);
    basePoisonRecord(l, &FXLIGHT::next, &FXLIGHT::prev);
  }
  return 1;
}

int fxMuzzleLight(const FLOAT64VECTOR* position, const float direction[3])
{
  const int slot = fxLightAlloc();
  if (slot == -1)
    return 0;
  FXLIGHT* l = lightBySlot(slot);
  l->flags |= kAttenuationKeyed;
  l->kind = kMuzzleLight;
  if (position)
    l->position = *position;
  // The flash lasts 150 ms with constant white colour. It fades through the linear attenuation,
  // which climbs from 0.8 to 10 in the last 50 ms.
  fxLightSetAttenuationKeys(slot, 0.6f, 0.6f, 0.8f, 10.0f);
  const float now = float(fxNow());
  const float t[4] = {now, now + 50.0f, now + 100.0f, now + 150.0f};
  std::memcpy(l->times, t, sizeof t);
  fxLightSetColor(slot, 1.0f, 1.0f, 1.0f);
  fxLightSetAlphaKeys(slot, 1.0f, 1.0f, 1.0f, 1.0f);
  for (int c = 0; c < 3; c++)
    l->direction[c] = direction ? direction[c] : 0.0f;
  fxLightStart(slot);
  return 1;
}
