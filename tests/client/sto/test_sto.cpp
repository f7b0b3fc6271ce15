// Server-tracked objects: the wire form of each class, the object table and its local ids, expiry,
// energy reports and the receive path of a message-244 stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "client/gamenet.h"
#include "client/missionrecords.h"
#include "client/nethandlers.h"
#include "client/sto.h"
#include "dorv/dorv.h"
#include "veh/veh.h"
#include "support/action_stream.h"
#include "support/data_dir.h"
#include "support/uplinks_env.h"

namespace {

// The network clock, in milliseconds, as the tests set it.
uint64_t gNowMs = 1'000'000;
uint64_t fakeMicroseconds() { return gNowMs * 1000; }

// Packs an object through its serialiser (the ActionStream drives `packer`).
struct Wire {
  ServerTrackedObject& object;
  int packer(int direction, ACTION_OBJECT* action) { return object.Serialize(direction, action); }
};

int packObject(ActionStream& s, ServerTrackedObject& object)
{
  Wire w{object};
  return s.pack(w);
}

uint32_t bitsAt(ActionStream& s, int position, int width)
{
  uint32_t v = 0;
  EXPECT_GE(dorvReadBits(DorvBuffer(s.bytes), position, &v, width), 0);
  return v;
}

constexpr int kBaseBits = 4 + 4 + 24 + 8 + 64 + 64 + 32;
constexpr int kFloatsBits = 3 * 32;

// The demo's vehicle types, for every test of this program: a vehicle object is taken only for a
// type of this world.
class DemoVehicleTypes : public ::testing::Environment {
 public:
  void SetUp() override
  {
    qx3test::LooseDemoData demo;
    ASSERT_EQ(vehLoadTypes(), 0);
    ASSERT_GT(vehtypeGetCount(), 9);
  }
};
const auto* const kDemoTypes = ::testing::AddGlobalTestEnvironment(new DemoVehicleTypes);

class StoTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    gNowMs = 1'000'000;
    dorvClockSetSource(fakeMicroseconds);
    stoClear();
  }
  void TearDown() override
  {
    stoClear();
    dorvClockSetSource(nullptr);
  }
  void setNow(uint64_t ms)
  {
    gNowMs = ms;
    dorvClockUpdate();
  }
};

WorldPosition_m at(double x, double y, double z) { return WorldPosition_m{x, y, z}; }

// ---- wire form ------------------------------------------------------------------------------------

TEST_F(StoTest, VehicleTravelsAndComesBackAsTheServersObject)
{
  VehicleSTO sent(4321, 77, at(1234.5, -98765.25, 10.1), {0.5f, -1.25f, 3.0f});
  ActionStream s;
  ASSERT_EQ(packObject(s, sent), kBaseBits + kFloatsBits);
  EXPECT_EQ(bitsAt(s, 0, 4), uint32_t(STO_TYPE_VEHICLE));
  EXPECT_EQ(bitsAt(s, 4, 4), 0u);  // flags
  EXPECT_EQ(bitsAt(s, 8, 24), 4321u);
  EXPECT_EQ(bitsAt(s, 32, 8), 77u);

  setNow(2'000'000);
  s.rewind(kBaseBits + kFloatsBits);
  VehicleSTO back(&s.action);
  ASSERT_EQ(s.action.position, kBaseBits + kFloatsBits);
  EXPECT_EQ(back.type, STO_TYPE_VEHICLE);
  EXPECT_EQ(back.id, 4321u);
  EXPECT_EQ(back.value, 77u);
  EXPECT_EQ(back.position.x, 1234.5);
  EXPECT_EQ(back.position.y, -98765.25);
  EXPECT_EQ(back.position.z, double(10.1f));  // z travels in single precision
  EXPECT_EQ(back.attitude, (STOFloat3{0.5f, -1.25f, 3.0f}));
  EXPECT_EQ(back.name, "UMS");
  EXPECT_EQ(back.created, 2'000'000u);
  EXPECT_FALSE(back.activated());
  EXPECT_TRUE(sent.name.empty());
}

