// Strategic status service: the status batch (supercell packets to the client, cell packets to the
// strategic update queue), control-point facilities and the vehicle strategic report.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "client/nethandlers.h"
#include "client/strtservice.h"
#include "player_fixture.h"
#include "support/uplinks_env.h"

namespace {

using playertest::ServiceTest;


// One supercell packet as a test writes it.
struct Supercell {
  int16_t x = 0, y = 0;
  std::vector<FAC_INFO> facilities;
  std::vector<FAC_INFO> controlPoints;
  int claimedControlPoints = -1;  // a count that lies about the list (-1: the list's size)

  // Without a claimed count the program's own packer writes the packet. It only gets pointers into
  // the two vectors, so these must not change until it returns. A claimed count is written by hand
  // instead, since the packer takes its count from the packet that also describes the list.
  void pack(ACTION_OBJECT* a)
  {
    STRAT_SUPERCELL_PACKET p;
    p.x = x;
    p.y = y;
    p.facilityCount = int32_t(facilities.size());
    p.facilities = facilities.data();
    p.controlPointCount = int32_t(controlPoints.size());
    p.controlPoints = controlPoints.data();
    if (claimedControlPoints < 0) {
      strtPackSupercellPacket(1, a, p);
      return;
    }
    // The header promises more control points than follow.
    DorvFields f(1, a);
    // This layout has to match the packer's: 16-bit x and y, two 8-bit counts, then 12 + 4 + 32 =
    // 48 bits for each control point. The facility count is sent as 0, so facilities set by a test
    // are left out on this path.
    f.i16(p.x);
    f.i16(p.y);
    int8_t fc = 0, cc = int8_t(claimedControlPoints);
    f.i8(fc);
    f.i8(cc);
    for (FAC_INFO& cp : controlPoints) {
      f.i16(cp.index, 12);
      f.i16(cp.country, 4);
      f.i32(cp.value);
    }
  }
};

struct Cell {
  int16_t x16 = 0, y16 = 0;
  int32_t first = 0;
  std::vector<BUILD_INFO> buildings;
  int claimed = -1;

  void pack(ACTION_OBJECT* a)
  {
    if (claimed < 0) {
      STRAT_CELL_PACKET p;
      p.x16 = x16;
      p.y16 = y16;
      p.firstBuilding = first;
      p.buildingCount = int32_t(buildings.size());
      p.buildings = buildings.data();
      strtPackCellPacket(1, a, p);
      return;
    }
    // Mirrors the packer's layout by hand: four 16-bit header fields, then 4 bits of state for
    // each building. The count is the claimed one, while the states come from the list.
    DorvFields f(1, a);
    int16_t c = int16_t(claimed), fb = int16_t(first);
    f.i16(x16);
    f.i16(y16);
    f.i16(fb);
    f.i16(c);
    for (BUILD_INFO& b : buildings)
      f.i16(b.state, 4);
  }
};

class StrategicTest : public ServiceTest {
 protected:
  void SetUp() override
  {
    ServiceTest::SetUp();
    // The queue belongs to the process and not to a test, so it is emptied on both sides of each
    // test to keep the cell counts independent.
    strtQueueClear();
    // A terrain with no cell loaded: every cell packet waits in the queue.
    saved_ = netHandlersService().terrain;
    NET_HANDLERS_SERVICE::Terrain& terrain = netHandlersService().terrain;
    terrain.findCell = nullptr;
    terrain.cellView = nullptr;
    terrain.setBuildingState = nullptr;
    terrain.updateStratObject = nullptr;
    terrain.setBuildingDamage = nullptr;
  }
  void TearDown() override
  {
    strtQueueClear();
    // The terrain callbacks are shared in the same way, so the saved set goes back before the base
    // class tears down the rest.
    netHandlersService().terrain = saved_;
    ServiceTest::TearDown();
  }
  NET_HANDLERS_SERVICE::Terrain saved_;

