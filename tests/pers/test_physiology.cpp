// Physiology: G-load, blood loss and wounds of the crew positions, and what the current position
// reports.
#include "pers_fixture.h"

using namespace perstest;

namespace {

class Physiology : public PersonaTest {
 protected:
  void SetUp() override {
    PersonaTest::SetUp();
    vehicle_ = &vehicleWithEye(VEH_TYPE_AIR);
    persEnterVehicle(asVehicle(vehicle_), 0);
    persResetAllPhysiology();
    tick(0);  // the first tick takes no time
  }
  const persPersonaHealth& crew(int i = 0) { return *persGetHealth(i); }
  const persPersonaState& state() { return *persGetPersonaState(); }
  TestVehicle* vehicle_ = nullptr;
};

TEST_F(Physiology, AHealthyCrewAtOneGBuildsPressureAndRecovers) {
  run(0.2f);
  EXPECT_NEAR(crew().pressure, 0.45f, 1e-4f);  // 2.25 per second
  run(0.3f);
  EXPECT_NEAR(crew().pressure, 1.0f, 1e-5f);  // and no further
  persGetHealth(0)->deficit = 0.5f;
  persGetHealth(0)->pressure = 1.0f;
  run(1.0f);
  EXPECT_NEAR(crew().deficit, 0.4f, 1e-4f);  // e = 0: 0.1 per second
}

TEST_F(Physiology, SustainedSixGBlacksOutAndHoldsAtUnconsciousness) {
  localPlayerSetGLoad(6.0f);
  run(2.0f);
  EXPECT_NEAR(crew().pressure, 4.5f, 1e-5f);
  persGetHealth(0)->deficit = 0.0f;
  // From here e = 1.5: the deficit rises by 0.05 per second.
  struct Step {
    float seconds, deficit, blackout;
  } steps[] = {
      {6.0f, 0.3f, 0.0f},
      {2.0f, 0.4f, 0.5f},
      {2.0f, 0.5f, 1.0f},
      {3.0f, 0.65f, 1.0f},
  };
  for (const Step& s : steps) {
    run(s.seconds);
    EXPECT_NEAR(crew().deficit, s.deficit, 2e-3f);
    EXPECT_NEAR(state().blackout, s.blackout, 0.02f);
    EXPECT_FALSE(localPlayer().crew.unconscious);
  }
  // Past 0.7 only blood loss decides: without any the unconscious crew member recovers, so the
  // deficit holds at 0.7 and never reaches death.
  bool wasUnconscious = false;
  for (int i = 0; i < 300; i++) {
    tick(100);
    wasUnconscious |= localPlayer().crew.unconscious;
    ASSERT_LE(crew().deficit, 0.71f);
  }
  EXPECT_TRUE(wasUnconscious);
  EXPECT_EQ(persIsCrewDead(0), 0);
  EXPECT_EQ(crew().damage, 0.0f);
}

TEST_F(Physiology, ADeficitPastDeathBecomesBrainDamage) {
  persGetHealth(0)->deficit = 1.0f;
  persGetHealth(0)->pressure = 1.0f;
  tick(500);
  // The recovery first takes 0.05 off, then 0.15 x 0.5 s of damage sets in.
  EXPECT_NEAR(crew().damage, 0.075f, 1e-4f);
  EXPECT_EQ(persIsCrewDead(0), 1);
  EXPECT_EQ(localPlayer().crew.controlAbility, 0.0f);
  run(20.0f);
  EXPECT_EQ(persIsCrewDead(0), 0);
  EXPECT_GE(crew().deficit, crew().damage);
}

TEST_F(Physiology, NegativeGRedsOutAndBeyondMinusOneRaisesTheDeficit) {
  localPlayerSetGLoad(-0.5f);
  tick(100);
  EXPECT_EQ(state().redout, 1);
  // Pressure is at least -0.5, so at -3 g e = -2.5: the deficit rises by 0.45 per second.
  localPlayerSetGLoad(-3.0f);
  run(1.0f);
  persGetHealth(0)->deficit = 0.0f;
  run(0.5f);
  EXPECT_NEAR(crew().deficit, 0.225f, 1e-3f);
}

TEST_F(Physiology, BleedingBecomesBloodLossWithAThirtySecondHalfLife) {
  persGetHealth(0)->bleeding = 0.6f;
  run(30.0f);
  EXPECT_NEAR(crew().loss, 0.3f, 2e-3f);
  run(30.0f);
  EXPECT_NEAR(crew().loss, 0.45f, 3e-3f);
  // Beyond half the blood the pressure limit is negative: even 1 g starves the brain.
  persGetHealth(0)->bleeding = 1.0f;
  run(60.0f);
  EXPECT_GT(crew().loss, 0.5f);
  EXPECT_LT(crew().pressure, 0.0f);
  EXPECT_EQ(persIsCrewDisabled(0), 1);
  run(30.0f);
  EXPECT_EQ(persIsCrewDead(0), 1);
}

TEST_F(Physiology, WoundsByKind) {
  struct Case {
    int kind;
    float amount;
    int shockOnly;
    float damage, bleeding, shock, atp;
  } cases[] = {
      {PERS_WOUND_HEAD, 10.0f, 0, 0.25f, 0.125f, 0.25f, 0.35f},
      {PERS_WOUND_TORSO, 30.0f, 0, 0.0f, 0.049998f, 0.099999f, 0.399999f},
      {PERS_WOUND_ARMS, 60.0f, 0, 0.0f, 0.05f, 0.099996f, 0.699996f},
      {PERS_WOUND_LEGS, 45.0f, 1, 0.0f, 0.0f, 0.0f, 0.549999f},  // a light fall
      {PERS_WOUND_LEGS, 200.0f, 0, 0.0f, 0.22222f, 0.44444f, 1.0f},
  };
  for (const Case& c : cases) {
    persResetAllPhysiology();
    EXPECT_EQ(persApplyWound(c.amount, 3, c.kind, c.shockOnly), 0);
    EXPECT_NEAR(crew(3).damage, c.damage, 1e-4f) << c.kind;
    EXPECT_NEAR(crew(3).bleeding, c.bleeding, 1e-4f) << c.kind;
    EXPECT_NEAR(crew(3).shock, c.shock, 1e-4f) << c.kind;
    EXPECT_NEAR(crew(3).atp, c.atp, 1e-4f) << c.kind;
  }
}

TEST_F(Physiology, BadWoundsAreIgnored) {
  EXPECT_EQ(persApplyWound(100.0f, 16, PERS_WOUND_HEAD, 0), 0);
  EXPECT_EQ(persApplyWound(100.0f, 0xffffffffu, PERS_WOUND_HEAD, 0), 0);
  EXPECT_EQ(persApplyWound(100.0f, 0, 4, 0), 0);
  EXPECT_EQ(persApplyWound(100.0f, 0, -1, 0), 0);
  for (int i = 0; i < PERS_CREW_POSITIONS; i++) {
    EXPECT_EQ(crew(i).atp, 0.0f);
    EXPECT_EQ(crew(i).damage, 0.0f);
  }
  EXPECT_EQ(persGetHealth(16), nullptr);
  EXPECT_EQ(persIsCrewDead(16), 0);
}

TEST_F(Physiology, AHeadWoundOfFortyKillsForGood) {
  persApplyWound(40.0f, 0, PERS_WOUND_HEAD, 0);
  EXPECT_FLOAT_EQ(crew().damage, 1.0f);
  EXPECT_FLOAT_EQ(crew().deficit, 1.0f);
  run(60.0f);
  EXPECT_EQ(persIsCrewDead(0), 1);
  EXPECT_TRUE(localPlayer().crew.unconscious);
}

// The local player's record carries the current crew position's body and each position's dead and
// disabled as soon as they change: a wound, a physiology step, another position taken, the crew
// killed, a reset.
TEST_F(Physiology, TheRecordCarriesTheCrewsHealthAtOnce) {
  const struct {
    const char* step;
    void (*act)(TestVehicle*);
  } steps[] = {
      {"a head wound", [](TestVehicle*) { persApplyWound(10.0f, 0, PERS_WOUND_HEAD, 0); }},
      {"a step", [](TestVehicle*) { persPhysiologyTick(); }},
      {"another position killed", [](TestVehicle*) { persApplyWound(40.0f, 5, PERS_WOUND_HEAD, 0); }},
      {"a position wounded before taken",
       [](TestVehicle* v) {
         persApplyWound(20.0f, 3, PERS_WOUND_HEAD, 0);
         persEnterVehicle(asVehicle(v), 3);
       }},
      {"the crew killed", [](TestVehicle*) { persKillCrew(); }},
      {"a reset", [](TestVehicle*) { persResetAllPhysiology(); }},
  };
  for (const auto& s : steps) {
    s.act(vehicle_);
    gameloopTime += 100;
    LocalPlayerPhysiology now;
    persGetPhysiology(&now.oxygen, &now.energy, &now.pressure, &now.blood);
    persGetHearing(&now.hearing, nullptr);
    const LocalPlayerPhysiology& record = localPlayer().crew.physiology;
    EXPECT_EQ(record.oxygen, now.oxygen) << s.step;
    EXPECT_EQ(record.energy, now.energy) << s.step;
    EXPECT_EQ(record.pressure, now.pressure) << s.step;
    EXPECT_EQ(record.blood, now.blood) << s.step;
    EXPECT_EQ(record.hearing, now.hearing) << s.step;
    for (unsigned i = 0; i <= PERS_CREW_POSITIONS; i++) {
      EXPECT_EQ(localPlayerCrewDead(i), persIsCrewDead(i) == 1) << s.step << ", position " << i;
      EXPECT_EQ(localPlayerCrewDisabled(i), persIsCrewDisabled(i) == 1) << s.step << ", position " << i;
    }
  }
  EXPECT_EQ(localPlayer().crew.physiology.hearing, 1.0f);
}

TEST_F(Physiology, IncapacitationNeedsAllOccupiedPositionsDown) {
  EXPECT_EQ(persIsCrewIncapacitated(), 0);  // nobody was ever hit
  persMarkCrewOccupied(0);
  persMarkCrewOccupied(2);
  persApplyWound(40.0f, 0, PERS_WOUND_HEAD, 0);
  EXPECT_EQ(persIsCrewIncapacitated(), 0);
  persGetHealth(2)->bleeding = 0.5f;
  EXPECT_EQ(persIsCrewIncapacitated(), 1);
  persLeaveVehicle(asVehicle(vehicle_));
  EXPECT_EQ(persIsCrewIncapacitated(), 0);  // no vehicle
}

TEST_F(Physiology, KillingTheCrewKillsEveryPositionOnTheNextTick) {
  EXPECT_EQ(persKillCrew(), 0);
  tick(100);
  for (int i = 0; i < PERS_CREW_POSITIONS; i++) {
    EXPECT_EQ(persIsCrewDead(unsigned(i)), 1) << i;
    EXPECT_EQ(persIsCrewDisabled(unsigned(i)), 1) << i;
  }
}

TEST_F(Physiology, AStalledFrameCountsAsHalfASecond) {
  localPlayerSetGLoad(6.0f);
  run(2.0f);
  persGetHealth(0)->deficit = 0.0f;
  tick(60000);
  EXPECT_NEAR(crew().deficit, 0.025f, 1e-4f);
  // A clock that goes back takes no time either.
  gameloopTime -= 5000;
  persPhysiologyTick();
  EXPECT_NEAR(crew().deficit, 0.025f, 1e-4f);
}

TEST_F(Physiology, FatigueBecomesPainAndLowersControl) {
  persGetHealth(0)->fatigue = 1.0f;
  persGetHealth(0)->shock = 1.0f;
  persGetHealth(0)->atp = 0.75f;
  tick(100);
  EXPECT_EQ(state().pain, 1.0f);
  EXPECT_EQ(localPlayer().crew.controlAbility, 0.0f);
  EXPECT_FALSE(localPlayer().crew.unconscious);
}

TEST_F(Physiology, TheQueriesReportLevels) {
  persGetHealth(0)->deficit = 0.25f;
  persGetHealth(0)->atp = 0.5f;
  persGetHealth(0)->loss = 0.125f;
  persGetHealth(0)->damage = 0.75f;
  persGetHealth(0)->pressure = 2.0f;
  float oxygen, energy, pressure, blood, hearing, threshold;
  EXPECT_EQ(persGetPhysiology(&oxygen, &energy, &pressure, &blood), 0);
  EXPECT_FLOAT_EQ(oxygen, 0.75f);
  EXPECT_FLOAT_EQ(energy, 0.5f);
  EXPECT_FLOAT_EQ(pressure, 2.0f);
  EXPECT_FLOAT_EQ(blood, 0.875f);
  persGetHearing(&hearing, &threshold);
  EXPECT_FLOAT_EQ(hearing, 0.25f);
  EXPECT_FLOAT_EQ(threshold, 0.5f);
  persGetPhysiology(nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

#include "ml/ml.h"
#include "ml/mlstep.h"

namespace {

double gLiftForce = 0;  // newtons the components give along z in pass 0 of each step

void liftStep(mlCOMPONENT*, mlVEHICLE* vehicle, double, int pass, double*, double*) {
  if (pass == 0) vehicle->force[2] += gLiftForce / vehicle->components->count;
}

// A vehicle's model of two 100 kg parts, pulled up by 5 g on top of gravity's one: its crew
// feels 6 g.
struct PulledModel {
  explicit PulledModel(TestVehicle& owner) : m(*owner.physics) {
    mlInitVehicle(&m);
    m.vehicle = asVehicle(&owner);
    m.typeIndex = -1;
    for (mlCOMPONENT& c : parts) {
      c.mass = 100;
      c.inertiaRoll = c.inertiaPitch = c.inertiaYaw = 10;
    }
    parts[0].x = 2;
    parts[1].x = -2;
    list.count = 2;
    list.components = parts;
    m.components = &list;
    mlSetComponentStep(liftStep);
    gLiftForce = -200.0 * 5.0 * 9.8;
  }
  ~PulledModel() {
    mlSetComponentStep(nullptr);
    m.components = nullptr;
  }
  mlVEHICLE& m;
  mlCOMPONENT parts[2]{};
  mlCOMPONENT_LIST list{};
};

// The G-load reaches the crew from the vehicle model's own frame step: a steady 6 g pull there
// builds the pressure and then blacks the pilot out.
TEST_F(Physiology, SixGInTheModelsFrameStepReachesTheCrew) {
  PulledModel pulled(*vehicle_);
  mlVEHICLE& m = pulled.m;
  int now = 1000;
  mlUpdateVehicleAt(&m, now);
  auto frame = [&](int ms) {
    now += ms;
    mlUpdateVehicleAt(&m, now);
    gameloopTime += ms;
    persPhysiologyTick();
  };
  frame(20);
  EXPECT_NEAR(m.gLoad, 6.0f, 0.05f);
  EXPECT_NEAR(localPlayer().crew.gLoad, m.gLoad, 1e-6f);
  // As with the load set directly: the pressure reaches 4.5 in 2 s, blackout follows.
  for (int i = 0; i < 100; i++) frame(20);
  EXPECT_NEAR(crew().pressure, 4.5f, 0.05f);
  for (int i = 0; i < 750; i++) frame(20);
  EXPECT_GT(state().blackout, 0.9f);
}

// The frame step of a vehicle the player is not in leaves the load his crew feels alone.
TEST_F(Physiology, AnotherVehiclesLoadIsNotTheCrews) {
  PulledModel pulled(vehicleWithEye(VEH_TYPE_AIR));
  mlUpdateVehicleAt(&pulled.m, 1000);
  mlUpdateVehicleAt(&pulled.m, 1020);
  EXPECT_NEAR(pulled.m.gLoad, 6.0f, 0.05f);
  EXPECT_EQ(localPlayer().crew.gLoad, 1.0f);
}

}  // namespace
