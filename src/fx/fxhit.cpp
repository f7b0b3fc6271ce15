// Explosion-and-fire slots: every detonation (grenade, shell, flak, satchel, an aircraft's crash)
// takes a slot, is described through setters and started. The start picks the visible effect by
// mode and ammunition kind, lights the scene with an explosion light, lays a flat shock ring that
// grows at half the speed of sound, and shakes the camera once the blast has had time to reach it.
// A slot lives until its ring and its shake are over.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/core/localplayer.h"
#include "base/poison.h"
#include "base/fastroot.h"
#include "fx/fxinternal.h"
#include "fx/fxsimulation.h"
#include "ml/ml.h"
#include "veh/veh.h"
#include "veh/crewservice.h"

namespace {

enum { kGrenade = 1, kAirburst = 2, kBomb = 3, kNuke = 7, kMortar = 9 };
constexpr float kSpeedOfSound = 344.0f;
constexpr int kRingCell = 19;

// The array owns the records; the free and busy lists merely link them between sentinels, so
// insertion and removal need no case for an empty list.
std::unique_ptr<FXEXPLOSION[]> gSlots;
FXEXPLOSION gFreeHead, gFreeTail, gBusyHead, gBusyTail;
// The pointer is kept, not the colour, so the caller's array has to outlive its use in shockRing.
const float* gLight = nullptr;

void clearSentinels()
{
  gFreeHead = gFreeTail = gBusyHead = gBusyTail = FXEXPLOSION{};
  gFreeHead.next = &gFreeTail;
  gFreeTail.prev = &gFreeHead;
  gBusyHead.next = &gBusyTail;
  gBusyTail.prev = &gBusyHead;
}

// Clears everything but the slot number.
void reset(FXEXPLOSION* e)
{
  const int slot = e->slot;
  *e = FXEXPLOSION{};
  e->slot = slot;
}

// Off the busy list, cleared, to the tail of the free list.
void freeSlot(FXEXPLOSION* e)
{
  // The order matters: reset clears the links that the unlink needs, and poisoning comes last
  // because reset and insertion write to the record.
  fxListUnlink(e);
  reset(e);
  fxListInsertAfter(gFreeTail.prev, e);
  basePoisonRecord(e, &FXEXPLOSION::next, &FXEXPLOSION::prev);
}

bool busyEmpty() { return gBusyHead.next == &gBusyTail; }

FXEXPLOSION* bySlot(int slot)
{
  // Slot numbers given out start at 1, so 1 is gSlots[0]; the -1 of a failed fxHitAlloc yields
  // null here and the setters then do nothing.
  if (!gSlots || slot < 1 || slot > FX_HIT_COUNT)
    return nullptr;
  return &gSlots[slot - 1];
}

void identity(piMATRIX* m)
{
  *m = piMATRIX{};
  m->m[0][0] = m->m[1][1] = m->m[2][2] = m->m[3][3] = 1.0f;
}

// A white explosion light ("fxbomb") whose attenuation climbs over three size steps.
void explosionLight(const FXEXPLOSION* e)
{
  const int l = fxLightAlloc();
  if (l == -1)
    return;
  fxLightSetFlags(l, 0x100);
  fxLightSetFlags(l, 0x10);
  fxLightSetFlags(l, 0x20);
  fxLightSetKind(l, 2);
  fxLightSetAttenuationKeys(l, 0.08f, 0.5f, 1.0f, 10.0f);
  const float now = float(fxNow());
  fxLightSetKeyTime0(l, now);
  // size serves as a time in milliseconds: 1e6 J gives about 100, so the light runs over about 300
  // ms.
  fxLightSetKeyTime1(l, now + e->size);
  fxLightSetKeyTime2(l, now + 2.0f * e->size);
  fxLightSetKeyTime3(l, now + 3.0f * e->size);
  fxLightSetColor(l, 1, 1, 1);
  fxLightSetColorKey1(l, 1, 1, 1);
  fxLightSetColorKey2(l, 1, 1, 1);
  fxLightSetColorKey3(l, 1, 1, 1);
  fxLightSetAlphaKeys(l, 1, 1, 1, 1);
  fxLightSetPosition(l, e->position.x, e->position.y, e->position.z);
  fxLightStart(l);
}

// Needs e->size and e->render from fxHitStart. A size of 100 fades the ring's alpha from 0.5 to 0
// over 150 ms, with keys at 0, 50, 100 and 150.
void shockRing(FXEXPLOSION* e)
{
  e->ringActive = 1;
  const float alpha[4] = {0.5f, 0.3f, 0.1f, 0.0f};
  for (int k = 0; k < 4; k++)
    e->colourKeys[k][3] = alpha[k];
  if (gLight)
    std::memcpy(e->colour, gLight, sizeof e->colour);
  const float now = float(fxNow());
  e->times[0] = now;
  e->times[1] = now + e->size / 2.0f;
  e->times[2] = now + e->size;
  e->times[3] = now + 1.5f * e->size;
  const float corners[4][3] = {{-0.5f, -0.5f, -0.2f}, {0.5f, -0.5f, -0.2f}, {0.5f, 0.5f, -0.2f}, {-0.5f, 0.5f, -0.2f}};
  std::memcpy(e->ringCorners, corners, sizeof corners);
  // The ring sits at the blast from its start, whichever frame first draws it.
  e->ringMatrix.m[3][0] = e->render.x;
  e->ringMatrix.m[3][1] = e->render.y;
  e->ringMatrix.m[3][2] = e->render.z - 0.07f * e->scale;
}

void spawnAt(const char* name, const FXEXPLOSION* e)
{
  const piVECTOR d{e->direction[0], e->direction[1], e->direction[2]};
  fxSpawnEffect(name, &e->position, &d, 0);
}

void grenade(const FXEXPLOSION* e)
{
  spawnAt(e->water ? "watergrenade" : "grenade", e);
  explosionLight(e);
}

void cameraShake(FXEXPLOSION* e)
{
  float damping = 1.0f;
  if (localPlayerCategoryIs(4)) {
    mlVEHICLE* model = localPlayer().model;
    if (!model)
      return;
    const double mass = mlGetTotalMass(model);
    if (mass > 100.0) {
      // The heavier the vehicle, the weaker the shake: a mass of 100000 gives 10 and so a damping
      // of 0.1, while up to 100 it stays 1.
      const float c = float(std::pow(mass, 0.2));
      if (c >= 1.0f)
        damping = 1.0f / c;
    }
  }
  float d = mathFastSqrt(fxDistanceSqToCamera(&e->render));
  float delay;
  // The amplitude below divides by d, so a blast at the camera counts as 0.01 away.
  if (d < 0.001f) {
    d = 0.01f;
    delay = 0.01f / kSpeedOfSound;
  } else {
    delay = d / kSpeedOfSound;
  }
  const float now = float(fxNow());
  e->shakeArrival = now + 1000.0f * delay;
  // A sound delay of 2000 ms or more, reached at about 688 m, gives no shake.
  if (e->shakeArrival - now >= 2000.0f)
    return;
  e->shakeActive = 1;
  // Strength falls with distance: an undamped size of 100 gives 0.005 at 50 m and shakes, while
  // the 0.0025 at 100 m is below the threshold and is dropped.
  e->shakeAmplitude = e->size / d * 0.0025f * damping;
  if (e->shakeAmplitude < 0.004f) {
    e->shakeActive = 0;
    return;
  }
  e->shakeValue = e->shakeAmplitude;
  e->shakeDuration = 2000.0f;
}

}  // namespace

