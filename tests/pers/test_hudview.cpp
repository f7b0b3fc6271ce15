// The HUD text panels: lines from the top down, fitting to the text, keeping the outer edges.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/core/cfg.h"
#include "pers/hudview.h"

namespace {

// A panel that prints a given number of lines (no graphics context: text has no width, so a
// line is 2 units high and the width is the indents).
class Lines : public persHUDTextView {
 public:
  int lines = 0;
  void Print() {
    BeginText();
    for (int i = 0; i < lines; i++) {
      Printf("%s", "piece ");
      Printf("%d\n", i);
    }
    FitToText();
  }
};

struct Placed {
  kaui::View parent;
  Lines* view = new Lines();
  Placed(float x, float y) {
    parent.ResizeTo(200, 100);
    parent.AddChild(view);
    view->SetIndents(4, 6, 3, 5);  // left, right, top, bottom
    view->ResizeTo(50, 40);
    view->MoveTo(x, y);
    parent.Show();
  }
};

TEST(HudTextView, HeightFollowsTheLinesAndTheOuterEdgesStay) {
  struct Case {
    float x, y;
    int lines;
    float height;
    float newX, newY;
  } cases[] = {
      // Lower left quarter: the lower left corner stays.
      {10, 10, 3, 3 + 3 * 2 + 5, 10, 10},
      {10, 10, 5, 3 + 5 * 2 + 5, 10, 10},
      // Upper right quarter: the upper right corner stays.
      {140, 50, 3, 3 + 3 * 2 + 5, 140 + 50 - 10, 50 + 40 - 14},
      // One line counts an extra line height.
      {10, 10, 1, 3 + 2 * 2 + 5, 10, 10},
  };
  for (const Case& c : cases) {
    Placed p(c.x, c.y);
    p.view->lines = c.lines;
    p.view->Print();
    EXPECT_FLOAT_EQ(p.view->Height(), c.height) << c.lines;
    EXPECT_FLOAT_EQ(p.view->Width(), 10.0f);  // the indents alone
    EXPECT_FLOAT_EQ(p.view->X(), c.newX) << c.x;
    EXPECT_FLOAT_EQ(p.view->Y(), c.newY) << c.y;
  }
}

TEST(HudTextView, PiecesWithoutALineFeedStayOnTheLine) {
  Placed p(10, 10);
  p.view->BeginText();
  const float top = p.view->lineY;
  p.view->Printf("a");
  p.view->PrintfW(L"b");
  EXPECT_FLOAT_EQ(p.view->lineY, top);
  p.view->PrintfW(L"%ls\n", L"c");
  EXPECT_FLOAT_EQ(p.view->lineY, top - 2);
  // A text cut at the buffer's size never ends its line.
  const std::string longText(400, 'x');
  p.view->Printf("%s\n", longText.c_str());
  EXPECT_FLOAT_EQ(p.view->lineY, top - 2);
  const std::wstring longWide(400, L'x');
  p.view->PrintfW(L"%ls\n", longWide.c_str());
  EXPECT_FLOAT_EQ(p.view->lineY, top - 2);
}

TEST(HudTextView, HiddenPanelsKeepTheirSize) {
  Placed p(10, 10);
  p.view->Hide();
  p.view->lines = 4;
  p.view->Print();
  EXPECT_FLOAT_EQ(p.view->Height(), 40.0f);
}

TEST(HudTextView, LabelsAreLocalisedOnTheFirstDrawing) {
  GameInfoView info;
  EXPECT_EQ(info.languageStamp, -1);
  EXPECT_STREQ(info.Label("hud.gameinfo.fps"), L"");
  info.RefreshStrings();
  EXPECT_NE(info.languageStamp, -1);
  // Without a string table the placeholder shows.
  EXPECT_EQ(std::wstring(info.Label("hud.gameinfo.fps")).find(L"hud.gameinfo.fps"), 1u);
  EXPECT_STREQ(info.Label("not.a.label"), L"");
  ReadoutView readout;
  EXPECT_EQ(readout.labels.count("hud.readout.torp.control.invalid"), 1u);
}

}  // namespace

#include "pers/pers.h"
#include "pers_fixture.h"

