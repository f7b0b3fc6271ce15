// The soldier's body and what others see of it: speeds by stance, falls and landings, the packed
// animation word and its trip to a remote model, the capture's progress and report, the rest search
// of a deployed weapon, and a table of edge cases with their sound behaviour.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/gameloop.h"
#include "client/comm.h"
#include "fp/fp.h"
#include "fp/fplines.h"
#include "fp/fpsoldier.h"
#include "fpstubs.h"
#include "gr2/gr2anim.h"
#include "gr2/gr2layer.h"
#include "ml/mlrecords.h"
#include "ob/ob.h"
#include "pers/pers.h"
#include "trn/trn.h"
#include "trn/trninfantry.h"
#include "veh/vehicle.h"
#include "weap/weap.h"

namespace fptest {
extern int bridgeStep, infantryMode, footstepsOff;  // fpneighbours.cpp
std::vector<std::string> wounds;
uint32_t appliedWord = 0;
int waterBelow = 0;  // what the footing probe finds: 1 water, 0 dry ground
int foliageMaterial = -1;  // the materials table's foliage index, as the loader named it
}  // namespace fptest
int piFoliageMaterialIndex() { return fptest::foliageMaterial; }
int mlGetWaterBelow(mlVEHICLE*, int* water) {
  if (water) *water = fptest::waterBelow;
  return 1;
}
int mlCheckInfantrySegment(mlVEHICLE*) { return -1; }  // nothing in the soldier's look

int persApplyWound(float amount, unsigned, int kind, int extra) {
  fptest::wounds.push_back(std::to_string(int(std::lround(amount * 10))) + " " + std::to_string(kind) + " " +
                           std::to_string(extra));
  return 0;
}
int vehPlaceRider(vehVehicle*) { return 0; }
// The carrier of test_fpsoldier.cpp's manager (id 77).
extern vehVehicle carrierVehicle;
int gr2AnimSetStateBits(OBJECT*, uint32_t word) {
  fptest::appliedWord = word;
  return 1;
}

namespace {

// A body on flat ground at the height the test sets, with a physics model and a vehicle record.
class BodyOnGround : public fptest::Body {
 public:
  void SetUp() override {
    fptest::Body::SetUp();
    fptest::wounds.clear();
    fptest::setAtp(1.0f);
    fptest::waterBelow = 0;
    ground = 0.0;
    ml = new mlVEHICLE{};
    vehicle = new vehVehicle{};
    const fpFPSBody body{stations, position, reinterpret_cast<OBJECT*>(&modelStandIn), &heading, nullptr, ml, vehicle};
    fpFPSSetLocalBody(&body);
    fpFPSSetGroundSource([](double, double, double, double* h, vehVehicle**) {
      *h = ground;
      return true;
    });
    fpFPSTrooper.speeds[FPS_SPEED_WALK] = 1.5f;
    fpFPSTrooper.speeds[FPS_SPEED_TROT] = 3.0f;
    fpFPSTrooper.speeds[FPS_SPEED_SPRINT] = 6.0f;
    fpFPSTrooper.speeds[FPS_SPEED_CREEP] = 1.2f;
    fpFPSTrooper.speeds[FPS_SPEED_CRAWL] = 0.5f;
    fpFPSTrooper.speeds[FPS_SPEED_BACKWARDS] = 1.0f;
    fpFPSTrooper.speeds[FPS_SPEED_BACKWARDS_CROUCH] = 0.8f;
    fpFPSTrooper.accelerations[0] = fpFPSTrooper.accelerations[1] = 1000.0f;
    fpFPSTrooper.sprintKeepLevel = 0.5f;
    fpFPSTrooper.impactSounds[0] = "light.wav";
    fpFPSTrooper.impactSounds[1] = "hard.wav";
    fpFPSTrooper.impactSounds[2] = "medium.wav";
    fpFPSTrooper.impactSounds[3] = "heavy.wav";
  }
  void TearDown() override {
    fpFPSSetGroundSource(nullptr);
    fpFPSSetLocalBody(nullptr);
    delete ml;
    delete vehicle;
    fptest::setAtp(1.0f);
    fptest::Body::TearDown();
  }
  // Runs the body update for a number of 10 ms frames.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      gameloopTime += 10;
      ASSERT_EQ(fpFPSUpdateBody(ml, 0.01), 1);
    }
  }
  static double ground;
  mlVEHICLE* ml = nullptr;
  vehVehicle* vehicle = nullptr;
};
double BodyOnGround::ground = 0.0;

