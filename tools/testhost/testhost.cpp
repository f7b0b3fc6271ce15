// testhost: runs the loopback game host and chat host on 127.0.0.1 for a bounded time. It accepts
// every login, redirects the client to its chat host and greets it there with a chat line.
//
//   testhost [-gameport N] [-chatport N] [-seconds N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/chat.h"
#include "support/gamehost.h"

namespace {

int argValue(int argc, char** argv, const char* name, int fallback)
{
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0)
      return std::atoi(argv[i + 1]);
  return fallback;
}

// Greets a client that logged in to the chat host.
void greet(qx3test::GameHost& host, const qx3test::GameHost::Login& login)
{
  std::printf("[testhost] %s login \"%s\" on connection %d\n", login.host.c_str(), login.text.c_str(),
              login.endpoint);
  std::fflush(stdout);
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
