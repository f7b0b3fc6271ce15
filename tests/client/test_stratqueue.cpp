// The strategic update queue against a terrain of the test's own: which cells are loaded, their
// facility tables and building lists, and a journal of every terrain call.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "client/nethandlers.h"
#include "client/poscodec.h"
#include "client/stratqueue.h"

namespace {

// Drives the strategic update queue through a fake terrain and checks what it writes there.
// findCell and view give the queue its cells, while setState, updateObject and setDamage only
// append text lines to journal(). A test adds a cell, sends events or packets, marks the cell
// loaded, then applies or processes the queue and compares the journal in exact order. The cells,
// loaded flags and journal are shared statics, so SetUp clears them, and the queue itself, before
// each test.
struct FakeCell {
  StrtCellView view;
  std::vector<int16_t> facilities;
  std::vector<int16_t> buildings[16];
};

std::map<std::pair<int, int>, FakeCell>& cells()
{
  static std::map<std::pair<int, int>, FakeCell> c;
  return c;
}
std::map<std::pair<int, int>, bool>& loaded()
{
  static std::map<std::pair<int, int>, bool> l;
  return l;
}
std::vector<std::string>& journal()
{
  static std::vector<std::string> j;
  return j;
}

// A cell is found only when it exists and its loaded flag is true, so a test adds it first and can
// load it later. The returned pointer really addresses a FakeCell, which view and setState cast
// back. Map nodes do not move, so the pointer stays valid when further cells are added.
TRNCELL* findCell(int x, int y)
{
  auto it = cells().find({x, y});
  if (it == cells().end() || !loaded()[{x, y}])
    return nullptr;
  return reinterpret_cast<TRNCELL*>(&it->second);
}

bool view(TRNCELL* cell, StrtCellView* out)
{
  FakeCell* c = reinterpret_cast<FakeCell*>(cell);
  *out = c->view;
  // The pointers are taken from the vectors on each call, so a test may change the lists after
  // addCell. An empty vector gives a null pointer here while facilityCount keeps its own value,
  // which lets a test build a cell with a count but no array.
  out->facilityIndex = c->facilities.empty() ? nullptr : c->facilities.data();
  for (int i = 0; i < 16; ++i) {
    out->buildings[i].count = int(c->buildings[i].size());
    out->buildings[i].index = c->buildings[i].empty() ? nullptr : c->buildings[i].data();
  }
  return true;
}

void setState(TRNCELL* cell, int index, int owner, int damage)
{
  FakeCell* c = reinterpret_cast<FakeCell*>(cell);
  // The cell's coordinates are part of the line, so a write to the wrong cell fails the
  // comparison. In the expected lines -1 marks the half a report does not set: events of kind 2
  // give an owner, events of kind 3 a damage.
  journal().push_back("state " + std::to_string(c->view.x) + "," + std::to_string(c->view.y) + " #" +
                      std::to_string(index) + " owner " + std::to_string(owner) + " damage " + std::to_string(damage));
}

void updateObject(int x, int y, int index, int country, int value)
{
  journal().push_back("object #" + std::to_string(index) + " country " + std::to_string(country) + " value " +
                      std::to_string(value));
}

void setDamage(int x, int y, int index, int state, int damage)
{
  // Only the index and state are recorded; the damage argument does not show in the journal.
  journal().push_back("damage #" + std::to_string(index) + " " + std::to_string(state));
}


class StratQueueTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // The whole hook table is saved before it is overwritten, and TearDown puts it back once the
    // queue is empty, so no queued report of this test can reach the restored terrain.
    saved_ = netHandlersService().terrain;
    NET_HANDLERS_SERVICE::Terrain& terrain = netHandlersService().terrain;
    terrain.findCell = findCell;
    terrain.cellView = view;
    terrain.setBuildingState = setState;
    terrain.updateStratObject = updateObject;
    terrain.setBuildingDamage = setDamage;
    strtQueueClear();
    cells().clear();
    loaded().clear();
    journal().clear();
  }
  void TearDown() override
  {
    strtQueueClear();
    netHandlersService().terrain = saved_;
  }
  NET_HANDLERS_SERVICE::Terrain saved_;

  FakeCell& addCell(int x, int y, bool isLoaded)
  {
    FakeCell& c = cells()[{x, y}];
    c.view.x = x;
    c.view.y = y;
    c.view.hasFacilityTable = true;
    c.view.facilitiesPresent = true;
    // The count must agree with the two entries in facilities below; tests that need a mismatch
    // change one of them afterwards.
    c.view.facilityCount = 2;
    c.view.controlPointsPresent = true;
    c.facilities = {100, 101};
    loaded()[{x, y}] = isLoaded;
    return c;
  }
  void load(int x, int y) { loaded()[{x, y}] = true; }

  static CP_OBJ_EVENT event(int x, int y, uint16_t index, uint8_t kind, uint8_t code)
  {
    CP_OBJ_EVENT e{};
    // Event keys hold sixteen units per cell: cell (3, 5) becomes (48, 80), and cell -1 becomes
    // -16.
    e.key.x = int16_t(x * 16);
    e.key.y = int16_t(y * 16);
    e.key.id = index;
    e.kind = kind;
    e.code = code;
    return e;
  }
};

