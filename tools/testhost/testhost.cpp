// testhost: runs the loopback test host on 127.0.0.1 for a bounded time: the authentication server
// the launcher talks to, the game host and the chat host. The authentication server accepts any
// name and password and names the game host; the game host accepts every login, sends the game
// client a persona list, a brigade list and a mission list, redirects the client to its chat host
// and greets it there with a chat line and the player's squad with its members. It answers the
// persona, brigade and mission list requests the client's screens make, answers a spawn-list
// request with the vehicles of the chosen persona's side (spawnlist.cpp), joins the player to a
// mission, reserves his weapon and answers his spawn, moving his game connection to the world host
// (spawnflow.cpp), and answers a chat line
// its sender typed with a line of its own that repeats it ("Heard: ..."), sent to that sender only,
// answers air-warning requests, and grants every vehicle request. It keeps a world time of day,
// noon when it starts, and tells it to each client at its game login and every ten seconds
// (worldtime.cpp). It logs the hits the player reports on its vehicles and answers the player's world exit with mission results
// (session.cpp). It relays the server-tracked objects a client sends (fired
// ordnance, chat 244) to its other chat connections, and with -inject sends ordnance of its own to
// each client a while after its chat login (-injectnear: near the player's vehicle a while after
// its first own state), as another player's fire (ordnance.cpp).
// Once the client sends its own vehicle's state, other players' vehicles move near it (a tank and
// a fighter; -players N moves N vehicles, the rest tanks on loops; with -target the tanks after the
// first stand in a ring of 15 m around each new vehicle of the player, to be shot at (eight of them
// without -players, at least one with it); with -parked a
// friendly lorry stands beside it, for a soldier to ride; with -moored H a friendly launch lies
// beside it, its origin H metres higher, to board, and comes and goes (vehtraffic.h), with
// -deckhand a soldier of the host standing on its deck; with -target
// -wrecked the first tank of the ring is a hulk from its first record on, as a destroyed vehicle
// arrives); the first tank fires at the player's vehicle now and then, and with -strikes each shot
// strikes a ground vehicle's hull lightly; -hitafter seconds later the player's vehicle takes a
// killing hit, -exitafter seconds later it is forced out of the world (0: never). With -hostile it sends every client bad records
// between the good ones (hostile.cpp), one every 250 ms on each connection or every -hostilegap ms.
// With -spawnbuilding the reservations name that building of the origin town as the
// spawn point in place of the spawn building for the weapon's kind. With -standahead N the first
// of its soldiers stands still N metres into the view of the player's vehicle, as a target, once
// two of the vehicle's states in a row agree on its place. With -holdspawn it leaves every spawn
// request unanswered (a slow host, for the client's spawn under way).
//
//   testhost [-authport N] [-gameport N] [-chatport N] [-seconds N] [-hitafter S] [-exitafter S]
//            [-inject ammo,x,y,z,vx,vy,vz[,delayMs]]...   (ammunition index, world metres, m/s)
//            [-injectnear ammo,dx,dy,dz,vx,vy,vz[,delayMs]]...   (offset from the player's vehicle;
//            the delay counts from its first own state)
//            [-players N] [-target [-wrecked]] [-strikes] [-parked] [-moored H [-deckhand]] [-hostile [-hostilegap MS]] [-spawnbuilding N] [-standahead N]
//            [-holdspawn]
//
// Port 0 lets the system choose; the ports in use are printed on the first line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/chat.h"
#include "ordnance.h"
#include "client/gamerecords.h"
#include "client/mapservice.h"
#include "client/netmsg.h"
#include "dorv/records.h"
#include "dorv/names.h"
#include "chatfeed.h"
#include "hostile.h"
#include "mapfeed.h"
#include "ownstatelog.h"
#include "session.h"
#include "soldierfeed.h"
#include "spawnflow.h"
#include "spawnlist.h"
#include "vehgrant.h"
#include "vehtraffic.h"
#include "worldtime.h"
#include "support/authserver.h"
#include "stratfeed.h"
#include "support/gamehost.h"

