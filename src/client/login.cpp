// Connecting and logging in: installs every game service, connects to the game host and
// authenticates, opens the chat connection when the chat host's redirect arrives, watches the
// connections through the library's error callbacks (reconnecting a lost game host up to three
// times and a lost chat host up to four times), and waits for the servers' replies.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "client/Client.h"
#include "client/GameClient.h"
#include "client/chat.h"
#include "client/classdata.h"
#include "client/comm.h"
#include "client/instanceservice.h"
#include "client/mapservice.h"
#include "client/missionservice.h"
#include "client/playerservice.h"
#include "client/strtservice.h"
#include "client/vornclient.h"
#include "dorv/auth.h"
#include "dorv/dorv.h"
#include "dorv/proto.h"

namespace {

ClientLoginState gLogin;
ClientLoginTimes gTimes;
// The game host connection the latest login opened: only its errors concern the login's waits.
int gLoginHandle = -1;
// The chat connection the latest redirect opened: the same for the chat login's waits.
int gChatHandle = -1;

void exitProcess(int, int, int, int, int) { std::exit(-1); }

// The library's millisecond clock, refreshed.
uint32_t nowMs()
{
  dorvClockUpdate();
  return dorvClockMs32();
}

bool reached(uint32_t deadline) { return int32_t(nowMs() - deadline) >= 0; }

// While a lost game host is being reconnected: when the attempt must have ended.
bool gReconnecting = false;
uint32_t gReconnectDeadline = 0;

// A login wait's deadline `ms` from now; during a reconnect no later than the reconnect's own.
uint32_t deadlineIn(int ms)
{
  const uint32_t deadline = nowMs() + uint32_t(ms);
  if (gReconnecting && int32_t(deadline - gReconnectDeadline) > 0)
    return gReconnectDeadline;
  return deadline;
}

// The reconnect's time runs from the loss that started it; a loss seen inside the attempt (its
// own connection's) shares it.
class ReconnectTime {
 public:
  ReconnectTime() : outer_(!gReconnecting)
  {
    if (outer_) {
      gReconnecting = true;
      gReconnectDeadline = nowMs() + uint32_t(gTimes.reconnectMs);
    }
  }
  ~ReconnectTime()
  {
    if (outer_)
      gReconnecting = false;
  }
  ReconnectTime(const ReconnectTime&) = delete;
  ReconnectTime& operator=(const ReconnectTime&) = delete;

