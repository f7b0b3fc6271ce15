// Soldiers for the client to see, played by the test host: two British riflemen who each walk a
// circle near the demo world's start, crouch and stand, fire now and then, give a hand signal once
// for each of the player's sorties, die and come back (the
// second half a script behind the first, round a circle of his own); their look travels as the
// packed animation word of their position updates. The host also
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
// point, death and emote packed as the client's soldier packs them; in his signal phase the emote
// is the hand signal "move out" when he `signals`.
uint32_t wordAt(int64_t ms, bool signals = true);
// The word of a soldier standing still, rifle up.
uint32_t standingWord();
// A state of the client's vehicle with the given handle was heard: a new handle is a new sortie.
void ownVehicleHeard(uint32_t handle);
// Whether the soldier gives his hand signal at a time of his script (his own ms, asked in order):
// once for each sortie heard, through the whole of his first signal phase after it.
bool signalsAt(int64_t ms, int soldier);
// A soldier's position (metres) at a time: a circle of 20 m around a point near the demo start
// (soldier 0), or around a point 40 m east and 30 m south of it (soldier 1). Soldier 0's circle
// moves to start at the anchor once one is set.
void positionAt(int64_t ms, double out[3], int soldier = 0);
// Sets soldier 0's anchor 40 m into the client's start view of a vehicle at `own` (metres) with
// heading `heading` (radians): at heading 0 the view looks toward -y.
void anchorInView(const double own[3], double heading);
// With metres > 0 soldier 0 stands still that far into the client's view (anchored as above,
// once two of the client's states in a row agree on its place: it has been set on the ground), as
// a target: he neither walks, fires nor dies.
void standAhead(double metres);
// The payload of one position update (comm 35) for a soldier at a time (of his own script); with
// identity the record also names him.
std::vector<uint8_t> updateAt(int64_t ms, uint32_t handle, bool identity, int soldier = 0);

// Registers the capture-start answer and the own-state log; after the host has started.
bool install(qx3test::GameHost& host);
// Sends the soldiers' next position updates to a game connection when 200 ms have passed since
// the last, once its player's vehicle is in the world (an own state came on that connection).
void tick(qx3test::GameHost& host, int endpoint);

}  // namespace soldierfeed
