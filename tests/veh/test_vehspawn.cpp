// The mobile spawn: the deploy toggle's answers by state, the server's notices, the per-frame
// time-out, the deployability codes that need no world, and the ammunition request's pace.
#include <string>
#include <vector>

#include "client/GameClient.h"
#include "client/classdata.h"
#include "client/missionrecords.h"
#include "support/sdmfixture.h"
#include "support/stratfixture.h"
#include "trn/trn.h"

#include "veh/vehspawn.h"
#include "vehfixture.h"

namespace {

using namespace vehtest;

class MobileSpawn : public Manager {
 protected:
  void SetUp() override {
    v_ = own("Warden_Mk1");
    ASSERT_NE(v_, nullptr);
    gameloopTime = 100000;
  }
  std::string message(std::wstring* text = nullptr) { return vehLastSpawnMessage(text); }
  vehVehicle* v_ = nullptr;
};

TEST_F(MobileSpawn, TheToggleAnswersByState) {
  const struct {
    uint32_t state;
    int sinceRequest, sinceDeploy;
    const char* message;
    const wchar_t* text;
    uint32_t after;
  } cases[] = {
      {VEH_MSPAWN_DEPLOYING, 1000, 0, "loc.mspawn.502", L"", VEH_MSPAWN_DEPLOYING},  // pressed twice within 5 s
      {VEH_MSPAWN_DEPLOYING, 5001, 0, "", L"", VEH_MSPAWN_UNDEPLOYING},            // never confirmed
      {VEH_MSPAWN_DEPLOYED, 0, 20000, "loc.mspawn.503", L"40", VEH_MSPAWN_DEPLOYED},
      {VEH_MSPAWN_DEPLOYED, 0, 59999, "loc.mspawn.503", L"1", VEH_MSPAWN_DEPLOYED},
      {VEH_MSPAWN_DEPLOYED, 0, 60000, "", L"", VEH_MSPAWN_UNDEPLOYING},
      // Undeployed: the attempt fails without a deploy object, and the reason's notice resets.
      {VEH_MSPAWN_UNDEPLOYED, 0, 0, "loc.mspawn.3", L"", VEH_MSPAWN_UNDEPLOYED},
  };
  for (const auto& c : cases) {
    vehResetMobileSpawn();
    v_->mobileSpawnState = c.state;
    v_->deployRequestTime = gameloopTime - c.sinceRequest;
    v_->deployTime = gameloopTime - c.sinceDeploy;
    EXPECT_EQ(vehToggleMobileSpawn(), -1) << c.state << " " << c.sinceRequest << " " << c.sinceDeploy;
    std::wstring text;
    EXPECT_EQ(message(&text), c.message) << c.state << " " << c.sinceDeploy;
    EXPECT_EQ(text, c.text) << c.state << " " << c.sinceDeploy;
    EXPECT_EQ(v_->mobileSpawnState, c.after) << c.state << " " << c.sinceDeploy;
  }
}

TEST_F(MobileSpawn, NoticesSetTheState) {
  // A confirmation that no longer holds becomes its reason's notice and an undeploy.
  vehProcessMobileSpawnUpdate(1);
  EXPECT_EQ(v_->mobileSpawnState, uint32_t(VEH_MSPAWN_UNDEPLOYING));
  vehProcessMobileSpawnUpdate(11);
  EXPECT_EQ(message(), "loc.mspawn.11");
  EXPECT_EQ(v_->mobileSpawnState, uint32_t(VEH_MSPAWN_UNDEPLOYED));
  EXPECT_FALSE(vehIsDeployedMobileSpawn());
  v_->mobileSpawnState = VEH_MSPAWN_DEPLOYED;
  EXPECT_TRUE(vehIsDeployedMobileSpawn());
  EXPECT_EQ(vehIsMobileSpawnReady(), 0);  // its door is shut and it rides nothing
}

TEST_F(MobileSpawn, AnUnconfirmedRequestTimesOutInTheFrame) {
  v_->mobileSpawnState = VEH_MSPAWN_DEPLOYING;
  v_->deployRequestTime = gameloopTime;
  gameloopTime += 5000;
  vehmainUpdate();
  EXPECT_EQ(v_->mobileSpawnState, uint32_t(VEH_MSPAWN_DEPLOYING));
  gameloopTime += 1;
  vehmainUpdate();
  EXPECT_EQ(v_->mobileSpawnState, uint32_t(VEH_MSPAWN_UNDEPLOYING));
  // A gunner does not undeploy.
  fake(v_->ml)->crew = 2;
  v_->mobileSpawnState = VEH_MSPAWN_DEPLOYED;
  vehUndeployMobileSpawn();
  EXPECT_EQ(v_->mobileSpawnState, uint32_t(VEH_MSPAWN_DEPLOYED));
}

TEST_F(MobileSpawn, DeployabilityWithoutAVehicleOrItsDeployObject) {
  EXPECT_EQ(vehCanDeployMobileSpawn(nullptr, false), 2);
  EXPECT_EQ(vehCanDeployMobileSpawn(remote(44, "Warden_Mk1"), true), 2);
  EXPECT_EQ(vehCanDeployMobileSpawn(v_, true), 3);
  sdm_lookup_id facility;
  facility.id = 9;
  EXPECT_EQ(vehGetDespawnStatus(&facility), 3);
  EXPECT_EQ(facility.id, 0);
}

// The deploy check's last step reads the enemy building the facility-contact scan recorded as it
// stands when the check runs: within 400 m of the vehicle it refuses the deploy (11); farther, in
// its own side's hands again, destroyed, gone from the strategic data or from the loaded cells it
// counts as no record. The supercell's facilities play no part in it.
TEST_F(MobileSpawn, TheContactScansEnemyBuildingRefusesADeployNearIt) {
  // Supercell 0, 0: the mission's target, a facility of the player's side 100 m east; an enemy
  // facility 200 m west (the supercell's, which the scan does not record); and a bunker (a
  // building of kind 3, sub-kind 1) 300 m north.
  qx3test::SdmCell cell;
  qx3test::SdmFacility depot;
  depot.id = 3, depot.type = 2, depot.x = 100, depot.side = 1, depot.country = 1;
  depot.name = depot.filename = "depot";
  cell.facilities.push_back(depot);
  qx3test::SdmFacility enemyDepot = depot;
  enemyDepot.id = 4, enemyDepot.x = -200, enemyDepot.side = 2, enemyDepot.country = 4;
  cell.facilities.push_back(enemyDepot);
  qx3test::SdmBuilding bunker;
  bunker.id = 7, bunker.type = 3, bunker.subType = 1, bunker.y = 300;
  bunker.name = bunker.filename = "bunker";
  cell.buildings.push_back(bunker);
  const std::string withBunker = qx3test::sdmCellBytes(cell);
  cell.buildings.clear();
  const std::string withoutBunker = qx3test::sdmCellBytes(cell);
  auto install = [](const std::string& bytes) {
    qx3test::stratFixtureInstall({{{0, 0}, bytes}});
    StratDB::EnsureSupercell(0, 0);
    sdm_lookup_id key{};
    key.id = 7;
    if (StratDB::StratObject* b = StratDB::Find(&key)) b->SetCountry(4);  // the other side holds it
  };
  install(withBunker);
  // The bunker's terrain record.
  OBJECT* placed = node(nullptr, "placed", OBJECT_GROUP);
  node(node(placed, "bunker"), "bunker_intact", OBJECT_LOD);
  uint32_t word = (3u << 24) | (uint32_t(CLASS_BUILDING) << 16) | 7u;
  trncdAddCellObject(placed, 0, 0, 5, &word);
  trnCDTerrainObject* record = trncdFindRecordById(0, 0, 5);
  ASSERT_NE(record, nullptr);
  // The player's tank of side 1 at the origin, standing, its mission the depot.
  giveModel(v_);
  v_->side = 1;
  sdm_lookup_id& target = GameClient::Instance()->GetClassData()->currentMission.target;
  const sdm_lookup_id keptTarget = target;
  target = sdm_lookup_id{};
  target.id = 3;
  rnOnline = 1;
  vehSetContactSender([](STRT_VEHICLE_REPORT&) {});
  EXPECT_EQ(vehCanDeployMobileSpawn(v_, true), 1) << "nothing recorded yet";
  vehFacilityContactStep(v_);
  EXPECT_EQ(vehNearestEnemyFacility().id, 7);
  double* at = fake(v_->ml)->motion.position;
  const struct {
    const char* what;
    double y;     // the tank's place north of the origin
    int country;  // the bunker's holder now
    uint8_t damage;
    bool inData;  // the strategic data still has the bunker
    bool loaded;  // its cell's objects are still loaded
    int code;
  } cases[] = {
      {"the enemy bunker 300 m off", 0, 4, 0, true, true, 11},
      {"400 m off", -100, 4, 0, true, true, 11},
      {"500 m off", -200, 4, 0, true, true, 1},
      {"the bunker back in the player's side's hands", 0, 1, 0, true, true, 1},
      {"the bunker destroyed", 0, 4, 255, true, true, 1},
      {"its key no longer resolves", 0, 4, 0, false, true, 1},
      {"its cell unloaded", 0, 4, 0, true, false, 1},
  };
  for (const auto& c : cases) {
    at[1] = c.y;
    install(c.inData ? withBunker : withoutBunker);
    sdm_lookup_id key{};
    key.id = 7;
    if (StratDB::StratObject* b = StratDB::Find(&key)) b->SetCountry(c.country);
    record->damageState = c.damage;
    if (!c.loaded) trncdRemoveCellObject(placed);
    EXPECT_EQ(vehCanDeployMobileSpawn(v_, true), c.code) << c.what;
  }
  vehSetContactSender(nullptr);
  target = keptTarget;
  StratDB::Clear();
  StratDB::SetSupercellLoader(nullptr);
  obFreeTreeNodes(placed);
}

TEST_F(MobileSpawn, AmmunitionRequestsComeAtMostEveryThirtySeconds) {
  // A ground vehicle the player drives may ask (the waypoint it sends is checked online); one
  // without a physics model may not.
  const struct {
    int advance;
    const char* type;
    bool physics;
    const char* message;
  } steps[] = {{0, "Warden_Mk1", true, "request.ammo.ok"},
               {10000, "Warden_Mk1", true, "request.ammo.toosoon"},
               {20000, "UK_Rifleman", true, "request.ammo.ok"},
               {30000, "Falke_A", true, "request.ammo.onlyground"},
               {30000, "Warden_Mk1", false, "request.ammo.na"}};
  static std::vector<Waypoint> sent;
  sent.clear();
  vehSetAmmoRequestSender([](const Waypoint& w) { sent.push_back(w); });
  for (const auto& s : steps) {
    gameloopTime += s.advance;
    vehmainFreeAllVehicles();
    gRefuseModels = !s.physics;
    ASSERT_NE(own(s.type), nullptr);
    const size_t before = sent.size();
    EXPECT_EQ(vehRequestAmmo(), 0);
    EXPECT_EQ(message(), s.message) << s.advance;
    // Every granted request sends its waypoint: kind 12, from the player to himself.
    EXPECT_EQ(sent.size() - before, std::string(s.message) == "request.ammo.ok" ? 1u : 0u) << s.advance;
  }
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].kind, 12);
  EXPECT_EQ(sent[0].firstName, sent[0].secondName);
  vehSetAmmoRequestSender(nullptr);
}

}  // namespace
