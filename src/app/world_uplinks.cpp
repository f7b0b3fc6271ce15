// The world's hooks, filled by the shell: the world objects' (ob/obhooks.h) and the terrain's
// (trn/trnhooks.h) calls up to the effects and sounds (fx), the animated soldiers (gr2layer), the
// physics and weapons (weap), the emplacements' guns (veh), the player's vehicle model (pers, ml)
// and the interface (ui).
#include "app/startup.h"
#include "fx/fx.h"
#include "fx/fxeffobj.h"
#include "fx/fxparticle.h"
#include "fx/snd.h"
#include "gr2/gr2anim.h"
#include "gr2/gr2layer.h"
#include "ml/ml.h"
#include "ob/obhooks.h"
#include "pers/pers.h"
#include "trn/trn.h"
#include "trn/trnhooks.h"
#include "ui/chat.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "weap/physics.h"
#include "weap/weap.h"

#include <algorithm>

namespace {

bool loadSoundCache(const char* file) { return snCacheLoad(file) != 0; }

void drawEffects() { fxDraw(); }
void drawEffectModels() { fxObjDrawModels(); }
void objectFreed(OBJECT* object) { fxObjectFreed(object); }

bool playerPosition(double out[3])
{
  mlVEHICLE* model = persGetLocalMLModel();
  double velocity[3], acceleration[3];
  return model && mlGetMotion(model, out, velocity, acceleration) == 0;
}


trnCDTerrainObject** playerObjects(bool nearest, int* length)
{
  mlVEHICLE* model = persGetLocalMLModel();
  if (!model)
    return nullptr;
  *length = nearest ? ML_NEAREST : ML_CANDIDATES;
  return nearest ? mlNearestList(model) : mlCandidateList(model);
}

// The script escapes the text it gets as one quoted argument.
void popupEvent(int event, const char* text)
{
  if (text)
    uiGameEvent(event, "'%s'", text);
  else
    uiGameEvent(event, nullptr);
}

int startObjectSound(const OB_OBJECT_SOUND& s)
{
  int slot = fxSoundAlloc();
  if (slot <= 0)
    return 0;
  fxSoundSetName(slot, s.file);
  fxSoundSetPriority(slot, s.priority);
  fxSoundSetPlayMode(slot, 201);
  fxSoundSetPositionMode(slot, -103);
  fxSoundAttachObject(slot, s.object);
  fxSoundSetPosition(slot, s.position[0], s.position[1], s.position[2]);
  fxSoundSetPitch(slot, 1);
  fxSoundSetVolume(slot, 1);
  fxSoundSetRefDistance(slot, s.refDistance);
  fxSoundSetMaxDistance(slot, s.maxDistance);
  fxSoundSetStartTime(slot, s.startTime);
  fxSoundSetEndCallback(slot, s.ended);
  fxSoundSetCallbackData(slot, s.endData);
  return fxSoundStart(slot) ? slot : 0;
}

// Once, loud, in the second volume group, at a fixed world position.
void playSoundAt(const char* file, int priority, float refDistance, float maxDistance, const FLOAT64VECTOR& at)
{
  int slot = fxSoundAlloc();
  if (slot <= 0)
    return;
  fxSoundSetName(slot, file);
  fxSoundSetPriority(slot, priority);
  fxSoundSetPlayMode(slot, 202);
  fxSoundSetPositionMode(slot, -101);
  fxSoundSetPosition(slot, at.x, at.y, at.z);
  fxSoundSetPitch(slot, 1);
  fxSoundSetVolume(slot, 1);
  fxSoundSetFlags(slot, 1);
  fxSoundSetRefDistance(slot, refDistance);
  fxSoundSetMaxDistance(slot, maxDistance);
  fxSoundStart(slot);
}

void objectChanged(trnCDTerrainObject* record) { mlNoteTerrainObjectChange(record); }

// A class's spawn list, or its category's when the name is no class.
int classSpawnList(const char* className, WEAPON_SPEC* out, int max)
{
  const WEAPON_SPEC s = weapSpecFromClassName(className);
  const unsigned group = s.wClass ? s.wClass : unsigned(s.wCategory) * 256u;
  WEAPON* list[256];
  const int n = std::min({weapGetSpawnList(group, list, 256), 256, max});
  int written = 0;
  for (int i = 0; i < n; ++i)
    if (list[i])
      out[written++] = list[i]->spec;
  return written;
}

bool weaponNamed(const char* name, WEAPON_SPEC* out)
{
  const WEAPON* w = weapFindWeaponByName(name);
  if (!w)
    return false;
  *out = w->spec;
  return true;
}

}  // namespace

void startupInstallWorldHooks()
{
  trnInstallObjectHooks();
  OB_WORLD_HOOKS& ob = obWorldHooks();
  ob.drawEffects = drawEffects;
  ob.drawParticlesFrom = fxDrawParticlesFrom;
  ob.drawParticlesRest = fxDrawParticlesRest;
  ob.drawEffectModels = drawEffectModels;
  ob.objectFreed = objectFreed;
  ob.makeCorpse = gr2AnimMakeCorpse;
  ob.freeColliders = physicsFreeObjectGeoms;
  ob.playerPosition = playerPosition;
  ob.inGame = uiIsInGame;
  ob.popupEvent = popupEvent;
  ob.startObjectSound = startObjectSound;
  ob.stopSound = fxSoundStop;

  TRN_WORLD_HOOKS& trn = trnWorldHooks();
  trn.loadSoundCache = loadSoundCache;
  trn.animationsShutdown = gr2AnimShutdown;
  trn.spawnEffect = fxSpawnEffect;
  trn.spawnEffectAttached = fxSpawnEffectAttached;
  trn.killEffect = fxKillEffect;
  trn.playSoundAt = playSoundAt;
  trn.startObjectSound = startObjectSound;
  trn.stopSound = fxSoundStop;
  trn.createGun = autogunCreate;
  trn.destroyGun = autogunDestroy;
  trn.setGunDisabled = autogunSetDisabled;
  trn.objectChanged = objectChanged;
  trn.playerObjects = playerObjects;
  trn.segmentHitVehicles = weapSegmentHitVehicles;
  trn.shiftFixedCamera = persShiftFixedCamera;
  trn.classSpawnList = classSpawnList;
  trn.weaponNamed = weaponNamed;
}
