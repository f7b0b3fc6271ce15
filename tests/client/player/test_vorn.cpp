// Client-control service: the activation record and its handling (second channel, routing, server
// time), the dialog code, the error-information reports and the own-state send counter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/vornclient.h"
#include "player_fixture.h"

namespace {

using playertest::ServiceTest;

// ---- records ------------------------------------------------------------------------------------

TEST(VornRecords, ActivationKeepsFourAddressesAndReadsPastTheRest)
{
  // Six addresses on the wire: a hand-written message, since the record itself keeps only four.
  ActionStream s;
  ACTION_OBJECT* a = s.rewind();
  DorvFields f(1, a);
  // A channel value of 0x3FFF fills its 14 bits. Together with the non-zero second value it makes
  // the key data part of the message.
  uint32_t type = 1, count = 6, time = 123456, c1 = 0x3FFF, c2 = 5, c3 = 6;
  uint16_t port = 27000;
  f.u32(type, 4);
  f.u16(port);
  f.u32(count, 4);
  for (uint32_t i = 0; i < count; ++i) {
    // Consecutive addresses make the cut visible: the fourth and last one kept must be 0x0A000004.
    uint32_t address = 0x0A000001 + i;
    f.u32(address);
  }
  f.u32(time);
  f.u32(c1, 14);
  f.u32(c2);
  f.u32(c3);
  uint8_t key[40];
  for (int i = 0; i < 40; ++i)
    key[i] = uint8_t(i + 1);
  f.bytes(key, 40);
  const int bits = f.position();

  VORN_ACTIVATE back;
  // The returned length covers all six addresses: 24 + 192 + 32 + 14 + 64 + 320 = 646 bits. Had
  // the reader stopped after four, the server time and everything behind it would come from the
  // wrong place.
  ASSERT_EQ(back.packer(0, s.rewind(bits)), bits);
  EXPECT_EQ(back.addressCount, 4u);
  EXPECT_EQ(back.addresses[3], 0x0A000004u);
  EXPECT_EQ(back.port, 27000);
  EXPECT_EQ(back.serverTime, 123456u);
  EXPECT_EQ(back.channel1, 0x3FFFu);
  EXPECT_EQ(back.channel3, 6u);
  EXPECT_EQ(back.keyData[39], 40);
}

TEST(VornRecords, KeyDataTravelsOnlyWithBothChannelValues)
{
  // One channel value alone is not enough: the 320 bits of key data follow only when both are
  // non-zero.
  const struct {
    uint32_t c1, c2;
    int keyBits;
  } cases[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 320}};
  for (const auto& c : cases) {
    VORN_ACTIVATE r;
    r.type = 1;
    r.addressCount = 1;
    r.channel1 = c.c1;
    r.channel2 = c.c2;
    std::memset(r.keyData, 0xAB, sizeof r.keyData);
    ActionStream s;
    const int bits = s.pack(r);
    // That makes 166 bits without the key data and 486 with it.
    EXPECT_EQ(bits, 4 + 16 + 4 + 32 + 32 + 14 + 32 + 32 + c.keyBits) << c.c1 << c.c2;
    VORN_ACTIVATE back;
    // The filler shows that the reader clears the key when none was sent instead of leaving old
    // bytes in the record.
    std::memset(back.keyData, 0x11, sizeof back.keyData);
    ASSERT_EQ(s.unpack(back), bits);
    EXPECT_EQ(back.keyData[0], c.keyBits ? 0xAB : 0);
  }
}

TEST(VornRecords, ReportsOfEveryType)
{
  ERRINFO_REPORT r;
  r.sequence = 3;
  r.flag = 255;
  std::strcpy(r.text1, "first");
  std::strcpy(r.text2, "");
  // 256 characters and the terminator make the 257 bytes counted for type 4 below.
  std::strcpy(r.longText, std::string(256, 'x').c_str());
  r.bytes[31] = 9;
  // Six 32-bit words and an 8-bit flag, 200 bits, come first in every report; the type decides
  // what follows.
  const int header = 6 * 32 + 8;
  // Short texts travel as a 12-bit length and their bytes including the terminator, so "first"
  // takes 12 + 48 bits and the empty text 12 + 8. Type 2 thus adds up to 200 + 32 + 60 + 20 = 312
  // bits. Type 4 uses a 32-bit length for its long text.
  const struct {
    uint32_t type;
    int bits;
  } cases[] = {{1, header + 64},
               {2, header + 32 + (12 + 6 * 8) + (12 + 8)},
               {3, header + (12 + 6 * 8) + (12 + 8) + 32 + 256},
               {4, header + 64 + 32 + 257 * 8}};
  for (const auto& c : cases) {
    r.type = c.type;
    ActionStream s;
    EXPECT_EQ(s.pack(r), c.bits) << c.type;
    ERRINFO_REPORT back;
    ASSERT_EQ(s.unpack(back), c.bits) << c.type;
    EXPECT_EQ(back.flag, 255u);
    if (c.type == 2 || c.type == 3) {
      EXPECT_STREQ(back.text1, "first");
      EXPECT_STREQ(back.text2, "");
    }
    if (c.type == 3) {
      EXPECT_EQ(back.bytes[31], 9);
    }
    if (c.type == 4) {
      EXPECT_EQ(std::strlen(back.longText), 256u);
    }
  }
}

