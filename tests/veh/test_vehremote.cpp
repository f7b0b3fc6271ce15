// Remote vehicles: records that create, update and remove them, the blend timing kept for dead
// reckoning, and dead reckoning itself.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/poscodec.h"
#include "dorv/names.h"
#include "ogl/frustum.h"
#include "trn/trn.h"
#include "vehfixture.h"

namespace {

using namespace vehtest;

VEHICLE_UPDATE_HEADER record(uint32_t id, uint32_t flags, uint16_t stamp) {
  VEHICLE_UPDATE_HEADER u;
  std::memset(&u, 0, sizeof u);
  u.handle = id;
  u.flags = flags;
  u.timeStamp = u.timeStampCopy = stamp;
  return u;
}

VEHICLE_UPDATE_HEADER identity(uint32_t id, const char* typeId, const char* name, uint16_t stamp = 1) {
  VEHICLE_UPDATE_HEADER u = record(id, VUPD_IDENTITY, stamp);
  u.spec = type(typeId)->WeaponSpec;
  u.country = u.spec.wCountry;
  std::snprintf(u.name, sizeof u.name, "%s", name);
  u.rank = 7;
  return u;
}

// A motion record at a position (metres) in both the online and the offline fields.
VEHICLE_UPDATE_HEADER motion(uint32_t id, uint16_t stamp, double x, double y, double z) {
  VEHICLE_UPDATE_HEADER u = record(id, VUPD_MOTION, stamp);
  const int32_t p[3] = {int32_t(x * 100), int32_t(y * 100), int32_t((z + 2000) * 100)};
  std::memcpy(u.absolute, p, sizeof p);
  std::memcpy(u.relative, p, sizeof p);
  return u;
}

class RemoteVehicles : public Manager {};

TEST_F(RemoteVehicles, IdentityRecordsCreateVehiclesAndOthersAreDropped) {
  VEHICLE_UPDATE_HEADER u = identity(30, "Falke_A", "pilot");
  u.relationFlags = 0x01 | 0x08 | 0x40 | 0x80;
  u.extraByte = 9;
  u.hcUnit = 321;
  std::snprintf(u.squadName, sizeof u.squadName, "%s", "Kestrels");
  vehProcessPositionUpdate(u);
  vehVehicle* v = vehmainFindVehicle(30);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, type("Falke_A"));
  EXPECT_STREQ(v->handle, "pilot");
  EXPECT_STREQ(v->unitName, "Kestrels");
  EXPECT_EQ(v->chatHandle, nameEncode("pilot"));
  EXPECT_EQ(v->rank, 7);
  EXPECT_EQ(v->country, 4u);
  EXPECT_EQ(v->side, 2u);
  EXPECT_EQ(v->GetDecal(), 9);
  EXPECT_EQ(v->unitNumber, 321);
  EXPECT_EQ(v->rebuildModel, 1u);
  EXPECT_TRUE(v->IsSquadMate());
  EXPECT_TRUE(v->IsMissMate());
  EXPECT_TRUE(v->IsTrnr());
  EXPECT_FALSE(v->IsHC());

  VEHICLE_UPDATE_HEADER badCountry = identity(31, "Falke_A", "x");
  badCountry.country = 11;
  VEHICLE_UPDATE_HEADER badSpec = identity(32, "Falke_A", "x");
  badSpec.spec = WEAPON_SPEC{9, 5, 31, 250};
  const VEHICLE_UPDATE_HEADER noIdentity = motion(33, 1, 1, 2, 3);
  const VEHICLE_UPDATE_HEADER mirrorId = identity(uint32_t(-1000), "Falke_A", "x");
  // Altitudes at the ends of their field: where a sender puts those it cannot carry.
  VEHICLE_UPDATE_HEADER atTop = identity(34, "Falke_A", "x"), atBottom = identity(35, "Falke_A", "x");
  atTop.flags = atBottom.flags = VUPD_IDENTITY | VUPD_MOTION;
  atTop.absolute[2] = atTop.relative[2] = VUPD_ALTITUDE_TOP_CM;
  // Each is refused but the state of a vehicle not known yet, which waits for its identity.
  for (const auto& r : {badCountry, badSpec, mirrorId, atTop, atBottom}) EXPECT_FALSE(vehProcessPositionUpdate(r));
  EXPECT_TRUE(vehProcessPositionUpdate(noIdentity));
  EXPECT_EQ(vehmainVehicleCount(), 1);
  // An identity record about the player's own vehicle changes nothing.
  vehVehicle* mine = own("Warden_Mk1");
  vehProcessPositionUpdate(identity(0, "Falke_A", "impostor"));
  EXPECT_EQ(mine->type, type("Warden_Mk1"));
  EXPECT_STREQ(mine->handle, "self");
  vehRemoveVehicle(30, 0);
  vehRemoveVehicle(999, 0);
  EXPECT_EQ(vehmainFindVehicle(30), nullptr);
}

// Online, a vehicle heard once (a record whose handle was damaged on the way makes one) goes after
// 10 s of silence, where one whose records follow each other keeps the minute.
TEST_F(RemoteVehicles, OnlineAVehicleHeardOnceGoesAfterTenSeconds) {
  rnOnline = 1;
  gameloopTime = 1000;
  vehProcessPositionUpdate(identity(50, "Warden_Mk1", "lone"));
  vehProcessPositionUpdate(identity(51, "Warden_Mk1", "followed"));
  gameloopTime = 1200;
  vehProcessPositionUpdate(motion(51, 2, 10, 20, 30));
  vehmainFindVehicle(51)->lastUpdateTime = 1000;
  gameloopTime = 11000;
  vehmainUpdate();
  EXPECT_NE(vehmainFindVehicle(50), nullptr) << "ten seconds are not over";
  gameloopTime = 11001;
  vehmainUpdate();
  EXPECT_EQ(vehmainFindVehicle(50), nullptr);
  EXPECT_NE(vehmainFindVehicle(51), nullptr);
  rnOnline = 0;
}

// A stream of vehicles that come and go (here each from a record whose handle was damaged on the
// way, removed by its silence) beside a few that stay takes the pool's records that were given
// back, not ever new ones: the records a session touches stay as many as were live at once.
TEST_F(RemoteVehicles, VehiclesThatComeAndGoReuseTheRecordsGivenBack) {
  rnOnline = 1;
  gameloopTime = 1000;
  for (uint32_t id : {1u, 2u, 3u}) vehProcessPositionUpdate(identity(id, "Warden_Mk1", "stays"));
  std::set<const vehVehicle*> used;
  vehVehicle* first = nullptr;
  vehmainGetFirstVehicle(&first);
  for (vehVehicle* v = first; v; v = v->next) used.insert(v);
  constexpr int kPassing = 40;
  for (int i = 0; i < kPassing; ++i) {
    const uint32_t damaged = 0x2000000u + 7002u * uint32_t(i + 1);
    ASSERT_TRUE(vehProcessPositionUpdate(identity(damaged, "Falke_A", "Rogue"))) << i;
    vehVehicle* passing = vehmainFindVehicle(int32_t(damaged));
    ASSERT_NE(passing, nullptr) << i;
    used.insert(passing);
    gameloopTime += 10001;
    for (uint32_t id : {1u, 2u, 3u}) vehmainFindVehicle(int32_t(id))->lastUpdateTime = gameloopTime;
    vehmainUpdate();
    ASSERT_EQ(vehmainFindVehicle(int32_t(damaged)), nullptr) << i;
  }
  EXPECT_EQ(vehmainVehicleCount(), 3);
  EXPECT_EQ(used.size(), 4u) << "records taken for three that stay and " << kPassing << " that came and went";
  rnOnline = 0;
}

