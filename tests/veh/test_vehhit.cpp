// Hits: recording by zone and round, the quarter-second report with at most 15 zones, the energy
// code, friendly vehicles, a received report on the own vehicle and the zone look-ups.
#include <cmath>

#include "client/comm.h"
#include "vehfixture.h"

namespace {

using namespace vehtest;

class Hits : public Manager {
 protected:
  void SetUp() override {
    mine_ = own("Warden_Mk1");
    ASSERT_NE(mine_, nullptr);
    for (int z = 0; z < VEH_MAX_ZONES; ++z) mine_->type->ZoneMinEnergy[z] = 0;
    gameloopTime = 10000;
  }
  vehVehicle* mine_ = nullptr;
};

TEST_F(Hits, FragmentsOfOneRoundCountOnceAndSumTheirEnergy) {
  vehVehicle* enemy = remote(7, "Falke_A");
  for (float& minimum : enemy->type->ZoneMinEnergy) minimum = 0;
  for (double e : {100.0, 250.0, 50.0}) vehRecordHit(enemy, 5, e, 42);
  vehRecordHit(enemy, 5, 10.0, 43);
  vehRecordHit(enemy, 5, 10.0, 0);  // a key of 0 always counts
  EXPECT_EQ(enemy->zoneHitCount[5], 3);
  EXPECT_FLOAT_EQ(enemy->zoneEnergy[5], 420.0f);
  EXPECT_EQ(enemy->hitPending, 1u);
  EXPECT_EQ(enemy->hitFirstTime, 10000);
  // Zones outside 1-128 and vehicles not in the list are ignored.
  vehRecordHit(enemy, 0, 1.0, 1);
  vehRecordHit(enemy, 129, 1.0, 1);
  vehRecordHit(nullptr, 5, 1.0, 1);
  EXPECT_EQ(enemy->zoneHitCount[0], 0);
  // Energy below the zone's minimum counts the hit but not its energy.
  enemy->type->ZoneMinEnergy[8] = 500;
  vehRecordHit(enemy, 9, 499.0, 7);
  EXPECT_EQ(enemy->zoneHitCount[9], 1);
  EXPECT_FLOAT_EQ(enemy->zoneEnergy[9], 0.0f);
  EXPECT_EQ(enemy->zoneHit[9], 0u);
}

TEST_F(Hits, FriendlyVehiclesAreSparedButTheirWrecksAreNot) {
  vehVehicle* friendTank = remote(8, "Warden_Mk1");
  friendTank->side = mine_->side;
  vehRecordHit(friendTank, 3, 100.0, 1);
  EXPECT_EQ(friendTank->zoneHitCount[3], 0);
  vehVehicle* wreck = remote(-1000, "Warden_Mk1");
  wreck->side = mine_->side;
  wreck->crashed = 1;
  vehRecordHit(wreck, 3, 100.0, 1);
  EXPECT_EQ(wreck->zoneHitCount[3], 1);
}

TEST_F(Hits, EnergyCodesRoundTrip) {
  const struct {
    float energy;
    uint16_t code;
  } cases[] = {{0.0f, 0}, {-5.0f, 0}, {1.0f, 1}, {1e12f, 41246}, {3e12f, 62935},
                 {3.5e12f, 65535}, {5e12f, 65535}};  // codes beyond 16 bits stay at the top
  for (const auto& c : cases) EXPECT_EQ(vehHitCodeOfEnergy(c.energy), c.code) << c.energy;
  EXPECT_NEAR(vehHitEnergyOfCode(41246), std::pow(41246.0, 2.5999999046325684), 1.0);
}

TEST_F(Hits, TheOwnVehiclesReportsComeAQuarterSecondLaterFifteenZonesAtATime) {
  for (int z = 1; z <= 20; ++z) vehRecordHit(mine_, z, 1000.0 * z, z);
  const struct {
    int time;
    size_t reports;
  } frames[] = {{10249, 0}, {10250, 1}, {10251, 2}, {10600, 2}};
  for (const auto& f : frames) {
    gameloopTime = f.time;
    vehFlushHits(mine_);
    EXPECT_EQ(vehStoredHitCount(), f.reports) << f.time;
  }
  const VEHICLE_HIT* first = vehStoredHit(0);
  const VEHICLE_HIT* second = vehStoredHit(1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->count, 15u);
  EXPECT_EQ(second->count, 5u);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(first->part[i], 0x80 | (i + 1)) << i;  // the own vehicle's zones all count
  EXPECT_EQ(second->part[0], 0x80 | 16);
  EXPECT_EQ(first->value3, uint32_t(mine_->id));
  // Applied to the physics model: the second report adds to the first.
  const FakeModel* m = fake(mine_->ml);
  EXPECT_TRUE(m->hitPending);
  EXPECT_NEAR(m->zoneEnergy[3], vehHitEnergyOfCode(vehHitCodeOfEnergy(3000.0f)), 1e-6);
  EXPECT_EQ(m->zoneHits[20], 1);
  EXPECT_EQ(mine_->hitFirstTime, 0);
  EXPECT_EQ(mine_->hitSendNow, 0);
}

TEST_F(Hits, AReceivedReportAboutAnotherVehicleIsNotKept) {
  vehVehicle* other = remote(9, "Falke_A");
  VEHICLE_HIT hit;
  hit.value3 = 9;
  hit.count = 1;
  hit.part[0] = 4;
  hit.hits[0] = 1;
  hit.amount[0] = 100;
  vehProcessVehicleHit(hit);
  EXPECT_EQ(vehStoredHitCount(), 0u);
  EXPECT_EQ(other->zoneHit[4], 0u);
  hit.value3 = uint32_t(mine_->id);
  hit.value2 = 77;
  vehProcessVehicleHit(hit);
  hit.value2 = 78;
  hit.part[0] = 0x80 | 6;
  vehProcessVehicleHit(hit);
  ASSERT_EQ(vehStoredHitCount(), 2u);
  // The newest report naming one of a component's zones names its destroyer.
  const struct {
    int zones[4];
    int found;
    uint32_t shooter;
  } cases[] = {{{4, 0, 0, 0}, 1, 77}, {{1, 2, 6, 0}, 1, 78}, {{4, 6, 0, 0}, 1, 78}, {{9, 0, 0, 0}, 0, 0}};
  for (const auto& c : cases) {
    uint32_t shooter = 0;
    EXPECT_EQ(vehFindComponentShooter(c.zones, &shooter), c.found) << c.zones[0];
    EXPECT_EQ(shooter, c.shooter) << c.zones[0];
  }
}

TEST_F(Hits, ZoneLookUps) {
  vehType* t = type("Warden_Mk1");
  ASSERT_GT(t->ZoneCount, 0);
  const std::string firstName = t->ZoneNames[0];
  int zone = -1;
  vehtypeFindDamageZone(&zone, firstName.c_str(), t->VehicleTypeNum);
  EXPECT_EQ(zone, 1);
  vehtypeFindDamageZone(&zone, "no_such_zone", t->VehicleTypeNum);
  EXPECT_EQ(zone, 0);
  zone = -1;
  vehtypeFindDamageZone(&zone, "", t->VehicleTypeNum);
  vehtypeFindDamageZone(&zone, firstName.c_str(), 100000);
  EXPECT_EQ(zone, -1);
  t->ZoneArmor[0] = 12.5f;
  double armour = -1;
  vehGetZoneValue(&armour, mine_, 1);
  EXPECT_DOUBLE_EQ(armour, 12.5);
  vehGetZoneValue(&armour, mine_, t->ZoneCount + 1);
  EXPECT_DOUBLE_EQ(armour, 0);
  // A round meets 1e6 once the vehicle shows its hulk.
  giveModel(mine_);
  ASSERT_EQ(vehSwitchToHulk(mine_, 0), 0);
  vehGetZoneValue(&armour, mine_, 1);
  EXPECT_DOUBLE_EQ(armour, 1e6);
}

}  // namespace
