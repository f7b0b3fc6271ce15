// Message wrappers: envelopes, array fragments and the receive path into the routers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/netmsg.h"
#include "dorv/names.h"
#include "dorv/records.h"
#include "dorv/register.h"
#include "support/action_stream.h"
#include "support/loophost.h"

namespace {

// A record of one 8-bit and one 32-bit field.
struct Pair {
  uint8_t a = 0;
  uint32_t b = 0;
  // One field list serves both ways: direction 1 writes a and b into the stream, 0 reads them
  // back. The returned position lets a caller count bits, here 8 + 32 = 40.
  int packer(int direction, ACTION_OBJECT* action)
  {
    DorvFields f(direction, action);
    f.u8(a);
    f.u32(b);
    return f.position();
  }
};

// A record whose text can be made larger than any fragment.
struct Blob {
  std::string text;
  int packer(int direction, ACTION_OBJECT* action)
  {
    DorvFields f(direction, action);
    // The limit of 1000 lets through the 600-character text that a 522-byte fragment can't hold.
    f.text(text, 1000);
    return f.position();
  }
};

// Who-list and squad records under their own types, so that these tests' routers stand beside the
// client's own routers of the real messages.
struct WhoEntry : ChatWho {
  using ChatWho::ChatWho;
  // Needed because declaring the constructor below suppresses the implicit default one.
  WhoEntry() = default;
  // Implicit on purpose: the tests push plain ChatWho values into arrays of WhoEntry.
  WhoEntry(const ChatWho& w) : ChatWho(w) {}
};
struct SquadEntry : SquadMsg {
  SquadEntry() = default;
  SquadEntry(const SquadMsg& m) : SquadMsg(m) {}
};

// What the netRoute overloads below saw. The fixtures reset it in SetUp, since it is shared by the
// whole program and would otherwise carry counts from one test into the next.
struct Routed {
  int calls = 0;
  std::vector<size_t> fragmentSizes;
  int connection = 0;
  std::vector<ChatWho> who;
  uint64_t id = 0;
  uint32_t value = 0;
  // Its meaning depends on the router that ran: the cursor for an array, the kind for a message,
  // the action for an object.
  uint32_t kind = 0;
  Pair pair;
};
Routed gRouted;

}  // namespace

// The three overloads return 5, 6 and 7, so the value that comes back from callbackRecv tells
// which router ran, or that an error such as -22 came before it.
int netRoute(int connection, dorv_network_array<WhoEntry>& incoming)
{
  ++gRouted.calls;
  gRouted.connection = connection;
  gRouted.fragmentSizes.push_back(incoming.items.size());
  // Replaces the elements of the previous fragment; a test that wants the whole array has to
  // gather them itself, as LongArraySplitsIntoFragments does.
  gRouted.who.assign(incoming.items.begin(), incoming.items.end());
  gRouted.id = incoming.id;
  gRouted.value = incoming.value;
  gRouted.kind = incoming.cursor;  // the element count once the last fragment arrived
  return 5;
}

int netRoute(int connection, dorv_network_msg<Pair>& incoming)
{
  ++gRouted.calls;
  gRouted.id = incoming.id;
  gRouted.kind = incoming.kind;
  gRouted.pair = incoming.payload;
  return 6;
}

int netRoute(int connection, dorv_network_object<SquadEntry>& incoming)
{
  ++gRouted.calls;
  gRouted.kind = incoming.action;
  return 7;
}

