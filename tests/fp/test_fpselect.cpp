// First-person weapon animation and weapon selection: the animation player's timings, the state
// adjustment, slot selection rules, the cursor, switches and the step after a shot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/comm.h"
#include "fp/fp.h"
#include "fpstubs.h"
#include "gr2/gr2layer.h"
#include "lua/uihooks.h"
#include "trn/trn.h"

// ---- the animated-model layer and later stages, recorded ------------------------------------------

namespace {
struct ControlRecord {
  const gr2Model* model;
  std::string name;
  int loops = -1;
  float easeIn = -1, easeOut = -1, speed = -1;
  bool released = false;
};
std::deque<ControlRecord> controls;
std::map<std::string, int> animations;
struct Attachment {
  const gr2Model* parent = nullptr;
  std::string bone, parentBone;
};
std::map<const gr2Model*, Attachment> attachments;
std::map<std::string, int> meshes;
ControlRecord& record(gr2Control* c) { return *reinterpret_cast<ControlRecord*>(c); }
}  // namespace

gr2Animation* gr2LoadAnimation(const char* name, int) {
  auto it = animations.emplace(name, 0).first;
  return reinterpret_cast<gr2Animation*>(const_cast<char*>(it->first.c_str()));
}
gr2Control* gr2PlayAnimation(gr2Model* model, gr2Animation* animation) {
  if (!model || !animation) return nullptr;
  controls.push_back(ControlRecord{model, reinterpret_cast<const char*>(animation)});
  return reinterpret_cast<gr2Control*>(&controls.back());
}
void gr2FreeAnimation(gr2Animation*) {}  // the names stay in the map
void gr2ReleaseControl(gr2Control* c) { record(c).released = true; }
void gr2ControlSetLoopCount(gr2Control* c, int count) { record(c).loops = count; }
void gr2ControlSetEaseInDuration(gr2Control* c, float s) { record(c).easeIn = s; }
void gr2ControlSetEaseOutDuration(gr2Control* c, float s) { record(c).easeOut = s; }
void gr2ControlSetSpeed(gr2Control* c, float speed) { record(c).speed = speed; }
int gr2AttachModel(gr2Model* model, const char* bone, gr2Model* parent, const char* parentBone) {
  if (!model) return 0;
  attachments[model] = Attachment{parent, bone ? bone : "", parentBone ? parentBone : ""};
  return 1;
}
void gr2ClearModelAttachment(gr2Model* model) { attachments.erase(model); }
void gr2SetMeshVisible(gr2Model*, const char* mesh, int visible) { meshes[mesh] = visible; }
int uiPlaySound(const char*, unsigned, float) { return ++fptest::calls.uiSounds; }
// The capture view and the world connection, recorded.
int captureViewStandIn = 0;
void* fpCaptureViewOpen() { return &captureViewStandIn; }
bool fpCaptureViewRun(void*, const char* script) {
  fptest::calls.steps.push_back(script);
  return true;
}
void fpCaptureViewClose(void*) { fptest::calls.steps.push_back("close capture"); }
namespace fptest {
int popupMode = -1, popupOption = -1;
StratDB::StratObject* strategicObject = nullptr;
}
void popupSetMode(int value) { fptest::popupMode = value; }
void popupSetOption(int value) { fptest::popupOption = value; }
// The popups' capture target name, kept as they keep it (a null name changes nothing).
namespace {
std::string gCaptureTarget;
}
int popupSetCaptureTarget(const char* name) {
  if (!name) return 0;
  gCaptureTarget = name;
  return 1;
}
const char* popupGetCaptureTarget() { return gCaptureTarget.c_str(); }
StratDB::StratObject* StratDB::Find(const sdm_lookup_id* id) {
  StratDB::StratObject* o = fptest::strategicObject;
  return o && id && std::memcmp(&o->fullId, id, sizeof *id) == 0 ? o : nullptr;
}
// The persona's sights: the programs loaded and the overlays drawn are recorded; the lighting
// switch is kept.
int persSightsReset(const char* gunsight, float) {
  fptest::calls.steps.push_back("sights reset");
  fptest::calls.steps.push_back(std::string("gun sight ") + (gunsight ? gunsight : ""));
  return 1;
}
int persSightLoadInstrument(const char* fileName) {
  fptest::calls.steps.push_back(std::string("instrument ") + (fileName ? fileName : ""));
  return 1;
}
void persSightDrawScopeOverlay(int kind) { fptest::calls.steps.push_back("scope overlay " + std::to_string(kind)); }
void persSightDrawBinoculars() { fptest::calls.steps.push_back("binoculars"); }
namespace {
uint32_t gLighting = 1;
}
uint32_t piGetRenderState(uint32_t) { return gLighting; }
int piSetRenderState(uint32_t, uint32_t value) {
  gLighting = value;
  return 1;
}
void fpCaptureSendStart(const FULL_OBJ_ID&) { fptest::calls.steps.push_back("capture start"); }
void fpCaptureSendReport(const FULL_OBJ_ID&, uint32_t value) {
  fptest::calls.steps.push_back("capture report " + std::to_string(value));
}
// The eject point of the weapon model; casings are recorded.
int gr2GetBonePosition(gr2Model*, const char* bone, float out[16]) {
  for (int i = 0; i < 16; ++i) out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  return std::string(bone) == "ejectpoint";
}
// The deploy pivot of the weapon model, as if the model were unplaced: at (1, 2, 3).
int gr2GetBonePositionUnplaced(gr2Model*, const char* bone, float out[16]) {
  for (int i = 0; i < 16; ++i) out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  out[12] = 1, out[13] = 2, out[14] = 3;
  return std::string(bone) == "pivot";
}
// No effect object is free: a casing is recorded and goes nowhere.
int fxObjAlloc() {
  fptest::calls.steps.push_back("eject 1");
  return -1;
}

