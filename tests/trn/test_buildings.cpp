// Facility index, building grid and building-state table of a cell, and the server's updates
// through them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "trn/trn.h"
#include "trn_fixture.h"

using namespace qx3test;
using namespace trntest;

namespace {

// A cell record with the strategic arrays of a cell file (no terrain).
struct StratCell {
  TRN_CELL* cell;
  // Owns the bytes that the cell's cps, facilities and buildings point into, so it must stay
  // unchanged for as long as the cell is used.
  std::string block;
  explicit StratCell(const SdmCell& c)
  {
    // Zeroed memory leaves every field not set below null or 0.
    cell = static_cast<TRN_CELL*>(calloc(1, sizeof(TRN_CELL)));
    // Drops the 16-byte head of counts, so that the first control record starts at offset 0 and
    // the arrays follow each other by count times record size.
    block = sdmStrategicBytes(c).substr(16);
    auto* raw = reinterpret_cast<uint8_t*>(block.data());
    cell->cps = raw;
    cell->numCPs = int(c.cps.size());
    cell->facilities = raw + c.cps.size() * SDM_CP_SIZE;
    cell->numFacilities = int(c.facilities.size());
    cell->buildings = cell->facilities + c.facilities.size() * SDM_FACILITY_SIZE;
    cell->numBuildings = int(c.buildings.size());
    // The buildings of town() lie in this cell: with 12800 units a cell, it starts at (51200,
    // 89600).
    cell->cellX = 4;
    cell->cellY = 7;
    // The index comes first because the building tables are made from it.
    cell->facilityIndex = trnBuildFacilityIndex(cell->facilities, cell->numFacilities);
    cell->buildingGrid = trnBuildBuildingTables(cell->facilityIndex, cell->buildings, cell->numBuildings,
                                                &cell->buildingStates, &cell->buildingStateCount, &orphans);
  }
  ~StratCell()
  {
    trnFreeFacilityIndex(cell->facilityIndex);
    trnFreeBuildingGrid(cell->buildingGrid);
    free(cell->buildingStates);
    // The cell goes last, since the other tables are reached through it.
    free(cell);
  }
  // Gets its 0 before the constructor's body runs, although it is declared below it, so the body
  // can pass its address.
  int orphans = 0;
};

// Facility 10 has buildings 20 and 21, facility 11 has building 23, and building 22 names a
// facility 99 that doesn't exist. The expected numbers in the tests below rest on these ids and
// places.
SdmCell town()
{
  SdmCell c;
  c.cps.push_back({1, 3, 51300, 89700, 0, 1, 1, "Ashford", "cp_ashford"});
  SdmFacility f;
  f.id = 10;
  f.x = 51300;
  f.y = 89700;
  f.filename = "fac_ashford";
  c.facilities.push_back(f);
  // Only the id changes, so both facilities share one place and file name.
  f.id = 11;
  c.facilities.push_back(f);
  auto building = [](uint16_t id, uint16_t parent, int32_t x, int32_t y) {
    SdmBuilding b;
    b.id = id;
    b.parentId = parent;
    b.parentClass = CLASS_FACILITY;
    b.parentType = 1;
    b.x = x;
    b.y = y;
    b.filename = "bunker_a";
    return b;
  };
  c.buildings.push_back(building(20, 10, 4 * 12800 + 100, 7 * 12800 + 100));
  c.buildings.push_back(building(21, 10, 4 * 12800 + 3300, 7 * 12800 + 6500));
  c.buildings.push_back(building(22, 99, 0, 0));  // its facility is not in the cell
  c.buildings.push_back(building(23, 11, 4 * 12800 + 100, 7 * 12800 + 200));
  return c;
}

}  // namespace

TEST(Buildings, TablesOfACell)
{
  StratCell s(town());
  EXPECT_EQ(s.orphans, 1);
  // The highest id, not the number of buildings, which is 4. Entry 23 is itself valid, as
  // ServerUpdates shows.
  EXPECT_EQ(s.cell->buildingStateCount, 23);
  const TRN_FACILITY_ENTRY* f = trnFindFacilityBuildings(s.cell->facilityIndex, 10);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->buildingCount, 2);
  EXPECT_EQ(f->buildings[1], 21);
  EXPECT_EQ(trnFindFacilityBuildings(s.cell->facilityIndex, 12), nullptr);
  // Lists by 3200-unit squares: (51300 + 100) / 800 = 64 -> bits 2-3 = 0; (51300 + 3300) / 800 = 68 -> 1.
  int list20 = 4 * (((4 * 12800 + 100) / 800 >> 2) & 3) + (((7 * 12800 + 100) / 800 >> 2) & 3);
  // Both coordinates give 0 here (89700 / 800 = 112, and 112 >> 2 = 28, whose low two bits are 0),
  // so this is list 0. Building 22 at (0, 0) would also fall into list 0, so a count of 2 shows
  // that orphans are left out. Building 21 belongs to list 4 * 1 + 2 = 6.
  ASSERT_EQ(s.cell->buildingGrid->count[list20], 2);
  EXPECT_EQ(s.cell->buildingGrid->ids[list20][0], 20);
  EXPECT_EQ(s.cell->buildingGrid->ids[list20][1], 23);
  // Facilities and buildings share one state table indexed by id; this flag tells them apart.
  EXPECT_EQ(s.cell->buildingStates[10].facility, 1);
  EXPECT_EQ(s.cell->buildingStates[22].id, 0);  // orphans get no entry
}