TEST(VornRecords, LongTextsAreCutAndHostileLengthsRefused)
{
  ERRINFO_REPORT r;
  r.type = 2;
  std::memset(r.text1, 'y', sizeof r.text1);  // no terminator in the record
  ActionStream s;
  const int bits = s.pack(r);
  ERRINFO_REPORT back;
  ASSERT_EQ(s.unpack(back), bits);
  // The packer cuts the unterminated text to its limit, and the copy read back ends with a
  // terminator that strlen can find.
  EXPECT_EQ(std::strlen(back.text1), size_t(kErrInfoTextMax));

  // A length field of 0 or beyond the text's room is refused.
  const int lengthAt = 6 * 32 + 8 + 32;
  // A length of 0 cannot come from the packer, because even an empty text is sent with its
  // terminator as length 1.
  for (uint32_t length : {0u, 129u, 2047u, 4095u /* -1 */}) {
    // Packs again in each round, because the previous one overwrote the length in the stream.
    s.pack(r);
    dorvWriteBits(DorvBuffer(s.bytes), lengthAt, &length, 12);
    EXPECT_EQ(s.unpack(back), -22) << length;
  }
  r.type = 4;
  const int longAt = 6 * 32 + 8 + 64;
  // 258 is one more than the 257 bytes of a full long text with its terminator.
  for (uint32_t length : {0u, 258u, 0xFFFFFFFFu}) {
    s.pack(r);
    dorvWriteBits(DorvBuffer(s.bytes), longAt, &length, 32);
    EXPECT_EQ(s.unpack(back), -22) << length;
  }
  // An unknown type cannot be read.
  r.type = 9;
  // Packing an unknown type still succeeds but writes only the common header of 200 bits; it is
  // the reader that refuses the type.
  const int unknown = s.pack(r);
  EXPECT_EQ(unknown, 6 * 32 + 8);
  EXPECT_EQ(s.unpack(back), -22);
}

TEST(VornCounter, ResetStartsTheOwnStateCountAgain)
{
  // The counter is shared by the whole process, so the test resets it before relying on a first
  // value of 0.
  vornClientResetSendCounter();
  EXPECT_EQ(vornClientNextSendCount(), 0u);
  EXPECT_EQ(vornClientNextSendCount(), 1u);
  vornClientResetSendCounter();
  EXPECT_EQ(vornClientNextSendCount(), 0u);
}

// ---- activation from the host ---------------------------------------------------------------------

struct ChannelCalls {
  int starts = 0;
  int stops = 0;
  std::string address;
  int port = 0;
  uint32_t values[3] = {};
  size_t keyBytes = 0;
  uint8_t firstKeyByte = 0;
};
// The channel operations are plain function pointers and cannot capture a test's state, so the
// fakes record their calls in this global. SetUp resets it for each test.
ChannelCalls gChannel;

int fakeStart(const char* address, int port, uint32_t v1, uint32_t v2, uint32_t v3, const uint8_t* key, size_t n)
{
  ++gChannel.starts;
  gChannel.address = address;
  gChannel.port = port;
  gChannel.values[0] = v1;
  gChannel.values[1] = v2;
  gChannel.values[2] = v3;
  gChannel.keyBytes = n;
  // A start without key data may come with a null pointer or a size of 0, so the first byte is
  // read only when both say that it exists.
  gChannel.firstKeyByte = key && n ? key[0] : 0;
  return 0;
}
void fakeStop() { ++gChannel.stops; }
const VornChannelOps kFake = {
    .start = fakeStart,
    .stop = fakeStop,
};

