// The spawn point of the game object's spawn at a strategic object.
#include <vector>

#include "trn/trn.h"
#include "ui/js_game.h"
#include "ui/ui.h"

const StratDB::StratObject* uiFindSpawnPoint(const StratDB::StratObject* object, int vehicleClass) {
    if (!object) return nullptr;
    if (const StratDB::StratObject* spawn = jsFindSpawnObject(object, vehicleClass)) return spawn;
    // A town holds its spawn buildings through its facilities: where the player picks a town
    // rather than one of its facilities, the facilities are searched in their order.
    std::vector<const StratDB::StratObject*> places{object};
    if (object->stratClass == CLASS_CP)
        for (const StratDB::StratObject* linked : StratDB::GetLinked(object))
            if (linked->stratClass == CLASS_FACILITY) places.push_back(linked);
    for (size_t i = 1; i < places.size(); ++i)
        if (const StratDB::StratObject* spawn = jsFindSpawnObject(places[i], vehicleClass)) return spawn;
    // Else any of their buildings that the terrain's spawn file names. Online as offline: the spawn
    // request names the building, the game host's grant echoes it and the granted vehicle is
    // placed there (a request without one leaves the vehicle nowhere to stand).
    for (const StratDB::StratObject* place : places)
        for (const StratDB::StratObject* linked : StratDB::GetLinked(place))
            if (linked->stratClass == CLASS_BUILDING && trncdIsFlagObjectName(linked->Filename())) return linked;
    return nullptr;
}
