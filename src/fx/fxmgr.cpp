// The effects manager: starts, steps, draws and stops the effect families in a fixed order and
// keeps the frame state they share (scene light colour, billboard matrix, the far-to-near draw
// list of the transparent effects).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/core/sys.h"
#include "app/core/cfg.h"
#include "app/core/frameclock.h"
#include "app/core/localplayer.h"
#include "fx/fxeffobj.h"
#include "fx/fxfamily.h"
#include "fx/fxinternal.h"
#include "fx/fxparticle.h"
#include "sky/radclutter.h"
#include "weap/weap.h"
#include "veh/crewservice.h"
#include "veh/screensservice.h"

namespace {

// The manager's own members: the sprite list and the builder's link back to it. Constructed
// before main, so the lists exist (empty) before fxInit.
struct FXMANAGER {
  FXSPRITELIST sprites;
  bool builderReady = false;  // the builder received its pointer back to the manager
};
FXMANAGER gManager;

FXDRAWENTRY* gDrawList = nullptr;
int gDrawCount = 0;

typedef int (*FXDRAWFN)(int slot);
// Draw functions by family kind: 2 explosion-and-fire slots, 3 effect lights, 4 effect objects.
FXDRAWFN gDrawTable[5] = {};

float gSceneLight[4] = {0.0f, 0.0f, 0.0f, 0.0f};
piMATRIX gBillboard = {};
int gMaterial = -1;

bool soundOn() { return engConfig.soundEnable; }

// The per-frame sound step: mute the local crew position while its crew member is dead.
void fxSoundFrame()
{
  if (!soundOn())
    return;
  const int position = localPlayer().crewPosition;
  if (localPlayerCrewDead(unsigned(position))) {
    fxSoundMuteCrewPosition(position);
    fxAmbienceHold(1);
  } else {
    fxSoundUnmuteCrewPosition(position);
    fxAmbienceHold(0);
  }
  fxSoundUpdate();
  fxAmbienceUpdate();
}

// The effects' material: white diffuse and ambient, a faint emissive.
int fxCreateMaterial()
{
  piMATERIALDESC d{};
  const float desc[17] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0.1f, 0.1f, 0.1f, 0.1f, 1.0f};
  static_assert(sizeof d == sizeof desc, "the material description is 17 floats");
  std::memcpy(&d, desc, sizeof d);
  gMaterial = piCreateMaterial(&d);
  return piIsMaterialValid(gMaterial) ? 1 : 0;
}

}  // namespace

int fxNow() { return gameloopTime; }
bool fxBuilderReady() { return gManager.builderReady; }

FXSPRITELIST* fxGetSpriteList() { return &gManager.sprites; }
const float* fxGetSceneLight() { return gSceneLight; }
const piMATRIX* fxGetBillboardMatrix() { return &gBillboard; }
int fxGetMaterial() { return gMaterial; }

const FXDRAWENTRY* fxGetDrawList(int* count)
{
  if (count)
    *count = gDrawCount;
  return gDrawList;
}

int fxInit()
{
  // 1. The XML particle effects; a missing effect file does not stop the start-up.
  fxEffectsLoad();
  // 2. Materials, the fx atlas and the trigonometric tables.
  if (!fxLoadMaterials()) {
    fprintf(stderr, "fx: the effect materials or the fx atlas do not load\n");
    return 0;
  }
  // 3. The 3-D sound sources and the ambience, only with sound on.
  if (soundOn()) {
    if (!fxSoundInit() || !fxAmbienceInit()) {
      fprintf(stderr, "fx: the effect sounds do not start\n");
      return 0;
    }
  }
  // 4. The effect pools.
  if (!fxBulletInit() || !fxHitInit() || !fxLightsInit() || !fxScorchInit() || !fxObjInit() ||
      !fxQuadInit()) {
    fprintf(stderr, "fx: an effect pool cannot be created\n");
    return 0;
  }
  // 5. Frame state; the material's result does not count.
  fxUpdateBillboardMatrix();
  fxUpdateSceneLight();
  fxCreateMaterial();
  // 6. The draw list.
  if (!gDrawList)
    gDrawList = new (std::nothrow) FXDRAWENTRY[FX_DRAWLIST_MAX];
  if (!gDrawList)
    return 0;
  gDrawCount = 0;
  // 7. The draw table.
  gDrawTable[2] = fxHitDraw;
  gDrawTable[3] = fxLightDraw;
  gDrawTable[4] = fxObjDraw;
  // 8. The manager's own members; a missing sprite texture does not stop the start-up.
  fxBuilderInit();
  if (!fxSpriteListInit(&gManager.sprites))
    fprintf(stderr, "fx: the sprite texture sprites1.bmp does not load; sprites draw untextured\n");
  gManager.builderReady = true;
  // The burning spots the world's data places (none without the file).
  fxSpotsLoad();
  return 1;
}

