// Shared set-up of the client tests: the network library started with every game service
// installed, a game host and chat host on 127.0.0.1, and a client that records the handlers the
// routers call. Each test leaves no connection and no process-wide login state behind.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/Client.h"
#include "client/classdata.h"
#include "dorv/register.h"
#include "support/gamehost.h"

namespace clienttest {

// Starts the library and installs the services, once for each start of the library: a fixture
// that restarted the library for itself took the installation with it, so the services' handle
// variables (recorded at installation) are forgotten and everything is installed again.
inline void ensureInstalled()
{
  static std::vector<DorvHandle*> handles;
  if (clientInstalled() && !dorvIsInitialized()) {
    for (DorvHandle* handle : handles)
      *handle = nullptr;
    handles.clear();
    clientLoginState().installed = false;
  }
  if (!clientInstalled()) {
    dorvTestRecordHandleVariables(&handles);
    const int result = clientInstallAllCallbacks();
    dorvTestRecordHandleVariables(nullptr);
    ASSERT_EQ(result, 0);
  }
  ASSERT_TRUE(clientInstalled());
}

// A client that records what reaches it.
class RecordingClient : public qx3::Client {
 public:
  std::vector<std::string> calls;
  std::vector<std::string> lost;
  int reconnected = 0;
  int redirected = 0;
  int redirectFailed = 0;

  void Reconnected() override { ++reconnected; }
  void Redirected() override { ++redirected; }
  void RedirectFailed() override { ++redirectFailed; }
  void ConnectionLost(const char* text, int code) override { lost.push_back(text); }
  void ProcessEmptyChatWhoList(uint32_t arrayId) override { calls.push_back("emptywho:" + std::to_string(arrayId)); }
  void ProcessChatWho(uint32_t arrayId, const ChatWho& who) override { calls.push_back("who"); }
  void ProcessRecruiter(const Recruiter& recruiter, bool first) override
  {
    calls.push_back(first ? "recruiter:first" : "recruiter:next");
  }
  void ProcessOpinionPoll(const OpinionPoll& poll) override { calls.push_back("poll"); }
  void ProcessSquadInvite(const SquadMsg& message) override { calls.push_back("invite"); }
  void ProcessSquadMsg(const SquadMsg& message) override { calls.push_back("squad"); }
  void ProcessMotd(const MOTD_REPLY& motd) override
  {
    qx3::Client::ProcessMotd(motd);
    calls.push_back("motd:" + motd.message);
  }
  void ProcessChatHostMessage(const Chat::HostMessage& message) override
  {
    calls.push_back(std::string("host:") + message.text);
  }
};

// A test with a running host and logins that end quickly when a host stays silent.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ensureInstalled();
    // The login state is process-wide: each test starts from a fresh one (reconnect and chat
    // retry counts included), the installation aside.
    ClientLoginState fresh;
    fresh.installed = clientLoginState().installed;
    clientLoginState() = fresh;
    clientLoginTimes().longWaitMs = 3000;
    clientLoginTimes().shortWaitMs = 300;
    ASSERT_TRUE(host.start());
  }
  void TearDown() override
  {
    host.stop();
    clientLoginTimes() = ClientLoginTimes{};
  }

  // Lets go of the connections attached to `client` as a test ends: the client is detached before
  // they close, so that its loss handling (host reconnect, chat reopened from the saved redirect)
  // does not answer the close with new connections.
  static void letGo(qx3::Client& client)
  {
    client.SetNoReconnect(1);
    for (int connection : {client.GetHostConnection(), client.GetChatConnection(), client.GetWorldConnection()})
      if (connection > 0 && dorvGetUserData(connection) == &client) {
        dorvSetUserData(connection, nullptr);
        dorvDisconnect(connection);
      }
    client.GetData()->hostConnection = client.GetData()->chatConnection = client.GetData()->worldConnection = -1;
  }

  // Logs `client` in as account 42 with chat; the host error code.
  int login(qx3::Client& client, int account = 42)
  {
    return connectAndLogin(&client, 0x7F000001, account, 99, 0x011D03FF, host.gamePort(), 1);
  }

  qx3test::GameHost host;
};

}  // namespace clienttest
