// Occupancy: which nodes the persona finds on entering, crew-position switches and the queries.
#include "app/core/localplayer.h"
#include "fx/fxsimulation.h"
#include "pers_fixture.h"
#include "ml/ml.h"
#include "rn/rn.h"

using namespace perstest;

namespace {

// Adds nothing to PersonaTest; the suite uses the inherited vehicles_, tree_ and helpers. A test
// builds a TestVehicle, enters it with persEnterVehicle and reads the outcome from
// persGetPersonaState, localPlayer or the queries. Nodes, sight texts and crew values are set up
// before entering, because that is when the model is searched.
class Occupancy : public PersonaTest {};

TEST_F(Occupancy, EnteringFindsTheHeadChainAndMarksTheEye) {
  TestVehicle& v = vehicleWithEye(VEH_TYPE_GROUND);
  persEnterVehicle(asVehicle(&v), 0);
  const persPersonaState& s = *persGetPersonaState();
  EXPECT_EQ(persGetVehicle(), asVehicle(&v));
  ASSERT_NE(s.eyeNode, nullptr);
  EXPECT_STREQ(s.positNode->name, "posit1");
  EXPECT_STREQ(s.headNode->name, "head");
  EXPECT_STREQ(s.headTurnNode->name, "turn");
  EXPECT_TRUE(s.eyeNode->flags2 & 0x2000);
  EXPECT_EQ(s.infantryRoot, nullptr);
  EXPECT_EQ(persIsInternalView(), 1);
}

TEST_F(Occupancy, BrokenHeadChainsLeaveTheLaterLinksNull) {
  // Built by hand rather than with vehicleWithEye, so that the chain can be left incomplete. The
  // unique_ptr in vehicles_ owns the object, so v stays valid when more vehicles are added.
  TestVehicle& v = *vehicles_.emplace_back(std::make_unique<TestVehicle>());
  v.type->Type = VEH_TYPE_AIR;
  v.root = tree_.node("root");
  // Node names count from 1 and crew positions from 0, so posit2 belongs to position 1, which is
  // entered below.
  OBJECT* posit = tree_.node("posit2", v.root);
  // A complete chain runs 50, 52, 51 from the posit node down. Here 51 hangs directly under 50, so
  // the search finds the head, stops at the missing 52 and must not pick up 51 out of order.
  tree_.dof(51, tree_.dof(50, posit));  // the head-turn link is missing
  persEnterVehicle(asVehicle(&v), 1);
  const persPersonaState& s = *persGetPersonaState();
  EXPECT_NE(s.headNode, nullptr);
  EXPECT_EQ(s.headTurnNode, nullptr);
  EXPECT_EQ(s.eyeNode, nullptr);
  // Entering keeps the asked position even without an eye; only the switch tested further down
  // falls back to position 0.
  EXPECT_EQ(localPlayer().crewPosition, 1);
}

TEST_F(Occupancy, APersonHasNoViewChainOfItsOwn) {
  TestVehicle& v = vehicleWithEye(VEH_TYPE_PERSON);
  persEnterVehicle(asVehicle(&v), 0);
  const persPersonaState& s = *persGetPersonaState();
  // For a person the whole model root is recorded instead of a chain. The null nodes below follow
  // from the vehicle type, since the same helper gives a ground vehicle a full chain.
  EXPECT_EQ(s.infantryRoot, v.root);
  EXPECT_EQ(s.headNode, nullptr);
  EXPECT_EQ(s.eyeNode, nullptr);
}

TEST_F(Occupancy, AVehicleWithoutModelIsCurrentButHasNoNodes) {
  TestVehicle& v = *vehicles_.emplace_back(std::make_unique<TestVehicle>());
  persEnterVehicle(asVehicle(&v), 3);
  EXPECT_EQ(persGetVehicle(), asVehicle(&v));
  EXPECT_EQ(persGetPersonaState()->eyeNode, nullptr);
  EXPECT_EQ(persGetVehicleModel(), nullptr);
}

TEST_F(Occupancy, SightZoomLevelsComeFromTheNodeTextOrTheSightFile) {
  // The values from the third text line on are zoom levels, at most four here: 30, 20, 12 and a
  // closing 0 count as three, 8 in place of the 0 makes four, and a lone 30 makes one.
  struct Case {
    const char* text;
    bool describedByFile;
    int zoomCount;
  } cases[] = {
      {"sight\r\n1,2,3\r\n30\r\n20\r\n12\r\n0", false, 3},
      {"sight\r\n1,2,3\r\n30\r\n20\r\n12\r\n0", true, 2},
      {"sight\r\n1,2,3\r\n30\r\n20\r\n12\r\n8", false, 4},
      {"sight\r\n1,2,3\r\n30", false, 1},
      {"", false, 1},
  };
  for (const Case& c : cases) {
    TestVehicle& v = vehicleWithEye(VEH_TYPE_GROUND);
    OBJECT* sight = tree_.dof(60, v.root, "gview1");
    // A child of the sight node, to show that the flags and the draw function reach the geometry
    // below the sight and not just the node itself.
    OBJECT* glass = tree_.node("glass", sight);
    // The texts are string literals behind a const_cast, so the code that reads them must never
    // write into them.
    sight->text = const_cast<char*>(c.text);
    // The node text still lists three levels in this case, so the expected count of 2 shows that
    // the sight file decides the count.
    if (c.describedByFile) std::strcpy(v.type->GunsightFile[0], "sight.txt");
    persEnterVehicle(asVehicle(&v), 0);
    const persSightNode& g = persGetPersonaState()->gunsight;
    ASSERT_EQ(g.node, sight) << c.text;
    EXPECT_EQ(g.zoomCount, c.zoomCount) << c.text;
    // A text with a 30 line contains the digit 0, so strchr tells whether a first level exists;
    // without one the field of view stays 0. The sight file case keeps the 30 as well.
    EXPECT_FLOAT_EQ(g.fov[0], c.text[0] && std::strchr(c.text, '0') ? 30.0f : 0.0f) << c.text;
    // The sight's geometry is drawn by the sight code only.
    EXPECT_TRUE(glass->flags & OBJECT_USERDRAW);
    EXPECT_TRUE(glass->flags2 & 0x10);
    ASSERT_NE(glass->drawFn, nullptr);
  }
}

TEST_F(Occupancy, NodesThatAreNotSightsAreIgnored) {
  TestVehicle& v = vehicleWithEye(VEH_TYPE_GROUND);
  OBJECT* plain = tree_.node("iview1", v.root);  // not a DOF node
  // The text is a usable sight description, so the node kind alone is the reason for rejecting
  // this node.
  plain->text = const_cast<char*>("sight\n0,0,0\n20\n10\n0\n0");
  OBJECT* bare = tree_.dof(61, v.root, "gview1");  // a DOF node without text
  persEnterVehicle(asVehicle(&v), 0);
  EXPECT_EQ(persGetPersonaState()->instrument.node, nullptr);
  EXPECT_EQ(persGetPersonaState()->gunsight.node, nullptr);
  // A rejected node must stay unmarked, otherwise it would drop out of normal drawing with no
  // sight code to draw it.
  EXPECT_FALSE(bare->flags & OBJECT_USERDRAW);
}

TEST_F(Occupancy, LeavingAnotherVehicleChangesNothing) {
  TestVehicle& a = vehicleWithEye(VEH_TYPE_GROUND);
  TestVehicle& b = vehicleWithEye(VEH_TYPE_GROUND);
  persEnterVehicle(asVehicle(&a), 0);
  // Neither a vehicle that was never entered nor null may clear the state held for a.
  persLeaveVehicle(asVehicle(&b));
  persLeaveVehicle(nullptr);
  EXPECT_EQ(persGetVehicle(), asVehicle(&a));
  persLeaveVehicle(asVehicle(&a));
  EXPECT_EQ(persGetVehicle(), nullptr);
  EXPECT_EQ(persGetPersonaState()->eyeNode, nullptr);
}

TEST_F(Occupancy, ReenteringKeepsThePhysiologyAndANewVehicleResetsIt) {
  TestVehicle& a = vehicleWithEye(VEH_TYPE_GROUND);
  TestVehicle& b = vehicleWithEye(VEH_TYPE_GROUND);
  persEnterVehicle(asVehicle(&a), 0);
  // The wound goes to position 5 while the player sits in 0, so the checks cover the whole crew
  // and not just the current seat.
  persApplyWound(100.0f, 5, PERS_WOUND_TORSO, 0);
  persEnterVehicle(asVehicle(&a), 0);
  EXPECT_GT(persGetHealth(5)->bleeding, 0.0f);
  persEnterVehicle(asVehicle(&b), 0);
  EXPECT_EQ(persGetHealth(5)->bleeding, 0.0f);
}

// A mouse look turned away from ahead returns ahead when the seat changes in the same vehicle.
TEST_F(Occupancy, ASeatChangeResetsTheMouseLook) {
  TestVehicle& v = vehicleWithEye(VEH_TYPE_GROUND);
  persEnterVehicle(asVehicle(&v), 0);
  mlSetMouseLook(1);
  mlMouseLookAction(60, 1820, nullptr);
  double head[3], body[3];
  mlGetViewTurn(head, body);
  EXPECT_NE(head[2], 0);
  // The same position is entered again: entering by itself resets the look, even if the seat
  // number does not change.
  persEnterVehicle(asVehicle(&v), 0);
  mlGetViewTurn(head, body);
  EXPECT_EQ(head[2], 0);
  mlSetMouseLook(0);
}

TEST_F(Occupancy, SwitchingKeepsToThePositionThePhysicsModelHolds) {
  struct Case {
    int crewValue;
    int asked;
    int expected;
  } cases[] = {
      {0, 2, 2},  // any position
      {2, 2, 2},  // the asked position belongs to the model's station
      {2, 0, 1},  // the first position of station 2
      {3, 2, 0},  // no position of that station
  };
  for (const Case& c : cases) {
    TestVehicle& v = vehicleWithEye(VEH_TYPE_AIR);
    // Positions 0 and 3 belong to station 1, positions 1 and 2 to station 2. With station 2 held
    // and position 0 asked, the first match counted from 0 is position 1; station 3 matches
    // nothing, which gives 0.
    const int stations[4] = {1, 2, 2, 1};
    for (int i = 0; i < 4; i++) v.type->MultiCrew[i] = stations[i];
    // Positions 1 and 2 need an eye of their own, or the fallback for a missing eye would return 0
    // and hide the station rule.
    for (int i = 2; i <= 3; i++) {
      char name[24];
      std::snprintf(name, sizeof name, "posit%d", i);
      // The calls nest from the inside out: the posit node comes first, then 50, 52 and 51, each
      // the child of the one before.
      tree_.dof(51, tree_.dof(52, tree_.dof(50, tree_.node(name, v.root))));
    }
    v.setCrewValue(c.crewValue);
    persEnterVehicle(asVehicle(&v), 0);
    persSwitchCrewPosition(c.asked);
    EXPECT_EQ(localPlayer().crewPosition, c.expected) << c.crewValue << " " << c.asked;
  }
}

TEST_F(Occupancy, APersonOnlyHasPositionZero) {
  TestVehicle& v = vehicleWithEye(VEH_TYPE_PERSON);
  persEnterVehicle(asVehicle(&v), 0);
  persSwitchCrewPosition(3);
  EXPECT_EQ(localPlayer().crewPosition, 0);
  // The position keys do nothing for a person.
  persOnPositionKey(1, 1536 + 2, nullptr);
  EXPECT_EQ(localPlayer().crewPosition, 0);
}

TEST_F(Occupancy, PositionKeysSwitchOnPressOnly) {
  TestVehicle& v = vehicleWithEye(VEH_TYPE_GROUND);
  tree_.node("posit3", v.root);
  persEnterVehicle(asVehicle(&v), 0);
  // The first argument is 0 for a release and 1 for a press. The code 1536 + 2 asks for position
  // index 2, whose node is posit3.
  persOnPositionKey(0, 1536 + 2, nullptr);
  EXPECT_EQ(localPlayer().crewPosition, 0);
  persOnPositionKey(1, 1536 + 2, nullptr);
  // Position 3 has no eye: the fallback is position 0.
  EXPECT_EQ(localPlayer().crewPosition, 0);
  persOnPositionKey(1, 9999, nullptr);
  EXPECT_EQ(localPlayer().crewPosition, 0);
}

TEST_F(Occupancy, TheLiveVehicleNeedsTheOnlineGame) {
  TestVehicle& v = vehicleWithEye(VEH_TYPE_GROUND);
  v.record->relations |= VEH_REL_POOLED;  // a record taken from the pool is in use
  persEnterVehicle(asVehicle(&v), 0);
  // rnOnline is a global shared with other tests, so its value is saved here and put back on both
  // ways out.
  const int online = rnOnline;
  rnOnline = 0;
  EXPECT_EQ(persGetLiveVehicle(), nullptr);
  rnOnline = 1;
  if (!vehIsActive(asVehicle(&v))) {
    // GTEST_SKIP returns from the test at once, so the global has to be restored before it.
    rnOnline = online;
    GTEST_SKIP() << "the vehicle manager's active-bit accessor is not linked in this build";
  }
  EXPECT_EQ(persGetLiveVehicle(), asVehicle(&v));
  v.setCrewValue(2);
  EXPECT_EQ(persGetLiveVehicle(), nullptr);
  rnOnline = online;
}

TEST_F(Occupancy, RememberedSelectionsIgnoreBadPositions) {
  persSetRememberedSelection(3, 7);
  // Valid positions are 0 to 15. Writes outside are dropped and reads outside give 0, the same
  // answer as a cleared slot.
  persSetRememberedSelection(16, 9);
  persSetRememberedSelection(-1, 9);
  EXPECT_EQ(persGetRememberedSelection(3), 7);
  EXPECT_EQ(persGetRememberedSelection(16), 0);
  EXPECT_EQ(persGetRememberedSelection(-1), 0);
  persClearRememberedSelections();
  EXPECT_EQ(persGetRememberedSelection(3), 0);
}

TEST_F(Occupancy, TheCategoryQueryNeedsAVehicle) {
  // With no vehicle even the question for VEH_TYPE_NONE is answered 0, so a caller cannot use it
  // to test for being on foot or in the menus.
  EXPECT_EQ(persVehicleCategoryIs(VEH_TYPE_NONE), 0);
  TestVehicle& v = vehicleWithEye(VEH_TYPE_SEA);
  persEnterVehicle(asVehicle(&v), 0);
  EXPECT_EQ(persVehicleCategoryIs(VEH_TYPE_SEA), 1);
  EXPECT_EQ(persVehicleCategoryIs(VEH_TYPE_AIR), 0);
}

}  // namespace

