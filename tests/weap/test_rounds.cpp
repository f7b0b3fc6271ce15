// The drag table, ballistic flight, the round pool and firing a weapon.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/gameloop.h"
#include "support/data_dir.h"
#include "weap/weap.h"

namespace {

using qx3test::DataDir;

TEST(DragTable, Resampling) {
  struct Case {
    const char* file;
    int index;
    float value;
  } cases[] = {
      {"0 0.2\n1 0.4\n", 0, 0.2f},   {"0 0.2\n1 0.4\n", 100, 0.3f},  {"0 0.2\n1 0.4\n", 199, 0.399f},
      {"0 0.2\n1 0.4\n", 200, 0.0f},  // the last point is never written
      {"0.5 0.3\n1 0.3\n", 0, 0.0f},  {"0.5 0.3\n1 0.3\n", 99, 0.297f}, {"0.5 0.3\n1 0.3\n", 100, 0.3f},
      {"0 1\nnot numbers\n1 2\n", 100, 1.5f},  // a bad line keeps the previous pair
      {"0 1\n9 1\n", 1000, 1.0f},               // longer than Mach 5: stops at entry 1000
  };
  for (const Case& c : cases) {
    DataDir d;
    d.write("vehicles/mcg1.txt", c.file);
    weapLoadDragTable();
    EXPECT_NEAR(weapDragTable[c.index], c.value, 1e-4) << c.file << " entry " << c.index;
  }
  DataDir none;
  weapLoadDragTable();
  for (float entry : weapDragTable) ASSERT_EQ(entry, 0.0f);
}

// Points far apart in value (slopes beyond the largest float) still resample to numbers.
TEST(DragTable, FarApartPointsStayNumbers) {
  for (const char* file : {"0.5 1e38\n0.7 0.2\n", "0 -3e38\n0.01 3e38\n", "-3e38 3e38\n3e38 -3e38\n"}) {
    DataDir d;
    d.write("vehicles/mcg1.txt", file);
    weapLoadDragTable();
    for (int i = 0; i < WEAP_DRAG_ENTRIES; i++) ASSERT_TRUE(std::isfinite(weapDragTable[i])) << file << " entry " << i;
  }
}

class RoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gameloopTime = 1000000;
    weapAmmoInit();  // no data: an empty registry and a zero drag table
    ball.weight = 0.01f;
    ball.velocity = 100.0f;
    ball.lifetime = 4.0f;
    ball.bc = 0.3f;
  }
  void TearDown() override { weapAmmoShutdown(); }
  static std::vector<weapAmmo*> live() {
    std::vector<weapAmmo*> out;
    for (weapAmmo* r = weapAmmoFirstLive(); r; r = r->next) out.push_back(r);
    return out;
  }
  DataDir dir;
  weapAmmoType ball{};
  const float up[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};  // +y of the frame is world +z
  const float north[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

TEST_F(RoundsTest, FlightWithoutDrag) {
  weapAmmo* r = nullptr;
  ASSERT_EQ(weapAmmoAlloc(&r), 0);
  r->type = &ball;
  r->velocity[2] = r->stepStartVelocity[2] = 100.0;
  r->position[2] = r->stepStart[2] = 50.0;
  r->lastUpdate = 999.9;
  EXPECT_EQ(weapAmmoFly(r), 0);
  EXPECT_NEAR(r->velocity[2], 99.02, 1e-9);
  EXPECT_NEAR(r->position[2], 60.0, 1e-9);  // gravity enters through the next step's velocity
  EXPECT_NEAR(r->stepStartVelocity[2], 99.02, 1e-9);
  r->lastUpdate = 1000.0;
  EXPECT_EQ(weapAmmoFly(r), 1);  // no time passed
}

TEST_F(RoundsTest, FlightWithDrag) {
  DataDir d;
  d.write("vehicles/mcg1.txt", "0 0.5\n5 0.5\n");
  weapLoadDragTable();
  weapAmmo* r = nullptr;
  ASSERT_EQ(weapAmmoAlloc(&r), 0);
  r->type = &ball;
  r->velocity[0] = r->stepStartVelocity[0] = 300.0;
  r->lastUpdate = 999.9;
  ASSERT_EQ(weapAmmoFly(r), 0);
  // A = -rho Cd v^2 / (1790 bc) at sea level (rho 1.225); the first step averages with zero.
  double rho = 0;
  mathAirDensity(&rho, 0.0);
  const double a = -rho * 0.5 * 300.0 * 300.0 / (1790.0 * 0.3);
  EXPECT_NEAR(r->dragAccel[0], a, 1e-3);
  EXPECT_NEAR(r->velocity[0], 300.0 + 0.1 * a / 2, 1e-3);
  EXPECT_NEAR(r->position[0], 30.0 + 0.5 * (a / 2) * 0.01, 1e-4);
  EXPECT_NEAR(r->velocity[2], -0.98, 1e-9);
}

TEST_F(RoundsTest, PoolIsBounded) {
  std::vector<weapAmmo*> taken;
  for (int i = 0; i < WEAP_ROUND_POOL; ++i) {
    weapAmmo* r = nullptr;
    ASSERT_EQ(weapAmmoAlloc(&r), 0);
    taken.push_back(r);
  }
  weapAmmo* r = reinterpret_cast<weapAmmo*>(1);
  EXPECT_EQ(weapAmmoAlloc(&r), 1);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(weapAmmoAlloc(nullptr), 1);
  EXPECT_EQ(weapAmmoLiveCount(), WEAP_ROUND_POOL);
  weapAmmoFree(taken[17]);
  weapAmmoFree(taken[17]);  // a second free of the same record changes nothing
  EXPECT_EQ(weapAmmoLiveCount(), WEAP_ROUND_POOL - 1);
  double recoil[3];
  const double at[3] = {0, 0, 0};
  weapAmmoFire(recoil, &ball, at, nullptr, north, 1000.0, 0, nullptr, nullptr, 0.0f, nullptr);
  EXPECT_EQ(weapAmmoLiveCount(), WEAP_ROUND_POOL);
  EXPECT_EQ(weapAmmoFirstLive(), taken[17]);
  EXPECT_EQ(taken[17]->type, &ball);
  weapAmmoFreeAll();
  EXPECT_EQ(weapAmmoLiveCount(), 0);
}

TEST_F(RoundsTest, FuzeSetting) {
  const float cases[][2] = {{0.3f, 0.5f}, {7.0f, 6.0f}, {0.0f, 0.0f}, {2.0f, 2.0f}, {0.5f, 0.5f}};
  for (const auto& c : cases) {
    weapSetFuzeTime(c[0]);
    EXPECT_FLOAT_EQ(weapGetFuzeTime(), c[1]) << c[0];
  }
  weapSetFuzeTime(0.0f);
}

TEST_F(RoundsTest, FireSetsRoundAndRecoil) {
  double recoil[3];
  const double at[3] = {10, 20, 30}, platform[3] = {1, 2, 3};
  weapAmmoFire(recoil, &ball, at, platform, north, 999.5, WEAP_ROUND_DAMAGING, nullptr, nullptr, 0.5f, nullptr);
  ASSERT_EQ(weapAmmoLiveCount(), 1);
  weapAmmo* r = weapAmmoFirstLive();
  // 100 m/s along +y within the spread of 2 %, plus the platform's velocity.
  EXPECT_NEAR(r->velocity[1], 102.0, 2.0 + 1e-6);
  EXPECT_DOUBLE_EQ(r->velocity[0], 1.0);
  EXPECT_DOUBLE_EQ(r->velocity[2], 3.0);
  EXPECT_EQ(r->flags, WEAP_ROUND_DAMAGING | WEAP_ROUND_FIRST_STEP);
  EXPECT_DOUBLE_EQ(r->fireTime, 999.5);
  EXPECT_DOUBLE_EQ(r->position[1], 19.5);  // set back half a metre along the bore
  EXPECT_DOUBLE_EQ(r->stepStart[1], 19.5);
  const double speed = r->velocity[1] - 2.0;
  EXPECT_NEAR(recoil[1], -0.01 * speed * 1.0109375, 1e-6);
  EXPECT_DOUBLE_EQ(recoil[0], 0.0);

  weapAmmoType slow = ball;
  slow.velocity = 0.05f;
  weapAmmoFire(recoil, &slow, at, nullptr, north, 999.5, 0, nullptr, nullptr, 0.0f, nullptr);
  EXPECT_NEAR(recoil[0], 0.011, 1e-12);
  EXPECT_NEAR(recoil[2], 0.011, 1e-12);
  const int serial = weapAmmoFirstLive()->serial;
  EXPECT_EQ(serial, r->serial + 1);

  // A ghost grenade with a time fuze arrives as ordnance instead; nothing without a type.
  weapAmmoType grenade = ball;
  grenade.kind = WEAP_AMMO_GRENADE;
  grenade.fuzetime = 3.0f;
  weapAmmoFire(recoil, &grenade, at, nullptr, north, 999.5, WEAP_ROUND_GHOST, nullptr, nullptr, 0.0f, nullptr);
  weapAmmoFire(recoil, nullptr, at, nullptr, north, 999.5, 0, nullptr, nullptr, 0.0f, nullptr);
  EXPECT_EQ(weapAmmoLiveCount(), 2);
}

TEST_F(RoundsTest, Expiry) {
  struct Case {
    uint32_t flags;
    int ghostSto;
    double fired, lastUpdate;
    bool survives;
  } cases[] = {
      {0, 0, 994.5, 999.9, true},               // within lifetime + 2 s
      {0, 0, 993.9, 999.9, false},              // lifetime + 2 s passed
      {0, 0, 998.0, 996.9, false},              // silent for more than 3 s
      {WEAP_ROUND_GHOST, 1, 999.5, 992.5, true},  // a relayed copy may be silent for lifetime + 4 s
      {WEAP_ROUND_GHOST, 1, 999.5, 991.9, false},
      {WEAP_ROUND_GHOST, 0, 999.5, 996.9, false},
  };
  for (const Case& c : cases) {
    weapAmmoType type = ball;
    type.ghostroundsto = c.ghostSto;
    weapAmmo* r = nullptr;
    ASSERT_EQ(weapAmmoAlloc(&r), 0);
    r->type = &type;
    r->flags = c.flags;
    r->fireTime = c.fired;
    r->lastUpdate = c.lastUpdate;
    r->velocity[0] = r->stepStartVelocity[0] = 1.0;
    weapAmmoUpdate();
    EXPECT_EQ(weapAmmoLiveCount(), c.survives ? 1 : 0) << c.fired << " " << c.lastUpdate;
    weapAmmoFreeAll();
  }
  // A smoke grenade past its lifetime stays for the drawer.
  weapAmmoType smoke = ball;
  smoke.issmokegrenade = 1;
  weapAmmo* r = nullptr;
  ASSERT_EQ(weapAmmoAlloc(&r), 0);
  r->type = &smoke;
  r->fireTime = 900.0;
  r->lastUpdate = 999.0;
  weapAmmoUpdate();
  EXPECT_EQ(weapAmmoLiveCount(), 1);
  EXPECT_DOUBLE_EQ(r->lastUpdate, 999.0);
}

TEST_F(RoundsTest, UpdateMovesAndKeepsBookkeeping) {
  double recoil[3];
  const double at[3] = {0, 0, 100};
  weapAmmoFire(recoil, &ball, at, nullptr, up, 999.9, 0, nullptr, nullptr, 0.0f, nullptr);
  weapAmmo* r = weapAmmoFirstLive();
  const double vz = r->velocity[2];
  weapAmmoUpdate();
  EXPECT_NEAR(r->position[2], 100.0 + 0.1 * vz, 1e-6);
  EXPECT_DOUBLE_EQ(r->previousUpdate, 999.9);
  EXPECT_DOUBLE_EQ(r->lastUpdate, 1000.0);
  EXPECT_DOUBLE_EQ(r->frameStart[2], 100.0);
  EXPECT_DOUBLE_EQ(r->stepStart[2], r->position[2]);
  EXPECT_TRUE(r->flags & WEAP_ROUND_FIRST_STEP);  // cleared from the second update on
  gameloopTime += 100;
  weapAmmoUpdate();
  EXPECT_FALSE(r->flags & WEAP_ROUND_FIRST_STEP);
}

// A weapon with a ball round and the given fire settings.
struct Gun {
  weapAmmoType ammo{};
  weaponType type{};
  weapWeapon w;
  Gun(float interval, int fireType, int loaded) {
    ammo.weight = 0.01f;
    ammo.velocity = 800.0f;
    ammo.lifetime = 5.0f;
    type.RateOfFire = interval;
    type.GhostRateOfFire = interval;
    type.FireType = fireType;
    type.AmmoTypes[0] = &ammo;
    type.GhostAmmoType = &ammo;
    w.type = &type;
    w.roundsLoaded[0] = static_cast<int16_t>(loaded);
    w.roundsCapacity[0] = loaded > 0 ? static_cast<uint16_t>(loaded) : 0;
  }
  int fire(double dt, double now, int ghost = 0, double* force = nullptr) {
    const int before = weapAmmoLiveCount();
    double f[3];
    const WorldPosition_m at{0, 0, 100};
    const double still[3] = {0, 0, 0};
    const float frame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    weapWeaponUpdate(force ? force : f, &w, &at, still, frame, dt, now, ghost ? 0 : 1, ghost, 0, nullptr, nullptr,
                     nullptr, nullptr);
    return weapAmmoLiveCount() - before;
  }
};

TEST_F(RoundsTest, RateOfFireAfterAPause) {
  Gun g(0.1f, 3, -1);
  g.w.nextFireTime = 10.0;
  EXPECT_EQ(g.fire(0.35, 1000.0), 4);
  std::vector<double> times;
  for (weapAmmo* r : live()) times.push_back(r->fireTime);
  ASSERT_EQ(times.size(), 4u);
  // The newest round heads the live list.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(times[3 - i], 999.65 + 0.1 * i, 0.01 * i + 1e-9) << i;
}

TEST_F(RoundsTest, FireCounts) {
  struct Case {
    float interval;
    int fireType, loaded;
    double dt;
    int rounds, loadedAfter;
  } cases[] = {
      {0.1f, 1, 30, 5.0, 1, 29},   // single shots: one per call
      {0.1f, 3, 0, 5.0, 0, 0},     // an empty slot fires nothing
      {0.1f, 3, 3, 5.0, 3, 0},     // until the slot is empty
      {0.0f, 3, -1, 5.0, 1, -1},   // no rate of fire: one round per call
  };
  for (const Case& c : cases) {
    Gun g(c.interval, c.fireType, c.loaded);
    EXPECT_EQ(g.fire(c.dt, 1000.0), c.rounds) << c.interval << " " << c.loaded;
    EXPECT_EQ(g.w.roundsLoaded[0], c.loadedAfter);
    weapAmmoFreeAll();
  }
}

TEST_F(RoundsTest, ClipsReloadAndSwitchSlots) {
  Gun g(0.1f, 3, 30);
  g.type.NumRoundsInClip = 10;
  g.type.ReloadTime = 2.0f;
  g.w.requestedSlot = 3;
  g.w.nextFireTime = 990.0;
  EXPECT_EQ(g.fire(1.05, 1000.0), 10);  // the tenth round starts the reload
  EXPECT_EQ(g.w.roundsLoaded[0], 20);
  EXPECT_DOUBLE_EQ(g.w.reloadStart, 1000.0);
  EXPECT_EQ(g.w.currentSlot, 2);
  EXPECT_EQ(g.w.requestedSlot, 0);
  EXPECT_TRUE(weapIsReloading(&g.w, 1001.0));
  EXPECT_EQ(g.fire(1.0, 1001.0), 0);

  // A reserve refills the slot round by round; the full slot then meets the clip test.
  Gun r(0.1f, 3, 30);
  r.type.NumRoundsInClip = 10;
  r.type.ReloadTime = 2.0f;
  r.w.roundsReserve[0] = 5;
  EXPECT_EQ(r.fire(0.05, 1000.0), 1);
  EXPECT_EQ(r.w.roundsLoaded[0], 30);
  EXPECT_EQ(r.w.roundsReserve[0], 4);
  EXPECT_DOUBLE_EQ(r.w.reloadStart, 1000.0);
}

TEST_F(RoundsTest, APlacedChargeNeedsASurfaceInReach) {
  // No surface within 2 m in front of the weapon: nothing is placed and nothing is spent.
  Gun g(0.5f, 1, 3);
  g.type.IsPlacedWeapon = 1;
  g.ammo.kind = WEAP_AMMO_PLACED;
  EXPECT_EQ(g.fire(0.6, 1000.0), 0);
  EXPECT_EQ(g.w.roundsLoaded[0], 3);
  EXPECT_EQ(weapAmmoLiveCount(), 0);
}

TEST_F(RoundsTest, ASmokingGrenadeIsFreed150SecondsAfterItWasThrown) {
  weapAmmoType smoke{};
  smoke.kind = WEAP_AMMO_GRENADE;
  smoke.issmokegrenade = 1;
  smoke.fuzetime = 2.0f;
  smoke.lifetime = 8.0f;
  weapAmmo* r = nullptr;
  ASSERT_EQ(weapAmmoAlloc(&r), 0);
  r->type = &smoke;
  r->flags = WEAP_ROUND_SMOKING;
  r->fireTime = r->lastUpdate = 1000.0;  // thrown at the test's clock, 1000 s
  // Past its lifetime it is neither updated nor freed while it smokes...
  for (int t : {1020000, 1100000, 1150000}) {
    gameloopTime = t;
    weapAmmoUpdate();
    EXPECT_EQ(weapAmmoLiveCount(), 1) << t;
  }
  // ...until 150 s after the throw.
  gameloopTime = 1150001;
  weapAmmoUpdate();
  EXPECT_EQ(weapAmmoLiveCount(), 0);
}

TEST_F(RoundsTest, GhostFireSpendsSeveralRounds) {
  Gun g(0.1f, 1, 5);
  g.type.GhostRateOfFire = 0.34f;
  EXPECT_EQ(g.fire(0.5, 1000.0, 1), 1);
  EXPECT_EQ(g.w.roundsLoaded[0], 2);
  // A ghost single shot resets its clock to 0 (not the interval's end near 1000 s), then jitters it.
  EXPECT_LE(std::fabs(g.w.nextFireTime), 0.034 + 1e-9);
  EXPECT_EQ(g.fire(0.5, 1001.0, 1), 1);
  EXPECT_EQ(g.w.roundsLoaded[0], 0);
  EXPECT_TRUE(weapAmmoFirstLive()->flags & WEAP_ROUND_GHOST);
  EXPECT_FALSE(weapAmmoFirstLive()->flags & WEAP_ROUND_DAMAGING);
}

TEST_F(RoundsTest, Recoil) {
  Gun g(0.1f, 1, -1);
  double force[3] = {9, 9, 9};
  g.fire(0.0, 1000.0, 0, force);  // dt 0: nothing accumulated
  EXPECT_EQ(force[1], 0.0);
  g.w.nextFireTime = 0;
  g.fire(0.5, 1001.0, 0, force);
  EXPECT_LT(force[1], -0.01 * 780 * 1.7 / 0.5);
  EXPECT_GT(force[1], -0.01 * 820 * 1.7 / 0.5);
}

}  // namespace