TEST_F(BodyOnGround, SpeedsByStanceAndMove) {
  struct Case {
    uint32_t flags;
    float atp;
    double forward, lateral;
  } cases[] = {
      {FPS_ST_STILL | FPS_ST_STAND | FPS_ST_STRAFE_RIGHT, 1.0f, 0.0, 1.5},
      {FPS_ST_STILL | FPS_ST_STAND | FPS_ST_STRAFE_LEFT, 1.0f, 0.0, -1.5},
      {FPS_ST_FORWARD | FPS_ST_STAND, 1.0f, 3.0, 0.0},
      {FPS_ST_FORWARD | FPS_ST_STAND | FPS_ST_WALKING, 1.0f, 1.5, 0.0},
      {FPS_ST_SPRINT | FPS_ST_STAND, 1.0f, 6.0, 0.0},
      {FPS_ST_SPRINT | FPS_ST_CROUCH, 1.0f, 4.5, 0.0},   // crouched: 0.75 of the sprint
      {FPS_ST_SPRINT | FPS_ST_STAND, 0.25f, 3.0, 0.0},   // too tired to pay the sprint: half
      {FPS_ST_BACKWARD | FPS_ST_STAND, 1.0f, -1.0, 0.0},
      {FPS_ST_BACKWARD | FPS_ST_CROUCH, 1.0f, -0.8, 0.0},
      {FPS_ST_FORWARD | FPS_ST_PRONE, 1.0f, 0.5, 0.0},
      {FPS_ST_FORWARD | FPS_ST_STAND | FPS_ST_AIM, 1.0f, 1.5, 0.0},  // aiming halves
  };
  for (const Case& c : cases) {
    fpFPSLocalTrooper.forwardSpeed = fpFPSLocalTrooper.lateralSpeed = 0.0f;
    fpFPSLocalTrooper.stateFlags = c.flags;
    fptest::setAtp(c.atp);
    for (int i = 0; i < 5; ++i) fpFPSUpdateSpeeds(ml, 0.1);
    EXPECT_NEAR(fpFPSLocalTrooper.forwardSpeed, c.forward, 1e-5) << std::hex << c.flags;
    EXPECT_NEAR(fpFPSLocalTrooper.lateralSpeed, c.lateral, 1e-5) << std::hex << c.flags;
  }
  // A diagonal move is no faster than the row's maximum.
  fpFPSLocalTrooper.stateFlags = FPS_ST_FORWARD | FPS_ST_STAND | FPS_ST_STRAFE_RIGHT;
  for (int i = 0; i < 5; ++i) fpFPSUpdateSpeeds(ml, 0.1);
  EXPECT_NEAR(std::hypot(fpFPSLocalTrooper.forwardSpeed, fpFPSLocalTrooper.lateralSpeed), 3.0, 1e-4);
}

TEST_F(BodyOnGround, CupFittedAimComesBackADegreeAStep) {
  fpFPSWeaponData& w = data(KAR98K);
  w.auxFitted = 1;
  w.weapDeployUpAngle[0] = 10.0f;
  w.weapDeployDownAngle[0] = 20.0f;  // limits -10 .. 20
  fpFPSLocalTrooper.position = FPS_POSITION_STAND;
  fpFPSLocalTrooper.aimPitch = 22.5;
  fpFPSUpdateSpeeds(ml, 0.01);
  EXPECT_DOUBLE_EQ(fpFPSLocalTrooper.aimPitch, 21.5);
  fpFPSUpdateSpeeds(ml, 0.01);
  fpFPSUpdateSpeeds(ml, 0.01);
  EXPECT_DOUBLE_EQ(fpFPSLocalTrooper.aimPitch, 19.5);
  fpFPSUpdateSpeeds(ml, 0.01);
  EXPECT_DOUBLE_EQ(fpFPSLocalTrooper.aimPitch, 19.5);  // within the limits: left alone
  w.auxFitted = 0;
}

TEST_F(BodyOnGround, LandingOutcomes) {
  fpFPSTrooper.safeImpactSpeed = 5.0f;
  fpFPSTrooper.canopyTime = 20.0f;
  // The damage drops where the wound kind changes (8 m and 12 m): the table as the data has it.
  struct Case {
    double drop;
    bool water, chute;
    double carried, seconds;
    double damage;
    int kind, extra, sound;
  } cases[] = {
      {0.1, false, false, 0, 0, 0.0, 3, 1, 0},     {4.0, false, false, 0, 0, 0.0, 3, 1, 0},
      {6.0, false, false, 0, 0, 75.0, 3, 1, 1},    {10.0, false, false, 0, 0, 112.5, 3, 0, 1},
      {16.0, false, false, 0, 0, 450.0, 0, 0, 1},  {8.0, true, false, 0, 0, 0.0, 3, 1, 2},
      {10.0, true, false, 0, 0, 75.0, 3, 1, 2},    {16.0, true, false, 0, 0, 225.0, 3, 0, 3},
      {20.0, true, false, 0, 0, 450.0, 0, 0, 3},   {30.0, false, true, 6.0, 10.0, 450.0, 0, 0, 0},
      {30.0, false, true, 6.0, 25.0, 225.0, 3, 1, 0}, {30.0, false, true, 4.0, 10.0, 225.0, 3, 1, 0},
  };
  for (const Case& c : cases) {
    const fpFPSLanding l = fpFPSLandingOutcome(c.drop, c.water, c.chute, c.carried, c.seconds);
    EXPECT_DOUBLE_EQ(l.damage, c.damage) << c.drop;
    EXPECT_EQ(l.kind, c.kind) << c.drop;
    EXPECT_EQ(l.extra, c.extra) << c.drop;
    EXPECT_EQ(l.sound, c.sound) << c.drop;
  }
}

TEST_F(BodyOnGround, FallsHoldThenDropAndLandWithDamage) {
  position[2] = 0.1;
  frames(1);  // a 0.1 m step is no fall
  EXPECT_EQ(block.flags & FPS_BLOCK_FALLING, 0u);
  EXPECT_DOUBLE_EQ(position[2], 0.0);

  position[2] = 10.0;
  frames(5);  // the first 100 ms of a fall hold the height
  EXPECT_TRUE(block.flags & FPS_BLOCK_FALLING);
  EXPECT_DOUBLE_EQ(position[2], 10.0);
  for (int i = 0; i < 500 && (block.flags & FPS_BLOCK_FALLING); ++i) frames(1);
  EXPECT_FALSE(block.flags & FPS_BLOCK_FALLING);
  EXPECT_DOUBLE_EQ(position[2], 0.0);
  EXPECT_EQ(fptest::wounds, std::vector<std::string>{"1125 3 0"});  // (10 - 8) / 8 x 450, hard landing
  ASSERT_FALSE(fptest::calls.sounds.empty());
  EXPECT_EQ(fptest::calls.sounds.back(), "hard.wav@7/200");
  EXPECT_EQ(block.fallStartTick, 0);
}