TEST_F(StoTest, IdsAndValuesBeyondTheShortFieldsUseTheWideOnes)
{
  struct Case {
    uint32_t id;
    uint16_t value;
    uint32_t flags;
    int bits;
  } cases[] = {
      {0xFFFFFF, 255, 0, kBaseBits},
      {0x1000000, 255, 1, kBaseBits + 8},
      {5, 256, 2, kBaseBits + 8},
      {0xFFFFFFFF, 0xFFFF, 3, kBaseBits + 16},
  };
  for (const Case& c : cases) {
    HulkSTO sent(c.id, c.value, at(1, 2, 3), {});
    ActionStream s;
    ASSERT_EQ(packObject(s, sent), c.bits + kFloatsBits) << c.id;
    EXPECT_EQ(bitsAt(s, 4, 4), c.flags) << c.id;
    s.rewind(c.bits + kFloatsBits);
    HulkSTO back(&s.action);
    EXPECT_EQ(back.id, c.id);
    EXPECT_EQ(back.value, c.value);
    EXPECT_EQ(back.type, STO_TYPE_HULK);
  }
}

// A server's object header with the extra word (flags 4 and 8), written field by field.
TEST_F(StoTest, ExtraWordIsReadOnlyWithItsFlag)
{
  for (uint32_t flags : {4u, 12u}) {
    ActionStream s;
    DorvFields f(1, &s.action);
    uint32_t type = STO_TYPE_VEHICLE, id = 9, value = 3, extra = flags == 4 ? 0xBEEF : 0xDEADBEEF;
    f.u32(type, 4);
    f.u32(flags, 4);
    f.u32(id, 24);
    f.u32(value, 8);
    f.u32(extra, flags == 4 ? 16 : 32);
    uint64_t zero = 0;
    f.u64(zero);
    f.u64(zero);
    uint32_t z = 0;
    f.u32(z);
    for (int i = 0; i < 3; ++i)
      f.u32(z);
    const int bits = f.position();
    ASSERT_GT(bits, 0);
    s.rewind(bits);
    VehicleSTO back(&s.action);
    EXPECT_EQ(s.action.position, bits);
    EXPECT_EQ(back.extra, extra);
    EXPECT_EQ(back.id, 9u);
  }
}

