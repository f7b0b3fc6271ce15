// The test host's hostile mode (-hostile): between the good records it sends every client bad
// ones, so that a person can watch the client log and drop them without crashing or stopping.
#pragma once

#include <cstdint>

namespace qx3test {
class GameHost;
}

namespace hostile {

// Sends each connected client the next bad record when one is due (every 250 ms per host unless
// setGap says otherwise): on
// the game host's connections position lists (random bytes, cut or bit-flipped good lists,
// identities of an unknown country or vehicle, positions at the edge of the coordinate range) and
// vehicle hits with impossible counts; on the chat host's connections chat lines of random bytes
// or overlong length, and fired objects of random bytes or of an unknown ammunition with a
// non-finite flight.
void tick(qx3test::GameHost& host, int64_t nowMs);

// The time between two bad records on each connection (ms, 1 at least): a shorter one feeds a
// client more of them in a short run.
void setGap(int64_t ms);

// How many bad records went out so far.
int sent();

}  // namespace hostile
