// What the test host's game host tells a client about the strategic war around the demo world:
// the player's persona is the British one until the client picks another; a British division
// with two brigades, the division and its first brigade at Ashford, the second brigade at
// Brecken; Brecken is a British attack objective. The feed is sent again every few seconds, so a
// client whose strategic data loads later still finds the units at their towns.
#pragma once

#include <cstdint>

#include "client/gamerecords.h"
#include "dorv/fields.h"

namespace qx3test {
class GameHost;
}

namespace stratfeed {

// The two demo towns' control points (supercell x and y times 16, object 1, class 1, type 3) and
// their centres in world units.
constexpr DorvObjectId kAshford = {13 * 16, 235 * 16, 1, 1, 3};
constexpr DorvObjectId kBrecken = {14 * 16, 236 * 16, 1, 1, 3};
constexpr int32_t kAshfordX = 13 * 12800 + 6400, kAshfordY = 235 * 12800 + 6400;
constexpr int32_t kBreckenX = 14 * 12800 + 6400, kBreckenY = 236 * 12800 + 6400;
// The division's unit id; its brigades are the two brigades of the host's brigade list.
constexpr uint16_t kDivision = 950;
// Brecken's flags: the first side's attack objective.
constexpr int32_t kBreckenFlags = 0x40000;

// The player's three personas (the persona list of map 1): British army, German airforce, and
// the French army on leave.
struct HostPersona {
  uint32_t id;
  uint8_t country, branch, rank, rankPercent, availability;
};
constexpr HostPersona kPersonas[3] = {
    {1001, 1, 1, 12, 20, 0}, {1002, 4, 2, 7, 40, 0}, {1003, 3, 1, 3, 60, 1}};

// The game host's word that a persona is in force (map 2, kind 1), with its rank and progress as
// the persona list gave them.
PersonaStatus personaStatus(int32_t id, int32_t country, int32_t branch);
// Answers the client's persona choice (map 2) with that persona's status; after the host has
// started.
bool install(qx3test::GameHost& host);
// Sends the player's persona (the British one) to a game connection that just logged in.
bool sendPersona(qx3test::GameHost& host, int endpoint);
// The country of the persona the player plays on a game connection: the one last chosen there,
// else the British persona's (1).
int32_t personaCountry(int endpoint);
// Sends the units, their towns and Brecken's objective when 5 s have passed since the last send
// to that connection.
void tick(qx3test::GameHost& host, int endpoint);

}  // namespace stratfeed
