// Authentication sequence and redirect over loopback, and the authentication service's records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dorv/auth.h"
#include "dorv/endpoint.h"
#include "dorv/proto.h"
#include "support/action_stream.h"
#include "support/authhost.h"
#include "support/loophost.h"

using namespace qx3test;

namespace {

// Runs a client and its hosts in one process over loopback and checks authentication replies,
// redirects and the bit layout of the service's records. The callbacks below only append to gEv,
// and the connection tests pump the library until the expected entry appears there. Those tests
// call connectClient first, which yields the client's handle and host A's side of the connection;
// redirect orders are then sent from that side. The record tests need no connection: they pack
// into an ActionStream and unpack from it again.
struct Events {
  std::vector<int> connected;
  std::vector<std::pair<int, int>> errors;  // (connection, code)
  std::vector<std::pair<int, int>> replies;
  std::vector<std::pair<int, int>> redirectFailures;
  std::vector<DorvRedirectInfo> redirected;
  std::vector<std::string> reports;
  std::vector<std::pair<int, int>> accepted;  // (listener endpoint, new endpoint)
  std::vector<int> payloadsOn;                // endpoints a test message arrived on
};
Events gEv;

void onConnect(int handle) { gEv.connected.push_back(handle); }
void onError(int connection, const void*, int, DorvHandle, int code) { gEv.errors.push_back({connection, code}); }
void onReply(int connection, int value) { gEv.replies.push_back({connection, value}); }
void onRedirectFailure(int connection, const void*, int, DorvHandle, int code)
{
  gEv.redirectFailures.push_back({connection, code});
}
void onRedirected(const DorvRedirectInfo* info) { gEv.redirected.push_back(*info); }
void onReport(int, int, const char* text) { gEv.reports.push_back(text); }
void onAccept(const DorvAcceptInfo* info) { gEv.accepted.push_back({info->listener, info->endpoint}); }

int packWord(ACTION_OBJECT* a)
{
  // A packer leaves the new bit position in the object and also returns it, so a negative result
  // from the pack call reaches both places.
  return a->position = dorvPackU32(1, a->buffer, a->position, static_cast<uint32_t*>(a->record), 32);
}
int receiveWord(ACTION_OBJECT* a)
{
  // The endpoint is noted before the word is read, because deliverOnHandle asks where a message
  // arrived and not what it held. The value is read only to move the position past it.
  gEv.payloadsOn.push_back(a->endpoint);
  uint32_t v;
  return a->position = dorvPackU32(0, a->buffer, a->position, &v, 32);
}

bool pump(const std::function<bool()>& done) { return LoopHost::pumpUntil(done, 600, 1); }
// A few pumps for what may still be on its way.
void settle() { LoopHost::pumpUntil([] { return false; }, 20, 1); }

class Auth : public ::testing::Test {
 protected:
  void SetUp() override
  {
    gEv = Events{};
    // The manual clock is in place before the library starts and is removed only after it has
    // stopped, so the library runs on test time throughout. Time-outs then depend on
    // ManualClock::advance.
    ManualClock::install();
    ASSERT_EQ(startLibrary(), 0);
    dorvSetReportHook(onReport);
    ASSERT_TRUE(installAuthHost());
    dorvSetAuthCallbacks(onRedirected, onRedirectFailure);
    DorvDescriptor d;
    d.send = packWord;
    d.receive = receiveWord;
    d.service = 201;
    d.message = 1;
    word_ = dorvRegisterObject(&d);
    ASSERT_NE(word_, nullptr);
  }
  void TearDown() override
  {
    // The redirect callbacks are cleared first, so stopping the library cannot report to them.
    dorvSetAuthCallbacks(nullptr, nullptr);
    stopLibrary();
    ManualClock::remove();
  }

