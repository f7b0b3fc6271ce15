// The terrain's world service and its neutral answers while none is installed.
#include "trn/worldservice.h"

#include <cstdio>

#include "app/core/services.h"

namespace {

// Fills a whole WORLD_SERVICE with captureless lambdas that do nothing or give a fixed answer, so
// terrain code can call through worldService() before a real service is installed. gService holds
// the slot and takes this table as its fallback. The answers are not all zero: loadSoundCache,
// startVegetation and startSkyLayer report success, so the terrain's start goes on without sounds
// or sky, while lookups and creations answer 0, false or null. An entry added to
// WORLD_SERVICE_ENTRIES needs its answer here, in the list's order.
const WORLD_SERVICE kNeutral = {
    .readWorldList =
        [](const char*, const PARSE_HANDLER*) {
          // The one neutral answer that reports itself, because 0 tells the caller that no world
          // list was read.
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

// The slot and its record, with the table's entries by name for the start-up check.
ServiceTable<WORLD_SERVICE, kNeutral> gService("the terrain's world service (WORLD_SERVICE)",
                                               {WORLD_SERVICE_ENTRIES(SERVICE_ENTRY_NAME)});

}  // namespace

void worldServiceInstall(const WORLD_SERVICE* service) { gService.install(service); }
const WORLD_SERVICE& worldService() { return gService.table(); }
