// The spawn point of the game object's offline spawn.
#include "rn/rn.h"
#include "trn/trn.h"
#include "ui/js_game.h"

const StratDB::StratObject* jsFindSpawnPoint(const StratDB::StratObject* object, int vehicleClass) {
    if (!object) return nullptr;
    if (const StratDB::StratObject* spawn = jsFindSpawnObject(object, vehicleClass)) return spawn;
    // Offline there is no server to pick a building: any spawn building of the terrain will do.
    if (rnOnline) return nullptr;
    for (const StratDB::StratObject* linked : StratDB::GetLinked(object))
        if (linked->stratClass == CLASS_BUILDING && trncdIsFlagObjectName(linked->Filename())) return linked;
    return nullptr;
}
