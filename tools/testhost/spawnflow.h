// What the test host's game host does when the player spawns through it: it gives the details of
// its missions, reserves a weapon at a mission's origin and answers the spawn with the spawn
// position at the origin town's spawn building (its dock for a boat, its spawn hangar for the rest)
// and the activation, then moves the player's game
// connection to its world host (the game listener stands for it).
#pragma once

#include "client/gamerecords.h"

namespace qx3test {
class GameHost;
}

namespace spawnflow {

// The host's two missions: 501 from Ashford's army base against Brecken, 502 from Brecken's army
// base against Ashford; `index` 0 or 1.
MissionDetail mission(int index);

// The id of the spawn building in a town's cell at which a weapon of that identity enters the
// world: the dock on the pond (25) for a boat, the spawn hangar (20) for every other kind.
uint16_t spawnBuildingFor(const WEAPON_SPEC& spec);

// Answers the mission requests (mission 201), the weapon reservations (player 200 -> 201) and
// the spawns (player 214 -> player 215, client control 3, the move); takes the player out of the
// world when he leaves it (comm 53, after the handler already registered for it: client control
// 3 and the move back) and logs his word that he is back in the menus (mission 207). After the
// host has started and the world exit's first handler. False when a registration failed.
bool install(qx3test::GameHost& host);
// A building of the origin town that every reservation names as the spawn point (0: the spawn
// building for the weapon's kind; another number tests a building the client cannot find).
void setSpawnBuilding(uint16_t id);
// With `hold` every spawn request is logged and left unanswered.
void setHoldSpawns(bool hold);

}  // namespace spawnflow
