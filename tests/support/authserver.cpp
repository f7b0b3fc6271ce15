// The authentication server of the loopback test host.
#include "support/authserver.h"

#include <cstring>

namespace qx3test {

namespace {

// The library calls plain functions with no user pointer, so the handlers reach the running server
// through this. One server can be active at a time, and it is null when none is.
AuthServer* gServer = nullptr;
DorvHandle gVersionOut = nullptr;
DorvHandle gReplyOut = nullptr;

int sendVersion(ACTION_OBJECT* a) { return a->position = dorvPackAuthVersion(1, a->buffer, a->position, a->record, 0); }
int sendReply(ACTION_OBJECT* a) { return a->position = dorvPackAuthReply(1, a->buffer, a->position, a->record, 0); }

int receiveLogin(ACTION_OBJECT* a)
{
  AuthLoginRecord login{};
  a->position = dorvPackAuthLogin(0, a->buffer, a->position, &login, 0);
  if (a->position < 0 || !gServer)
    return a->position;
  gServer->logins.push_back(login);
  // Static storage keeps the record valid after the handler returns; the next login overwrites it.
  static AuthVersionRecord request;
  request = gServer->versionRequest;
  if (gServer->answerLogins)
    dorvSend(a->connection, gVersionOut, &request);
  return a->position;
}

int receiveCredentials(ACTION_OBJECT* a)
{
  AuthCredentialsRecord cred{};
  a->position = dorvPackAuthCredentials(0, a->buffer, a->position, &cred, 0);
  if (a->position < 0 || !gServer)
    return a->position;
  AuthServer& s = *gServer;
  s.credentials.push_back(cred);
  static APP_LAUNCH reply;
  reply = APP_LAUNCH{};
  // A version mismatch takes precedence over the scripted result code.
  reply.appID = cred.w64 != s.currentVersion ? 7 : s.resultCode;
  reply.appVersion = int32_t(s.currentVersion);
  reply.otp = s.otp;
  reply.serverIP = s.serverIP;
  reply.serverPort = s.serverPort;
  reply.protocol = s.protocol;
  std::string data = s.webAddress;
  // A zero byte separates the two texts. The second is left out when both update fields are empty,
  // and starts right after the zero byte when there is no web address.
  if (!s.updateHost.empty() || !s.updateFile.empty()) {
    data.push_back('\0');
    data += s.updateHost + "\nignored line\n" + s.updateFile;
  }
  if (data.size() > size_t(APP_LAUNCH::kDataCapacity) - 1)
    data.resize(APP_LAUNCH::kDataCapacity - 1);
  std::memcpy(reply.data, data.data(), data.size());
  // The size includes the terminator, so a text of 3 bytes gives 4. The cut above keeps the total
  // within kDataCapacity.
  reply.dataSize = int32_t(data.size() + 1);
  s.repliesSent.push_back(reply.appID);
  dorvSend(a->connection, gReplyOut, &reply);
  return a->position;
}

void accepted(const DorvAcceptInfo*) {}

DorvHandle add(uint8_t message, DorvActionFn send, DorvActionFn receive, int deliveryClass)
{
  DorvDescriptor d;
  d.send = send;
  d.receive = receive;
  d.service = 250;
  d.message = message;
  d.deliveryClass = deliveryClass;
  return dorvRegisterObject(&d);
}

}  // namespace

AuthServer::AuthServer() = default;
AuthServer::~AuthServer() { stop(); }

bool AuthServer::start(int port)
{
  stop();
  // Set before the handlers are registered, so that they find the server from the first message
  // on.
  gServer = this;
  if (!add(202, nullptr, receiveLogin, 3) || !add(204, nullptr, receiveCredentials, 3))
    return false;
  gVersionOut = add(203, sendVersion, nullptr, 1);
  gReplyOut = add(205, sendReply, nullptr, 1);
  if (!gVersionOut || !gReplyOut)
    return false;
  if (port < 0 || port > 65535)
    return false;
  listener_ = dorvListen(0x7F000001, accepted, port, 30000, 0);
  if (listener_ < 0)
    return false;
  // Port 0 lets the system choose, so the real port has to be read back from the listener.
  DorvConnectionInfo info{};
  if (dorvGetConnectionInfo(listener_, &info) < 0)
    return false;
  port_ = info.localPort;
  return port_ != 0;
}

void AuthServer::stop()
{
  // The network library may have been shut down first, in which case there is no connection left
  // to end.
  if (listener_ >= 0 && dorvIsInitialized())
    dorvDisconnect(listener_);
  listener_ = -1;
  // Another server may have taken over since, and its pointer must stay.
  if (gServer == this)
    gServer = nullptr;
}

}  // namespace qx3test