  // Sends a batch and waits until it was handled.
  void sendBatch(std::vector<Supercell> supercells, std::vector<Cell> cells, int claimedSupercells = -1)
  {
    host.send(endpoint, STRT_SERVICE, 0, [&](ACTION_OBJECT* a) {
      DorvFields f(1, a);
      int8_t sc = int8_t(claimedSupercells >= 0 ? claimedSupercells : int(supercells.size()));
      int8_t cc = int8_t(cells.size());
      f.i8(sc);
      f.i8(cc);
      for (Supercell& s : supercells)
        s.pack(a);
      for (Cell& c : cells)
        c.pack(a);
      // The header and the packets are written through separate DorvFields objects that all
      // advance the position in `a`, so the total length is read from there.
      return a->position;
    });
    // An empty or refused batch leaves nothing to wait for, so the helper uses sync instead of
    // pumping for a result.
    sync();
  }
};

FAC_INFO controlPoint(int16_t index, int16_t country, int32_t value) { return FAC_INFO{index, country, value}; }

TEST_F(StrategicTest, EmptyBatchAppliesNothing)
{
  sendBatch({}, {});
  EXPECT_TRUE(client.supercells.empty());
  EXPECT_EQ(strtQueueCellCount(), 0);
}

TEST_F(StrategicTest, SupercellPacketsReachTheClientAndCellPacketsTheQueue)
{
  Supercell sc;
  sc.x = -3;
  sc.y = 40;
  sc.facilities = {FAC_INFO{0, -2, 15}, FAC_INFO{0, 5, 1}};
  // The control points use both ends of their signed fields: -2048 and 2047 for the 12-bit index,
  // -8 and 7 for the 4-bit country.
  sc.controlPoints = {controlPoint(2047, -8, -100), controlPoint(-2048, 7, 123456)};
  Cell a;
  a.x16 = 16 * 5;
  a.y16 = 16 * 6;
  a.first = 3;
  // 7 and -8 are the limits of the signed 4-bit building state.
  a.buildings = {BUILD_INFO{0, 7}, BUILD_INFO{0, -8}};
  Cell b = a;
  // Another x16, 144 instead of 80, makes this a different cell, so that the queue holds two cells
  // afterwards.
  b.x16 = 16 * 9;
  sendBatch({sc}, {a, b});

  ASSERT_EQ(client.supercells.size(), 1u);
  const StratSupercellPacket& got = client.supercells[0];
  EXPECT_EQ(got.x, -3);
  EXPECT_EQ(got.y, 40);
  ASSERT_EQ(got.facilities.size(), 2u);
  EXPECT_EQ(got.facilities[0].country, -2);
  EXPECT_EQ(got.facilities[0].value, 15);
  ASSERT_EQ(got.controlPoints.size(), 2u);
  EXPECT_EQ(got.controlPoints[0].index, 2047);
  EXPECT_EQ(got.controlPoints[0].country, -8);
  EXPECT_EQ(got.controlPoints[0].value, -100);
  EXPECT_EQ(got.controlPoints[1].index, -2048);
  EXPECT_EQ(got.controlPoints[1].value, 123456);
  // Both cell packets wait for their (different) cells.
  EXPECT_EQ(strtQueueCellCount(), 2);
  EXPECT_EQ(strtCellPacket().buildingCount, 2);
  EXPECT_EQ(strtCellPacket().buildings[1].state, -8);
}

TEST_F(StrategicTest, AMalformedSupercellEndsTheBatch)
{
  Supercell good;
  good.controlPoints = {controlPoint(1, 1, 1)};
  Supercell bad;
  bad.x = 1;
  bad.controlPoints = {controlPoint(2, 2, 2)};
  bad.claimedControlPoints = 90;  // the message ends long before
  Cell cell;
  cell.buildings = {BUILD_INFO{0, 1}};
  sendBatch({good, bad}, {cell});
  // Packets are applied while the batch is being read, so the good supercell has already reached
  // the client when the bad one fails. It is not taken back, but the cell behind the bad packet is
  // not read any more.
  ASSERT_EQ(client.supercells.size(), 1u);
  EXPECT_EQ(client.supercells[0].controlPoints[0].index, 1);
  EXPECT_EQ(strtQueueCellCount(), 0);
}

TEST_F(StrategicTest, CellPacketCountsOutsideTheStorageEndTheBatch)
{
  // The storage takes 800 buildings. With 801 the test sends all 801 states, so the refusal comes
  // from the count and not from missing data.
  const struct {
    int count;
    int queued;  // cells waiting afterwards: the good packet in front, the tested one, the one behind
  } cases[] = {{0, 1}, {-5, 1}, {801, 1}, {800, 3}, {1, 3}};
  for (const auto& c : cases) {
    strtQueueClear();
    Cell front;
    // The three packets name different cells, with x16 at 480, 0 and 960, so each accepted one
    // adds 1 to the queue's count. A result of 1 means that only the front packet got through.
    front.x16 = 16 * 30;
    front.buildings = {BUILD_INFO{0, 1}};
    Cell tested;
    tested.buildings.assign(size_t(std::max(c.count, 0)), BUILD_INFO{0, 2});
    tested.claimed = c.count;
    Cell behind;
    behind.x16 = 16 * 60;
    behind.buildings = {BUILD_INFO{0, 3}};
    // A refused packet ends the batch: the one behind it is not queued either.
    sendBatch({}, {front, tested, behind});
    EXPECT_EQ(strtQueueCellCount(), c.queued) << c.count;
  }
}

TEST_F(StrategicTest, EveryPacketOfABatchCarriesTheSameStamp)
{
  Supercell a, b;
  b.x = 1;
  sendBatch({a, b}, {});
  ASSERT_EQ(client.supercells.size(), 2u);
  // The time is the same for the whole batch, so a receiver can tell from equal stamps that
  // packets came together.
  EXPECT_EQ(client.supercells[0].time, client.supercells[1].time);
}

TEST_F(StrategicTest, FacilityCountOfSeventyReadsSixtyFour)
{
  host.send(endpoint, STRT_SERVICE, 14, [](ACTION_OBJECT* a) {
    DorvFields f(1, a);
    sdm_lookup_id key;
    key.id = 900;
    key.x = 4;
    key.y = 5;
    f.objectId(key);
    // The count field is 8 bits wide and can announce more facilities than the 64 an update holds.
    // All 70 are really sent, so the six extra ones are dropped because of the limit and not
    // because the message ends.
    uint32_t v4 = 3, country = 2, count = 70;
    int32_t flags = -1;
    f.u32(v4, 4);
    f.u32(country, 4);
    f.i32(flags);
    f.u32(count, 8);
    // Values derived from i identify the last facility kept: for i = 63 the id is 163, the country
    // 63 % 16 = 15 and the flags 64 % 16 = 0.
    for (uint32_t i = 0; i < count; ++i) {
      sdm_lookup_id fac;
      fac.id = uint16_t(100 + i);
      uint32_t c = i % 16, fl = (i + 1) % 16;
      f.objectId(fac);
      f.u32(c, 4);
      f.u32(fl, 4);
    }
    return f.position();
  });
  ASSERT_TRUE(pumpUntil([&] { return !client.facilities.empty(); }));
  const CPFacilitiesUpdate& u = client.facilities[0];
  EXPECT_EQ(u.key.id, 900);
  EXPECT_EQ(u.country, 2u);
  EXPECT_EQ(u.flags, -1);
  ASSERT_EQ(u.count, 64u);
  EXPECT_EQ(u.facilities[63].key.id, 163);
  EXPECT_EQ(u.facilities[63].country, 63u % 16);
  EXPECT_EQ(u.facilities[63].flags, 0);
}

TEST_F(StrategicTest, CutFacilityListIsDropped)
{
  CPFacilitiesUpdate update;
  update.key.id = 5;
  update.count = 3;
  // A facility with a default key takes 16 + 4 + 4 = 24 bits, so a length shortened by 24 leaves
  // out exactly the last of the three. The two whole ones are not delivered either.
  host.send(endpoint, STRT_SERVICE, 14, [&](ACTION_OBJECT* a) { return strtPackCPFacilities(1, a, update) - 24; });
  sync();
  EXPECT_TRUE(client.facilities.empty());
}

TEST_F(StrategicTest, FacilityRequestGoesOut)
{
  sdm_lookup_id key;
  key.id = 77;
  // Only the result of the send is checked here, not what the host receives.
  EXPECT_GT(strtRequestCPFacilities(client.GetHostConnection(), key), 0);
}

TEST(StrategicRecords, VehicleReportWireOrder)
{
  STRT_VEHICLE_REPORT r;
  r.first.id = 1;
  r.first.x = 2;
  r.first.y = 3;
  r.value = 44;
  r.spec = WEAPON_SPEC{5, 6, 7, 8};
  r.heading = 359;
  r.speed = 12;
  ActionStream s;
  // The second key is 0, so it travels as its 16-bit id alone.
  const int bits = s.pack(r);
  // The first key takes 48 bits because its id is set; the total is 240.
  EXPECT_EQ(bits, 48 + 32 + 16 + 16 + 4 * 32);
  // The value follows the first key directly.
  uint32_t value = 0;
  // The value is read straight from the bytes, without the record's own unpacking. A round trip
  // alone would also succeed with a wrong field order, as long as writer and reader agreed on it.
  dorvReadBits(DorvBuffer(s.bytes), 48, &value, 32);
  EXPECT_EQ(value, 44u);
  STRT_VEHICLE_REPORT back;
  ASSERT_EQ(s.unpack(back), bits);
  EXPECT_EQ(back.spec.wType, 8);
  EXPECT_EQ(back.heading, 359u);
  EXPECT_EQ(back.speed, 12u);
}

TEST(StrategicRecords, PacketsWithoutStorageAreRefused)
{
  ActionStream s;
  ACTION_OBJECT* a = s.rewind();
  DorvFields f(1, a);
  int16_t x = 0, y = 0;
  int8_t facilities = 2, controlPoints = 0;
  f.i16(x);
  f.i16(y);
  f.i8(facilities);
  f.i8(controlPoints);
  STRAT_SUPERCELL_PACKET bare;
  // The header announces two facilities, but the packet has no array to put them in. Reading must
  // fail with -22 before it stores anything.
  EXPECT_EQ(strtPackSupercellPacket(0, s.rewind(), bare), -22);
  STRAT_CELL_PACKET cell;
  EXPECT_EQ(strtPackCellPacket(0, s.rewind(), cell), -22);
}

}  // namespace