namespace {

// The game connections the second soldier is shown on.
std::vector<int> gameEndpoints;
// The chat connections, newest last.
std::vector<int> chatEndpoints;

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
  for (int i = 0; i < 3; ++i) {
    const stratfeed::HostPersona& known = stratfeed::kPersonas[i];
    PersonaSummary& p = personas.personas[i];
    p.personaId = known.id;
    p.country = known.country;
    p.branch = known.branch;
    p.rank = known.rank;
    p.rankPercent = known.rankPercent;
    p.availabilityCode = known.availability;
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
  for (int i = 0; i < 2; ++i) missions.missions[i] = spawnflow::mission(i);
  host.sendRecord(endpoint, MAP_SERVICE, 5, missions);
}

// The player's squad (chat 227, command 3) and its members (a who list, chat 7).
void sendSquad(qx3test::GameHost& host, int endpoint)
{
  static dorv_network_object<SquadMsg> squad;
  squad = dorv_network_object<SquadMsg>();
  squad.payload.command = 3;
  squad.payload.id = 17;
  squad.payload.shortName = nameEncode("TST");
  squad.payload.shortname = "TST";
  squad.payload.name = "Test Host Rifles";
  squad.payload.co = nameEncode("Leader");
  squad.payload.motd = "Welcome to the squad.";
  squad.payload.recruiting = 1;
  host.sendRecord(endpoint, CHAT_SERVICE, 227, squad);

  static dorv_network_array<ChatWho> members;
  members = dorv_network_array<ChatWho>(3, 0);
  members.kind = ACTION_RECORD;
  // The player is "Tester", the handle of the persona list.
  const char* const names[3] = {"Leader", "Baker", "Tester"};
  for (int i = 0; i < 3; ++i) {
    ChatWho who;
    who.handle = nameEncode(names[i]);
    who.online = i != 1;
    who.insquad = 1;
    who.squadrank = uint8_t(i == 0 ? 4 : 2);
    who.country = 1;
    who.branch = 1;
    who.rank = uint8_t(5 + i);
    who.leader = i == 0;
    members.items.push_back(who);
  }
  host.sendRecord(endpoint, CHAT_SERVICE, 7, members);
}

// The user name of the last launcher credentials: the player the chat host greets (a chat
// login's own text is the network library's banner, not a name).
std::string playerName = "player";

// Greets a client that logged in to the chat host; sends the game data after a game login.
void greet(qx3test::GameHost& host, const qx3test::GameHost::Login& login)
{
  std::printf("[testhost] %s login \"%s\" on connection %d\n", login.host.c_str(), login.text.c_str(),
              login.endpoint);
  std::fflush(stdout);
  if (login.host == "game") {
    // The world's time of day first: the client's clock runs on it from its first list.
    worldtime::send(host, login.endpoint, std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch()).count());
    sendGameData(host, login.endpoint);
    // The player plays the British persona until the client picks another.
    stratfeed::sendPersona(host, login.endpoint);
    gameEndpoints.push_back(login.endpoint);
  }
  if (login.host != "chat")
    return;
  Chat::HostMessage line;
  std::snprintf(line.text, sizeof line.text, "Welcome to the test host, %s.", playerName.c_str());
  line.length = uint32_t(std::strlen(line.text));
  line.colour = 1;
  host.sendRecord(login.endpoint, CHAT_SERVICE, 203, line);
  sendSquad(host, login.endpoint);
  // Two channel slots tuned: the squad's channel (slot 0) and the side's (slot 1, heard but not
  // sent on).
  Chat::TuneToChannel squadChannel, sideChannel;
  squadChannel.slot = 0;
  squadChannel.kind = 3;
  sideChannel.slot = 1;
  sideChannel.kind = 11;
  sideChannel.flag2 = 0;
  host.sendRecord(login.endpoint, CHAT_SERVICE, 204, squadChannel);
  host.sendRecord(login.endpoint, CHAT_SERVICE, 204, sideChannel);
  // The map's other players and a waypoint.
  std::printf("[testhost] map feed %s\n", mapfeed::sendMapFeed(host, login.endpoint) ? "sent" : "failed");
  // News, a who entry with a mission and a line with a filtered word.
  std::printf("[testhost] chat feed %s\n", chatfeed::sendChatFeed(host, login.endpoint) ? "sent" : "failed");
  chatEndpoints.push_back(login.endpoint);
}

// A chat line from a client (chat 202): noted, and answered to its sender with a host line that
// repeats it. The text is printed and copied as data, never used as a format.
void echoChatLine(qx3test::GameHost& host, int endpoint, ACTION_OBJECT* action)
{
  static Chat::TextMessage said;
  said = Chat::TextMessage();
  if (said.packer(0, action) < 0) {
    std::printf("[testhost] a chat line on connection %d does not unpack\n", endpoint);
    std::fflush(stdout);
    return;
  }
  std::printf("[testhost] chat line \"%s\" on channel %d on connection %d\n", said.text, said.channel, endpoint);
  std::fflush(stdout);
  static Chat::HostMessage answer;
  answer = Chat::HostMessage();
  // "Heard: " and at most what still fits in a line (399 characters).
  const std::string text = (std::string("Heard: ") + said.text).substr(0, Chat::kTextMax);
  std::memcpy(answer.text, text.c_str(), text.size() + 1);
  answer.length = uint32_t(text.size());
  answer.colour = 1;
  answer.sender = nameEncode("Leader");
  host.sendRecord(endpoint, CHAT_SERVICE, 203, answer);
}

}  // namespace