class VornTest : public ServiceTest {
 protected:
  void SetUp() override
  {
    ServiceTest::SetUp();
    gChannel = ChannelCalls();
    vornSetChannelOps(&kFake);
  }
  void TearDown() override
  {
    // Takes the fake channel out again and clears the address prefix, which
    // TheAddressPrefixApplies sets for the whole process.
    vornSetChannelOps(nullptr);
    dorvSetAddressPrefix(0);
    ServiceTest::TearDown();
  }
  // Sends whatever an earlier test left in the report queue.
  void drain() { errinfoSendPendingOn(client.GetHostConnection()); }
  // Sends an activation and waits until the service handled it.
  void activate(uint32_t type, uint32_t address, uint32_t serverTime, uint32_t c1 = 0, uint32_t c2 = 0)
  {
    VORN_ACTIVATE r;
    r.type = type;
    r.port = 4000;
    r.addressCount = 1;
    r.addresses[0] = address;
    r.serverTime = serverTime;
    r.channel1 = c1;
    r.channel2 = c2;
    r.channel3 = 33;
    // The key byte is always set in the record but reaches the client only when a test passes
    // non-zero values for both c1 and c2.
    r.keyData[0] = 0x5A;
    // The activation count runs on from one test to the next, so the wait looks for one more than
    // before and not for a fixed number.
    const int before = vornActivationState().activations;
    // A failing ASSERT leaves only this helper, not the test that called it, so the caller's own
    // checks still run afterwards.
    ASSERT_GT(hostSend(VORN_SERVICE, 3, r), 0);
    ASSERT_TRUE(pumpUntil([&] { return vornActivationState().activations == before + 1; }));
  }
};

TEST_F(VornTest, StartWithoutAChannelValueStillNamesTheServer)
{
  // The address bytes C0 A8 01 07 read as 192.168.1.7. The first channel value is 0 here, so the
  // channel is started without a key although the second one is 9.
  activate(1, 0xC0A80107, 1000, 0, 9);
  EXPECT_EQ(gChannel.starts, 1);
  EXPECT_EQ(gChannel.address, "192.168.1.7");
  EXPECT_EQ(gChannel.port, 4000);
  EXPECT_EQ(gChannel.values[1], 9u);
  EXPECT_EQ(gChannel.keyBytes, 0u);
  EXPECT_EQ(vornActivationState().serverAddress, 0xC0A80107u);
  ASSERT_EQ(client.hostAddresses.size(), 1u);
  EXPECT_EQ(client.hostAddresses[0].first, 0xC0A80107u);
  EXPECT_EQ(client.hostAddresses[0].second, 4000);
  EXPECT_EQ(client.activations, 1);
  EXPECT_TRUE(client.IsInWorld());
  EXPECT_EQ(client.GetReplySlot(qx3::kReplyActivate), 0);
}

TEST_F(VornTest, StartWithBothValuesPassesTheKey)
{
  activate(1, 0x7F000001, 1, 7, 8);
  EXPECT_EQ(gChannel.keyBytes, size_t(VORN_ACTIVATE::kKeyBytes));
  EXPECT_EQ(gChannel.firstKeyByte, 0x5A);
}

TEST_F(VornTest, StopEndsTheChannelAndDeactivates)
{
  activate(2, 0x7F000002, 50);
  EXPECT_EQ(gChannel.stops, 1);
  EXPECT_EQ(gChannel.starts, 0);
  EXPECT_EQ(client.deactivations, 1);
  EXPECT_TRUE(client.IsOutOfWorld());
  EXPECT_EQ(vornActivationState().serverAddress, 0x7F000002u);
}

TEST_F(VornTest, TypeThreeUpdatesTheActivationStateButStartsStopsAndRoutesNothing)
{
  activate(1, 0x0A010203, 1000);
  // Remembers how many addresses the type 1 activation routed, so that the type 3 one can be shown
  // to add none.
  const size_t routed = client.hostAddresses.size();
  activate(3, 0x0A010209, 777777);
  const VornActivationState& after = vornActivationState();
  EXPECT_EQ(after.serverTime, 777777u);
  EXPECT_EQ(after.serverAddress, 0x0A010209u);  // stored, though routed nowhere
  EXPECT_EQ(gChannel.starts, 1);
  EXPECT_EQ(gChannel.stops, 0);
  EXPECT_EQ(client.hostAddresses.size(), routed);
  EXPECT_EQ(client.activations, 1);
  EXPECT_EQ(client.deactivations, 0);
  // The host's clock runs on from the new time.
  EXPECT_EQ(vornServerTimeNow() - dorvClockSeconds(), 777777u - after.localSeconds);
}

