// The local soldier: state bits derived from the controls, death, the control handler, emotes
// and free look, with the shell's clock and chat and the later infantry stages recorded here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/chatsink.h"
#include "app/core/frameclock.h"
#include "app/gameloop.h"
#include "fp/fp.h"
#include "fp/fpsoldier.h"
#include "fpstubs.h"
#include "lua/lua.h"
#include "imap/src/imap.h"
#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "ob/ob.h"
#include "trn/trn.h"
#include "veh/vehicle.h"
#include "veh/vehspawn.h"
#include "veh/vehtype.h"
#include "ui/chat.h"

// ---- what the soldier calls outside its data, recorded ---------------------------------------

namespace {
struct Calls {
  std::vector<int> chat;  // message numbers
  std::vector<uint32_t> tutorial;
  std::vector<std::string> steps;
  int infantryKeys = 0;
};
Calls calls;
alignas(TutorialManager) char tutorialStorage[sizeof(TutorialManager)];
}  // namespace

// The numbered texts the soldier posts to the chat ("loc.<category>.<number>").
void recordNumberedChat(const CHATLINE& line) {
  const char* dot = line.key ? std::strrchr(line.key, '.') : nullptr;
  if (dot) calls.chat.push_back(std::atoi(dot + 1));
}
TutorialManager* TutorialManager::GetInstance() { return reinterpret_cast<TutorialManager*>(tutorialStorage); }
// The weapon animation player's event (weapon, state) is kept apart, as the states played.
void TutorialManager::PostEvent(uint32_t type, std::initializer_list<TutorialValue> values) {
  if (type == TUT_EVENT_STATE_TROOP && values.size() == 2) fptest::calls.animations.push_back(int(values.begin()[1].number()));
  else calls.tutorial.push_back(type);
}
int mlGetInfantryKeyFlag() { return calls.infantryKeys; }
int vehRequestAmmo() {
  calls.steps.push_back("ammo");
  return 0;
}
void persAddCameraShake(float amount) { calls.steps.push_back("shake " + std::to_string(int(amount))); }
void persSetFieldOfView(float) {}
vehType* vehtypeGetByIndex(uint32_t) { return nullptr; }
int weapWeaponSetType(weapWeapon* weapon, weaponType* type) {
  if (!weapon || !type) return 1;
  weapon->type = type;
  return 0;
}
std::vector<uint32_t> boundCodes;
void imapSetFunctionHandler(uint32_t code, imapHandler) { boundCodes.push_back(code); }
int trnGetWorldOrigin(FLOAT64VECTOR* out) {
  *out = FLOAT64VECTOR{};
  return 0;
}
int vehRecordHit(vehVehicle*, int zone, double energy, int) {
  calls.steps.push_back("hit " + std::to_string(zone) + " " + std::to_string(int(energy)));
  return 0;
}
// The manager's one other vehicle, id 77, of the category the test sets; listed only when the
// test says so.
vehType carrierType;
vehVehicle carrierVehicle;
bool carrierListed = false;
int vehmainGetFirstVehicle(vehVehicle** out) {
  carrierVehicle.next = nullptr;
  *out = carrierListed ? &carrierVehicle : nullptr;
  return 0;
}
vehVehicle* vehmainFindVehicle(int32_t id) {
  if (id != 77) return nullptr;
  carrierType.Type = fptest::carrierCategory;
  carrierVehicle.type = &carrierType;
  carrierVehicle.id = 77;
  return &carrierVehicle;
}