int fxHitInit()
{
  if (gSlots) baseUnpoisonRecords(gSlots.get(), FX_HIT_COUNT);
  gSlots.reset(new (std::nothrow) FXEXPLOSION[FX_HIT_COUNT]);
  if (!gSlots)
    return 0;
  clearSentinels();
  for (int i = 0; i < FX_HIT_COUNT; i++) {
    gSlots[i] = FXEXPLOSION{};
    gSlots[i].slot = i;
    // Inserting at the tail keeps slot order, so the first allocation returns 1.
    fxListInsertAfter(gFreeTail.prev, &gSlots[i]);
  }
  return 1;
}

void fxHitShutdown()
{
  if (gSlots) baseUnpoisonRecords(gSlots.get(), FX_HIT_COUNT);
  gSlots.reset();
  clearSentinels();
}

void fxHitClear()
{
  while (gSlots && !busyEmpty())
    freeSlot(gBusyHead.next);
}

void fxHitSetLightColor(const float colour[4]) { gLight = colour; }

const FXEXPLOSION* fxHitGet(int slot) { return bySlot(slot); }

int fxHitBusyCount()
{
  int n = 0;
  for (FXEXPLOSION* e = gBusyHead.next; e && e != &gBusyTail; e = e->next)
    n++;
  return n;
}

// Takes the first free record. When none is free, the tail of the busy list is cut short and
// reused; it is the longest running one, as new slots go in at the head. Before fxHitInit has
// succeeded the result is -1.
int fxHitAlloc()
{
  if (!gSlots)
    return -1;
  if (gFreeHead.next == &gFreeTail) {
    if (busyEmpty())
      return -1;
    freeSlot(gBusyTail.prev);
  }
  FXEXPLOSION* e = gFreeHead.next;
  baseUnpoisonRecord(e);
  fxListUnlink(e);
  identity(&e->ringMatrix);
  fxListInsertAfter(&gBusyHead, e);
  return e->slot + 1;
}

