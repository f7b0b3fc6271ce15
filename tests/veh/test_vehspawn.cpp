// The mobile spawn: the deploy toggle's answers by state, the server's notices, the per-frame
// time-out, the deployability codes that need no world, and the ammunition request's pace.
#include <string>
#include <vector>

#include "client/missionrecords.h"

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
