// The world's services, filled by the shell: the world objects' scene service (ob/sceneservice.h)
// and the terrain's world service (trn/worldservice.h).
#include "app/gameloop.h"
#include "app/startup.h"
#include "app/worldlist.h"
#include "fx/fx.h"
#include "fx/fxeffobj.h"
#include "fx/fxparticle.h"
#include "fx/snd.h"
#include "gr2/gr2anim.h"
#include "ml/ml.h"
#include "ob/sceneservice.h"
#include "pers/pers.h"
#include "rn/rn.h"
#include "sky/sky.h"
#include "trn/trn.h"
#include "trn/worldservice.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "weap/physics.h"
#include "weap/weap.h"

namespace {

// Lets the world objects call the renderer loop, effects, terrain, sky and persona without
// including them. Designated initialisers must follow the order of the struct's members, so a new
// entry goes where the header declares it.
const SCENE_SERVICE kScene = {
    .drawPass = gameloopDrawPass,
    .drawEffects = fxDraw,
    .drawParticlesFrom = fxDrawParticlesFrom,
    .drawEffectModels = fxObjDrawModels,
    .isWater = trnIsWaterMaterial,
    .drawWater = trnWaterDrawObject,
    .waterBumpBegin = trnWaterSetupBumpPass,
    .waterBumpEnd = trnWaterEndBumpPass,
    .objectFreed = fxObjectFreed,
    .makeCorpse = gr2AnimMakeCorpse,
    .freeColliders = physicsFreeObjectGeoms,
    .removeTrees = treesRemoveObject,
    .removeGrass = grassRemoveObject,
    .playerMotion = persGetModelMotion,
    .playerObjects = persGetModelObjects,
    .popupEvent = uiPopupEvent,
    .startObjectSound = fxSoundStartFollowing,
    .stopSound = fxSoundStop,
    .intersectSegment = trncdIntersectSegment,
};

// The emplacement's gun made again for the record, or only destroyed.
void placeGun(trnCDTerrainObject* record, bool made)
{
  // Runs in both cases, so a record that already has a gun does not end up with a second one when
  // it is made again.
  autogunDestroy(&record->autogun);
  if (!made)
    return;
  // Success is read from the record's own gun pointer afterwards, not from a result, hence the
  // null test below.
  autogunCreate(record);
  // Carries existing damage over to the new gun: with damage state 2, for example, it is disabled
  // at once for the record's country, while state 0 leaves it as created.
  if (record->autogun && record->damageState != 0)
    autogunSetDisabled(record->autogun, record->country, record->damageState);
}

// World list reading enters through parseWorLoad, which loads the weapon lists first, and building
// values come from the rows that reading stored.
const WORLD_SERVICE kWorld = {
    .readWorldList = parseWorLoad,
    .buildingValue = parseWorBuildingValue,
    .loadSoundCache = snCacheLoad,
    .animationsShutdown = gr2AnimShutdown,
    .spawnEffect = fxSpawnEffectAttached,
    .killEffect = fxKillEffect,
    .playSoundAt = fxSoundPlayLoudAt,
    .placeGun = placeGun,
    .objectChanged = mlNoteTerrainObjectChange,
    .segmentHitVehicles = weapSegmentHitVehicles,
    .shiftFixedCamera = persShiftFixedCamera,
    .spawnWeapons = weapSpawnWeapons,
    .startVegetation = skyStartVegetation,
    .startSkyLayer = skyStartLayer,
    .shutdownSky = skyShutdown,
    .drawWaterPiece = trnWaterDrawTerrainObject,
    .setWaterPass = trnWaterSetPassKind,
    .grassAddObject = grassAddObject,
    .cloudAdded = cloudsAddObject,
    .cloudRemoved = cloudsRemoveObject,
    .treeCellIndex = treesCellIndex,
    .plantForest = treesPlaceOnObject,
    .treeKindHasCollision = treesKindHasCollision,
    .addTree = treesAddInstance,
    .treeSegment = treesTestSegment,
};

}  // namespace

// Both tables are constants with static storage, so the installed pointers remain valid for the
// whole run.
void startupInstallWorldHooks()
{
  sceneServiceInstall(&kScene);

  worldServiceInstall(&kWorld);
}
