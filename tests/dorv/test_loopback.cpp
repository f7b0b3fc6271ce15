// The library over real loopback sockets: handshake, payloads, stream framing, reliable datagrams,
// keep-alives and time-outs on an injected clock, limits, and hostile peers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dorv/endpoint.h"
#include "dorv/proto.h"
#include "support/loophost.h"

using qx3test::LoopHost;
using qx3test::ManualClock;

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

// What the program saw through its callbacks.
struct Seen {
  std::vector<int> connected;
  std::vector<std::pair<int, int>> errors;  // (connection, code)
  std::vector<std::pair<int, std::string>> reports;
  int exits = 0;
};
Seen gSeen;

void onConnect(int handle) { gSeen.connected.push_back(handle); }
void onError(int connection, const void*, int, DorvHandle, int code) { gSeen.errors.emplace_back(connection, code); }
void onReport(int connection, int code, const char* text) { gSeen.reports.emplace_back(code, text); }
void onExit(int, int, int, int, int) { gSeen.exits++; }

int countErrors(int code) {
  int n = 0;
  for (auto& e : gSeen.errors) n += e.second == code;
  return n;
}
int countReports(int code) {
  int n = 0;
  for (auto& r : gSeen.reports) n += r.first == code;
  return n;
}

// A 10-bit payload record.
struct Ten {
  uint16_t value = 0;
};
int packTen(ACTION_OBJECT* a) {
  Ten* t = static_cast<Ten*>(a->record);
  return a->position = dorvPackU16(1, a->buffer, a->position, &t->value, 10);
}
int unpackTen(ACTION_OBJECT* a, Ten* t) { return a->position = dorvPackU16(0, a->buffer, a->position, &t->value, 10); }

// Frames the library writes, decoded: (endpoint, service, message, first payload byte after the header).
struct Sent {
  int endpoint;
  int service;
  int message;
};
std::vector<Sent> gSent;

bool decodeFrame(const uint8_t* frame, int length, bool stream, uint8_t* plain, int* plainLength) {
  const uint8_t* body = stream ? frame + 3 : frame;
  const int n = stream ? length - 3 : length;
  *plainLength = dorvUnscramble(body, n, plain);
  return *plainLength >= 10;
}

bool recordFrames(int endpoint, const uint8_t* frame, int length) {
  DorvEndpoint* ep = dorvEndpointRecord(endpoint);
  uint8_t plain[1700];
  int n = 0;
  if (ep && decodeFrame(frame, length, ep->stream, plain, &n)) gSent.push_back({endpoint, plain[8], plain[9]});
  return true;
}

// A plain socket of `type` bound to 127.0.0.1 and `port` (0: the system's choice), listening with
// `backlog` when above 0 and never accepting; *boundPort gets its port.
int plainSocket(int type, int port, int backlog, int* boundPort) {
  int fd = socket(AF_INET, type, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(kLoopback);
  sa.sin_port = htons(uint16_t(port));
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || (backlog > 0 && listen(fd, backlog) != 0)) {
    if (fd >= 0) close(fd);
    return -1;
  }
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  *boundPort = ntohs(sa.sin_port);
  return fd;
}

class Loopback : public ::testing::Test {
 protected:
  void SetUp() override {
    gSeen = Seen();
    gSent.clear();
    ManualClock::install();
    ASSERT_EQ(qx3test::startLibrary(onError, onExit), 0);
    dorvSetReportHook(onReport);
  }
  void TearDown() override {
    host_.stop();
    qx3test::stopLibrary();
    ManualClock::remove();
  }

  // Connects a client to the host and waits for its handshake.
  int connectClient(int kind = DORV_KIND_TCP, int timeout = 30000) {
    const int h = dorvConnect(kLoopback, host_.port(), onConnect, timeout, kind, onError);
    EXPECT_GE(h, DORV_FIRST_HANDLE);
    EXPECT_TRUE(LoopHost::pumpUntil([&] { return !gSeen.connected.empty() && !host_.connections().empty(); }));
    return h;
  }

  // Steps the clock in 500 ms pumps for `ms`.
  void runFor(int ms) {
    for (int t = 0; t < ms; t += 250) {
      ManualClock::advance(250);
      for (int i = 0; i < 3; ++i) dorvPump(1);
    }
  }

  LoopHost host_;
};

