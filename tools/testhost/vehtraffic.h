// What the test host does with vehicles besides granting them: another player's tank that appears
// near the player's own vehicle and drives to and fro, a killing hit on the player's vehicle, and
// a forced exit from the world.
#pragma once

#include <cstdint>

namespace qx3test {
class GameHost;
}

namespace vehtraffic {

struct Script {
  int hitAfterMs = 30000;   // the killing hit (message 43), after the first own state; 0 never
  int exitAfterMs = 45000;  // the forced exit (message 53), after the first own state; 0 never
};

// Listens for the client's own state (message 34); register after the host has started.
bool install(qx3test::GameHost& host, const Script& script);
// Sends what is due: the other tank's state every 116 ms, the hit and the exit once each.
void tick(qx3test::GameHost& host, int64_t nowMs);

}  // namespace vehtraffic