TEST_F(StratQueueTest, QueuedReportsApplyInSupercellCellEventOrder)
{
  FakeCell& c = addCell(3, 5, false);
  c.buildings[0] = {500, 501, 502};
  // Arrival order: event, cell packet, supercell packet.
  strtQueueEvent(event(3, 5, 7, 3, 2));
  // The second number of each entry turns up as the damage in the journal. With firstBuilding 1
  // the two entries go to list positions 1 and 2, that is buildings 501 and 502, and 500 is left
  // alone.
  BUILD_INFO builds[2] = {{0, 4}, {0, 6}};
  STRAT_CELL_PACKET cellPacket;
  cellPacket.x16 = 3 * 16;
  cellPacket.y16 = 5 * 16;
  cellPacket.firstBuilding = 1;
  cellPacket.buildingCount = 2;
  cellPacket.buildings = builds;
  strtQueueCellPacket(cellPacket);
  FAC_INFO facilities[1] = {{0, 4, 9}};
  STRAT_SUPERCELL_PACKET super;
  super.x = 3;
  super.y = 5;
  super.facilityCount = 1;
  super.facilities = facilities;
  strtQueueSupercellPacket(super);
  EXPECT_TRUE(journal().empty());
  // Three reports of different types wait under one cell, so the count is of cells, not of
  // reports.
  EXPECT_EQ(strtQueueCellCount(), 1);

  load(3, 5);
  strtQueueApplyCell(findCell(3, 5));
  const std::vector<std::string> expected = {
      "state 3,5 #100 owner 4 damage -1",  // the supercell packet's facility
      "object #100 country 4 value 9",
      "state 3,5 #501 owner -1 damage 4",  // the cell packet's buildings 1 and 2
      "state 3,5 #502 owner -1 damage 6",
      "state 3,5 #7 owner -1 damage 2",    // the event
  };
  // The vector comparison also checks the order, which is the reverse of the arrival order here:
  // the supercell packet came last but is applied first.
  EXPECT_EQ(journal(), expected);
  EXPECT_EQ(strtQueueCellCount(), 0);
}

TEST_F(StratQueueTest, ReportsForALoadedCellApplyAtOnce)
{
  addCell(1, 1, true);
  strtQueueEvent(event(1, 1, 9, 2, 5));
  EXPECT_EQ(journal(), std::vector<std::string>{"state 1,1 #9 owner 5 damage -1"});
  EXPECT_EQ(strtQueueCellCount(), 0);
}

TEST_F(StratQueueTest, ProcessAppliesOneLoadedCellPerFrameInKeyOrder)
{
  addCell(2, 9, false);
  addCell(1, 4, false);
  strtQueueEvent(event(2, 9, 1, 2, 1));
  strtQueueEvent(event(1, 4, 2, 2, 1));
  load(2, 9);
  load(1, 4);
  strtQueueProcess();
  // Cell (1, 4) was queued second yet goes first because its key is smaller. The other cell is
  // loaded as well, so a single journal line also shows that one call handles one cell.
  EXPECT_EQ(journal(), std::vector<std::string>{"state 1,4 #2 owner 1 damage -1"});
  strtQueueProcess();
  EXPECT_EQ(journal().back(), "state 2,9 #1 owner 1 damage -1");
  EXPECT_EQ(strtQueueCellCount(), 0);
}

TEST_F(StratQueueTest, ReleasedCellLosesItsQueue)
{
  addCell(4, 4, false);
  strtQueueEvent(event(4, 4, 1, 3, 1));
  // The event is thrown away while the cell is still not loaded, so loading and applying it
  // afterwards finds nothing to write.
  strtQueueDropCell(4, 4);
  load(4, 4);
  strtQueueApplyCell(findCell(4, 4));
  EXPECT_TRUE(journal().empty());
}

TEST_F(StratQueueTest, NegativeKeysFindTheirCellByArithmeticShift)
{
  addCell(-1, -2, false);
  // The keys are -16 and -32. Shifted right by 4 with the sign kept they give -1 and -2; a shift
  // that filled with zeros would give a large positive cell number, and the event would never find
  // its cell.
  strtQueueEvent(event(-1, -2, 3, 2, 7));
  load(-1, -2);
  strtQueueProcess();
  EXPECT_EQ(journal(), std::vector<std::string>{"state -1,-2 #3 owner 7 damage -1"});
}

