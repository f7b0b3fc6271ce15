// The loopback host's authentication server: it listens on 127.0.0.1 (port chosen by the
// system), answers a launcher's login with the version check and its credentials with an
// APP_LAUNCH reply: 7 when the launcher's version differs from the current one, else the scripted
// result code, with the game server's address, the update location or a web address.
// Start it after the network library and before the launcher registers its channel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dorv/auth.h"

namespace qx3test {

class AuthServer {
 public:
  AuthServer();
  ~AuthServer();
  AuthServer(const AuthServer&) = delete;
  AuthServer& operator=(const AuthServer&) = delete;

  // Listens on 127.0.0.1 at that port (0: one the system chooses); false on failure.
  bool start(int port = 0);
  void stop();
  int port() const { return port_; }

  // Script.
  uint32_t currentVersion = 0x011D03FF;  // "1.29.3.255"
  int32_t resultCode = 1;                // the reply of an up-to-date launcher
  AuthVersionRecord versionRequest{11, 22, 33, 44, {'c', 'h', 'k', '1'}, 0};  // the version check
  uint32_t serverIP = 0x7F000001;        // the game server named by a reply
  uint32_t serverPort = 4242;
  uint32_t otp = 123456;
  uint32_t protocol = 0;
  std::string webAddress;                // the first text of the reply's data
  std::string updateHost;                // the second text: host, an ignored line, file
  std::string updateFile;
  bool answerLogins = true;

  // What arrived.
  std::vector<AuthLoginRecord> logins;
  std::vector<AuthCredentialsRecord> credentials;
  std::vector<int32_t> repliesSent;

 private:
  int listener_ = -1;
  int port_ = 0;
};

}  // namespace qx3test
