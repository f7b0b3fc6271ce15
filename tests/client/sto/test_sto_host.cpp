// Server-tracked objects between the game client and the loopback chat host: objects the host
// announces reach the table, removals take them out, energy reports reach the host.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "client/gamenet.h"
#include "client/GameClient.h"
#include "client/chat.h"
#include "client/missionrecords.h"
#include "client/netmsg.h"
#include "client/sto.h"
#include "client/test_client_fixture.h"
#include "support/action_stream.h"

namespace {

constexpr uint8_t kChat = 205;
constexpr uint8_t kObjects = 244;
constexpr uint8_t kJoules = 245;

// One message 244 as the server writes it: a count, then the objects.
struct ObjectMessage {
  std::vector<ServerTrackedObject*> objects;
  int countOverride = -1;

  int write(ACTION_OBJECT* a) const
  {
    uint8_t count = uint8_t(countOverride >= 0 ? countOverride : int(objects.size()));
    a->position = dorvPackU8(1, a->buffer, a->position, &count, 8);
    for (ServerTrackedObject* o : objects)
      if (a->position >= 0)
        o->Serialize(1, a);
    return a->position;
  }
};

// A removal notice: type 0 and the 32-bit id.
struct Removal : STO_Effect {
  int Serialize(int direction, ACTION_OBJECT* a) override
  {
    DorvFields f(direction, a);
    uint32_t kind = STO_TYPE_REMOVAL;
    f.u32(kind, 4);
    f.u32(id);
    return f.position();
  }
};

class StoHostTest : public clienttest::HostTest {
 protected:
  void SetUp() override
  {
    clienttest::HostTest::SetUp();
    stoClear();
    client = GameClient::Instance();
    client->SetNoReconnect(1);
    ASSERT_EQ(login(*client), 0);
    ASSERT_FALSE(host.connections("chat").empty());
    chat = host.connections("chat").front();
  }
  void TearDown() override
  {
    stoClear();
    dorvSetUserData(client->GetHostConnection(), nullptr);
    dorvSetUserData(client->GetChatConnection(), nullptr);
    clienttest::HostTest::TearDown();
  }
  int send(const ObjectMessage& m)
  {
    return host.send(chat, kChat, kObjects, [&m](ACTION_OBJECT* a) { return m.write(a); });
  }