// The ground is probed in the collision layer's infantry mode, which is off again after the
// update; his footsteps stop while he falls and come back when he lands; a drop where he steps
// onto another bridge section is no fall.
TEST_F(BodyOnGround, ProbesInInfantryModeFootstepsStopInAFallAndABridgeStepIsNone) {
  static int modeAtProbe;
  modeAtProbe = -1;
  fpFPSSetGroundSource([](double, double, double, double* h, vehVehicle**) {
    modeAtProbe = trncdInfantryMode();
    *h = ground;
    return true;
  });
  fptest::footstepsOff = 0;
  frames(1);
  EXPECT_EQ(modeAtProbe, 1);
  EXPECT_EQ(trncdInfantryMode(), 0);

  // From the next section's deck down onto this one's, 0.6 m lower: he stands on it at once.
  position[2] = 0.6;
  fptest::bridgeStep = 1;
  frames(1);
  EXPECT_EQ(block.flags & FPS_BLOCK_FALLING, 0u);
  EXPECT_DOUBLE_EQ(position[2], 0.0);
  EXPECT_EQ(fptest::footstepsOff, 0);

  // The same drop elsewhere is a fall: silent feet until he lands.
  position[2] = 0.6;
  frames(1);
  EXPECT_TRUE(block.flags & FPS_BLOCK_FALLING);
  EXPECT_EQ(fptest::footstepsOff, 1);
  for (int i = 0; i < 500 && (block.flags & FPS_BLOCK_FALLING); ++i) frames(1);
  EXPECT_FALSE(block.flags & FPS_BLOCK_FALLING);
  EXPECT_EQ(fptest::footstepsOff, 0);
  EXPECT_EQ(trncdInfantryMode(), 0);
}

TEST_F(BodyOnGround, OffTheMapKeepsTheGroundHeight) {
  position[2] = 3.0;
  fpFPSSetGroundSource([](double, double, double, double*, vehVehicle**) { return false; });
  frames(20);
  EXPECT_DOUBLE_EQ(position[2], 3.0);
  EXPECT_FALSE(block.flags & FPS_BLOCK_FALLING);
}

// A block whose top lies `top` metres up and whose near face stands 0.3 m ahead (x 0.3 and on) of
// a soldier at the origin facing along y: the slanted step probes meet its top or its face.
namespace steps {
double top = 0.0;
double blockHeight(double x, double probeTop) { return x >= 0.3 && probeTop >= top ? top : 0.0; }
bool probe(const double from[3], const double to[3], double point[3]) {
  if (from[0] < 0.3) return false;
  const double t = (from[2] - top) / (from[2] - to[2]);  // where it comes down to the top's height
  double x = from[0] + t * (to[0] - from[0]);
  double z = top;
  if (t < 0.0 || t > 1.0 || x < 0.3) {  // not across the top: through the face, when lower
    const double f = (from[0] - 0.3) / (from[0] - to[0]);
    x = 0.3;
    z = from[2] + f * (to[2] - from[2]);
    if (z > top) return false;
  }
  point[0] = x;
  point[1] = from[1] + (x - from[0]) / (to[0] - from[0]) * (to[1] - from[1]);
  point[2] = z;
  return true;
}
}  // namespace steps

// Standing, the soldier steps up onto a ledge under the slanted probes' reach; the face of a tall
// wall stops the probe below its top and is not climbed; prone he does not step.
TEST_F(BodyOnGround, TheStepProbesClimbALedgeButNotAWall) {
  fpFPSSetGroundSource([](double x, double, double top, double* h, vehVehicle**) {
    *h = steps::blockHeight(x, top);
    return true;
  });
  fpFPSSetStepSource(steps::probe);
  struct Case {
    double top;
    uint32_t pose;
    double height;
  } cases[] = {
      {0.85, FPS_ST_STAND, 0.85},  // a ledge between the vertical probes' top and the step probes'
      {0.85, FPS_ST_CROUCH, 0.85},
      {3.0, FPS_ST_STAND, 0.0},    // a wall: its face, not a top
      {0.85, FPS_ST_PRONE, 0.0},   // prone: no step probes
  };
  for (const Case& c : cases) {
    steps::top = c.top;
    position[0] = position[1] = position[2] = 0.0;
    heading = 0.0;
    fpFPSLocalTrooper.stateFlags = FPS_ST_STILL | c.pose;
    frames(1);
    EXPECT_NEAR(position[2], c.height, 1e-6) << "top " << c.top << ", pose " << c.pose;
  }
  fpFPSSetStepSource(nullptr);
}

TEST_F(BodyOnGround, StandingOnAVehicleRidesItsDeck) {
  static vehVehicle deck;
  static bool onDeck;
  deck.id = 88;
  onDeck = true;
  fpFPSSetGroundSource([](double, double, double, double* h, vehVehicle** v) {
    *h = 1.5;
    *v = onDeck ? &deck : nullptr;
    return true;
  });
  position[2] = 1.5;
  frames(1);
  EXPECT_EQ(vehicle->riderPosition, 255u);
  EXPECT_EQ(vehicle->carrierId, 88);
  onDeck = false;  // stepped off onto the ground
  frames(1);
  EXPECT_EQ(vehicle->carrierId, 0);
  EXPECT_EQ(vehicle->riderPosition, 0u);
}

TEST_F(BodyOnGround, ACrashingCarrierLetsItsRiderOffAndOneThatBlewUpKillsHimOnce) {
  const struct {
    int explosion, eject;
    std::vector<std::string> wounds;
  } cases[] = {
      {1, 0, {"4500 0 0"}},  // killed once, then off: the latch stays set
      {0, 1, {}},            // thrown off unhurt (the carrier stands still)
      {0, 0, {}},            // riding on
  };
  for (const auto& c : cases) {
    fptest::wounds.clear();
    carrierVehicle.anim = VEH_ANIM{};
    carrierVehicle.anim.crashExplosion = c.explosion;
    carrierVehicle.anim.crashEjectRiders = c.eject;
    for (double& v : carrierVehicle.velocity) v = 0.0;
    vehicle->carrierId = 77;
    vehicle->riderPosition = 0;
    fpFPSSetRiding(1);
    frames(3);
    EXPECT_EQ(fptest::wounds, c.wounds) << c.explosion << " " << c.eject;
    EXPECT_EQ(vehicle->carrierId, c.explosion || c.eject ? 0 : 77) << c.explosion << " " << c.eject;
  }
  carrierVehicle.anim = VEH_ANIM{};
  vehicle->carrierId = 0;
  fpFPSSetRiding(0);
}