 private:
  bool outer_;
};

// A code that ends the connection: the library's close, a reset as the library's own peers number
// it (54), or this system's socket error of a connection the other side reset or that can no
// longer reach it (a host killed with data unread resets the connection instead of closing it).
bool isClosing(int code)
{
  switch (code) {
  case 54:
  case DORV_ECLOSED:
  case ECONNRESET:
  case ECONNABORTED:
  case EPIPE:
  case ETIMEDOUT:
  case EHOSTUNREACH:
  case ENETUNREACH:
  case ENETDOWN:
    return true;
  default:
    return false;
  }
}

// The authentication record: version, one-time password and the login number as text ("%d" on
// the game host, "R%d" on the chat host), or the library banner for login number 0.
DorvAuthRecord authRecord(const qx3::Client::data& d, bool chat)
{
  DorvAuthRecord r;
  r.first = d.version;
  r.second = d.oneTimePassword;
  if (d.loginNumber == 0)
    std::memcpy(r.text, dorvproto::kBanner, sizeof r.text);
  else
    std::snprintf(r.text, sizeof r.text, chat ? "R%d" : "%d", d.loginNumber);
  return r;
}

void hostConnected(int) { gLogin.connected = true; }

void hostAuthReply(int, int value)
{
  gLogin.hostError = 0;
  gLogin.hostAuthenticated = value < 0 ? -1 : 1;
}

void chatAuthReply(int, int value)
{
  gLogin.chatRetries = 0;
  gLogin.chatError = 0;
  gLogin.chatAuthenticated = value < 0 ? -1 : 1;
}

void chatConnected(int handle)
{
  if (!gLogin.installed)
    return;
  qx3::Client* client = qx3::Client::FromConnection(handle);
  if (client == nullptr)
    return;
  DorvAuthRecord r = authRecord(*client->GetData(), true);
  dorvSendAuthentication(client->GetChatConnection(), &r, chatAuthReply);
}

// A redirect failure while the chat login runs ends the login sequence: recorded here, thrown by
// the login's wait, never out of the library's dispatch.
void chatLoginFailure(int, const void*, int, DorvPublicBlock*, int code)
{
  if (gLogin.chatLoginFailure == 0)
    gLogin.chatLoginFailure = code != 0 ? code : -1;
}

// The chat login's wait step: pumps, then ends the login with a redirect failure reported meanwhile.
void chatWaitPump()
{
  clientWaitPump();
  if (gLogin.chatLoginFailure != 0)
    throw ClientNetError(gLogin.chatLoginFailure, "Network error during chat login");
}

void redirectDone(const DorvRedirectInfo* info);
void redirectFailed(int handle, const void*, int, DorvPublicBlock*, int);

// How many chat logins are waiting, one inside the other (a reconnect runs inside the pump).
int gChatLoginDepth = 0;

// The chat login's redirect callbacks are in force while it waits. However it ends (an error
// thrown out of the login included), the callbacks of a logged-in client follow it, whatever was
// in force before the login began: a later redirect failure on a connection the login left open
// reaches the client. Inside an outer chat login that login's own callbacks come back.
class ChatLoginCallbacks {
 public:
  ChatLoginCallbacks()
  {
    ++gChatLoginDepth;
    gLogin.chatLoginFailure = 0;
    dorvSetAuthCallbacks(nullptr, chatLoginFailure);
  }
  ~ChatLoginCallbacks()
  {
    if (--gChatLoginDepth > 0)
      dorvSetAuthCallbacks(nullptr, chatLoginFailure);
    else
      dorvSetAuthCallbacks(redirectDone, redirectFailed);
  }
  ChatLoginCallbacks(const ChatLoginCallbacks&) = delete;
  ChatLoginCallbacks& operator=(const ChatLoginCallbacks&) = delete;
};

void redirectDone(const DorvRedirectInfo* info)
{
  if (qx3::Client* client = qx3::Client::FromConnection(info->connection))
    client->Redirected();
}

void redirectFailed(int handle, const void*, int, DorvPublicBlock*, int)
{
  if (qx3::Client* client = qx3::Client::FromConnection(handle))
    client->RedirectFailed();
}

// The game host connection's error callback: reconnects after a lost connection.
void hostError(int handle, const void*, int, DorvPublicBlock*, int code)
{
  if (!gLogin.installed)
    return;
  qx3::Client* client = qx3::Client::FromConnection(handle);
  if (client == nullptr) {
    // Before the client is attached only the login sequence watches this connection: let it
    // end at once instead of waiting for its deadline.
    if (code != 0 && handle == gLoginHandle)
      gLogin.hostError = code;
    return;
  }
  qx3::Client::data& d = *client->GetData();
  if (isClosing(code)) {
    dorvDisconnect(handle);
    gcForgetWorldTime();
    if (!d.noReconnect && ++gLogin.hostReconnects <= 3) {
      ReconnectTime limit;
      try {
        if (connectAndLogin(client, d.hostAddress, d.loginNumber, d.oneTimePassword, d.version,
                            uint16_t(d.hostPort), d.chatWanted) == 0) {
          client->Reconnected();
          gLogin.hostReconnects = 0;
          return;
        }
      } catch (const ClientNetError& e) {
        clientLog("Network error#%d: %s", e.code(), e.text());
      }
      // The failed attempt's connection goes with it, no longer attached to the client.
      const int attempt = d.hostConnection;
      if (attempt > 0 && attempt != handle && dorvGetUserData(attempt) == client) {
        dorvSetUserData(attempt, nullptr);
        dorvDisconnect(attempt);
      }
    }
    d.hostConnection = -1;
    client->ConnectionLost("Host connection lost, reconnect failed", code);
  } else if (code == DORV_EREFUSED) {
    dorvDisconnect(handle);
    d.hostConnection = -1;
    gcForgetWorldTime();
    client->ConnectionLost("Connection refused by host", DORV_EREFUSED);
  } else if (code == DORV_ENOTREGISTERED) {
    clientLog("t:%d undefined callback", handle);
  } else if (code == DORV_EWOULDBLOCK) {
    clientLog("t:%d ENOSPC_SEND_SOCKET", handle);
    clientLog("t:%d err:%d Unknown network error", handle, code);
  } else {
    clientLog("t:%d err:%d Unknown network error", handle, code);
  }
}

// The chat connection's error callback: reopens a lost chat connection from the saved redirect.
void chatError(int handle, const void*, int, DorvPublicBlock*, int code)
{
  if (handle == gChatHandle)
    gLogin.chatError = code;
  if (!isClosing(code))
    return;
  qx3::Client* client = qx3::Client::FromConnection(handle);
  if (client == nullptr)
    return;
  qx3::Client::data& d = *client->GetData();
  if (handle == d.chatConnection) {
    d.chatConnection = -1;
    client->ConnectionLost("Lost connection to chat host", code);
  }
  if (gLogin.chatRetries++ <= 3 && d.redirectSaved)
    client->ProcessChatRedirect(d.savedRedirect);
}

}  // namespace

