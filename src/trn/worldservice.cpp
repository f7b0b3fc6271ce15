// The terrain's world service and its neutral answers while none is installed.
#include "trn/worldservice.h"

#include <cstdio>

#include "app/core/services.h"

namespace {

const WORLD_SERVICE kNeutral = {
    .readWorldList =
        [](const char*, const PARSE_HANDLER*) {
          std::fprintf(stderr, "world: no world list reader is installed\n");
          return 0;
        },
    .buildingValue = [](const char*) { return 0; },
    .loadSoundCache = [](const char*) { return 1; },
    .animationsShutdown = [] {},
    .spawnEffect = [](const char*, const FLOAT64VECTOR*, OBJECT*, const piVECTOR*, int) { return 0; },
    .killEffect = [](int) {},
    .playSoundAt = [](const char*, int, float, float, const FLOAT64VECTOR&) {},
    .placeGun = [](trnCDTerrainObject*, bool) {},
    .objectChanged = [](trnCDTerrainObject*) {},
    .segmentHitVehicles = [](COLLISION_HIT**, int*, const float*, const float*, double, double, int, int,
                             const double*, int, int) { return 0; },
    .shiftFixedCamera = [](float, float, float) {},
    .spawnWeapons = [](const char*, bool, WEAPON_SPEC*, int) { return 0; },
    .startVegetation = [] { return true; },
    .startSkyLayer = [] { return true; },
    .shutdownSky = [] {},
    .drawWaterPiece = [](OBJECT*) {},
    .setWaterPass = [](int) {},
    .grassAddObject = [](OBJECT*) {},
    .cloudAdded = [](OBJECT*) {},
    .cloudRemoved = [](OBJECT*) {},
    .treeCellIndex = [](int, int) { return static_cast<TreeCellIndex*>(nullptr); },
    .plantForest = [](OBJECT*, const int32_t*, int) {},
    .treeKindHasCollision = [](int) { return false; },
    .addTree = [](OBJECT*, int, TreeCellIndex*, double*) { return uint32_t(0); },
    .treeSegment = [](OBJECT*, uint32_t, const float*, const float*, float*, float*, int*) { return false; },
};

const WORLD_SERVICE* gService = &kNeutral;
// The table's entries, for the start-up check to name one left empty.
const ServiceEntry kWorldServiceEntries[] = {
    SERVICE_ENTRY(WORLD_SERVICE, readWorldList), SERVICE_ENTRY(WORLD_SERVICE, buildingValue),
    SERVICE_ENTRY(WORLD_SERVICE, loadSoundCache), SERVICE_ENTRY(WORLD_SERVICE, animationsShutdown),
    SERVICE_ENTRY(WORLD_SERVICE, spawnEffect), SERVICE_ENTRY(WORLD_SERVICE, killEffect),
    SERVICE_ENTRY(WORLD_SERVICE, playSoundAt), SERVICE_ENTRY(WORLD_SERVICE, placeGun),
    SERVICE_ENTRY(WORLD_SERVICE, objectChanged), SERVICE_ENTRY(WORLD_SERVICE, segmentHitVehicles),
    SERVICE_ENTRY(WORLD_SERVICE, shiftFixedCamera), SERVICE_ENTRY(WORLD_SERVICE, spawnWeapons),
    SERVICE_ENTRY(WORLD_SERVICE, startVegetation), SERVICE_ENTRY(WORLD_SERVICE, startSkyLayer),
    SERVICE_ENTRY(WORLD_SERVICE, shutdownSky), SERVICE_ENTRY(WORLD_SERVICE, drawWaterPiece),
    SERVICE_ENTRY(WORLD_SERVICE, setWaterPass), SERVICE_ENTRY(WORLD_SERVICE, grassAddObject),
    SERVICE_ENTRY(WORLD_SERVICE, cloudAdded), SERVICE_ENTRY(WORLD_SERVICE, cloudRemoved),
    SERVICE_ENTRY(WORLD_SERVICE, treeCellIndex), SERVICE_ENTRY(WORLD_SERVICE, plantForest),
    SERVICE_ENTRY(WORLD_SERVICE, treeKindHasCollision), SERVICE_ENTRY(WORLD_SERVICE, addTree),
    SERVICE_ENTRY(WORLD_SERVICE, treeSegment),
};
Service gRecord("the terrain's world service (WORLD_SERVICE)", serviceEntries<WORLD_SERVICE>(kWorldServiceEntries));

}  // namespace

void worldServiceInstall(const WORLD_SERVICE* service) { serviceInstallTable(gService, service, kNeutral, gRecord); }
const WORLD_SERVICE& worldService() { return *gService; }