TEST_F(RemoteVehicles, HandlesGiveRanks) {
  const struct {
    const char* handle;
    int rank;
  } cases[] = {{"lower", 7}, {"Upper", 24}, {"GAMEMASTER", 35}, {"scout", 27}};
  uint32_t id = 50;
  for (const auto& c : cases) {
    vehProcessPositionUpdate(identity(id, "UK_Rifleman", c.handle));
    vehVehicle* v = vehmainFindVehicle(int32_t(id++));
    ASSERT_NE(v, nullptr) << c.handle;
    EXPECT_EQ(v->rank, c.rank) << c.handle;
  }
}

TEST_F(RemoteVehicles, ARepeatedRecordChangesOnlyTheArrivalTime) {
  vehProcessPositionUpdate(identity(5, "Warden_Mk1", "crew"));
  VEHICLE_UPDATE_HEADER u = motion(5, 40, 100, 200, 10);
  u.flags |= VUPD_WEAPONS_LOW;
  u.weaponBitsLow = 0x3;
  vehProcessPositionUpdate(u);
  vehVehicle* v = vehmainFindVehicle(5);
  ASSERT_NE(v, nullptr);
  EXPECT_DOUBLE_EQ(v->target[0], 100);
  EXPECT_DOUBLE_EQ(v->target[2], 10);
  EXPECT_EQ(v->states[1], 1u);
  vehVehicle before;
  std::memcpy(static_cast<void*>(&before), v, sizeof before);
  gameloopTime += 50;
  u.absolute[0] = u.relative[0] = 0;
  u.weaponBitsLow = 0;
  vehProcessPositionUpdate(u);
  EXPECT_EQ(v->fullUpdateTime, gameloopTime);
  EXPECT_EQ(v->fullUpdateInterval, 50);
  before.fullUpdateTime = v->fullUpdateTime;
  before.fullUpdateInterval = v->fullUpdateInterval;
  EXPECT_EQ(std::memcmp(static_cast<void*>(&before), v, sizeof before), 0);
}

TEST_F(RemoteVehicles, LateRecordsKeepTheirStatesButNotTheirMotion) {
  vehProcessPositionUpdate(identity(6, "Warden_Mk1", "crew"));
  vehVehicle* v = vehmainFindVehicle(6);
  ASSERT_NE(v, nullptr);
  const struct {
    uint16_t stamp;
    double x;
    bool moves;
  } steps[] = {{0xfff0, 10, true}, {0x0005, 20, true}, {0xfff8, 30, false}, {0x0006, 40, true}};
  uint32_t bit = 1;
  for (const auto& s : steps) {
    gameloopTime += 100;
    VEHICLE_UPDATE_HEADER u = motion(6, s.stamp, s.x, 0, 0);
    u.flags |= VUPD_WEAPONS_LOW;
    u.weaponBitsLow = uint16_t(bit);
    const double before = v->target[0];
    vehProcessPositionUpdate(u);
    EXPECT_DOUBLE_EQ(v->target[0], s.moves ? s.x : before) << s.stamp;
    EXPECT_EQ(v->states[0], bit & 1u) << s.stamp;
    bit ^= 1;
  }
}

TEST_F(RemoteVehicles, BlendLengthsFollowTheGapBetweenUpdates) {
  const struct {
    int gap;
    int blend;
  } cases[] = {{1000, 807}, {50, -283}, {115, 115}, {30000, 10000}};
  uint32_t id = 70;
  for (const auto& c : cases) {
    vehProcessPositionUpdate(identity(id, "Warden_Mk1", "crew"));
    vehVehicle* v = vehmainFindVehicle(int32_t(id));
    ASSERT_NE(v, nullptr);
    gameloopTime = 1000;
    vehProcessPositionUpdate(motion(id, 100, 0, 0, 0));
    EXPECT_EQ(v->blendTime, 0) << c.gap;  // the first motion update does not blend
    EXPECT_EQ(v->sampleTime, 1000);
    gameloopTime = 1000 + c.gap;
    vehProcessPositionUpdate(motion(id, uint16_t(100 + c.gap), 0, 0, 0));
    EXPECT_EQ(v->blendTime, c.blend) << c.gap;
    EXPECT_EQ(v->jitter, 0) << c.gap;  // sender and receiver clocks agree
    EXPECT_EQ(v->updateInterval, c.gap) << c.gap;
    ++id;
  }
}

// A vehicle the records move 5 km, records every 200 ms and a dead-reckoning step every frame:
// however far apart the frames come (on a slow machine every frame brings a record), the drawn
// vehicle reaches where the records put it within a few seconds.
TEST_F(RemoteVehicles, TheDrawnVehicleFollowsItsRecordsAtAnyFrameRate) {
  const struct {
    const char* type;
    int frameMs;
  } cases[] = {{"UK_Rifleman", 33}, {"UK_Rifleman", 400}, {"UK_Rifleman", 2500}, {"Warden_Mk1", 33},
               {"Warden_Mk1", 400}};
  uint32_t id = 80;
  for (const auto& c : cases) {
    gameloopTime = 1000;
    vehProcessPositionUpdate(identity(id, c.type, "far"));
    vehVehicle* v = vehmainFindVehicle(int32_t(id));
    ASSERT_NE(v, nullptr);
    vehProcessPositionUpdate(motion(id, 100, 100, 200, 0));
    vehDeadReckon(v);
    int sent = 0;
    for (int t = 1000 + c.frameMs; t <= 9000; t += c.frameMs) {
      gameloopTime = t;
      for (; 200 * (sent + 1) <= t - 1000; ++sent)
        vehProcessPositionUpdate(motion(id, uint16_t(120 + 20 * sent), 5100, 200, 0));
      vehDeadReckon(v);
    }
    EXPECT_NEAR(v->position[0], 5100, 0.5) << c.type << " at a frame every " << c.frameMs << " ms";
    EXPECT_NEAR(v->position[1], 200, 0.5) << c.type << " at a frame every " << c.frameMs << " ms";
    vehmainFreeVehicle(v);
    ++id;
  }
}

TEST_F(RemoteVehicles, MotionDecodesByTheRecordsPrecisionClass) {
  vehProcessPositionUpdate(identity(8, "Falke_A", "pilot"));
  vehVehicle* v = vehmainFindVehicle(8);
  ASSERT_NE(v, nullptr);
  VEHICLE_UPDATE_HEADER fine = motion(8, 10, 0, 0, 0);
  fine.fine[VUPD_VELOCITY][0] = -29999;
  fine.fine[VUPD_ATTITUDE][0] = 5000;   // second attitude component
  fine.fine[VUPD_ANGULAR_RATE][2] = 1500;
  vehProcessPositionUpdate(fine);
  EXPECT_NEAR(v->velocity[0], -599.98, 1e-9);
  EXPECT_NEAR(v->targetAttitude[1], 0.5, 1e-9);
  EXPECT_NEAR(v->angularRate[2], 1.5, 1e-9);
  VEHICLE_UPDATE_HEADER coarse = motion(8, 20, 0, 0, 0);
  coarse.group = 2;
  coarse.coarse[VUPD_VELOCITY][0] = -124;
  coarse.coarse[VUPD_ATTITUDE][1] = 40;  // first attitude component
  vehProcessPositionUpdate(coarse);
  EXPECT_NEAR(v->velocity[0], -(std::pow(10.0, 2.48) - 1) * 2, 1e-3);
  EXPECT_NEAR(v->velocity[0], -600, 2.5);
  EXPECT_NEAR(v->targetAttitude[0], 1.0, 1e-9);
}