  // A listener on 127.0.0.1; returns its port and keeps its endpoint number.
  int listen(int* endpoint)
  {
    const int h = dorvListen(0x7F000001, onAccept, 0, 30000, 0);
    EXPECT_GE(h, 0);
    // The test does not choose the port but reads back the one the listener got. The zeroed record
    // makes a failed lookup return port 0 instead of garbage.
    DorvConnectionInfo info{};
    dorvGetConnectionInfo(h, &info);
    *endpoint = info.endpoint;
    return info.localPort;
  }
  // The newest connection a listener accepted, or -1.
  int acceptedOn(int listener) const
  {
    // Accepted connections are kept in order of arrival, so the search runs from the back to find
    // the newest one. After a redirect this is the connection the client opened to the new host.
    for (auto it = gEv.accepted.rbegin(); it != gEv.accepted.rend(); ++it)
      if (it->first == listener)
        return it->second;
    return -1;
  }
  // Connects a client to host A and waits for both ends.
  void connectClient()
  {
    portA_ = listen(&listenerA_);
    handle_ = dorvConnect(0x7F000001, portA_, onConnect, 30000, DORV_KIND_TCP, onError);
    ASSERT_GE(handle_, DORV_FIRST_HANDLE);
    // The two ends learn of the connection through separate callbacks, possibly in different
    // pumps. Waiting for only one could leave hostSideA_ at -1.
    ASSERT_TRUE(pump([&] { return !gEv.connected.empty() && acceptedOn(listenerA_) >= 0; }));
    hostSideA_ = acceptedOn(listenerA_);
  }
  bool connected(int connection)
  {
    DorvConnectionInfo info{};
    // A failed lookup counts as not connected, so this can be asked about a handle that has
    // already been closed.
    return dorvGetConnectionInfo(connection, &info) >= 0 && info.state == DORV_CONNECTED;
  }
  // Sends a test message on the client's handle and returns the endpoint it arrived on.
  int deliverOnHandle()
  {
    // Earlier arrivals are removed so that the last entry belongs to the message sent here.
    // Comparing the result with hostSideA_ or acceptedOn(listenerB) tells which host the handle
    // leads to.
    gEv.payloadsOn.clear();
    uint32_t v = 7;
    EXPECT_GE(dorvSend(handle_, word_, &v), 0);
    pump([] { return !gEv.payloadsOn.empty(); });
    return gEv.payloadsOn.empty() ? -1 : gEv.payloadsOn.back();
  }