namespace {

// The readout's lines by category and sight mode, its labels entered by hand.
class Readout : public perstest::PersonaTest {
 protected:
  void SetUp() override {
    PersonaTest::SetUp();
    for (auto& entry : view.labels) entry.second = std::wstring(entry.first.begin(), entry.first.end());
    view.languageStamp = engConfig.language;
    view.Show();
  }
  void TearDown() override {
    persReadoutReset();
    PersonaTest::TearDown();
  }
  std::wstring draw() {
    for (auto& entry : view.labels) entry.second = std::wstring(entry.first.begin(), entry.first.end());
    view.languageStamp = engConfig.language;
    view.Draw();
    return view.printed;
  }
  ReadoutView view;
};

TEST_F(Readout, LinesFollowTheCategoryAndTheSightMode) {
  EXPECT_EQ(view.labels.size(), 39u);  // every label the readout prints
  EXPECT_EQ(draw(), L"");  // no vehicle: nothing printed
  perstest::TestVehicle& tank = vehicleWithEye(VEH_TYPE_GROUND);
  persEnterVehicle(asVehicle(&tank), 0);
  // Every seated vehicle's readout ends with the crew roster: here the player (no name) alone.
  persReadoutSetRange(850.0f);
  EXPECT_EQ(draw(), L"hud.readout.range: 850\n   \n");
  persReadoutSetTorpedo(0.1f, 0.2f, 1000.0f, 5.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0);
  EXPECT_EQ(draw().find(L"hud.readout.torp.control"), std::wstring::npos);  // control time 0: no second line
  persReadoutSetTorpedo(0.1f, 0.2f, 1000.0f, 5.0f, 3.0f, 0.0f, 0.0f, -1.0f, 0);
  EXPECT_NE(draw().find(L"hud.readout.torp.control.invalid\n"), std::wstring::npos);
  persReadoutReset();
  EXPECT_EQ(draw(), L"   \n");  // a tank without gear data and no sight prints the roster only

  // Below 20 m/s the flight line shows the g load and zero angles.
  perstest::TestVehicle& plane = vehicleWithEye(VEH_TYPE_AIR);
  plane.physics->gLoad = 2.5f;  // the frame step's
  persEnterVehicle(asVehicle(&plane), 0);
  EXPECT_EQ(draw(), L"hud.readout.gforce:   2.50 hud.readout.aoa: 0.0 deg hud.readout.slip: 0.0 deg\n   \n");

  // The observer shows its position whatever a sight says.
  perstest::TestVehicle& observer = vehicleWithEye(VEH_TYPE_FLOATER);
  persEnterVehicle(asVehicle(&observer), 0);
  persReadoutSetRange(400.0f);
  EXPECT_NE(draw().find(L"hud.readout.position: "), std::wstring::npos);
}

}  // namespace

#include <algorithm>

#include "ogl/draw2d.h"
#include "support/data_dir.h"
#include "veh/veh.h"
#include "veh/vehicle.h"
#include "weap/weap.h"