namespace {

TEST_F(Occupancy, ThePlayerObjectReadsThePersona) {
  EXPECT_EQ(playerGetPlayer(), nullptr);  // in the menus
  TestVehicle& v = vehicleWithEye(VEH_TYPE_GROUND);
  v.record->country = 4;
  persEnterVehicle(asVehicle(&v), 0);
  Player* p = playerGetPlayer();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetVehicle(), asVehicle(&v));
  EXPECT_EQ(p->GetCountry(), 4);
  EXPECT_EQ(p->GetSide(), 2);
  EXPECT_EQ(p->GetRangeSetting(), 200.0);
  EXPECT_EQ(p->GetHealth(), 1.0);
  persApplyWound(300.0f, 0, PERS_WOUND_TORSO, 0);  // bleeding 0.5, ATP 1 + 3
  // Blood loss closes half its gap to the bleeding value in 30 seconds: 0.5 x 0.5 = 0.25 is lost,
  // which leaves a health of 1 - 0.25 = 0.75.
  run(30.0f);
  EXPECT_NEAR(p->GetHealth(), 0.75, 0.01);
  EXPECT_LT(p->GetEnergy(), 0.5);
}

}  // namespace

namespace {

// Crew-position indices from outside are bounded: outside 0..15 they mean position 0.
TEST_F(Occupancy, BadCrewPositionsMeanPositionZero) {
  TestVehicle& v = vehicleWithEye(VEH_TYPE_GROUND);
  for (int position : {-1, 16, 1000}) {
    persEnterVehicle(asVehicle(&v), position);
    EXPECT_EQ(localPlayer().crewPosition, 0) << position;
    // A found eye shows that position 0 was really entered, not just that the stored number was
    // corrected.
    EXPECT_NE(persGetPersonaState()->eyeNode, nullptr) << position;
    persSwitchCrewPosition(position);
    EXPECT_EQ(localPlayer().crewPosition, 0) << position;
  }
  for (int position : {-1, 0, 16, 99}) {
    EXPECT_FALSE(fxCrewOpeningOpen(position, true));
    EXPECT_FALSE(fxCrewOpeningOpen(position, false));
  }
  // Exposing position 0 alone turns the answers for -1 and 16 to true, which proves that they are
  // read as position 0.
  v.physics->positions[0].alwaysExposed = 1;
  EXPECT_TRUE(fxCrewOpeningOpen(-1, true));
  EXPECT_TRUE(fxCrewOpeningOpen(16, false));
}

// The openings of a crew position, canopy first and hatch second, follow the vehicle's smoothed
// values where the position has them; a position without one counts it shut.
TEST_F(Occupancy, OpeningsFollowTheVehiclesOpeningValues) {
  TestVehicle& v = vehicleWithEye(VEH_TYPE_GROUND);
  persEnterVehicle(asVehicle(&v), 2);
  v.physics->positions[2].exposedByHatch = 1;
  // Only the hatch counts at first, because the position has no canopy: a canopy value of 1 leaves
  // the first opening shut. A hatch value of 0.5 already counts as open.
  const struct {
    float canopy, hatch;
    int first, second;
  } cases[] = {{0, 0, 0, 0}, {0, 0.5f, 0, 1}, {0, 1, 0, 1}, {1, 0, 0, 0}, {1, 1, 0, 1}};
  for (const auto& c : cases) {
    v.record->anim.canopy[2] = c.canopy;
    v.record->anim.hatch[2] = c.hatch;
    EXPECT_EQ(fxCrewOpeningOpen(2, true), c.first != 0) << c.canopy << " " << c.hatch;
    EXPECT_EQ(fxCrewOpeningOpen(2, false), c.second != 0) << c.canopy << " " << c.hatch;
  }
  // The canopy value is still 1 from the last case, so setting this flag alone opens the first
  // opening.
  v.physics->positions[2].exposedByCanopy = 1;
  EXPECT_TRUE(fxCrewOpeningOpen(2, true));
  // Another position's values are its own.
  v.physics->positions[3].exposedByHatch = 1;
  // Position 3 now has a hatch, but only hatch[2] was raised, so it stays shut.
  EXPECT_FALSE(fxCrewOpeningOpen(3, false));
}

// Entering another model forgets the nodes of the one before, even when the new one has none.
TEST_F(Occupancy, NodesOfTheModelBeforeAreForgotten) {
  TestVehicle& a = vehicleWithEye(VEH_TYPE_GROUND);
  persEnterVehicle(asVehicle(&a), 0);
  ASSERT_NE(persGetPersonaState()->eyeNode, nullptr);
  TestVehicle& b = vehicleWithEye(VEH_TYPE_GROUND);
  // The model is removed before entering, so the search has nothing to find. Nodes kept from a
  // would then point into a model the player has left.
  b.root = nullptr;
  persEnterVehicle(asVehicle(&b), 0);
  EXPECT_EQ(persGetPersonaState()->eyeNode, nullptr);
  EXPECT_EQ(persGetPersonaState()->positNode, nullptr);
}

}  // namespace

namespace {

// The own vehicle's model is built a frame after the spawn: the next tick enters the seat again.
TEST_F(Occupancy, AModelThatAppearsLaterIsEntered) {
  TestVehicle& v = vehicleWithEye(VEH_TYPE_GROUND);
  OBJECT* root = v.root;
  v.root = nullptr;
  persEnterVehicle(asVehicle(&v), 0);
  // A switch while the model is absent finds no nodes either, and it must not prevent the later
  // entry.
  persSwitchCrewPosition(0);
  EXPECT_EQ(persGetPersonaState()->eyeNode, nullptr);
  v.root = root;
  // No second persEnterVehicle is made: the update itself has to notice that the current vehicle
  // now has a root and search it.
  persPersonaUpdate();
  EXPECT_NE(persGetPersonaState()->eyeNode, nullptr);
  EXPECT_EQ(persGetVehicle(), asVehicle(&v));
}

}  // namespace