  DorvHandle word_ = nullptr;
  int portA_ = 0, listenerA_ = -1, hostSideA_ = -1, handle_ = -1;
};

TEST_F(Auth, ReplyOfFiveKeepsTheConnection)
{
  connectClient();
  authHost().authAnswer = 5;
  DorvAuthRecord rec;
  rec.first = 1;
  rec.second = 2;
  std::strcpy(rec.text, "ticket");
  ASSERT_GE(dorvSendAuthentication(handle_, &rec, onReply), 0);
  ASSERT_TRUE(pump([] { return !gEv.replies.empty(); }));
  EXPECT_EQ(gEv.replies[0], std::make_pair(handle_, 5));
  ASSERT_EQ(authHost().authentications.size(), 1u);
  EXPECT_EQ(authHost().authentications[0].first, 1u);
  EXPECT_EQ(authHost().authentications[0].second, 2u);
  EXPECT_STREQ(authHost().authentications[0].text, "ticket");
  // An unwanted close or error could arrive later than the reply, so a few more pumps run before
  // their absence is checked.
  settle();
  EXPECT_TRUE(connected(handle_));
  EXPECT_TRUE(gEv.errors.empty());
}

TEST_F(Auth, RefusalClosesTheConnectionWithItsError)
{
  connectClient();
  authHost().authAnswer = -3;
  DorvAuthRecord rec;
  ASSERT_GE(dorvSendAuthentication(handle_, &rec, onReply), 0);
  ASSERT_TRUE(pump([] { return !gEv.replies.empty(); }));
  EXPECT_EQ(gEv.replies[0].second, -3);
  ASSERT_TRUE(pump([] { return gEv.errors.size() >= 2; }));
  // The host's answer of -3 reaches the reply callback unchanged and the error callback as the
  // positive code 3. The closed error follows as a second entry, which is why the wait is for two.
  EXPECT_EQ(gEv.errors[0], std::make_pair(handle_, 3));
  EXPECT_EQ(gEv.errors[1].second, DORV_ECLOSED);
  EXPECT_FALSE(connected(handle_));
}

TEST_F(Auth, RedirectMovesTheHandleAfterTheNewHostAnswers)
{
  connectClient();
  int listenerB = -1;
  const int portB = listen(&listenerB);
  // The numbers 11 and 22 are given to host A's order and must come back in the client's
  // identification to host B, which shows that the client passes them on.
  ASSERT_GE(orderRedirect(hostSideA_, portB, 11, 22), 0);
  ASSERT_TRUE(pump([] { return !gEv.redirected.empty(); }));
  ASSERT_EQ(authHost().identifications.size(), 1u);
  EXPECT_EQ(authHost().identifications[0].first, 11u);
  EXPECT_EQ(authHost().identifications[0].second, 22u);
  EXPECT_EQ(std::memcmp(authHost().identifications[0].text, dorvproto::kBanner, 76), 0);
  EXPECT_EQ(gEv.redirected[0].connection, handle_);
  EXPECT_EQ(gEv.redirected[0].remotePort, uint32_t(portB));
  EXPECT_FALSE(dorvRedirectInProgress());
  // Host A's leave record is awaited separately, since it can arrive after the client has already
  // reported the redirect as done.
  ASSERT_TRUE(pump([] { return !authHost().leaves.empty(); }));
  EXPECT_EQ(authHost().leaves[0], hostSideA_);
  // The same handle now reaches the new host.
  EXPECT_EQ(deliverOnHandle(), acceptedOn(listenerB));
  EXPECT_TRUE(connected(handle_));
  EXPECT_TRUE(gEv.redirectFailures.empty());
  EXPECT_EQ(gEv.connected.size(), 1u);  // no second connect callback
}

TEST_F(Auth, RefusedRedirectKeepsTheOldConnection)
{
  connectClient();
  int listenerB = -1;
  const int portB = listen(&listenerB);
  authHost().redirectAnswer = -5;
  ASSERT_GE(orderRedirect(hostSideA_, portB), 0);
  ASSERT_TRUE(pump([] { return !gEv.redirectFailures.empty() && !authHost().statuses.empty(); }));
  // A refusal is told to both sides with opposite signs: the client's callback gets 5, host A gets
  // the status -5. The handle still delivers to host A afterwards.
  EXPECT_EQ(gEv.redirectFailures[0], std::make_pair(handle_, 5));
  EXPECT_EQ(authHost().statuses[0], -5);
  EXPECT_TRUE(gEv.redirected.empty());
  EXPECT_EQ(deliverOnHandle(), hostSideA_);
  EXPECT_FALSE(dorvRedirectInProgress());
}

TEST_F(Auth, UnreachableTargetLeavesTheOldConnectionAndAllowsTheNext)
{
  connectClient();
  // A port nothing listens on: a listener opened and closed again.
  int closedEndpoint = -1;
  const int closedPort = listen(&closedEndpoint);
  // Closing the listener leaves a port number that was valid a moment ago. The pumps after it let
  // the close take effect before the client is sent there.
  dorvCloseNumber(closedEndpoint);
  settle();
  ASSERT_GE(orderRedirect(hostSideA_, closedPort), 0);
  ASSERT_TRUE(pump([] { return !gEv.redirectFailures.empty(); }));
  ASSERT_TRUE(pump([] { return !authHost().statuses.empty(); }));
  // Only the sign is checked, so the test does not depend on which error the failed connect
  // produces.
  EXPECT_LT(authHost().statuses[0], 0);
  EXPECT_TRUE(connected(handle_));
  EXPECT_EQ(deliverOnHandle(), hostSideA_);
  // The next redirect is not blocked.
  int listenerB = -1;
  const int portB = listen(&listenerB);
  // This order must be accepted although the previous one failed, so the failure has to clear the
  // redirect in progress.
  ASSERT_GE(orderRedirect(hostSideA_, portB), 0);
  ASSERT_TRUE(pump([] { return !gEv.redirected.empty(); }));
  EXPECT_EQ(deliverOnHandle(), acceptedOn(listenerB));
}

TEST_F(Auth, SilentTargetTimesOutAndTheOldConnectionStays)
{
  connectClient();
  int listenerB = -1;
  const int portB = listen(&listenerB);
  // Host B still accepts the connection and receives the identification but sends no answer, which
  // holds the redirect in its waiting state.
  authHost().answerIdentification = false;
  ASSERT_GE(orderRedirect(hostSideA_, portB), 0);
  ASSERT_TRUE(pump([] { return !authHost().identifications.empty(); }));
  EXPECT_TRUE(dorvRedirectInProgress());
  // A second order while the first waits is refused with 20020.
  ASSERT_GE(orderRedirect(hostSideA_, portB), 0);
  ASSERT_TRUE(pump([] { return !gEv.redirectFailures.empty(); }));
  EXPECT_EQ(gEv.redirectFailures[0].second, DORV_EREDIRECTING);
  // The wait ends with the old connection's time-out.
  for (int i = 0; i < 70 && dorvRedirectInProgress(); ++i) {
    // At most 70 steps of 500 advance the clock by 35000, beyond the 30000 given to dorvConnect.
    // The loop ends early once the redirect is given up.
    ManualClock::advance(500);
    dorvPump(1);
  }
  EXPECT_FALSE(dorvRedirectInProgress());
  ASSERT_TRUE(pump([] { return authHost().statuses.size() >= 2; }));
  // Host A gets one status for each order. The second order is refused at once, so its status
  // comes before the time-out of the first.
  EXPECT_EQ(authHost().statuses[0], -DORV_EREDIRECTING);
  EXPECT_EQ(authHost().statuses[1], -DORV_ETIMEDOUT);
  EXPECT_TRUE(connected(handle_));
  EXPECT_EQ(deliverOnHandle(), hostSideA_);
  EXPECT_TRUE(gEv.redirected.empty());
}

TEST_F(Auth, ForeignRedirectOrdersAreDroppedWithALogLine)
{
  connectClient();
  int listenerB = -1;
  const int portB = listen(&listenerB);
  // The client orders the host: the host's connection was accepted, not opened by it.
  ASSERT_GE(orderRedirect(handle_, portB), 0);
  ASSERT_TRUE(pump([] { return !gEv.reports.empty(); }));
  EXPECT_NE(gEv.reports[0].find("redirect order"), std::string::npos);
  // An answer outside any redirect.
  gEv.reports.clear();
  // The answer comes from host A while no redirect is running, so the client has nothing to match
  // it with and must drop it with a log line.
  int32_t answer = 0;
  ASSERT_GE(dorvSend(hostSideA_, authHost().answer, &answer), 0);
  ASSERT_TRUE(pump([] { return !gEv.reports.empty(); }));
  EXPECT_NE(gEv.reports[0].find("redirect answer"), std::string::npos);
  settle();
  EXPECT_TRUE(gEv.accepted.size() == 1);  // nothing connected to host B
  // Each refusal is one log line, not a second one claiming the message could not be unpacked.
  EXPECT_EQ(gEv.reports.size(), 1u) << gEv.reports.back();
  // The first order's line was cleared before its number could be checked, so the order is
  // repeated here and the lines are counted after settling.
  gEv.reports.clear();
  ASSERT_GE(orderRedirect(handle_, portB), 0);
  ASSERT_TRUE(pump([] { return !gEv.reports.empty(); }));
  settle();
  EXPECT_EQ(gEv.reports.size(), 1u) << gEv.reports.back();
  EXPECT_TRUE(gEv.redirected.empty());
  EXPECT_TRUE(connected(handle_));
  EXPECT_TRUE(connected(hostSideA_));
}

// ---- Records -----------------------------------------------------------------------------------

TEST(AuthRecords, AppLaunchTextIsBoundedByItsArea)
{
  ActionStream s;
  APP_LAUNCH out{};
  out.appID = 5;
  out.dataSize = 10;
  std::memcpy(out.data, "0123456789", 10);
  out.serverIP = 0x7F000001;
  out.serverPort = 27015;
  out.dlAppID = -9;
  const int bits = dorvPackAuthReply(1, DorvBuffer(s.bytes), 0, &out, 0);
  // The ten data bytes take 80 bits, and the fixed fields add 96 + 160 + 32 + 64, giving 432. The
  // length of the record therefore follows dataSize.
  EXPECT_EQ(bits, 32 * 3 + 80 + 32 * 5 + 32 + 32 * 2);
  APP_LAUNCH in;
  // The pattern shows up any byte that unpacking fails to set. Below, byte 54 must have become 0,
  // and the text must end after its ten characters although the zero itself is not sent.
  std::memset(&in, 0x55, sizeof in);
  EXPECT_EQ(dorvPackAuthReply(0, DorvBuffer(s.bytes, bits), 0, &in, 0), bits);
  EXPECT_EQ(in.appID, 5);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&in)[54], 0);
  EXPECT_EQ(std::string(in.data), "0123456789");
  EXPECT_EQ(in.serverPort, 27015u);
  EXPECT_EQ(in.dlAppID, -9);

  // Lengths that do not fit 255 bytes with their zero, or are negative, refuse the record.
  for (int32_t size : {255, 256, 100000, -1}) {
    // Only the first three fields are written again and the size is the third, so the refusal has
    // to come from the size, before any text is copied. The longest text that still fits is 254
    // characters.
    int32_t fields[3] = {1, 2, size};
    int p = 0;
    for (int32_t& f : fields)
      p = dorvPackInt32(1, DorvBuffer(s.bytes), p, &f, 32);
    std::memset(&in, 0x55, sizeof in);
    EXPECT_EQ(dorvPackAuthReply(0, DorvBuffer(s.bytes), 0, &in, 0), -22) << size;
  }
  EXPECT_EQ(dorvPackAuthReply(0, DorvBuffer(s.bytes), 0, nullptr, 0), -22);
}

