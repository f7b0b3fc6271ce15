// Instance listing service: the instance records, the answers of message 2 and the select-instance
// request.
#include <gtest/gtest.h>

#include "client/instanceservice.h"
#include "player_fixture.h"
#include "rn/rn.h"
#include "support/loophost.h"

namespace {

using playertest::ServiceTest;

// A key packs to 48 + 64 + 12 + 12 = 136 bits. Both pack and unpack report that number, so the
// test pins the size as well as the values.
TEST(InstanceRecords, KeyTravelsIn136Bits)
{
  InstanceKey key;
  key.id = 0xFFFF123456789ABCull;  // only the low 48 bits travel
  key.value = 0x0102030405060708ull;
  // 4095 fills all 12 bits of the category field, so a narrower field would show up as a changed
  // value.
  key.category = 4095;
  key.type = 7;
  ActionStream s;
  EXPECT_EQ(s.pack(key), 48 + 64 + 12 + 12);
  InstanceKey back;
  ASSERT_EQ(s.unpack(back), 136);
  EXPECT_EQ(back.id, 0x123456789ABCull);
  EXPECT_EQ(back.value, key.value);
  EXPECT_EQ(back.category, 4095u);
  EXPECT_EQ(back.type, 7u);
}

TEST(InstanceRecords, ListingRoundTripWithTimesFromNow)
{
  qx3test::ManualClock::install(5000000);
  dorvClockUpdate();
  const uint32_t now = dorvClockSeconds();
  // Keeps now - 5 from wrapping around below zero in unsigned arithmetic.
  ASSERT_GT(now, 5u);
  Instance::Listing listing;
  listing.requestId = 9;
  listing.status = 1;
  listing.statuses.resize(2);
  listing.statuses[0].key.category = 3;
  listing.statuses[0].times[0] = now + 100;  // ahead: travels as 101, read back as now + 101
  listing.statuses[0].times[1] = now - 5;    // past: travels as 0
  listing.statuses[1].value16 = 65535;
  listing.statuses[1].value13 = 8191;
  ActionStream s;
  const int bits = listing.Serialize(1, s.rewind());
  // Request id, status and count take 96 bits and each status 272, which makes 96 + 544 = 640 for
  // two.
  EXPECT_EQ(bits, 32 + 32 + 32 + 2 * 272);
  Instance::Listing back;
  ASSERT_EQ(back.Serialize(0, s.rewind(bits)), bits);
  ASSERT_EQ(back.statuses.size(), 2u);
  EXPECT_EQ(back.statuses[0].key.category, 3u);
  EXPECT_EQ(back.statuses[0].times[0], now + 101);
  EXPECT_EQ(back.statuses[0].times[1], 0u);
  EXPECT_EQ(back.statuses[1].value16, 65535u);
  EXPECT_EQ(back.statuses[1].value13, 8191u);
  qx3test::ManualClock::remove();
  dorvClockUpdate();
}

TEST(InstanceRecords, ListingCountsTheMessageCannotHoldAreRefused)
{
  // Status 0 accepts even a count of 0xFFFFFFFF and keeps no entry. With status 1 the entries must
  // fit the message: 46 of them end at bit 96 + 46 * 272 = 12608, while a 47th would need 12880,
  // so that listing is refused and its vector stays empty.
  const struct {
    uint32_t status;
    uint32_t count;
    bool accepted;
    size_t kept;
  } cases[] = {{0, 0xFFFFFFFF, true, 0}, {1, 0, true, 0}, {1, 46, true, 46}, {1, 47, false, 0},
               {1, 0xFFFFFFFF, false, 0}};
  for (const auto& c : cases) {
    ActionStream s;
    ACTION_OBJECT* a = s.rewind();
    DorvFields f(1, a);
    uint32_t request = 1, status = c.status, count = c.count;
    f.u32(request);
    f.u32(status);
    f.u32(count);
    // The rest of the largest message is zeros: room for 46 statuses after the header.
    Instance::Listing back;
    const int r = back.Serialize(0, s.rewind());
    EXPECT_EQ(r >= 0, c.accepted) << c.count;
    EXPECT_EQ(back.statuses.size(), c.kept) << c.count;
  }
}

class InstanceTest : public ServiceTest {
 protected:
  void SetUp() override
  {
    ServiceTest::SetUp();
    // rnOnline is a global that OfflineSendsNothing clears, so TearDown has to put the old value
    // back.
    savedOnline_ = rnOnline;
    rnOnline = 1;
  }
  void TearDown() override
  {
    rnOnline = savedOnline_;
    ServiceTest::TearDown();
  }
  int sendAnswer(uint32_t status, uint32_t category, uint8_t message = 2)
  {
    InstanceAnswer answer;
    answer.status = status;
    answer.key.id = 0xA0000000Bull;
    answer.key.value = 0x0000000C0000000Dull;
    answer.key.category = category;
    answer.key.type = 2;
    return hostSend(INSTANCE_SERVICE, message, answer);
  }
  uint32_t bytesSent()
  {
    DorvConnectionInfo info{};
    dorvGetConnectionInfo(client.GetHostConnection(), &info);
    return info.bytesSent;
  }
  // Word 4 holds the category of the accepted answer; before the first answer it reads 1.
  uint32_t currentInstance() { return uint32_t(client.GetClassData()->instance.words[4]); }