TEST(Buildings, ServerUpdates)
{
  StratCell s(town());
  TRN_CELL* c = s.cell;
  const struct {
    const char* what;
    int id, state, damage, result;
  } cases[] = {
      {"negative id", -1, 2, -1, -22},      {"id past the table", 24, 2, -1, -22},
      {"huge id", 70000, 1, 1, -22},        {"building damage only", 20, -1, 3, 0},
      {"facility cascades", 10, 2, -1, 0},  {"last id", 23, 1, 1, 0},
  };
  // The cases run in order on one cell, and -1 leaves a value as it is. Building 20 first gets
  // damage 3 alone, then state 2 through facility 10, which keeps that damage. Building 23 is
  // under facility 11, so only its own case changes it.
  for (auto t : cases)
    EXPECT_EQ(trnSetBuildingStateInCell(c, t.id, t.state, t.damage), t.result) << t.what;
  EXPECT_EQ(c->buildingStates[20].damage, 3);
  EXPECT_EQ(c->buildingStates[20].state, 2);  // from the facility
  EXPECT_EQ(c->buildingStates[21].state, 2);
  EXPECT_EQ(c->buildingStates[21].damage, 0);  // damage unchanged by the cascade
  EXPECT_EQ(c->buildingStates[23].state, 1);
  // A cell without a state table, like a null cell, gives -1, as distinct from -22 for a bad id.
  TRN_CELL empty{};
  EXPECT_EQ(trnSetBuildingStateInCell(&empty, 1, 1, 1), -1);
  EXPECT_EQ(trnSetBuildingStateInCell(nullptr, 1, 1, 1), -1);
}

// Buildings that carry the ids of facilities, each under the other: a facility's update reaches
// its buildings once and ends.
TEST(Buildings, BuildingsUnderFacilityIdsCascadeOneLevel)
{
  SdmCell c = town();
  SdmBuilding b;
  b.parentClass = CLASS_FACILITY;
  b.parentType = 1;
  b.filename = "bunker_a";
  // Building 10 is under facility 11 and building 11 under facility 10, so a cascade that followed
  // the ids of the buildings it reached would go round for ever.
  b.id = 10;
  b.parentId = 11;
  c.buildings.push_back(b);
  b.id = 11;
  b.parentId = 10;
  c.buildings.push_back(b);
  StratCell s(c);
  // With facility 10 alone this flag is 1, as TablesOfACell checks; a building with the same id
  // takes the entry over.
  EXPECT_EQ(s.cell->buildingStates[10].facility, 0);
  EXPECT_EQ(trnSetBuildingStateInCell(s.cell, 10, 3, -1), 0);
  EXPECT_EQ(s.cell->buildingStates[10].state, 3);
}

TEST(Buildings, Registration)
{
  StratCell s(town());
  OBJECT object{};
  // Valid ids run from 1 to 23 here, so 0 and 24 test both ends.
  EXPECT_EQ(trnRegisterCellObject(s.cell, &object, 0, 1), -22);
  EXPECT_EQ(trnRegisterCellObject(s.cell, &object, 24, 1), -22);
  EXPECT_EQ(trnRegisterCellObject(s.cell, &object, 21, 1), 0);
  EXPECT_EQ(s.cell->buildingStates[21].object, &object);
  EXPECT_EQ(trnRegisterCellObject(s.cell, &object, -1, 1), -22);
  // Id -1 with a last argument of 0 finds the entry by the object's pointer and clears it. With 1
  // the call above is refused, as there is no id to register under.
  EXPECT_EQ(trnRegisterCellObject(s.cell, &object, -1, 0), 0);
  EXPECT_EQ(s.cell->buildingStates[21].registered, 0);
  // The object is no longer in the table, so a second removal reports -2.
  EXPECT_EQ(trnRegisterCellObject(s.cell, &object, -1, 0), -2);
}

TEST(Buildings, StrategicRecordOfAnObject)
{
  StratCell s(town());
  sdm_lookup_id id;
  uint32_t word = 0;
  // Building 21 stands at whole units (54500, 96100); the fractions show that the position needn't
  // be exactly equal.
  float at[3] = {4 * 12800 + 3300.7f, 7 * 12800 + 6500.2f, 0};
  ASSERT_EQ(trnFindStratRecord(s.cell, "models\\bunker_a", at, &id, &word), 1);
  EXPECT_EQ(id.id, 21);
  EXPECT_EQ(id.x, 4);
  // The word holds the id in its low 16 bits, the class from bit 16 and the type, 1 here, from bit
  // 24.
  EXPECT_EQ(word, 21u | CLASS_BUILDING << 16 | 1u << 24);
  EXPECT_EQ(trnFindStratRecord(s.cell, "Bunker_A", at, &id, &word), 0);  // names are matched exactly
  // A failed search overwrites both results, so nothing of building 21 remains from the call
  // before.
  EXPECT_EQ(id.x, TRN_NO_CELL);
  EXPECT_EQ(word, 0u);
}