namespace {

// The roster over the demo vehicle types: soldiers riding the player's lorry, each friend after
// his rank icon, the one enemy line after the enemy icon (25); a rank outside the sheet shows none.
TEST_F(Readout, TheRosterListsFriendsAndOneLineForAllEnemies) {
  qx3test::LooseDemoData demo;
  ASSERT_EQ(weapLoadWeaponLists("/th_trelk/weapon/"), 1);
  ASSERT_EQ(vehmainInit(), 0);
  vehtagInit();
  ASSERT_TRUE(vehLabelRankIcons());
  const int sheetIcons = vehLabelRankIcons()->count;
  ASSERT_GE(sheetIcons, 25);
  auto typeIndex = [](const char* id) {
    const vehType* t = vehTypeGetById(id);
    return t ? int(t->VehicleTypeNum) : -1;
  };
  vehVehicle* lorry = nullptr;
  ASSERT_EQ(vehmainAllocVehicle(&lorry, 1, typeIndex("Carrier_Lorry")), 0);
  perstest::TestVehicle seat = {};
  lorry->ml = seat.physics.get();
  lorry->model = seat.objectData.get();
  seat.root = tree_.node("root");
  lorry->side = 1;
  lorry->rank = 3;
  persEnterVehicle(lorry, 0);
  struct Rider {
    int32_t id;
    uint32_t side, seat;
    const char* name;
    int rank;
  } riders[] = {{2, 1, 0, "Alf", 7},  {3, 2, 1, "x", 4},    {4, 2, 2, "y", 5},
                {5, 2, 3, "z", 6},    {6, 1, 4, "Bert", 0}, {7, 1, 5, "Cy", sheetIcons + 1}};
  for (const Rider& r : riders) {
    vehVehicle* v = nullptr;
    ASSERT_EQ(vehmainAllocVehicle(&v, r.id, typeIndex("UK_Rifleman")), 0);
    v->carrierId = 1;
    v->side = r.side;
    v->riderPosition = r.seat;
    v->rank = uint16_t(r.rank);
    std::snprintf(v->handle, sizeof v->handle, "%s", r.name);
  }
  const std::wstring text = draw();
  EXPECT_NE(text.find(L"hud.readout.infantry\n"), std::wstring::npos) << text;
  EXPECT_NE(text.find(L"  Alf (hud.readout.infantry.seat 1)\n"), std::wstring::npos) << text;
  EXPECT_NE(text.find(L"  Bert (hud.readout.infantry.seat 5)\n"), std::wstring::npos) << text;
  const size_t enemy = text.find(L"hud.readout.enemy");
  ASSERT_NE(enemy, std::wstring::npos) << text;
  EXPECT_EQ(text.find(L"hud.readout.enemy", enemy + 1), std::wstring::npos) << text;
  // The player (3) first, then in the vehicle list's order Alf (7) and the enemies' one icon;
  // Bert and Cy none (ranks 0 and past the sheet).
  ASSERT_EQ(view.iconsDrawn.size(), 3u);
  EXPECT_EQ(view.iconsDrawn[0], 3);
  std::vector<int> carried(view.iconsDrawn.begin() + 1, view.iconsDrawn.end());
  std::sort(carried.begin(), carried.end());
  EXPECT_EQ(carried, (std::vector<int>{7, 25}));
  persEnterVehicle(nullptr, 0);
  lorry->ml = nullptr;
  lorry->model = nullptr;
  vehtagFree();
  EXPECT_EQ(vehLabelRankIcons(), nullptr);
  vehmainShutdown();
}

}  // namespace

#include "rn/rn.h"

namespace {

// Online the game-info panel adds the second channel's status lines and the interval strip.
TEST(HudTextView, OnlineGameInfoAddsTheNetworkLinesAndTheStrip) {
  kaui::View parent;
  parent.ResizeTo(400, 300);
  GameInfoView* info = new GameInfoView();
  parent.AddChild(info);
  info->ResizeTo(200, 40);
  parent.Show();
  info->Show();
  const bool shown = engConfig.showInfo;
  engConfig.showInfo = true;  // the panel draws while the setting is on
  const int online = rnOnline;
  rnOnline = 0;
  info->Draw();
  const float offlineLowest = info->lowestY;
  const std::wstring offline = info->printed;
  rnOnline = 1;
  info->Draw();
  EXPECT_EQ(info->printed.compare(0, offline.size(), offline), 0);  // the same lines first
  EXPECT_LT(info->lowestY, offlineLowest);                          // then the strip, 5 lower
  rnOnline = online;
  engConfig.showInfo = shown;
}

}  // namespace

#include "ml/ml.h"

