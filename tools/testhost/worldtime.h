// The test host's world time: its day starts at noon when the host starts and runs at one world
// second per second. A client that logs in to the game host is told the time at once, and every
// client again every ten seconds, in a position list that carries only the time, as a host keeps its
// clients' clocks in step.
#pragma once

#include <cstdint>

namespace qx3test {
class GameHost;
}

namespace worldtime {

// Tells one client the time now.
void send(qx3test::GameHost& host, int endpoint, int64_t nowMs);
// Tells every game connection the time when ten seconds have passed since the last time.
void tick(qx3test::GameHost& host, int64_t nowMs);

}  // namespace worldtime