TEST_F(RemoteVehicles, AimsGoToTurretsBySlotAndFiringSnapsThem) {
  vehType* t = type("Warden_Mk1");
  std::memset(t->PositionOrder, 0, sizeof t->PositionOrder);
  t->PositionOrder[3] = 1;
  t->TurretType[3] = 1;
  t->PositionOrder[5] = 2;
  t->TurretType[5] = 2;
  vehProcessPositionUpdate(identity(9, "Warden_Mk1", "crew"));
  vehVehicle* v = vehmainFindVehicle(9);
  ASSERT_NE(v, nullptr);
  VEHICLE_UPDATE_HEADER u = record(9, VUPD_TURRETS, 2);
  u.turretMask = 0x3;
  u.turrets[0][0] = 255;
  u.turrets[0][1] = 0;
  u.turrets[1][0] = 0;
  u.turrets[1][1] = 255;
  vehProcessPositionUpdate(u);
  EXPECT_FLOAT_EQ(v->traverseTarget[3], 1.0f);    // a full-circle turret reads [0, 1]
  EXPECT_FLOAT_EQ(v->elevationTarget[3], -1.0f);
  EXPECT_FLOAT_EQ(v->traverseTarget[5], -1.0f);
  EXPECT_FLOAT_EQ(v->elevationTarget[5], 1.0f);
  EXPECT_FLOAT_EQ(v->traverse[3], 0.0f);  // smoothed later
  VEHICLE_UPDATE_HEADER fired = record(9, VUPD_EVENTS, 3);
  fired.eventBits = 0x4;
  vehProcessPositionUpdate(fired);
  EXPECT_EQ(v->stationFired[2], 1u);
  EXPECT_EQ(v->stationFired[0], 0u);
  EXPECT_FLOAT_EQ(v->traverse[3], 1.0f);
  EXPECT_FLOAT_EQ(v->elevation[5], 1.0f);
}

// Another player's gun fires from its shot joint along its barrel: the joint's point (stored with
// the height up) and the barrel's axis come out of the drawing matrix (height down) into world
// coordinates; a barrel raised 10 degrees points up, and its muzzle stands above the turret.
TEST_F(RemoteVehicles, AGunFiresFromItsJointAlongItsRaisedBarrel) {
  OBJECT* shot = node(nullptr, "firepoi", OBJECT_DOF);
  OBDOFDEF definition{};
  definition.v[1] = 2.0f;  // 2 m ahead of the pivot and 1.5 m above it
  definition.v[2] = 1.5f;
  OBDOF joint{};
  joint.definition = &definition;
  shot->dof = &joint;
  const float c = std::cos(10 * 0.017453292f), s = std::sin(10 * 0.017453292f);
  const float drawing[16] = {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 10, 20, -3, 1};  // turret 3 m up
  std::memcpy(shot->matrix.e, drawing, sizeof drawing);
  FLOAT64VECTOR origin{0, 0, 0};
  trnGetWorldOrigin(&origin);
  WorldPosition_m at{};
  float frame[16];
  vehShotFrame(shot, &at, frame);
  EXPECT_NEAR(at.x - origin.x, 10.0, 1e-4);
  EXPECT_NEAR(at.y - origin.y, 20 + 2 * c - 1.5 * s, 1e-4);
  EXPECT_NEAR(at.z - origin.z, 3 + 2 * s + 1.5 * c, 1e-4);
  EXPECT_NEAR(frame[4], 0.0f, 1e-6f);
  EXPECT_NEAR(frame[5], c, 1e-6f);
  EXPECT_NEAR(frame[6], s, 1e-6f) << "the barrel points up";
  EXPECT_EQ(frame[12] + frame[13] + frame[14], 0.0f);
  shot->dof = nullptr;
  obFreeObject(shot);
}

// Another player's tank fires where its last update laid the gun, though its drawn hull, turned
// sharply by that update, has only begun to blend towards the new heading: the round leaves along
// the update's heading (the gun's shot joint points along the hull), not the drawn hull's. The
// shot is not lost when a later update, which does not fire, arrives before the next step.
TEST_F(RemoteVehicles, AGunFiresWhereItsUpdateLaidItWhileTheDrawnHullStillTurns) {
  const double kPi = 3.141592653589793;
  auto heading = [](VEHICLE_UPDATE_HEADER& u, double radians) {
    u.fine[VUPD_ATTITUDE][2] = vupdFineOf(VUPD_ATTITUDE, radians);
    u.coarse[VUPD_ATTITUDE][2] = vupdCoarseOf(VUPD_ATTITUDE, radians);
  };
  // The weapon types load before the vehicle types at start-up (the rounds' pool with the
  // ammunition types).
  weapAmmoInit();
  ASSERT_EQ(weapLoadWeapons(), 0);
  ASSERT_EQ(vehLoadTypes(), 0);
  struct Unload {
    // The tank goes, then the rounds and the weapon types, and the vehicle types are read again
    // without them: nothing keeps a freed weapon type for the tests that follow.
    ~Unload() {
      vehmainFreeVehicle(vehmainFindVehicle(31));
      weapAmmoShutdown();
      weapShutdown();
      vehLoadTypes();
    }
  } unload;
  gameloopTime = 5000;
  vehProcessPositionUpdate(identity(31, "Panzerwagen_1", "gunner"));
  vehVehicle* v = vehmainFindVehicle(31);
  ASSERT_NE(v, nullptr);
  // The main gun's mount with its shot joint, straight along the hull.
  OBJECT* mount = node(giveModel(v)->root, "turret_gun");
  OBDOF pair{}, shot{};
  pair.id = 132;
  shot.id = 133;
  OBJECT* pairNode = node(mount, "gun", OBJECT_DOF);
  pairNode->dof = &pair;
  OBJECT* shotNode = node(pairNode, "muzzle", OBJECT_DOF);
  shotNode->dof = &shot;
  struct LetGo {
    OBJECT* a;
    OBJECT* b;
    ~LetGo() { a->dof = b->dof = nullptr; }  // the joints are the test's, not the model's to free
  } letGo{pairNode, shotNode};
  vehSetupWeaponStations(v);
  ASSERT_NE(v->weapons[0][0].type, nullptr);
  VEHICLE_UPDATE_HEADER east = motion(31, 2, 100, 200, 0);
  heading(east, kPi / 2);
  vehProcessPositionUpdate(east);
  vehDeadReckon(v);
  vehPlaceModel(v);
  // The next update turns the hull west and fires the gun; the drawn hull starts a blend of
  // 600 ms towards west.
  gameloopTime = 5116;
  VEHICLE_UPDATE_HEADER west = motion(31, 3, 100, 200, 0);
  heading(west, -kPi / 2);
  west.flags |= VUPD_EVENTS;
  west.eventBits = 1;
  vehProcessPositionUpdate(west);
  // The frame is slow: the update after it, which no longer fires, comes before the next step.
  VEHICLE_UPDATE_HEADER after = motion(31, 4, 100, 200, 0);
  heading(after, -kPi / 2);
  after.flags |= VUPD_EVENTS;
  vehProcessPositionUpdate(after);
  v->blendTime = 600;
  v->blendStart = gameloopTime;  // the blend has only begun
  ::testing::internal::CaptureStdout();
  vehDeadReckon(v);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_GT(std::fabs(std::remainder(v->attitude[2] - v->targetAttitude[2], 2 * kPi)), 3.0)
      << "the drawn hull still faces about east";
  const size_t at = out.find("[vehUpdateWeaponFire] vehicle 31 ");
  ASSERT_NE(at, std::string::npos) << out;
  double bearing = 0;
  ASSERT_EQ(std::sscanf(out.c_str() + out.find(" on bearing ", at), " on bearing %lf", &bearing), 1) << out;
  EXPECT_NEAR(std::remainder(bearing + 90.0, 360.0), 0.0, 2.0) << out.substr(at);
  // The round is another player's: it looks for objects in the short list around the player's own
  // vehicle, records hits on that vehicle alone, and is no soldier's.
  const weapAmmo* round = weapAmmoFirstLive();
  ASSERT_NE(round, nullptr);
  constexpr uint32_t kRemote = WEAP_ROUND_GHOST | WEAP_ROUND_SMALL_CANDIDATES | WEAP_ROUND_ONLY_OWN_RECORDED;
  EXPECT_EQ(round->flags & (kRemote | WEAP_ROUND_DAMAGING | WEAP_ROUND_REMOTE_SOLDIER), kRemote)
      << std::hex << round->flags;
}