// ---- the packed word ---------------------------------------------------------------------------------

TEST_F(BodyOnGround, PackedWordFromTheSoldierReachesTheRemoteModel) {
  for (int w : {ENFIELD, MILLS36MK1}) fpFPSResetWeaponData(&fpFPSWeaponDataTable[w]);
  fpFPSWeaponDataTable[ENFIELD].weaponType = FPS_WEAPONTYPE_RIFLE;
  fpFPSWeaponDataTable[MILLS36MK1].weaponType = FPS_WEAPONTYPE_GRENADE;
  struct Case {
    const char* what;
    int weapon;
    uint32_t flags;
    int slot, deathAnimation, suspended;
    // altBody chuteOpen freeFall altWeapon emote death lean point moveType pose slot
    gr2AnimState expect;
  } cases[] = {
      {"aiming rifle strafing", ENFIELD, FPS_ST_STILL | FPS_ST_STAND | FPS_ST_AIM | FPS_ST_STRAFE_LEFT, 0, 0, 0,
       {0, 0, 0, 0, 0, 0, 0, 1, 3, 0, 0}},
      {"dead", ENFIELD, FPS_ST_STILL | FPS_ST_STAND | FPS_ST_DEAD, 0, 2, 0, {0, 0, 0, 0, 0, 3, 0, 1, 0, 0, 0}},
      {"map shown on land", ENFIELD, FPS_ST_STILL | FPS_ST_STAND, 2, 0, 1, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 8}},
      {"grenade in hand", MILLS36MK1, FPS_ST_STILL | FPS_ST_CROUCH, 2, 0, 0, {0, 0, 0, 0, 0, 0, 0, 3, 0, 1, 2}},
      {"sprinting", ENFIELD, FPS_ST_SPRINT | FPS_ST_STAND | FPS_ST_LOOK_LEFT, 0, 0, 0,
       {0, 0, 0, 0, 0, 0, 1, 3, 6, 0, 0}},
      {"looking right", ENFIELD, FPS_ST_STILL | FPS_ST_STAND | FPS_ST_LOOK_RIGHT, 0, 0, 0,
       {0, 0, 0, 0, 0, 0, 2, 1, 0, 0, 0}},
      {"riding, reloading", ENFIELD, FPS_ST_STILL | FPS_ST_STAND | FPS_ST_RIDING | FPS_ST_RELOADING, 0, 0, 0,
       {0, 0, 0, 0, 0, 0, 0, 5, 0, 3, 0}},
  };
  vehVehicle remote{};
  mlObjectData data{};
  OBJECT root{};
  root.flags2 = 0x400;  // a soldier's trooper object
  data.root = &root;
  remote.model = &data;
  for (const Case& c : cases) {
    fpFPSLocalTrooper.weapon = c.weapon;
    fpFPSLocalTrooper.stateFlags = c.flags;
    fpFPSLocalTrooper.deathAnimation = c.deathAnimation;
    fpFPSTrooper.currentSlot = c.slot;
    fpFPSTrooper.controlsSuspended = uint32_t(c.suspended);
    ASSERT_EQ(fpFPSPackAnimationWord(), 1);
    gr2AnimState f{};
    gr2AnimUnpackState(block.animationWord, &f);
    const gr2AnimState& e = c.expect;
    EXPECT_EQ(f.slot, e.slot) << c.what;
    EXPECT_EQ(f.pose, e.pose) << c.what;
    EXPECT_EQ(f.moveType, e.moveType) << c.what;
    EXPECT_EQ(f.point, e.point) << c.what;
    EXPECT_EQ(f.lean, e.lean) << c.what;
    EXPECT_EQ(f.death, e.death) << c.what;
    // Own state -> the position update's two 16-bit halves -> the remote soldier's model.
    remote.infantryState = (block.animationWord & 0xffff) | (block.animationWord & 0xffff0000u);
    fptest::appliedWord = 0;
    EXPECT_EQ(fpFPSApplyRemoteState(&remote), 1);
    EXPECT_EQ(fptest::appliedWord, block.animationWord) << c.what;
  }
  fpFPSTrooper.controlsSuspended = 0;
  // Every field survives packing at its largest value, in 29 bits with one lean bit clear.
  const gr2AnimState all{1, 1, 1, 1, 15, 7, 1, 31, 15, 7, 15};
  EXPECT_EQ(gr2AnimPackState(all), 0x1fffffffu & ~0x800u);
  gr2AnimState back{};
  gr2AnimUnpackState(gr2AnimPackState({0, 1, 0, 1, 14, 5, 2, 18, 13, 4, 10}), &back);
  EXPECT_EQ(back.slot, 10);
  EXPECT_EQ(back.point, 18);
  EXPECT_EQ(back.emote, 14);
  EXPECT_EQ(back.lean, 2);
  EXPECT_EQ(back.chuteOpen, 1);
  EXPECT_EQ(back.altWeapon, 1);
  // No model object: nothing applied.
  remote.model = nullptr;
  EXPECT_EQ(fpFPSApplyRemoteState(&remote), 0);
}

// ---- deploying on a rest ---------------------------------------------------------------------------

