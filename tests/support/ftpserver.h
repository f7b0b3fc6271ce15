// A small plain FTP server for download tests: one session at a time on 127.0.0.1 (port chosen
// by the system), passive data connections, RETR of the files it is given. It offers no TLS, so a
// client that requires TLS gets its refusal of "AUTH TLS".
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qx3test {

class FtpServer {
 public:
  FtpServer() = default;
  ~FtpServer();
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  // Set before start: path on the server (no leading '/') -> content.
  std::map<std::string, std::string> files;
  bool sendSize = true;  // answers SIZE (otherwise the client learns no length)

  bool start();
  void stop();
  int port() const { return port_; }
  // The commands received so far (PASS with its argument hidden).
  std::vector<std::string> commands();
  std::string user();
  std::string password();

 private:
  void run();
  void session(int fd);
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> commands_;
  std::string user_, password_;
};

}  // namespace qx3test