TEST_F(Loopback, ConnectsAfterTheHandshakeAndDeliversATenBitPayload) {
  dorvSetSendFilter(recordFrames);
  ASSERT_TRUE(host_.start());
  DorvHandle ten = LoopHost::route(200, 1, packTen);
  std::vector<int> got;
  host_.onHost(200, 1, [&](LoopHost&, int, ACTION_OBJECT* a) {
    Ten t;
    EXPECT_EQ(a->length, 2);
    EXPECT_EQ(unpackTen(a, &t), 10);
    got.push_back(t.value);
  });
  const int h = dorvConnect(kLoopback, host_.port(), onConnect, 30000, DORV_KIND_TCP, onError);
  ASSERT_GE(h, DORV_FIRST_HANDLE);
  Ten t{0x2A5};
  EXPECT_EQ(dorvSend(h, ten, &t), -22) << "no sends before the handshake";
  ASSERT_TRUE(LoopHost::pumpUntil([&] { return !gSeen.connected.empty() && !host_.connections().empty(); }));
  EXPECT_EQ(gSeen.connected, std::vector<int>{h});
  // The handshake went 5 (client), 6 (host), 7 (client).
  std::vector<int> handshake;
  for (const Sent& s : gSent)
    if (s.service == 0 && s.message >= 5 && s.message <= 7) handshake.push_back(s.message);
  EXPECT_EQ(handshake, (std::vector<int>{5, 6, 7}));

  EXPECT_GT(dorvSend(h, ten, &t), 0);
  ASSERT_TRUE(LoopHost::pumpUntil([&] { return !got.empty(); }));
  EXPECT_EQ(got, std::vector<int>{0x2A5});

  int marker = 0;
  EXPECT_EQ(dorvSetUserData(h, &marker), 1);
  EXPECT_EQ(dorvGetUserData(dorvEndpointOf(h)), &marker) << "the endpoint mirrors the handle's pointer";
  EXPECT_EQ(dorvGetUserData(5), nullptr);
  EXPECT_EQ(dorvSetUserData(200, &marker), 0);

  DorvConnectionInfo info{};
  EXPECT_EQ(dorvGetConnectionInfo(h, &info), dorvEndpointOf(h));
  EXPECT_EQ(info.state, DORV_CONNECTED);
  EXPECT_EQ(info.remotePort, host_.port());
  EXPECT_EQ(dorvGetPeerAddress(h), kLoopback);

  // A closing client: the host's side learns it, the client gets 57 and its handle is released.
  EXPECT_EQ(dorvDisconnect(h), 0);
  EXPECT_EQ(countErrors(DORV_ECLOSED), 1);
  EXPECT_EQ(dorvDisconnect(h), -22);
  ASSERT_TRUE(LoopHost::pumpUntil([&] { return host_.connections().empty(); }));
}

TEST_F(Loopback, SixtyFifthConnectionIsRefused) {
  // A plain listener that never accepts: connects complete in its backlog.
  int port = 0;
  const int fd = plainSocket(SOCK_STREAM, 0, 256, &port);
  ASSERT_GE(fd, 0);
  std::vector<int> handles;
  for (int i = 0; i < 64; ++i) handles.push_back(dorvConnect(kLoopback, port, onConnect, 30000, DORV_KIND_TCP, onError));
  for (int h : handles) EXPECT_GE(h, DORV_FIRST_HANDLE);
  dorvSetError(0);
  EXPECT_EQ(dorvConnect(kLoopback, port, onConnect, 30000, DORV_KIND_TCP, onError), -28);
  EXPECT_EQ(dorvGetError(), 28);
  EXPECT_EQ(dorvConnect(kLoopback, port, onConnect, 30000, 3, onError), -22);
  for (int h : handles) dorvDisconnect(h);
  close(fd);
}

TEST_F(Loopback, RefusedConnectIsReportedOnce) {
  int port = 0;
  close(plainSocket(SOCK_STREAM, 0, 0, &port));  // nothing listens on this port now
  const int h = dorvConnect(kLoopback, port, onConnect, 30000, DORV_KIND_TCP, onError);
  if (h < 0) {
    EXPECT_EQ(h, -ECONNREFUSED);  // refused at once
    return;
  }
  LoopHost::pumpUntil([] { return !gSeen.errors.empty(); }, 200);
  for (int i = 0; i < 20; ++i) dorvPump(1);
  EXPECT_EQ(countErrors(DORV_EREFUSED), 1);
  EXPECT_EQ(gSeen.errors.size(), 1u) << "one report, no second close";
  EXPECT_TRUE(gSeen.connected.empty());
  EXPECT_EQ(dorvDisconnect(h), -22) << "the handle was released";
}