TEST(AuthRecords, LoginAndCredentialsRoundTrip)
{
  ActionStream s;
  AuthLoginRecord login{};
  login.w0 = -4;
  login.w4 = 9;
  login.w8 = 0x1FF;  // 8 bits travel
  login.w12 = 77;
  int bits = dorvPackAuthLogin(1, DorvBuffer(s.bytes), 0, &login, 0);
  // The four w fields account for all 104 bits.
  EXPECT_EQ(bits, 32 + 32 + 8 + 32);
  AuthLoginRecord back;
  std::memset(&back, 0x55, sizeof back);
  EXPECT_EQ(dorvPackAuthLogin(0, DorvBuffer(s.bytes), 0, &back, 0), bits);
  EXPECT_EQ(back.w0, -4);
  EXPECT_EQ(back.w8, 0xFFu);
  // The kind and the two empty strings are not in the stream; unpacking sets them itself, since
  // otherwise the 0x55 pattern would still be there.
  EXPECT_EQ(back.kind, 1);
  EXPECT_EQ(back.name[0], 0);
  EXPECT_EQ(back.password[0], 0);
  // A missing record packs as 0 bits here, whereas the reply packer above answers -22.
  EXPECT_EQ(dorvPackAuthLogin(1, DorvBuffer(s.bytes), 0, nullptr, 0), 0);

  AuthCredentialsRecord cred{};
  // Sixteen characters fill the stream's user field and leave no room for a zero. Unpacking puts
  // one over the last character, so the exclamation mark is lost.
  std::memcpy(cred.user, "someoneverylong!", 16);
  std::strcpy(cred.password, "pw");
  cred.textLength = 5;
  std::memcpy(cred.text, "hello", 5);
  cred.w332 = 3;
  bits = dorvPackAuthCredentials(1, DorvBuffer(s.bytes), 0, &cred, 0);
  // User and password travel at full width whatever they hold, 128 and 264 bits; only the text
  // depends on its length, 40 bits for five characters. The total is 656.
  EXPECT_EQ(bits, 16 * 8 + 33 * 8 + 32 * 6 + 5 * 8 + 32);
  AuthCredentialsRecord cb;
  std::memset(&cb, 0x55, sizeof cb);
  EXPECT_EQ(dorvPackAuthCredentials(0, DorvBuffer(s.bytes), 0, &cb, 0), bits);
  EXPECT_EQ(std::string(cb.user), "someoneverylong");  // zero at byte 15
  EXPECT_EQ(std::string(cb.text), "hello");
  EXPECT_EQ(cb.w332, 3u);
  // A text length beyond its 256-byte area is refused when packing too.
  cred.textLength = 256;
  EXPECT_EQ(dorvPackAuthCredentials(1, DorvBuffer(s.bytes), 0, &cred, 0), -22);
}