TEST_F(RemoteVehicles, RiderSamplesAndCarrierChanges) {
  vehProcessPositionUpdate(identity(11, "UK_Rifleman", "rider"));
  vehVehicle* v = vehmainFindVehicle(11);
  ASSERT_NE(v, nullptr);
  VEHICLE_UPDATE_HEADER u = record(11, VUPD_CARRIER | VUPD_RIDER, 5);
  u.carrierHandle = 40;
  u.riderPosition = VEH_RIDER_STANDING;
  u.riderOffset[0] = 150;
  u.riderHeading = -64;  // a quarter turn
  vehProcessPositionUpdate(u);
  EXPECT_EQ(v->carrierId, 40);
  EXPECT_EQ(v->riderPosition, uint32_t(VEH_RIDER_STANDING));
  EXPECT_DOUBLE_EQ(v->riderNextOffset[0], 1.5);
  EXPECT_NEAR(v->riderNextHeading, 64 * 360.0 / 255.0 * 0.01745299994945526, 1e-9);
  EXPECT_EQ(v->riderNextTime, gameloopTime);
  vehProcessPositionUpdate(record(11, 0, 6));
  EXPECT_EQ(v->carrierId, 0);
  EXPECT_EQ(v->riderPosition, 0u);
}

// ---- dead reckoning -------------------------------------------------------------------------

// Flat ground at height 0 under every point.
bool groundAtZero(const double p[3], double out[3]) {
  out[0] = p[0];
  out[1] = p[1];
  out[2] = 0.0;
  return true;
}

class DeadReckoning : public Manager {
 protected:
  vehVehicle* at(const char* typeId) {
    vehVehicle* v = remote(20, typeId);
    v->sampleTime = v->lastStepTime = v->receiveTime = v->blendStart = gameloopTime;
    return v;
  }
};

TEST_F(DeadReckoning, TheDrawnPositionBlendsFromTheStartModelToTheTarget) {
  const struct {
    const char* type;
    int blend;
    int elapsed;
    double x;
  } cases[] = {
      {"Warden_Mk1", 500, 250, 5.0},   // halfway
      {"Warden_Mk1", 500, 600, 10.0},  // blend over: the target
      {"Warden_Mk1", -283, 0, 10.0},   // a negative blend never blends
      {"UK_Rifleman", 750, 100, 10.0}, // a soldier's weight runs 15 times faster, capped at 1
      {"UK_Rifleman", 7500, 100, 2.0},
  };
  for (const auto& c : cases) {
    gameloopTime = 5000;
    vehVehicle* v = at(c.type);
    v->target[0] = 10;
    v->blendTime = c.blend;
    v->blendStart = 5000 - c.elapsed;
    vehDeadReckon(v);
    EXPECT_NEAR(v->position[0], c.x, 1e-9) << c.type << " " << c.blend << " " << c.elapsed;
    vehmainFreeVehicle(v);
  }
}

TEST_F(DeadReckoning, AttitudesTurnByTheSmoothedSphericalBlend) {
  const struct {
    double heading;
    int elapsed;
    double expected;
  } cases[] = {{1.0, 250, 0.5}, {0.001, 250, 0.0005}, {1.0, 125, 0.125}, {1.0, 500, 1.0}};
  for (const auto& c : cases) {
    gameloopTime = 5000;
    vehVehicle* v = at("Warden_Mk1");
    v->targetAttitude[2] = c.heading;
    v->blendTime = 500;
    v->blendStart = 5000 - c.elapsed;
    vehDeadReckon(v);
    EXPECT_NEAR(v->attitude[2], c.expected, 1e-5) << c.heading << " " << c.elapsed;
    EXPECT_NEAR(v->attitude[0], 0.0, 1e-6);
    EXPECT_TRUE(std::isfinite(v->orientation[0]));
    vehmainFreeVehicle(v);
  }
}

// The turned attitudes, the drawn attitude and its matrix to the last bit over a few frames, for
// turns of every size and sign (zero and negative zero among them), a blend under way and a turn
// that is not a number: pinned to the results of the matrix product written as loops.
TEST_F(DeadReckoning, TurnsGiveTheSameBitsFrameAfterFrame) {
  const struct {
    double attitude[3], rates[3], blendRates[3];
    int blendTime;
    uint64_t digest;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, 0xcf9ef473dd4f3103ull},
      {{-0.0, 0.0, -0.0}, {-0.0, 0, -0.0}, {0, -0.0, 0}, 0, 0xcf9ef473dd4f3103ull},
      {{0.1, -0.2, 0.3}, {0.5, 0.25, -1.5}, {-0.5, 0.75, 2.0}, 0, 0xdd0c28d2fa4826bdull},
      {{3.1, 1.55, -3.1}, {4.0, -4.0, 0.001}, {0, 0, 1e-9}, 700, 0xc4471e9fee68a231ull},
      {{-1.2, 0.7, 2.9}, {1e-7, -2e-7, 3e-7}, {12.0, -9.0, 6.0}, 300, 0xe413b217f2f93a2aull},
      {{0.3, 1.5707963, 0.2}, {0.3, 0.0, -0.3}, {0, 0, 0}, 0, 0x45d58eae04c3a53full},
      {{1.0, 2.0, 3.0}, {NAN, 0.5, 0.5}, {0.5, 0.5, 0.5}, 500, 0x04f8f0e1f231c272ull},
  };
  for (const auto& c : cases) {
    gameloopTime = 5000;
    vehVehicle* v = at("Warden_Mk1");
    for (int i = 0; i < 3; ++i) {
      v->targetAttitude[i] = c.attitude[i];
      v->blendAttitude[i] = -c.attitude[i];
      v->angularRate[i] = c.rates[i];
      v->blendRates[i] = c.blendRates[i];
    }
    v->blendTime = c.blendTime;
    // Every bit of each value, but any not-a-number counts as one (which of its forms an operation
    // gives is the compiler's choice).
    uint64_t digest = 1469598103934665603ull;
    const auto mix = [&digest](const auto* values, size_t count) {
      for (size_t i = 0; i < count; ++i) {
        unsigned char bytes[sizeof values[i]] = {};
        if (!std::isnan(values[i])) std::memcpy(bytes, &values[i], sizeof bytes);
        for (unsigned char b : bytes) digest = (digest ^ b) * 1099511628211ull;
      }
    };
    for (int frame = 0; frame < 6; ++frame) {
      gameloopTime += 40 + 30 * frame;
      vehDeadReckon(v);
      mix(v->targetAttitude, 3);
      mix(v->blendAttitude, 3);
      mix(v->attitude, 3);
      mix(v->orientation, 16);
    }
    EXPECT_EQ(digest, c.digest) << "attitude " << c.attitude[0] << " " << c.attitude[1] << " " << c.attitude[2];
    vehmainFreeVehicle(v);
  }
}

