// What the test host's chat host tells a client for its strategic map: two other players of the
// player's mission standing near the demo world's starting point, and one mission target waypoint
// a little south-east of it. Positions are world units; the map draws them at world / 12800
// supercells.
#pragma once

#include <cstdint>

namespace qx3test {
class GameHost;
}

namespace mapfeed {

struct Placed {
  const char* name;
  int32_t x, y;
};

// The demo world starts the player at (168000, 3015000); the mission members stand within the
// player layer's range of 1000 units around it.
constexpr Placed kMembers[2] = {{"Able", 168300, 3015200}, {"Charlie", 167700, 3014800}};
// The waypoint: a mission target (kind 9), which the map shows before the player is in the world.
constexpr Placed kWaypoint = {"Target", 172000, 3012000};
constexpr uint8_t kWaypointKind = 9;

// Sends the mission members (chat 219) and the waypoint (chat 238) on a chat connection; false
// when a send failed.
bool sendMapFeed(qx3test::GameHost& host, int endpoint);

}  // namespace mapfeed