namespace {

// Another player's round arrives through its relayed object: only types that are relayed start.
TEST(RelayedRounds, StartFromTheirObjects) {
  DataDir d;
  d.write("vehicles/ammo.txt", "shell\nrelayed\ngrenade\n");
  d.write("vehicles/ammo/shell", "velocity = 500\nlifetime = 5\n");
  d.write("vehicles/ammo/relayed", "velocity = 500\nlifetime = 5\nghostroundsto = 1\nmuzzleflash = 0\n");
  d.write("vehicles/ammo/grenade", "type = grenade\nfuzetime = 4\nlifetime = 8\nghostroundsto = 1\nmuzzleflash = 2\n");
  gameloopTime = 10000;
  weapAmmoInit();
  const double at[3] = {1, 2, 3};
  const float v[3] = {100, 0, 5};
  EXPECT_EQ(weapAmmoStartRelayed(0, at, v, 7.65f, 0), 0);  // not relayed
  EXPECT_EQ(weapAmmoStartRelayed(3, at, v, 7.65f, 0), 0);  // beyond the registry
  EXPECT_EQ(weapAmmoStartRelayed(-1, at, v, 7.65f, 0), 0);
  EXPECT_EQ(weapAmmoLiveCount(), 0);
  ASSERT_EQ(weapAmmoStartRelayed(1, at, v, 7.65f, 0), 1);
  weapAmmo* r = weapAmmoFirstLive();
  EXPECT_EQ(r->flags, WEAP_ROUND_GHOST | WEAP_ROUND_ONLY_OWN_RECORDED | WEAP_ROUND_NO_MUZZLE);
  EXPECT_FLOAT_EQ(static_cast<float>(r->fireTime), 7.65f);
  EXPECT_DOUBLE_EQ(r->velocity[0], 100.0);
  EXPECT_DOUBLE_EQ(r->stepStart[2], 3.0);
  // A grenade's fuze delay comes from the shared seed: the same seed, the same delay.
  ASSERT_EQ(weapAmmoStartRelayed(2, at, v, 7.65f, 1234), 1);
  const float delay = weapAmmoFirstLive()->fuzeDelay;
  ASSERT_EQ(weapAmmoStartRelayed(2, at, v, 7.65f, 1234), 1);
  EXPECT_EQ(weapAmmoFirstLive()->fuzeDelay, delay);
  EXPECT_GE(delay, 4.0f);
  EXPECT_LT(delay, 5.0f);
  weapAmmoShutdown();
}

}  // namespace