// A step given what an earlier step of the same vehicle was given (a vehicle at rest, a clock
// that stands) gives what it gave then; given anything else, even one value's sign of zero or the
// time step alone, it gives what a vehicle reckoned afresh gives.
TEST_F(DeadReckoning, AStepGivenTheSameAsTheLastGivesTheSameAsAFreshOne) {
  struct State {
    double attitude[3], rates[3], velocity[3], acceleration[3];
  };
  const State base{{0.1, -0.2, 0.3}, {0.5, 0.25, -1.5}, {10, 4, -1}, {0.5, -2, 0.25}};
  const struct {
    const char* change;
    int secondStep;  // ms
    void (*apply)(State&);
  } cases[] = {
      {"nothing", 40, [](State&) {}},
      {"the time step", 70, [](State&) {}},
      {"a rate", 40, [](State& s) { s.rates[1] = 0.2500001; }},
      {"an attitude", 40, [](State& s) { s.attitude[2] = -0.3; }},
      {"a velocity", 40, [](State& s) { s.velocity[0] = 10.5; }},
      {"an acceleration", 40, [](State& s) { s.acceleration[2] = -0.25; }},
      {"a zero's sign", 40, [](State& s) { s.rates[0] = -0.0; }},
  };
  const auto set = [](vehVehicle* v, const State& s) {
    for (int i = 0; i < 3; ++i) {
      v->targetAttitude[i] = v->blendAttitude[i] = s.attitude[i];
      v->angularRate[i] = v->blendRates[i] = s.rates[i];
      v->velocity[i] = v->blendVelocity[i] = s.velocity[i];
      v->acceleration[i] = v->blendAcceleration[i] = s.acceleration[i];
    }
  };
  const auto step = [](vehVehicle* v, int ms) {
    v->sampleTime = v->lastStepTime = gameloopTime;
    gameloopTime += ms;
    vehDeadReckon(v);
  };
  for (const auto& c : cases) {
    State second = base;
    c.apply(second);
    gameloopTime = 5000;
    vehVehicle* reckoned = at("Warden_Mk1");
    set(reckoned, base);
    step(reckoned, 40);
    set(reckoned, second);
    step(reckoned, c.secondStep);
    vehVehicle* fresh = remote(21, "Warden_Mk1");
    set(fresh, second);
    step(fresh, c.secondStep);
    for (const auto& field : {&vehVehicle::targetAttitude, &vehVehicle::blendAttitude, &vehVehicle::velocity,
                              &vehVehicle::acceleration, &vehVehicle::blendVelocity, &vehVehicle::blendAcceleration})
      EXPECT_EQ(std::memcmp(reckoned->*field, fresh->*field, sizeof(double[3])), 0) << c.change;
    vehmainFreeVehicle(fresh);
    vehmainFreeVehicle(reckoned);
  }
}

TEST_F(DeadReckoning, BothModelsMoveByTheirVelocities) {
  gameloopTime = 5000;
  vehVehicle* tank = at("Warden_Mk1");
  tank->sampleTime = tank->lastStepTime = 4500;
  tank->velocity[0] = 10;
  tank->velocity[1] = 4;
  tank->blendVelocity[1] = -2;
  vehDeadReckon(tank);
  EXPECT_NEAR(tank->target[0], 5, 1e-9);
  EXPECT_NEAR(tank->target[1], 2, 1e-9);
  EXPECT_NEAR(tank->blendPosition[1], -1, 1e-9);
  EXPECT_EQ(tank->sampleTime, 5000);
  EXPECT_EQ(tank->lastStepTime, 5000);
  EXPECT_NEAR(tank->position[0], 5, 1e-9);
  vehmainFreeVehicle(tank);
  vehVehicle* soldier = at("UK_Rifleman");
  soldier->sampleTime = 4500;
  soldier->velocity[0] = 10;
  vehDeadReckon(soldier);
  EXPECT_NEAR(soldier->target[0], -5, 1e-9);  // the soldier's first axis runs the other way
}

TEST_F(DeadReckoning, GroundVehiclesKeepToTheGroundUnlessTheyRide) {
  vehVehicle* tank = at("Warden_Mk1");
  vehDeadReckon(tank);
  EXPECT_TRUE(tank->relations & VEH_REL_GROUND_CLAMP);
  tank->carrierId = 99;  // on a ferry
  vehDeadReckon(tank);
  EXPECT_FALSE(tank->relations & VEH_REL_GROUND_CLAMP);
  vehVehicle* plane = remote(21, "Falke_A");
  plane->relations |= VEH_REL_GROUND_CLAMP;
  vehDeadReckon(plane);
  EXPECT_FALSE(plane->relations & VEH_REL_GROUND_CLAMP);
  // Visual damage sets the fade bit of a vehicle that is no hulk: it still keeps to the ground
  // once off the ferry, and leaves it for the ferry again (a sinking hulk: TrackedVehicles).
  tank->relations |= VEH_REL_FADING;
  tank->carrierId = 0;
  vehDeadReckon(tank);
  EXPECT_TRUE(tank->relations & VEH_REL_GROUND_CLAMP);
  tank->carrierId = 99;
  vehDeadReckon(tank);
  EXPECT_FALSE(tank->relations & VEH_REL_GROUND_CLAMP);
  tank->relations &= ~VEH_REL_FADING;
  // On flat ground at 12 m a clamped tank with a model sits at 12 m, target and blend start; the
  // one on the ferry and the aircraft keep their heights.
  vehSetGroundProbe([](const double p[3], double out[3]) {
    out[0] = p[0];
    out[1] = p[1];
    out[2] = 12.0;
    return true;
  });
  giveModel(tank);
  giveModel(plane);
  for (vehVehicle* v : {tank, plane}) v->target[2] = v->blendPosition[2] = 40.0;
  vehDeadReckon(tank);
  vehDeadReckon(plane);
  EXPECT_DOUBLE_EQ(tank->target[2], 40.0);
  EXPECT_DOUBLE_EQ(plane->target[2], 40.0);
  tank->carrierId = 0;
  vehDeadReckon(tank);
  EXPECT_DOUBLE_EQ(tank->target[2], 12.0);
  EXPECT_DOUBLE_EQ(tank->blendPosition[2], 12.0);
  // A model whose lowest point lies 0.8 m below its origin stands with that point on the ground.
  tank->model->lowerExtent = -0.8f;
  vehDeadReckon(tank);
  EXPECT_NEAR(tank->target[2], 12.8, 1e-6);
  EXPECT_NEAR(tank->blendPosition[2], 12.8, 1e-6);
  vehSetGroundProbe(nullptr);
}

// A deck at 12 m over ground at 7 m: a model whose lowest point lies above its origin stands on
// the deck frame after frame, its origin under the deck, and never drops through to the ground.
TEST_F(DeadReckoning, AModelWhoseOriginLiesBelowItsLowestPointStaysOnTheDeck) {
  vehSetGroundProbe([](const double p[3], double out[3]) {
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2] >= 12.0 ? 12.0 : 7.0;
    return true;
  });
  vehVehicle* tank = at("Warden_Mk1");
  giveModel(tank);
  const struct {
    float lowerExtent;
    double standsAt;
  } cases[] = {{0.4f, 11.6}, {0.0f, 12.0}, {-0.8f, 12.8}};
  for (const auto& c : cases) {
    tank->model->lowerExtent = c.lowerExtent;
    tank->target[2] = tank->blendPosition[2] = 14.0;
    for (int frame = 0; frame < 3; ++frame) {
      vehDeadReckon(tank);
      EXPECT_NEAR(tank->target[2], c.standsAt, 1e-6) << "lowest point " << c.lowerExtent << ", frame " << frame;
    }
  }
  vehSetGroundProbe(nullptr);
}

