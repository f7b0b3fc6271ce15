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
Service gRecord("the world objects' scene service (SCENE_SERVICE)");

}  // namespace

void sceneServiceInstall(const SCENE_SERVICE* service) { serviceInstallTable(gService, service, kNeutral, gRecord); }
const SCENE_SERVICE& sceneService() { return *gService; }