TEST_F(Loopback, IdleConnectionStaysAliveAtTheShortestTimeout) {
  ASSERT_TRUE(host_.start(DORV_KIND_TCP, 3000));
  const int h = connectClient(DORV_KIND_TCP, 3000);
  runFor(20000);
  EXPECT_EQ(countErrors(DORV_ECLOSED), 0);
  EXPECT_EQ(host_.connections().size(), 1u);
  DorvConnectionInfo info{};
  EXPECT_GE(dorvGetConnectionInfo(h, &info), 0);
  EXPECT_EQ(info.state, DORV_CONNECTED);
}

bool dropAll(int, const uint8_t*, int) { return false; }

TEST_F(Loopback, SilentPeerTimesOut) {
  ASSERT_TRUE(host_.start(DORV_KIND_TCP, 3000));
  connectClient(DORV_KIND_TCP, 3000);
  dorvSetSendFilter(dropAll);
  runFor(2500);
  EXPECT_EQ(countErrors(DORV_ECLOSED), 0);
  runFor(1500);
  EXPECT_GE(countErrors(DORV_ECLOSED), 1);
}

std::vector<int> gFailures;
void onMessageFailed(int, const void*, int length, DorvHandle, int code) { gFailures.push_back(code); }

// Registers a class-3 request 200/`message` with a 10-bit payload and the failure recorder.
DorvHandle registerRequest(uint8_t message, int reliableTimeout) {
  DorvDescriptor d;
  d.service = 200;
  d.message = message;
  d.send = packTen;
  d.deliveryClass = 3;
  d.reliableTimeout = reliableTimeout;
  d.failure = onMessageFailed;
  return dorvRegisterObject(&d);
}

TEST_F(Loopback, UnansweredRequestOverTcpIsNeverResentAndFails) {
  gFailures.clear();
  ASSERT_TRUE(host_.start());
  const int h = connectClient();
  DorvHandle request = registerRequest(20, 5000);
  ASSERT_NE(request, nullptr);
  dorvSetSendFilter(recordFrames);
  gSent.clear();
  Ten t{1};
  EXPECT_GT(dorvSend(h, request, &t), 0);
  runFor(4000);
  EXPECT_TRUE(gFailures.empty());
  runFor(2000);
  EXPECT_EQ(gFailures, std::vector<int>{DORV_ETIMEDOUT});
  int sends = 0;
  for (const Sent& s : gSent) sends += s.service == 200 && s.message == 20;
  EXPECT_EQ(sends, 1);
}

// A class-3 request over a datagram connection that is never acknowledged goes out again after
// 1x, 2x, 3x ... the retransmission time-out (600 ms here; the 500 ms service pass rounds each
// resend up to its next turn). A resent request is kept as type 1, with the connection's time-out:
// once that has passed since its first send, its failure callback gets 20001, once, and it is not
// sent again.
std::vector<uint64_t> gRequestSends;
bool dropRequests(int endpoint, const uint8_t* frame, int length) {
  DorvEndpoint* ep = dorvEndpointRecord(endpoint);
  uint8_t plain[1700];
  int n = 0;
  if (ep && ep->parent == nullptr && decodeFrame(frame, length, ep->stream, plain, &n) && plain[8] == 200 &&
      plain[9] == 30) {
    gRequestSends.push_back(ManualClock::nowMs());
    return false;
  }
  return true;
}

TEST_F(Loopback, UnacknowledgedDatagramRequestIsResentAtGrowingIntervalsThenFails20001) {
  gFailures.clear();
  gRequestSends.clear();
  ASSERT_TRUE(host_.start(DORV_KIND_UDP, 10000));
  const int h = connectClient(DORV_KIND_UDP, 10000);
  DorvHandle request = registerRequest(30, 8000);
  ASSERT_NE(request, nullptr);
  dorvSetSendFilter(dropRequests);
  Ten t{9};
  ASSERT_GE(dorvSend(h, request, &t), 0);
  runFor(9000);
  EXPECT_TRUE(gFailures.empty()) << "still within the connection's time-out";
  runFor(7000);
  ASSERT_GE(gRequestSends.size(), 4u);
  const int rto = 600, pass = 500;
  for (size_t i = 1; i < gRequestSends.size(); ++i) {
    const uint64_t gap = gRequestSends[i] - gRequestSends[i - 1];
    EXPECT_GE(gap, uint64_t(i * rto)) << "resend " << i;
    EXPECT_LT(gap, uint64_t(i * rto + pass)) << "resend " << i;
  }
  EXPECT_EQ(gFailures, std::vector<int>{DORV_ETIMEDOUT});
  const size_t sends = gRequestSends.size();
  runFor(5000);
  EXPECT_EQ(gRequestSends.size(), sends) << "not sent again after its failure";
  EXPECT_EQ(gFailures.size(), 1u);
}