namespace {

class NetMsg : public ::testing::Test {
 protected:
  void SetUp() override { gRouted = Routed{}; }
  ActionStream s;
};

TEST_F(NetMsg, MessageEnvelope)
{
  dorv_network_msg<Pair> msg(Pair{9, 0x01020304}, 0xABCD123456789ABCull, 77, ACTION_RECORD);
  // Kind 8 bits, id 48, value 32, then the record's 8 + 32: 128 bits in all.
  EXPECT_EQ(s.pack(msg), 8 + 48 + 32 + 8 + 32);
  dorv_network_msg<Pair> back;
  EXPECT_EQ(s.unpack(back), 8 + 48 + 32 + 40);
  EXPECT_EQ(back.id, 0x123456789ABCull);  // the top 16 bits never travel
  EXPECT_EQ(back.value, 77u);
  EXPECT_EQ(back.payload.b, 0x01020304u);

  dorv_network_msg<Pair> request;
  EXPECT_EQ(request.kind, uint32_t(ACTION_DEFAULT));
  request.kind = ACTION_REQUEST;
  // A request carries no record, so the message ends after the envelope: 8 + 48 + 32 = 88 bits.
  EXPECT_EQ(s.pack(request), 88);
}

TEST_F(NetMsg, MessageWithoutRecordStillReachesItsRouter)
{
  dorv_network_msg<Pair> full(Pair{1, 42}, 5, 0, ACTION_RECORD);
  s.pack(full);
  EXPECT_EQ(dorv_network_msg<Pair>::callbackRecv(s.rewind()), 6);
  EXPECT_EQ(gRouted.pair.b, 42u);

  dorv_network_msg<Pair> empty;
  s.pack(empty);
  EXPECT_EQ(dorv_network_msg<Pair>::callbackRecv(s.rewind()), 6);
  EXPECT_EQ(gRouted.kind, uint32_t(ACTION_DEFAULT));
  EXPECT_EQ(gRouted.pair.b, 42u);  // the record the incoming instance last held

  // A truncated message never reaches the router.
  s.pack(full);
  // 40 bits hold the 8-bit kind and 32 of the id's 48 bits, so reading fails inside the envelope
  // and the call count stays at 2.
  EXPECT_EQ(dorv_network_msg<Pair>::callbackRecv(s.rewind(40)), -22);
  EXPECT_EQ(gRouted.calls, 2);
}

TEST_F(NetMsg, ObjectEnvelope)
{
  dorv_network_object<SquadEntry> none(ACTION_REQUEST);
  // Without a record the object is its 8-bit action alone; unlike a message it has no id or value.
  EXPECT_EQ(s.pack(none), 8);
  SquadMsg msg;
  msg.command = 1;
  dorv_network_object<SquadEntry> full(msg, ACTION_REQUEST);
  // Handing over a record overrides the action passed with it: ACTION_REQUEST becomes
  // ACTION_RECORD.
  EXPECT_EQ(full.action, uint32_t(ACTION_RECORD));
  EXPECT_EQ(s.pack(full), 8 + 8 + 64);
  EXPECT_EQ(dorv_network_object<SquadEntry>::callbackRecv(s.rewind()), 7);
  EXPECT_EQ(gRouted.kind, uint32_t(ACTION_RECORD));
}

TEST_F(NetMsg, EmptyArrayIsOneLastFragment)
{
  // The arguments are the 64-bit id, the 32-bit value and the largest fragment in bytes.
  dorv_network_array<WhoEntry> list(3, 4, 522);
  EXPECT_EQ(list.kind, uint32_t(ACTION_IDLE));
  EXPECT_EQ(s.pack(list), 8 + 64 + 32);  // idle: no body
  list.kind = ACTION_RECORD;
  EXPECT_EQ(s.pack(list), 8 + 64 + 32 + 16);
  uint16_t count = 0;
  // The count follows the envelope, at bit 8 + 64 + 32 = 104.
  dorvPackU16(0, DorvBuffer(s.bytes), 104, &count, 16);
  // The top bit marks the last fragment and the low 15 bits count its elements, so 0x8000 is a
  // last fragment of none.
  EXPECT_EQ(count, 0x8000);
  EXPECT_EQ((dorv_network_array<WhoEntry>::callbackRecv(s.rewind())), 5);
  EXPECT_EQ(gRouted.calls, 1);
  EXPECT_TRUE(gRouted.who.empty());
  EXPECT_EQ(gRouted.id, 3u);
}

TEST_F(NetMsg, LongArraySplitsIntoFragments)
{
  dorv_network_array<WhoEntry> list(0x1122334455667788ull, 9, 522);
  for (int i = 0; i < 150; ++i) {
    ChatWho w;
    w.handle = uint64_t(i + 65);
    list.items.push_back(w);
  }
  // Fragments as the sender produces them: kind 1 first, then 2, until the cursor reaches the end.
  list.kind = ACTION_RECORD;
  int fragments = 0;
  std::vector<ChatWho> received;
  while (true) {
    int bits = s.pack(list);
    ASSERT_GT(bits, 0);
    // A fragment has to leave 16 bits of its 522 bytes free: at most 4176 - 16 = 4160 bits.
    ASSERT_LE(bits + 16, 522 * 8);
    uint8_t kind = 0;
    dorvPackU8(0, DorvBuffer(s.bytes), 0, &kind, 8);
    EXPECT_EQ(kind, fragments == 0 ? 1 : 2);
    ++fragments;
    EXPECT_EQ((dorv_network_array<WhoEntry>::callbackRecv(s.rewind())), 5);
    received.insert(received.end(), gRouted.who.begin(), gRouted.who.end());
    // The sender's cursor counts the elements packed so far, so it reaches size() with the last
    // fragment.
    const bool last = list.cursor >= list.size();
    EXPECT_EQ(gRouted.kind, last ? gRouted.who.size() : 0u);  // only the last fragment sets the cursor
    if (last)
      break;
    list.kind = ACTION_DEFAULT;
  }
  // At least three fragments, so that one in the middle, neither first nor last, is covered too.
  EXPECT_GT(fragments, 2);
  ASSERT_EQ(received.size(), 150u);
  // Handles start at 65, so element 149 has 214. Checking the last one shows that no element was
  // lost or doubled at a fragment's edge.
  EXPECT_EQ(received[149].handle, 150u + 64);
  EXPECT_EQ(gRouted.id, 0x1122334455667788ull);  // all 64 bits travel
}

TEST_F(NetMsg, ElementLargerThanAFragmentIsDroppedNotLoopedOn)
{
  dorv_network_array<Blob> list(1, 0, 522);
  list.items.push_back(Blob{std::string(600, 'x')});
  list.items.push_back(Blob{"small"});
  list.kind = ACTION_RECORD;
  // The pack fails, yet the cursor moves past the element. If it stayed at 0, a sender that packs
  // until the cursor reaches the end would never finish.
  EXPECT_EQ(s.pack(list), -22);
  EXPECT_EQ(list.cursor, 1u);
  list.kind = ACTION_DEFAULT;
  EXPECT_GT(s.pack(list), 0);
  EXPECT_EQ(list.cursor, 2u);
}

TEST_F(NetMsg, HostileArrayCountStopsAtTheEndOfTheMessage)
{
  // kind 1, id, value, then a count of 32767 with only two entries' worth of bytes behind it.
  ACTION_OBJECT* a = s.rewind();
  DorvFields f(1, a);
  uint32_t kind = 1, value = 0;
  uint64_t id = 0;
  // All 15 count bits are set and the top bit is clear, so this also claims that more fragments
  // follow.
  uint16_t count = 0x7FFF;
  f.u32(kind, 8);
  f.u64(id);
  f.u32(value);
  f.u16(count);
  for (int i = 0; i < 2; ++i) {
    ChatWho w;
    w.handle = 129;
    w.packer(1, a);
  }
  const int end = a->position;
  // Accepts the router's 5 as well as an error code; what matters is that the loop over the count
  // ends and the checks below hold.
  EXPECT_LT((dorv_network_array<WhoEntry>::callbackRecv(s.rewind(end))), 6);
  EXPECT_EQ(gRouted.calls, 1);
  EXPECT_EQ(gRouted.who.size(), 2u);  // the two whole entries; the one whose unpacking failed is dropped
  // The last-fragment bit was clear, so the cursor stays 0 although two elements arrived.
  EXPECT_EQ(gRouted.kind, 0u);
}

TEST_F(NetMsg, SendNeedsAConnection)
{
  dorv_network_array<Pair> list(0, 0, 522);
  // Handles of 0 and below are refused, in whole-array mode (0) as well as in paced mode (1).
  EXPECT_EQ(list.send(0, 0), -22);
  EXPECT_EQ(list.send(-4, 1), -22);
}

TEST_F(NetMsg, DataClampsItsIndex)
{
  dorv_network_array<Pair> list;
  list.items = {Pair{1, 1}, Pair{2, 2}};
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list.data(0).a, 1);
  // Index 7 is past the end of two elements, so the last one is returned.
  EXPECT_EQ(list.data(7).a, 2);
}

