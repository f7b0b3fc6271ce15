// What the test host's game host answers a spawn-list request with: the spawnable vehicles of the
// side of the persona the player plays (the British persona until the client picks another).
#pragma once

#include <cstdint>

#include "client/gamerecords.h"

namespace qx3test {
class GameHost;
}

namespace spawnlist {

// The spawn list of `facility` for a persona of `country` (1 British, 4 German): that country's
// tank, lorry, field gun, fighter, rifleman and launch, each spawnable with ten of ten in stock,
// status "normal". Another country gets an empty list.
FacilityWeaponList listFor(int country, const sdm_lookup_id& facility);

// Answers the spawn-list requests (mission 204) with the list of the country of the persona last
// chosen on that connection (mission 205); after the host has started. False when the
// registration failed.
bool install(qx3test::GameHost& host);

}  // namespace spawnlist