namespace {

int modelStandIns[5];
gr2Model* fakeModel(int i) { return reinterpret_cast<gr2Model*>(&modelStandIns[i]); }

// The Body soldier with first-person models in place and the state names "<state>" for the
// rifle's arms, weapon and clip models.
class Select : public fptest::Body {
 public:
  void SetUp() override {
    fptest::Body::SetUp();
    controls.clear();
    attachments.clear();
    meshes.clear();
    fpFPSCurrentModels = fpFPSModelSet{fakeModel(0), fakeModel(1), fakeModel(2), {fakeModel(3), fakeModel(4)}, {0, 0}};
    fpFPSSetupAnimNames();
    for (int w : {KAR98K, LUGER}) {
      for (int s = 0; s < NUM_WEAP_STATES; ++s) {
        fpFPSArmsAnimNames[w][s] = stateNames[s];
        fpFPSWeaponAnimNames[w][s] = "";
        fpFPSClipAnimNames[w][s] = "";
      }
      fpFPSClipPoseNames[w] = "clip pose";
      fpFPSWeaponPoseNames[w] = "weapon pose";
      fpFPSEmptyPoseNames[w] = "empty pose";
    }
    data(KAR98K).clipBullets = 10;
  }
  // The last control started on a model.
  static const ControlRecord* on(int model) {
    for (auto it = controls.rbegin(); it != controls.rend(); ++it)
      if (it->model == fakeModel(model)) return &*it;
    return nullptr;
  }
  static const char* const stateNames[NUM_WEAP_STATES];
};
const char* const Select::stateNames[NUM_WEAP_STATES] = {
    "RELOAD", "STAND_FIRE", "CROUCH_FIRE", "AIM_FIRE", "RECYCLE", "LOWER", "RAISE", "IDLE", "KNEEL",
    "AIM", "TROT", "CREEP", "CRAWL", "SPRINT", "PRONE", "PRONE_FIRE", "SIT", "RELOAD2", "RELOAD3",
    "THROW", "DEPLOYED", "DEPLOYING", "UNDEPLOYING", "DEPLOYED_FIRE", "DEPLOYED_RELOAD", "DEPLOYED_KNEEL",
    "AIM_SMG"};

// ---- the animation player ---------------------------------------------------------------------------

TEST_F(Select, PlayerTimingsByWeaponKindAndState) {
  struct Case {
    int kind, state;
    uint32_t flags;
    float easeOut, easeIn;
    int loops;
    float speed;
  } cases[] = {
      {FPS_WEAPONTYPE_RIFLE, LOWER, FPS_ST_SWITCHING, 0.1f, 0.3f, 0, 1.0f},
      {FPS_WEAPONTYPE_RIFLE, LOWER, 0, 0.3f, 0.3f, 0, 1.0f},
      {FPS_WEAPONTYPE_RIFLE, RELOAD, 0, 0.3f, 0.3f, 1, 1.0f},
      {FPS_WEAPONTYPE_SATCHEL, RELOAD, 0, 0.0f, 1.0f, 0, 1.0f},
      {FPS_WEAPONTYPE_GRENADE, RELOAD, 0, 0.3f, 0.2f, 0, 1.0f},
      {FPS_WEAPONTYPE_GRENADE, THROW, 0, 0.3f, 0.2f, 1, 1.0f},
      {FPS_WEAPONTYPE_REVOLVER, RELOAD3, 0, 0.3f, 0.0f, 1, 1.0f},
      {FPS_WEAPONTYPE_LMG, SPRINT, 0, 0.3f, 0.2f, 0, 0.8f},
      {FPS_WEAPONTYPE_KNIFE, SPRINT, 0, 0.3f, 0.2f, 0, 0.7f},
      {FPS_WEAPONTYPE_LTMORTAR, SPRINT, 0, 0.3f, 0.2f, 0, 0.005f},
      {FPS_WEAPONTYPE_RIFLE, SPRINT, 0, 0.3f, 0.2f, 0, 1.0f},
      {FPS_WEAPONTYPE_RIFLE, IDLE, 0, 0.3f, 0.2f, 0, 1.0f},
      {FPS_WEAPONTYPE_SMG, AIM_FIRE, 0, 0.2f, 0.0f, 0, 1.0f},
      {FPS_WEAPONTYPE_RIFLE, STAND_FIRE, 0, 0.2f, 0.0f, 1, 1.0f},
      {FPS_WEAPONTYPE_REVOLVER, PRONE_FIRE, 0, 0.01f, 0.1f, 1, 1.0f},
      {FPS_WEAPONTYPE_ATR, DEPLOYED_FIRE, 0, 0.3f, 0.2f, 1, 1.0f},
  };
  for (const Case& c : cases) {
    SetUp();
    data(KAR98K).weaponType = c.kind;
    fpFPSLocalTrooper.stateFlags |= c.flags;
    EXPECT_EQ(fpFPSPlayWeaponAnimation(KAR98K, c.state, -1.0f, -1.0f), 1);
    const ControlRecord* arms = on(0);
    ASSERT_NE(arms, nullptr) << c.kind << "/" << c.state;
    EXPECT_EQ(arms->name, stateNames[c.state]);
    EXPECT_FLOAT_EQ(arms->easeOut, c.easeOut) << c.kind << "/" << c.state;
    EXPECT_FLOAT_EQ(arms->easeIn, c.easeIn > 0 ? c.easeIn : -1.0f) << c.kind << "/" << c.state;  // set only when > 0
    EXPECT_EQ(arms->loops, c.loops) << c.kind << "/" << c.state;
    EXPECT_FLOAT_EQ(arms->speed, c.speed) << c.kind << "/" << c.state;
  }
  // The speed factor returns to 1 at the next play.
  fpFPSPlayWeaponAnimation(KAR98K, IDLE, -1.0f, -1.0f);
  EXPECT_FLOAT_EQ(fpFPSAnimationSpeed(), 1.0f);
}

TEST_F(Select, PlayerArgumentsAndModels) {
  fpFPSPlayWeaponAnimation(KAR98K, RELOAD, 0.5f, -1.0f);
  EXPECT_FLOAT_EQ(on(0)->easeIn, 0.5f);
  EXPECT_FLOAT_EQ(on(0)->easeOut, 0.3f);
  EXPECT_EQ(on(1)->name, "weapon pose");  // no weapon animation, a clip in the weapon
  EXPECT_EQ(on(2)->name, "clip pose");
  EXPECT_EQ(on(3), nullptr);

  // Every play frees the four controls of the one before.
  const size_t before = controls.size();
  data(KAR98K).clipBullets = 0;
  fpFPSPlayWeaponAnimation(KAR98K, IDLE, -1.0f, 0.0f);
  for (size_t i = 0; i < before; ++i) EXPECT_TRUE(controls[i].released) << i;
  EXPECT_EQ(on(1)->name, "empty pose");
  EXPECT_FLOAT_EQ(on(1)->easeOut, 0.0f);

  // A machine gun deploys its weapon and arms faster; the cup plays the weapon's own animation.
  data(KAR98K).weaponType = FPS_WEAPONTYPE_LMG;
  fpFPSWeaponAnimNames[KAR98K][DEPLOYING] = "bipod";
  fpFPSPlayWeaponAnimation(KAR98K, DEPLOYING, -1.0f, -1.0f);
  EXPECT_FLOAT_EQ(on(0)->speed, 1.75f);
  EXPECT_EQ(on(1)->name, "bipod");
  EXPECT_FLOAT_EQ(on(1)->speed, 1.75f);
  EXPECT_EQ(on(3)->name, "bipod");
  EXPECT_FLOAT_EQ(on(2)->speed, 1.0f);

  // States and weapons outside the tables play nothing.
  const size_t played = controls.size();
  EXPECT_EQ(fpFPSPlayWeaponAnimation(KAR98K, NUM_WEAP_STATES, -1.0f, -1.0f), 1);
  EXPECT_EQ(fpFPSPlayWeaponAnimation(-4, IDLE, -1.0f, -1.0f), 1);
  EXPECT_EQ(controls.size(), played);
}

TEST_F(Select, ThrowsWindUpAndLetGo) {
  data(KAR98K).weaponType = FPS_WEAPONTYPE_GRENADE;
  fpFPSPlayWeaponAnimation(KAR98K, STAND_FIRE, -1.0f, -1.0f);
  EXPECT_TRUE(fpFPSLocalTrooper.stateFlags & FPS_ST_WINDUP);
  EXPECT_DOUBLE_EQ(fpFPSLocalTrooper.throwStart, 100.0);
  fpFPSPlayWeaponAnimation(KAR98K, STAND_FIRE, -1.0f, -1.0f);
  EXPECT_DOUBLE_EQ(fpFPSLocalTrooper.throwStart, 0.0);

  // A knife swing is one of three.
  data(KAR98K).weaponType = FPS_WEAPONTYPE_KNIFE;
  std::set<std::string> swings;
  for (int i = 0; i < 40; ++i) {
    fpFPSPlayWeaponAnimation(KAR98K, AIM_FIRE, -1.0f, -1.0f);
    swings.insert(on(0)->name);
  }
  EXPECT_EQ(swings, (std::set<std::string>{"AIM_FIRE", "CROUCH_FIRE", "PRONE_FIRE"}));

  // The mortar shows the round of its selected slot.
  SetUp();
  data(KAR98K).weaponType = FPS_WEAPONTYPE_LTMORTAR;
  station(0).currentSlot = 1;
  fpFPSPlayWeaponAnimation(KAR98K, DEPLOYED_FIRE, -1.0f, -1.0f);
  EXPECT_EQ(meshes["lmortar_smk"], 1);
  EXPECT_EQ(meshes["lmortar_he"], 0);
  EXPECT_TRUE(fpFPSLocalTrooper.stateFlags & FPS_ST_WINDUP);
}

// ---- state adjustment ----------------------------------------------------------------------------------

TEST_F(Select, StateAdjustment) {
  struct Case {
    int kind;
    const char* pivot;
    uint32_t flags;
    int in, out;
  } cases[] = {
      {FPS_WEAPONTYPE_RIFLE, "", FPS_ST_RIDING, TROT, SIT},
      {FPS_WEAPONTYPE_RIFLE, "", FPS_ST_RIDING | FPS_ST_RELOADING, RELOAD, RELOAD},
      {FPS_WEAPONTYPE_SMG, "", FPS_ST_STILL | FPS_ST_STAND, AIM, AIM_SMG},
      {FPS_WEAPONTYPE_SMG, "", FPS_ST_FORWARD | FPS_ST_STAND, AIM, AIM},
      {FPS_WEAPONTYPE_SMG, "", FPS_ST_FORWARD | FPS_ST_CROUCH, AIM, AIM_SMG},
      {FPS_WEAPONTYPE_LMG, "pivot", FPS_ST_DEPLOYED, RELOAD, DEPLOYED_RELOAD},
      {FPS_WEAPONTYPE_LMG, "pivot", FPS_ST_DEPLOYED, PRONE_FIRE, DEPLOYED_FIRE},
      {FPS_WEAPONTYPE_LMG, "pivot", FPS_ST_DEPLOYED, RECYCLE, RECYCLE},
      {FPS_WEAPONTYPE_LMG, "pivot", FPS_ST_DEPLOYED, UNDEPLOYING, UNDEPLOYING},
      {FPS_WEAPONTYPE_LMG, "pivot", FPS_ST_DEPLOYED, THROW, IDLE},
      {FPS_WEAPONTYPE_LMG, "pivot", FPS_ST_DEPLOYED, AIM_SMG, IDLE},
      {FPS_WEAPONTYPE_LMG, "pivot", FPS_ST_DEPLOYED, TROT, DEPLOYED},
      {FPS_WEAPONTYPE_LMG, "pivot", 0, TROT, TROT},
      {FPS_WEAPONTYPE_AUTO_PISTOL, "", FPS_ST_PRONE, AIM, PRONE},
      {FPS_WEAPONTYPE_REVOLVER, "", FPS_ST_PRONE, AIM_FIRE, PRONE_FIRE},
      {FPS_WEAPONTYPE_REVOLVER, "", FPS_ST_STAND, AIM_FIRE, AIM_FIRE},
      {FPS_WEAPONTYPE_SATCHEL, "", 0, SPRINT, SPRINT},
      {FPS_WEAPONTYPE_SATCHEL, "", 0, CROUCH_FIRE, STAND_FIRE},
      {FPS_WEAPONTYPE_SATCHEL, "", 0, AIM, IDLE},
      {FPS_WEAPONTYPE_SATCHEL, "", 0, THROW, IDLE},
      {FPS_WEAPONTYPE_GRENADE, "", 0, THROW, THROW},
      {FPS_WEAPONTYPE_KNIFE, "", 0, AIM_FIRE, STAND_FIRE},
      {FPS_WEAPONTYPE_GRENADE, "", 0, -5, IDLE},
  };
  for (const Case& c : cases) {
    SetUp();
    data(KAR98K).weaponType = c.kind;
    data(KAR98K).deployPivotBone = c.pivot;
    fpFPSLocalTrooper.stateFlags = c.flags;
    int s = c.in;
    fpFPSAdjustWeaponState(&s);
    EXPECT_EQ(s, c.out) << c.kind << " " << c.in;
  }
  EXPECT_EQ(fpFPSAdjustWeaponState(nullptr), 1);
}

// Deployed, the weapon's pivot bone is read in the weapon model's own frame, whatever places the
// model: it becomes the deploy pivot (raised by the eye's offset) and the rest is found.
TEST_F(Select, TheDeploySettleReadsThePivotUnplaced) {
  data(KAR98K).deployPivotBone = "pivot";
  fpFPSLocalTrooper.weaponState = DEPLOYED;
  fpFPSLocalTrooper.stateFlags = FPS_ST_DEPLOYED;
  fpFPSSettleDeploy();
  float pivot[3];
  fpFPSGetDeployPivot(pivot);
  EXPECT_FLOAT_EQ(pivot[0], 1);
  EXPECT_FLOAT_EQ(pivot[1], 2);
  EXPECT_FLOAT_EQ(pivot[2], 3 + fpFPSLocalTrooper.eyeHeightOffset);
  EXPECT_TRUE(fpFPSLocalTrooper.stateFlags & FPS_ST_REST_FOUND);
  data(KAR98K).deployPivotBone = "";
}

TEST_F(Select, RifleCupGoesOnAndComesOff) {
  data(KAR98K).auxGranted = 1;
  data(KAR98K).auxAltRGCupConnectTime = 0.5f;
  data(KAR98K).auxAltRGCupDisconnectTime = 0.4f;
  data(KAR98K).auxRGCupConnect = "cup";
  data(KAR98K).auxRGCupConnectToAlt = "muzzle";
  fpFPSCupStateStart = 99.6f;
  int s = DEPLOYING;
  fpFPSAdjustWeaponState(&s);  // 0.4 s in: shown, not yet on
  EXPECT_EQ(fpFPSCurrentModels.auxShown[0], 1);
  EXPECT_EQ(data(KAR98K).auxFitted, 0);
  gameloopTime += 200;
  fpFPSAdjustWeaponState(&s);
  EXPECT_EQ(data(KAR98K).auxFitted, 1);
  EXPECT_EQ(station(0).currentSlot, 1);
  EXPECT_EQ(attachments[fakeModel(3)].parent, fakeModel(1));
  EXPECT_EQ(attachments[fakeModel(3)].parentBone, "muzzle");

  // With the cup on, kneeling shows the cup's stance when the weapon has firing rules.
  data(KAR98K).rgFiringRules = 1;
  fpFPSLocalTrooper.stateFlags = FPS_ST_DEPLOYED | FPS_ST_FIRE | FPS_ST_CROUCH;
  s = STAND_FIRE;
  fpFPSAdjustWeaponState(&s);
  EXPECT_EQ(s, DEPLOYED_FIRE);

  // A grenade was fired from it: taking it off needs a recycle.
  fpFPSLocalTrooper.grenadeFiredOnCup = 1;
  fpFPSCupStateStart = float(gameloopTime) / 1000.0f;
  s = UNDEPLOYING;
  gameloopTime += 300;
  fpFPSAdjustWeaponState(&s);
  EXPECT_EQ(data(KAR98K).auxFitted, 1);
  gameloopTime += 100;
  fpFPSAdjustWeaponState(&s);
  EXPECT_EQ(data(KAR98K).auxFitted, 0);
  EXPECT_EQ(station(0).currentSlot, 0);
  EXPECT_EQ(attachments.count(fakeModel(3)), 0u);
  EXPECT_TRUE(fpFPSLocalTrooper.stateFlags & FPS_ST_RECYCLE);
}

// ---- selection -------------------------------------------------------------------------------------------

TEST_F(Select, SlotRules) {
  EXPECT_EQ(fpFPSCanSelectSlot(1), 1);
  struct Case {
    const char* what;
    int slot;
    void (*apply)(Select&);
  } refusals[] = {
      {"current slot", 0, [](Select&) {}},
      {"empty loadout slot", 2, [](Select&) {}},
      {"outside the slots", 10, [](Select&) {}},
      {"negative slot", -1, [](Select&) {}},
      {"dead", 1, [](Select&) { fpFPSLocalTrooper.stateFlags |= FPS_ST_DEAD; }},
      {"firing", 1, [](Select&) { fpFPSLocalTrooper.weaponState = AIM_FIRE; }},
      {"lowering", 1, [](Select&) { fpFPSLocalTrooper.weaponState = LOWER; }},
      {"wound up", 1, [](Select&) { fpFPSLocalTrooper.stateFlags |= FPS_ST_WINDUP; }},
      {"map", 1, [](Select&) { fpFPSTrooper.slotWeapons[1] = MAP; }},
      {"dry", 1, [](Select& s) { s.station(1).roundsLoaded[0] = 0; }},
      {"above 6", 7, [](Select& s) { fpFPSTrooper.slotWeapons[7] = LUGER; s.station(7) = s.station(1); }},
  };
  for (const Case& c : refusals) {
    SetUp();
    c.apply(*this);
    EXPECT_EQ(fpFPSCanSelectSlot(c.slot), 0) << c.what;
  }
  // Lowering while relaxed is fine.
  SetUp();
  fpFPSLocalTrooper.weaponState = LOWER;
  fpFPSLocalTrooper.stateFlags |= FPS_ST_RELAXED;
  EXPECT_EQ(fpFPSCanSelectSlot(1), 1);

  // A grenade on the cup: the head shakes.
  SetUp();
  data(KAR98K).auxAltConnect = 1;
  EXPECT_EQ(fpFPSCanSelectSlot(1), 0);
  EXPECT_EQ(fptest::calls.headShakes, 1);

  // Binoculars: granted and standing still only, never riding.
  SetUp();
  EXPECT_EQ(fpFPSCanSelectSlot(9), 0);
  fpFPSTrooper.binocularsGranted = 1;
  EXPECT_EQ(fpFPSCanSelectSlot(9), 1);
  fpFPSLocalTrooper.forwardSpeed = 2.0f;
  EXPECT_EQ(fpFPSCanSelectSlot(9), 0);
  fpFPSLocalTrooper.forwardSpeed = 0.0f;
  fpFPSLocalTrooper.stateFlags |= FPS_ST_RIDING;
  EXPECT_EQ(fpFPSCanSelectSlot(9), 0);

  // Without a body any loaded slot may be chosen.
  SetUp();
  station(1).roundsLoaded[0] = 0;
  fpFPSSetLocalBody(nullptr);
  EXPECT_EQ(fpFPSCanSelectSlot(1), 1);
}

TEST_F(Select, CursorSkipsSlotEight) {
  fpFPSTrooper.slotWeapons[8] = MAP;
  fpFPSTrooper.binocularsGranted = 1;
  fpFPSTrooper.selectionCursor = 7;
  fpFPSSelectNextWeapon();
  EXPECT_EQ(fpFPSTrooper.selectionCursor, 9);
  EXPECT_DOUBLE_EQ(fpFPSTrooper.selectionTime, 100.0);
  fpFPSSelectNextWeapon();  // wraps: slot 0 is current
  EXPECT_EQ(fpFPSTrooper.selectionCursor, 0);
  fpFPSSelectPreviousWeapon();  // 9
  fpFPSSelectPreviousWeapon();  // 8 skipped, 7..4 and 2 hold nothing, 3 holds the pistol
  EXPECT_EQ(fpFPSTrooper.selectionCursor, 3);
  EXPECT_EQ(fptest::calls.uiSounds, 4);

  // Walking, the binoculars are passed over; a cursor outside the slots starts from the current one.
  fpFPSLocalTrooper.lateralSpeed = 1.0f;
  fpFPSTrooper.selectionCursor = 7;
  fpFPSSelectNextWeapon();
  EXPECT_EQ(fpFPSTrooper.selectionCursor, 0);
  fpFPSTrooper.selectionCursor = 44;
  fpFPSSelectNextWeapon();
  EXPECT_EQ(fpFPSTrooper.selectionCursor, 1);
  fpFPSCycleWeapon(0);
  EXPECT_EQ(fpFPSTrooper.selectionCursor, 1);
}

TEST_F(Select, SwitchLowersTheWeapon) {
  fpFPSLocalTrooper.stateFlags |= FPS_ST_RELAXED;
  data(KAR98K).sniperGunSight = "scope.gs";
  fpFPSSelectSlot(1, 0);
  EXPECT_EQ(fpFPSLocalTrooper.weaponState, LOWER);
  EXPECT_TRUE(fpFPSLocalTrooper.stateFlags & FPS_ST_SWITCHING);
  EXPECT_FALSE(fpFPSLocalTrooper.stateFlags & FPS_ST_RELAXED);
  EXPECT_EQ(fpFPSTrooper.switchTarget, 1);
  EXPECT_EQ(fpFPSTrooper.selectionCursor, 1);
  EXPECT_EQ(fpFPSTrooper.pendingSlot, -1);
  EXPECT_EQ(on(0)->name, "LOWER");
  EXPECT_DOUBLE_EQ(fpFPSLowerStartTime, 100.0);
  EXPECT_EQ(data(KAR98K).sightFlags & 0x1, 1u);  // the lowered weapon's scope bit is set up
  // and its scope's reticle replaces what the persona's gun sight held.
  // (the binoculars' program is loaded again beside it).
  const std::vector<std::string>& steps = fptest::calls.steps;
  ASSERT_GE(steps.size(), 3u);
  EXPECT_EQ(steps[steps.size() - 3], "sights reset");
  EXPECT_EQ(steps[steps.size() - 2], "gun sight vehicles\\ground\\groundman\\8x30binoc.gs");
  EXPECT_EQ(steps.back(), "instrument scope.gs");

  // A loaded slot refused while reloading becomes pending; a dry one is forgotten.
  SetUp();
  fpFPSLocalTrooper.weaponState = RELOAD;
  fpFPSSelectSlot(1, 0);
  EXPECT_EQ(fpFPSTrooper.pendingSlot, 1);
  EXPECT_EQ(fpFPSLocalTrooper.weaponState, RELOAD);
  fpFPSTrooper.pendingSlot = -1;
  station(3).roundsLoaded[0] = 0;
  fpFPSSelectSlot(3, 0);
  EXPECT_EQ(fpFPSTrooper.pendingSlot, -1);
  fpFPSSelectSlot(12, 1);
  fpFPSSelectSlot(-2, 1);
  EXPECT_EQ(fpFPSLocalTrooper.weaponState, RELOAD);

  // Deployed with a machine gun: only the binoculars, unless the switch is forced.
  SetUp();
  data(KAR98K).deployPivotBone = "pivot";
  fpFPSLocalTrooper.stateFlags |= FPS_ST_DEPLOYED;
  fpFPSSelectSlot(1, 0);
  EXPECT_NE(fpFPSLocalTrooper.weaponState, LOWER);
  fpFPSSelectSlot(1, 1);
  EXPECT_NE(fpFPSLocalTrooper.weaponState, LOWER);  // the slot rules still hold: the gun is first
  fpFPSTrooper.binocularsGranted = 1;
  fpFPSSelectSlot(9, 0);
  EXPECT_EQ(fpFPSLocalTrooper.weaponState, LOWER);
  EXPECT_TRUE(fpFPSLocalTrooper.stateFlags & FPS_ST_DEPLOYED);
  EXPECT_EQ(fpFPSTrooper.switchTarget, 9);
}

TEST_F(Select, MortarSlotKeysPickTheRound) {
  fpFPSTrooper.slotWeapons[2] = LTMORTAR_UK;
  fpFPSResetWeaponData(&data(LTMORTAR_UK));
  data(LTMORTAR_UK).weaponType = FPS_WEAPONTYPE_LTMORTAR;
  station(0).roundsLoaded[2] = 5;
  // Slot 0's weapon has sight ranges (from 100 m) and a physics model: its sight is cut for the
  // round now chosen (ammunition slot 2), 1 mrad a 100 m in the tables here.
  withPhysicsModel();
  data(KAR98K).numConvDists = 4;
  data(KAR98K).startConvDists = 100;
  data(KAR98K).incConvDists = 100;
  data(KAR98K).sightElevation = 7.0f;  // stale
  static weapAmmoType round{};
  std::snprintf(round.name, sizeof round.name, "%s", "ball");
  types[0].AmmoTypes[2] = &round;
  fpFPSSelectSlot(2, 0);
  EXPECT_EQ(station(0).currentSlot, 2);
  EXPECT_EQ(data(KAR98K).clipBullets, 5);
  EXPECT_NEAR(data(KAR98K).sightElevation, 0.001f * 57.29578f, 1e-6f);  // the sight of slot 0 is set for the round
  EXPECT_NE(fpFPSLocalTrooper.weaponState, LOWER);  // slot 0 is the current one: no switch
}

TEST_F(Select, TheSightRangeStepsLiftTheSight) {
  withPhysicsModel();
  fpFPSWeaponData& w = data(KAR98K);
  w.numConvDists = 3;
  w.startConvDists = 100;
  w.incConvDists = 200;
  static weapAmmoType round{};
  std::snprintf(round.name, sizeof round.name, "%s", "ball");
  types[0].AmmoTypes[0] = &round;
  const struct {
    int up;
    float range;
  } steps[] = {{1, 300}, {1, 500}, {1, 100}, {0, 500}, {0, 300}};  // wrapping at both ends
  for (const auto& c : steps) {
    gameloopTime += 1000;
    fpFPSStepSightRange(c.up);
    EXPECT_NEAR(w.sightElevation, c.range / 100.0f * 0.001f * 57.29578f, 1e-5f) << c.range;
  }
  // A round the tables do not know, or a soldier without a physics model: the sight's zero.
  std::snprintf(round.name, sizeof round.name, "%s", "nosuchround");
  fpFPSUpdateSightElevation(-1);
  EXPECT_EQ(w.sightElevation, 0.0f);
  std::snprintf(round.name, sizeof round.name, "%s", "ball");
  fpFPSUpdateSightElevation(0);
  EXPECT_GT(w.sightElevation, 0.0f);
  const fpFPSBody body{stations, position, reinterpret_cast<OBJECT*>(&modelStandIn), &heading, nullptr, nullptr, nullptr};
  fpFPSSetLocalBody(&body);
  fpFPSUpdateSightElevation(0);
  EXPECT_EQ(w.sightElevation, 0.0f);
  // Slots past the tenth are ignored.
  w.sightElevation = 3.0f;
  fpFPSUpdateSightElevation(10);
  EXPECT_EQ(w.sightElevation, 3.0f);
}

// ---- after a shot ----------------------------------------------------------------------------------------

TEST_F(Select, AfterShot) {
  data(KAR98K).weaponType = FPS_WEAPONTYPE_SMG;
  fpFPSLocalTrooper.stateFlags |= FPS_ST_FIRE;
  fpFPSSetCaptureTarget(FULL_OBJ_ID{}, "Flag");  // a shot ends a capture
  fptest::calls.steps.clear();
  fpFPSAfterShot(&station(0), nullptr);
  EXPECT_FALSE(fpFPSHasCaptureTarget());
  EXPECT_EQ(data(KAR98K).clipBullets, 9);
  EXPECT_FALSE(fpFPSLocalTrooper.stateFlags & FPS_ST_FIRE);  // one shot per press
  EXPECT_EQ(fptest::calls.steps, std::vector<std::string>{"close capture"});

  // Unlimited rounds keep the clip; hold-fire weapons keep firing.
  station(0).roundsLoaded[0] = -1;
  data(KAR98K).holdfire = 1;
  fpFPSLocalTrooper.stateFlags |= FPS_ST_FIRE;
  fpFPSAfterShot(&station(0), nullptr);
  EXPECT_EQ(data(KAR98K).clipBullets, 9);
  EXPECT_TRUE(fpFPSLocalTrooper.stateFlags & FPS_ST_FIRE);

  // A rifle needs its bolt worked; a grenade leaves the cup; the casing waits for its delay.
  SetUp();
  data(KAR98K).ejectDelay = 0.3f;
  data(KAR98K).delayAfterFire = 1.0f;
  data(KAR98K).perBulletATP = 0.25f;
  fpFPSAfterShot(&station(0), nullptr);
  EXPECT_TRUE(fpFPSLocalTrooper.stateFlags & FPS_ST_RECYCLE);
  EXPECT_EQ(fpFPSLocalTrooper.ejectTimer, -1);
  EXPECT_EQ(fpFPSTrooper.lastShotTime, gameloopTime);
  EXPECT_FLOAT_EQ(fpFPSLocalTrooper.shotFatigue, 0.25f);
  SetUp();
  data(KAR98K).auxFitted = data(KAR98K).auxAltConnect = 1;
  data(KAR98K).ejectDelay = 0.3f;
  fpFPSAfterShot(&station(0), nullptr);
  EXPECT_EQ(data(KAR98K).auxAltConnect, 0);
  EXPECT_EQ(fpFPSLocalTrooper.grenadeFiredOnCup, 1);
  EXPECT_EQ(data(KAR98K).clipBullets, 10);
  EXPECT_FALSE(fpFPSLocalTrooper.stateFlags & FPS_ST_RECYCLE);
  EXPECT_EQ(fpFPSLocalTrooper.ejectTimer, 0);

  // The last round: the next slot with rounds is chosen; an immediate casing leaves now.
  SetUp();
  station(0).roundsLoaded[0] = 0;
  data(KAR98K).flags |= FPS_WEAPFLAG_EJECT_IMMEDIATE;
  const float muzzle[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  fpFPSSetCaptureTarget(FULL_OBJ_ID{}, "Flag");
  fptest::calls.steps.clear();
  fpFPSAfterShot(&station(0), muzzle);
  EXPECT_EQ(fpFPSTrooper.pendingSlot, 1);
  EXPECT_EQ(fptest::calls.steps, (std::vector<std::string>{"close capture", "eject 1"}));
}

// The soldier's object draws him looking along its -y: a weapon without a "firepoint" bone has its
// muzzle that far ahead and across (the file's offsets turned half round, as the muzzle frame is),
// so the muzzle lies ahead along the frame's own second axis; riding, the arms sit the rider's
// offset ahead with the eye.
TEST_F(Select, TheMuzzleAndTheArmsStandAheadOfTheSoldier) {
  data(KAR98K).firepointZDistance = 0.85f;
  data(KAR98K).firepointHorizOffset = 0.1f;
  data(KAR98K).firepointVertOffset = -0.2f;
  float m[16];
  ASSERT_EQ(fpFPSGetMuzzleFrame(nullptr, m), 1);
  EXPECT_FLOAT_EQ(m[3], -0.1f);
  EXPECT_FLOAT_EQ(m[7], -0.85f);
  EXPECT_FLOAT_EQ(m[11], 1.5f);
  EXPECT_GT(m[3] * m[1] + m[7] * m[5], 0.8f) << "ahead along the muzzle's line";

  fpFPSLocalTrooper.stateFlags |= FPS_ST_RIDING;
  fpFPSTrooper.riderEyeOffset = 0.3f;
  fpFPSPlaceArms();
  float arms[16], at[3];
  fpFPSGetArmsPlacement(arms, at);
  EXPECT_FLOAT_EQ(at[1], -0.3f);
}

TEST_F(Select, RecoilKicks) {
  data(KAR98K).weaponType = FPS_WEAPONTYPE_SMG;
  data(KAR98K).muzzleRise = 2.0f;
  data(KAR98K).bulletJitter = 1.5;
  data(KAR98K).horizJitterMult = 2.0;
  fpFPSTrooper.recoilScale = 1.0f;
  bool moved = false;
  for (int i = 0; i < 20; ++i) {
    fpFPSLocalTrooper.aimPitch = 0.0;
    heading = 0.0;
    fpFPSAfterShot(&station(0), nullptr);
    // Kicks lie within half the rise times the jitter either way.
    EXPECT_LE(std::fabs(fpFPSLocalTrooper.aimPitch), 0.5 * 2.0 * 1.5);
    EXPECT_LE(std::fabs(heading), 0.5 * 2.0 * 3.0 * 3.1415927 / 180.0);
    moved = moved || fpFPSLocalTrooper.aimPitch != 0.0;
  }
  EXPECT_TRUE(moved);
  EXPECT_FLOAT_EQ(fpFPSTrooper.muzzleRiseAccumulators[1], 40.0f);

  // A deployed machine gun turns the kicks into traverse and elevation commands; zero gains give none.
  SetUp();
  data(KAR98K).weaponType = FPS_WEAPONTYPE_LMG;
  data(KAR98K).muzzleRise = 2.0f;
  fpFPSTrooper.deployedRiseFactor = 0.5f;
  fpFPSTrooper.horizontalGain = fpFPSTrooper.verticalGain = 1.0f;
  fpFPSTrooper.axisFactor = 0.05;
  fpFPSLocalTrooper.stateFlags |= FPS_ST_DEPLOYED;
  fpFPSTrooper.elevationUpLimit = fpFPSTrooper.elevationDownLimit = 10.0f;
  fpFPSTrooper.traverseLeftLimit = fpFPSTrooper.traverseRightLimit = 10.0f;
  fpFPSTrooper.deployedElevationFactor = fpFPSTrooper.deployedTraverseFactor = 1.0f;
  data(KAR98K).bulletJitter = 1.5;
  fpFPSTrooper.recoilScale = 1.0f;
  fpFPSAfterShot(&station(0), nullptr);
  EXPECT_FLOAT_EQ(fpFPSTrooper.muzzleRiseAccumulators[1], 1.0f);
  double elevation = 0, traverse = 0;
  fpFPSGetDeployedControls(&elevation, &traverse);
  EXPECT_TRUE(elevation != 0.0 || traverse != 0.0);  // the kick went into the gun's commands
  EXPECT_EQ(heading, 0.0);
  fpFPSTrooper.axisFactor = 0.0;
  const double elevationBefore = elevation, traverseBefore = traverse;
  fpFPSAfterShot(&station(0), nullptr);
  fpFPSGetDeployedControls(&elevation, &traverse);
  EXPECT_EQ(elevation, elevationBefore);  // zero gains send no command
  EXPECT_EQ(traverse, traverseBefore);
}

}  // namespace

namespace {

// The sight view over the world: the binoculars in hand; a scoped weapon's sight after its delay
// in AIM, kept through its end delay, hiding the first-person models meanwhile; the lighting back
// as it was.
TEST_F(Select, TheSightViewDrawsBinocularsAndTheScopeInItsTime) {
  fpFPSTrooper.active = 1;
  fpFPSLocalTrooper.infantryKind = 4;
  auto drawn = [] {
    std::vector<std::string> out;
    for (const std::string& s : fptest::calls.steps)
      if (s == "binoculars" || s.rfind("scope overlay", 0) == 0) out.push_back(s);
    fptest::calls.steps.clear();
    return out;
  };
  const std::vector<std::string> none, scope = {"scope overlay 4"}, binoculars = {"binoculars"};
  fptest::calls.steps.clear();
  fpFPSLocalTrooper.weapon = BINOCS;
  fpFPSUpdateSightView();
  EXPECT_EQ(drawn(), binoculars);
  EXPECT_EQ(gLighting, 1u);

  fpFPSLocalTrooper.weapon = KAR98K;
  data(KAR98K).sightFlags |= 0x1;
  data(KAR98K).sniperScopeDelay = 0.5;
  data(KAR98K).sniperScopeEndDelay = 0.25;
  fpFPSLocalTrooper.weaponState = AIM;
  fpFPSUpdateSightView();  // aiming begins
  EXPECT_EQ(drawn(), none);
  gameloopTime += 600;
  fpFPSUpdateSightView();
  EXPECT_EQ(drawn(), scope);
  EXPECT_EQ(fpFPSLocalTrooper.scopeView, 1);
  EXPECT_EQ(fpFPSLocalTrooper.drawSwitches[0] | fpFPSLocalTrooper.drawSwitches[1] | fpFPSLocalTrooper.drawSwitches[2], 0);
  fpFPSLocalTrooper.weaponState = AIM_FIRE;  // a shot keeps the sight
  fpFPSUpdateSightView();
  EXPECT_EQ(drawn(), scope);
  fpFPSLocalTrooper.weaponState = IDLE;  // the end delay keeps it a little longer
  fpFPSUpdateSightView();
  EXPECT_EQ(drawn(), scope);
  gameloopTime += 300;
  fpFPSUpdateSightView();
  EXPECT_EQ(drawn(), none);
  EXPECT_EQ(fpFPSLocalTrooper.scopeView, 0);
  EXPECT_EQ(fpFPSLocalTrooper.drawSwitches[0] & fpFPSLocalTrooper.drawSwitches[1] & fpFPSLocalTrooper.drawSwitches[2], 1);
  EXPECT_EQ(gLighting, 1u);
  data(KAR98K).sightFlags &= ~0x1u;
}

}  // namespace