  GameClient* client = nullptr;
  int chat = -1;
};

TEST_F(StoHostTest, VehicleFromTheHostIsFoundByIdAndRemovedByARemoval)
{
  VehicleSTO vehicle(31337, 4, WorldPosition_m{1500.0, -250.5, 12.0}, {0.f, 0.f, 1.5f});
  ASSERT_GT(send(ObjectMessage{{&vehicle}}), 0);
  ASSERT_TRUE(host.pumpUntil([] { return stoFind(31337) != nullptr; }));
  auto* mirror = dynamic_cast<VehicleSTO*>(stoFind(31337));
  ASSERT_NE(mirror, nullptr);
  EXPECT_EQ(mirror->type, STO_TYPE_VEHICLE);
  EXPECT_EQ(mirror->value, 4u);
  EXPECT_EQ(mirror->position.x, 1500.0);
  EXPECT_EQ(mirror->position.y, -250.5);
  EXPECT_EQ(mirror->attitude[2], 1.5f);
  EXPECT_EQ(mirror->name, "UMS");
  EXPECT_TRUE(mirror->activated());

  Removal removal;
  removal.id = 31337;
  ASSERT_GT(send(ObjectMessage{{&removal}}), 0);
  ASSERT_TRUE(host.pumpUntil([] { return stoFind(31337) == nullptr; }));
  EXPECT_EQ(stoCount(), 0u);
}

TEST_F(StoHostTest, AnEffectBeforeAVehicleDropsTheRestOfTheMessage)
{
  STO_Effect effect;
  effect.type = STO_TYPE_EFFECT;
  effect.id = 9;
  VehicleSTO dropped(500, 1, WorldPosition_m{}, {});
  HulkSTO kept(501, 1, WorldPosition_m{}, {});
  ASSERT_GT(send(ObjectMessage{{&effect, &dropped}}), 0);
  ASSERT_GT(send(ObjectMessage{{&kept}}), 0);
  ASSERT_TRUE(host.pumpUntil([] { return stoFind(501) != nullptr; }));
  EXPECT_EQ(stoFind(500), nullptr);
  EXPECT_EQ(stoFind(9), nullptr);
}

// An object read whole but refused (a vehicle type this client lacks, a place outside the world)
// is dropped alone: the objects after it in the same message are still taken.
TEST_F(StoHostTest, ARefusedObjectDropsOnlyItself)
{
  const double far = 1e9;  // beyond the ground a position record can carry
  const struct {
    const char* what;
    uint32_t value;
    WorldPosition_m at;
  } refusals[] = {
      {"a vehicle type this client lacks", 250, WorldPosition_m{}},
      {"a place outside the world", 1, WorldPosition_m{far, 0.0, 0.0}},
  };
  uint32_t id = 520;
  for (const auto& r : refusals) {
    const uint32_t first = id, refused = id + 1, last = id + 2;
    id += 3;
    VehicleSTO before(first, 1, WorldPosition_m{}, {});
    VehicleSTO middle(refused, r.value, r.at, {});
    SmokeGrenadeSTO after(WorldPosition_m{}, {}, 5000, 0);
    after.id = last;
    ASSERT_GT(send(ObjectMessage{{&before, &middle, &after}}), 0) << r.what;
    ASSERT_TRUE(host.pumpUntil([last] { return stoFind(last) != nullptr; })) << r.what;
    EXPECT_NE(stoFind(first), nullptr) << r.what;
    EXPECT_EQ(stoFind(refused), nullptr) << r.what;
  }
}

TEST_F(StoHostTest, HostileMessagesRegisterNothing)
{
  VehicleSTO a(600, 1, WorldPosition_m{}, {});
  VehicleSTO b(601, 1, WorldPosition_m{}, {});
  // A count of 0, and a count that promises more objects than follow.
  ObjectMessage none{{&a}, 0};
  ObjectMessage overcount{{&b}, 3};
  ASSERT_GT(send(none), 0);
  ASSERT_GT(send(overcount), 0);
  // A vehicle cut in the middle of its position.
  ActionStream s;
  uint8_t count = 1;
  s.action.position = dorvPackU8(1, s.action.buffer, 0, &count, 8);
  VehicleSTO cut(602, 1, WorldPosition_m{}, {});
  cut.Serialize(1, &s.action);
  ASSERT_GT(host.sendBytes(chat, kChat, kObjects, std::vector<uint8_t>(s.bytes, s.bytes + 10)), 0);
  VehicleSTO marker(603, 1, WorldPosition_m{}, {});
  ASSERT_GT(send(ObjectMessage{{&marker}}), 0);
  ASSERT_TRUE(host.pumpUntil([] { return stoFind(603) != nullptr; }));
  EXPECT_EQ(stoFind(600), nullptr);
  // The first object of the overcounted message was whole: it stays.
  EXPECT_NE(stoFind(601), nullptr);
  EXPECT_EQ(stoFind(602), nullptr);
}

TEST_F(StoHostTest, EnergyReportsReachTheHostOnceAndAreEmptied)
{
  std::vector<STOJoules> received;
  int messages = 0;
  host.onReceive(kChat, kJoules, [&](qx3test::GameHost&, int, ACTION_OBJECT* a) {
    dorv_network_array<STOJoules> array;
    if (array.packer(0, a) >= 0) {
      ++messages;
      received.insert(received.end(), array.items.begin(), array.items.end());
    }
  });
  VehicleSTO target(700, 1, WorldPosition_m{}, {});
  HulkSTO hulk(701, 1, WorldPosition_m{}, {});
  target.AddJoules(1000);
  target.AddJoules(-20);
  hulk.AddJoules(5);
  target.AddJoules(234);
  stoSendJoules();
  EXPECT_TRUE(stoPendingJoules().empty());
  ASSERT_TRUE(host.pumpUntil([&] { return received.size() == 3; }));
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(received[0].id, 700u);
  EXPECT_EQ(received[0].amount, 1234);
  EXPECT_EQ(received[1].amount, -20);
  EXPECT_EQ(received[2].id, 701u);
  // The next frame's reports go out as a new array.
  hulk.AddJoules(6);
  stoSendJoules();
  ASSERT_TRUE(host.pumpUntil([&] { return received.size() == 4; }));
  EXPECT_EQ(messages, 2);
  EXPECT_EQ(received[3].amount, 6);
}

// The client's message 244 is the object alone, without the count the server's messages carry.
TEST_F(StoHostTest, SentObjectCarriesNoCount)
{
  HulkSTO hulk(12, 300, WorldPosition_m{1, 2, 3}, {0.1f, 0.2f, 0.3f});
  ActionStream alone;
  const int bits = alone.action.position = hulk.Serialize(1, &alone.action);
  ASSERT_GT(bits, 0);

  const uint8_t ids[2] = {kChat, kObjects};
  DorvHandle handle = dorvHandleOfMessage(ids);
  ASSERT_NE(handle, nullptr);
  ChatStoOut out;
  out.object = &hulk;
  out.serialize = [](void* o, int d, ACTION_OBJECT* a) { return static_cast<ServerTrackedObject*>(o)->Serialize(d, a); };
  handle->record = &out;
  uint8_t message[256] = {};
  const int total = dorvPackMessage(1, DorvBuffer(message), 0, handle, client->GetChatConnection());
  handle->record = nullptr;
  ASSERT_EQ(total, 16 + bits);
  EXPECT_EQ(message[0], kChat);
  EXPECT_EQ(message[1], kObjects);
  EXPECT_EQ(0, std::memcmp(message + 2, alone.bytes, (bits + 7) / 8));
  // Sending on the chat connection succeeds.
  EXPECT_GT(hulk.Send(client->GetChatConnection()), 0);
  EXPECT_LT(hulk.Send(0), 0);
}

}  // namespace
