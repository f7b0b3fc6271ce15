// The second game channel: its setting, the start, the own state over the loopback server, the
// packet loop's reactions and the remote calls from the server.
#include <cstring>

#include "client/comm.h"
#include "client/poscodec.h"
#include "netcode2_fixture.h"
#include "support/uplinks_env.h"
#include "support/posfixture.h"

namespace nc2test {
namespace {

// These texts are compared exactly, in order, with what the channel puts in the chat. This one
// opens the pair for a refusal and stands alone when a running channel is lost.
constexpr const char* kFailed = "[netcode2 connection failed - reverting to standard communications]";
// Shown instead of the line above when the attempt got no answer or the connection was lost before
// the channel ran.
constexpr const char* kUnable =
    "[netcode2 unable to connect, please check your firewall - reverting to standard communications]";
// Comes second, after one of the two lines above, for the events logged as "Failed (n)". Events
// logged as "Lost" never add it.
constexpr const char* kFirewall =
    "[netcode2 connection failed, please check your firewall - reverting to standard network usage]";

// The start must return 0 both with the setting absent and with it off. The valid address, values
// and key leave the setting as the only possible cause.
TEST_F(Netcode2Test, WithoutTheSettingNothingStarts)
{
  const std::vector<uint8_t> key = keyBytes(3, 7);
  ServerPeer server;
  // Filled beforehand, so that the empty strings checked below prove that the status call clears
  // both buffers even when it has nothing to show.
  char t1[64] = "x", t2[64] = "y";
  for (int setting : {-1, 0}) {  // absent, then off
    if (setting == 0)
      enable(false);
    EXPECT_EQ(netcode2Start("127.0.0.1", server.port(), 5, 6, 7, key.data(), key.size()), 0);
    EXPECT_FALSE(netcode2Attempting());
    EXPECT_EQ(netcode2StatusText(true, t1, sizeof t1, t2, sizeof t2), nullptr);
    EXPECT_STREQ(t1, "");
    EXPECT_STREQ(t2, "");
  }
  uint8_t staging[VUPD_OWNSTATE_BYTES] = {};
  EXPECT_FALSE(netcode2Send(staging, ownState(staging, 100)));
  // Gives a stray greeting time to arrive before the server's queue is checked for being empty.
  server.pump(20);
  EXPECT_TRUE(server.incoming.empty());
  EXPECT_NE(log().find("Netcode2: netcode2 usage disabled by preferences.\n"), std::string::npos) << log();
  EXPECT_TRUE(gChat.empty());
}

// A zero in either value means that the server has the channel disabled. The notice appears once
// for all three refused starts, and a start with both values set makes it due again.
TEST_F(Netcode2Test, DisabledOnServerIsShownOnceUntilBothValuesArrive)
{
  enable(true);
  ServerPeer server;
  const std::vector<uint8_t> key = keyBytes(3, 7);
  const struct {
    uint32_t first, second;
  } disabled[] = {{0, 6}, {5, 0}, {0, 0}};
  for (const auto& d : disabled)
    EXPECT_EQ(netcode2Start("127.0.0.1", server.port(), d.first, d.second, 7, nullptr, 0), 0);
  EXPECT_EQ(gChat, std::vector<std::string>{"[netcode2 disabled on server]"});
  ASSERT_EQ(netcode2Start("127.0.0.1", server.port(), 5, 6, 7, key.data(), key.size()), 1);
  // This start comes while an attempt is under way. Besides giving the second notice, it must end
  // that attempt, which the last check confirms.
  EXPECT_EQ(netcode2Start("127.0.0.1", server.port(), 0, 6, 7, nullptr, 0), 0);
  EXPECT_EQ(gChat.size(), 2u);
  EXPECT_FALSE(netcode2Attempting());
}

// Each call spoils one argument and keeps the others valid: the key's length, the key itself, an
// octet above 255, port 0 and a null address. The setting is on, so it can't be the reason for a
// refusal.
TEST_F(Netcode2Test, BadActivationDataStartsNothing)
{
  enable(true);
  ServerPeer server;
  const std::vector<uint8_t> key = keyBytes(3, 7);
  EXPECT_EQ(netcode2Start("127.0.0.1", server.port(), 5, 6, 7, key.data(), 35), 0);  // key too short
  EXPECT_EQ(netcode2Start("127.0.0.1", server.port(), 5, 6, 7, nullptr, 0), 0);
  EXPECT_EQ(netcode2Start("300.0.0.1", server.port(), 5, 6, 7, key.data(), key.size()), 0);
  EXPECT_EQ(netcode2Start("127.0.0.1", 0, 5, 6, 7, key.data(), key.size()), 0);
  EXPECT_EQ(netcode2Start(nullptr, server.port(), 5, 6, 7, key.data(), key.size()), 0);
  EXPECT_FALSE(netcode2Attempting());
}

// Follows one record through the whole channel: start, greeting, grant, send, and decoding at the
// server. Acceptance alone isn't enough, since sending works only after the server's "grant" call.
TEST_F(Netcode2Test, OwnStateGoesOverThePeerOnceGranted)
{
  enable(true);
  ServerPeer server;
  char t1[64], t2[64];
  const std::vector<uint8_t> key = keyBytes(65537, 0x1000);
  ASSERT_EQ(netcode2Start("127.0.0.1", server.port(), 5, 6, 7, key.data(), key.size()), 1);
  EXPECT_STREQ(netcode2StatusText(true, t1, sizeof t1, t2, sizeof t2), "Ping: ...");
  ASSERT_TRUE(runUntil(&server, [&] { return server.greetings.size() == 1; }));
  EXPECT_EQ(server.greetings[0].value1, 5u);
  EXPECT_EQ(server.greetings[0].value2, 6u);
  EXPECT_EQ(server.greetings[0].value3, 7u);
  EXPECT_EQ(server.greetings[0].address, 0x0100007Fu);

  // Accepted but not granted: the record stays on the standard connection.
  uint8_t staging[VUPD_OWNSTATE_BYTES] = {};
  // The return value is the record's length in bits, and that same number must come back from the
  // server and from the decoder.
  const int bits = ownState(staging, 1234);
  ASSERT_GT(bits, 0);
  EXPECT_FALSE(netcode2Send(staging, bits));

  ASSERT_TRUE(server.toClient("grant", nullptr, 0));
  ASSERT_TRUE(runUntil(&server, [] { return netcode2Running(); }));
  EXPECT_EQ(netcode2StatusText(true, t1, sizeof t1, t2, sizeof t2), nullptr);  // sampled with the grant
  ASSERT_TRUE(netcode2Send(staging, bits));
  ASSERT_TRUE(runUntil(&server, [&] { return server.ownStates.size() == 1; }));
  EXPECT_EQ(server.ownStateBits[0], bits);
  VEHICLE_UPDATE_HEADER back;
  std::memset(&back, 0, sizeof back);
  // With 0 as its first argument the codec reads from the buffer into the header. Returning
  // exactly the bits sent shows that nothing was cut off or left over.
  ASSERT_EQ(vupdEncodeOwnState(0, DorvBuffer(server.ownStates[0].data(), bits), 0, &back), bits);
  EXPECT_EQ(back.relative[0], 1234);
  EXPECT_EQ(back.relative[2], 3000);

  const std::string text = log();
  for (const char* line : {" Netcode2:127.0.0.1 Opening 127.0.0.1...\n", " Netcode2:127.0.0.1 Opened\n",
                           " Netcode2:127.0.0.1 Established\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // log begins with a bracket.
  EXPECT_EQ(text.rfind("[", 0), 0u);
}

// The server gets another key than the one in the client's activation data. The refusal must end
// the attempt before any greeting is sent, and the player sees both failure lines.
TEST_F(Netcode2Test, ARefusedKeyFailsTheChannel)
{
  enable(true);
  Netcode2Key other;
  other.exponent = 3;
  ServerPeer server(&other);
  const std::vector<uint8_t> key = keyBytes(65537, 0x1000);
  ASSERT_EQ(netcode2Start("127.0.0.1", server.port(), 5, 6, 7, key.data(), key.size()), 1);
  ASSERT_TRUE(runUntil(&server, [] { return !netcode2Attempting(); }));
  EXPECT_EQ(gChat, (std::vector<std::string>{kFailed, kFirewall}));
  EXPECT_NE(log().find("Failed (21): Connection refused"), std::string::npos) << log();
  EXPECT_TRUE(server.greetings.empty());
}

// An orderly close by the server is logged but stays out of the chat. Afterwards the sender must
// refuse records, so that the caller can use the standard connection, and no packets may stay
// queued.
TEST_F(Netcode2Test, ServerClosingFallsBack)
{
  enable(true);
  ServerPeer server;
  connect(server, true);
  server.peer.closeConnection(server.client);
  ASSERT_TRUE(runUntil(&server, [] { return !netcode2Attempting(); }));
  EXPECT_FALSE(netcode2Running());
  EXPECT_NE(log().find("Lost: Closed"), std::string::npos) << log();
  EXPECT_TRUE(gChat.empty());
  uint8_t staging[VUPD_OWNSTATE_BYTES] = {};
  EXPECT_FALSE(netcode2Send(staging, ownState(staging, 5)));
  EXPECT_EQ(netcode2WaitingPackets(), 0u);
}

// The packet loop's answer to each event, in each state of the connection.
TEST_F(Netcode2Test, EventsEndTheChannelAsTheirKindSays)
{
  enable(true);
  // Each row gives the packet's bytes, whether the channel was granted, whether the server is the
  // sender, the expected chat, a piece of the log, and whether the attempt survives. The same id
  // can act differently by state: a lost connection is "CTHL" when running and "Failed to complete
  // connection" before the grant. A null log text means only that no "Lost" may appear. In the
  // last two rows the id that counts is the one behind the eight stamp bytes, and a stamp with
  // nothing behind it is ignored.
  const struct {
    std::vector<uint8_t> packet;
    bool running;
    bool fromServer;
    std::vector<std::string> chat;
    const char* logged;
    bool attemptingAfter;
  } cases[] = {
      {{kNetConnectAttemptFailed}, false, true, {kUnable, kFirewall}, "Failed (15): Attempt failed", false},
      {{kNetNoFreeConnections}, false, true, {kFailed, kFirewall}, "Failed (18): Server full", false},
      {{kNetDisconnected}, true, true, {}, "Lost: Closed", false},
      {{kNetDisconnected}, true, false, {}, nullptr, true},  // only the server's connection is lost
      {{kNetConnectionLost}, true, true, {kFailed}, "Lost: CTHL", false},
      {{kNetConnectionLost}, false, true, {kUnable}, "Lost: Failed to complete connection", false},
      {{kNetKeyMismatch}, true, true, {kFailed, kFirewall}, "Failed (21): Connection refused", false},
      {{kNetBanned}, false, true, {kFailed, kFirewall}, "Failed (22): Connection prohibited", false},
      {{kNetInvalidPassword}, false, true, {kFailed, kFirewall}, "Failed (23): Invalid login", false},
      {{kNetModifiedPacket}, true, true, {kFailed, kFirewall}, "Failed (24): Invalid connection", false},
      {{kNetModifiedPacket}, false, true, {}, "WARNING: Got IMP(23)", true},
      {{99}, true, true, {}, "Unknown bcpacket #99", true},
      {{kNetTimestamp, 0, 0, 0, 0, 0, 0, 0, 0}, true, true, {}, nullptr, true},
      {{kNetTimestamp, 0, 0, 0, 0, 0, 0, 0, 1, kNetDisconnected}, true, true, {}, "Lost: Closed", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.packet[0]) << " running " << c.running);
    ServerPeer server;
    connect(server, c.running);
    // Connecting may leave lines of its own, and the rows check the chat as a whole.
    gChat.clear();
    // The log keeps growing over the rows, so only the part added from here on is searched.
    // Otherwise an earlier row's text could satisfy a later one.
    const size_t logBefore = log().size();
    NetPacket p;
    p.data = c.packet;
    p.from = NetAddress{0x7F000001, server.port()};
    if (!c.fromServer)
      p.from.port = uint16_t(p.from.port + 1);
    // Handed straight to the loop's handler, because a real peer would not deliver most of these
    // events on demand.
    netcode2HandlePacket(p);
    EXPECT_EQ(gChat, c.chat);
    const std::string added = log().substr(logBefore);
    if (c.logged != nullptr)
      EXPECT_NE(added.find(c.logged), std::string::npos) << added;
    else
      EXPECT_EQ(added.find("Lost"), std::string::npos) << added;
    EXPECT_EQ(netcode2Attempting(), c.attemptingAfter);
    // Whichever event ended the channel, the closing statistics must have been logged with it.
    if (!c.attemptingAfter) {
      EXPECT_FALSE(netcode2Running());
      EXPECT_NE(added.find("Max bps: "), std::string::npos);
    }
    // Some rows leave the channel up, and the next row needs to start from a stopped one.
    netcode2Stop();
  }
}

// The third stage of a loss: nothing has been pumped since the start, so the channel doesn't yet
// know of any acceptance. The chat line is the same as for a loss before the grant, but the log
// text differs.
TEST_F(Netcode2Test, LostBeforeAcceptanceCouldNotBeEstablished)
{
  enable(true);
  ServerPeer server;
  const std::vector<uint8_t> key = keyBytes(3, 7);
  ASSERT_EQ(netcode2Start("127.0.0.1", server.port(), 5, 6, 7, key.data(), key.size()), 1);
  NetPacket p;
  p.data = {kNetConnectionLost};
  p.from = NetAddress{0x7F000001, server.port()};
  netcode2HandlePacket(p);  // before the acceptance reached the loop
  EXPECT_EQ(gChat, std::vector<std::string>{kUnable});
  EXPECT_NE(log().find("Lost: Unable to establish connection"), std::string::npos) << log();
  EXPECT_FALSE(netcode2Attempting());
}

// Sends each call twice, first cut short and then whole. The short ones must be dropped without
// harming the channel or the whole ones behind them.
TEST_F(Netcode2Test, WorldUpdatesAndResuppliesReachTheGame)
{
  enable(true);
  ServerPeer server;
  connect(server, true);

  qx3test::UpdateListWriter writer;
  writer.entries.resize(3);
  for (int i = 0; i < 3; ++i) {
    std::memset(&writer.entries[size_t(i)], 0, sizeof writer.entries[0]);
    writer.entries[size_t(i)].handle = uint32_t(10 + i);
  }
  uint8_t update[512] = {};
  const int updateBits = writer.write(update, sizeof update);
  ASSERT_GT(updateBits, 0);
  // Reset so that the count of 3 below can come only from this update.
  vupdUpdateList().decoded = 0;
  ASSERT_TRUE(server.toClient("wup", update, 20));  // cut short: dropped
  ASSERT_TRUE(server.toClient("wup", update, updateBits));

  CommResupply notice;
  notice.value = 9;
  notice.supplier = nameEncode("Baker");
  uint8_t ris[12] = {};
  ACTION_OBJECT a;
  a.buffer = DorvBuffer(ris);
  // The packed notice fills the 12-byte buffer exactly: 96 bits. Sending 40 of them below gives
  // the length named in the log.
  ASSERT_EQ(notice.packer(1, &a), 96);
  ASSERT_TRUE(server.toClient("ris", ris, 40));  // cut short: dropped
  ASSERT_TRUE(server.toClient("ris", ris, 96));
  // The whole notice is sent last, so its arrival is the signal to check the update sent before
  // it.
  ASSERT_TRUE(runUntil(&server, [] { return !gResupplies.empty(); }));
  EXPECT_EQ(vupdUpdateList().decoded, 3);
  ASSERT_EQ(gResupplies.size(), 1u);
  EXPECT_EQ(gResupplies[0], std::wstring(nameToWide(nameEncode("Baker"))));
  EXPECT_NE(log().find("resupply notice of 40 bits dropped"), std::string::npos) << log();
  EXPECT_TRUE(netcode2Running());
}

TEST_F(Netcode2Test, MoreThanThirtyTwoPacketsTakeSeveralFrames)
{
  enable(true);
  ServerPeer server;
  connect(server, true);
  CommResupply notice;
  uint8_t ris[12] = {};
  ACTION_OBJECT a;
  a.buffer = DorvBuffer(ris);
  notice.packer(1, &a);
  for (int i = 0; i < 40; ++i)
    ASSERT_TRUE(server.toClient("ris", ris, 96));
  // Only the server is pumped here. The client's update is held back so that all 40 packets pile
  // up before the first frame.
  for (int i = 0; i < 2500 && netcode2WaitingPackets() < 40; ++i)
    server.pump(2);
  ASSERT_EQ(netcode2WaitingPackets(), 40u);
  netcode2Update();
  // One update handles at most 32 packets, so 8 of the 40 wait for the next one.
  EXPECT_EQ(gResupplies.size(), 32u);
  netcode2Update();
  EXPECT_EQ(gResupplies.size(), 40u);
}

TEST_F(Netcode2Test, AShortTimestampedPacketEndsTheFrame)
{
  enable(true);
  ServerPeer server;
  connect(server, true);
  // An id and eight stamp bytes, with no inner id to act on.
  const uint8_t stamped[9] = {kNetTimestamp, 1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(server.peer.send(stamped, sizeof stamped, NetPriority::High, NetReliability::ReliableOrdered, 2,
                               server.client));
  CommResupply notice;
  uint8_t ris[12] = {};
  ACTION_OBJECT a;
  a.buffer = DorvBuffer(ris);
  notice.packer(1, &a);
  ASSERT_TRUE(server.toClient("ris", ris, 96));
  for (int i = 0; i < 2500 && netcode2WaitingPackets() < 2; ++i)
    server.pump(2);
  ASSERT_EQ(netcode2WaitingPackets(), 2u);
  // The stamped packet is used up and ends this frame at once, so the resupply behind it stays
  // queued until the next update. The channel itself keeps running.
  netcode2Update();
  EXPECT_TRUE(gResupplies.empty());
  EXPECT_EQ(netcode2WaitingPackets(), 1u);
  netcode2Update();
  EXPECT_EQ(gResupplies.size(), 1u);
  EXPECT_TRUE(netcode2Running());
}

// The test moves the clock by hand, so the sampling times are exact. No snapshot is taken before
// the grant.
TEST_F(Netcode2Test, StatisticsAreSampledOnceASecondWhileRunning)
{
  enable(true);
  ServerPeer server;
  connect(server, false);
  netcode2Update();
  EXPECT_EQ(netcode2Meter().snapshots(), 0u);  // not granted yet
  ASSERT_TRUE(server.toClient("grant", nullptr, 0));
  ASSERT_TRUE(runUntil(&server, [] { return netcode2Running(); }));
  EXPECT_EQ(netcode2Meter().snapshots(), 2u);  // the connection's start, then now
  // Steps in milliseconds since the last one: 999 is too early and 1 more makes the full second.
  // After that, 500 is too early again and the next 500 completes it.
  const struct {
    uint64_t advance;
    size_t snapshots;
  } steps[] = {{0, 2}, {999, 2}, {1, 3}, {500, 3}, {500, 4}};
  for (const auto& s : steps) {
    gNow += s.advance;
    netcode2Update();
    EXPECT_EQ(netcode2Meter().snapshots(), s.snapshots) << gNow;
  }
  EXPECT_GT(netcode2Meter().latest().packetsSent, 0u);
  char t1[64], t2[64];
  EXPECT_EQ(netcode2StatusText(true, t1, sizeof t1, t2, sizeof t2), nullptr);
  unsigned ping = 0, average = 0;
  EXPECT_EQ(std::sscanf(t1, "Ping: %u(%u)ms", &ping, &average), 2) << t1;
  EXPECT_EQ(std::string(t2).rfind("Kbps: ", 0), 0u) << t2;
  // With false as its first argument the call clears the texts even though the channel is running.
  EXPECT_EQ(netcode2StatusText(false, t1, sizeof t1, t2, sizeof t2), nullptr);
  EXPECT_STREQ(t1, "");
}

}  // namespace
}  // namespace nc2test