// ---- Over loopback -------------------------------------------------------------------------------

int gConnected = -1;
void onConnect(int handle) { gConnected = handle; }
void onAccept(const DorvAcceptInfo*) {}

// Sends through a real connection from the library to itself, so that fragments pass the
// registered send and receive callbacks.
class NetMsgLoopback : public ::testing::Test {
 protected:
  void SetUp() override
  {
    gRouted = Routed{};
    gConnected = -1;
    ASSERT_EQ(qx3test::startLibrary(), 0);
    *dorv_network_array<WhoEntry>::callback() = nullptr;
    // The receive callback has to be registered before anything is sent, or the arriving fragments
    // would have no way to netRoute.
    ASSERT_EQ(dorvInstall([] {
                CallBackRegister run(205, 0, 0);
                run.dorvRegisterCallback(7, dorv_network_array<WhoEntry>::callbackSend,
                                         dorv_network_array<WhoEntry>::callbackRecv, dorv_network_array<WhoEntry>::callback());
              }),
              0);
    const int listener = dorvListen(0x7F000001, onAccept, 0, 30000, 0);
    DorvConnectionInfo info{};
    // The client has to connect to the port the listener really got, so it is read back from the
    // library.
    dorvGetConnectionInfo(listener, &info);
    handle_ = dorvConnect(0x7F000001, info.localPort, onConnect, 30000, DORV_KIND_TCP, nullptr);
    // Connecting completes while the library is pumped; onConnect then stores the handle.
    ASSERT_TRUE(qx3test::LoopHost::pumpUntil([] { return gConnected >= 0; }));
  }
  void TearDown() override
  {
    qx3test::stopLibrary();
    *dorv_network_array<WhoEntry>::callback() = nullptr;
  }
  int handle_ = -1;
};

