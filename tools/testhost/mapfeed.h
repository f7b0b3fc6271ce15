// What the test host's chat host tells a client for its strategic map: two other players of the
// player's mission standing near the demo world's starting point, one mission target waypoint
// a little south-east of it, and air warnings around it. Positions are world units; the map draws them at world / 12800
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

// The air warnings: a high warning in the grid cell of the starting point and a low one in the
// cell west of it (the client's grid: 100 x 60 cells of 16000 units from (-336000, 2688000)).
constexpr int kAwsHighColumn = 31, kAwsLowColumn = 30, kAwsRow = 20;
// Answers each air-warning request (chat 14) with the 16 x 16 block of cells it names.
void installAirWarnings(qx3test::GameHost& host);

}  // namespace mapfeed