int main(int argc, char** argv)
{
  const int authPort = argValue(argc, argv, "-authport", 27015);
  const int gamePort = argValue(argc, argv, "-gameport", 27016);
  const int chatPort = argValue(argc, argv, "-chatport", 27017);
  const int seconds = argValue(argc, argv, "-seconds", 600);
  if (dorvInit(-1, "testhost", nullptr, nullptr, nullptr) < 0) {
    std::fprintf(stderr, "[testhost] the network library did not start\n");
    return 1;
  }
  bool hostileMode = false;
  for (int i = 1; i < argc; ++i)
    hostileMode = hostileMode || std::strcmp(argv[i], "-hostile") == 0;
  hostile::setGap(argValue(argc, argv, "-hostilegap", 250));
  std::vector<ordnance::Injection> injections;
  for (int i = 1; i + 1 < argc; ++i) {
    const bool near = std::strcmp(argv[i], "-injectnear") == 0;
    if (!near && std::strcmp(argv[i], "-inject") != 0) continue;
    ordnance::Injection in;
    if (!ordnance::parse(argv[i + 1], &in)) return 2;
    in.nearPlayer = near;
    injections.push_back(in);
  }
  qx3test::GameHost host;
  host.onLogin = [](qx3test::GameHost& h, const qx3test::GameHost::Login& login) {
    greet(h, login);
    if (login.host == "chat") ordnance::noteChatLogin(login.endpoint);
  };
  if (!host.start(gamePort, chatPort)) {
    std::fprintf(stderr, "[testhost] cannot listen on 127.0.0.1 ports %d and %d\n", gamePort, chatPort);
    return 1;
  }
  // Scripted answers (registered once the host has started: starting clears them).
  // The screens' list requests (map 1 personas, 3 brigades, 5 missions) are answered with the
  // same lists the login brought.
  for (uint8_t message : {uint8_t(1), uint8_t(3), uint8_t(5)})
    host.onReceive(MAP_SERVICE, message, [message](qx3test::GameHost& h, int endpoint, ACTION_OBJECT*) {
      std::printf("[testhost] map request %d on connection %d\n", message, endpoint);
      sendGameData(h, endpoint);
      // The first persona list asked for by a screen: the interface is up, and the feed is sent
      // again, now to a client whose script and language filter are loaded.
      static bool refed = false;
      if (message == 1 && !refed && !chatEndpoints.empty()) {
        refed = true;
        std::printf("[testhost] chat feed to the interface %s\n",
                    chatfeed::sendChatFeed(h, chatEndpoints.back()) ? "sent" : "failed");
      }
      std::fflush(stdout);
    });
  // The chat preferences the client sends after its chat login are taken and noted.
  host.onReceive(CHAT_SERVICE, 224, [](qx3test::GameHost&, int endpoint, ACTION_OBJECT*) {
    std::printf("[testhost] chat preferences on connection %d\n", endpoint);
    std::fflush(stdout);
  });
  host.onReceive(CHAT_SERVICE, 202, echoChatLine);
  // Air-warning requests are answered with the warnings around the starting point.
  mapfeed::installAirWarnings(host);
  // Vehicle requests are granted; fired ordnance is relayed; another player's tank appears near
  // the player's vehicle, which is later hit hard and then forced out of the world.
  vehgrant::install(host);
  // The player's own-state records are logged.
  ownstatelog::install(host);
  // The player's hits are logged; leaving the world brings the mission results.
  session::install(host);
  vehtraffic::Script traffic;
  traffic.hitAfterMs = argValue(argc, argv, "-hitafter", 30) * 1000;
  traffic.exitAfterMs = argValue(argc, argv, "-exitafter", 45) * 1000;
  for (int i = 1; i < argc; ++i) traffic.target = traffic.target || std::strcmp(argv[i], "-target") == 0;
  // The ring of targets is made of the vehicles after the tank and the fighter: -target alone
  // brings eight of them, and a -players count that leaves none brings one.
  const int players = argValue(argc, argv, "-players", traffic.target ? 10 : 2);
  traffic.players = std::max(traffic.target ? 3 : 1, std::min(players, 500));
  for (int i = 1; i < argc; ++i) traffic.parked = traffic.parked || std::strcmp(argv[i], "-parked") == 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-moored") != 0) continue;
    traffic.moored = std::sscanf(argv[i + 1], "%lf", &traffic.mooredHeight) == 1;
    if (!traffic.moored) {
      std::fprintf(stderr, "[testhost] -moored wants the launch's height in metres, not \"%s\"\n", argv[i + 1]);
      return 2;
    }
  }
  for (int i = 1; i < argc; ++i) traffic.deckhand = traffic.deckhand || std::strcmp(argv[i], "-deckhand") == 0;
  for (int i = 1; i < argc; ++i) traffic.owners = traffic.owners || std::strcmp(argv[i], "-owners") == 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-shuttle") != 0) continue;
    double* e = traffic.shuttleEnds;
    traffic.shuttle = std::sscanf(argv[i + 1], "%lf,%lf,%lf,%lf", &e[0], &e[1], &e[2], &e[3]) == 4;
    if (!traffic.shuttle) {
      std::fprintf(stderr, "[testhost] -shuttle wants x1,y1,x2,y2 in metres, not \"%s\"\n", argv[i + 1]);
      return 2;
    }
  }
  for (int i = 1; i < argc; ++i) traffic.wrecked = traffic.wrecked || std::strcmp(argv[i], "-wrecked") == 0;
  for (int i = 1; i < argc; ++i) traffic.strikes = traffic.strikes || std::strcmp(argv[i], "-strikes") == 0;
  vehtraffic::install(host, traffic);
  // A second soldier walks near the start; captures are answered; the client's word is logged.
  soldierfeed::standAhead(argValue(argc, argv, "-standahead", 0));
  soldierfeed::install(host);
  // A persona choice is answered with that persona.
  stratfeed::install(host);
  // Spawning through the game host: the missions, the reservation, the spawn and the move of the
  // player's game connection to the world host, which then serves him in its place.
  spawnflow::install(host);
  // A spawn-list request is answered with the vehicles of the chosen persona's side.
  spawnlist::install(host);
  spawnflow::setSpawnBuilding(uint16_t(argValue(argc, argv, "-spawnbuilding", 0)));
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-holdspawn") == 0) spawnflow::setHoldSpawns(true);
  host.onMoved = [](qx3test::GameHost&, int from, int to) {
    std::replace(gameEndpoints.begin(), gameEndpoints.end(), from, to);
    std::printf("[testhost] connection %d moved to the world host as connection %d\n", from, to);
    std::fflush(stdout);
  };
  ordnance::installRelay(host);
  // The launcher's authentication server: any name and password; the reply names the game host.
  qx3test::AuthServer auth;
  auth.serverIP = 0x7F000001;
  auth.serverPort = uint32_t(host.gamePort());
  auth.otp = 1;
  if (!auth.start(authPort)) {
    std::fprintf(stderr, "[testhost] cannot listen on 127.0.0.1 port %d\n", authPort);
    return 1;
  }
  std::printf("[testhost] authentication server 127.0.0.1:%d, game host 127.0.0.1:%d, chat host 127.0.0.1:%d, "
              "for %d s\n",
              auth.port(), host.gamePort(), host.chatPort(), seconds);
  std::fflush(stdout);
  size_t logins = 0, credentials = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    dorvPump(50);
    vehtraffic::tick(host, std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch()).count());
    for (int endpoint : gameEndpoints) soldierfeed::tick(host, endpoint);
    // The division, its brigades at the demo towns and the objective, every few seconds.
    for (int endpoint : gameEndpoints) stratfeed::tick(host, endpoint);
    ordnance::sendDue(host, injections);
    worldtime::tick(host, std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch()).count());
    if (hostileMode)
      hostile::tick(host, std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch()).count());
    for (; logins < auth.logins.size(); ++logins)
      std::printf("[testhost] launcher login, arena %d\n", auth.logins[logins].w0);
    for (; credentials < auth.credentials.size(); ++credentials) {
      const AuthCredentialsRecord& c = auth.credentials[credentials];
      playerName = std::string(c.user, strnlen(c.user, sizeof c.user));
      std::printf("[testhost] launcher credentials, reply %d: game host 127.0.0.1:%d\n",
                  auth.repliesSent[credentials], host.gamePort());
    }
    std::fflush(stdout);
  }
  auth.stop();
  host.stop();
  dorvShutdown();
  return 0;
}
