// The test host's spawn building for each kind of vehicle: a boat enters the world at the town's
// dock on its pond, every other kind at the town's spawn hangar; and its spawn list for each side.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "spawnflow.h"
#include "spawnlist.h"
#include "stratfeed.h"
#include "support/data_dir.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

namespace {

// The demo's weapon tables and vehicle types, loaded from the source tree's data.
void loadDemoTypes() {
  const std::string old = fileGetDataPrefix();
  const int oldMode = fileGetSourceMode();
  fileSetSourceMode(FILE_SOURCE_LOOSE);
  fileSetDataPrefix(qx3test::demoDataRoot().c_str());
  ASSERT_EQ(weapLoadWeaponLists("/th_trelk/weapon/"), 1);
  ASSERT_EQ(vehLoadTypes(), 0);
  fileSetDataPrefix(old.c_str());
  fileSetSourceMode(oldMode);
}

}  // namespace

TEST(HostSpawn, BoatsAtTheDockTheRestAtTheHangar) {
  ASSERT_NO_FATAL_FAILURE(loadDemoTypes());
  ASSERT_GT(vehtypeGetCount(), 0);
  int boats = 0;
  for (int i = 0; i < vehtypeGetCount(); ++i) {
    const vehType* t = vehtypeGetByIndex(uint32_t(i));
    ASSERT_NE(t, nullptr);
    const bool boat = t->Type == VEH_TYPE_SEA;
    boats += boat;
    EXPECT_EQ(spawnflow::spawnBuildingFor(t->WeaponSpec), boat ? 25 : 20) << t->Id;
  }
  EXPECT_EQ(boats, 2) << "the British and the German launch";
}

// Each side's list names that side's vehicle types only, each a type the game knows, and the two
// lists together offer every type of the demo; a country with no vehicles gets an empty list.
TEST(HostSpawn, EachSideIsOfferedItsOwnVehicles) {
  ASSERT_NO_FATAL_FAILURE(loadDemoTypes());
  const sdm_lookup_id armyBase{13 * 16, 235 * 16, 10, 2, 9};
  std::set<std::string> offered;
  for (int country : {1, 4}) {
    const FacilityWeaponList list = spawnlist::listFor(country, armyBase);
    EXPECT_EQ(list.status, 6u) << "normal";
    EXPECT_EQ(list.facility.id, 10);
    ASSERT_EQ(list.count, 6) << country;
    for (int i = 0; i < list.count; ++i) {
      const vehType* t = vehTypeGetBySpec(list.types[i]);
      ASSERT_NE(t, nullptr) << country << " entry " << i;
      EXPECT_EQ(t->WeaponSpec.wCountry, country) << t->Id;
      EXPECT_EQ(list.counters[i].status, 0) << "spawnable";
      EXPECT_GT(list.counters[i].current, 0);
      offered.insert(t->Id);
    }
  }
  EXPECT_EQ(int(offered.size()), vehtypeGetCount());
  EXPECT_EQ(spawnlist::listFor(3, armyBase).count, 0) << "the French have no vehicles in the demo";
}

// The host's word that a chosen persona is in force carries the rank and progress its persona list
// gave (the client shows them in the persona's row); a persona the list lacks gets none.
TEST(HostSpawn, AChosenPersonasStatusKeepsItsRankAndProgress) {
  for (const stratfeed::HostPersona& known : stratfeed::kPersonas) {
    const PersonaStatus status = stratfeed::personaStatus(int32_t(known.id), known.country, known.branch);
    EXPECT_EQ(status.kind, 1);
    EXPECT_EQ(status.value8, known.rank) << known.id;
    EXPECT_EQ(status.value16, known.rankPercent) << known.id;
  }
  EXPECT_EQ(stratfeed::personaStatus(9, 2, 3).value16, 0);
}