ClientLoginState& clientLoginState() { return gLogin; }
ClientLoginTimes& clientLoginTimes() { return gTimes; }
bool clientInstalled() { return gLogin.installed; }

int clientInstallAllCallbacks()
{
  if (gLogin.installed)
    return 0;
  const int r = dorvInit(-1, "vornClient", nullptr, clientTransportError, exitProcess);
  if (r < 0)
    return r;
  int result = commInstallClientCallbacks();
  result |= chatInstallClientCallbacks();
  result |= strtInstallClientCallbacks();
  result |= mapInstallClientCallbacks();
  result |= missionInstallCallbacks();
  result |= playerInstallClientCallbacks();
  result |= vornClientInstallCallbacks();
  result |= instanceInstallClientCallbacks();
  gLogin.installed = result == 0;
  return result;
}

void clientPump(int waitMs)
{
  if (!gLogin.installed)
    return;
  std::this_thread::yield();
  dorvPump(waitMs);
}

void clientWaitPump()
{
  std::this_thread::sleep_for(std::chrono::microseconds(1));
  dorvPump(5);
}

int connectAndLogin(qx3::Client* client, uint32_t address, int loginNumber, uint32_t oneTimePassword,
                    uint32_t version, int port, int chatWanted)
{
  if (!gLogin.installed || client == nullptr)
    return -DORV_EINVAL;
  qx3::Client::data& d = *client->GetData();
  d.chatWanted = uint8_t(chatWanted != 0);
  d.brigadeControlAccess = 0;
  d.oneTimePassword = oneTimePassword;
  d.version = version;
  d.loginNumber = loginNumber;
  client->SetHostAddress(address, port);
  client->StatusMessage("loading.network.host");

  // Connect.
  const int handle = dorvConnect(address, port, hostConnected, 30000, DORV_KIND_TCP, hostError);
  if (handle < 0)
    throw ClientNetError(handle, "Unable to open connection to host");
  d.hostConnection = handle;
  gLoginHandle = handle;
  // A new login watches only the connections it opens itself.
  gChatHandle = -1;
  gLogin.chatError = 0;
  gLogin.connected = false;
  gLogin.hostError = 0;
  gLogin.hostAuthenticated = 0;
  gLogin.chatAuthenticated = 0;

  client->StatusMessage("loading.network.loggingin");
  uint32_t deadline = deadlineIn(gTimes.longWaitMs);
  while (!gLogin.connected) {
    if (gLogin.hostError != 0)
      throw ClientNetError(gLogin.hostError, "Error connecting to host");
    if (reached(deadline))
      throw ClientNetError(-1, "Timed out connecting to host");
    clientWaitPump();
  }

  // Authenticate.
  client->StatusMessage("loading.network.auth");
  dorvSetUserData(handle, client);
  DorvAuthRecord record = authRecord(d, false);
  const int sent = dorvSendAuthentication(handle, &record, hostAuthReply);
  if (sent < 0)
    throw ClientNetError(sent, "Lost connection during authentication");
  deadline = deadlineIn(gTimes.longWaitMs);
  while (gLogin.hostAuthenticated == 0) {
    if (gLogin.hostError != 0)
      throw ClientNetError(gLogin.hostError, "Lost host connection during handshake");
    if (reached(deadline))
      throw ClientNetError(-1, "Timed out during authentication");
    clientWaitPump();
    if (gLogin.hostAuthenticated < 0)
      throw ClientNetError(-1, "Authentication failed");
  }
  if (gLogin.hostError != 0)
    throw ClientNetError(gLogin.hostError, "Lost host connection during handshake");

  if (chatWanted) {
    // Wait for the chat host's redirect.
    ChatLoginCallbacks callbacks;
    client->StatusMessage("loading.network.chat");
    deadline = deadlineIn(gTimes.longWaitMs);
    while (!d.redirectSaved && gLogin.chatAuthenticated == 0) {
      if (reached(deadline))
        throw ClientNetError(-1, "Timed out during chat connection");
      chatWaitPump();
    }
    // A redirect that came before the host authenticated us was only saved: open it now.
    deadline = deadlineIn(gTimes.shortWaitMs);
    for (;;) {
      if (d.chatConnection > 0)
        break;
      if (gLogin.chatAuthenticated != 0 || reached(deadline)) {
        client->ProcessChatRedirect(d.savedRedirect);
        break;
      }
      chatWaitPump();
    }
    deadline = deadlineIn(gTimes.shortWaitMs);
    while (gLogin.chatAuthenticated == 0 && d.chatConnection <= 0 && !reached(deadline))
      chatWaitPump();
    // Wait for the chat host's answer.
    deadline = deadlineIn(gTimes.longWaitMs);
    for (;;) {
      if (gLogin.chatAuthenticated != 0)
        break;
      if (gLogin.chatError != 0)
        throw ClientNetError(gLogin.chatError, "Unable to connect to chat host");
      if (reached(deadline))
        throw ClientNetError(-1, "Timed out connecting to chat");
      chatWaitPump();
      if (!gLogin.connected || gLogin.hostError != 0)
        throw ClientNetError(-1, "Lost game connection during chat connect");
    }
  }

  dorvSetAuthCallbacks(redirectDone, redirectFailed);
  client->StatusMessage("loading.network.complete");
  vornClientResetSendCounter();
  return gLogin.hostError;
}

