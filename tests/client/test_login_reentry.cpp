// What the servers send while a login runs inside the network: a host reconnect runs inside the
// lost connection's error callback, and the chat login waits while redirects may fail. Also the
// login's edge cases around the chat host: an early redirect, lost chat connections, the fourth
// host loss and a login that ends without a chat connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "client/GameClient.h"
#include "dorv/auth.h"
#include "dorv/endpoint.h"
#include "dorv/proto.h"
#include "test_client_fixture.h"

namespace {

using clienttest::HostTest;
using clienttest::RecordingClient;
using qx3test::GameHost;

std::vector<std::pair<int, std::string>> gReports;
void onReport(int, int code, const char* text) { gReports.emplace_back(code, text); }

int countReports(int code)
{
  int n = 0;
  for (const auto& r : gReports)
    n += r.first == code ? 1 : 0;
  return n;
}

std::string reportsText()
{
  std::string all;
  for (const auto& r : gReports)
    all += r.second + "\n";
  return all;
}

// A redirect order (15/0) from the host: move the connection to 127.0.0.1:port over `kind`.
int orderRedirect(GameHost& host, int endpoint, int port, uint32_t kind = DORV_KIND_TCP)
{
  return host.send(endpoint, dorvproto::kServiceRedirect, 0, [port, kind](ACTION_OBJECT* a) {
    uint32_t words[5] = {1, 2, 0, kind, 0x7F000001};
    int p = a->position;
    for (uint32_t& w : words)
      p = dorvPackU32(1, a->buffer, p, &w, 32);
    uint16_t port16 = uint16_t(port);
    return a->position = dorvPackU16(1, a->buffer, p, &port16, 16);
  });
}

// A TCP port on 127.0.0.1 that takes connections into its backlog and never answers.
class SilentPort {
 public:
  SilentPort()
  {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(0x7F000001);
    socklen_t len = sizeof sa;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && listen(fd_, 8) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
      port_ = ntohs(sa.sin_port);
  }
  ~SilentPort()
  {
    if (fd_ >= 0)
      close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class LoginReentry : public HostTest {
 protected:
  void SetUp() override
  {
    HostTest::SetUp();
    gReports.clear();
    dorvSetReportHook(onReport);
  }
  void TearDown() override
  {
    host.onLogin = nullptr;
    HostTest::TearDown();
    dorvSetReportHook(nullptr);
  }
  // Drops the game host's connections and pumps until the client reconnected or gave up.
  bool loseHost(RecordingClient& client)
  {
    host.drop("game");
    return host.pumpUntil([&] { return client.reconnected > 0 || !client.lost.empty(); }, 4000);
  }
};

TEST_F(LoginReentry, ShutdownFromTheHostDuringAReconnectClosesOnlyThatConnection)
{
  RecordingClient client;
  ASSERT_EQ(login(client), 0);
  // Right after the reconnect's authentication reply the host orders a shutdown on that
  // connection: peer input, which may end that connection but never the process.
  host.onLogin = [](GameHost& h, const GameHost::Login& l) {
    if (l.host == "game" && h.loginsOn("game") == 2) {
      h.sendBytes(l.endpoint, dorvproto::kServiceLibrary, dorvproto::kMsgShutdownRequest, {0, 0, 0, 1});
      h.sendBytes(l.endpoint, dorvproto::kServiceLibrary, dorvproto::kMsgShutdown, {0, 0, 0, 1});
    }
  };
  ASSERT_TRUE(loseHost(client));
  EXPECT_TRUE(dorvIsInitialized());
  EXPECT_GE(countReports(DORV_EREMOTEADMIN), 1) << reportsText();
  letGo(client);
}

TEST_F(LoginReentry, RedirectFromTheOwnServerDuringAReconnectIsFollowed)
{
  RecordingClient client;
  ASSERT_EQ(login(client), 0);
  SilentPort target;
  ASSERT_NE(target.port(), 0);
  host.onLogin = [&target](GameHost& h, const GameHost::Login& l) {
    if (l.host == "game" && h.loginsOn("game") == 2)
      orderRedirect(h, l.endpoint, target.port());
  };
  ASSERT_TRUE(loseHost(client));
  EXPECT_EQ(client.reconnected, 1);
  EXPECT_TRUE(dorvRedirectInProgress()) << reportsText();
  EXPECT_EQ(countReports(DORV_EINVAL), 0) << reportsText();
  letGo(client);
  EXPECT_FALSE(dorvRedirectInProgress()) << "the lost old connection ends the redirect";
}

TEST_F(LoginReentry, FailedRedirectDuringTheChatLoginEndsTheLoginAndLeavesTheLibraryWhole)
{
  RecordingClient client;
  // While the client waits for the chat host's answer, the game host orders a redirect of a kind
  // the library refuses at once.
  host.onLogin = [](GameHost& h, const GameHost::Login& l) {
    if (l.host == "chat")
      for (int c : h.connections("game"))
        orderRedirect(h, c, 1, 7);
  };
  try {
    login(client);
    ADD_FAILURE() << "login succeeded";
  } catch (const ClientNetError& e) {
    EXPECT_EQ(e.code(), DORV_EINVAL);
    EXPECT_STREQ(e.text(), "Network error during chat login");
  }
  // No pump was left half done: closed endpoints are freed again.
  EXPECT_TRUE(dorvTestFreeClosedEndpoints());
  // The chat login's redirect callbacks went with it: a later failed redirect is not a chat
  // login's failure.
  host.onLogin = nullptr;
  for (int c : host.connections("game"))
    orderRedirect(host, c, 1, 7);
  EXPECT_NO_THROW(host.pumpUntil([] { return false; }, 40));
  // A new login works as ever.
  RecordingClient second;
  EXPECT_EQ(login(second), 0);
  EXPECT_GT(second.GetChatConnection(), 0);
  letGo(second);
  letGo(client);
}

// A login whose chat step fails leaves the callbacks of a logged-in client in force, whatever was
// in force before it: a redirect of a kind the library cannot open, ordered later on a connection
// the client still has, reaches the client as a failed redirect. After a failed reconnect (no
// chat redirect came, so the reconnect's chat login timed out) and after a first login that
// failed the same way while the library had no callbacks yet.
TEST_F(LoginReentry, AFailedRedirectAfterAFailedChatLoginReachesTheClient)
{
  enum Sequence { kFailedReconnect, kFailedFirstLogin };
  for (Sequence sequence : {kFailedReconnect, kFailedFirstLogin}) {
    SCOPED_TRACE(sequence == kFailedReconnect ? "after a failed reconnect" : "after a failed first login");
    RecordingClient client;
    if (sequence == kFailedReconnect) {
      host.redirectToChat = true;
      ASSERT_EQ(login(client), 0);
      host.redirectToChat = false;
      ASSERT_TRUE(loseHost(client));
      ASSERT_EQ(client.reconnected, 0);
      ASSERT_EQ(client.lost.back(), "Host connection lost, reconnect failed");
    } else {
      dorvSetAuthCallbacks(nullptr, nullptr);
      host.redirectToChat = false;
      clientLoginTimes().longWaitMs = 300;
      EXPECT_THROW(login(client), ClientNetError);
    }
    for (const char* listener : {"game", "chat"})
      for (int c : host.connections(listener))
        orderRedirect(host, c, 1, 3);
    EXPECT_TRUE(host.pumpUntil([&] { return client.redirectFailed > 0; }, 400)) << reportsText();
    letGo(client);
    host.drop("game");
    host.drop("chat");
  }
}

TEST_F(LoginReentry, RedirectBeforeTheAuthenticationReplyIsUsedAfterIt)
{
  host.redirectFirst = true;
  RecordingClient client;
  ASSERT_EQ(login(client), 0);
  EXPECT_EQ(client.GetData()->redirectSaved, 1);
  EXPECT_GT(client.GetChatConnection(), 0);
  ASSERT_EQ(host.loginsOn("chat"), 1);
  EXPECT_EQ(host.logins().back().password, host.redirectValue);
  letGo(client);
}

TEST_F(LoginReentry, LostChatConnectionIsReopenedAtMostFourTimesInARow)
{
  RecordingClient client;
  ASSERT_EQ(login(client), 0);
  // From now on the chat host never answers, so no reopened connection resets the count.
  host.answerAuthentication = false;
  for (int loss = 1; loss <= 5; ++loss) {
    host.drop("chat");
    ASSERT_TRUE(host.pumpUntil([&] { return int(client.lost.size()) >= loss; }, 2000)) << "loss " << loss;
    const int reopened = loss <= 4 ? loss : 4;
    host.pumpUntil([&] { return host.loginsOn("chat") >= 1 + reopened; }, 600);
    host.pumpUntil([] { return false; }, 20);
    EXPECT_EQ(host.loginsOn("chat"), 1 + reopened) << "loss " << loss;
  }
  for (const std::string& text : client.lost)
    EXPECT_EQ(text, "Lost connection to chat host");
  EXPECT_LE(client.GetChatConnection(), 0);
  letGo(client);
}

TEST_F(LoginReentry, FourthHostLossInARowIsReportedWithoutAReconnect)
{
  RecordingClient client;
  ASSERT_EQ(login(client), 0);
  // Three losses without a successful reconnect between them came before.
  clientLoginState().hostReconnects = 3;
  ASSERT_TRUE(loseHost(client));
  ASSERT_EQ(client.lost.size(), 1u);
  EXPECT_EQ(client.lost.front(), "Host connection lost, reconnect failed");
  EXPECT_EQ(client.reconnected, 0);
  EXPECT_EQ(host.loginsOn("game"), 1) << "no new login";
  EXPECT_EQ(client.GetHostConnection(), -1);
  letGo(client);
}

TEST_F(LoginReentry, LoginThatEndsWithoutAChatConnectionFails410)
{
  // The chat host refuses the login and closes its connection; the client has used up its
  // reopenings of the chat connection, so none is left after the login.
  host.chatAuthAnswer = -5;
  clientLoginState().chatRetries = 4;
  uint32_t version = 0;
  ASSERT_EQ(dorvInetAton(kClientVersionText, &version), 1);
  GameClient* client = GameClient::Instance();
  try {
    clientLogin(0x7F000001, 42, 7, version, host.gamePort());
    ADD_FAILURE() << "login succeeded";
  } catch (const ClientNetError& e) {
    EXPECT_EQ(e.code(), 410);
    EXPECT_STREQ(e.text(), "Failed to connect to chat");
  }
  EXPECT_EQ(clientLoginState().chatAuthenticated, -1);
  letGo(*client);
}

}  // namespace
