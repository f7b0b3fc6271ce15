// The UDP peer under the second channel: call framing, a loopback connection with calls both
// ways, refusals, hostile packets and the statistics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/peer.h"

namespace {

// Nothing moves this clock, so a connection's start time is exactly 5000. A timeout that passes in
// these tests must therefore be measured by some other clock.
uint64_t gPeerNow = 5000;
uint64_t peerClock() { return gPeerNow; }

// Encodes one call, checks its layout, then breaks a single part of it at a time. The decoder must
// refuse each damaged form and say why.
TEST(NetCallFraming, EncodedCallsDecodeAndDamagedOnesAreRefused)
{
  const uint8_t bits[3] = {0xAB, 0xCD, 0xE0};
  const std::vector<uint8_t> good = netEncodeCall("pdc", bits, 19);
  // One byte for the id, one for the name's length, three for the name, four for the bit count and
  // three for the data, since 19 bits need three bytes.
  ASSERT_EQ(good.size(), 1 + 1 + 3 + 4 + 3u);
  std::string name;
  int count = 0;
  size_t offset = 0;
  const char* why = nullptr;
  ASSERT_TRUE(netDecodeCall(good.data(), good.size(), &name, &count, &offset, &why));
  EXPECT_EQ(name, "pdc");
  EXPECT_EQ(count, 19);
  // The offset points at the data, which starts at byte 9 here.
  EXPECT_EQ(std::vector<uint8_t>(good.begin() + long(offset), good.end()), std::vector<uint8_t>(bits, bits + 3));

  // Works on a copy, so every case starts from the intact call.
  auto damaged = [&](auto change) {
    std::vector<uint8_t> d = good;
    change(d);
    return d;
  };
  // Byte 1 is the name's length and bytes 5 to 8 are the bit count, highest byte first. Setting
  // byte 8 to 25 therefore asks for four data bytes where three follow, and 0xFF in byte 5 makes
  // the count enormous. The data must match the count exactly, so one byte too many is refused as
  // well.
  const std::vector<uint8_t> hostile[] = {
      {},
      {kNetRemoteCall, 3, 'p'},
      damaged([](auto& d) { d[1] = 0; }),                   // no name
      damaged([](auto& d) { d[1] = 32; }),                  // name too long
      damaged([](auto& d) { d[1] = 200; }),                 // name past the end
      damaged([](auto& d) { d.pop_back(); }),               // fewer bytes than the bits need
      damaged([](auto& d) { d.push_back(0); }),             // more bytes than the bits need
      damaged([](auto& d) { d[8] = 25; }),                  // bit count 25: four bytes needed
      damaged([](auto& d) { d[5] = 0xFF; }),                // bit count far too large
  };
  for (size_t i = 0; i < std::size(hostile); ++i) {
    // Cleared each time, so that a reason left from the previous case can't pass for a new one.
    why = nullptr;
    EXPECT_FALSE(netDecodeCall(hostile[i].data(), hostile[i].size(), &name, &count, &offset, &why)) << i;
    EXPECT_NE(why, nullptr) << i;
  }
  // The encoder answers bad input with an empty result: no name, a name of 32 characters, bits
  // without data, or a negative count. Null data is fine with zero bits, which leaves 1 + 1 + 1 +
  // 4 = 7 bytes.
  EXPECT_TRUE(netEncodeCall("", bits, 8).empty());
  EXPECT_TRUE(netEncodeCall("a-name-of-thirty-two-characters!", bits, 8).empty());
  EXPECT_TRUE(netEncodeCall("x", nullptr, 8).empty());
  EXPECT_TRUE(netEncodeCall("x", bits, -1).empty());
  EXPECT_EQ(netEncodeCall("x", nullptr, 0).size(), 7u);
}

// A listening peer and a connecting one on 127.0.0.1.
struct Pair {
  NetPeer server, client;
  // Calls in the order they were handled, each with its name and its data rounded up to whole
  // bytes.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> serverCalls, clientCalls;