namespace {

// A thrown grenade falls (nothing to land on here) and goes off when its own fuze delay, its fuze
// time plus up to a second, has passed.
TEST(PhysicalRounds, GoOffAfterTheirFuze) {
  DataDir d;
  gameloopTime = 100000;
  weapAmmoInit();
  weapAmmoType grenade{};
  grenade.kind = WEAP_AMMO_GRENADE;
  grenade.fuzetime = 2.0f;
  grenade.velocity = 15.0f;
  grenade.lifetime = 8.0f;
  grenade.weight = 0.5f;
  const double at[3] = {0, 0, 100};
  const float frame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  double recoil[3];
  weapAmmoFire(recoil, &grenade, at, nullptr, frame, 100.0, WEAP_ROUND_DAMAGING, nullptr, nullptr, 0.0f, nullptr);
  ASSERT_EQ(weapAmmoLiveCount(), 1);
  const float delay = weapAmmoFirstLive()->fuzeDelay;
  EXPECT_GE(delay, 2.0f);
  EXPECT_LT(delay, 3.0f);
  int frames = 0;
  while (weapAmmoLiveCount() == 1 && frames < 100) {
    gameloopTime += 50;
    weapAmmoUpdate();
    ++frames;
  }
  EXPECT_EQ(weapAmmoLiveCount(), 0);
  EXPECT_NEAR(frames * 0.05, delay, 0.051);
  weapAmmoShutdown();
}

}  // namespace