// A ground vehicle's footing (on a terrain object or on the ground) is its record's own: a
// vehicle freed while it stood on a bridge leaves nothing behind, and a new vehicle of the same
// id that stands on the ground is not told to have come off anything.
TEST_F(DeadReckoning, AFreedVehicleLeavesNoFootingBehind) {
  vehSetGroundProbe(groundAtZero);
  vehVehicle* tank = at("Warden_Mk1");
  giveModel(tank);
  tank->onTerrainObject = 1;  // it stood on a bridge's deck
  ::testing::internal::CaptureStdout();
  vehDeadReckon(tank);  // and drove off it onto the ground
  vehmainFreeVehicle(tank);
  vehVehicle* next = at("Warden_Mk1");
  giveModel(next);
  EXPECT_EQ(next->onTerrainObject, 0);
  vehDeadReckon(next);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string told = "[vehDeadReckon] vehicle 20 stands on the ground";
  ASSERT_NE(out.find(told), std::string::npos) << out;
  EXPECT_EQ(out.find(told, out.find(told) + 1), std::string::npos) << "the new vehicle took the freed one's footing: " << out;
  vehSetGroundProbe(nullptr);
}

// Out of sight a tank drops to the ground once in four frames and keeps the ground it found in
// between; in sight (and at once when it comes back into sight) it drops every frame.
TEST_F(DeadReckoning, OutOfSightTheGroundFoundServesThreeFramesMore) {
  static int drops = 0;
  drops = 0;
  // Each drop finds the ground one metre higher than the last.
  vehSetGroundProbe([](const double p[3], double out[3]) {
    out[0] = p[0];
    out[1] = p[1];
    out[2] = 10.0 + ++drops;
    return true;
  });
  vehVehicle* tank = at("Warden_Mk1");
  giveModel(tank);
  tank->model->lowerExtent = 0.0f;
  const struct {
    bool outOfSight;
    int drops;
    double standsAt;
  } frames[] = {{true, 1, 11.0},  {true, 1, 11.0},  {true, 1, 11.0},  {true, 1, 11.0}, {true, 2, 12.0},
                {true, 2, 12.0},  {false, 3, 13.0}, {false, 4, 14.0}, {true, 4, 14.0}, {true, 4, 14.0}};
  int frame = 0;
  for (const auto& f : frames) {
    tank->outOfSight = f.outOfSight ? 1 : 0;
    vehDeadReckon(tank);
    EXPECT_EQ(drops, f.drops) << "frame " << frame;
    EXPECT_DOUBLE_EQ(tank->target[2], f.standsAt) << "frame " << frame;
    EXPECT_DOUBLE_EQ(tank->blendPosition[2], f.standsAt) << "frame " << frame;
    ++frame;
  }
  vehSetGroundProbe(nullptr);
}

// The matrices of a model's nodes in walk order (levels of detail, children, siblings).
void collectMatrices(const OBJECT* first, std::vector<piMATRIX>& out) {
  for (const OBJECT* n = first; n; n = n->sibling) {
    for (const OBJECT* l = n; l; l = l->lodNext) out.push_back(l->matrix);
    collectMatrices(n->child, out);
  }
}

std::vector<piMATRIX> matricesOf(const OBJECT* root) {
  std::vector<piMATRIX> out;
  for (const OBJECT* l = root; l; l = l->lodNext) out.push_back(l->matrix);
  collectMatrices(root->child, out);
  return out;
}

// The first node whose matrix differs between two walks of the same model, or -1.
int firstDifference(const std::vector<piMATRIX>& a, const std::vector<piMATRIX>& b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int k = 0; k < 16; ++k)
      if (std::fabs(a[i].e[k] - b[i].e[k]) > 1e-4f) return int(i);
  return -1;
}

// The vehicles a vertical segment through a point (metres) meets, by their hit geometry.
std::vector<const vehVehicle*> vehiclesMetAt(const double at[3]) {
  COLLISION_HIT list[16];
  std::memset(static_cast<void*>(list), 0, sizeof list);
  COLLISION_HIT* cursor = list;
  int freeCount = 16;
  const float start[3] = {float(at[0]), float(at[1]), float(-(at[2] + 20.0))};
  const float end[3] = {float(at[0]), float(at[1]), float(-(at[2] - 2.0))};
  const double origin[3] = {0, 0, 0};
  weapSegmentHitVehicles(&cursor, &freeCount, start, end, gameloopTime / 1000.0, 1.0, 1, 0, origin, 0, 0);
  std::vector<const vehVehicle*> met;
  for (int i = 0; i < 16 - freeCount; ++i) met.push_back(static_cast<const vehVehicle*>(list[i].owner));
  return met;
}

// Out of sight a remote tank's model leaves its nodes where they stood; whatever reads them finds
// the tank where it stands now. A hit test meets it where it is and not where its nodes last stood,
// and a camera cut that takes it in draws it as a full placement would.
TEST_F(DeadReckoning, AModelOutOfSightIsFoundWhereItStandsByWhatReadsIt) {
  vehSetGroundProbe(groundAtZero);
  const RNCAMERA savedCamera = rnCamera;
  const FRUSTUM savedFrustum = frustum;
  const float savedEye[3] = {obGetEyePosition()[0], obGetEyePosition()[1], obGetEyePosition()[2]};
  // The eye 2 m up, 300 m south of the tank's path, looking south: the tank is behind it.
  rnCamera = RNCAMERA{};
  rnCamera.position[1] = 200.0f;
  rnCamera.position[2] = 2.0f;
  rnCamera.axes[2][1] = -1.0f;
  const float eye[3] = {0.0f, -200.0f, -2.0f};
  obSetEyePosition(eye);
  vehVehicle* tank = at("Warden_Mk1");
  ASSERT_EQ(vehCreateModelInstance(tank, 0), 0);
  tank->rebuildModel = 0;
  OBJECT* root = tank->model->root;
  const struct {
    double east, heading;
    bool waits;  // the first placement is a full one
  } frames[] = {{0.0, 0.0, false}, {30.0, 0.5, true}, {60.0, 1.0, true}};
  double firstStood[3] = {0, 0, 0};
  std::vector<piMATRIX> firstPose;
  for (const auto& f : frames) {
    gameloopTime += VEH_FULL_UPDATE_MAX_AGE_UNSEEN_MS;  // out of sight too, every frame is its turn
    tank->target[0] = tank->blendPosition[0] = f.east;
    tank->target[1] = tank->blendPosition[1] = 100.0;
    tank->targetAttitude[2] = tank->blendAttitude[2] = f.heading;
    tank->sampleTime = tank->lastStepTime = tank->receiveTime = tank->blendStart = gameloopTime;
    vehmainUpdate();
    ASSERT_EQ(tank->outOfSight, 1) << "east " << f.east;
    EXPECT_EQ(obTreePoseWaits(root), f.waits) << "east " << f.east;
    if (firstPose.empty()) {
      firstPose = matricesOf(root);
      std::memcpy(firstStood, tank->position, sizeof firstStood);
    }
  }
  ASSERT_NEAR(tank->position[0], 60.0, 1e-6);
  const std::vector<piMATRIX> waiting = matricesOf(root);
  EXPECT_EQ(firstDifference(waiting, firstPose), 0) << "the root stands where the tank is";
  // The hit tests pose the hit geometry themselves, where the tank is.
  const std::vector<const vehVehicle*> met = vehiclesMetAt(tank->position);
  EXPECT_FALSE(met.empty()) << "not met where it is";
  for (const vehVehicle* v : met) EXPECT_EQ(v, tank);
  EXPECT_TRUE(vehiclesMetAt(firstStood).empty()) << "met where its nodes last stood";
  // The camera cuts to a view from 100 m south of the tank, looking north at it: the drawer poses
  // the model before it files its records.
  const float cutEye[3] = {60.0f, 0.0f, -2.0f};
  obSetEyePosition(cutEye);
  frustum.xAxis[0] = 1.0f, frustum.xAxis[1] = frustum.xAxis[2] = 0.0f, frustum.xAxis[3] = -60.0f;
  frustum.yAxis[0] = frustum.yAxis[1] = 0.0f, frustum.yAxis[2] = -1.0f, frustum.yAxis[3] = -2.0f;
  frustum.zAxis[0] = frustum.zAxis[2] = frustum.zAxis[3] = 0.0f, frustum.zAxis[1] = 1.0f;
  frustum.hx = frustum.hz = frustum.vz = -0.70710678f;
  frustum.vy = 0.70710678f;
  EXPECT_GE(obPoseTreesInView(), 1);
  EXPECT_FALSE(obTreePoseWaits(root));
  const std::vector<piMATRIX> drawn = matricesOf(root);
  vehPlaceModel(tank);
  const std::vector<piMATRIX> placed = matricesOf(root);
  EXPECT_GE(firstDifference(waiting, placed), 1) << "the nodes below the root waited";
  EXPECT_EQ(firstDifference(drawn, placed), -1) << "the drawn pose is the full placement's";
  vehmainFreeVehicle(tank);
  vehSetGroundProbe(nullptr);
  rnCamera = savedCamera;
  frustum = savedFrustum;
  obSetEyePosition(savedEye);
}