TEST_F(BodyOnGround, RestSearchProbesBelowTheEye) {
  // A wall 1 m ahead whose top lies `wallTop` metres below the eye; nothing else.
  static double wallTop;
  fpFPSTrooper.eyeHeightOffsets[0] = 0.0f;
  fpFPSSetRestProbe([](const double from[3], const double to[3]) {
    const double eye = 1.7;
    const double reach = std::hypot(to[0] - from[0], to[1] - from[1]);
    return from[2] <= eye - wallTop && reach >= 0.99;
  });
  struct Case {
    double top;
    uint32_t pose;
    int found;
    bool crouchAsked;
  } cases[] = {
      {0.3, FPS_ST_STAND, 1, false},   // probe B hits: a rest
      {0.6, FPS_ST_STAND, 1, true},    // only probe C hits: crouch and rest
      {0.6, FPS_ST_CROUCH, 0, false},  // not standing: no probe C
      {0.9, FPS_ST_STAND, 0, false},   // too low for either
      {0.05, FPS_ST_STAND, 0, false},  // probe A hits: no room for the weapon
  };
  for (const Case& c : cases) {
    wallTop = c.top;
    fpFPSLocalTrooper.stateFlags = FPS_ST_STILL | c.pose;
    fpFPSLocalTrooper.controlWord = 0;
    EXPECT_EQ(fpFPSFindDeployRest(), c.found) << c.top;
    EXPECT_EQ((fpFPSLocalTrooper.controlWord & FPS_CW_CROUCH) != 0, c.crouchAsked) << c.top;
  }
  fpFPSSetRestProbe(nullptr);
}

// A weapon on a bipod is not deployed in a bush: the object under the soldier has the foliage
// material. Any other footing, or a world without a foliage material, lets him deploy prone.
TEST_F(BodyOnGround, FoliageUnderfootRefusesADeploy) {
  fpFPSWeaponData& w = fpFPSWeaponDataTable[fpFPSLocalTrooper.weapon];
  const char* pivotBefore = w.deployPivotBone;
  w.deployPivotBone = "bipod";
  OBJECT bush{}, field{};
  bush.materialId = 7;
  field.materialId = 3;
  struct Case {
    int foliage;
    OBJECT* underfoot;
    int allowed;
  } cases[] = {{7, &bush, 0}, {7, &field, 1}, {7, nullptr, 1}, {-1, &bush, 1}};
  for (const Case& c : cases) {
    fptest::foliageMaterial = c.foliage;
    fpFPSTrooper.groundObject = c.underfoot;
    fpFPSLocalTrooper.stateFlags = FPS_ST_STILL | FPS_ST_PRONE;
    fpFPSLocalTrooper.auxFlags = 0;
    fpFPSLocalTrooper.positiveHeadPitch = fpFPSLocalTrooper.aimPitch = 0;
    EXPECT_EQ(fpFPSCanDeploy(), c.allowed) << "foliage " << c.foliage << ", material underfoot "
                                           << (c.underfoot ? c.underfoot->materialId : -1);
  }
  fpFPSTrooper.groundObject = nullptr;
  fptest::foliageMaterial = -1;
  w.deployPivotBone = pivotBefore;
}

TEST_F(BodyOnGround, TraverseArcAcrossTheHalfTurn) {
  // A rest everywhere: its arc is the sweep's 23 steps of 4 degrees either way around the heading.
  heading = 3.1;
  fpFPSSetRestProbe([](const double from[3], const double to[3]) { return from[2] < 1.5; });
  fpFPSLocalTrooper.stateFlags = FPS_ST_STILL | FPS_ST_STAND;
  ASSERT_EQ(fpFPSFindDeployRest(), 1);
  double low, high;
  fpFPSGetTraverseArc(&low, &high);
  EXPECT_NEAR(high - low, 2 * 23 * 4 * 3.1415927 / 180.0, 1e-6);
  heading = -3.1;  // the same direction on the other side of the half turn
  EXPECT_EQ(fpFPSCanTraverse(1), 1);
  heading = 3.1 - 2.0;  // far outside: only back towards the arc
  EXPECT_EQ(fpFPSCanTraverse(1), 1);
  EXPECT_EQ(fpFPSCanTraverse(-1), 0);
  fpFPSSetRestProbe(nullptr);
}

// ---- capture -------------------------------------------------------------------------------------

// A strategic object of the strategic database's stand-in, found by its full id while it lives.
struct CaptureObject {
  StratDB::StratObject object;
  CaptureObject(uint16_t id, uint8_t cls, uint8_t type, const char* name) {
    object.fullId.id = id;
    object.fullId.cls = cls;
    object.fullId.type = type;
    object.name = name;
    fptest::strategicObject = &object;
  }
  ~CaptureObject() { fptest::strategicObject = nullptr; }
  const FULL_OBJ_ID& key() const { return object.fullId; }
};

