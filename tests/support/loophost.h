// A loopback test host built on the network library itself: it listens on 127.0.0.1 with a port
// the system chooses, accepts connections, routes received messages to per-message handlers and
// answers with scripted replies. Client and host run in one process and one pump.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "dorv/dorv.h"

namespace qx3test {

// The library's clock driven by the test: milliseconds that move only when advanced.
class ManualClock {
 public:
  static void install(uint64_t startMs = 1000000);
  static void advance(int ms);
  static void remove();
  static uint64_t nowMs();
};

// Starts the library for a test (log mode -1), whatever an earlier test left behind.
int startLibrary(DorvErrorFn defaultError = nullptr, DorvExitFn exitCallback = nullptr);
void stopLibrary();

class LoopHost {
 public:
  // (host, connection the message came on, the message's action)
  using Handler = std::function<void(LoopHost& host, int connection, ACTION_OBJECT* action)>;

  LoopHost();
  ~LoopHost();
  LoopHost(const LoopHost&) = delete;
  LoopHost& operator=(const LoopHost&) = delete;

  // Listens on 127.0.0.1, port chosen by the system; kind 2 (TCP) or 0/1 (UDP). False on failure.
  bool start(int kind = DORV_KIND_TCP, int timeoutMs = 30000);
  void stop();
  int port() const { return port_; }
  int listener() const { return listener_; }
  // Accepted connections (their endpoint numbers), oldest first; closed ones are dropped.
  std::vector<int> connections() const;
  bool owns(int connection) const;

  // Registers a message once per library start: `send` packs it, received copies go to the
  // handlers set with onHost (on the host's connections) and onClient (on any other).
  static DorvHandle route(uint8_t service, uint8_t message, DorvActionFn send, int deliveryClass = 0,
                          int reliableTimeout = 0);
  void onHost(uint8_t service, uint8_t message, Handler handler);
  static void onClient(uint8_t service, uint8_t message, Handler handler);
  // A scripted reply: every `service/message` the host receives is answered with `reply` and `record`.
  void script(uint8_t service, uint8_t message, DorvHandle reply, void* record);

  // Pumps the library until `done` holds or `rounds` pumps have run; true when it held.
  static bool pumpUntil(const std::function<bool()>& done, int rounds = 400, int waitMs = 2);

 private:
  static void accepted(const DorvAcceptInfo* info);
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> accepted_;
};

}  // namespace qx3test
