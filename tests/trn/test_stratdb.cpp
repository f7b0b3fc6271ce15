// The strategic object database over supercells read through the strategic reader.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "client/hcunit.h"
#include "support/data_dir.h"
#include "support/stratfixture.h"
#include "trn/trn.h"
#include "trn_fixture.h"

using namespace qx3test;
using namespace trntest;

namespace {

std::map<std::pair<int, int>, std::string>& gFiles = stratFixtureFiles();
int gLoads = 0;

// The shared in-memory loader, counting its calls.
int memoryLoader(int x, int y, SDM_STRAT_DATA* out)
{
  ++gLoads;
  return stratFixtureLoader(x, y, out);
}

class StratDBTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    StratDB::Clear();
    gFiles.clear();
    gLoads = 0;
    StratDB::SetSupercellLoader(memoryLoader);
    // Supercell (26, 210): a town with a depot and a naval base with its spawn building.
    SdmCell town;
    town.cps.push_back({1, 3, 1000, 2000, 0, 1, 1, "Ashford", "cp_ashford"});
    town.cps.push_back({2, 5, 5000, 6000, 0, 2, 4, "Brecken Bridge", "cp_bridge"});
    SdmFacility depot;
    depot.id = 10;
    depot.type = FACILITY_DEPOT;
    depot.parent = {26 * 16, 210 * 16, 1, CLASS_CP, 3};
    depot.name = "Ashford Depot";
    depot.country = 1;
    town.facilities.push_back(depot);
    SdmFacility naval;
    naval.id = 11;
    naval.type = FACILITY_NAVALBASE;
    naval.parent = {26 * 16, 210 * 16, 1, CLASS_CP, 3};
    naval.name = "Ashford Docks";
    town.facilities.push_back(naval);
    SdmFacility orphan;
    orphan.id = 12;
    orphan.parent = {26 * 16, 210 * 16, 1, CLASS_CP, 0};  // type byte 0: no parent
    town.facilities.push_back(orphan);
    SdmBuilding spawn;
    spawn.id = 20;
    spawn.type = BUILDING_SPAWN;
    spawn.parentId = 11;
    spawn.parentClass = CLASS_FACILITY;
    spawn.parentType = FACILITY_NAVALBASE;
    spawn.filename = "SVZ34_Spawn1c";
    town.buildings.push_back(spawn);
    gFiles[{26, 210}] = sdmCellBytes(town);
  }
  void TearDown() override
  {
    StratDB::Clear();
    StratDB::SetSupercellLoader(nullptr);
  }
  static sdm_lookup_id key(int sx, int sy, int id, int cls = 0)
  {
    sdm_lookup_id k{};
    k.x = int16_t(sx * 16);
    k.y = int16_t(sy * 16);
    k.id = uint16_t(id);
    k.cls = uint8_t(cls);
    return k;
  }
};

}  // namespace

TEST_F(StratDBTest, FindLoadsTheSupercellOnce)
{
  sdm_lookup_id k = key(26, 210, 1);
  StratDB::StratObject* cp = FindStratObject(&k);
  ASSERT_NE(cp, nullptr);
  EXPECT_STREQ(cp->Name(), "Ashford");
  EXPECT_EQ(cp->PosX(), 1000);
  EXPECT_EQ(cp->Side(), 1);
  EXPECT_EQ(cp->SupercellY(), 210);
  // The low four bits of x and y and the class byte take no part.
  sdm_lookup_id loose = key(26, 210, 1, 7);
  loose.x |= 7;
  EXPECT_EQ(FindStratObject(&loose), cp);
  EXPECT_EQ(gLoads, 1);
  sdm_lookup_id none = key(26, 210, 99);
  EXPECT_EQ(FindStratObject(&none), nullptr);
  EXPECT_EQ(gLoads, 1);
}

TEST_F(StratDBTest, MissingSupercellIsAskedForAgain)
{
  sdm_lookup_id k = key(-1, 210, 1);
  EXPECT_EQ(FindStratObject(&k), nullptr);
  EXPECT_EQ(FindStratObject(&k), nullptr);
  EXPECT_EQ(gLoads, 2);
  EXPECT_FALSE(StratDB::SupercellLoaded(-1, 210));
}

TEST_F(StratDBTest, LookUpsInSupercellsWithoutDataKeepNoEntries)
{
  sdm_lookup_id k = key(26, 210, 1);
  ASSERT_NE(FindStratObject(&k), nullptr);
  const size_t held = StratDB::SupercellCount();
  // Ids as a hostile server could send them, each in another empty supercell.
  for (int i = 0; i < 2000; ++i) {
    sdm_lookup_id far = key(-2000 + i * 3, 1000 + i, 1);
    EXPECT_EQ(FindStratObject(&far), nullptr);
  }
  EXPECT_EQ(StratDB::SupercellCount(), held);
  EXPECT_EQ(FindStratObject(&k)->PosX(), 1000);
}

