// testhost: runs the loopback game host and chat host on 127.0.0.1 for a bounded time. It accepts
// every login, sends the game client a persona list, a brigade list and a mission list, redirects
// the client to its chat host and greets it there with a chat line.
//
//   testhost [-gameport N] [-chatport N] [-seconds N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/chat.h"
#include "client/gamerecords.h"
#include "client/mapservice.h"
#include "dorv/names.h"
#include "support/gamehost.h"

namespace {

int argValue(int argc, char** argv, const char* name, int fallback)
{
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0)
      return std::atoi(argv[i + 1]);
  return fallback;
}

// What the game host tells a client that logged in: its personas, the brigades and the missions.
void sendGameData(qx3test::GameHost& host, int endpoint)
{
  static PersonaSummaries personas;
  personas.count = 3;
  personas.handle = nameEncode("Tester");
  const uint8_t countries[3][3] = {{1, 1, 12}, {4, 2, 7}, {3, 1, 3}};  // country, branch, rank
  for (int i = 0; i < 3; ++i) {
    PersonaSummary& p = personas.personas[i];
    p.personaId = uint32_t(1001 + i);
    p.country = countries[i][0];
    p.branch = countries[i][1];
    p.rank = countries[i][2];
    p.rankPercent = uint8_t(20 * (i + 1));
    p.availabilityCode = i == 2 ? 1 : 0;
  }
  personas.finalFlag = 1;
  host.sendRecord(endpoint, MAP_SERVICE, 1, personas);

  static BrigadeSummaries brigades;
  brigades.count = 2;
  const char* const names[2] = {"1st Armoured Brigade", "7th Rifle Brigade"};
  for (int i = 0; i < 2; ++i) {
    BrigadeSummary& b = brigades.summaries[i];
    b.id = uint16_t(kHCUnitIdFirst + i);
    b.country = 1;
    b.branch = 1;
    b.missions = uint16_t(3 + i);
    b.officerCount = 2;
    std::snprintf(b.name, sizeof b.name, "%s", names[i]);
  }
  host.sendRecord(endpoint, MAP_SERVICE, 3, brigades);

  static MissionList missions;
  missions.listFlag = 0;
  missions.count = 2;
  for (int i = 0; i < 2; ++i) {
    MissionDetail& m = missions.missions[i];
    m.id = uint32_t(501 + i);
    m.type = uint32_t(i);
    m.population = uint8_t(4 + i);
    m.poster = nameEncode(i ? "Leader" : "Tester");
  }
  host.sendRecord(endpoint, MAP_SERVICE, 5, missions);
}

// Greets a client that logged in to the chat host; sends the game data after a game login.
void greet(qx3test::GameHost& host, const qx3test::GameHost::Login& login)
{
  std::printf("[testhost] %s login \"%s\" on connection %d\n", login.host.c_str(), login.text.c_str(),
              login.endpoint);
  std::fflush(stdout);
  if (login.host == "game")
    sendGameData(host, login.endpoint);
  if (login.host != "chat")
    return;
  Chat::HostMessage line;
  std::snprintf(line.text, sizeof line.text, "Welcome to the test host, %s.", login.text.c_str());
  line.length = uint32_t(std::strlen(line.text));
  line.colour = 1;
  host.sendRecord(login.endpoint, CHAT_SERVICE, 203, line);
}

}  // namespace

int main(int argc, char** argv)
{
  const int gamePort = argValue(argc, argv, "-gameport", 27016);
  const int chatPort = argValue(argc, argv, "-chatport", 27017);
  const int seconds = argValue(argc, argv, "-seconds", 600);
  if (dorvInit(-1, "testhost", nullptr, nullptr, nullptr) < 0) {
    std::fprintf(stderr, "[testhost] the network library did not start\n");
    return 1;
  }
  qx3test::GameHost host;
  host.onLogin = greet;
  if (!host.start(gamePort, chatPort)) {
    std::fprintf(stderr, "[testhost] cannot listen on 127.0.0.1 ports %d and %d\n", gamePort, chatPort);
    return 1;
  }
  std::printf("[testhost] game host 127.0.0.1:%d, chat host 127.0.0.1:%d, for %d s\n", host.gamePort(),
              host.chatPort(), seconds);
  std::fflush(stdout);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end)
    dorvPump(50);
  host.stop();
  dorvShutdown();
  return 0;
}