TEST_F(BodyOnGround, CaptureProgressAndReport) {
  const CaptureObject known(0x0102, 3, 5, "Flag");
  const FULL_OBJ_ID flag = known.key();
  auto reply = [&flag](uint32_t timed, uint16_t seconds) {
    CLIENT_TABLE_CONTACT r;
    r.flag = timed;
    r.object = flag;
    r.value = 77;
    r.value16 = seconds;
    r.small1 = 2;
    r.small2 = 3;
    fpFPSSetTableContact(r);
  };
  fpFPSTrooper.active = 1;
  fpFPSSetCaptureTarget(flag, "Flag");
  // The popup switches: mode 0 and the target's id word until the reply sets its own.
  EXPECT_EQ(fptest::popupMode, 0);
  EXPECT_EQ(fptest::popupOption, 0x05030102);
  reply(1, 30);
  EXPECT_EQ(fptest::popupMode, 3);
  EXPECT_EQ(fptest::popupOption, 2);
  fptest::calls.steps.clear();
  gameloopTime += 15000;
  fpFPSCaptureFrame();
  ASSERT_FALSE(fptest::calls.steps.empty());
  EXPECT_EQ(fptest::calls.steps.back(), "updateCaptureProgress(0.500000,'Flag',2,3)");
  gameloopTime += 15000;
  fpFPSCaptureFrame();
  fpFPSCaptureFrame();
  int reports = 0;
  for (const std::string& s : fptest::calls.steps) reports += s == "capture report 77";
  EXPECT_EQ(reports, 1);

  // Untimed: full at once, never a report.
  fptest::calls.steps.clear();
  reply(0, 30);
  fpFPSCaptureFrame();
  EXPECT_EQ(fptest::calls.steps, std::vector<std::string>{"updateCaptureProgress(1.000000,'Flag',2,3)"});

  // Timed with no time at all: complete at once.
  fptest::calls.steps.clear();
  reply(1, 0);
  fpFPSCaptureFrame();
  ASSERT_FALSE(fptest::calls.steps.empty());
  EXPECT_EQ(fptest::calls.steps.back(), "capture report 77");

  // The 1 m rule.
  position[0] += 0.99;
  fpFPSCaptureFrame();
  EXPECT_TRUE(fpFPSHasCaptureTarget());
  position[0] += 0.02;
  fptest::calls.steps.clear();
  fpFPSCaptureFrame();
  EXPECT_FALSE(fpFPSHasCaptureTarget());
  // The lost target's progress view closes, once, and nothing more is shown.
  gameloopTime += 1000;
  fpFPSCaptureFrame();
  EXPECT_EQ(fptest::calls.steps, std::vector<std::string>{"close capture"});
}

// The capture display names the object of the table-contact reply as the strategic database names
// it, through the popups' capture target; a reply about an object the database does not hold
// leaves the name as it was.
TEST_F(BodyOnGround, CaptureDisplayNamesTheObjectOfTheReply) {
  const CaptureObject known(0x0203, 3, 6, "Ashford cap_table");
  const FULL_OBJ_ID table = known.key();
  fpFPSTrooper.active = 1;
  fpFPSSetCaptureTarget(table, "Ashford cap_table");
  CLIENT_TABLE_CONTACT r;
  r.flag = 1;
  r.object = table;
  r.value16 = 10;
  fpFPSSetTableContact(r);
  EXPECT_STREQ(popupGetCaptureTarget(), "Ashford cap_table");
  fptest::calls.steps.clear();
  gameloopTime += 5000;
  fpFPSCaptureFrame();
  ASSERT_FALSE(fptest::calls.steps.empty());
  EXPECT_EQ(fptest::calls.steps.back(), "updateCaptureProgress(0.500000,'Ashford cap_table',0,0)");
  FULL_OBJ_ID unknown = table;
  unknown.id = 0x0999;
  r.object = unknown;
  fpFPSSetTableContact(r);
  EXPECT_STREQ(popupGetCaptureTarget(), "Ashford cap_table");
  fpFPSCloseCapture();
}

// ---- edge cases -----------------------------------------------------------------------------------

TEST_F(BodyOnGround, EdgeCasesBehaveSoundly) {
  // Crew loadout counts: large counts do not wrap into "unlimited"; negative ones stay; five
  // tokens use four; a line without a number is skipped; at most 16 rows.
  weapWeapon rows[64];
  const std::string text =
      "40000,-5,1,2,3 1\n"
      "12\n"
      "7,x 3\n" +
      std::string(20, 'z') + "\n";
  EXPECT_EQ(fpFPSReadCrewLoadout(text.data(), text.size(), rows, nullptr), 4);
  EXPECT_EQ(rows[0].roundsLoaded[0], 32767);
  EXPECT_EQ(rows[0].roundsCapacity[0], 32767);
  EXPECT_EQ(rows[0].roundsLoaded[1], -5);
  EXPECT_EQ(rows[0].roundsCapacity[1], 0);
  EXPECT_EQ(rows[0].roundsLoaded[3], 2);
  EXPECT_EQ(rows[4].roundsLoaded[0], 0);  // "12" alone: skipped
  EXPECT_EQ(rows[8].roundsLoaded[0], 7);
  EXPECT_EQ(rows[8].roundsLoaded[1], 0);  // no number: 0
  std::string many;
  for (int i = 0; i < 20; ++i) many += std::to_string(i + 1) + " 1\n";
  weapWeapon more[64];
  EXPECT_EQ(fpFPSReadCrewLoadout(many.data(), many.size(), more, nullptr), 16);
  EXPECT_EQ(more[15 * 4].roundsLoaded[0], 16);

  // The elevation command: up against the up limit, down against the down limit; zero limits 0.
  fpFPSTrooper.axisFactor = fpFPSTrooper.verticalGain = fpFPSTrooper.horizontalGain = 1.0;
  fpFPSTrooper.elevationUpLimit = 10.0f;
  fpFPSTrooper.elevationDownLimit = 5.0f;
  double elevation = 0;
  fpFPSSetElevationCommand(5.0f);
  fpFPSGetDeployedControls(&elevation, nullptr);
  EXPECT_DOUBLE_EQ(elevation, 0.5);
  fpFPSSetElevationCommand(-2.5f);
  fpFPSGetDeployedControls(&elevation, nullptr);
  EXPECT_DOUBLE_EQ(elevation, -0.5);
  fpFPSTrooper.elevationUpLimit = fpFPSTrooper.elevationDownLimit = 0.0f;
  fpFPSSetElevationCommand(3.0f);
  fpFPSGetDeployedControls(&elevation, nullptr);
  EXPECT_DOUBLE_EQ(elevation, 0.0);

  // The server's target name cannot break out of the progress script; a long one is cut to fit.
  EXPECT_EQ(fpFPSCaptureProgressScript(0.25, "it's\\", 1, 2), "updateCaptureProgress(0.250000,'it\\'s\\\\',1,2)");
  const std::string cut = fpFPSCaptureProgressScript(1.0, std::string(300, '\'').c_str(), 1, 2);
  EXPECT_LE(cut.size(), 127u);
  EXPECT_EQ(cut.substr(cut.size() - 6), "',1,2)");

  // A trooper file that leaves the sway's divisors at 0 gives no breathing or drift, not NaN.
  fpFPSTrooper.sprintKeepLevel = 1.0f;
  fpFPSTrooper.swayParameters[4] = 60.0f;
  fpFPSTrooper.swayParameters[5] = 120.0f;
  fpFPSTrooper.swayParameters[19] = fpFPSTrooper.swayParameters[20] = fpFPSTrooper.swayParameters[21] = 1.0f;
  float x = 0, y = 0, yaw = 0, pitch = 0;
  for (int i = 0; i < 3; ++i) {
    gameloopTime += 16;
    fpFPSComputeSway(&x, &y, &yaw, &pitch);
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y) && std::isfinite(yaw) && std::isfinite(pitch));
  }
}