int fxUpdate()
{
  fxEffectsUpdate();
  fxUpdateBillboardMatrix();
  fxSoundFrame();
  fxBulletUpdate();
  fxHitUpdate();
  fxLightsUpdate();
  fxScorchUpdate();
  fxObjUpdateAll();
  fxQuadUpdateAll();
  fxBuildDrawList();
  fxSpotsUpdate();
  // The sprites and the builder's streams stand still in the menus (they are still drawn).
  if (sysIsInGame()) {
    fxStreamUpdateAll();
    fxSpriteListUpdate(&gManager.sprites);
  }
  return 1;
}

void fxBuildDrawList()
{
  if (!gDrawList)
    return;
  gDrawCount = 0;
  fxHitCollectForDraw(gDrawList, &gDrawCount);
  fxLightsCollectForDraw(gDrawList, &gDrawCount);
  fxObjCollectForDraw(gDrawList, &gDrawCount);
  gDrawCount = std::min(gDrawCount, FX_DRAWLIST_MAX);
  if (gDrawCount > 0)
    std::sort(gDrawList, gDrawList + gDrawCount,
              [](const FXDRAWENTRY& a, const FXDRAWENTRY& b) { return a.distance > b.distance; });
}

int fxDraw()
{
  fxUpdateSceneLight();
  if (!gDrawList)
    return 0;
  fxBindAtlasTexture();
  fxBulletDraw();
  fxScorchDraw();
  for (int i = 0; i < gDrawCount; i++) {
    const FXDRAWENTRY& e = gDrawList[i];
    if (e.kind >= 0 && e.kind < 5 && gDrawTable[e.kind])
      gDrawTable[e.kind](e.slot);
  }
  fxQuadDrawAll();
  return 1;
}

// The near ground clutter draws itself in the same hook before the sorted pass (and the radial
// clutter with the terrain), so the effects have no clutter of their own to draw here.
void fxDrawClutter() {}

void fxDrawSpritePass(int pass) { fxSpriteListDraw(&gManager.sprites, pass); }

// No effect is drawn in a mirror: the pass has nothing to step.
void fxMirrorUpdate() {}

int fxShutdown()
{
  fxEffectsFree();
  if (soundOn()) {
    fxSoundStopAll();
    fxAmbienceShutdown();
  }
  fxBulletShutdown();
  fxHitShutdown();
  fxLightsShutdown();
  fxScorchShutdown();
  fxObjShutdown();
  fxFreeMaterials();
  fxQuadShutdown();
  delete[] gDrawList;
  gDrawList = nullptr;
  gDrawCount = 0;
  fxStreamKillAll();
  gManager.builderReady = false;
  fxSpotsClear();
  return fxSpriteListShutdown(&gManager.sprites);
}