// Another player's vehicle is posed without its cockpit (the crew's eyes, panels and dials): it is
// never seen from inside. Once the player takes it (its physics model made), its cockpit is posed
// with it.
TEST_F(DeadReckoning, AnotherPlayersVehicleIsPosedWithoutItsCockpitUntilThePlayerTakesIt) {
  vehVehicle* tank = at("Warden_Mk1");
  ASSERT_EQ(vehCreateModelInstance(tank, 0), 0);
  OBJECT* cockpit = nullptr;
  obFindSubObject(&cockpit, tank->model->root, "vcpit");
  ASSERT_NE(cockpit, nullptr);
  ASSERT_NE(cockpit->child, nullptr);
  OBJECT* seat = cockpit->child;
  for (int taken = 0; taken < 2; ++taken) {
    SCOPED_TRACE(taken ? "taken" : "another player's");
    if (taken) {
      ASSERT_EQ(vehmainCreatePhysics(tank, 1), 0);
    }
    const double from[3] = {0, 0, 0}, to[3] = {25.0 + 10.0 * taken, 40, 0};
    vehPlaceModelWithoutBounds(tank, from, tank->attitude);
    const piMATRIX root = tank->model->root->matrix, before = seat->matrix;
    vehPlaceModelWithoutBounds(tank, to, tank->attitude);
    EXPECT_NE(std::memcmp(&root, &tank->model->root->matrix, sizeof root), 0) << "the tank moved";
    EXPECT_EQ(std::memcmp(&before, &seat->matrix, sizeof before) != 0, taken == 1);
  }
  vehmainFreeVehicle(tank);
}

// A remote tank counts as in sight near the eye, or within the view's sides and top and bottom
// widened by the margin a camera may turn in a frame; the view is a rectangle, so beside its
// corners and well below it a tank is out of sight. The default view: 90 degrees across a 4:3
// screen, the sides 45 degrees out and the top and bottom about 37, each widened by 15.
TEST_F(DeadReckoning, ATankIsInSightWithinTheViewsWidenedSides) {
  vehSetGroundProbe(groundAtZero);
  const RNCAMERA savedCamera = rnCamera;
  vehVehicle* tank = at("Warden_Mk1");
  ASSERT_EQ(vehCreateModelInstance(tank, 0), 0);
  tank->rebuildModel = 0;
  const double d = 300.0, kDeg = 3.14159265358979 / 180.0;
  const struct {
    double east, north, eyeUp;
    bool seen;
  } cases[] = {
      {0, d, 2, true},                                              // ahead
      {d * std::sin(55 * kDeg), d * std::cos(55 * kDeg), 2, true},  // past the side, within the margin
      {-d * std::sin(55 * kDeg), d * std::cos(55 * kDeg), 2, true},
      {d * std::sin(68 * kDeg), d * std::cos(68 * kDeg), 2, false},  // beyond it
      {0, -d, 2, false},                                             // behind
      {20, -30, 2, true},                                            // behind but near
      {0, d, 250, true},                                             // 40 degrees down
      {0, 150, 300, false},                                          // 63 degrees down
  };
  for (const auto& c : cases) {
    // The eye over the origin looking north: across is east, up is up (the drawing's z runs down).
    rnCamera = RNCAMERA{};
    rnCamera.position[2] = float(c.eyeUp);
    rnCamera.axes[0][0] = 1.0f;
    rnCamera.axes[1][2] = -1.0f;
    rnCamera.axes[2][1] = 1.0f;
    // The sight is judged where the tank was last drawn: two frames, the first moves it there.
    for (int frame = 0; frame < 2; frame++) {
      gameloopTime += VEH_FULL_UPDATE_MAX_AGE_UNSEEN_MS;  // every frame is its turn
      tank->target[0] = tank->blendPosition[0] = c.east;
      tank->target[1] = tank->blendPosition[1] = c.north;
      tank->sampleTime = tank->lastStepTime = tank->receiveTime = tank->blendStart = gameloopTime;
      vehmainUpdate();
    }
    EXPECT_EQ(tank->outOfSight, c.seen ? 0 : 1) << "east " << c.east << " north " << c.north << " eye " << c.eyeUp;
  }
  vehmainFreeVehicle(tank);
  vehSetGroundProbe(nullptr);
  rnCamera = savedCamera;
}

// A remote vehicle takes its full update every frame near the eye, every second or third frame
// farther out in sight and every sixth out of sight, on its own turn by its id: the updates of many
// vehicles spread over the frames. It is never further behind than that many frames, nor
// VEH_FULL_UPDATE_MAX_AGE_MS in sight (VEH_FULL_UPDATE_MAX_AGE_UNSEEN_MS out of it), and one that
// comes into sight takes it at once.
TEST(RemoteVehicleTurns, FarVehiclesTakeTheirTurnsSpreadOverTheFrames) {
  const struct {
    float distance;
    bool inSight;
    int every;
  } rates[] = {{10, true, 1}, {80, true, 1}, {81, true, 2}, {160, true, 2}, {161, true, 3}, {3000, true, 3},
               {60, false, 6}, {3000, false, 6}};
  for (const auto& r : rates)
    EXPECT_EQ(vehFullUpdateEvery(r.distance, r.inSight), r.every) << r.distance << " m, in sight " << r.inSight;
  // Twelve vehicles, all updated on frame 10, then frames 16 ms apart: from their first turns on,
  // each comes every `every` frames and as many on each frame.
  for (int every : {1, 2, 3, 6}) {
    uint32_t last[12];
    int32_t lastTime[12];
    for (int id = 0; id < 12; ++id) last[id] = 10, lastTime[id] = 160;
    for (uint32_t frame = 11; frame <= 34; ++frame) {
      const int32_t now = int32_t(frame) * 16;
      int due = 0;
      for (int id = 0; id < 12; ++id) {
        if (!vehFullUpdateDue({frame, id, every, VEH_FULL_UPDATE_MAX_AGE_MS, last[id], now, lastTime[id], false}))
          continue;
        ++due;
        if (frame > 10u + uint32_t(every)) {
          EXPECT_EQ(frame - last[id], uint32_t(every)) << "vehicle " << id << " frame " << frame;
        }
        last[id] = frame;
        lastTime[id] = now;
      }
      EXPECT_EQ(due, 12 / every) << "frame " << frame << " every " << every;
    }
  }
  // Frame 10 is not vehicle 0's turn among every 3 nor among every 6.
  const struct {
    int every;
    int32_t maxAge;
    uint32_t lastFrame;
    int32_t age;
    bool cameIntoSight, due;
  } cases[] = {
      {3, VEH_FULL_UPDATE_MAX_AGE_MS, 9, 16, false, false},  // between its turns
      {3, VEH_FULL_UPDATE_MAX_AGE_MS, 9, 16, true, true},    // it came into sight
      {3, VEH_FULL_UPDATE_MAX_AGE_MS, 7, 48, false, true},   // three frames behind
      {3, VEH_FULL_UPDATE_MAX_AGE_MS, 9, VEH_FULL_UPDATE_MAX_AGE_MS, false, true},
      {6, VEH_FULL_UPDATE_MAX_AGE_UNSEEN_MS, 9, VEH_FULL_UPDATE_MAX_AGE_MS, false, false},  // out of sight
      {6, VEH_FULL_UPDATE_MAX_AGE_UNSEEN_MS, 9, VEH_FULL_UPDATE_MAX_AGE_UNSEEN_MS, false, true},
      {1, VEH_FULL_UPDATE_MAX_AGE_MS, 9, 16, false, true},   // near
  };
  for (const auto& c : cases)
    EXPECT_EQ(vehFullUpdateDue({10, 0, c.every, c.maxAge, c.lastFrame, 1000, 1000 - c.age, c.cameIntoSight}), c.due)
        << "every " << c.every << " last " << c.lastFrame << " age " << c.age << " came " << c.cameIntoSight;
}