TEST_F(StratQueueTest, CellPacketSkipsBuildingsPastTheListAndEmptyLists)
{
  FakeCell& c = addCell(0, 0, true);
  c.buildings[0] = {10, 11};
  BUILD_INFO builds[3] = {{0, 1}, {0, 2}, {0, 3}};
  STRAT_CELL_PACKET packet;
  packet.firstBuilding = 1;
  packet.buildingCount = 3;
  packet.buildings = builds;
  strtQueueCellPacket(packet);
  // The packet starts at position 1 of a list of two, so its first entry lands on building 11. The
  // other two would be positions 2 and 3, past the end, and are skipped without refusing the whole
  // packet.
  EXPECT_EQ(journal(), std::vector<std::string>{"state 0,0 #11 owner -1 damage 1"});
  // A key whose building list has no entries changes nothing.
  journal().clear();
  // The position stays inside cell 0, since 4 shifted right by 4 is 0, but it selects another
  // building list of that cell.
  packet.x16 = 4;  // list 4
  strtQueueCellPacket(packet);
  EXPECT_TRUE(journal().empty());
}

// Hostile packets: counts beyond storage or the cell's table are dropped, the client keeps running.
TEST_F(StratQueueTest, OversizedPacketsAreDroppedNotFatal)
{
  FakeCell& c = addCell(6, 6, true);
  // The table is cut to one entry so that a packet with two facilities is too large for this cell
  // although its own storage is sufficient.
  c.view.facilityCount = 1;
  FAC_INFO facilities[2] = {{0, 1, 1}, {0, 2, 2}};
  STRAT_SUPERCELL_PACKET super;
  super.x = 6;
  super.y = 6;
  super.facilityCount = 2;  // more than the cell's table holds
  super.facilities = facilities;
  strtQueueSupercellPacket(super);
  super.facilityCount = 70;  // more than any facility table
  strtQueueSupercellPacket(super);
  // With the facility count back at 0, only the control point count can be the reason for dropping
  // the next two packets.
  super.facilityCount = 0;
  super.controlPointCount = 5;  // no storage given
  strtQueueSupercellPacket(super);
  super.controlPointCount = -1;
  strtQueueSupercellPacket(super);

  BUILD_INFO builds[1] = {{0, 1}};
  STRAT_CELL_PACKET cell;
  cell.x16 = 6 * 16;
  cell.y16 = 6 * 16;
  cell.buildings = builds;
  // The array has a single entry, so a count of 801 has to be refused before the entries are read.
  for (int count : {0, -4, 801}) {
    cell.buildingCount = count;
    strtQueueCellPacket(cell);
  }
  EXPECT_TRUE(journal().empty());
  EXPECT_EQ(strtQueueCellCount(), 0);
}

TEST_F(StratQueueTest, MissingFacilityArrayEndsTheUpdateBeforeControlPoints)
{
  FakeCell& c = addCell(8, 8, true);
  // The cell still claims two facilities but view now hands out a null array. The update stops
  // there, so the control point, which does not need that array, is not written either.
  c.facilities.clear();
  FAC_INFO facilities[1] = {{0, 3, 3}};
  FAC_INFO cps[1] = {{44, 3, 8}};
  STRAT_SUPERCELL_PACKET super;
  super.x = 8;
  super.y = 8;
  super.facilityCount = 1;
  super.facilities = facilities;
  super.controlPointCount = 1;
  super.controlPoints = cps;
  strtQueueSupercellPacket(super);
  EXPECT_TRUE(journal().empty());

  // The same packet now goes through: facility entry 0 is translated to number 100 by the table,
  // while the control point's 44 appears in the journal unchanged.
  c.facilities = {100, 101};
  strtQueueSupercellPacket(super);
  const std::vector<std::string> expected = {
      "state 8,8 #100 owner 3 damage -1", "object #100 country 3 value 3",
      "state 8,8 #44 owner 3 damage -1",  "damage #44 3",
      "object #44 country 3 value 8",
  };
  EXPECT_EQ(journal(), expected);
}

}  // namespace

TEST_F(StratQueueTest, QueueKeepsTheLatestSupercellPacketAndIsBounded)
{
  addCell(2, 2, false);
  for (int value = 1; value <= 3; ++value) {
    // This array lives for one pass of the loop only, and the packet is applied after the loop, so
    // the queue cannot depend on the pointer it was given.
    FAC_INFO facilities[1] = {{0, 1, value}};
    STRAT_SUPERCELL_PACKET super;
    super.x = 2;
    super.y = 2;
    super.facilityCount = 1;
    super.facilities = facilities;
    strtQueueSupercellPacket(super);
  }
  // Events of one cell stop at the cap.
  for (int i = 0; i < 1000; ++i)
    strtQueueEvent(event(2, 2, uint16_t(i), 2, 1));
  load(2, 2);
  strtQueueApplyCell(findCell(2, 2));
  ASSERT_GE(journal().size(), 2u);
  EXPECT_EQ(journal()[1], "object #100 country 1 value 3");
  EXPECT_LT(journal().size(), 1000u);
  // New cells stop at the cap too.
  for (int x = 0; x < 2000; ++x)
    strtQueueEvent(event(100 + x, 7, 1, 2, 1));
  // These cells were never added, so none can be found and their events have to wait. The bounds
  // leave the exact cap open: it must hold more than 25 cells and fewer than 2000.
  EXPECT_LT(strtQueueCellCount(), 2000);
  EXPECT_GT(strtQueueCellCount(), 25);
}
