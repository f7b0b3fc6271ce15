// What the test host does with fired ordnance: it relays every server-tracked object a client sends
// (chat 244) to the other chat connections, and injects ordnance objects of its own, each a given
// time after a client's chat login (or after the player's first own-state record, at a place
// relative to the player's vehicle), as if another player had fired them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx3test {
class GameHost;
}

namespace ordnance {

// One injected round: ammunition index, world position (metres), velocity (m/s), and the delay
// after the chat login at which it is sent (ms). Near the player, the position is an offset from
// the player's vehicle as its latest own state gives it, and the delay counts from its first.
struct Injection {
  uint16_t ammo = 0;
  double position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  int delayMs = 20000;
  bool nearPlayer = false;
};

// "ammo,x,y,z,vx,vy,vz[,delayMs]"; false (and a message on stderr) for any other text.
bool parse(const std::string& text, Injection* out);

// Registers the relay of chat 244 on a started host; false when the registration failed.
bool installRelay(qx3test::GameHost& host);

// Notes a chat login (the injections start counting from it) and sends every injection whose time
// has come to the connections logged in so long ago; call once per pump round.
void noteChatLogin(int endpoint);
// Notes the player's vehicle position (metres) from an own-state record.
void noteOwnState(const double position[3]);
// Sends a round of ammunition `ammo` 5 m above the player's vehicle (its latest own state),
// falling onto it at 150 m/s, to every chat connection; nothing before an own state arrived. (The
// vehicle may stand in its hangar, whose roof, some 23 m up, stops a round from higher up.)
void fireAtPlayer(qx3test::GameHost& host, uint16_t ammo);
void sendDue(qx3test::GameHost& host, const std::vector<Injection>& injections);

}  // namespace ordnance