TEST_F(StratDBTest, SetCountrySides)
{
  const struct {
    int country, side;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 2}, {7, 1}, {8, 3}, {9, 1}, {12, 3}, {-1, 3}};
  StratDB::StratObject o;
  for (auto c : cases) {
    o.SetCountry(c.country);
    EXPECT_EQ(o.Side(), c.side) << c.country;
    EXPECT_EQ(o.Country(), c.country);
  }
}

TEST_F(StratDBTest, ParentsLinksAndControlPoints)
{
  sdm_lookup_id k = key(26, 210, 20);
  StratDB::StratObject* spawn = FindStratObject(&k);
  ASSERT_NE(spawn, nullptr);
  EXPECT_EQ(spawn->Filename(), std::string("svz34_spawn1c"));
  StratDB::StratObject* naval = spawn->ParentStratObject();
  ASSERT_NE(naval, nullptr);
  EXPECT_EQ(naval->Id(), 11);
  StratDB::StratObject* cp = naval->ParentStratObject();
  ASSERT_NE(cp, nullptr);
  EXPECT_EQ(cp->Id(), 1);
  EXPECT_TRUE(spawn->IsDeepWaterPort());
  EXPECT_TRUE(cp->IsDeepWaterPort());
  EXPECT_EQ(StratDB::GetLinked(cp).size(), 2u);
  sdm_lookup_id depotKey = key(26, 210, 10);
  EXPECT_TRUE(StratDB::SameCP(spawn, &depotKey));
  // The facility whose parent type byte is 0 has no parent and is linked nowhere.
  sdm_lookup_id orphanKey = key(26, 210, 12);
  StratDB::StratObject* orphan = FindStratObject(&orphanKey);
  ASSERT_NE(orphan, nullptr);
  EXPECT_EQ(orphan->ParentStratObject(), nullptr);
  EXPECT_FALSE(StratDB::SameCP(orphan, &depotKey));
  // A depot without a link keyed by one of its objects has no link origin.
  EXPECT_EQ(FindStratObject(&depotKey)->GetLinkOrigin(), nullptr);
  EXPECT_TRUE(FindStratObject(&depotKey)->IsSpawnable());
  EXPECT_FALSE(cp->IsSpawnable());
}

TEST_F(StratDBTest, LookupsByNameAndFileOrder)
{
  StratDB::EnsureSupercell(26, 210);
  EXPECT_EQ(StratDB::FindByName("ASHFORD", nullptr)->Id(), 1);
  EXPECT_EQ(StratDB::FindByName("ashford", "ashford docks")->Id(), 11);
  EXPECT_EQ(StratDB::FindByName("ashford", "nowhere"), nullptr);
  EXPECT_EQ(StratDB::FindByName("nowhere", nullptr), nullptr);
  std::vector<StratDB::StratObject*> cps;
  StratDB::GetSupercellCPs(cps, 26, 210);
  ASSERT_EQ(cps.size(), 2u);
  EXPECT_EQ(cps[1]->Id(), 2);
  std::vector<StratDB::StratObject*> facilities;
  StratDB::GetSupercellFacilities(facilities, 26, 210);
  ASSERT_EQ(facilities.size(), 3u);
  EXPECT_EQ(facilities[2]->Id(), 12);
  StratDB::GetAllCPs(cps);
  EXPECT_EQ(cps.size(), 2u);
}

TEST_F(StratDBTest, UnitsAndParentsMarkedMissing)
{
  sdm_lookup_id k = key(26, 210, 1);
  StratDB::StratObject* cp = FindStratObject(&k);
  cp->AddUnit(500);
  cp->AddUnit(500);
  EXPECT_EQ(cp->units.size(), 1u);
  cp->RemoveUnit(501);
  EXPECT_EQ(cp->units.size(), 1u);
  EXPECT_TRUE(cp->IsUnitHere(500));
  sdm_lookup_id depotKey = key(26, 210, 10);
  EXPECT_TRUE(FindStratObject(&depotKey)->IsUnitHere(500));
  cp->RemoveUnit(500);
  EXPECT_TRUE(cp->units.empty());
  // A parent that resolves to nothing is marked and never looked up again.
  StratDB::StratObject lost;
  lost.parentId = key(26, 210, 77, CLASS_CP);
  lost.parentId.type = 1;
  EXPECT_EQ(lost.ParentStratObject(), nullptr);
  EXPECT_EQ(lost.parentId.cls, 255);
}

// The server's cell status reaches the object: the country as a signed 16-bit value (negative
// leaves it), the value as the object's status word.
TEST_F(StratDBTest, StatusReportsSetCountryAndStatusWord)
{
  sdm_lookup_id k = key(26, 210, 1);
  StratDB::StratObject* cp = FindStratObject(&k);
  ASSERT_NE(cp, nullptr);
  trnUpdateStratObject(26, 210, 1, 4, 0x21);
  EXPECT_EQ(cp->Country(), 4);
  EXPECT_EQ(cp->stratFlags, 0x21u);
  EXPECT_EQ(cp->updateTime, 0);
  trnUpdateStratObject(26, 210, 1, 0xFFFF, 0x40);
  EXPECT_EQ(cp->Country(), 4);
  EXPECT_EQ(cp->stratFlags, 0x40u);
}