  int savedOnline_ = 0;
};

TEST_F(InstanceTest, AnswerWithStatusOneReachesTheClient)
{
  ASSERT_GT(sendAnswer(1, 6), 0);
  ASSERT_TRUE(pumpUntil([&] { return !client.selections.empty(); }));
  const InstanceSelection& s = client.selections[0];
  EXPECT_EQ(s.result, 1);
  // The 64-bit id and value arrive split into words, low half first: 0xA0000000B gives 0xB, then
  // 0xA.
  EXPECT_EQ(s.words[0], 0xB);
  EXPECT_EQ(s.words[1], 0xA);
  EXPECT_EQ(s.words[2], 0xD);
  EXPECT_EQ(s.words[3], 0xC);
  EXPECT_EQ(s.words[5], 2);
  EXPECT_EQ(currentInstance(), 6u);
  EXPECT_EQ(client.GetReplySlot(qx3::kReplyInstanceSelect), 0);
}

TEST_F(InstanceTest, OtherStatusesAndMessageThreeReachNoHandler)
{
  ASSERT_GT(sendAnswer(0, 6), 0);
  ASSERT_GT(sendAnswer(2, 6), 0);
  ASSERT_GT(sendAnswer(1, 6, 3), 0);
  // Nothing should arrive, so there is no condition to pump for; sync lets the three answers be
  // processed before the checks.
  sync();
  EXPECT_TRUE(client.selections.empty());
  EXPECT_EQ(currentInstance(), 1u);
}

TEST_F(InstanceTest, SelectingTheCurrentInstanceSendsNothing)
{
  ASSERT_EQ(currentInstance(), 1u);  // the instance number before the first answer
  // Lets traffic already under way finish, so that the two byte counts differ only if the call
  // itself sent something.
  settle();
  const uint32_t before = bytesSent();
  EXPECT_EQ(instanceSelect(client, 1, 1), 1);
  settle();
  EXPECT_EQ(bytesSent(), before);
  EXPECT_EQ(client.GetReplySlot(qx3::kReplyInstanceSelect), 0);
}

TEST_F(InstanceTest, OfflineSendsNothing)
{
  rnOnline = 0;
  settle();
  const uint32_t before = bytesSent();
  EXPECT_EQ(instanceSelect(client, 4, 1), -2);
  settle();
  EXPECT_EQ(bytesSent(), before);
}

TEST_F(InstanceTest, SelectionWaitsForTheAnswer)
{
  // The host's answer is already on its way when the request goes out.
  ASSERT_GT(sendAnswer(1, 4), 0);
  const uint32_t before = bytesSent();
  // The call waits for the answer itself and returns 0 with the new instance already current. That
  // is why the answer has to be queued first: a single-threaded test could not send it during the
  // wait.
  EXPECT_EQ(instanceSelect(client, 4, 3), 0);
  EXPECT_EQ(currentInstance(), 4u);
  settle();
  EXPECT_GT(bytesSent(), before);
}

TEST_F(InstanceTest, ARefusedSelectionTimesOut)
{
  ASSERT_GT(sendAnswer(0, 4), 0);
  // An answer with status 0 reaches no handler, so the wait ends without a result and returns -1.
  EXPECT_EQ(instanceSelect(client, 4, 0), -1);
  EXPECT_EQ(currentInstance(), 1u);
}

}  // namespace
