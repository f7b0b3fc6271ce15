// The plain FTP server of the download tests.
#include "support/ftpserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace qx3test {

namespace {

// Binds to port 0 so that the system picks a free one, then reads the choice back into port.
// Returns -1 on failure, with the socket closed.
int listenLoopback(int& port)
{
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(addr.sin_port);
  return fd;
}

// Waits at most ms for a connection; -1 when none came.
int acceptWithin(int fd, int ms)
{
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0)
    return -1;
  return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
}

bool sendAll(int fd, const std::string& text)
{
  size_t done = 0;
  while (done < text.size()) {
    // One call may take only part of the text, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into an error return instead of a SIGPIPE that would end the test program.
    ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0)
      return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

FtpServer::~FtpServer() { stop(); }

bool FtpServer::start()
{
  stop();
  // Listening begins before the thread does, so the port is known when start returns and an early
  // client waits in the backlog.
  listen_ = listenLoopback(port_);
  if (listen_ < 0)
    return false;
  // The stop call above left this flag set; without the reset the thread would finish at once.
  stop_ = false;
  thread_ = std::thread([this] { run(); });
  return true;
}

void FtpServer::stop()
{
  // The thread is joined before the listener closes, so it cannot use a closed descriptor. The
  // idle waits last 50 ms, but a RETR waiting for its data connection can hold the join for up to
  // 5 seconds.
  stop_ = true;
  if (thread_.joinable())
    thread_.join();
  if (listen_ >= 0)
    close(listen_);
  listen_ = -1;
}

std::vector<std::string> FtpServer::commands()
{
  // Returns a copy made under the lock, since the server thread may be appending meanwhile.
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

std::string FtpServer::user()
{
  std::lock_guard<std::mutex> lock(mutex_);
  return user_;
}

std::string FtpServer::password()
{
  std::lock_guard<std::mutex> lock(mutex_);
  return password_;
}

void FtpServer::run()
{
  while (!stop_) {
    int fd = acceptWithin(listen_, 50);
    if (fd >= 0) {
      // Sessions run one at a time; another client waits in the backlog until this one ends.
      session(fd);
      close(fd);
    }
  }
}

void FtpServer::session(int fd)
{
  if (!sendAll(fd, "220 test server ready\r\n"))
    return;
  std::string buffer, cwd;
  int dataListen = -1;
  auto closeData = [&] {
    if (dataListen >= 0)
      close(dataListen);
    // The reset allows repeated calls and lets RETR tell that no passive port is open.
    dataListen = -1;
  };
  while (!stop_) {
    // A command can arrive in pieces or several in one chunk. Complete lines are taken from the
    // buffer first, and the socket is read only when none is left.
    size_t eol = buffer.find("\r\n");
    if (eol == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0)
        continue;
      char chunk[512];
      ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0)
        break;
      buffer.append(chunk, size_t(n));
      // Limits what a client can pile up without ending a line.
      if (buffer.size() > 4096)
        break;
      continue;
    }
    std::string line = buffer.substr(0, eol);
    buffer.erase(0, eol + 2);
    std::string verb = line.substr(0, line.find(' '));
    // For "CWD pub" the verb has 3 characters and the argument starts at 4. A bare "PWD" leaves it
    // empty.
    std::string arg = line.size() > verb.size() + 1 ? line.substr(verb.size() + 1) : std::string();
    for (char& c : verb)
      c = char(toupper(static_cast<unsigned char>(c)));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The log masks the password; the real value is available only through password().
      commands_.push_back(verb == "PASS" ? "PASS ***" : line);
      if (verb == "USER")
        user_ = arg;
      if (verb == "PASS")
        password_ = arg;
    }
    std::string reply;
    if (verb == "USER")
      reply = "331 password please";
    else if (verb == "PASS")
      reply = "230 logged in";
    else if (verb == "PWD")
      reply = "257 \"/\" is the folder";
    else if (verb == "CWD") {
      // Folders accumulate without being checked: CWD a, CWD b and RETR f look up "a/b/f" in
      // files.
      cwd += arg + "/";
      reply = "250 folder changed";
    } else if (verb == "TYPE")
      reply = "200 type set";
    else if (verb == "EPSV" || verb == "PASV") {
      // A new passive request replaces an unused earlier port. PASV sends the port as two numbers:
      // 50001 becomes 195,81, as 195 * 256 + 81 = 50001.
      closeData();
      int dataPort = 0;
      dataListen = listenLoopback(dataPort);
      if (dataListen < 0)
        reply = "425 no data port";
      else if (verb == "EPSV")
        reply = "229 Entering Extended Passive Mode (|||" + std::to_string(dataPort) + "|)";
      else
        reply = "227 Entering Passive Mode (127,0,0,1," + std::to_string(dataPort / 256) + "," +
                std::to_string(dataPort % 256) + ")";
    } else if (verb == "SIZE") {
      auto it = files.find(cwd + arg);
      if (!sendSize)
        reply = "502 SIZE is not offered here";
      else
        reply = it != files.end() ? "213 " + std::to_string(it->second.size()) : "550 no such file";
    } else if (verb == "RETR") {
      auto it = files.find(cwd + arg);
      if (it == files.end()) {
        reply = "550 no such file";
      } else if (dataListen < 0) {
        reply = "425 use PASV first";
      } else {
        sendAll(fd, "150 sending\r\n");
        int data = acceptWithin(dataListen, 5000);
        // Each passive port serves one transfer, so the next RETR needs a new EPSV or PASV.
        closeData();
        if (data >= 0) {
          sendAll(data, it->second);
          // Closing the data connection is what tells the client that the file is complete, so it
          // comes before the 226 reply.
          close(data);
          reply = "226 transfer complete";
        } else {
          reply = "425 no data connection";
        }
      }
    } else if (verb == "QUIT") {
      // The goodbye is sent here because leaving the loop skips the common reply below.
      sendAll(fd, "221 bye\r\n");
      break;
    } else if (verb == "AUTH") {
      reply = "502 TLS is not offered here";
    } else {
      reply = "502 not implemented";
    }
    if (!sendAll(fd, reply + "\r\n"))
      break;
  }
  // Releases a passive port that was opened but not used before the session ended.
  closeData();
}

}  // namespace qx3test