// A socket that would block: the send reports -20012 and keeps the unsent rest of its frame at the
// head of the connection's queue, so that it goes out first and the peer gets every message whole
// and in order. A connection whose queue stays undrained over 128 sends is closed.
struct Big {
  uint16_t value = 0;
};
int packBig(ACTION_OBJECT* a) {
  Big* b = static_cast<Big*>(a->record);
  int p = dorvPackU16(1, a->buffer, a->position, &b->value, 16);
  uint8_t filler[900];
  std::memset(filler, b->value & 0xFF, sizeof filler);
  return a->position = dorvPackBytes(1, a->buffer, p, filler, sizeof filler);
}

TEST_F(Loopback, SocketThatWouldBlockKeepsTheRestFirstAndClosesAfter128UndrainedSends) {
  ASSERT_TRUE(host_.start());
  DorvHandle big = LoopHost::route(200, 6, packBig);
  std::vector<int> got;
  bool whole = true;
  host_.onHost(200, 6, [&](LoopHost&, int, ACTION_OBJECT* a) {
    Big b;
    dorvPackU16(0, a->buffer, 0, &b.value, 16);
    uint8_t filler[900];
    whole = whole && dorvPackBytes(0, a->buffer, 16, filler, sizeof filler) >= 0 && filler[899] == (b.value & 0xFF);
    got.push_back(b.value);
  });
  const int h = connectClient();
  DorvEndpoint* ep = dorvEndpointRecord(dorvEndpointOf(h));
  ASSERT_NE(ep, nullptr);
  const int small = 4096;
  setsockopt(ep->fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  DorvEndpoint* peer = dorvEndpointRecord(host_.connections().front());
  ASSERT_NE(peer, nullptr);
  setsockopt(peer->fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  // Without pumping, nobody reads: the socket fills.
  int sent = 0, blocked = -1;
  for (; sent < 400 && blocked < 0; ++sent) {
    Big b{uint16_t(sent)};
    const int r = dorvSend(h, big, &b);
    if (r == -DORV_EWOULDBLOCK) blocked = sent;
    else ASSERT_GT(r, 0) << "send " << sent;
  }
  ASSERT_GE(blocked, 0) << "the socket never filled";
  EXPECT_NE(ep->txHead, nullptr) << "the unsent rest is queued";
  // The connection's service (every 500 ms) drains it: every message arrives whole and in order.
  for (int step = 0; step < 40 && int(got.size()) < sent; ++step) {
    ManualClock::advance(250);
    LoopHost::pumpUntil([&] { return int(got.size()) == sent; }, 20, 1);
  }
  ASSERT_EQ(int(got.size()), sent) << "blocked at " << blocked;
  for (int i = 0; i < sent; ++i) EXPECT_EQ(got[size_t(i)], i);
  EXPECT_TRUE(whole);
  EXPECT_EQ(ep->txHead, nullptr);
  EXPECT_EQ(countErrors(DORV_ECLOSED), 0);

  // Undrained: the sends go on queueing without a pump; past 128 of them the connection closes.
  int undrained = 0;
  for (int i = 0; i < 1000 && countErrors(DORV_ECLOSED) == 0; ++i) {
    Big b{uint16_t(i)};
    const int r = dorvSend(h, big, &b);
    if (r == -DORV_EWOULDBLOCK) ++undrained;
    else if (r < 0) break;
  }
  EXPECT_EQ(countErrors(DORV_ECLOSED), 1);
  EXPECT_GE(undrained, 128);
  EXPECT_LE(undrained, 130);
}

// ---- Reliable datagrams -----------------------------------------------------------------------
uint16_t gDropValue = 0;
int gDropped = 0;

// Drops the first transmission of the request whose 10-bit value is gDropValue.
bool dropOnce(int endpoint, const uint8_t* frame, int length) {
  DorvEndpoint* ep = dorvEndpointRecord(endpoint);
  uint8_t plain[1700];
  int n = 0;
  if (ep && gDropped == 0 && decodeFrame(frame, length, ep->stream, plain, &n) && plain[8] == 200 && plain[9] == 10 && n >= 12) {
    Ten t;
    dorvPackU16(0, DorvBuffer(plain + 10, 16), 0, &t.value, 10);
    if (t.value == gDropValue) {
      gDropped++;
      return false;
    }
  }
  return true;
}

TEST_F(Loopback, LostReliableMessageIsResentAndDeliveredInOrderOnce) {
  ASSERT_TRUE(host_.start(DORV_KIND_UDP, 30000));
  DorvHandle request = LoopHost::route(200, 10, packTen, 3, 20000);
  DorvHandle reply = LoopHost::route(200, 11, packTen, 0);
  std::vector<int> got, replies;
  host_.onHost(200, 10, [&](LoopHost&, int c, ACTION_OBJECT* a) {
    Ten t;
    unpackTen(a, &t);
    got.push_back(t.value);
    dorvSend(c, reply, &t);
  });
  LoopHost::onClient(200, 11, [&](LoopHost&, int, ACTION_OBJECT* a) {
    Ten t;
    unpackTen(a, &t);
    replies.push_back(t.value);
  });
  const int h = connectClient(DORV_KIND_UDP, 30000);
  gDropValue = 2;
  gDropped = 0;
  dorvSetSendFilter(dropOnce);
  for (uint16_t v = 1; v <= 3; ++v) {
    Ten t{v};
    EXPECT_GE(dorvSend(h, request, &t), 0);
  }
  LoopHost::pumpUntil([&] { return got.size() >= 1; }, 100);
  for (int i = 0; i < 20; ++i) dorvPump(1);
  EXPECT_EQ(gDropped, 1);
  EXPECT_EQ(got, std::vector<int>{1}) << "3 waits for the lost 2";
  runFor(1000);  // past the retransmission time-out
  LoopHost::pumpUntil([&] { return got.size() >= 3 && replies.size() >= 3; }, 200);
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(replies.size(), 3u);
  runFor(3000);
  EXPECT_EQ(got.size(), 3u) << "delivered once";
  EXPECT_EQ(countErrors(DORV_ECLOSED), 0);
}

// Drops the first connect acknowledgement (message 7) the client sends.
int gAcksDropped = 0;
bool dropFirstAck(int endpoint, const uint8_t* frame, int length) {
  DorvEndpoint* ep = dorvEndpointRecord(endpoint);
  uint8_t plain[1700];
  int n = 0;
  if (ep && ep->parent == nullptr && gAcksDropped == 0 && decodeFrame(frame, length, ep->stream, plain, &n) && plain[8] == 0 &&
      plain[9] == 7) {
    gAcksDropped++;
    return false;
  }
  return true;
}

TEST_F(Loopback, RepeatedConnectReplyIsAnsweredAgainWithoutASecondCallback) {
  ASSERT_TRUE(host_.start(DORV_KIND_UDP, 30000));
  gAcksDropped = 0;
  dorvSetSendFilter(dropFirstAck);
  const int h = dorvConnect(kLoopback, host_.port(), onConnect, 30000, DORV_KIND_UDP, onError);
  ASSERT_GE(h, DORV_FIRST_HANDLE);
  LoopHost::pumpUntil([&] { return !gSeen.connected.empty(); }, 100);
  EXPECT_EQ(gAcksDropped, 1);
  EXPECT_TRUE(host_.connections().empty()) << "the host waits for the lost acknowledgement";
  runFor(1000);  // the host resends its reply; the client answers it again
  LoopHost::pumpUntil([&] { return !host_.connections().empty(); }, 100);
  EXPECT_EQ(host_.connections().size(), 1u);
  EXPECT_EQ(gSeen.connected, std::vector<int>{h});
}

TEST_F(Loopback, DatagramGoodbyeClosesBothSides) {
  ASSERT_TRUE(host_.start(DORV_KIND_UDP, 30000));
  const int h = connectClient(DORV_KIND_UDP, 30000);
  const int ep = dorvEndpointOf(h);
  EXPECT_EQ(dorvDisconnect(h), 0);
  EXPECT_EQ(countErrors(DORV_ECLOSED), 1);
  runFor(1500);
  LoopHost::pumpUntil([&] { return host_.connections().empty(); }, 100);
  EXPECT_TRUE(host_.connections().empty());
  DorvEndpoint* rec = dorvEndpointRecord(ep);
  EXPECT_TRUE(rec == nullptr || rec->state == DORV_CLOSED) << "the peer's 9 closed the client too";
}

TEST_F(Loopback, UnansweredHandshakeTimesOutWithoutConnecting) {
  int port = 0;
  const int fd = plainSocket(SOCK_STREAM, 0, 4, &port);  // accepts nothing, answers nothing
  ASSERT_GE(fd, 0);
  const int h = dorvConnect(kLoopback, port, onConnect, 3000, DORV_KIND_TCP, onError);
  ASSERT_GE(h, DORV_FIRST_HANDLE);
  runFor(2500);
  EXPECT_TRUE(gSeen.errors.empty());
  runFor(1000);
  EXPECT_EQ(countErrors(DORV_ECLOSED), 1);
  EXPECT_TRUE(gSeen.connected.empty());
  EXPECT_EQ(dorvDisconnect(h), -22) << "the closed notification released the handle";
  close(fd);
}

TEST_F(Loopback, DatagramHandshakeWithoutAnswerFallsBackToTcp) {
  ASSERT_TRUE(host_.start(DORV_KIND_TCP, 30000));
  // A datagram socket on the host's port number that swallows everything.
  int port = 0;
  const int fd = plainSocket(SOCK_DGRAM, host_.port(), 0, &port);
  ASSERT_GE(fd, 0);
  const int h = dorvConnect(kLoopback, host_.port(), onConnect, 3000, DORV_KIND_UDP_FALLBACK, onError);
  ASSERT_GE(h, DORV_FIRST_HANDLE);
  runFor(3500);
  LoopHost::pumpUntil([&] { return !gSeen.connected.empty(); }, 200);
  EXPECT_EQ(countErrors(DORV_EFALLBACK), 1);
  EXPECT_EQ(gSeen.connected, std::vector<int>{h}) << "the same handle, now over TCP";
  DorvConnectionInfo info{};
  EXPECT_GE(dorvGetConnectionInfo(h, &info), 0);
  EXPECT_EQ(info.kind, DORV_KIND_TCP);
  EXPECT_EQ(info.state, DORV_CONNECTED);
  close(fd);
}

// ---- Raw peers --------------------------------------------------------------------------------
// A plain TCP socket speaking frames built by hand to the host.
class RawPeer {
 public:
  explicit RawPeer(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(kLoopback);
    sa.sin_port = htons(uint16_t(port));
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  }
  ~RawPeer() { close(fd_); }
  bool connected() const { return connected_; }
  void write(const std::vector<uint8_t>& bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
  // A whole scrambled frame of one message.
  static std::vector<uint8_t> frame(uint8_t service, uint8_t message, std::vector<uint8_t> payload, uint8_t cls = 0,
                                    uint16_t sequence = 1) {
    DorvSequenceBlock b;
    b.sequence = sequence;
    b.deliveryClass = cls;
    b.sendTime = dorvClockMs20();
    uint8_t plain[1700];
    dorvPackSequenceBlock(1, DorvBuffer(plain, 64), 0, &b);
    plain[8] = service;
    plain[9] = message;
    if (!payload.empty()) std::memcpy(plain + 10, payload.data(), payload.size());
    std::vector<uint8_t> out(3 + 10 + payload.size() + 1);
    const int n = dorvScramble(plain, int(10 + payload.size()), out.data() + 3);
    out[0] = 0x99;
    out[1] = uint8_t(n >> 8);
    out[2] = uint8_t(n);
    return out;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

class RawFrames : public Loopback {
 protected:
  void SetUp() override {
    Loopback::SetUp();
    ASSERT_TRUE(host_.start());
    ten_ = LoopHost::route(200, 1, packTen);
    LoopHost::route(200, 3, packTen, 3);
    auto collect = [this](LoopHost&, int, ACTION_OBJECT* a) {
      Ten t;
      if (unpackTen(a, &t) >= 0) got_.push_back(t.value);
    };
    LoopHost::onClient(200, 1, collect);
    LoopHost::onClient(200, 3, collect);
  }
  void pumpSome() {
    for (int i = 0; i < 30; ++i) dorvPump(1);
  }
  DorvHandle ten_ = nullptr;
  std::vector<int> got_;
};

std::vector<uint8_t> tenBits(uint16_t v) { return {uint8_t(v >> 2), uint8_t((v & 3) << 6)}; }

TEST_F(RawFrames, FrameSplitAcrossTwoReadsIsDeliveredOnce) {
  RawPeer peer(host_.port());
  ASSERT_TRUE(peer.connected());
  pumpSome();
  std::vector<uint8_t> f = RawPeer::frame(200, 1, tenBits(0x155));
  std::vector<uint8_t> first(f.begin(), f.begin() + 7), second(f.begin() + 7, f.end());
  peer.write(first);
  pumpSome();
  EXPECT_TRUE(got_.empty());
  peer.write(second);
  LoopHost::pumpUntil([&] { return !got_.empty(); }, 100);
  pumpSome();
  EXPECT_EQ(got_, std::vector<int>{0x155});
  // Two frames in one read arrive in order.
  std::vector<uint8_t> two = RawPeer::frame(200, 1, tenBits(1));
  std::vector<uint8_t> b = RawPeer::frame(200, 1, tenBits(2), 0, 3);
  two.insert(two.end(), b.begin(), b.end());
  peer.write(two);
  LoopHost::pumpUntil([&] { return got_.size() >= 3; }, 100);
  EXPECT_EQ(got_, (std::vector<int>{0x155, 1, 2}));
}

TEST_F(RawFrames, BadMarkersAndLengthsResynchronise) {
  RawPeer peer(host_.port());
  pumpSome();
  std::vector<uint8_t> junk = {0x01, 0x99, 0x00, 0x00, 0x42, 0x99, 0x06, 0x41, 0x17};
  std::vector<uint8_t> good = RawPeer::frame(200, 1, tenBits(77));
  junk.insert(junk.end(), good.begin(), good.end());
  peer.write(junk);
  LoopHost::pumpUntil([&] { return !got_.empty(); }, 100);
  EXPECT_EQ(got_, std::vector<int>{77});
}

TEST_F(RawFrames, HostileInputIsReportedAndSurvived) {
  RawPeer peer(host_.port());
  pumpSome();
  // A frame whose body is too short for a sequence block and ids.
  std::vector<uint8_t> tiny = {0x99, 0x00, 0x03, 0x10, 0x20, 0x30};
  // A known message whose payload is shorter than its fields.
  std::vector<uint8_t> shortPayload = RawPeer::frame(200, 1, {});
  // Unknown service and message ids, and a class above 3.
  std::vector<uint8_t> unknown = RawPeer::frame(233, 77, {1, 2, 3});
  std::vector<uint8_t> badClass = RawPeer::frame(200, 1, tenBits(5), 6);
  // Library notifications may not come from a peer.
  std::vector<uint8_t> fakeClosed = RawPeer::frame(0, 24, {0, 0, 0, 74});
  for (auto* f : {&tiny, &shortPayload, &unknown, &badClass, &fakeClosed}) peer.write(*f);
  peer.write(RawPeer::frame(200, 1, tenBits(9)));
  LoopHost::pumpUntil([&] { return !got_.empty(); }, 100);
  pumpSome();
  EXPECT_EQ(got_, std::vector<int>{9}) << "the good frame after the bad ones is still delivered";
  EXPECT_GE(countReports(DORV_EBADFRAME), 3);
  EXPECT_EQ(countReports(DORV_ENOTREGISTERED), 1);
  EXPECT_TRUE(dorvIsInitialized());
}

TEST_F(RawFrames, RemoteShutdownClosesOnlyThatConnection) {
  const int client = connectClient();
  RawPeer peer(host_.port());
  pumpSome();
  peer.write(RawPeer::frame(0, 22, {0, 0, 0, 1}));
  peer.write(RawPeer::frame(0, 23, {0, 0, 0, 1}));
  pumpSome();
  EXPECT_TRUE(dorvIsInitialized());
  EXPECT_EQ(gSeen.exits, 0);
  EXPECT_GE(countReports(DORV_EREMOTEADMIN), 1);
  DorvConnectionInfo info{};
  EXPECT_GE(dorvGetConnectionInfo(client, &info), 0);
  EXPECT_EQ(info.state, DORV_CONNECTED) << "the other connection is untouched";
}

TEST_F(RawFrames, DebugCommandSetsTheTraceThreshold) {
  RawPeer peer(host_.port());
  pumpSome();
  peer.write(RawPeer::frame(0, 28, {0, 0, 0, 119}));
  LoopHost::pumpUntil([] { return dbgThreshold(1) == 4; }, 100);
  EXPECT_EQ(dbgThreshold(1), 4);
}

TEST_F(RawFrames, OrderedFramesOfUnknownIdsKeepTheQueueMoving) {
  RawPeer peer(host_.port());
  pumpSome();
  peer.write(RawPeer::frame(200, 3, tenBits(1), 3, 1));
  peer.write(RawPeer::frame(233, 99, {0}, 3, 2));  // not registered
  peer.write(RawPeer::frame(200, 3, tenBits(3), 3, 3));
  LoopHost::pumpUntil([&] { return got_.size() >= 2; }, 100);
  EXPECT_EQ(got_, (std::vector<int>{1, 3}));
  // Out of order: 5 waits for 4, then both go at once.
  peer.write(RawPeer::frame(200, 3, tenBits(5), 3, 5));
  pumpSome();
  EXPECT_EQ(got_.size(), 2u);
  peer.write(RawPeer::frame(200, 3, tenBits(4), 3, 4));
  peer.write(RawPeer::frame(200, 3, tenBits(4), 3, 4));  // a duplicate
  LoopHost::pumpUntil([&] { return got_.size() >= 4; }, 100);
  pumpSome();
  EXPECT_EQ(got_, (std::vector<int>{1, 3, 4, 5}));
}

TEST_F(RawFrames, LocalShutdownRequestStopsTheLibrary) {
  DorvHandle request = dorvHandleOfMessage(std::array<uint8_t, 2>{0, 22}.data());
  ASSERT_NE(request, nullptr);
  int32_t word = 0;
  request->record = &word;
  EXPECT_EQ(dorvPostLocal(10, request), 0);
  EXPECT_FALSE(dorvIsInitialized());
  EXPECT_EQ(gSeen.exits, 1);
}

// ---- Callbacks that pump or throw -------------------------------------------------------------
// A program's error callback may run the network itself (a reconnect waits for its new login
// there): what peers send meanwhile is still peer input, not the library's own notification.
RawPeer* gPeerDuringError = nullptr;
void pumpWhilePeerOrdersShutdown(int connection, const void* report, int length, DorvHandle h, int code) {
  onError(connection, report, length, h, code);
  if (gPeerDuringError == nullptr) return;
  RawPeer* peer = gPeerDuringError;
  gPeerDuringError = nullptr;
  peer->write(RawPeer::frame(0, 22, {0, 0, 0, 1}));
  peer->write(RawPeer::frame(0, 23, {0, 0, 0, 1}, 0, 2));
  for (int i = 0; i < 40 && dorvIsInitialized(); ++i) dorvPump(1);
}

TEST_F(RawFrames, PeerShutdownWhileAnErrorCallbackPumpsClosesOnlyThatConnection) {
  RawPeer peer(host_.port());
  pumpSome();
  int port = 0;
  close(plainSocket(SOCK_STREAM, 0, 0, &port));  // nothing listens here: the connect is refused
  gPeerDuringError = &peer;
  const int h = dorvConnect(kLoopback, port, onConnect, 30000, DORV_KIND_TCP, pumpWhilePeerOrdersShutdown);
  if (h < 0) GTEST_SKIP() << "refused at once";
  LoopHost::pumpUntil([] { return gPeerDuringError == nullptr; }, 200);
  pumpSome();
  EXPECT_EQ(gPeerDuringError, nullptr) << "the refused connect was reported";
  EXPECT_EQ(gSeen.exits, 0);
  EXPECT_TRUE(dorvIsInitialized());
  EXPECT_GE(countReports(DORV_EREMOTEADMIN), 1);
}

struct Thrown {};

TEST_F(RawFrames, ExceptionFromAReceiveCallbackLeavesTheLibraryWhole) {
  LoopHost::onClient(200, 1, [](LoopHost&, int, ACTION_OBJECT*) { throw Thrown(); });
  const int h = connectClient();
  ASSERT_GE(h, DORV_FIRST_HANDLE);
  ASSERT_FALSE(host_.connections().empty());
  Ten t{3};
  ASSERT_GT(dorvSend(host_.connections().front(), ten_, &t), 0);
  EXPECT_THROW(LoopHost::pumpUntil([] { return false; }, 100), Thrown);
  // The pump that the exception left is over: closed endpoints are freed again and a
  // shutdown is not put off.
  EXPECT_TRUE(dorvTestFreeClosedEndpoints());
  EXPECT_EQ(dorvCurrentEndpoint(), nullptr);
  // Later frames are still delivered.
  LoopHost::onClient(200, 1, [this](LoopHost&, int, ACTION_OBJECT* a) {
    Ten v;
    if (unpackTen(a, &v) >= 0) got_.push_back(v.value);
  });
  Ten u{5};
  ASSERT_GT(dorvSend(host_.connections().front(), ten_, &u), 0);
  LoopHost::pumpUntil([&] { return !got_.empty(); }, 100);
  EXPECT_EQ(got_, std::vector<int>{5});
  host_.stop();
  dorvShutdown();
  EXPECT_FALSE(dorvIsInitialized());
}

}  // namespace