TEST_F(VornTest, TheAddressPrefixApplies)
{
  dorvSetAddressPrefix(0x0A000000);
  activate(1, 0xC0A80107, 1);
  EXPECT_EQ(vornActivationState().serverAddress, 0x0A000007u);
  ASSERT_FALSE(client.hostAddresses.empty());
  EXPECT_EQ(client.hostAddresses.back().first, 0x0A000007u);
  EXPECT_EQ(gChannel.address, "10.0.0.7");
}

TEST_F(VornTest, CutActivationIsDropped)
{
  VORN_ACTIVATE r;
  r.type = 1;
  r.addressCount = 1;
  const int before = vornActivationState().activations;
  ASSERT_GT(hostSend(VORN_SERVICE, 3, r, 40), 0);
  sync();
  EXPECT_EQ(vornActivationState().activations, before);
  EXPECT_EQ(gChannel.starts, 0);
  EXPECT_EQ(client.activations, 0);
}

TEST_F(VornTest, DialogCodeReachesTheClient)
{
  host.send(endpoint, VORN_SERVICE, 1, [](ACTION_OBJECT* a) {
    uint8_t code = 1;
    return dorvPackU8(1, a->buffer, a->position, &code, 8);
  });
  ASSERT_TRUE(pumpUntil([&] { return !client.dialogs.empty(); }));
  EXPECT_EQ(client.dialogs[0], 1);
}

// ---- error-information reports ----------------------------------------------------------------------

TEST_F(VornTest, QueuedReportsGoOutInSlotOrderAndTheQueueEmpties)
{
  // Reports left over from an earlier test would take the first slots and break the slot numbers
  // expected below.
  drain();
  // The reports carry the address of the last activation, so it has to be handled before they are
  // queued and sent.
  activate(1, 0x7F000009, 5000);
  std::vector<ERRINFO_REPORT> got;
  listen(VORN_SERVICE, 4, [&](qx3test::GameHost&, int, ACTION_OBJECT* a) {
    ERRINFO_REPORT r;
    if (r.packer(0, a) >= 0)
      got.push_back(r);
  });
  for (uint32_t type = 1; type <= 4; ++type) {
    ERRINFO_REPORT r;
    r.type = type;
    r.values[0] = type * 10;
    std::strcpy(r.text1, "boom");
    ASSERT_EQ(errinfoQueueReport(r), int(type - 1));
  }
  // Without a game host nothing is sent and the reports wait.
  EXPECT_EQ(errinfoSendPendingOn(-1), 0);
  EXPECT_EQ(errinfoPendingCount(), 4);

  EXPECT_EQ(errinfoSendPendingOn(client.GetHostConnection()), 4);
  EXPECT_EQ(errinfoPendingCount(), 0);
  ASSERT_TRUE(pumpUntil([&] { return got.size() == 4; }));
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i].type, i + 1);
    // The test set neither version, server address nor sequence, so these values were filled in
    // between queueing and sending.
    EXPECT_EQ(got[i].version, 0x011D03FFu);
    EXPECT_EQ(got[i].serverAddress, 0x7F000009u);
    if (i > 0) {
      // Only the step of 1 between neighbours is checked, because the starting number depends on
      // reports sent earlier in the process.
      EXPECT_EQ(got[i].sequence, got[i - 1].sequence + 1);
    }
  }
  EXPECT_EQ(got[0].values[0], 10u);
  // The text is checked on a type 2 report, since type 1 does not send its texts.
  EXPECT_STREQ(got[1].text1, "boom");
  EXPECT_EQ(got[3].values[0], 40u);
}

TEST_F(VornTest, TheQueueHoldsTenReportsOfTypesOneToFour)
{
  drain();
  ERRINFO_REPORT r;
  // Types 0 and 5 lie just outside the accepted range. A refused report takes no slot, which is
  // why the loop below still starts at slot 0.
  for (uint32_t bad : {0u, 5u}) {
    r.type = bad;
    EXPECT_EQ(errinfoQueueReport(r), -1);
  }
  r.type = 1;
  for (int i = 0; i < kErrInfoQueueSize; ++i)
    EXPECT_EQ(errinfoQueueReport(r), i);
  // A full queue refuses the next report with -1 and keeps the ten it already has; nothing is
  // overwritten.
  EXPECT_EQ(errinfoQueueReport(r), -1);
  EXPECT_EQ(errinfoPendingCount(), kErrInfoQueueSize);
  // Empties the shared queue again, so that later tests do not start with it full.
  drain();
}

}  // namespace
