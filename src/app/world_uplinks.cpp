// The world's services, filled by the shell: the world objects' scene service (ob/sceneservice.h)
// and the terrain's world service (trn/worldservice.h), over the frame loop's passes and the world
// list (app), the effects and sounds (fx), the animated soldiers (the animation layer), the
// physics and weapons (weap), the emplacements' guns (veh), the player's vehicle model (pers, ml),
// the interface (ui), the terrain (trn) and the sky's layer (sky).
#include "app/gameloop.h"
#include "app/core/sys.h"
#include "app/startup.h"
#include "app/worldlist.h"
#include "fx/fx.h"
#include "fx/fxeffobj.h"
#include "fx/fxparticle.h"
#include "fx/snd.h"
#include "gr2/gr2anim.h"
#include "gr2/gr2layer.h"
#include "ml/ml.h"
#include "ob/sceneservice.h"
#include "pers/pers.h"
#include "rn/rn.h"
#include "sky/sky.h"
#include "trn/trn.h"
#include "trn/worldservice.h"
#include "ui/chat.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "weap/physics.h"
#include "weap/weap.h"

#include <algorithm>

namespace {

bool loadSoundCache(const char* file) { return snCacheLoad(file) != 0; }
void loadLightFiles() { trnLoadLightFiles(); }

void drawEffects() { fxDraw(); }
void drawEffectModels() { fxObjDrawModels(); }
void objectFreed(OBJECT* object) { fxObjectFreed(object); }

bool playerMotion(double position[3], double velocity[3], double acceleration[3])
{
  return mlGetMotion(persGetLocalMLModel(), position, velocity, acceleration) == 0;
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

// The emplacement's gun made again for the record, or only destroyed.
void placeGun(trnCDTerrainObject* record, bool made)
{
  autogunDestroy(&record->autogun);
  if (!made)
    return;
  autogunCreate(record);
  if (record->autogun && record->damageState != 0)
    autogunSetDisabled(record->autogun, record->country, record->damageState);
}

// A class's spawn list (its category's when the name is no class), or the one weapon of that name.
int spawnWeapons(const char* name, bool isClass, WEAPON_SPEC* out, int max)
{
  if (!isClass) {
    const WEAPON* w = weapFindWeaponByName(name);
    if (!w || max < 1)
      return 0;
    *out = w->spec;
    return 1;
  }
  const WEAPON_SPEC s = weapSpecFromClassName(name);
  const unsigned group = s.wClass ? s.wClass : unsigned(s.wCategory) * 256u;
  WEAPON* list[256];
  const int n = std::min({weapGetSpawnList(group, list, 256), 256, max});
  int written = 0;
  for (int i = 0; i < n; ++i)
    if (list[i])
      out[written++] = list[i]->spec;
  return written;
}

const char* stratObjectName(const DorvObjectId* id)
{
  StratDB::StratObject* object = StratDB::Find(id);
  return object ? object->Name() : nullptr;
}

const SCENE_SERVICE kScene = {
    .drawPass = gameloopDrawPass,
    .drawEffects = drawEffects,
    .drawParticlesFrom = fxDrawParticlesFrom,
    .drawParticlesRest = fxDrawParticlesRest,
    .drawEffectModels = drawEffectModels,
    .isWater = trnIsWaterMaterial,
    .drawWater = trnWaterDrawObject,
    .waterBumpBegin = trnWaterSetupBumpPass,
    .waterBumpEnd = trnWaterEndBumpPass,
    .objectFreed = objectFreed,
    .makeCorpse = gr2AnimMakeCorpse,
    .freeColliders = physicsFreeObjectGeoms,
    .removeTrees = treesRemoveObject,
    .removeGrass = grassRemoveObject,
    .playerMotion = playerMotion,
    .playerObjects = playerObjects,
    .popupEvent = popupEvent,
    .startObjectSound = startObjectSound,
    .stopSound = fxSoundStop,
    .loadWorld = worldLoad,
    .unloadWorld = worldUnload,
    .intersectSegment = trncdIntersectSegment,
    .stratObjectName = stratObjectName,
};

bool treeSegment(OBJECT* forest, uint32_t id, const float start[3], const float end[3], float hit[3], float* t,
                 int* piece)
{
  return forest ? treesTestObjectSegment(forest, start, end, hit, t, piece)
                : treesTestInstanceSegment(id, start, end, hit, t);
}

const WORLD_SERVICE kWorld = {
    .readWorldList = parseWorLoad,
    .buildingValue = parseWorBuildingValue,
    .loadSoundCache = loadSoundCache,
    .animationsShutdown = gr2AnimShutdown,
    .spawnEffect = fxSpawnEffectAttached,
    .killEffect = fxKillEffect,
    .playSoundAt = playSoundAt,
    .placeGun = placeGun,
    .objectChanged = objectChanged,
    .segmentHitVehicles = weapSegmentHitVehicles,
    .shiftFixedCamera = persShiftFixedCamera,
    .spawnWeapons = spawnWeapons,
    .loadLightFiles = loadLightFiles,
    .startVegetation = skyStartVegetation,
    .startSkyLayer = skyStartLayer,
    .shutdownSky = skyShutdown,
    .updateSky = skyUpdate,
    .drawWaterPiece = trnWaterDrawTerrainObject,
    .setWaterPass = trnWaterSetPassKind,
    .drawClutter = skyDrawClutter,
    .grassAddObject = grassAddObject,
    .cloudAdded = cloudsAddObject,
    .cloudRemoved = cloudsRemoveObject,
    .treeCellIndex = treesCellIndex,
    .plantForest = treesPlaceOnObject,
    .treeKindHasCollision = treesKindHasCollision,
    .addTree = treesAddInstance,
    .treeSegment = treeSegment,
};

}  // namespace

void startupInstallWorldHooks()
{
  sceneServiceInstall(&kScene);

  worldServiceInstall(&kWorld);
}