// The setters fill in the slot before fxHitStart, which derives size, effect and ring from these
// values once; a later change of energy does not reach them.
void fxHitSetEnergy(int slot, double joules)
{
  if (FXEXPLOSION* e = bySlot(slot))
    e->energy = joules;
}

void fxHitSetPosition(int slot, double x, double y, double z)
{
  if (FXEXPLOSION* e = bySlot(slot))
    e->position = FLOAT64VECTOR{x, y, z};
}

void fxHitSetDirection(int slot, float x, float y, float z)
{
  if (FXEXPLOSION* e = bySlot(slot)) {
    e->direction[0] = x;
    e->direction[1] = y;
    e->direction[2] = z;
  }
}

void fxHitSetVelocity(int slot, float x, float y, float z)
{
  if (FXEXPLOSION* e = bySlot(slot)) {
    e->velocity[0] = x;
    e->velocity[1] = y;
    e->velocity[2] = z;
  }
}

void fxHitSetType(int slot, int kind)
{
  if (FXEXPLOSION* e = bySlot(slot))
    e->type = kind;
}

void fxHitSetMode(int slot, int mode)
{
  if (FXEXPLOSION* e = bySlot(slot))
    e->mode = mode;
}

void fxHitSetTargetKind(int slot, int water)
{
  if (FXEXPLOSION* e = bySlot(slot))
    e->water = water;
}

void fxHitSetStartTime(int slot, float ms)
{
  // fxHitDraw measures ring growth and shake decay from this time, and fxHitStart does not set it,
  // so the caller has to.
  if (FXEXPLOSION* e = bySlot(slot))
    e->startTime = ms;
}

void fxHitSetVehicle(int slot, vehVehicle* vehicle)
{
  if (FXEXPLOSION* e = bySlot(slot))
    e->vehicle = vehicle;
}

void fxHitSetRound(int slot, weapAmmo* round)
{
  if (FXEXPLOSION* e = bySlot(slot))
    e->round = round;
}

void fxHitStart(int slot)
{
  FXEXPLOSION* e = bySlot(slot);
  if (!e)
    return;
  // Roughly the cube root of the energy; it then drives the light and ring times, the scale and
  // the shake strength.
  e->size = float(std::pow(e->energy, 0.333));
  // Shock ring and camera shake read the render position, so it is worked out before the switch.
  fxWorldToRender(&e->render, &e->position);
  fprintf(stderr, "fx: explosion slot %d: mode %d, kind %d, %.0f J%s\n", slot, e->mode, e->type, e->energy,
          e->water ? ", in water" : "");
  switch (e->mode) {
  case 1:
    e->scale = 0.005f * e->size;
    if (e->type == kGrenade || e->type == kMortar) {
      grenade(e);
    } else if (e->type == kAirburst) {
      explosionLight(e);
      const piVECTOR none{0, 0, 0};
      fxSpawnEffect("flak", &e->position, &none, 0);
    } else if (e->type == kBomb || e->type == kNuke) {
      shockRing(e);
      explosionLight(e);
      fxCannonExplosion(&e->position, e->energy);
    } else {
      explosionLight(e);
      fxExplosionBurst(&e->position, e->energy);
    }
    break;
  case 2:
    // A blast of next to no energy shows nothing; with neither ring nor shake active its slot is
    // freed when it is next drawn.
    if (e->size <= 0.0001f)
      return;
    e->scale = 0.005f * e->size;
    if (e->type == kGrenade || e->type == kMortar) {
      grenade(e);
    } else if (e->type == kBomb || e->type == kNuke) {
      shockRing(e);
      explosionLight(e);
      // Water comes first, then the effect named by the round's type, and last the explosion sized
      // by energy.
      const char* named = e->round ? fxRoundTypeName(e->round) : nullptr;
      if (e->water)
        fxWaterExplosion(&e->position, e->energy);
      else if (named && named[0])
        spawnAt(named, e);
      else
        fxCannonExplosion(&e->position, e->energy);
    } else {
      explosionLight(e);
      if (e->water)
        fxWaterExplosion(&e->position, e->energy);
      else
        fxCannonExplosion(&e->position, e->energy);
    }
    break;
  case 3: {
    fxCannonExplosion(&e->position, e->energy);
    if (OBJECT* root = e->vehicle ? vehGetModelRoot(e->vehicle) : nullptr) {
      const piVECTOR down{0, 0, -1};
      // Each of these nodes that the model has gets its own fire; without a vehicle or a model
      // root the rest of the case still runs.
      for (const char* node : {"efire", "efire1", "efire2"}) {
        OBJECT* found = nullptr;
        if (obFindSubObject(&found, root, node) && found)
          fxSpawnEffectOnObject("planecrashfire", found, &down, 0);
      }
    }
    explosionLight(e);
    shockRing(e);
    break;
  }
  case 4:
    spawnAt(e->water ? "watersatchel" : "satchel", e);
    explosionLight(e);
    break;
  default:
    return;
  }
  cameraShake(e);
}

