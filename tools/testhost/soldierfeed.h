// A second soldier for the client to see, played by the test host: a British rifleman who walks a
// circle near the demo world's start, crouches and stands, fires now and then, dies and comes
// back; his look travels as the packed animation word of his position updates. The host also
// answers a capture start with a table-contact reply and logs the client's own soldier word
// whenever it changes.
#pragma once

#include <cstdint>
#include <vector>

namespace qx3test {
class GameHost;
}

namespace soldierfeed {

// The soldier's word at a time of his script (ms since the feed began): slot, pose, move type,
// point, death and emote packed as the client's soldier packs them.
uint32_t wordAt(int64_t ms);
// His position (metres) at a time: a circle of 20 m around a point near the demo start.
void positionAt(int64_t ms, double out[3]);
// The payload of one position update (comm 35) for the soldier at a time; with identity the
// record also names him.
std::vector<uint8_t> updateAt(int64_t ms, uint32_t handle, bool identity);

// Registers the capture-start answer and the own-state log; after the host has started.
bool install(qx3test::GameHost& host);
// Sends the next position update to a game connection when 200 ms have passed since the last.
void tick(qx3test::GameHost& host, int endpoint);

}  // namespace soldierfeed