TEST_F(StoTest, FiredAgeUsesTheWideFormBeyond2047Units)
{
  struct Case {
    uint64_t ageMs;
    uint32_t wide;
    uint32_t units;
  } cases[] = {
      {150'000, 0, 1500},
      {204'699, 0, 2047},  // (204699 + 1) / 100
      {204'799, 1, 2048},
      {300'000, 1, 3000},
  };
  for (const Case& c : cases) {
    setNow(1'000'000);
    SmokeGrenadeSTO g(at(0, 0, 0), {0, 0, 1}, 50'000, 0);
    setNow(1'000'000 + c.ageMs);
    ActionStream s;
    const int bits = packObject(s, g);
    const int p = kBaseBits + kFloatsBits;
    ASSERT_EQ(bitsAt(s, p, 1), c.wide) << c.ageMs;
    EXPECT_EQ(bitsAt(s, p + 1, c.wide ? 23 : 11), c.units) << c.ageMs;
    // The lifetime follows: 500 units in the short form.
    const int q = p + 1 + (c.wide ? 23 : 11);
    EXPECT_EQ(bitsAt(s, q, 1), 0u);
    EXPECT_EQ(bitsAt(s, q + 1, 11), 500u);
    EXPECT_EQ(bits, q + 12);
  }
}

TEST_F(StoTest, FiredObjectComesBackWithItsAgeAndLifetime)
{
  setNow(5'000'000);
  OrdnanceSTO sent(12, 777, at(10, 20, 30), {100.f, 0.f, -5.f}, 7'050);  // lifetime 71 units
  setNow(5'012'345);                                                   // age 123 units
  ActionStream s;
  const int bits = packObject(s, sent);
  ASSERT_GT(bits, 0);
  setNow(9'000'000);
  s.rewind(bits);
  OrdnanceSTO back(&s.action);
  ASSERT_EQ(s.action.position, bits);
  EXPECT_EQ(back.value, 12u);
  EXPECT_EQ(back.lifetime, 7'100);
  EXPECT_EQ(back.created, 9'000'000u - 12'300u);
  EXPECT_EQ(back.direction, (STOFloat3{100.f, 0.f, -5.f}));
  EXPECT_EQ(back.timeRemaining(), 7'100 - 12'300 < 0 ? 0 : 7'100 - 12'300);
  EXPECT_EQ(back.extra, 777u);  // the firer's tag seeds the relayed round's body
}

// The tag travels with flag 4, in 16 bits or with flag 8 in 32, so every client seeds a relayed
// grenade as its firer did; a zero tag costs no bits.
TEST_F(StoTest, TheTagTravelsInTheExtraWord)
{
  const struct {
    int32_t tag;
    uint32_t flags;
    int extraBits;
  } cases[] = {{0, 0, 0}, {1, 4, 16}, {0xFFFF, 4, 16}, {0x10000, 12, 32}, {123456789, 12, 32}};
  for (const auto& c : cases) {
    setNow(1'000'000);
    OrdnanceSTO sent(3, c.tag, at(1, 2, 3), {0.f, 10.f, 0.f}, 5'000);
    ActionStream s;
    const int bits = packObject(s, sent);
    ASSERT_GT(bits, 0);
    EXPECT_EQ(bitsAt(s, 4, 4), c.flags) << c.tag;
    if (c.extraBits) {
      EXPECT_EQ(bitsAt(s, 40, c.extraBits), uint32_t(c.tag)) << c.tag;
    }
    s.rewind(bits);
    OrdnanceSTO back(&s.action);
    ASSERT_EQ(s.action.position, bits) << c.tag;
    EXPECT_EQ(back.extra, uint32_t(c.tag));
    EXPECT_EQ(back.direction, (STOFloat3{0.f, 10.f, 0.f}));
  }
}

// ---- expiry -------------------------------------------------------------------------------------------

TEST_F(StoTest, FiredObjectExpiresWhenItsLifetimeHasPassed)
{
  struct Case {
    uint64_t created;
    int32_t lifetime;
    uint64_t now;
    bool expired;
    int32_t remaining;
  } cases[] = {
      {10'000, 3'000, 12'999, false, 1},
      {10'000, 3'000, 13'000, true, 0},
      {10'000, 0, 10'000, true, 0},
      {0, 0, 50'000, true, 0},
      {0, 5'000, 50'000, false, 5'000},  // never stamped: the whole lifetime
      {10'000, -5, 10'000, true, 0},
  };
  for (const Case& c : cases) {
    SmokeGrenadeSTO g(at(0, 0, 0), {}, 0, 0);
    g.created = c.created;
    g.lifetime = c.lifetime;
    setNow(c.now);
    EXPECT_EQ(g.expired(), c.expired) << c.created << "+" << c.lifetime << " at " << c.now;
    EXPECT_EQ(g.timeRemaining(), c.remaining) << c.created << "+" << c.lifetime << " at " << c.now;
  }
}

TEST_F(StoTest, SweepDeletesExpiredObjectsAndKeepsVehicles)
{
  setNow(100'000);
  ASSERT_EQ(stoRegister(new VehicleSTO(0, 5, at(0, 0, 0), {})), 0);
  auto* shortLived = new SmokeGrenadeSTO(at(0, 0, 0), {}, 1'000, 0);
  auto* longLived = new SmokeGrenadeSTO(at(0, 0, 0), {}, 60'000, 0);
  ASSERT_EQ(stoRegister(shortLived), 0);
  ASSERT_EQ(stoRegister(longLived), 0);
  const uint32_t shortId = shortLived->id, longId = longLived->id;
  setNow(101'000);
  stoExpire();
  EXPECT_EQ(stoFind(shortId), nullptr);
  EXPECT_NE(stoFind(longId), nullptr);
  EXPECT_NE(stoFind(1), nullptr);
  setNow(100'000'000);
  stoExpire();
  EXPECT_EQ(stoCount(), 1u);
}

// ---- the table ------------------------------------------------------------------------------------------

TEST_F(StoTest, LocalIdsRunToNinetyNineAndWrap)
{
  for (uint32_t expected = 1; expected <= 99; ++expected) {
    auto* v = new VehicleSTO(0, 1, at(0, 0, 0), {});
    ASSERT_EQ(stoRegister(v), 0);
    ASSERT_EQ(v->id, expected);
  }
  // The hundredth gets id 1 again, which is still present: the caller keeps it.
  VehicleSTO hundredth(0, 1, at(0, 0, 0), {});
  EXPECT_EQ(stoRegister(&hundredth), 1);
  EXPECT_EQ(hundredth.id, 1u);
  EXPECT_FALSE(hundredth.activated());
  // The counter goes on with 2, free again after its removal.
  stoRemove(2);
  auto* next = new VehicleSTO(0, 1, at(0, 0, 0), {});
  EXPECT_EQ(stoRegister(next), 0);
  EXPECT_EQ(next->id, 2u);
}

TEST_F(StoTest, RemovalDeactivatesAndAbsentIdsChangeNothing)
{
  auto* v = new VehicleSTO(500, 1, at(0, 0, 0), {});
  ASSERT_EQ(stoRegister(v), 0);
  EXPECT_TRUE(v->activated());
  EXPECT_EQ(stoFind(500), v);
  stoRemove(501);
  EXPECT_EQ(stoCount(), 1u);
  stoRemove(500);
  EXPECT_EQ(stoFind(500), nullptr);
  EXPECT_EQ(stoCount(), 0u);
}

TEST_F(StoTest, RefusedActivationLeavesTheObjectWithTheCaller)
{
  // No ammunition type is known: a relayed round does not start.
  OrdnanceSTO round(3, 0, at(0, 0, 0), {10, 0, 0}, 5'000);
  round.id = 700;
  EXPECT_EQ(stoRegister(&round), -1);
  EXPECT_EQ(stoFind(700), nullptr);
  EXPECT_EQ(stoRegister(nullptr), -1);
}

// ---- relayed ordnance ---------------------------------------------------------------------------------

TEST_F(StoTest, OnlyARoundsFlightIsStarted)
{
  const float inf = std::numeric_limits<float>::infinity();
  const double nan = std::nan("");
  struct Case {
    WorldPosition_m position;
    STOFloat3 velocity;
    uint32_t lifetime;
    bool plausible;
  } cases[] = {
      {{1, 2, 3}, {800, 0, -10}, 5'000, true},
      {{1, 2, 3}, {0, 0, 0}, 5'000, true},
      {{1, 2, 3}, {2000, 0, 0}, 5'000, true},
      {{1, 2, 3}, {2000, 1, 0}, 5'000, false},
      {{1, 2, 3}, {inf, 0, 0}, 5'000, false},
      {{nan, 2, 3}, {1, 0, 0}, 5'000, false},
      {{1, 2, 1e300}, {1, 0, 0}, 5'000, true},
      {{1, 2, 3}, {1, 0, 0}, 0, true},  // relayed late: still started, its flight catches up
  };
  for (const Case& c : cases) {
    OrdnanceSTO round(1, 0, c.position, c.velocity, c.lifetime);
    EXPECT_EQ(round.plausible(), c.plausible) << c.velocity[0] << " " << c.position.x;
  }
}

// The weapons start a relayed round through the table: the activation hands over the round's
// ammunition, place, flight, launch time and seed, and a refused start refuses the object.
struct RelayedStart {
  int calls = 0;
  int ammo = -1;
  double position[3] = {};
  float velocity[3] = {};
  uint32_t seed = 0;
  int answer = 1;
};
RelayedStart gRelayed;
int recordRelayedStart(int ammoIndex, const double position[3], const float velocity[3], float, uint32_t seed)
{
  ++gRelayed.calls;
  gRelayed.ammo = ammoIndex;
  std::memcpy(gRelayed.position, position, sizeof gRelayed.position);
  std::memcpy(gRelayed.velocity, velocity, sizeof gRelayed.velocity);
  gRelayed.seed = seed;
  return gRelayed.answer;
}

TEST_F(StoTest, ARelayedRoundStartsThroughTheWeaponsEntry)
{
  NET_HANDLERS_SERVICE& handlers = netHandlersService();
  const auto installed = handlers.weapons.startRelayedRound;
  ASSERT_NE(installed, nullptr) << "the start-up leaves the relayed rounds' entry empty";
  handlers.weapons.startRelayedRound = recordRelayedStart;
  struct Case {
    int answer;
    int registered;
  } cases[] = {{1, 0}, {0, -1}};
  uint32_t id = 800;
  for (const Case& c : cases) {
    gRelayed = RelayedStart{};
    gRelayed.answer = c.answer;
    auto* round = new OrdnanceSTO(41, 0xBEEF, at(10, 20, 30), {300.f, -4.f, 2.f}, 5'000);
    round->id = ++id;
    const int result = stoRegister(round);  // the table owns it once registered
    EXPECT_EQ(result, c.registered) << "start answered " << c.answer;
    EXPECT_EQ(gRelayed.calls, 1);
    EXPECT_EQ(gRelayed.ammo, 41);
    EXPECT_EQ(gRelayed.seed, 0xBEEFu);
    EXPECT_DOUBLE_EQ(gRelayed.position[0], 10);
    EXPECT_DOUBLE_EQ(gRelayed.position[2], 30);
    EXPECT_FLOAT_EQ(gRelayed.velocity[0], 300.f);
    EXPECT_FLOAT_EQ(gRelayed.velocity[1], -4.f);
    EXPECT_EQ(stoFind(id) != nullptr, result == 0);
    if (result != 0)
      delete round;
  }
  handlers.weapons.startRelayedRound = nullptr;
  OrdnanceSTO unset(41, 0, at(0, 0, 0), {10, 0, 0}, 5'000);
  unset.id = 900;
  EXPECT_EQ(stoRegister(&unset), -1) << "a round started with no weapons entry";
  handlers.weapons.startRelayedRound = installed;
}

TEST(StoOrdnance, LifetimeIsWholeSecondsOfTheTypePlusOne)
{
  struct Case {
    float seconds;
    uint32_t ms;
  } cases[] = {{2.7f, 3000}, {0.0f, 1000}, {-4.0f, 1000}, {1.0f, 2000}, {std::nanf(""), 1000}};
  for (const Case& c : cases)
    EXPECT_EQ(OrdnanceSTO::lifetimeForAmmo(c.seconds), c.ms) << c.seconds;
  EXPECT_LE(OrdnanceSTO::lifetimeForAmmo(1e30f), uint32_t(INT32_MAX));
}

// ---- smoke grenades ---------------------------------------------------------------------------------

TEST_F(StoTest, GrenadePopsOnlyWhenJustThrown)
{
  setNow(1'000'000);
  SmokeGrenadeSTO local(at(0, 0, 0), {0, 0, 1}, 47'500, 0);
  EXPECT_TRUE(local.fresh());
  setNow(1'000'199);
  EXPECT_TRUE(local.fresh());
  setNow(1'000'200);
  EXPECT_FALSE(local.fresh());

  // Received 5 s after it was thrown: no pop, the smoke and fizz for what is left.
  setNow(1'000'000);
  SmokeGrenadeSTO thrown(at(0, 0, 0), {0, 0, 1}, 47'500, 0);
  setNow(1'005'000);
  ActionStream s;
  const int bits = packObject(s, thrown);
  s.rewind(bits);
  SmokeGrenadeSTO received(&s.action);
  EXPECT_FALSE(received.fresh());
  EXPECT_EQ(received.timeRemaining(), 47'500 - 5'000);
  EXPECT_TRUE(received.Activate());
  EXPECT_FALSE(received.Activate());
  received.Deactivate();
  EXPECT_FALSE(received.activated());
  EXPECT_EQ(received.effectId, 0);
}

// ---- energy reports ----------------------------------------------------------------------------------

TEST_F(StoTest, EnergyReportsMergeOnlyTotalsOfOneSign)
{
  VehicleSTO a(10, 1, at(0, 0, 0), {});
  HulkSTO b(11, 1, at(0, 0, 0), {});
  const int64_t big = std::numeric_limits<int64_t>::max();
  EXPECT_FALSE(a.AddJoules(0));
  EXPECT_TRUE(a.AddJoules(5));
  EXPECT_TRUE(a.AddJoules(-3));  // opposite sign: a report of its own
  EXPECT_TRUE(b.AddJoules(7));
  EXPECT_TRUE(a.AddJoules(4));   // joins the +5
  EXPECT_TRUE(a.AddJoules(-2));  // joins the -3
  EXPECT_TRUE(b.AddJoules(big)); // would overflow 7: a new report
  SmokeGrenadeSTO g(at(0, 0, 0), {}, 1, 0);
  EXPECT_FALSE(g.AddJoules(5));

  struct Expected {
    uint32_t id;
    int64_t amount;
  } expected[] = {{10, 9}, {10, -5}, {11, 7}, {11, big}};
  const auto& pending = stoPendingJoules();
  ASSERT_EQ(pending.size(), std::size(expected));
  for (size_t i = 0; i < pending.size(); ++i) {
    EXPECT_EQ(pending[i].id, expected[i].id) << i;
    EXPECT_EQ(pending[i].amount, expected[i].amount) << i;
  }
}

TEST_F(StoTest, ReportsAreDroppedWhenThereIsNoChatConnection)
{
  VehicleSTO a(10, 1, at(0, 0, 0), {});
  a.AddJoules(100);
  stoSendJoules();
  EXPECT_TRUE(stoPendingJoules().empty());
  stoSendJoules();  // nothing pending: nothing happens
}

// ---- receiving ------------------------------------------------------------------------------------------

// An object stream: objects back to back as the server writes them after the count.
struct Stream {
  ActionStream s;
  int bits = 0;
  void add(ServerTrackedObject& object)
  {
    Wire w{object};
    s.action.position = bits;
    bits = w.packer(1, &s.action);
  }
  void addRemoval(uint32_t id)
  {
    DorvFields f(1, &s.action);
    s.action.position = bits;
    uint32_t type = 0;
    f.u32(type, 4);
    f.u32(id);
    bits = f.position();
  }
  // The action at the first object with only `limit` bits (all when negative) readable.
  ACTION_OBJECT* reader(int limit = -1)
  {
    s.action.buffer = DorvBuffer(s.bytes, limit < 0 ? bits : limit);
    s.action.position = 0;
    return &s.action;
  }
  int peekType(ACTION_OBJECT* a)
  {
    uint32_t t = 0;
    dorvReadBits(a->buffer, a->position, &t, 4);
    return int(t);
  }
};

TEST_F(StoTest, ReceivedObjectsAreRegisteredAndRemovedById)
{
  VehicleSTO vehicle(1200, 9, at(1, 1, 1), {});
  HulkSTO hulk(1201, 9, at(2, 2, 2), {});
  SmokeGrenadeSTO grenade(at(3, 3, 3), {0, 0, 1}, 30'000, 0);
  grenade.id = 1202;
  Stream in;
  in.add(vehicle);
  in.add(hulk);
  in.add(grenade);
  in.addRemoval(1200);
  in.addRemoval(0);     // id 0: nothing
  in.addRemoval(4444);  // absent: nothing
  ACTION_OBJECT* a = in.reader();
  for (int i = 0; i < 6; ++i)
    ASSERT_TRUE(stoReceive(in.peekType(a), a)) << i;
  EXPECT_EQ(a->position, in.bits);
  EXPECT_EQ(stoFind(1200), nullptr);
  ASSERT_NE(stoFind(1201), nullptr);
  EXPECT_EQ(stoFind(1201)->type, STO_TYPE_HULK);
  EXPECT_TRUE(stoFind(1201)->activated());
  EXPECT_EQ(static_cast<VehicleSTO*>(stoFind(1201))->name, "UMS");
  ASSERT_NE(stoFind(1202), nullptr);
  EXPECT_EQ(stoCount(), 2u);
}

TEST_F(StoTest, ReceivedObjectWithoutIdTakesTheNextLocalId)
{
  ASSERT_EQ(stoRegister(new VehicleSTO(0, 1, at(0, 0, 0), {})), 0);  // local id 1
  VehicleSTO unnumbered(0, 8, at(5, 6, 7), {});
  Stream in;
  in.add(unnumbered);
  in.add(unnumbered);
  ACTION_OBJECT* a = in.reader();
  ASSERT_TRUE(stoReceive(in.peekType(a), a));
  ASSERT_TRUE(stoReceive(in.peekType(a), a));
  for (uint32_t id : {2u, 3u}) {
    ASSERT_NE(stoFind(id), nullptr) << id;
    EXPECT_EQ(stoFind(id)->value, 8u);
    EXPECT_EQ(static_cast<VehicleSTO*>(stoFind(id))->name, "UMS");
  }
  EXPECT_EQ(stoCount(), 3u);
}

TEST_F(StoTest, DuplicateIdKeepsTheObjectInTheTable)
{
  VehicleSTO first(77, 1, at(1, 0, 0), {});
  VehicleSTO second(77, 2, at(2, 0, 0), {});
  Stream in;
  in.add(first);
  in.add(second);
  ACTION_OBJECT* a = in.reader();
  ASSERT_TRUE(stoReceive(in.peekType(a), a));
  ASSERT_TRUE(stoReceive(in.peekType(a), a));  // handled: discarded
  ASSERT_NE(stoFind(77), nullptr);
  EXPECT_EQ(stoFind(77)->value, 1u);
  EXPECT_EQ(stoFind(77)->position.x, 1.0);
}

TEST_F(StoTest, UnknownTypesAndBrokenObjectsAreNotHandled)
{
  // An effect (type 3) is not read at all.
  Stream effect;
  STO_Effect e;
  e.type = STO_TYPE_EFFECT;
  e.id = 5;
  effect.add(e);
  ACTION_OBJECT* a = effect.reader();
  EXPECT_FALSE(stoReceive(STO_TYPE_EFFECT, a));
  EXPECT_EQ(a->position, 0);
  EXPECT_FALSE(stoReceive(15, a));

  // An object cut short is never registered, whatever was read of it.
  VehicleSTO v(900, 1, at(0, 0, 0), {});
  SmokeGrenadeSTO g(at(0, 0, 0), {}, 5000, 0);
  g.id = 901;
  for (ServerTrackedObject* o : {static_cast<ServerTrackedObject*>(&v), static_cast<ServerTrackedObject*>(&g)}) {
    Stream cut;
    cut.add(*o);
    for (int limit : {0, 4, 40, cut.bits - 1}) {
      ACTION_OBJECT* r = cut.reader(limit);
      EXPECT_FALSE(stoReceive(o->type, r)) << limit;
      EXPECT_LT(r->position, 0) << limit;
    }
  }
  Stream removal;
  removal.addRemoval(900);
  EXPECT_FALSE(stoReceive(STO_TYPE_REMOVAL, removal.reader(20)));
  EXPECT_EQ(stoCount(), 0u);
  EXPECT_FALSE(stoReceive(STO_TYPE_VEHICLE, nullptr));
}

// The server may announce any 32-bit id and vehicles never expire: past its bound the table takes
// no new object (a log line says so), and the caller keeps it.
TEST_F(StoTest, TableIsBounded)
{
  for (uint32_t id = 1; id <= kStoTableBound; ++id)
    ASSERT_EQ(stoRegister(new VehicleSTO(100000 + id, 1, at(0, 0, 0), {})), 0) << id;
  VehicleSTO extra(900000, 1, at(0, 0, 0), {});
  EXPECT_EQ(stoRegister(&extra), -1);
  EXPECT_FALSE(extra.activated()) << "a refused object is never activated";
  EXPECT_EQ(stoFind(900000), nullptr);
  EXPECT_EQ(stoCount(), kStoTableBound);
  // Received ones are dropped the same way, though read whole (the message's next object is read).
  VehicleSTO incoming(900001, 1, at(0, 0, 0), {});
  Stream in;
  in.add(incoming);
  ACTION_OBJECT* a = in.reader();
  EXPECT_TRUE(stoReceive(in.peekType(a), a));
  EXPECT_EQ(a->position, in.bits);
  EXPECT_EQ(stoFind(900001), nullptr);
  EXPECT_EQ(stoCount(), kStoTableBound);
  // A removal makes room again.
  stoRemove(100001);
  VehicleSTO* room = new VehicleSTO(900002, 1, at(0, 0, 0), {});
  EXPECT_EQ(stoRegister(room), 0);
}

// A round read whole whose flight cannot start is not kept, but it was handled: the objects after
// it in its message are read.
TEST_F(StoTest, RelayedRoundThatCannotStartIsReadButNotKept)
{
  OrdnanceSTO round(4, 0, at(0, 0, 0), {300, 0, 0}, 5000);
  round.id = 66;
  Stream in;
  in.add(round);
  ACTION_OBJECT* a = in.reader();
  EXPECT_TRUE(stoReceive(STO_TYPE_ORDNANCE, a));
  EXPECT_EQ(a->position, in.bits);
  EXPECT_EQ(stoFind(66), nullptr);
}

}  // namespace
