// The spawn point of the game object's offline spawn.
#include <vector>

#include "rn/rn.h"
#include "trn/trn.h"
#include "ui/js_game.h"
#include "ui/ui.h"

const StratDB::StratObject* uiFindSpawnPoint(const StratDB::StratObject* object, int vehicleClass) {
    if (!object) return nullptr;
    if (const StratDB::StratObject* spawn = jsFindSpawnObject(object, vehicleClass)) return spawn;
    if (rnOnline) return nullptr;
    // A town holds its spawn buildings through its facilities: offline, where the player picks a
    // town rather than one of its facilities, the facilities are searched in their order.
    std::vector<const StratDB::StratObject*> places{object};
    if (object->stratClass == CLASS_CP)
        for (const StratDB::StratObject* linked : StratDB::GetLinked(object))
            if (linked->stratClass == CLASS_FACILITY) places.push_back(linked);
    for (size_t i = 1; i < places.size(); ++i)
        if (const StratDB::StratObject* spawn = jsFindSpawnObject(places[i], vehicleClass)) return spawn;
    // Offline there is no server to pick a building: any spawn building of the terrain will do.
    for (const StratDB::StratObject* place : places)
        for (const StratDB::StratObject* linked : StratDB::GetLinked(place))
            if (linked->stratClass == CLASS_BUILDING && trncdIsFlagObjectName(linked->Filename())) return linked;
    return nullptr;
}
