// What the test host does with vehicles besides granting them: other players' vehicles that appear
// near the player's own vehicle (a tank driving to and fro, a fighter flying a circuit overhead,
// and with -players more tanks driving loops; or with `target` the tanks standing in a ring around
// it, to be shot at; with `parked` a friendly lorry standing beside it; with `moored` a friendly
// launch beside it, coming and going, with `deckhand` a soldier standing on its deck; with `shuttle` the tank driving to and fro between two given
// points), a killing hit on the player's vehicle, and a forced exit from the world. Each new vehicle of the player (a spawn
// after a despawn) brings the traffic to it.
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
  bool target = false;      // the tanks stand still in a ring around the player's vehicle instead
  bool parked = false;      // a friendly lorry stands beside the player's vehicle, a seat within reach
  // With `moored` a friendly launch lies 1.6 m to the right of where the player's vehicle came to
  // rest (two own states in a row agree: a soldier who enters the world at the dock swims beside
  // it, a seat within reach), its origin `mooredHeight` metres above that place; it lies there
  // until 40 s after the first own state, goes 30 m ahead in 20 s, lies 40 s and comes back, and
  // so on. The parked lorry too comes once the player's vehicle is at rest.
  bool moored = false;
  double mooredHeight = 0.0;
  // With `deckhand` (and `moored`) a British rifleman of the host stands on the launch's deck, 2 m
  // ahead of its middle (rider position 255), and goes where it goes: his records carry that place
  // on the deck and his own position there, with no motion of his own (he does not walk).
  bool deckhand = false;
  // With `shuttle` the first tank drives to and fro between two points instead (metres east and
  // north of where the player's vehicle was first seen: x1, y1, x2, y2) at 6 m/s.
  bool shuttle = false;
  double shuttleEnds[4] = {0, 0, 0, 0};
  // With `owners` the host tells the client, when his vehicle is first seen, that the first town's
  // facilities (and so their buildings and the guns on them) belong to the first country.
  bool owners = false;
  bool wrecked = false;     // the first tank of the ring comes destroyed (its hulk) from its first record
  // With `strikes` each shot of the first tank strikes the player's ground vehicle lightly on its
  // hull (a hit that takes no damage), for the crew to see and hear.
  bool strikes = false;
};

// Listens for the client's own state (message 34); register after the host has started.
bool install(qx3test::GameHost& host, const Script& script);
// Sends what is due: the other vehicles' states every 116 ms, the hit and the exit once each.
void tick(qx3test::GameHost& host, int64_t nowMs);

}  // namespace vehtraffic
