// The world objects' scene service and its neutral answers while none is installed.
#include "ob/sceneservice.h"

#include "app/core/services.h"

namespace {

const SCENE_SERVICE kNeutral = {
    .drawPass = [](int, int) { return 1; },
    .drawEffects = [] { return 0; },
    .drawParticlesFrom = [](float, int*) {},
    .drawEffectModels = [] { return 0; },
    .isWater = [](int) { return false; },
    .drawWater = [](OBJECT*) {},
    .waterBumpBegin = [](OBJECT*) { return 1; },
    .waterBumpEnd = [] { return 1; },
    .objectFreed = [](OBJECT*) { return 0; },
    .makeCorpse = [](OBJECT*) {},
    .freeColliders = [](OBJECT*) {},
    .removeTrees = [](OBJECT*) {},
    .removeGrass = [](OBJECT*) {},
    .playerMotion = [](double*, double*, double*) { return false; },
    .playerObjects = [](bool, int*) { return static_cast<trnCDTerrainObject**>(nullptr); },
    .popupEvent = [](int, const char*) {},
    .startObjectSound = [](const OB_OBJECT_SOUND&) { return 0; },
    .stopSound = [](int) {},
    .intersectSegment = [](const float*, float*) { return uint64_t(0); },
};

const SCENE_SERVICE* gService = &kNeutral;
// The table's entries, for the start-up check to name one left empty.
const ServiceEntry kSceneServiceEntries[] = {
    SERVICE_ENTRY(SCENE_SERVICE, drawPass), SERVICE_ENTRY(SCENE_SERVICE, drawEffects),
    SERVICE_ENTRY(SCENE_SERVICE, drawParticlesFrom), SERVICE_ENTRY(SCENE_SERVICE, drawEffectModels),
    SERVICE_ENTRY(SCENE_SERVICE, isWater), SERVICE_ENTRY(SCENE_SERVICE, drawWater),
    SERVICE_ENTRY(SCENE_SERVICE, waterBumpBegin), SERVICE_ENTRY(SCENE_SERVICE, waterBumpEnd),
    SERVICE_ENTRY(SCENE_SERVICE, objectFreed), SERVICE_ENTRY(SCENE_SERVICE, makeCorpse),
    SERVICE_ENTRY(SCENE_SERVICE, freeColliders), SERVICE_ENTRY(SCENE_SERVICE, removeTrees),
    SERVICE_ENTRY(SCENE_SERVICE, removeGrass), SERVICE_ENTRY(SCENE_SERVICE, playerMotion),
    SERVICE_ENTRY(SCENE_SERVICE, playerObjects), SERVICE_ENTRY(SCENE_SERVICE, popupEvent),
    SERVICE_ENTRY(SCENE_SERVICE, startObjectSound), SERVICE_ENTRY(SCENE_SERVICE, stopSound),
    SERVICE_ENTRY(SCENE_SERVICE, intersectSegment),
};
Service gRecord("the world objects' scene service (SCENE_SERVICE)", serviceEntries<SCENE_SERVICE>(kSceneServiceEntries));

}  // namespace

void sceneServiceInstall(const SCENE_SERVICE* service) { serviceInstallTable(gService, service, kNeutral, gRecord); }
const SCENE_SERVICE& sceneService() { return *gService; }
