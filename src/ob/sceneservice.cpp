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

// The slot and its record, with the table's entries by name for the start-up check.
ServiceTable<SCENE_SERVICE, kNeutral> gService("the world objects' scene service (SCENE_SERVICE)",
                                               {SCENE_SERVICE_ENTRIES(SERVICE_ENTRY_NAME)});

}  // namespace

void sceneServiceInstall(const SCENE_SERVICE* service) { gService.install(service); }
const SCENE_SERVICE& sceneService() { return gService.table(); }