namespace {

// A ground model with engines and a gearbox as the component file would give them.
struct GearModel {
  std::vector<mlENGINEPART> parts;
  std::vector<mlCOMPONENT> components;
  mlCOMPONENT_LIST list{};
  mlENGINE_DEF def{};
  mlVEHICLE model{};
  // Engines (running flags) and one gearbox with gears.
  GearModel(std::initializer_list<int> running, int forwardGears = 4) {
    def.maxSafeRpm = 3000.0;
    for (int r : running) {
      mlENGINEPART p{};
      p.kind = ML_PART_ENGINE;
      p.running = r;
      p.rpm = 1000.0;
      p.engineDef = &def;
      parts.push_back(p);
    }
    mlENGINEPART box{};
    box.kind = ML_PART_GEARBOX;
    box.forwardGears = forwardGears;
    parts.push_back(box);
    for (mlENGINEPART& p : parts) {
      mlCOMPONENT c{};
      c.type = 3;
      c.state = ML_STATE_LIVE;
      c.typeRecord = &p;
      components.push_back(c);
    }
    list.count = uint32_t(components.size());
    list.components = components.data();
    model.components = &list;
  }
};

// Gas with the gearbox in neutral moves nothing: the driver of a standing ground vehicle or boat
// is told which key puts it in gear; in gear, moving, without gas or in the air he is not.
TEST(ReadoutGear, GasInNeutralIsToldWithTheGearUpKey) {
  struct Case {
    const char* what;
    int category;
    double throttle;
    int gear;
    double speed;
    bool told;
  } cases[] = {
      {"tank, full gas in neutral", VEH_TYPE_GROUND, 1.0, 0, 0.0, true},
      {"launch, a quarter of the throttle", VEH_TYPE_SEA, 0.25, 0, 0.3, true},
      {"in first gear", VEH_TYPE_GROUND, 1.0, 1, 0.0, false},
      {"no gas", VEH_TYPE_GROUND, 0.0, 0, 0.0, false},
      {"rolling in neutral", VEH_TYPE_GROUND, 1.0, 0, 3.0, false},
      {"an aircraft", VEH_TYPE_AIR, 1.0, 0, 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GearModel m({1});
    m.parts.back().selectedGear = c.gear;
    m.model.throttle = c.throttle;
    m.model.velocity[1] = c.speed;
    EXPECT_EQ(persGasInNeutral(&m.model, c.category), c.told);
  }
  GearModel none({1}, 0);
  none.model.throttle = 1;
  EXPECT_FALSE(persGasInNeutral(&none.model, VEH_TYPE_GROUND)) << "no gears: nothing to shift";
  EXPECT_EQ(persNeutralNotice(L"In neutral: press %ls.", "R"), L"In neutral: press R.");
  EXPECT_EQ(persNeutralNotice(L"In neutral: press %ls.", ""), L"In neutral: press ?.");
  EXPECT_EQ(persNeutralNotice(L"In neutral %d %s.", "R"), L"In neutral %d %s.") << "the text is no format";
}

// The map button's tip names the key bound now, and says so when none is.
TEST(ReadoutGear, TheMapTipNamesTheBoundKey) {
  EXPECT_EQ(persMapTip(L"Map (key %ls)", L"Map (no key)", "F5"), L"Map (key F5)");
  EXPECT_EQ(persMapTip(L"Map (key %ls)", L"Map (no key)", ""), L"Map (no key)");
  EXPECT_EQ(persMapTip(L"Map (key %ls)", L"Map (no key)", nullptr), L"Map (no key)");
}

// A boat that its placement moved off dry land, or refused, tells the player so once.
TEST(ReadoutGear, ABoatPutOnDryLandIsToldOnce) {
  EXPECT_STREQ(persPlacementNoticeKey(ML_PLACED_BOAT_MOVED), "hud.notice.boat.moved");
  EXPECT_STREQ(persPlacementNoticeKey(ML_PLACED_BOAT_REFUSED), "hud.notice.boat.refused");
  EXPECT_EQ(persPlacementNoticeKey(ML_PLACED_NOTHING), nullptr);
  mlVEHICLE model{};
  model.placementNotice = ML_PLACED_BOAT_MOVED;
  persPlacementNoticeTick(&model);
  EXPECT_EQ(model.placementNotice, ML_PLACED_NOTHING) << "told";
}

TEST(ReadoutGear, TheGearTextAndColourFollowTheHandleAndTheEngines) {
  const float green[4] = {0.3f, 1, 0.3f, 1}, yellow[4] = {1, 1, 0, 1}, red[4] = {1, 0, 0, 1};
  const float amber[4] = {1, 0.8f, 0, 1}, grey[4] = {0.6f, 0.6f, 0.6f, 1}, brown[4] = {0.7f, 0.5f, 0.3f, 1};
  const float blinkAlert[4] = {0.9f, 0.6f, 0, 1};
  struct Case {
    const char* what;
    int engines;          // 1 or 2 running engines, or 0: two stopped
    float handle;
    uint32_t now;         // bit 9 is the blink phase
    bool overspeed;       // the running engine is past its safe speed
    bool starting;
    persReadoutGear::Kind kind;
    int gear;
    const float* colour;
  } cases[] = {
      {"0.05 is gear 0, steady", 1, 0.05f, 0, false, false, persReadoutGear::NUMBER, 0, green},
      {"0.5 is gear 1", 1, 0.5f, 512, false, false, persReadoutGear::NUMBER, 1, green},
      {"0.04 is neutral, blinking off", 1, 0.04f, 0, false, false, persReadoutGear::NEUTRAL, 0, grey},
      {"neutral, blinking on", 1, 0.0f, 512, false, false, persReadoutGear::NEUTRAL, 0, yellow},
      {"reverse is an alert", 1, -0.2f, 512, false, false, persReadoutGear::REVERSE, 0, amber},
      {"reverse, phase off", 2, -0.2f, 0, false, false, persReadoutGear::REVERSE, 0, amber},
      {"past the safe speed: grey", 1, 2.0f, 0, true, false, persReadoutGear::NUMBER, 2, grey},
      {"past it in reverse: brown", 1, -1.0f, 0, true, false, persReadoutGear::REVERSE, 0, brown},
      {"starting blinks, off", 1, -1.0f, 0, true, true, persReadoutGear::REVERSE, 0, blinkAlert},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GearModel m(c.engines == 2 ? std::initializer_list<int>{1, 1} : std::initializer_list<int>{1});
    if (c.overspeed) m.parts[0].rpm = 3500.0;
    m.model.engineStartActive = c.starting;
    const persReadoutGear g = persReadoutGearFigures(&m.model, c.handle, c.now);
    ASSERT_TRUE(g.line);
    EXPECT_FALSE(g.kaput);
    EXPECT_EQ(g.kind, c.kind);
    EXPECT_EQ(g.gear, c.kind == persReadoutGear::NUMBER ? c.gear : g.gear);
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(g.colour[i], c.colour[i]);
  }
  // Two stopped engines: the plural label and kaput, in red; no engine at all: no line.
  GearModel stopped({0, 0});
  persReadoutGear g = persReadoutGearFigures(&stopped.model, 1.0f, 0);
  EXPECT_TRUE(g.kaput);
  EXPECT_EQ(g.engines, 2);
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(g.colour[i], red[i]);
  // A land vehicle's engine is a torque generator, never started: its gear shows.
  GearModel land({0});
  land.parts[0].kind = ML_PART_TORQUEGENERATOR;
  g = persReadoutGearFigures(&land.model, 1.0f, 512);
  EXPECT_TRUE(g.line);
  EXPECT_FALSE(g.kaput);
  EXPECT_EQ(g.kind, persReadoutGear::NUMBER);
  EXPECT_EQ(g.gear, 1);
  GearModel none({});
  EXPECT_FALSE(persReadoutGearFigures(&none.model, 1.0f, 0).line);
  EXPECT_FALSE(persReadoutGearFigures(nullptr, 1.0f, 0).line);
  // The gearbox decides whether the line shows at all, for ground vehicles only.
  EXPECT_TRUE(persReadoutHasGearbox(&stopped.model, VEH_TYPE_GROUND));
  EXPECT_FALSE(persReadoutHasGearbox(&stopped.model, VEH_TYPE_AIR));
  GearModel noGears({1}, 0);
  EXPECT_FALSE(persReadoutHasGearbox(&noGears.model, VEH_TYPE_GROUND));
}

TEST_F(Readout, ATankWithAGearboxPrintsItsGearAndTheObserverItsVisibility) {
  perstest::TestVehicle& tank = vehicleWithEye(VEH_TYPE_GROUND);
  GearModel gears({0, 0});
  tank.physics->components = &gears.list;
  persEnterVehicle(asVehicle(&tank), 0);
  ReadoutView seated;  // made while the tank is entered: it shows the gear
  for (auto& entry : seated.labels) entry.second = std::wstring(entry.first.begin(), entry.first.end());
  seated.languageStamp = engConfig.language;
  seated.Show();
  seated.Draw();
  EXPECT_EQ(seated.printed, L"hud.readout.gear.engines: hud.readout.gear.kaput\n   \n");
  // The panel made before the tank was entered (the HUD lives on from one vehicle to the next)
  // shows its gear as well.
  EXPECT_EQ(draw(), seated.printed);
  tank.physics->components = nullptr;

  perstest::TestVehicle& observer = vehicleWithEye(VEH_TYPE_FLOATER);
  persEnterVehicle(asVehicle(&observer), 0);
  EXPECT_EQ(draw().rfind(L"hud.readout.visible\nhud.readout.position: ", 0), 0u);
  observer.root->flags &= ~uint32_t(OBJECT_VISIBLE);
  EXPECT_EQ(draw().rfind(L"hud.readout.invisible\n", 0), 0u);
}

// A dead crew's vehicle is a wreck: while the death view runs, the aircraft's flight line and the
// tank's gear line are gone; the crew roster stays.
TEST_F(Readout, TheDeathViewShowsNoFlightOrGearFigures) {
  perstest::TestVehicle& plane = vehicleWithEye(VEH_TYPE_AIR);
  plane.physics->gLoad = -0.19f;
  persEnterVehicle(asVehicle(&plane), 0);
  EXPECT_NE(draw().find(L"hud.readout.gforce"), std::wstring::npos);
  localPlayerSetDeathView(true);
  EXPECT_EQ(draw(), L"   \n");
  localPlayerSetDeathView(false);

  perstest::TestVehicle& tank = vehicleWithEye(VEH_TYPE_GROUND);
  GearModel gears({0, 0});
  tank.physics->components = &gears.list;
  persEnterVehicle(asVehicle(&tank), 0);
  EXPECT_NE(draw().find(L"hud.readout.gear"), std::wstring::npos);
  localPlayerSetDeathView(true);
  EXPECT_EQ(draw(), L"   \n");
  localPlayerSetDeathView(false);
  tank.physics->components = nullptr;
}

}  // namespace

#include "ml/mlphys.h"
#include "ml/mlstep.h"

namespace {

// The flight line's angle of attack is the nose's angle over the flight path, whichever way the
// aircraft faces: flying at 100 m/s with the path 5 degrees below the nose it reads +5, above it
// -5; and the G-load is the one the frame step keeps.
TEST(ReadoutFlight, TheAngleOfAttackIsTheNosesAngleOverTheFlightPath) {
  constexpr double degree = 3.14159265358979323846 / 180;
  struct Case {
    const char* what;
    double roll, pitch, yaw;  // the attitude, degrees
    double aoa;
  } cases[] = {
      {"level, north", 0, 0, 0, 5},
      {"level, east", 0, 0, -90, 5},
      {"climbing, west", 0, 20, 90, -5},
      {"banked, south-east", 30, 10, -135, 8},
      {"diving, north-west", -10, -30, 45, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mlVEHICLE model{};
    model.attitude = {c.roll * degree, c.pitch * degree, c.yaw * degree};
    mlExportPose(&model);
    // The path in true world axes: ahead of the body, turned down from its nose by the angle.
    const WorldPosition_m ahead = mlBodyToWorld(&model, {0, 1, 0}), up = mlBodyToWorld(&model, {0, 0, 1});
    const double a = c.aoa * degree;
    const double path[3] = {std::cos(a) * ahead.x - std::sin(a) * up.x, std::cos(a) * ahead.y - std::sin(a) * up.y,
                            std::cos(a) * ahead.z - std::sin(a) * up.z};
    // The model's velocity counts x west and z down.
    model.velocity[0] = -100 * path[0];
    model.velocity[1] = 100 * path[1];
    model.velocity[2] = -100 * path[2];
    model.gLoad = 1.5f;
    const persReadoutFlight f = persReadoutFlightFigures(&model);
    EXPECT_NEAR(f.aoa, c.aoa, 0.2);
    EXPECT_NEAR(f.speed, 100, 0.1);
    EXPECT_DOUBLE_EQ(f.g, 1.5);
  }
}

// The game-information panel draws only while the setting is on, however the HUD around it is
// shown again.
TEST(HudTextView, TheGameInformationFollowsTheSetting) {
  const bool saved = engConfig.showInfo;
  for (const bool shown : {true, false}) {
    engConfig.showInfo = shown;
    GameInfoView info;
    info.Show();
    info.Draw();
    EXPECT_EQ(info.printed.empty(), !shown) << shown;
  }
  engConfig.showInfo = saved;
}

}  // namespace