// ---- the weapon state selector ------------------------------------------------------------------------

TEST_F(BodyOnGround, SwitchCompletesOnceTheWeaponIsDown) {
  fpFPSTrooper.switchTime = 0.5f;
  fpFPSLocalTrooper.settledPose = FPS_ST_STAND;
  fpFPSSelectSlot(1, 0);
  ASSERT_TRUE(fpFPSLocalTrooper.stateFlags & FPS_ST_SWITCHING);
  gameloopTime += 300;  // still lowering
  fpFPSSelectWeaponState();
  EXPECT_EQ(fpFPSLocalTrooper.weapon, KAR98K);
  gameloopTime += 300;
  fpFPSSelectWeaponState();
  EXPECT_EQ(fpFPSLocalTrooper.weapon, LUGER);
  EXPECT_EQ(fpFPSTrooper.currentSlot, 1);
  EXPECT_EQ(fpFPSTrooper.previousSlot, 0);
  EXPECT_EQ(fpFPSLocalTrooper.currentWeaponInstance, &station(1));
  EXPECT_FALSE(fpFPSLocalTrooper.stateFlags & FPS_ST_SWITCHING);
  for (int s : fpFPSLocalTrooper.drawSwitches) EXPECT_EQ(s, 1);
}

TEST_F(BodyOnGround, RevolverLoadsARoundAtATime) {
  fpFPSLocalTrooper.settledPose = FPS_ST_STAND;
  data(LUGER).weaponType = FPS_WEAPONTYPE_REVOLVER;
  select(1);
  station(1).roundsLoaded[0] = 6;  // six spare: fewer than the cylinder's ten
  data(LUGER).clipBullets = 4;
  fpFPSLocalTrooper.weaponState = RELOAD;
  fpFPSLocalTrooper.stateFlags |= FPS_ST_RELOADING;
  std::vector<int> states;
  for (int i = 0; i < 6 && fpFPSLocalTrooper.weaponState != IDLE; ++i) {
    ASSERT_EQ(fpFPSWeaponFrame(), 1);
    states.push_back(fpFPSLocalTrooper.weaponState);
  }
  EXPECT_EQ(states, (std::vector<int>{RELOAD2, RELOAD2, RELOAD3, IDLE}));  // then ready again
  EXPECT_EQ(data(LUGER).clipBullets, 6);
  EXPECT_FALSE(fpFPSLocalTrooper.stateFlags & FPS_ST_RELOADING);
}

TEST_F(BodyOnGround, GrenadeLeavesAfterReleaseAndItsDelay) {
  fpFPSWeaponData& g = data(KAR98K);
  g.weaponType = FPS_WEAPONTYPE_GRENADE;
  g.fireDelay = 1.0f;
  g.grenadeDelayTime = 300;
  fpFPSLocalTrooper.settledPose = FPS_ST_STAND;
  fpFPSLocalTrooper.stateFlags |= FPS_ST_WINDUP;
  fpFPSLocalTrooper.throwStart = gameloopTime / 1000.0;
  fpFPSLocalTrooper.controlWord = FPS_CW_FIRE;  // the trigger is held
  gameloopTime += 500;
  fpFPSSelectWeaponState();
  EXPECT_TRUE(fpFPSLocalTrooper.stateFlags & FPS_ST_WINDUP);  // held and within the delay: still winding up
  EXPECT_EQ(fpFPSFireReady(), 0);
  fpFPSLocalTrooper.controlWord = 0;  // let go
  fpFPSSelectWeaponState();
  EXPECT_TRUE(fpFPSLocalTrooper.stateFlags & FPS_ST_RELEASE_WAIT);
  EXPECT_EQ(fpFPSFireReady(), 0);  // the release time is taken now
  gameloopTime += 300;
  EXPECT_EQ(fpFPSFireReady(), 0);
  gameloopTime += 1;
  EXPECT_EQ(fpFPSFireReady(), 1);  // it leaves grenadeDelayTime after the release
  EXPECT_FALSE(fpFPSLocalTrooper.stateFlags & FPS_ST_RELEASE_WAIT);
}

TEST_F(BodyOnGround, DeployAndUndeployPlayTheirTransitions) {
  fpFPSLocalTrooper.settledPose = FPS_ST_STAND;
  fpFPSLocalTrooper.deployRequest = 1;
  fpFPSLocalTrooper.stateFlags |= FPS_ST_DEPLOYED;
  EXPECT_EQ(fpFPSSelectWeaponState(), DEPLOYING);
  EXPECT_TRUE(fpFPSLocalTrooper.stateFlags & FPS_ST_DEPLOYING);
  fpFPSLocalTrooper.weaponState = DEPLOYING;
  fpFPSSelectWeaponState();  // the transition has played (no animation layer: at once)
  EXPECT_FALSE(fpFPSLocalTrooper.stateFlags & FPS_ST_DEPLOYING);
  EXPECT_TRUE(fpFPSLocalTrooper.stateFlags & FPS_ST_DEPLOYED);
  fpFPSLocalTrooper.undeployRequest = 1;
  EXPECT_EQ(fpFPSSelectWeaponState(), UNDEPLOYING);
  fpFPSLocalTrooper.weaponState = UNDEPLOYING;
  fpFPSSelectWeaponState();
  EXPECT_FALSE(fpFPSLocalTrooper.stateFlags & FPS_ST_DEPLOYED);
}

