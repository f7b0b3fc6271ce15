// The launcher's authentication channel over loopback: registration, replies to the launcher,
// and failures reported to it instead of ending the process.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dorv/auth.h"
#include "support/loophost.h"

using namespace qx3test;

namespace {

// Plays both ends of the launcher's authentication channel in one process and checks that replies
// and failures reach the launcher's handlers. The launcher sends a login or credentials, the host
// functions unpack them and send back a version record or an APP_LAUNCH, and the callbacks store
// what arrives in gSeen. The fixture registers the host's directions, then the launcher's, and
// connects the two before a test starts. SetUp resets gSeen, whose answer flag lets a test silence
// the host's reply to a login.
struct Seen {
  std::vector<AuthVersionRecord> versions;
  std::vector<APP_LAUNCH> replies;
  std::vector<std::pair<int, bool>> failures;  // (code, sending)
  int connected = -1;
  int hostSide = -1;
  bool answer = true;
};
Seen gSeen;

// The record is copied, so the test can read it after the callback has returned.
void onVersion(int, const AuthVersionRecord* r) { gSeen.versions.push_back(*r); }
void onReply(int, const APP_LAUNCH* r) { gSeen.replies.push_back(*r); }
void onFailure(int, int code, bool sending) { gSeen.failures.push_back({code, sending}); }
void onConnect(int handle) { gSeen.connected = handle; }
void onAccept(const DorvAcceptInfo* info) { gSeen.hostSide = info->endpoint; }

DorvHandle gVersionOut = nullptr, gReplyOut = nullptr;

int sendVersion(ACTION_OBJECT* a)
{
  return a->position = dorvPackAuthVersion(1, a->buffer, a->position, a->record, 0);
}
int sendReply(ACTION_OBJECT* a)
{
  return a->position = dorvPackAuthReply(1, a->buffer, a->position, a->record, 0);
}
// The server: answers a login with its version record and credentials with APP_LAUNCH.
int hostLogin(ACTION_OBJECT* a)
{
  AuthLoginRecord login{};
  a->position = dorvPackAuthLogin(0, a->buffer, a->position, &login, 0);
  // Being static, the record outlives this handler, whatever the send still needs of it.
  static AuthVersionRecord version{};
  // The reply is derived from the login, so a w4 of 41 must come back as 42. This shows that the
  // login's content arrived, not just some message.
  version.w0 = login.w4 + 1;
  std::memcpy(version.tag, "v1.4", 4);
  if (gSeen.answer)
    dorvSend(a->connection, gVersionOut, &version);
  return a->position;
}
int hostCredentials(ACTION_OBJECT* a)
{
  AuthCredentialsRecord cred{};
  a->position = dorvPackAuthCredentials(0, a->buffer, a->position, &cred, 0);
  static APP_LAUNCH launch{};
  launch.appID = 5;
  launch.dataSize = 4;
  std::memcpy(launch.data, "http", 4);
  dorvSend(a->connection, gReplyOut, &launch);
  return a->position;
}

// Each call registers one direction of a message under service 250, with the other function null.
// The launcher's own directions are added by authnetRegister.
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

class AuthChannel : public ::testing::Test {
 protected:
  void SetUp() override
  {
    gSeen = Seen{};
    ManualClock::install();
    ASSERT_EQ(startLibrary(), 0);
    // The host's directions first: a registration copies its failure callback into the message.
    ASSERT_NE(add(202, nullptr, hostLogin, 3), nullptr);
    ASSERT_NE(add(204, nullptr, hostCredentials, 3), nullptr);
    // The handle is stored as well as checked, because hostLogin sends with it. It must be set
    // before the first login arrives.
    ASSERT_NE(gVersionOut = add(203, sendVersion, nullptr, 1), nullptr);
    ASSERT_NE(gReplyOut = add(205, sendReply, nullptr, 1), nullptr);
    ASSERT_EQ(authnetRegister(AuthnetHandlers{.onVersion = onVersion, .onReply = onReply, .onFailure = onFailure}), 0);
    const int listener = dorvListen(0x7F000001, onAccept, 0, 30000, 0);
    DorvConnectionInfo info{};
    dorvGetConnectionInfo(listener, &info);
    handle_ = dorvConnect(0x7F000001, info.localPort, onConnect, 30000, DORV_KIND_TCP, nullptr);
    // Both the launcher's connect and the host's accept must have happened, since either one can
    // be reported first.
    ASSERT_TRUE(LoopHost::pumpUntil([] { return gSeen.connected >= 0 && gSeen.hostSide >= 0; }));
  }
  void TearDown() override
  {
    stopLibrary();
    ManualClock::remove();
  }
  int handle_ = -1;
};

TEST_F(AuthChannel, RepliesReachTheLauncher)
{
  AuthLoginRecord login{};
  login.w4 = 41;
  ASSERT_GE(dorvSend(handle_, authnetLoginHandle, &login), 0);
  ASSERT_TRUE(LoopHost::pumpUntil([] { return !gSeen.versions.empty(); }));
  EXPECT_EQ(gSeen.versions[0].w0, 42);
  EXPECT_EQ(std::memcmp(gSeen.versions[0].tag, "v1.4", 4), 0);

  AuthCredentialsRecord cred{};
  std::strcpy(cred.user, "pilot");
  ASSERT_GE(dorvSend(handle_, authnetCredentialsHandle, &cred), 0);
  ASSERT_TRUE(LoopHost::pumpUntil([] { return !gSeen.replies.empty(); }));
  EXPECT_EQ(gSeen.replies[0].appID, 5);
  EXPECT_STREQ(gSeen.replies[0].data, "http");
  EXPECT_TRUE(gSeen.failures.empty());
}

TEST_F(AuthChannel, SecondRegistrationFails)
{
  // SetUp has already registered the channel, so this call is the second one and is refused even
  // with empty handlers.
  EXPECT_EQ(authnetRegister(AuthnetHandlers{}), -22);
}

TEST_F(AuthChannel, UnansweredLoginIsReportedNotFatal)
{
  // The host still receives and unpacks the login but sends nothing back, so the launcher's wait
  // can only end by time-out.
  gSeen.answer = false;
  AuthLoginRecord login{};
  ASSERT_GE(dorvSend(handle_, authnetLoginHandle, &login), 0);
  testing::internal::CaptureStdout();
  // Eighty steps of 500 make 40000, more than the connection's 30000, so the time-out falls inside
  // the loop. It stops at the first failure, and the check for exactly one entry follows.
  for (int i = 0; i < 80 && gSeen.failures.empty(); ++i) {
    ManualClock::advance(500);
    dorvPump(1);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(gSeen.failures.size(), 1u);
  // The flag is true because the failure belongs to the message the launcher sent. Reaching this
  // line also shows that the process was not ended by it.
  EXPECT_EQ(gSeen.failures[0], std::make_pair(int(DORV_ETIMEDOUT), true));
  EXPECT_NE(out.find("error 20001 sending on index "), std::string::npos) << out;
}

}  // namespace