namespace {

// A fresh soldier, standing still with a weapon that holds fire, at game time 10 s.
class Soldier : public ::testing::Test {
 protected:
  vehVehicle vehicle_{};
  int modelStandIn_ = 0;
  void SetUp() override {
    savedChat_ = chatSetSink(recordNumberedChat);
    calls = Calls();
    fpFPSLocalTrooper = fpFPSTrooperState();
    fpFPSLocalTrooper.stateFlags = FPS_ST_STILL | FPS_ST_STAND;
    fpFPSLocalTrooper.settledPose = FPS_ST_STAND;
    fpFPSLocalTrooper.weapon = THOMPSON;
    fpFPSResetWeaponData(&fpFPSWeaponDataTable[THOMPSON]);
    fpFPSWeaponDataTable[THOMPSON].holdfire = 1;
    fpFPSResetTrooperData(&fpFPSTrooper);
    fpFPSTrooper.active = 1;
    fpFPSTrooper.axisFactor = 0.05729576041450061;
    fpFPSTrooper.yawLimit = 80;
    fpFPSTrooper.verticalGain = 1;
    fpFPSTrooper.freeLookPitchDown = 60;
    fpFPSTrooper.freeLookPitchUp = 70;
    const double smoothing[7] = {5.0, 7.0, 0.001, 3.0, 40.0, 6.0, 6.0};
    std::copy(smoothing, smoothing + 7, fpFPSLookSmoothing);
    gameloopTime = 10000;
    fpFPSSetLocalBlock(nullptr);
    fpFPSLocalTrooper.weaponState = IDLE;
    weapon.load(30);
    fpFPSLocalTrooper.currentWeaponInstance = &weapon.instance;
    fptest::calls = fptest::Calls();
  }
  void TearDown() override {
    fpFPSSetLocalBlock(nullptr);
    chatSetSink(savedChat_);
  }
  CHATSINK savedChat_ = nullptr;
  static fpFPSTrooperState& t() { return fpFPSLocalTrooper; }
  fptest::LoadedWeapon weapon;
  static void press(uint32_t code, int value = 1, uint32_t info = 0) { fpFPSControlInput(value, code, info); }
};

TEST_F(Soldier, StateBitsFromControls) {
  const uint32_t still = FPS_ST_STILL, stand = FPS_ST_STAND;
  struct Case {
    const char* what;
    uint32_t control, old, aux;
    int weaponType, leanFire, holdfire;
    uint32_t state, controlAfter;
  } cases[] = {
      {"forward and backward from still", FPS_CW_FORWARD | FPS_CW_BACKWARD, still | stand, 0, 0, 0, 1,
       FPS_ST_FORWARD | stand, FPS_CW_FORWARD | FPS_CW_BACKWARD},
      {"forward and backward while backing", FPS_CW_FORWARD | FPS_CW_BACKWARD, FPS_ST_BACKWARD | stand, 0, 0, 0, 1,
       FPS_ST_BACKWARD | stand, FPS_CW_FORWARD | FPS_CW_BACKWARD},
      {"autorun", FPS_CW_AUTORUN, still | stand, 0, 0, 0, 1, FPS_ST_FORWARD | stand, FPS_CW_AUTORUN},
      {"fast forward while prone", FPS_CW_FAST | FPS_CW_FORWARD | FPS_CW_PRONE | FPS_CW_GUNSIGHT | FPS_CW_FIRE,
       still | FPS_ST_PRONE, 0, 0, 0, 1, FPS_ST_SPRINT | stand, FPS_CW_FAST | FPS_CW_FORWARD | FPS_CW_GUNSIGHT | FPS_CW_FIRE},
      {"swimming drops fast and crouch", FPS_CW_FAST | FPS_CW_CROUCH, still | stand | FPS_ST_SWIMMING, 0, 0, 0, 1,
       still | FPS_ST_PRONE | FPS_ST_SWIMMING, FPS_CW_PRONE},
      {"both strafes after strafing left", FPS_CW_STRAFE_LEFT | FPS_CW_STRAFE_RIGHT, still | stand | FPS_ST_STRAFE_LEFT,
       0, 0, 0, 1, still | stand, FPS_CW_STRAFE_LEFT | FPS_CW_STRAFE_RIGHT},
      {"both strafes", FPS_CW_STRAFE_LEFT | FPS_CW_STRAFE_RIGHT, still | stand, 0, 0, 0, 1,
       still | stand | FPS_ST_STRAFE_RIGHT, FPS_CW_STRAFE_LEFT | FPS_CW_STRAFE_RIGHT},
      {"look left key", FPS_CW_LOOK_LEFT, still | stand, 0, 0, 0, 1, still | stand | FPS_ST_LOOK_LEFT, FPS_CW_LOOK_LEFT},
      {"both look keys after looking left", FPS_CW_LOOK_LEFT | FPS_CW_LOOK_RIGHT, still | stand | FPS_ST_LOOK_LEFT, 0, 0,
       0, 1, still | stand, FPS_CW_LOOK_LEFT | FPS_CW_LOOK_RIGHT},
      {"both turn keys", FPS_CW_TURN_A | FPS_CW_TURN_B, still | stand, 0, 0, 0, 1, still | stand | FPS_ST_TURN_A,
       FPS_CW_TURN_A | FPS_CW_TURN_B},
      {"deployed machine gun cannot turn", FPS_CW_TURN_B, still | stand | FPS_ST_DEPLOYED, 0, FPS_WEAPONTYPE_LMG, 0, 1,
       still | stand | FPS_ST_DEPLOYED, FPS_CW_TURN_B},
      {"no sight while riding", FPS_CW_GUNSIGHT, still | stand | FPS_ST_RIDING, 0, 0, 0, 1,
       still | stand | FPS_ST_RIDING, FPS_CW_GUNSIGHT},
      {"leaning fire not allowed", FPS_CW_FIRE | FPS_CW_LEAN_LEFT, still | stand, 0, 0, 0, 1, still | stand, 0},
      {"leaning fire allowed", FPS_CW_FIRE | FPS_CW_LEAN_LEFT, still | stand, 0, 0, 1, 1,
       still | stand | FPS_ST_FIRE, FPS_CW_FIRE | FPS_CW_LEAN_LEFT},
      {"no fire crawling", FPS_CW_FIRE | FPS_CW_PRONE | FPS_CW_FORWARD, still | FPS_ST_PRONE, 0, 0, 0, 1,
       FPS_ST_FORWARD | FPS_ST_PRONE, FPS_CW_FIRE | FPS_CW_PRONE | FPS_CW_FORWARD},
      {"lean against the other lean", FPS_CW_LEAN_RIGHT, still | stand, FPS_AUX_LEAN_LEFT, 0, 0, 1, still | stand, 0},
      {"locked: still, no strafe", FPS_CW_FORWARD | FPS_CW_STRAFE_LEFT, still | stand | FPS_ST_LOCKED, 0, 0, 0, 1,
       still | stand | FPS_ST_LOCKED, FPS_CW_FORWARD | FPS_CW_STRAFE_LEFT},
      {"kept bits, relaxed and walk", FPS_CW_RELAXED | FPS_CW_WALK, FPS_ST_FORWARD | stand | FPS_ST_DEAD |
       FPS_ST_RELOADING | FPS_ST_AIM | FPS_ST_FIRE, 0, 0, 0, 1,
       still | stand | FPS_ST_DEAD | FPS_ST_RELOADING | FPS_ST_RELAXED | FPS_ST_WALKING, FPS_CW_RELAXED | FPS_CW_WALK},
      {"relaxed with the sight up", FPS_CW_RELAXED | FPS_CW_GUNSIGHT, still | stand, 0, 0, 0, 1,
       still | stand | FPS_ST_AIM, FPS_CW_RELAXED | FPS_CW_GUNSIGHT},
      {"semi-automatic fires once per press", FPS_CW_FIRE, still | stand, 0, 0, 0, 0, still | stand | FPS_ST_FIRE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    t().controlWord = c.control;
    t().stateFlags = c.old;
    t().auxFlags = c.aux;
    fpFPSWeaponData& w = fpFPSWeaponDataTable[THOMPSON];
    w.weaponType = c.weaponType;
    w.flags = c.leanFire ? FPS_WEAPFLAG_LEAN_FIRE_OK : 0;
    w.holdfire = c.holdfire;
    fpFPSDeriveStateFlags();
    EXPECT_EQ(t().stateFlags, c.state);
    EXPECT_EQ(t().controlWord, c.controlAfter);
  }
}

TEST_F(Soldier, KillNeedsABodyAndLeavesExactlyDeadState) {
  t().controlWord = FPS_CW_FIRE;
  fpFPSKillTrooper();
  EXPECT_EQ(t().stateFlags, FPS_ST_STILL | FPS_ST_STAND);  // no body: nothing happens
  EXPECT_TRUE(calls.tutorial.empty());

  fpInfantryBlock block{};
  fpFPSSetLocalBlock(&block);
  fpFPSKillTrooper();  // a block without the body's physics model: nothing either
  EXPECT_EQ(t().stateFlags, FPS_ST_STILL | FPS_ST_STAND);
  const fpFPSBody body{nullptr, nullptr, nullptr, nullptr, nullptr, reinterpret_cast<mlVEHICLE*>(&modelStandIn_),
                       nullptr};
  fpFPSSetLocalBody(&body);
  t().eyeHeightOffset = -0.6f;
  t().drawSwitches[1] = 1;
  t().auxFlags = FPS_AUX_LEAN_LEFT;
  t().stateFlags |= FPS_ST_FORWARD | FPS_ST_AIM;
  for (int i = 0; i < 2; ++i) {
    fpFPSKillTrooper();
    EXPECT_EQ(t().stateFlags, 0x108011u);
    EXPECT_EQ(t().controlWord, 0u);
    EXPECT_EQ(t().auxFlags, 0u);
    EXPECT_EQ(t().drawSwitches[1], 0);
    EXPECT_EQ(t().eyeHeightAtDeath, -0.6f);
    EXPECT_TRUE(block.flags & FPS_BLOCK_DEAD);
    EXPECT_GE(t().deathAnimation, 0);
    EXPECT_LE(t().deathAnimation, 3);
  }
  EXPECT_EQ(calls.tutorial, (std::vector<uint32_t>{TUT_EVENT_DIED, TUT_EVENT_DIED}));
  fpFPSSetLocalBody(nullptr);
}

TEST_F(Soldier, StanceGuardsAndHeldKeys) {
  press(2050);  // fpcrouch
  EXPECT_TRUE(t().controlWord & FPS_CW_CROUCH);
  gameloopTime += 200;
  press(2050);
  EXPECT_TRUE(t().controlWord & FPS_CW_CROUCH);  // within 224 ms: ignored
  gameloopTime += 25;
  press(2050);
  EXPECT_FALSE(t().controlWord & FPS_CW_CROUCH);

  gameloopTime += 1000;
  press(2051);  // fpprone
  EXPECT_TRUE(t().controlWord & FPS_CW_PRONE);
  gameloopTime += 600;
  press(2051);
  EXPECT_TRUE(t().controlWord & FPS_CW_PRONE);  // within 675 ms of the last toggle
  gameloopTime += 75;
  press(2050);  // crouch clears prone
  EXPECT_EQ(t().controlWord & (FPS_CW_CROUCH | FPS_CW_PRONE), uint32_t(FPS_CW_CROUCH));

  press(2049);  // autorun on, then a forward press ends it
  EXPECT_TRUE(t().controlWord & FPS_CW_AUTORUN);
  press(2052);
  EXPECT_EQ(t().controlWord & (FPS_CW_AUTORUN | FPS_CW_FORWARD), uint32_t(FPS_CW_FORWARD));
  press(2052, 0);
  EXPECT_FALSE(t().controlWord & FPS_CW_FORWARD);
  press(2049);
  press(2053, 0);  // a backward release ends autorun too
  EXPECT_FALSE(t().controlWord & FPS_CW_AUTORUN);

  press(2067);  // lean left, then right replaces it, release clears
  press(2068);
  EXPECT_EQ(t().controlWord & (FPS_CW_LEAN_LEFT | FPS_CW_LEAN_RIGHT), uint32_t(FPS_CW_LEAN_RIGHT));
  press(2068, 0);
  EXPECT_FALSE(t().controlWord & (FPS_CW_LEAN_LEFT | FPS_CW_LEAN_RIGHT));
  press(1281);
  press(1280);
  EXPECT_EQ(t().controlWord & (FPS_CW_RANGE_INC | FPS_CW_RANGE_DEC), uint32_t(FPS_CW_RANGE_DEC));
  press(1280, 0);
  EXPECT_FALSE(t().controlWord & (FPS_CW_RANGE_INC | FPS_CW_RANGE_DEC));

  // Locked movement: movement keys are refused, look keys still work.
  t().stateFlags |= FPS_ST_LOCKED;
  press(2054);
  press(2058);
  EXPECT_FALSE(t().controlWord & FPS_CW_STRAFE_RIGHT);
  EXPECT_TRUE(t().controlWord & FPS_CW_LOOK_LEFT);
  // Blocked groups and suspended controls.
  t().stateFlags &= ~FPS_ST_LOCKED;
  t().controlBlocks = CB_MOVE;
  press(2054);
  EXPECT_FALSE(t().controlWord & FPS_CW_STRAFE_RIGHT);
  t().controlBlocks = 0;
  fpFPSTrooper.controlsSuspended = 1;
  press(2054);
  EXPECT_FALSE(t().controlWord & FPS_CW_STRAFE_RIGHT);
  fpFPSTrooper.controlsSuspended = 0;
  EXPECT_EQ(fpFPSControlInput(1, 9999, 0), 1);  // unknown codes are ignored
}

TEST_F(Soldier, SightFireAndDeploy) {
  t().stateFlags |= FPS_ST_LOCKED;
  press(2063);  // fpgunsight while locked: not accepted, nothing changes
  EXPECT_EQ(fpFPSLookSmoothing[0], 5.0);
  t().stateFlags &= ~FPS_ST_LOCKED;
  press(2063);
  EXPECT_TRUE(t().controlWord & FPS_CW_GUNSIGHT);
  EXPECT_DOUBLE_EQ(fpFPSLookSmoothing[0], 0.5);
  press(2063, 0);
  EXPECT_DOUBLE_EQ(fpFPSLookSmoothing[4], 40.0);

  t().controlWord |= FPS_CW_RELAXED;
  press(2064);  // the first press only raises the weapon
  EXPECT_FALSE(t().controlWord & (FPS_CW_RELAXED | FPS_CW_FIRE));
  EXPECT_EQ(t().firePressTime, 10000);
  press(2064);
  EXPECT_TRUE(t().controlWord & FPS_CW_FIRE);
  gameloopTime += 50;
  press(2064, 0);
  EXPECT_FALSE(t().controlWord & FPS_CW_FIRE);
  EXPECT_EQ(t().fireReleaseTime, 10050.0f);
  fpFPSTrooper.selectionCursor = 3;  // a fire press cancels a pending selection
  t().stateFlags |= FPS_ST_SWITCHING;
  press(2064);
  EXPECT_EQ(fpFPSTrooper.selectionCursor, fpFPSTrooper.currentSlot);
  EXPECT_FALSE(t().stateFlags & FPS_ST_SWITCHING);

  press(2062);  // a weapon with nothing to deploy: nothing
  EXPECT_FALSE(t().stateFlags & FPS_ST_DEPLOYED);
  // A machine gun on its bipod, prone, looking level: it deploys.
  static vehVehicle bodyVehicle;
  double position[3] = {0, 0, 0}, heading = 0;
  const fpFPSBody body{nullptr, position, nullptr, &heading, nullptr, nullptr, &bodyVehicle};
  fpFPSSetLocalBody(&body);
  fpFPSWeaponDataTable[THOMPSON].deployPivotBone = "bipod";
  t().stateFlags = FPS_ST_STILL | FPS_ST_PRONE;
  t().aimPitch = 26.0;  // beyond 25 degrees: refused
  press(2062);
  EXPECT_FALSE(t().stateFlags & FPS_ST_DEPLOYED);
  t().aimPitch = 24.0;
  t().controlWord |= FPS_CW_AUTORUN;
  press(2062);
  EXPECT_TRUE(t().stateFlags & FPS_ST_DEPLOYED);
  EXPECT_EQ(t().deployRequest, 1);
  EXPECT_FALSE(t().controlWord & FPS_CW_AUTORUN);
  // A static-deploy weapon refuses other accepted presses while deployed; the deploy key undeploys.
  fpFPSWeaponDataTable[THOMPSON].flags = FPS_WEAPFLAG_STATIC_DEPLOY;
  press(2065);
  EXPECT_FALSE(t().controlWord & FPS_CW_RELAXED);
  press(2062);
  EXPECT_EQ(t().undeployRequest, 1);
  // A weapon with a pivot bone deploys from the sight key.
  t().undeployRequest = 0;
  press(2063);
  EXPECT_EQ(t().undeployRequest, 1);
  EXPECT_FALSE(t().controlWord & FPS_CW_GUNSIGHT);
  fpFPSWeaponDataTable[THOMPSON].deployPivotBone = nullptr;
  fpFPSSetLocalBody(nullptr);
}

TEST_F(Soldier, KeysThatReachLaterStages) {
  press(2061);
  press(2060);
  press(2069);
  press(2070);
  press(2304 + 7);
  press(2816, 300);
  t().freeLookAllowed = 1;
  calls.infantryKeys = 1;
  press(2817, 300);  // free look active: torso axes ignored
  t().stateFlags |= FPS_ST_SWIMMING;
  press(2061);       // no reload while swimming
  t().controlBlocks = CB_SELECT;
  press(2305);
  EXPECT_EQ(fptest::calls.animations, std::vector<int>{RELOAD});  // the reload key reached the reload
  EXPECT_EQ(fptest::calls.uiSounds, 2);                           // both cursor keys moved the cursor
  EXPECT_NEAR(t().aimPitch, 300 * fpFPSTrooper.axisFactor, 1e-9);  // the vertical torso axis pitched the aim
}

TEST_F(Soldier, VoiceCommandsAndGestures) {
  press(2316);  // fpcehalt
  EXPECT_EQ(calls.chat, std::vector<int>{10102});
  EXPECT_EQ(t().emoteKind, 1);
  EXPECT_EQ(t().emoteId, 3);
  EXPECT_EQ(t().emoteDuration, 3.0f);
  EXPECT_TRUE(t().stateFlags & FPS_ST_EMOTE);
  fpFPSStartEmote("moveout", nullptr, 0);  // one at a time
  EXPECT_EQ(calls.chat.size(), 1u);
  gameloopTime += 3000;
  fpFPSEndEmote();
  EXPECT_FALSE(t().stateFlags & FPS_ST_EMOTE);
  EXPECT_EQ(t().emoteKind, 0);

  t().infantryKind = FRENCH_HC;
  fpTPSFullBodyEmoteDurations[3] = 2.0f;
  fpFPSStartEmote("SALUTE", nullptr, 0);
  EXPECT_EQ(calls.chat.back(), 10003);
  EXPECT_EQ(t().emoteId, 10);
  EXPECT_TRUE(t().stateFlags & FPS_ST_LOCKED);
  gameloopTime += 1000;
  fpFPSEndEmote();
  EXPECT_EQ(t().weaponState, LOWER);
  gameloopTime += 1000;
  fpFPSEndEmote();
  EXPECT_FALSE(t().stateFlags & (FPS_ST_LOCKED | FPS_ST_EMOTE));

  const size_t before = calls.chat.size();
  t().stateFlags = FPS_ST_FORWARD | FPS_ST_STAND;
  fpFPSStartEmote("cheer", nullptr, 0);  // gestures need a still soldier
  t().stateFlags = FPS_ST_FORWARD | FPS_ST_PRONE;
  fpFPSStartEmote("getdown", nullptr, 0);  // no signals while crawling
  t().stateFlags = FPS_ST_STILL | FPS_ST_STAND;
  fpFPSStartEmote("wave", nullptr, 0);
  fpFPSStartEmote("", nullptr, 0);
  fpFPSStartEmote(nullptr, nullptr, 0);
  press(2319);  // jump only while riding an aircraft
  fpInfantryBlock block{};
  block.flags = FPS_BLOCK_FALLING;
  fpFPSSetLocalBlock(&block);
  fpFPSStartEmote("halt", nullptr, 0);  // not while falling
  EXPECT_EQ(calls.chat.size(), before);
  fpFPSSetLocalBlock(nullptr);
  t().infantryKind = GERMAN_INFANTRY;
  t().stateFlags = FPS_ST_FORWARD | FPS_ST_STAND;
  fpFPSStartEmote("salute", nullptr, 1);  // forced: moving does not matter
  EXPECT_EQ(calls.chat.back(), 10000);
  // The jump call needs a body riding an aircraft.
  press(2319);
  EXPECT_NE(calls.chat.back(), 10105);
  fptest::carrierCategory = VEH_TYPE_AIR;
  int32_t carrier = 77;
  fpInfantryBlock rider{};
  const fpFPSBody body{nullptr, nullptr, nullptr, nullptr, &carrier, nullptr, nullptr};
  fpFPSSetLocalBody(&body);
  fpFPSSetLocalBlock(&rider);
  t().stateFlags = FPS_ST_STILL | FPS_ST_STAND | FPS_ST_RIDING;
  press(2319);
  fpFPSSetLocalBody(nullptr);
  fpFPSSetLocalBlock(nullptr);
  EXPECT_EQ(calls.chat.back(), 10105);
  t().stateFlags = FPS_ST_STILL | FPS_ST_STAND;
  press(2318);
  EXPECT_EQ(calls.steps.back(), "ammo");
}

TEST_F(Soldier, FreeLook) {
  press(1820, 500);
  EXPECT_EQ(t().lookYaw, 0.0);  // free look not allowed
  t().freeLookAllowed = 1;
  press(1820, 500);
  EXPECT_DOUBLE_EQ(t().lookYaw, 40.0);
  press(1820, 100000, 3);  // key delta: grows and is held to the limit
  EXPECT_DOUBLE_EQ(t().lookYaw, 80.0);

  press(1821, 500);
  EXPECT_DOUBLE_EQ(t().lookPitch, -30.0);
  EXPECT_EQ(t().positiveHeadPitch, 0.0);
  press(1821, -500);
  EXPECT_DOUBLE_EQ(t().lookPitch, 35.0);
  EXPECT_DOUBLE_EQ(t().positiveHeadPitch, 35.0);
  press(1821, 0);
  EXPECT_EQ(t().lookPitch, 0.0);

  t().aimPitch = 10.0;
  press(1821, 100, 3);  // +5.7 degrees
  EXPECT_NEAR(t().lookPitch, 5.7295, 1e-3);
  // The third-person model's aim pitch: the weapon's pitch against the limit on its side.
  EXPECT_NEAR(fpFPSGetThirdPersonAimPitch(), -(10.0 + 5.7295) / 70.0, 1e-4);
  press(1821, -2000, 3);  // would go below the lower limit: dropped
  EXPECT_NEAR(t().lookPitch, 5.7295, 1e-3);
  t().aimPitch = 66.0;
  press(1821, 100, 3);  // would pass the upper limit: nothing changes
  EXPECT_NEAR(t().lookPitch, 5.7295, 1e-3);
}

TEST_F(Soldier, FrameRunsOnlyWithASoldier) {
  fpFPSTrooper.active = 0;
  t().controlWord = FPS_CW_FORWARD;
  EXPECT_EQ(fpFPSFrame(), 1);
  EXPECT_EQ(t().stateFlags, FPS_ST_STILL | FPS_ST_STAND);
  fpFPSTrooper.active = 1;
  t().shakeEnd = 9000;
  EXPECT_EQ(fpFPSFrame(), 1);
  EXPECT_EQ(t().stateFlags, FPS_ST_FORWARD | FPS_ST_STAND);
  EXPECT_EQ(t().shakeEnd, 0);
  EXPECT_EQ(calls.steps.back(), "shake -1");  // the camera shake itself is reset too
}

TEST_F(Soldier, RidesGetsOffAndJumps) {
  fptest::carrierCategory = VEH_TYPE_GROUND;
  fpFPSTrooper.safeImpactSpeed = 5.0f;
  fpFPSTrooper.fullDamageSpeed = 25.0f;
  fpFPSTrooper.impactDamage = 100.0f;
  vehicle_ = vehVehicle{};
  vehicle_.id = 501;
  double position[3] = {10.0, 20.0, 0.0}, heading = 0.0;
  mlVEHICLE* ml = reinterpret_cast<mlVEHICLE*>(&modelStandIn_);
  fpInfantryBlock block{};
  const fpFPSBody body{nullptr, position, nullptr, &heading, &vehicle_.carrierId, ml, &vehicle_};
  fpFPSSetLocalBody(&body);
  fpFPSSetLocalBlock(&block);
  // A lorry with its first seat 3.1 m away: too far; at 2.9 m the soldier mounts. A part named
  // as a rider's place is no seat: only the model's seat joints are.
  mlObjectData data{};
  OBJECT root{}, seat{};
  std::snprintf(root.name, sizeof root.name, "rider1");
  for (int i = 0; i < 16; ++i) root.matrix.e[i] = seat.matrix.e[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  data.root = &root;
  vehicle_ = vehVehicle{};
  vehicle_.id = 501;
  vehmainFindVehicle(77);
  carrierVehicle.model = &data;
  carrierVehicle.velocity[0] = carrierVehicle.velocity[1] = carrierVehicle.velocity[2] = 0.0;
  carrierListed = true;
  root.matrix.e[12] = 12.9f;
  root.matrix.e[13] = 20.0f;
  EXPECT_EQ(fpFPSRideUnride(), 0);
  data.seats[0] = &seat;
  data.seatCount = 1;
  seat.matrix.e[12] = 13.1f;
  seat.matrix.e[13] = 20.0f;
  EXPECT_EQ(fpFPSRideUnride(), 0);
  seat.matrix.e[12] = 12.9f;
  EXPECT_EQ(fpFPSRideUnride(), 1);
  EXPECT_EQ(vehicle_.carrierId, 77);
  EXPECT_EQ(vehicle_.riderPosition, 0u);
  EXPECT_TRUE(t().stateFlags & FPS_ST_RIDING);
  EXPECT_EQ(t().position, FPS_POSITION_SITTING);

  // Getting off at 20 m/s hurts: x = (20 - 5) / (25 - 5); at 31 m/s the soldier stays on.
  carrierVehicle.velocity[0] = 31.0;
  carrierVehicle.prevBlendVelocity[0] = 31.0;
  EXPECT_EQ(fpFPSRideUnride(), 1);
  EXPECT_EQ(vehicle_.carrierId, 77);
  carrierVehicle.velocity[0] = carrierVehicle.prevBlendVelocity[0] = 20.0;
  calls.steps.clear();
  EXPECT_EQ(fpFPSRideUnride(), 1);
  EXPECT_EQ(vehicle_.carrierId, 0);
  EXPECT_EQ(calls.steps, std::vector<std::string>{"hit 4 56"});
  EXPECT_FALSE(t().stateFlags & FPS_ST_RIDING);

  // Equal safe and full-harm speeds do not divide by zero: the harm is the full one.
  fpFPSTrooper.fullDamageSpeed = 5.0f;
  vehicle_.carrierId = 77;
  vehicle_.riderPosition = 0;
  calls.steps.clear();
  EXPECT_EQ(fpFPSRideUnride(), 1);
  EXPECT_EQ(calls.steps, std::vector<std::string>{"hit 4 100"});

  // Jumping from an aircraft banked 35 degrees is refused; at 25 degrees the parachutist falls,
  // heading opposite to the aircraft.
  fptest::carrierCategory = VEH_TYPE_AIR;
  fpFPSTrooper.paraTrooper = fpFPSTrooper.hasParachute = 1;
  vehicle_.carrierId = 77;
  vehicle_.riderPosition = 0;
  carrierVehicle.velocity[0] = 60.0;
  carrierVehicle.targetAttitude[0] = 35.0 * 3.14159265 / 180.0;
  carrierVehicle.targetAttitude[2] = 1.0;
  EXPECT_EQ(fpFPSRideUnride(), 0);
  carrierVehicle.targetAttitude[0] = 25.0 * 3.14159265 / 180.0;
  EXPECT_EQ(fpFPSRideUnride(), 1);
  EXPECT_EQ(fpFPSTrooper.freeFall, 1u);
  EXPECT_EQ(vehicle_.carrierId, 0);
  EXPECT_NEAR(heading, 3.1415927 - 1.0, 1e-6);

  // Without a parachute a moving aircraft keeps its rider, unless it is crashing and throws its
  // riders off.
  fpFPSTrooper.paraTrooper = fpFPSTrooper.hasParachute = fpFPSTrooper.freeFall = 0;
  fpFPSTrooper.safeImpactSpeed = 100.0f;
  carrierVehicle.targetAttitude[0] = 0.0;
  vehicle_.carrierId = 77;
  vehicle_.riderPosition = 0;
  calls.chat.clear();
  EXPECT_EQ(fpFPSRideUnride(), 0);
  EXPECT_EQ(calls.chat.size(), 1u);
  EXPECT_EQ(vehicle_.carrierId, 77);
  carrierVehicle.anim.crashEjectRiders = 1;
  EXPECT_EQ(fpFPSRideUnride(), 1);
  EXPECT_EQ(vehicle_.carrierId, 0);
  carrierVehicle.anim.crashEjectRiders = 0;

  carrierListed = false;
  fptest::carrierCategory = 0;
  carrierVehicle.model = nullptr;
  fpFPSTrooper.paraTrooper = fpFPSTrooper.hasParachute = fpFPSTrooper.freeFall = 0;
  fpFPSSetLocalBody(nullptr);
  fpFPSSetLocalBlock(nullptr);
}

TEST_F(Soldier, ARiderKeepsHisHeadingOnATurningCarrier) {
  // The carrier's heading is a compass bearing (as sent); the soldier's body heading turns the
  // other way, his bearing pi - heading. A carrier turning a quarter right (its bearing grows)
  // turns its rider a quarter right too: his bearing grows by as much, his body heading shrinks.
  const double kHalfTurn = 3.14159265358979323846, quarter = kHalfTurn / 2;
  const struct {
    double body;     // the rider's body heading
    double carrier;  // the carrier's bearing before its turn
  } cases[] = {{0.25, 1.0}, {3.0, 3.0}, {-3.0, 2.5}, {0.0, -3.1}};
  for (const auto& c : cases) {
    static mlVEHICLE model{};
    model.attitude.a2 = c.body;
    vehicle_ = vehVehicle{};
    vehicle_.ml = &model;
    vehVehicle carrier{};
    for (int i = 0; i < 16; ++i) carrier.orientation[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    carrier.attitude[2] = c.carrier;
    const fpFPSBody body{nullptr, nullptr, nullptr, nullptr, &vehicle_.carrierId, &model, &vehicle_};
    fpFPSSetLocalBody(&body);
    fpFPSCarrierOffset(&carrier, &vehicle_);
    // The heading travels in a signed byte: it stays within a half turn either way.
    EXPECT_LE(std::fabs(vehicle_.riderHeading), kHalfTurn + 1e-9) << c.body << " " << c.carrier;
    carrier.attitude[2] = c.carrier + quarter;
    fpFPSPlaceOnCarrier(&carrier, &vehicle_);
    EXPECT_NEAR(std::remainder(model.attitude.a2 - (c.body - quarter), 2 * kHalfTurn), 0.0, 1e-6) << c.body << " " << c.carrier;
    // Another player's rider on it, his heading received negated, faces the same bearing: the
    // bearing the rider had (pi - body heading) turned a quarter right.
    vehVehicle remoteRider{};
    remoteRider.riderHeading = -vehicle_.riderHeading;
    fpFPSPlaceOnCarrier(&carrier, &remoteRider);
    EXPECT_NEAR(std::remainder(remoteRider.targetAttitude[2] - (kHalfTurn - c.body + quarter), 2 * kHalfTurn), 0.0, 1e-6)
        << c.body << " " << c.carrier;
    fpFPSSetLocalBody(nullptr);
  }
}

}  // namespace
