// What the test host does with vehicles besides granting them: other players' vehicles that appear
// near the player's own vehicle (a tank driving to and fro, a fighter flying a circuit overhead,
// and with -players more tanks driving loops), a killing hit on the player's vehicle, and a forced
// exit from the world.
#pragma once

#include <cstdint>

namespace qx3test {
class GameHost;
}

namespace vehtraffic {

struct Script {
  int hitAfterMs = 30000;   // the killing hit (message 43), after the first own state; 0 never
  int exitAfterMs = 45000;  // the forced exit (message 53), after the first own state; 0 never
  int players = 2;          // the other players' vehicles it moves: the tank, the fighter, more tanks
};

// Listens for the client's own state (message 34); register after the host has started.
bool install(qx3test::GameHost& host, const Script& script);
// Sends what is due: the other vehicles' states every 116 ms, the hit and the exit once each.
void tick(qx3test::GameHost& host, int64_t nowMs);

}  // namespace vehtraffic