// Rising needs room over his head: under a low ceiling he stays down (his crouch or prone request
// stays set) and shakes his head; a wall at his side (the cage touches it, nothing is overhead)
// lets him rise.
TEST_F(BodyOnGround, RisingNeedsRoomOverheadNotAtTheSide) {
  const struct {
    uint32_t from, to;
    int sideTouch, overhead;
    bool rises;
  } cases[] = {
      {FPS_ST_CROUCH, FPS_ST_STAND, 1, 0, true},   // against a wall
      {FPS_ST_PRONE, FPS_ST_STAND, 1, 0, true},
      {FPS_ST_PRONE, FPS_ST_CROUCH, 1, 0, true},
      {FPS_ST_CROUCH, FPS_ST_STAND, 0, 1, false},  // under a low ceiling
      {FPS_ST_PRONE, FPS_ST_CROUCH, 1, 1, false},
  };
  const auto position = [](uint32_t pose) {
    return pose == FPS_ST_STAND ? FPS_POSITION_STAND : pose == FPS_ST_CROUCH ? FPS_POSITION_CROUCH : FPS_POSITION_PRONE;
  };
  int shakes = 0;
  for (const auto& c : cases) {
    fpFPSLocalTrooper.settledPose = c.from;
    fpFPSLocalTrooper.position = position(c.from);
    fpFPSLocalTrooper.stateFlags = FPS_ST_STILL | c.to;
    fpFPSLocalTrooper.controlWord = 0;
    fptest::roomAnswer = c.sideTouch;
    fptest::overheadAnswer = c.overhead;
    fpFPSSelectWeaponState();
    const uint32_t now = c.rises ? c.to : c.from;
    EXPECT_EQ(fpFPSLocalTrooper.settledPose, now) << c.from << " to " << c.to;
    EXPECT_EQ(fpFPSLocalTrooper.stateFlags & (FPS_ST_STAND | FPS_ST_CROUCH | FPS_ST_PRONE), now) << c.from << " to " << c.to;
    EXPECT_EQ(fpFPSLocalTrooper.position, position(now)) << c.from << " to " << c.to;
    if (!c.rises) {
      ++shakes;
      const uint32_t request = c.from == FPS_ST_CROUCH ? FPS_CW_CROUCH : FPS_CW_PRONE;
      EXPECT_TRUE(fpFPSLocalTrooper.controlWord & request) << c.from << " to " << c.to;
    }
    EXPECT_EQ(fptest::calls.headShakes, shakes) << c.from << " to " << c.to;
  }
  fptest::roomAnswer = 0;
  fptest::overheadAnswer = 0;
}

// Going lower needs no room test: with every probe touching (a wall at his side) he crouches from
// standing and lies down from crouching, without a head shake.
TEST_F(BodyOnGround, ALowerStanceNeedsNoRoom) {
  const struct {
    uint32_t from, to;
    int position;
  } cases[] = {
      {FPS_ST_STAND, FPS_ST_CROUCH, FPS_POSITION_CROUCH},
      {FPS_ST_STAND, FPS_ST_PRONE, FPS_POSITION_PRONE},
      {FPS_ST_CROUCH, FPS_ST_PRONE, FPS_POSITION_PRONE},
  };
  fptest::roomAnswer = 1;
  for (const auto& c : cases) {
    fpFPSLocalTrooper.settledPose = c.from;
    fpFPSLocalTrooper.stateFlags = FPS_ST_STILL | c.to;
    fpFPSSelectWeaponState();
    EXPECT_EQ(fpFPSLocalTrooper.settledPose, c.to) << c.from << " to " << c.to;
    EXPECT_EQ(fpFPSLocalTrooper.position, c.position) << c.from << " to " << c.to;
  }
  fptest::roomAnswer = 0;
  EXPECT_EQ(fptest::calls.headShakes, 0);
}

// A data file full of distinct texts cannot exhaust the program: a store keeps a bounded number,
// one copy of each, and forgets them with the records that used them.
TEST(InfantryTextStore, BoundedAndShared) {
  fpdata::TextStore store("test");
  const char* first = store.add("reload.wav");
  EXPECT_EQ(store.add("reload.wav"), first);
  for (int i = 0; i < 5000; ++i) store.add(("sound" + std::to_string(i)).c_str());
  EXPECT_EQ(store.size(), fpdata::TextStore::kMaxTexts);
  EXPECT_STREQ(store.add("one too many"), "");
  EXPECT_STREQ(first, "reload.wav");
  store.clear();
  EXPECT_EQ(store.size(), 0u);
}


// The footing probe decides the swimming state every step; a swimmer pays the swim cost.
TEST_F(BodyOnGround, SwimsWhileTheFootingIsWater) {
  fpFPSLocalTrooper.stateFlags = FPS_ST_FORWARD | FPS_ST_STAND;
  fptest::waterBelow = 1;
  frames(2);
  EXPECT_TRUE(fpFPSLocalTrooper.stateFlags & FPS_ST_SWIMMING);
  fpFPSTrooper.movementCosts[2] = 2.0f;  // more than he has: half speed
  frames(5);
  EXPECT_NEAR(fpFPSLocalTrooper.forwardSpeed, 1.5, 1e-5);
  fptest::waterBelow = 0;
  frames(1);
  EXPECT_FALSE(fpFPSLocalTrooper.stateFlags & FPS_ST_SWIMMING);
  fpFPSTrooper.movementCosts[2] = 0.0f;
}

}  // namespace
