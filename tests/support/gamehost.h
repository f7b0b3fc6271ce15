// The game host and chat host of the loopback test host: two listeners on 127.0.0.1 that accept
// the client's login (the authentication text "%d" on the game host, "R%d" on the chat host, or
// the library banner), redirect a logged-in client to the chat host (chat message 212), answer the
// client's messages with scripted replies and send whatever message a test asks for.
//
// The host runs in the client's process on the same network library: it adds only the directions
// the client leaves open (it receives what the client only sends) and sends every message as
// packed bytes, so it never takes the client's registrations.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dorv/dorv.h"

namespace qx3test {

class GameHost {
 public:
  // One authentication as it arrived: the listener's name ("game" or "chat") and the record.
  struct Login {
    std::string host;
    uint32_t version = 0;
    uint32_t password = 0;
    std::string text;
    int endpoint = -1;
  };
  using Handler = std::function<void(GameHost& host, int endpoint, ACTION_OBJECT* action)>;
  using Packer = std::function<int(ACTION_OBJECT* action)>;

  GameHost();
  ~GameHost();
  GameHost(const GameHost&) = delete;
  GameHost& operator=(const GameHost&) = delete;

  // Listens for the game host and the chat host on 127.0.0.1 (ports 0: chosen by the system) and
  // registers the authentication directions; the library must be started. False on failure.
  bool start(int gamePort = 0, int chatPort = 0);
  // Closes the listeners and every connection they accepted, pumps until the clients' ends in this
  // process have closed too, and frees every closed endpoint of the library at once (outside a
  // pump) rather than at its next one-second mark. Nothing when the host was not started.
  void stop();
  int gamePort() const { return gamePort_; }
  int chatPort() const { return chatPort_; }

  // The script.
  bool answerAuthentication = true;  // false: authentications are recorded and never answered
  int32_t authAnswer = 1;            // negative refuses the login (on the game host)
  int32_t chatAuthAnswer = 1;        // the same on the chat host
  bool redirectToChat = true;        // send chat 212 after a game-host login
  bool redirectFirst = false;        // send it before the authentication reply instead
  uint32_t redirectValue = 4242;     // the one-time password given with the redirect
  // Called after every answered login (after the redirect on the game host).
  std::function<void(GameHost& host, const Login& login)> onLogin;
  int32_t moveAnswer = 0;            // the answer to a moved client's identification; negative refuses
  // Called when a client moved by `moveToWorld` took its new connection: the old connection's
  // endpoint and the new one's.
  std::function<void(GameHost& host, int from, int to)> onMoved;

  // What arrived.
  const std::vector<Login>& logins() const { return logins_; }
  int loginsOn(const char* host) const;
  // Open accepted connections of a listener ("game" or "chat"), oldest first.
  std::vector<int> connections(const char* host) const;

  // Sends a message to the client on one of the host's connections: service, message id and a
  // payload written by `pack` (which returns the bit position after the payload).
  int send(int endpoint, uint8_t service, uint8_t message, const Packer& pack);
  // The same for any record with a `packer(direction, action)`.
  template <class Record>
  int sendRecord(int endpoint, uint8_t service, uint8_t message, Record& record)
  {
    return send(endpoint, service, message, [&record](ACTION_OBJECT* a) { return record.packer(1, a); });
  }
  // Sends raw payload bytes (a hostile host's truncated or garbled message).
  int sendBytes(int endpoint, uint8_t service, uint8_t message, const std::vector<uint8_t>& payload);
  // Receives a message the client only sends (registers the receiving direction once). Call it
  // after start: starting registers the host's directions afresh and forgets earlier receivers.
  bool onReceive(uint8_t service, uint8_t message, Handler handler);
  // The same, after whatever receiver the message already has: each reads the message from its
  // start.
  bool alsoOnReceive(uint8_t service, uint8_t message, Handler handler);
  // Closes every connection of a listener (the client sees the connection drop).
  void drop(const char* host);
  // Moves the client at the other end of a game connection to a new connection on the game
  // listener, which stands for the world host here (the library's redirect order, service 15): the
  // client opens it, identifies itself with the order's two words, the host answers `moveAnswer`,
  // and the old connection is closed once the client leaves it. The send's result.
  int moveToWorld(int endpoint);
  // The redirect statuses (failures) clients reported, in order.
  const std::vector<int32_t>& moveFailures() const { return moveFailures_; }

  // Pumps until `done` holds or `rounds` pumps have run; true when it held.
  static bool pumpUntil(const std::function<bool()>& done, int rounds = 2000, int waitMs = 1);

  // The host being served (one at a time).
  static GameHost* current();

  // Library callbacks.
  static void acceptedGame(const DorvAcceptInfo* info);
  static void acceptedChat(const DorvAcceptInfo* info);
  void authenticated(int endpoint, const Login& login);
  void identified(int endpoint, uint32_t first, uint32_t second, bool banner);
  void left(int endpoint);
  void moveFailed(int endpoint, int32_t status);

 private:
  // An endpoint in this process other than the host's own is still open towards its ports.
  bool peersOpen() const;

  int gameListener_ = -1;
  int chatListener_ = -1;
  int gamePort_ = 0;
  int chatPort_ = 0;
  std::vector<int> game_;
  std::vector<int> chat_;
  std::vector<Login> logins_;
  // Moves ordered and not yet identified: the order's first word (a serial) and the old endpoint.
  std::vector<std::pair<uint32_t, int>> moving_;
  uint32_t nextMove_ = 1;
  std::vector<int32_t> moveFailures_;
};

}  // namespace qx3test
