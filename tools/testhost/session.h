// What the test host does for one player's sortie: it logs the hits the player's rounds make on
// the host's vehicles and answers the player's leaving the world with the mission results.
#pragma once

namespace qx3test {
class GameHost;
}

namespace session {

// Registers the answers on the host's connections; register after the host has started. False
// when a registration failed.
bool install(qx3test::GameHost& host);

}  // namespace session