namespace {

int gSpawnState = 0;

// Empties every effect family and stops every sound.
void flushAll()
{
  if (soundOn()) {
    fxSoundStopAll();
    fxAmbienceHold(1);
  }
  crewService().blackoutReset();
  fxHitClear();
  fxScorchClear();
  fxBulletClear();
  fxObjKillAll();
  fxQuadKillAll();
  fxStreamKillAll();
  fxEffectsClear();
  fxSpriteListClear(&gManager.sprites);
  fxSpotsRestart();
  if (CRadClutter* clutter = trnGetRadClutter()) {
    clutter->RecycleAll();
    clutter->RequestRefill();
  }
}

void logCounts(const char* what)
{
  fprintf(stderr, "fx: %s: %d holes, %d marks, %d effects, %d busy sources\n", what, fxBulletCount(), fxScorchCount(),
          fxObjBusyCount() + fxHitBusyCount() + fxStreamCount(), soundOn() ? fxSoundBusyCount() : 0);
}

}  // namespace

void fxClearAll()
{
  flushAll();
  logCounts("cleared");
}

void fxSetSpawnState(int state)
{
  gSpawnState = state;
  if (state != 0 || !gManager.builderReady)
    return;
  flushAll();
  logCounts("flushed for the spawn");
}

int fxReleaseObjectEffects(OBJECT* object)
{
  if (!object || !(object->flags2 & FX_OBJECT_FOLLOWED))
    return 0;
  if (soundOn())
    fxSoundKillByObject(object);
  fxBulletKillByObject(object);
  fxScorchKillByObject(object);
  fxObjKillByObject(object);
  object->flags2 &= ~FX_OBJECT_FOLLOWED;
  return 1;
}

int fxObjectFreed(OBJECT* object)
{
  if (!object || !(object->flags2 & FX_OBJECT_FOLLOWED))
    return 1;
  fxReleaseObjectEffects(object);
  weapAmmoFreeForObject(object);
  fxSpriteListKillByObject(&gManager.sprites, object);
  fxStreamKillByObject(object);
  return 1;
}

void fxReleaseRoundEffects(weapAmmo* round)
{
  if (!round)
    return;
  if (soundOn())
    fxSoundReleaseRoundSound(round);
  fxObjFreeBodySlot(round);
  fxStreamKillByBody(round);
  fxKillEffectsOnBody(round);
}

int fxAddSprite(const FLOAT64VECTOR* position, const float* velocity, float drag, float a0, float a1,
                float a2, float a3, float s0, float s1, float s2, float s3, int t0, int t1, int t2,
                int t3, int cell, const float* rotation, uint32_t flags, OBJECT* object)
{
  return fxSpriteListAdd(&gManager.sprites, position, velocity, drag, a0, a1, a2, a3, s0, s1, s2, s3,
                         t0, t1, t2, t3, cell, rotation, flags, object);
}

void fxUpdateSceneLight()
{
  // Looked up each time: the light table can be rebuilt with the world, and a kept pointer would
  // then point at another light.
  const piLIGHT* sun = obLightFind("sun");
  const piLIGHT* moon = obLightFind("moon");
  if (!sun || !moon)
    return;
  const piLIGHT* light = (sun->flags & LITE_ON) ? sun : moon;
  const float k = std::max(0.0f, light->light.direction[2]);
  const piRGBA ambient = piGetAmbient();
  for (int c = 0; c < 3; c++) {
    const float a = float((ambient >> (8 * c)) & 0xFF) / 255.0f;
    float v = k * light->light.diffuse[c] + a;
    v = std::min(v, 0.7058824f);
    v = std::max(v, 0.27450982f);
    gSceneLight[c] = v;
  }
  gSceneLight[3] = 0.94118f;
  fxBulletSetLightColor(gSceneLight);
  fxHitSetLightColor(gSceneLight);
  fxScorchSetLightColor(gSceneLight);
  fxObjSetLightColor(gSceneLight);
  fxQuadSetLightColor(gSceneLight);
  fxSetParticleLight(gSceneLight);
}

void fxUpdateBillboardMatrix()
{
  const piMATRIX* view = piGetViewMatrix();
  piMATRIX b{};
  if (view) {
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++)
        b.m[i][j] = view->m[j][i];
  }
  b.m[3][3] = 1.0f;
  gBillboard = b;
  fxObjSetBillboardMatrix(&gBillboard);
  fxQuadSetBillboardMatrix(&gBillboard);
}