void fxHitUpdate()
{
  for (FXEXPLOSION* e = gBusyHead.next; e && e != &gBusyTail; e = e->next) {
    fxWorldToRender(&e->render, &e->position);
    e->distance = fxDistanceSqToCamera(&e->render);
  }
}

void fxHitCollectForDraw(FXDRAWENTRY* list, int* count)
{
  if (!list || !count)
    return;
  // e->slot counts from 0, the form fxHitDraw expects, unlike the numbers fxHitAlloc returns.
  for (FXEXPLOSION* e = gBusyHead.next; e && e != &gBusyTail && *count < FX_DRAWLIST_MAX; e = e->next)
    list[(*count)++] = FXDRAWENTRY{2, e->slot, e->distance};
}

int fxHitDraw(int slot0)
{
  if (!gSlots || busyEmpty())
    return 0;
  if (slot0 < 0 || slot0 >= FX_HIT_COUNT)
    return 1;
  FXEXPLOSION* e = &gSlots[slot0];
  bool busy = false;
  // A draw entry may name a slot freed since it was collected, so the busy list is searched before
  // the record is used.
  for (FXEXPLOSION* b = gBusyHead.next; b != &gBusyTail && !busy; b = b->next)
    busy = b == e;
  if (!busy)
    return 1;
  piSetRenderState(PI_RS_LIGHTING, 0);
  piSetDefaultMaterial();
  const float now = float(fxNow());
  if (e->shakeActive) {
    // The shake falls linearly from startTime, though it is passed on only once the sound has
    // arrived: 1000 ms after startTime half the amplitude is left.
    e->shakeValue = (1.0f - (now - e->startTime) / e->shakeDuration) * e->shakeAmplitude;
    if (e->shakeValue <= 0.0f) {
      e->shakeValue = 0.0f;
      e->shakeActive = 0;
    }
    if (e->shakeArrival - now <= 0.0f)
      crewService().cameraShake(e->shakeValue);
  }
  if (e->ringActive) {
    const piMATRIX saved = *piGetWorldMatrix();
    if (now > e->times[3]) {
      e->ringActive = 0;
    } else {
      // The corners span one unit, so this scale is the ring's full width: 100 ms after the start
      // it is 17.2. The zero z scale below flattens the corners' own height.
      const float grow = (now - e->startTime) * 0.001f * kSpeedOfSound * 0.5f;
      e->ringMatrix.m[0][0] = grow;
      e->ringMatrix.m[1][1] = grow;
      e->ringMatrix.m[2][2] = 0.0f;
      fxInterpColorAlpha(e->times, e->colourKeys, e->colour);
    }
    piSetWorldMatrix(&e->ringMatrix);
    uint8_t c[4];
    // The clamp keeps the cast to a byte in range; 0.5 becomes 127.
    for (int k = 0; k < 4; k++)
      c[k] = uint8_t(std::fmin(255.0f, std::fmax(0.0f, e->colour[k] * 255.0f)));
    const piRGBA packed = piRGBA(c[0]) | piRGBA(c[1]) << 8 | piRGBA(c[2]) << 16 | piRGBA(c[3]) << 24;
    piSetRenderState(PI_RS_CULLMODE, 0);
    float uv[4] = {0, 0, 1, 1};
    fxGetAtlasRect(uv, kRingCell);
    const float tex[4][2] = {{uv[0], uv[3]}, {uv[0], uv[1]}, {uv[2], uv[1]}, {uv[2], uv[3]}};
    piLVERTEX v[4];
    for (int k = 0; k < 4; k++)
      v[k] = piLVERTEX{e->ringCorners[k][0], e->ringCorners[k][1], e->ringCorners[k][2], 0, packed, 0xFF000000u,
                       tex[k][0], tex[k][1]};
    const piINDICES indices[6] = {0, 1, 3, 1, 2, 3};
    piDrawIndexedPrimitive(4 /* triangle list */, 1, v, 4, indices, 6);
    piSetWorldMatrix(&saved);
    piSetRenderState(PI_RS_CULLMODE, 0x901);
  }
  // This is where a finished slot goes back, so one that is not drawn stays busy until fxHitClear
  // or a reuse by fxHitAlloc. e must not be used after it.
  if (!e->shakeActive && !e->ringActive)
    freeSlot(e);
  piSetRenderState(PI_RS_LIGHTING, 1);
  return 1;
}