TEST_F(NetMsgLoopback, EmptyArraySendsOneMessage)
{
  dorv_network_array<WhoEntry> list(1, 2, 522);
  EXPECT_GE(list.send(handle_, 0), 0);
  ASSERT_TRUE(qx3test::LoopHost::pumpUntil([] { return gRouted.calls > 0; }));
  // The condition never holds, so this goes on pumping for a while to give a wrongly sent second
  // message time to arrive.
  qx3test::LoopHost::pumpUntil([] { return false; }, 20, 1);
  EXPECT_EQ(gRouted.calls, 1);
  EXPECT_EQ(gRouted.fragmentSizes, std::vector<size_t>{0});
}

TEST_F(NetMsgLoopback, WholeArrayAndPacedFragments)
{
  dorv_network_array<WhoEntry> list(1, 2, 522);
  for (int i = 0; i < 150; ++i) {
    ChatWho w;
    w.handle = nameEncode("ab") + uint64_t(i) * 4096;
    list.items.push_back(w);
  }
  // Mode 0 sends all fragments in one call, which leaves the cursor at the end.
  EXPECT_GE(list.send(handle_, 0), 0);
  EXPECT_EQ(list.cursor, 150u);
  // Fragments arrive over several pumps, so wait until their sizes add up to 150 rather than for a
  // number of calls.
  ASSERT_TRUE(qx3test::LoopHost::pumpUntil([] {
    size_t n = 0;
    for (size_t f : gRouted.fragmentSizes)
      n += f;
    return n == 150;
  }));
  const size_t fragments = gRouted.fragmentSizes.size();
  EXPECT_GT(fragments, 2u);
  EXPECT_EQ(gRouted.kind, gRouted.fragmentSizes.back());  // the last fragment completed the array

  // Paced: one fragment a call, continuing where the last stopped, then starting over.
  gRouted = Routed{};
  for (size_t i = 0; i < fragments; ++i)
    EXPECT_GE(list.send(handle_, 1), 0);
  EXPECT_EQ(list.cursor, 150u);
  // The cursor stood at 150, so this call begins the array again and leaves the cursor after the
  // first fragment.
  EXPECT_GE(list.send(handle_, 1), 0);
  EXPECT_LT(list.cursor, 150u);
  ASSERT_TRUE(qx3test::LoopHost::pumpUntil([&] { return gRouted.fragmentSizes.size() == fragments + 1; }));
  size_t total = 0;
  for (size_t i = 0; i < fragments; ++i)
    total += gRouted.fragmentSizes[i];
  EXPECT_EQ(total, 150u);
  // The extra fragment repeats the first one, so it holds as many elements.
  EXPECT_EQ(gRouted.fragmentSizes[fragments], gRouted.fragmentSizes[0]);
}

}  // namespace