  Pair()
  {
    // The handlers keep a pointer to this object, so a Pair must stay where it was built. A count
    // of 9 bits is stored as (9 + 7) / 8 = 2 bytes.
    for (const char* name : {"up", "other"})
      server.registerCall(name, [this, name](const NetAddress&, const uint8_t* b, int n) {
        serverCalls.emplace_back(name, std::vector<uint8_t>(b, b + (n + 7) / 8));
      });
    client.registerCall("down", [this](const NetAddress&, const uint8_t* b, int n) {
      clientCalls.emplace_back("down", std::vector<uint8_t>(b, b + (n + 7) / 8));
    });
  }
  bool startServer(int maxConnections = 1)
  {
    NetPeerConfig c;
    c.listen = true;
    c.maxConnections = maxConnections;
    c.clockMs = peerClock;
    return server.start(c);
  }
  bool startClient(uint32_t timeoutMs = 10000)
  {
    NetPeerConfig c;
    // Two local ports, both 0 so that the system picks free ones. The last argument of connect
    // chooses between them by index.
    c.localPorts = {0, 0};
    c.timeoutMs = timeoutMs;
    c.clockMs = peerClock;
    return client.start(c);
  }
  // The next packet of `peer` with an event or plain id (calls are run and skipped); 0 when none came.
  static uint8_t next(NetPeer& peer)
  {
    NetPacket p;
    // At most 500 waits of 10 ms, so a missing event fails a test after about five seconds and
    // doesn't hang it.
    for (int i = 0; i < 500; ++i) {
      if (peer.waitReceive(&p, 10) && p.id() != kNetRemoteCall)
        return p.id();
    }
    return 0;
  }
  // Starts both sides and connects them; false when a step did not happen.
  bool connectBoth()
  {
    // The steps run in this order and stop at the first that fails. Both events are consumed here,
    // so a test that follows sees only its own packets.
    return startServer() && startClient() && client.connect("127.0.0.1", serverAddress().port, 0) &&
           next(server) == kNetIncomingConnection && next(client) == kNetConnectionAccepted;
  }
  // Only the port is taken from the bound address, and the loopback address is filled in.
  NetAddress serverAddress() const { return NetAddress{0x7F000001, server.boundAddress().port}; }
};

TEST(NetPeer, CallsTravelBothWaysOverALoopbackConnection)
{
  Pair p;
  ASSERT_TRUE(p.startServer());
  ASSERT_TRUE(p.startClient());
  ASSERT_NE(p.serverAddress().port, 0);
  ASSERT_TRUE(p.client.connect("127.0.0.1", p.serverAddress().port, 1));
  EXPECT_EQ(Pair::next(p.server), kNetIncomingConnection);
  EXPECT_EQ(Pair::next(p.client), kNetConnectionAccepted);

  // Nine bits: the whole first byte and the top bit of the second. The unused low bits are zero,
  // so the received bytes can be compared whole.
  const uint8_t up[2] = {0x12, 0x80};
  ASSERT_TRUE(p.client.call("up", up, 9, NetPriority::High, NetReliability::ReliableOrdered, 1, p.serverAddress(), false));
  ASSERT_TRUE(p.client.call("nobody", up, 9, NetPriority::High, NetReliability::ReliableOrdered, 1, p.serverAddress(), false));
  // Sent at low priority after the others. It must still arrive behind "up", because both are
  // ordered on channel 1.
  ASSERT_TRUE(p.client.call("other", nullptr, 0, NetPriority::Low, NetReliability::ReliableOrdered, 1, p.serverAddress(), false));
  NetPacket packet;
  for (int i = 0; i < 500 && p.serverCalls.size() < 2; ++i)
    p.server.waitReceive(&packet, 10);
  ASSERT_EQ(p.serverCalls.size(), 2u);  // the unregistered call was dropped on arrival
  EXPECT_EQ(p.serverCalls[0].first, "up");
  EXPECT_EQ(p.serverCalls[0].second, std::vector<uint8_t>(up, up + 2));
  EXPECT_EQ(p.serverCalls[1].first, "other");

  // No address is given; the true at the end sends the call to the connected client all the same.
  ASSERT_TRUE(p.server.call("down", up, 16, NetPriority::High, NetReliability::ReliableOrdered, 0, NetAddress{}, true));
  for (int i = 0; i < 500 && p.clientCalls.empty(); ++i)
    p.client.waitReceive(&packet, 10);
  ASSERT_EQ(p.clientCalls.size(), 1u);

  NetStatistics s;
  ASSERT_TRUE(p.client.statistics(p.serverAddress(), &s));
  EXPECT_GT(s.bitsSent, 0u);
  EXPECT_GT(s.packetsReceived, 0u);
  EXPECT_EQ(s.connectionStartMs, 5000u);
  // There is no connection to port 1, so there are no statistics to return.
  EXPECT_FALSE(p.client.statistics(NetAddress{0x7F000001, 1}, &s));
  EXPECT_NE(NetPeer::statisticsText(s, 2).find("Bits sent: "), std::string::npos);

  // The client closing is seen as a disconnection by the server.
  p.client.shutdown(250);
  EXPECT_EQ(Pair::next(p.server), kNetDisconnected);
}

// The sender refuses ids reserved for the peer's own events, so one side can't forge an event for
// the other. User ids start at kNetFirstUserId and pass.
TEST(NetPeer, PlainPacketsMayNotClaimAnEventId)
{
  Pair p;
  ASSERT_TRUE(p.connectBoth());
  for (uint8_t id : {uint8_t(0), uint8_t(kNetConnectionAccepted), uint8_t(kNetRemoteCall), uint8_t(31)}) {
    const uint8_t fake[1] = {id};
    EXPECT_FALSE(p.client.send(fake, 1, NetPriority::High, NetReliability::Reliable, 0, p.serverAddress())) << int(id);
  }
  // Behind a timestamp an event id is dropped on arrival; a user id, or a stamp too short to
  // hold one, arrives.
  const uint8_t stampedEvent[10] = {kNetTimestamp, 0, 0, 0, 0, 0, 0, 0, 1, kNetDisconnected};
  const uint8_t stampedUser[10] = {kNetTimestamp, 0, 0, 0, 0, 0, 0, 0, 2, kNetFirstUserId};
  const uint8_t stampedShort[9] = {kNetTimestamp, 0, 0, 0, 0, 0, 0, 0, 3};
  for (const auto& [bytes, length] : {std::pair<const uint8_t*, int>{stampedEvent, 10}, {stampedUser, 10},
                                      {stampedShort, 9}})
    ASSERT_TRUE(p.client.send(bytes, length, NetPriority::High, NetReliability::ReliableOrdered, 0, p.serverAddress()));
  NetPacket packet;
  // The stamped event would also be 10 bytes long, so the length alone doesn't show that it was
  // dropped. The id in byte 9 does.
  for (int expected : {10, 9}) {
    ASSERT_TRUE(p.server.waitReceive(&packet, 2000));
    ASSERT_EQ(packet.data.size(), size_t(expected));
    EXPECT_EQ(packet.id(), kNetTimestamp);
    if (expected == 10) {
      EXPECT_EQ(packet.data[9], kNetFirstUserId);
    }
  }
  EXPECT_EQ(packet.data[8], 3);
  const uint8_t plain[3] = {kNetFirstUserId, 1, 2};
  ASSERT_TRUE(p.client.send(plain, 3, NetPriority::High, NetReliability::Reliable, 0, p.serverAddress()));
  EXPECT_EQ(Pair::next(p.server), kNetFirstUserId);
  EXPECT_FALSE(p.client.send(plain, 3, NetPriority::High, NetReliability::Reliable, 9, p.serverAddress()));  // no channel 9
}

// Three kinds of refusal: a key that doesn't match, a server with no free place, and a close with
// a given reason.
TEST(NetPeer, RefusalsReachTheConnectingSideWithTheirReason)
{
  const uint32_t modulus[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Differs from the server's modulus in the last word only, so a comparison that stopped early
  // would miss it.
  const uint32_t otherModulus[8] = {1, 2, 3, 4, 5, 6, 7, 9};
  {
    Pair p;
    p.server.setOwnKey(17, modulus);
    p.client.setServerKey(17, otherModulus);
    ASSERT_TRUE(p.startServer());
    ASSERT_TRUE(p.startClient());
    ASSERT_TRUE(p.client.connect("127.0.0.1", p.serverAddress().port, 0));
    EXPECT_EQ(Pair::next(p.client), kNetKeyMismatch);  // never reported as accepted first
  }
  {
    // Only the client of the second pair is used; its server is never started.
    Pair p, second;
    ASSERT_TRUE(p.startServer(1));
    ASSERT_TRUE(p.startClient());
    ASSERT_TRUE(second.startClient());
    ASSERT_TRUE(p.client.connect("127.0.0.1", p.serverAddress().port, 0));
    // The first client must hold the single place before the second one tries, or either could be
    // the one refused.
    ASSERT_EQ(Pair::next(p.client), kNetConnectionAccepted);
    ASSERT_TRUE(second.client.connect("127.0.0.1", p.serverAddress().port, 0));
    EXPECT_EQ(Pair::next(second.client), kNetNoFreeConnections);
  }
  // The reason given to closeConnection arrives at the client as the id of the event.
  for (uint8_t reason : {uint8_t(kNetBanned), uint8_t(kNetInvalidPassword), uint8_t(kNetDisconnected)}) {
    Pair p;
    ASSERT_TRUE(p.connectBoth());
    // A bound address with ip 0 names no host, so the loopback address is put in to match the
    // connection as the server knows it.
    p.server.closeConnection(p.client.boundAddress().ip == 0
                                 ? NetAddress{0x7F000001, p.client.boundAddress().port}
                                 : p.client.boundAddress(),
                             reason);
    EXPECT_EQ(Pair::next(p.client), reason);
  }
}

TEST(NetPeer, ASilentServerFailsTheAttempt)
{
  // The port of a server that has been destroyed at the end of the block, so nothing should answer
  // there.
  uint16_t silent;
  {
    Pair gone;
    ASSERT_TRUE(gone.startServer());
    silent = gone.serverAddress().port;
  }
  Pair p;
  ASSERT_TRUE(p.startClient(300));
  ASSERT_TRUE(p.client.connect("127.0.0.1", silent, 0));
  EXPECT_EQ(Pair::next(p.client), kNetConnectAttemptFailed);
}

// Refused before the start, then after it for a port index outside 0 and 1, a host name in place
// of a numeric address, port 0 and a null address. A second start on a running peer is refused
// too.
TEST(NetPeer, BadConnectArgumentsAreRefused)
{
  Pair p;
  EXPECT_FALSE(p.client.connect("127.0.0.1", 9, 0));  // not started
  ASSERT_TRUE(p.startClient());
  EXPECT_FALSE(p.client.connect("127.0.0.1", 9, 2));  // only two local ports
  EXPECT_FALSE(p.client.connect("127.0.0.1", 9, -1));
  EXPECT_FALSE(p.client.connect("localhost", 9, 0));
  EXPECT_FALSE(p.client.connect("127.0.0.1", 0, 0));
  EXPECT_FALSE(p.client.connect(nullptr, 9, 0));
  EXPECT_FALSE(p.client.start(NetPeerConfig{}));  // already started
}

}  // namespace