int clientLogin(uint32_t address, int loginNumber, uint32_t oneTimePassword, uint32_t version, int port)
{
  clientInstallAllCallbacks();
  GameClient* client = GameClient::Instance();
  if (connectAndLogin(client, address, loginNumber, oneTimePassword, version, port, 1) != 0)
    throw ClientNetError(-1, "Unexpected login failure");
  if (client->GetChatConnection() <= 0)
    throw ClientNetError(410, "Failed to connect to chat");
  return client->GetHostConnection();
}

void clientTransportError(int connection, const void*, int, DorvPublicBlock*, int code)
{
  if (!gLogin.installed)
    return;
  clientLog("t:%d err:%d transport error", connection, code);
  qx3::Client* client = qx3::Client::FromConnection(connection);
  if (isClosing(code) && client != nullptr) {
    qx3::Client::data& d = *client->GetData();
    if (connection == d.hostConnection) {
      d.hostConnection = -1;
      gcForgetWorldTime();
      client->ConnectionLost("Game connection lost", code);
    }
    if (connection == client->GetWorldConnection()) {
      d.worldConnection = -1;
      client->ConnectionLost("World connection lost", code);
    }
  }
  // Only the game host connection's errors end a login's waits; a stale connection closing
  // later must not.
  if (connection == gLoginHandle)
    gLogin.hostError = code;
}

void qx3::Client::ProcessChatRedirect(const Chat::Redirect& redirect)
{
  data_->oneTimePassword = redirect.value;
  if (!data_->chatWanted)
    return;
  if (!data_->redirectSaved) {
    data_->savedRedirect = redirect;
    data_->redirectSaved = 1;
  }
  if (gLogin.hostAuthenticated == 0)
    return;
  const int handle = dorvConnect(redirect.address, redirect.port, chatConnected, 300000, DORV_KIND_TCP, chatError);
  std::this_thread::sleep_for(std::chrono::microseconds(1));
  if (handle < 0) {
    gLogin.chatError = 1;
    clientLog("failed connecting to chat");
    return;
  }
  // The new chat connection supersedes an open one (a redirect after a host reconnect): the old one
  // is detached before it closes, so that its close is no loss to answer and no stale connection
  // stays attached to this client.
  const int previous = data_->chatConnection;
  data_->chatConnection = handle;
  gChatHandle = handle;
  dorvSetUserData(handle, this);
  if (previous > 0 && previous != handle && dorvGetUserData(previous) == this) {
    dorvSetUserData(previous, nullptr);
    dorvDisconnect(previous);
  }
}

int qx3::Client::WaitForReply(int slot, int seconds)
{
  if (slot < 0 || slot >= kReplySlotCount)
    return -1;
  data_->replies[slot] = 1;
  const uint32_t start = nowMs();
  for (;;) {
    clientPump(0);
    if (data_->replies[slot] != 1)
      return data_->replies[slot];
    if (int32_t(nowMs() - start) >= seconds * 1000)
      return -1;
  }
}