// In the manager's frames (16 ms apart) the tanks near the eye are posed every frame, the far ones
// in sight every second or third, the one behind the eye every sixth; their tracks run as far on
// each of their turns as the near tank's have by then. Behind the eye its joints wait where they
// stood. When the camera turns to the one behind, it is posed on that very frame, its joints driven
// first.
TEST_F(DeadReckoning, FarTanksArePosedOnTheirTurnsAndATankComingIntoSightAtOnce) {
  vehSetGroundProbe(groundAtZero);
  const RNCAMERA savedCamera = rnCamera;
  // The eye 2 m up over the origin looking north: across is east, up is up.
  auto look = [](float north) {
    rnCamera = RNCAMERA{};
    rnCamera.position[2] = 2.0f;
    rnCamera.axes[0][0] = north;
    rnCamera.axes[1][2] = -1.0f;
    rnCamera.axes[2][1] = north;
  };
  look(1.0f);
  const struct {
    double north;
    int every;
  } tanks[] = {{40, 1}, {120, 2}, {121, 2}, {250, 3}, {251, 3}, {252, 3}, {-100, 6}};
  std::vector<vehVehicle*> placed;
  for (const auto& t : tanks) {
    vehVehicle* v = remote(int32_t(30 + placed.size()), "Warden_Mk1");
    ASSERT_EQ(vehCreateModelInstance(v, 0), 0);
    v->rebuildModel = 0;
    v->target[1] = v->blendPosition[1] = t.north;
    v->velocity[1] = v->blendVelocity[1] = 2.0;
    v->drawnTime = gameloopTime;
    placed.push_back(v);
  }
  std::vector<int> posed(placed.size(), 0), gap(placed.size(), 0), widest(placed.size(), 0);
  std::map<uint32_t, float> nearTracks;  // the near tank's track phase by the frame it was posed on
  for (int frame = 0; frame < 13; ++frame) {
    gameloopTime += 16;
    vehmainUpdate();
    vehmainPostRender();
    nearTracks[placed[0]->stepFrame] = placed[0]->anim.trackPhase[0];
    for (size_t i = 0; i < placed.size(); ++i) {
      const bool now = placed[i]->lastStepTime == gameloopTime;
      if (frame == 0) {
        EXPECT_TRUE(now) << "a new model is posed in full at once";
        continue;
      }
      gap[i] = now ? 0 : gap[i] + 1;
      widest[i] = std::max(widest[i], gap[i] + 1);
      posed[i] += now ? 1 : 0;
    }
  }
  for (size_t i = 0; i < placed.size(); ++i) {
    EXPECT_EQ(posed[i], 12 / tanks[i].every) << "north " << tanks[i].north;
    EXPECT_EQ(widest[i], tanks[i].every) << "north " << tanks[i].north;
    ASSERT_EQ(nearTracks.count(placed[i]->stepFrame), 1u);
    EXPECT_NEAR(placed[i]->anim.trackPhase[0], nearTracks[placed[i]->stepFrame], 1e-4) << "north " << tanks[i].north;
  }
  EXPECT_GT(std::fabs(placed[0]->anim.trackPhase[0]), 0.01f) << "the tracks ran";
  // The camera turns south on a frame that is not the tank behind's turn: it is posed all the same.
  // The same for a far tank with a hit to report, and it reports it.
  vehVehicle* behind = placed.back();
  vehVehicle* hit = placed[3];
  while (true) {
    gameloopTime += 16;
    vehmainUpdate();
    if (behind->lastStepTime == gameloopTime) break;
  }
  ASSERT_EQ(behind->outOfSight, 1);
  // Its turret turns (an update's aim) while it is out of sight: its traverse joint stays.
  int slot = -1;
  OBJECT* traverse = nullptr;
  for (int k = 0; k < VEH_MAX_GUNS && !traverse; ++k)
    if (behind->type->TurretType[k] == 1 && (obFindDofPair(&traverse, behind->model->root, 55, k), traverse)) slot = k;
  ASSERT_NE(traverse, nullptr);
  auto jointValue = [&] { return static_cast<const OBDOF*>(traverse->dof)->value; };
  const float stood = jointValue();
  behind->traverse[slot] = behind->traverseTarget[slot] = 0.25f;
  for (int frame = 0; frame < 12; ++frame) {
    gameloopTime += 16;
    vehmainUpdate();
  }
  EXPECT_EQ(jointValue(), stood);
  ASSERT_EQ(hit->hitFirstTime, 0);
  hit->hitFirstTime = gameloopTime - 1000;
  ASSERT_EQ(behind->outOfSight, 1);
  look(-1.0f);
  gameloopTime += 16;
  vehmainUpdate();
  EXPECT_EQ(behind->outOfSight, 0);
  EXPECT_EQ(behind->lastStepTime, gameloopTime);
  EXPECT_NE(jointValue(), stood);
  // Posed with the joint as driven: posing it again gives the same matrices.
  OBJECT* turned = traverse->child ? traverse->child : traverse;
  const piMATRIX drawn = turned->matrix;
  vehPlaceModelWithoutBounds(behind, behind->position, behind->attitude);
  EXPECT_EQ(std::memcmp(&drawn, &turned->matrix, sizeof drawn), 0);
  EXPECT_EQ(hit->lastStepTime, gameloopTime);
  EXPECT_EQ(hit->hitFirstTime, 0) << "the hit was reported";
  EXPECT_FALSE(obTreePoseWaits(behind->model->root));
  for (vehVehicle* v : placed) vehmainFreeVehicle(v);
  vehSetGroundProbe(nullptr);
  rnCamera = savedCamera;
}

TEST_F(DeadReckoning, RidersTrailTheirSamplesAndBadNumbersFallBackToTheTarget) {
  gameloopTime = 5000;
  vehVehicle* v = at("UK_Rifleman");
  v->carrierId = 99;
  v->riderPosition = VEH_RIDER_NONE;
  v->riderPrevOffset[0] = 1;
  v->riderNextOffset[0] = 3;
  const struct {
    int prev, next;
    double offset;
  } cases[] = {{4900, 5000, 1.0}, {4700, 4900, 2.0}, {4800, 4900, 3.0}, {5000, 5000, 3.0}};
  for (const auto& c : cases) {
    v->riderPrevTime = c.prev;
    v->riderNextTime = c.next;
    vehDeadReckon(v);
    EXPECT_NEAR(v->riderOffset[0], c.offset, 1e-9) << c.prev << " " << c.next;
  }
  v->carrierId = 0;
  v->blendTime = 500;
  v->blendStart = 5000;
  v->blendPosition[1] = std::nan("");
  v->target[1] = 7;
  vehDeadReckon(v);
  EXPECT_DOUBLE_EQ(v->position[1], 7);
}

}  // namespace
