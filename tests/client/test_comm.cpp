// Comm service: records, senders and the receive path of the world traffic.
#include <gtest/gtest.h>

#include <cstring>

#include "app/core/worldclock.h"
#include "client/comm.h"
#include "client/nethandlers.h"
#include "client/online.h"
#include "client/poscodec.h"
#include "support/action_stream.h"
#include "support/posfixture.h"
#include "test_comm_loop.h"

namespace {

using commloop::payloadOf;
using commloop::RawPayload;

// ---- records ------------------------------------------------------------------------------------

TEST(CommRecords, HitsTravelFromTheSlotsInUse)
{
  VEHICLE_HIT hit;
  hit.value = -7;
  // Slots 3 and 9 are filled and the others left unused, so the packer has to step over the gaps.
  // On the far side the two come back closed up as slots 0 and 1, in the same order.
  hit.hits[3] = 2;
  hit.part[3] = 11;
  hit.amount[3] = 500;
  hit.hits[9] = 1;
  hit.part[9] = 22;
  hit.amount[9] = 65535;
  hit.count = 5;  // stale: the slots in use decide
  ActionStream s;
  const int bits = s.pack(hit);
  // The fixed head ends with the 8-bit count and takes 104 bits; each slot in use adds 32, so 104
  // + 2 * 32 = 168. Going by the stale count of 5 would give 264.
  EXPECT_EQ(bits, 32 + 32 + 32 + 8 + 2 * 32);
  VEHICLE_HIT back;
  ASSERT_EQ(s.unpack(back), bits);
  EXPECT_EQ(back.count, 2u);
  EXPECT_EQ(back.part[0], 11);
  EXPECT_EQ(back.amount[0], 500);
  EXPECT_EQ(back.part[1], 22);
  EXPECT_EQ(back.amount[1], 65535);
  // Slot 2 lies past the two hits that travelled and has to read as unused.
  EXPECT_EQ(back.hits[2], 0);
}

TEST(CommRecords, HitCountsOutsideOneToSixteenAreRefused)
{
  // Both limits are tried from either side (0 and 1, 16 and 17); 255 is the most the 8-bit field
  // can carry.
  const struct {
    uint32_t count;
    bool accepted;
  } cases[] = {{0, false}, {1, true}, {16, true}, {17, false}, {255, false}};
  for (const auto& c : cases) {
    ActionStream s;
    uint32_t count = c.count;
    // Only the count is written, at bit 96 behind the three 32-bit values of the head, since the
    // packer works the count out itself and could not be made to send a wrong one.
    dorvPackU32(1, s.action.buffer, 96, &count, 8);
    VEHICLE_HIT back;
    const int r = s.unpack(back);
    // An accepted record returns the bits it read, a refused one a negative code, here -22.
    EXPECT_EQ(r >= 0, c.accepted) << c.count;
    if (!c.accepted) {
      EXPECT_EQ(r, -22);
    }
  }
}

TEST(CommRecords, RequestReplyAndSmallRecords)
{
  ActionStream s;
  VEHICLE_REQUEST request;
  request.stamp = -5;
  request.ref.serial = 99;
  request.ref.spec = WEAPON_SPEC{4, 1, 2, 3};
  request.small[0] = 3;
  request.small[1] = 1;
  request.small[2] = 15;
  // An object id with index 0 travels as 16 bits.
  EXPECT_EQ(request.packRequest(1, s.rewind()), 32 + 32 + 16 + 16 + 4 + 2 + 2);

  VEHICLE_REQUEST reply{};
  reply.ref = request.ref;
  // A nonzero id makes the object id take 48 bits in place of the 16 it took in the request above,
  // which brings this reply to 144 bits.
  reply.ref.key.id = 8;
  reply.ref.key.x = -2;
  // Slot 1 is skipped and stays 0, so the 4 that comes back in it can only have been taken from
  // the spec.
  reply.trailing[0] = 5;
  reply.trailing[2] = 6;
  reply.replyCode = -3;
  reply.value16 = 40;
  const int bits = reply.packReply(1, s.rewind());
  EXPECT_EQ(bits, 32 + 32 + 48 + 16 + 3 + 3 + 4 + 6);
  VEHICLE_REQUEST back{};
  // The target starts with a wrong class, so the 0 expected below shows that decoding overwrites
  // the whole key and leaves nothing of what the record held before.
  back.ref.key.cls = 7;
  ASSERT_EQ(back.packReply(0, s.rewind()), bits);
  EXPECT_EQ(back.replyCode, -3);
  EXPECT_EQ(back.trailing[1], 4);  // the WEAPON_SPEC's country
  EXPECT_EQ(back.ref.key.x, -2);
  EXPECT_EQ(back.ref.key.cls, 0);

  CommMobileSpawn spawn;
  spawn.action = 2;
  spawn.x = 1.5f;
  EXPECT_EQ(s.pack(spawn), 8 + 96);
  CommMobileSpawn spawnBack;
  // Packing and unpacking are not symmetric for this record: 104 bits are written, but the reader
  // stops after the first 8 and the position is left unread. A round trip that compares the two
  // bit counts would fail here.
  EXPECT_EQ(s.unpack(spawnBack), 8);  // only the action is read
  EXPECT_EQ(spawnBack.action, 2);

  CLIENT_TABLE_CONTACT contact;
  // The sum is 71 bits, which goes out as 9 bytes.
  EXPECT_EQ(s.pack(contact), 32 + 16 + 16 + 1 + 4 + 1 + 1);
}

// ---- over the loopback host ------------------------------------------------------------------------

using CommLoop = commloop::ServiceLoop;

// Packs a list into a buffer of 1586 bytes, then trims it to the bytes really written, rounding a
// partly used byte up (17 bits become 3 bytes). Without the trim the message would carry the
// unused tail of the buffer as payload.
RawPayload updateMessage(qx3test::UpdateListWriter& w)
{
  RawPayload p;
  p.bytes.resize(1586);
  const int bits = w.write(p.bytes.data(), int(p.bytes.size()));
  p.bytes.resize(size_t((bits + 7) / 8));
  return p;
}

TEST_F(CommLoop, PositionUpdateReachesTheClientOnlyWhenWhole)
{
  qx3test::UpdateListWriter good;
  good.mode = 0;
  for (int i = 0; i < 3; ++i) {
    VEHICLE_UPDATE_HEADER e;
    std::memset(&e, 0, sizeof e);
    e.handle = uint32_t(i + 1);
    e.flags = VUPD_MOTION;
    good.entries.push_back(e);
  }
  qx3test::UpdateListWriter badCount = good;
  // The list claims 40 entries while only three follow it.
  badCount.count = 40;
  RawPayload cut = updateMessage(good);
  cut.bytes.resize(cut.bytes.size() / 2);

  // Both damaged messages go ahead of the whole one on the same TCP connection, so they have been
  // handled by the time the good list is counted.
  ASSERT_GT(hostSend(140, 35, updateMessage(badCount)), 0);
  ASSERT_GT(hostSend(140, 35, cut), 0);
  ASSERT_GT(hostSend(140, 35, updateMessage(good)), 0);
  ASSERT_TRUE(pumpUntil([&] { return recorder_.updateLists == 1; }));
  // The wait above ends at the first list, so a second one wrongly let through would go unnoticed
  // without this extra pumping.
  settle();
  EXPECT_EQ(recorder_.updateLists, 1);
  EXPECT_EQ(recorder_.updateEntries, 3);
  EXPECT_EQ(commloop::gDrops, 2);
}

TEST_F(CommLoop, VehicleRequestReplyAndOtherReceivers)
{
  VEHICLE_REQUEST reply{};
  reply.stamp = 1234;
  reply.ref.spec = WEAPON_SPEC{2, 1, 1, 9};
  reply.replyCode = 1;
  RawPayload replyBytes;
  {
    // The record has a request form and a reply form on the wire, and payloadOf offers no choice
    // between them, so the reply is packed here by hand and rounded up to whole bytes.
    ActionStream s;
    const int bits = reply.packReply(1, s.rewind());
    replyBytes.bytes.assign(s.bytes, s.bytes + (bits + 7) / 8);
  }
  ASSERT_GT(hostSend(140, 31, replyBytes), 0);
  CLIENT_TABLE_CONTACT contact;
  ASSERT_GT(hostSend(140, 62, payloadOf(contact)), 0);
  CommMobileSpawn spawn;
  spawn.action = 3;
  ASSERT_GT(hostSendRecord(140, 64, &spawn), 0);
  CommWorldExit exit;
  exit.word2 = 8;
  ASSERT_GT(hostSendRecord(140, 53, &exit), 0);
  // The cell exit was sent last, so once it has arrived the three messages before it have been
  // handled too and their counts can be checked without further waiting.
  ASSERT_TRUE(pumpUntil([&] { return recorder_.exits == 1; }));
  EXPECT_EQ(recorder_.replies, 1);
  EXPECT_EQ(recorder_.lastReply.stamp, 1234);
  // The host never set this slot; the 2 is the first field of the WEAPON_SPEC it sent.
  EXPECT_EQ(recorder_.lastReply.trailing[1], 2);
  EXPECT_EQ(recorder_.contacts, 1);
  EXPECT_EQ(recorder_.mobileSpawns, 1);
  EXPECT_EQ(commloop::gDrops, 0);
}

TEST_F(CommLoop, HostileRecordsAreDroppedAndTheClientKeepsRunning)
{
  VEHICLE_REQUEST reply{};
  // Five bytes are 40 bits, while the reply in the records test takes 144.
  RawPayload shortReply{std::vector<uint8_t>(5, 0)};
  RawPayload hit17{std::vector<uint8_t>(40, 0)};
  hit17.bytes[12] = 17;  // the count behind three 32-bit values
  CLIENT_TABLE_CONTACT contact;
  CommResupply resupply;
  ASSERT_GT(hostSend(140, 31, shortReply), 0);
  ASSERT_GT(hostSend(140, 43, hit17), 0);
  ASSERT_GT(hostSend(140, 37, RawPayload{{1, 2, 3}}), 0);  // never accepted
  // 40 of the contact's 71 bits are kept, so the message breaks off partway through the record.
  ASSERT_GT(hostSend(140, 62, payloadOf(contact, 40)), 0);
  ASSERT_GT(hostSend(140, 67, payloadOf(resupply, 64)), 0);
  ASSERT_GT(hostSend(140, 65, RawPayload{}), 0);            // death by building without its action byte
  ASSERT_GT(hostSend(140, 68, RawPayload{{0, 0, 0, 1}}), 0);  // no local vehicle model: refused
  CommMobileSpawn spawn;
  spawn.action = 1;
  // A sound message closes the row. Its arrival proves that the connection outlived the bad ones
  // and that they have all been dealt with.
  ASSERT_GT(hostSendRecord(140, 64, &spawn), 0);
  ASSERT_TRUE(pumpUntil([&] { return recorder_.mobileSpawns == 1; }));
  settle();
  // One drop for each of the seven messages sent ahead of the spawn; a bad message that slipped
  // through or was ignored without a report would change the sum.
  EXPECT_EQ(commloop::gDrops, 7);
  EXPECT_EQ(recorder_.replies, 0);
  EXPECT_EQ(recorder_.contacts, 0);
  EXPECT_EQ(recorder_.exits, 0);
  (void)reply;
}

TEST_F(CommLoop, OwnStateGoesOutAsItsEncodedBytes)
{
  VEHICLE_UPDATE_HEADER received;
  std::memset(&received, 0, sizeof received);
  int states = 0;
  qx3test::LoopHost::route(140, 34, nullptr);
  host_.onHost(140, 34, [&](qx3test::LoopHost&, int, ACTION_OBJECT* a) {
    // The same function decodes when its first argument is 0. Only a state that decodes without an
    // error is counted, so the wait below cannot end on damaged bytes.
    if (vupdEncodeOwnState(0, a->buffer, a->position, &received) >= 0)
      ++states;
  });
  VEHICLE_UPDATE_HEADER own;
  std::memset(&own, 0, sizeof own);
  own.flags = VUPD_WEAPONS_LOW | VUPD_WEAPONS_HIGH | VUPD_EVENTS | VUPD_MOTION;
  // The horizontal values are split into cells of 10000 on the way: 1234567 becomes cell 123 and
  // remainder 4567. The division rounds toward zero, so -15000 gives cell -1 and remainder -5000,
  // not -2 and 5000. The third value, the altitude, travels whole.
  own.relative[0] = -15000;
  own.relative[1] = 1234567;
  own.relative[2] = 250000;
  uint8_t staging[VUPD_OWNSTATE_BYTES] = {};
  // Encoding has to come before the send, as it also fills in own.encodedSize, the length in bytes
  // passed on below; the value returned here counts bits.
  const int bits = vupdEncodeOwnState(1, DorvBuffer(staging), 0, &own);
  ASSERT_GT(bits, 0);
  ASSERT_GT(commSendOwnState(client_, staging, own.encodedSize), 0);
  ASSERT_TRUE(pumpUntil([&] { return states == 1; }));
  EXPECT_EQ(received.cell[0], -1);
  EXPECT_EQ(received.relative[0], -5000);
  EXPECT_EQ(received.cell[1], 123);
  EXPECT_EQ(received.relative[1], 4567);
  EXPECT_EQ(received.relative[2], 250000);
}

// What the owners' handlers saw (the handlers are plain functions, as the modules register them).
struct Seen {
  // The -1 values mean that no handler has run yet, which keeps that case apart from a real handle
  // or part of 0.
  int hits = 0, hitPart = -1, states = 0, lastHandle = -1, removals = 0, removedHandle = -1;
  int resupplies = 0, placed = 0;
  double at[3] = {};
  // Decides what the position handler answers: true places the client, false makes it refuse.
  bool placeable = true;
};
// Global because the handlers are lambdas without captures and cannot reach the test's own
// variables; a test that uses it has to reset it first.
Seen gSeen;

// The comm messages reach the handlers their owning modules registered, and only those: the
// network client names no vehicle, persona or infantry function.
TEST_F(CommLoop, EachMessageReachesTheHandlerItsOwnerRegistered)
{
  gSeen = Seen{};
  // A copy of the whole table, put back at the end, while h refers to the live one. The table is
  // shared by the process, so handlers left in it would be called by later tests.
  const NET_HANDLERS_SERVICE before = netHandlersService();
  NET_HANDLERS_SERVICE& h = netHandlersService();
  h.vehicles.vehicleHit = [](const VEHICLE_HIT& hit) {
    ++gSeen.hits;
    gSeen.hitPart = hit.part[0];
  };
  // Odd handles are refused where they are applied.
  h.vehicles.vehicleState = [](const VEHICLE_UPDATE_HEADER& u) {
    ++gSeen.states;
    gSeen.lastHandle = int(u.handle);
    return u.handle % 2 == 0;
  };
  h.vehicles.vehicleRemoved = [](int handle, int) {
    ++gSeen.removals;
    gSeen.removedHandle = handle;
  };
  h.infantry.resupply = [](const wchar_t*) { ++gSeen.resupplies; };
  h.persona.positionSet = [](double x, double y, double z) {
    if (!gSeen.placeable)
      return false;
    ++gSeen.placed;
    gSeen.at[0] = x, gSeen.at[1] = y, gSeen.at[2] = z;
    return true;
  };

  VEHICLE_HIT hit;
  hit.part[0] = 7;
  hit.hits[0] = 1;
  hit.amount[0] = 40;
  ASSERT_GT(hostSend(140, 43, payloadOf(hit)), 0);
  CommResupply resupply;
  ASSERT_GT(hostSend(140, 67, payloadOf(resupply)), 0);
  CommPositionSet where;
  where.x = 10, where.y = -20, where.z = 30;
  ASSERT_GT(hostSend(140, 68, payloadOf(where)), 0);
  qx3test::UpdateListWriter list;
  list.mode = 0;
  VEHICLE_UPDATE_HEADER e;
  std::memset(&e, 0, sizeof e);
  e.handle = 12;
  e.flags = VUPD_MOTION;
  // Altitudes are in centimetres with sea level at 200000: 215000 - 200000 = 15000 cm, or 150 m.
  e.relative[2] = 215000;  // 150 m above sea level
  list.entries.push_back(e);
  list.removals.push_back(VUPD_REMOVAL{31, 0});
  ASSERT_GT(hostSend(140, 35, updateMessage(list)), 0);
  ASSERT_TRUE(pumpUntil([&] { return gSeen.hits == 1 && gSeen.resupplies == 1 && gSeen.placed == 1 && gSeen.removals == 1; }))
      << "hits " << gSeen.hits << ", resupplies " << gSeen.resupplies << ", placed " << gSeen.placed << ", removals "
      << gSeen.removals;
  EXPECT_EQ(gSeen.hitPart, 7);
  EXPECT_EQ(gSeen.states, 1);
  EXPECT_EQ(gSeen.lastHandle, 12);
  EXPECT_EQ(gSeen.removedHandle, 31);
  EXPECT_EQ(recorder_.updateRefused, 0);
  // The list tells its receiver how many of its entries failed their own checks (an altitude at
  // the end of its field); one its handler refuses for its own limits (an odd handle here) is not
  // counted.
  const int lists = recorder_.updateLists;
  // The list still holds handle 12 from the first send, so with the two added here it carries
  // three entries: 12 is sound, 13 is odd and 14 has an altitude of 0.
  list.entries.push_back(e);
  list.entries.back().handle = 13;
  list.entries.push_back(e);
  list.entries.back().handle = 14;
  list.entries.back().relative[2] = 0;
  // Left in place, the removal of handle 31 would go out a second time.
  list.removals.clear();
  ASSERT_GT(hostSend(140, 35, updateMessage(list)), 0);
  ASSERT_TRUE(pumpUntil([&] { return recorder_.updateLists == lists + 1; }));
  EXPECT_EQ(recorder_.updateEntries, 3);
  // One call from the first list and three from the second: the handler is called even for handle
  // 14, whose altitude fails the check.
  EXPECT_EQ(gSeen.states, 4);
  EXPECT_EQ(recorder_.updateRefused, 1);
  EXPECT_DOUBLE_EQ(gSeen.at[0], 10.0);
  EXPECT_DOUBLE_EQ(gSeen.at[1], -20.0);
  EXPECT_DOUBLE_EQ(gSeen.at[2], 30.0);
  // Refused entries do not make the message itself a drop, unlike the refused position set that
  // follows.
  EXPECT_EQ(commloop::gDrops, 0);

  // A position set with nothing to place is refused.
  gSeen.placeable = false;
  ASSERT_GT(hostSend(140, 68, payloadOf(where)), 0);
  // The handler's false travels back through the receive path and turns the whole message into a
  // drop.
  ASSERT_TRUE(pumpUntil([&] { return commloop::gDrops == 1; })) << "drops " << commloop::gDrops;
  EXPECT_EQ(gSeen.placed, 1);
  netHandlersService() = before;
}

// A list's world time sets the clock though the vehicles refuse a record of it for this client's
// own limits (a vehicle type it lacks, a full pool); records that fail their own checks keep it
// from the clock.
TEST_F(CommLoop, AVehicleTheClientCannotKeepLeavesTheListsWorldTimeGood)
{
  const NET_HANDLERS_SERVICE before = netHandlersService();
  const int wasOnline = rnOnline;
  rnOnline = 1;
  // Makes the recorder pass each list on to the game client's own code, which is what sets the
  // clock; otherwise the recorder would only count it.
  recorder_.gameClientLists = true;
  // The vehicles refuse every record, as they refuse an identity of a type they lack.
  netHandlersService().vehicles.vehicleState = [](const VEHICLE_UPDATE_HEADER&) { return false; };
  VEHICLE_UPDATE_HEADER sound;
  std::memset(&sound, 0, sizeof sound);
  sound.handle = 7004;
  sound.flags = VUPD_MOTION | VUPD_IDENTITY;
  sound.spec = WEAPON_SPEC{4, 2, 15, 31};  // no type of this client
  sound.relative[2] = 215000;
  // Each case changes the sound record in at most one field besides its handle, so a clock left
  // alone can be put down to that field.
  const struct {
    const char* what;
    uint32_t handle;
    int32_t altitude;
    uint8_t country;
    bool taken;
  } cases[] = {
      {"a vehicle of a type this client lacks", 7004, 215000, 4, true},
      {"an altitude at the top of its field", 7005, VUPD_ALTITUDE_TOP_CM, 4, false},
      {"an altitude at the bottom of its field", 7006, 0, 4, false},
      {"a country beyond the game's", 7007, 215000, 11, false},
      {"a handle of the local mirrors", 0x80000001u, 215000, 4, false},
  };
  for (const auto& c : cases) {
    // The clock goes back to noon before each case. Otherwise the 1620 taken from the first list
    // would still stand in the next case and look like a time taken there.
    clockSetSecondOfDay(43200);
    clockSetRate(1.0f);
    gcForgetWorldTime();
    qx3test::UpdateListWriter list;
    // The time and the record travel in the same message, since the verdict on the record decides
    // what happens to the time.
    list.flags = VUPD_MSG_ENTRIES | VUPD_MSG_WORLDTIME;
    list.worldTime[0] = 1620;
    list.worldTime[1] = 1;
    VEHICLE_UPDATE_HEADER e = sound;
    e.handle = c.handle;
    e.relative[2] = c.altitude;
    e.spec.wCountry = c.country;
    list.entries.push_back(e);
    const int lists = recorder_.updateLists;
    ASSERT_GT(hostSend(140, 35, updateMessage(list)), 0) << c.what;
    // The list arrives and is counted in every case, so only the clock tells a time taken from a
    // time refused.
    ASSERT_TRUE(pumpUntil([&] { return recorder_.updateLists == lists + 1; })) << c.what;
    uint32_t second = 0;
    clockGetSecondOfDay(&second);
    EXPECT_EQ(second, c.taken ? 1620u : 43200u) << c.what;
  }
  // The clock, the online flag and the handler table are shared by the whole process and have to
  // be put back for the tests that follow.
  gcForgetWorldTime();
  clockInit();
  rnOnline = wasOnline;
  netHandlersService() = before;
}

TEST_F(CommLoop, CaptureReportOfZeroIsNotSent)
{
  FULL_OBJ_ID object;
  object.id = 3;
  // The zero is turned down with -1 on a live connection: the two sends after it succeed on the
  // same one.
  EXPECT_EQ(commSendCaptureReport(client_, object, 0), -1);
  EXPECT_GT(commSendCaptureReport(client_, object, 5), 0);
  EXPECT_GT(commSendCaptureStart(client_, object), 0);
}

}  // namespace