TEST(AuthRecords, SmallPackers)
{
  ActionStream s;
  uint32_t quad[4] = {1, 2, 3, 4};
  int bits = dorvPackAuthQuad(1, DorvBuffer(s.bytes), 0, quad, 0);
  EXPECT_EQ(bits, 128);
  uint32_t back[4] = {};
  EXPECT_EQ(dorvPackAuthQuad(0, DorvBuffer(s.bytes, 128), 0, back, 96), 128);
  EXPECT_EQ(back[3], 4u);
  back[3] = 9;
  // The buffer ends after three words, so the result is 96 and the fourth word is cleared. Setting
  // it to 9 beforehand shows that it is really written and not merely left over.
  EXPECT_EQ(dorvPackAuthQuad(0, DorvBuffer(s.bytes, 96), 0, back, 96), 96);
  EXPECT_EQ(back[3], 0u);
  EXPECT_EQ(dorvPackAuthTriple(1, DorvBuffer(s.bytes), 0, nullptr, 0), -22);
  EXPECT_EQ(dorvPackAuthSeven(1, DorvBuffer(s.bytes), 0, nullptr, 0), 0);

  // Pairs: at most eight entries travel, whatever the count says.
  int32_t pairs[17] = {12};
  for (int i = 0; i < 8; ++i) {
    pairs[1 + i] = i + 1;
    pairs[9 + i] = -i;
  }
  ACTION_OBJECT* a = s.rewind();
  EXPECT_EQ(dorvPackAuthPairs(pairs, 1, a), 8 + 8 * 16);
  int32_t pairsBack[17] = {};
  // The stream goes back to its start, since packing has moved the position to the end.
  a = s.rewind();
  EXPECT_EQ(dorvPackAuthPairs(pairsBack, 0, a), 8 + 8 * 16);
  EXPECT_EQ(pairsBack[0], 12);
  EXPECT_EQ(pairsBack[9 + 7], -7);
}

}  // namespace
