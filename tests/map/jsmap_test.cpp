// The "mapview" and "stratobject" script classes, run by scripts over a headless map view and the
// game client's waypoint list.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

#include "client/GameClient.h"
#include "client/classdata.h"
#include "dorv/names.h"
#include "kaui/src/Message.h"
#include "kaui/src/ScriptObject.h"
#include "kaui/src/View.h"
#include "map/hclinks.h"
#include "map/mapscriptobject.h"
#include "map/mapview.h"
#include "map/playerlayer.h"
#include "map/stratlayer.h"
#include "map/waypointlayer.h"
#include "rn/rn.h"

namespace js = kaui::js;

namespace {

class Global : public js::Object {
 public:
  Global() : js::Object(&cls, nullptr, nullptr) {}
  static js::Class cls;
};
js::Class Global::cls = {"mapglobal"};

class Engine : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_EQ(js::Init(), 0);
    ASSERT_EQ((new Global)->MakeGlobal(), 0);
  }
  void TearDown() override { js::Shutdown(); }
};
const ::testing::Environment* const kEngine = ::testing::AddGlobalTestEnvironment(new Engine);

std::vector<Waypoint>& list() { return GameClient::Instance()->GetClassData()->waypoints; }

Waypoint named(const char* handle, uint8_t local, uint8_t shared, WP_TYPE kind) {
  Waypoint w(local, nameEncode(handle), 5, kind, 2, 100, 200, 1000, "note");
  w.present = shared;
  return w;
}

std::string evaluate(const char* text) {
  js::jsval result;
  if (!js::GetGlobal()->Evaluate(text, &result))
    return "<error>";
  return js::ToUTF8(result);
}

class JsMap : public ::testing::Test {
 protected:
  void SetUp() override {
    list().clear();
    mapview = new jsMapView(&view);
    root = mapview;
    js::GetGlobal()->DefineProperty("map", mapview, js::PROP_READONLY);
  }
  void TearDown() override { list().clear(); }
  SuperCellMapView view;
  jsMapView* mapview = nullptr;
  js::root_ptr<jsMapView> root;
};

TEST_F(JsMap, NextHandleAndApproval) {
  list().push_back(named("R1", 1, 0, 2));
  list().push_back(named("R3", 1, 0, 2));
  EXPECT_EQ(evaluate("map.getnexthandle('rally')"), "R2");
  EXPECT_EQ(evaluate("map.getnexthandle('air')"), "");
  list().push_back(named("X1", 1, 1, 3));
  list().push_back(named("X2", 1, 1, 3));
  evaluate("map.approvereports()");
  ASSERT_EQ(list().size(), 4u);
  EXPECT_STREQ(nameToNarrow(list()[2].firstName), "C1");
  EXPECT_STREQ(nameToNarrow(list()[3].firstName), "C2");
}

TEST_F(JsMap, ScaleAndLayersFromText) {
  evaluate("map.scale = 8");
  EXPECT_FLOAT_EQ(view.Scale(), 8);
  EXPECT_EQ(evaluate("map.stabilized"), "true");
  EXPECT_EQ(evaluate("map.addlayer('<<< not xml'); 'ok'"), "ok");
}

// A facility's kind is its record's type, as a CP's is; the class comes from the record's class.
TEST_F(JsMap, StratTypeOfAnAirbase) {
  StratDB::StratObject airbase;
  airbase.stratClass = CLASS_FACILITY;
  airbase.type = FACILITY_AIRBASE;
  airbase.side = 3;
  airbase.originalSide = 2;
  airbase.name = "Northfield";
  auto* strat = new jsStratObject(&airbase, airbase.stratClass);
  js::root_ptr<jsStratObject> hold(strat);
  js::GetGlobal()->DefineProperty("airbase", strat, js::PROP_READONLY);
  EXPECT_EQ(evaluate("airbase.strattype"), "airbase");
  EXPECT_EQ(evaluate("airbase.stratclass"), "facility");
  EXPECT_EQ(evaluate("airbase.spawntype"), "2");
  EXPECT_EQ(evaluate("airbase.spawnable"), "true");
  EXPECT_EQ(evaluate("airbase.side + ' ' + airbase.originalside"), "allies axis");
  // The facility types by spawn kind, and a CP's own table.
  struct Case {
    int objectClass, type;
    const char* strattype;
    const char* spawntype;
  } cases[] = {
      {CLASS_FACILITY, FACILITY_DEPOT, "depot", "1"},
      {CLASS_FACILITY, FACILITY_FIREBASE, "firebase", "1"},
      {CLASS_FACILITY, FACILITY_ARMYBASE, "armybase", "1"},
      {CLASS_FACILITY, FACILITY_NAVALBASE, "navalbase", "3"},
      {CLASS_FACILITY, FACILITY_CITY, "city", "0"},
      {CLASS_FACILITY, 11, "", "0"},
      {CLASS_CP, 5, "bridge", "0"},
      {CLASS_CP, 8, "", "0"},
  };
  for (const Case& c : cases) {
    StratDB::StratObject record;
    record.stratClass = c.objectClass;
    record.type = c.type;
    auto* object = new jsStratObject(&record, c.objectClass);
    js::root_ptr<jsStratObject> holdObject(object);
    js::GetGlobal()->DefineProperty("object", object, 0);
    EXPECT_EQ(evaluate("object.strattype"), c.strattype) << c.objectClass << "/" << c.type;
    EXPECT_EQ(evaluate("object.spawntype"), c.spawntype) << c.objectClass << "/" << c.type;
  }
  StratDB::StratObject building;
  building.stratClass = CLASS_BUILDING;
  building.type = FACILITY_AIRBASE;
  auto* b = new jsStratObject(&building, building.stratClass);
  js::root_ptr<jsStratObject> holdB(b);
  js::GetGlobal()->DefineProperty("building", b, js::PROP_READONLY);
  EXPECT_EQ(evaluate("'strattype' in building"), "false");
  EXPECT_EQ(evaluate("building.spawntype"), "0");
}

// mx, my and mouseposition follow the view's mouse messages: a move or a left mouse-down
// stores the point, another button does not; the position is a new world point each read.
TEST_F(JsMap, PointerValuesFollowTheMouseMessages) {
  view.ResizeTo(300, 300);
  view.SetPositionXY(12800, 12800, false);
  EXPECT_EQ(evaluate("map.mx + ',' + map.my"), "0,0");
  auto send = [this](uint32_t what, float x, float y, int button) {
    kaui::Message m(what);
    m.AddFloat("ui/x", x);
    m.AddFloat("ui/y", y);
    m.AddLong("ui/button", button);
    view.MessageReceived(&m, nullptr);
  };
  send(kaui::kMsgMouseMoved, 75, 225, 0);
  EXPECT_EQ(evaluate("map.mx + ',' + map.my"), "75,225");
  EXPECT_EQ(evaluate("p = map.mouseposition; p.x + ',' + p.y"), "9600,16000");
  EXPECT_EQ(evaluate("map.objectclicked"), "false");
  send(kaui::kMsgMouseDown, 10, 10, 1);
  EXPECT_EQ(evaluate("map.mx + ',' + map.my"), "75,225");
  send(kaui::kMsgMouseDown, 150, 75, 0);
  EXPECT_EQ(evaluate("map.mx + ',' + map.my"), "150,75");
  EXPECT_EQ(evaluate("q = map.mouseposition; q.x + ',' + q.y"), "12800,9600");
  // Each read is a new position, not bound to the view: moving the view leaves it.
  EXPECT_EQ(evaluate("map.mouseposition === map.mouseposition"), "false");
  view.SetPositionXY(25600, 25600, false);
  EXPECT_EQ(evaluate("q.x + ',' + map.mouseposition.x"), "12800,25600");
  // The values are read-only.
  EXPECT_EQ(evaluate("map.mx = 5; map.my = 6; map.mx + ',' + map.my"), "150,75");
}

// The layer switches, the strategic display options and the flight, as the natives set them.
TEST_F(JsMap, LayersFiltersAndFlight) {
  view.ResizeTo(300, 300);
  kaui::ref_ptr<SuperCellMapView::Renderer> first = uiMapNewPlayerLayer("players");
  kaui::ref_ptr<SuperCellMapView::Renderer> second = uiMapNewPlayerLayer("players");
  first->name_ = second->name_ = "players";
  kaui::ref_ptr<CPRenderer> strat = new CPRenderer;
  view.AddRenderer(first.get());
  view.AddRenderer(second.get());
  view.AddRenderer(strat.get());
  second->enabled_ = false;
  // Only the first layer of the exact name; a missing "on" switches it off.
  struct Case {
    const char* call;
    bool first, second;
  } cases[] = {
      {"map.enablelayer('players')", false, false},
      {"map.enablelayer('players', 1)", true, false},
      {"map.enablelayer('Players', 0)", true, false},
      {"map.enablelayer()", true, false},
      {"map.enablelayer('players', 'x')", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_NE(evaluate(c.call), "<error>") << c.call;
    EXPECT_EQ(first->enabled_, c.first) << c.call;
    EXPECT_EQ(second->enabled_, c.second) << c.call;
  }

  evaluate("map.stratfilter('shownames', 'false')");
  EXPECT_FALSE(strat->Filter("shownames"));
  evaluate("map.stratfilter('shownames', 'true')");
  EXPECT_TRUE(strat->Filter("shownames"));
  EXPECT_EQ(evaluate("map.stratfilter('shownames')"), "<error>");

  // (0, 0) and points that are no numbers start no flight; a real point does.
  for (const char* call : {"map.panto(0, 0)", "map.panto(0, 0, 4)", "map.panto(NaN, 5)", "map.panto('x', 'y')"}) {
    evaluate(call);
    EXPECT_EQ(evaluate("map.stabilized"), "true") << call;
  }
  EXPECT_EQ(evaluate("map.panto(1000)"), "<error>");
  evaluate("map.panto(1000, 2000, 4)");
  EXPECT_EQ(evaluate("map.stabilized"), "false");
  EXPECT_FALSE(view.PanDone());
}

// deletereports asks the client to remove the reports only: a local one goes at once, one from
// the host stays for a player who does not lead the mission. findstratob gives null for no name
// and for a name the database does not know.
TEST_F(JsMap, DeleteReportsAndFindByName) {
  list().push_back(named("R1", 1, 0, 2));
  list().push_back(named("X1", 1, 1, 3));
  list().push_back(named("A1", 0, 0, 4));
  list().push_back(named("X2", 0, 1, 3));
  evaluate("map.deletereports()");
  ASSERT_EQ(list().size(), 3u);
  EXPECT_STREQ(nameToNarrow(list()[0].firstName), "R1");
  EXPECT_STREQ(nameToNarrow(list()[1].firstName), "A1");
  EXPECT_STREQ(nameToNarrow(list()[2].firstName), "X2");
  EXPECT_EQ(evaluate("map.findstratob()"), "null");
  EXPECT_EQ(evaluate("map.findstratob('')"), "null");
  EXPECT_EQ(evaluate("map.findstratob('Nowhere', 'Depot')"), "null");
}

// The waypoint layer's symbols as script objects: waypoints and reports split by kind into the
// same two arrays on every read, the active waypoint, and the natives that approve, activate and
// delete one.
TEST_F(JsMap, WaypointSymbols) {
  kaui::ref_ptr<WaypointLayer> layer = new WaypointLayer;
  EXPECT_EQ(evaluate("map.waypoints.length + ',' + map.reports.length + ',' + map.activewaypoint"), "0,0,null");
  view.AddRenderer(layer.get());
  auto add = [&](const Waypoint& w) {
    list().push_back(w);
    layer->symbols_[w.firstName] = new WaypointMapObject(layer.get(), w);
  };
  add(named("R1", 1, 0, 2));
  add(named("X1", 1, 1, 3));
  add(named("A1", 0, 0, 4));
  EXPECT_EQ(evaluate("w = map.waypoints; [w[0].name, w[1].name].sort().join() + ' ' + w.length"), "A1,R1 2");
  EXPECT_EQ(evaluate("map.waypoints === w && map.reports === map.reports"), "true");
  EXPECT_EQ(evaluate("r = map.reports[0]; [r.objecttype, r.name, r.type, r.local, r.shared, r.notes, r.active,"
                     " r.position.x, r.position.y].join()"),
            "waypoint,X1,3,true,true,note,false,100,200");
  EXPECT_EQ(evaluate("map.activewaypoint"), "null");

  evaluate("map.setactivewaypoint(r)");
  EXPECT_EQ(GameClient::Instance()->GetActiveWaypointId(), nameEncode("X1"));
  EXPECT_EQ(evaluate("map.activewaypoint.name + ' ' + r.active"), "X1 true");
  // Only a local shared waypoint is approved: it comes back under the first free C handle.
  for (const char* call : {"map.approvewaypoint(5)", "map.approvewaypoint(w[1])", "map.approvewaypoint(w[0])"})
    evaluate(call);
  ASSERT_EQ(list().size(), 3u);
  evaluate("map.approvewaypoint(r)");
  ASSERT_EQ(list().size(), 3u);
  EXPECT_STREQ(nameToNarrow(list().back().firstName), "C1");
  EXPECT_EQ(list().back().kind, 3);
  EXPECT_EQ(GameClient::Instance()->GetActiveWaypointId(), 0u);
  EXPECT_EQ(evaluate("map.approvewaypoint()"), "<error>");
  EXPECT_EQ(evaluate("map.deletewaypoint()"), "<error>");
  evaluate("map.deletewaypoint('R1')");
  EXPECT_EQ(list().size(), 3u);
  evaluate("map.deletewaypoint(w[1].name == 'R1' ? w[1] : w[0])");
  ASSERT_EQ(list().size(), 2u);
  EXPECT_STREQ(nameToNarrow(list()[0].firstName), "A1");
  // A held symbol object outlives the layer's symbol.
  layer->symbols_.clear();
  EXPECT_EQ(evaluate("map.reports.length + ' ' + r.name"), "0 X1");
}

// addwaypoint: nothing offline; online a local shared waypoint at the world point under the view
// point, named by its name, else by the next free handle of its kind's letter, else 0.
TEST_F(JsMap, AddWaypoint) {
  view.ResizeTo(300, 300);
  view.SetPositionXY(12800, 12800, false);
  const int wasOnline = rnOnline;
  rnOnline = 0;
  evaluate("map.addwaypoint('rally', 150, 150, 'Hill', 'notes')");
  EXPECT_TRUE(list().empty());
  rnOnline = 1;
  struct Case {
    const char* call;
    const char* handle;
    int type, subtype;
  } cases[] = {
      {"map.addwaypoint('gun', 150, 150, '', 'tanks here')", "", 3, 5},
      {"map.addwaypoint('rally', 150, 150)", "R1", 2, 0},
      {"map.addwaypoint('rally', 150, 150, 'Hill')", "Hill", 2, 0},
      {"map.addwaypoint('attack', 150, 150, 'ABCDEFGHIJK')", "A1", 4, 0},
      {"map.addwaypoint('Mortar', 150, 150, '')", "", 0, 0},
  };
  for (const Case& c : cases) {
    list().clear();
    EXPECT_NE(evaluate(c.call), "<error>") << c.call;
    ASSERT_EQ(list().size(), 1u) << c.call;
    const Waypoint& w = list()[0];
    EXPECT_STREQ(w.firstName ? nameToNarrow(w.firstName) : "", c.handle) << c.call;
    EXPECT_EQ(int(w.kind), c.type) << c.call;
    EXPECT_EQ(int(w.value), c.subtype) << c.call;
    EXPECT_EQ(w.x, 12800) << c.call;
    EXPECT_EQ(w.y, 12800) << c.call;
    EXPECT_TRUE(w.flag && w.present) << c.call;
  }
  EXPECT_STREQ(list()[0].label, "");
  list().clear();
  evaluate("map.addwaypoint('gun', 75, 225, '', 'tanks here')");
  ASSERT_EQ(list().size(), 1u);
  EXPECT_STREQ(list()[0].label, "tanks here");
  EXPECT_EQ(list()[0].x, 9600);
  EXPECT_EQ(list()[0].y, 16000);
  // Too few arguments fail; a point that is no number adds nothing.
  list().clear();
  EXPECT_EQ(evaluate("map.addwaypoint('gun', 1)"), "<error>");
  evaluate("map.addwaypoint('gun', 1e30, 5)");
  evaluate("map.addwaypoint('gun', NaN, 5)");
  EXPECT_TRUE(list().empty());
  rnOnline = wasOnline;
}

// ---- the symbol objects -------------------------------------------------------------------------

// The strategic records the symbols' look-ups find.
std::deque<StratDB::StratObject> records;
StratDB::StratObject* findRecord(const DorvObjectId& key) {
  for (auto& o : records)
    if (o.supercellX * 16 == key.x && o.supercellY * 16 == key.y && o.id == key.id)
      return &o;
  return nullptr;
}
void noCPs(std::vector<StratDB::StratObject*>& out, int, int) { out.clear(); }
const MapStratSource kRecords = {findRecord, noCPs, nullptr};

StratDB::StratObject& record(int sx, int sy, int id, const char* name) {
  StratDB::StratObject& o = records.emplace_back();
  o.supercellX = int16_t(sx);
  o.supercellY = int16_t(sy);
  o.id = uint16_t(id);
  o.stratClass = CLASS_CP;
  o.type = 1;
  o.posX = float(sx * 12800 + 6400);
  o.posY = float(sy * 12800 + 6400);
  o.name = name;
  return o;
}

// Symbols hit everywhere, so that a search under any point finds them.
class HitStrat : public StratMapObject {
 public:
  HitStrat(CPRenderer* layer, const StratDB::StratObject& o) : StratMapObject(layer, o, 0) {}
  bool IsHit(SuperCellMapView*, float, float) override { return true; }
};
class HitVehicle : public VehicleMapObject {
 public:
  explicit HitVehicle(PlayerLayer* layer) : VehicleMapObject(layer, 7, 0) {
    visible_ = true;
    name_ = L"Hansi";
  }
  bool IsHit(SuperCellMapView*, float, float) override { return true; }
};

class JsMapSymbols : public JsMap {
 protected:
  void SetUp() override {
    JsMap::SetUp();
    records.clear();
    mapSetStratSource(&kRecords);
    view.ResizeTo(300, 300);
  }
  void TearDown() override {
    view.SetSelected(nullptr);
    view.SetHover(nullptr);
    mapSetStratSource(nullptr);
    JsMap::TearDown();
  }
  void define(const char* name, js::Object* object) { js::GetGlobal()->DefineProperty(name, object, 0); }
};

// A copy of a record (one a map symbol carries) leads the script object to the database's own
// record; a record the database does not know is kept as given.
TEST_F(JsMapSymbols, AStratObjectKeepsTheDatabasesOwnRecord) {
  StratDB::StratObject& shared = record(3, 4, 17, "Ashford");
  shared.side = 2;
  StratDB::StratObject copy;
  copy.supercellX = 3;
  copy.supercellY = 4;
  copy.id = 17;
  copy.stratClass = CLASS_CP;
  copy.side = 1;
  auto* strat = new jsStratObject(&copy, CLASS_CP);
  js::root_ptr<jsStratObject> hold(strat);
  EXPECT_EQ(strat->object_, &shared);
  js::GetGlobal()->DefineProperty("copied", strat, js::PROP_READONLY);
  EXPECT_EQ(evaluate("copied.side"), "axis");

  StratDB::StratObject stranger;
  stranger.id = 99;
  auto* lone = new jsStratObject(&stranger, CLASS_CP);
  js::root_ptr<jsStratObject> holdLone(lone);
  EXPECT_EQ(lone->object_, &stranger);
}

// A unit or country as the interface would make it: its number under "id".
class IdObject : public js::Object {
 public:
  explicit IdObject(int id) : js::Object(&cls, nullptr, nullptr) { DefineProperty("id", js::IntValue(id), 0); }
  static js::Class cls;
};
js::Class IdObject::cls = {"idobject"};
js::Object* makeIdObject(int id) { return new IdObject(id); }
js::Object* makeBrigade(uint16_t id) { return id == 4321 ? nullptr : makeIdObject(id); }

// The record's name made plain, its country and its brigades through the interface's makers,
// no parent and no linked records in a database that has none.
TEST_F(JsMapSymbols, AStratObjectsNameCountryAndBrigades) {
  StratDB::StratObject& town = record(3, 4, 21, "K\xf6ln-M\xfchle");
  town.country = 4;
  town.units = {1002, 4321, 1003};
  mapSetScriptMakers(makeIdObject, makeBrigade);
  auto* strat = new jsStratObject(&town, CLASS_CP);
  js::root_ptr<jsStratObject> hold(strat);
  js::GetGlobal()->DefineProperty("town", strat, js::PROP_READONLY);
  EXPECT_EQ(evaluate("town.ascii"), "Koln-Muhle");
  EXPECT_EQ(evaluate("town.country.id"), "4");
  EXPECT_EQ(evaluate("town.brigades.map(function (b) { return b.id; }).join()"), "1002,1003");
  EXPECT_EQ(evaluate("town.brigades === town.brigades"), "true");
  EXPECT_EQ(evaluate("town.parent"), "null");
  EXPECT_EQ(evaluate("town.children.length"), "0");
  EXPECT_EQ(evaluate("town.deepwaterport"), "false");
  mapSetScriptMakers(nullptr, nullptr);
  EXPECT_EQ(evaluate("town.brigades.length"), "0");
}

// validmissionorigin over the player's side and brigade selection (brigade 1002 of division
// 1001): facilities of the player's side whose control point holds the selection.
TEST_F(JsMapSymbols, ValidMissionOrigin) {
  auto* data = GameClient::Instance()->GetClassData();
  const int wasCountry = data->playerStatus.country;
  const BrigadeSelection wasSelection = data->selectedBrigade;
  data->playerStatus.country = 1;
  data->selectedBrigade.detail.id = 1002;
  data->selectedBrigade.detail.parentId = 1001;
  StratDB::StratObject& withDivision = record(3, 4, 1, "Ashford");
  withDivision.units = {1001};
  StratDB::StratObject& withBrigade = record(3, 4, 2, "Brecken");
  withBrigade.units = {1002};
  StratDB::StratObject& empty = record(3, 4, 3, "Cley");
  struct Case {
    const char* what;
    int stratClass, type, side;
    StratDB::StratObject* cp;
    StratDB::StratObject* depotLink;
    int code;
  } cases[] = {
      {"control point", CLASS_CP, 1, 1, nullptr, nullptr, 2},
      {"enemy firebase", CLASS_FACILITY, FACILITY_FIREBASE, 2, &withBrigade, nullptr, 4},
      {"own factory", CLASS_FACILITY, FACILITY_FACTORY, 1, &withBrigade, nullptr, 3},
      {"firebase with the division only", CLASS_FACILITY, FACILITY_FIREBASE, 1, &withDivision, nullptr, 5},
      {"firebase with the brigade", CLASS_FACILITY, FACILITY_FIREBASE, 1, &withBrigade, nullptr, 1},
      {"army base with the division", CLASS_FACILITY, FACILITY_ARMYBASE, 1, &withDivision, nullptr, 1},
      {"empty army base", CLASS_FACILITY, FACILITY_ARMYBASE, 1, &empty, nullptr, 5},
      {"depot linked to the brigade", CLASS_FACILITY, FACILITY_DEPOT, 1, &empty, &withBrigade, 1},
      {"depot linked to the division", CLASS_FACILITY, FACILITY_DEPOT, 1, &empty, &withDivision, 5},
  };
  int id = 10;
  for (const Case& c : cases) {
    StratDB::StratObject& f = record(3, 4, id++, c.what);
    f.stratClass = c.stratClass;
    f.type = c.type;
    f.side = c.side;
    f.parent = c.cp;
    f.linkOrigin = c.depotLink;
    f.linkOriginKnown = c.depotLink != nullptr;
    auto* strat = new jsStratObject(&f, c.stratClass);
    js::root_ptr<jsStratObject> hold(strat);
    js::GetGlobal()->DefineProperty("origin", strat, 0);
    EXPECT_EQ(evaluate("origin.validmissionorigin()"), std::to_string(c.code)) << c.what;
  }
  // Called on anything but a stratobject: 0, and the script goes on.
  EXPECT_EQ(evaluate("({v: origin.validmissionorigin}).v() + 1"), "1");
  data->playerStatus.country = wasCountry;
  data->selectedBrigade = wasSelection;
}

// selectedobject and overobject: the same object while the same strategic symbol stays selected
// (or hovered), null for another kind of symbol; assigning selects a cpmapobject's symbol only.
TEST_F(JsMapSymbols, SelectedAndHoveredStrategicSymbols) {
  record(3, 4, 1, "Ashford");
  kaui::ref_ptr<StratMapObject> town = new HitStrat(nullptr, records[0]);
  kaui::ref_ptr<StratMapObject> other = new HitStrat(nullptr, record(3, 4, 2, "Brecken"));
  EXPECT_EQ(evaluate("map.selectedobject + ',' + map.overobject"), "null,null");
  view.SetSelected(town.get());
  EXPECT_EQ(evaluate("s = map.selectedobject; s === map.selectedobject"), "true");
  EXPECT_EQ(evaluate("[s.objecttype, s.stratobject.name, s.stratobject.stratclass].join()"), "strat,Ashford,cp");
  view.SetSelected(other.get());
  EXPECT_EQ(evaluate("map.selectedobject !== s && map.selectedobject.stratobject.name"), "Brecken");
  // A vehicle's symbol is no strategic symbol.
  kaui::ref_ptr<PlayerLayer> players = new PlayerLayer;
  kaui::ref_ptr<VehicleMapObject> vehicle = new HitVehicle(players.get());
  vehicle->selectable_ = true;
  view.SetSelected(vehicle.get());
  EXPECT_EQ(evaluate("map.selectedobject"), "null");
  // Assigning: a cpmapobject selects its symbol (and is the object read back); anything else
  // selects nothing.
  evaluate("map.selectedobject = s");
  EXPECT_EQ(view.Selected(), town.get());
  EXPECT_EQ(evaluate("map.selectedobject === s"), "true");
  evaluate("map.selectedobject = 5");
  EXPECT_EQ(view.Selected(), nullptr);
  EXPECT_EQ(evaluate("map.selectedobject"), "null");

  view.SetHover(town.get());
  EXPECT_EQ(evaluate("o = map.overobject; o === map.overobject && o.stratobject.name"), "Ashford");
  EXPECT_EQ(evaluate("map.overobject = null; map.overobject === o"), "true");
  view.SetHover(vehicle.get());
  EXPECT_EQ(evaluate("map.overobject"), "null");
  // A symbol whose record the database no longer has: no stratobject.
  records.clear();
  view.SetHover(other.get());
  EXPECT_EQ(evaluate("map.overobject.objecttype + ',' + map.overobject.stratobject"), "strat,null");
}

// findmapobjects gives one object per hit symbol of a known kind, in the same array each call;
// findcpobject finds the strategic layer's symbol of a stratobject.
TEST_F(JsMapSymbols, FindMapObjectsAndFindCPObject) {
  kaui::ref_ptr<CPRenderer> strat = new CPRenderer;
  kaui::ref_ptr<PlayerLayer> players = new PlayerLayer;
  view.AddRenderer(strat.get());
  view.AddRenderer(players.get());
  kaui::ref_ptr<StratMapObject> town = new HitStrat(strat.get(), record(3, 4, 1, "Ashford"));
  strat->AddObject(town.get());
  strat->objects_->push_back(town.get());
  kaui::ref_ptr<VehicleMapObject> vehicle = new HitVehicle(players.get());
  players->objects_->push_back(vehicle.get());
  // A plain symbol of another kind is left out; the indexes stay dense.
  kaui::ref_ptr<SuperCellMapView::MapObject> plain = new SuperCellMapView::MapObject;
  view.Objects()->push_back(plain.get());

  EXPECT_EQ(evaluate("f = map.findmapobjects(150.4, 149.6); [f.length, f[0].objecttype, f[1].objecttype,"
                     " f[0].callsign, f[1].stratobject.name].join()"),
            "2,vehicle,strat,Hansi,Ashford");
  players->objects_->clear();
  EXPECT_EQ(evaluate("map.findmapobjects(1, 2) === f && f.length"), "1");
  EXPECT_EQ(evaluate("map.findmapobjects(1)"), "<error>");
  EXPECT_EQ(evaluate("map.findmapobjects('x', NaN).length"), "1");

  EXPECT_EQ(evaluate("c = map.findcpobject(f[0].stratobject); c.objecttype + ',' + c.stratobject.name"),
            "strat,Ashford");
  EXPECT_EQ(evaluate("map.findcpobject(5)"), "<error>");
  EXPECT_EQ(evaluate("map.findcpobject()"), "<error>");
  StratDB::StratObject& lonely = record(9, 9, 4, "Lonely");
  auto* unknown = new jsStratObject(&lonely, lonely.stratClass);
  js::root_ptr<jsStratObject> hold(unknown);
  define("lonely", unknown);
  EXPECT_EQ(evaluate("map.findcpobject(lonely)"), "null");
  view.SetSelected(nullptr);
}

// A script keeps a control point's object after its layer is gone: selecting and deselecting it
// later on the view no longer reaches the layer.
TEST_F(JsMapSymbols, AKeptCPObjectOutlivesItsLayer) {
  kaui::ref_ptr<CPRenderer> strat = new CPRenderer;  // a layer of a map since closed
  kaui::ref_ptr<StratMapObject> town = new CPMapObject(strat.get(), record(3, 4, 1, "Ashford"), 0);
  strat->AddObject(town.get());
  view.SetSelected(town.get());
  EXPECT_EQ(evaluate("kept = map.selectedobject; kept.stratobject.name"), "Ashford");
  view.SetSelected(nullptr);
  strat = nullptr;  // the layer is freed; the script still holds the symbol
  EXPECT_FALSE(town->HasLayer());
  evaluate("map.selectedobject = kept");
  EXPECT_EQ(view.Selected(), town.get());
  evaluate("map.selectedobject = null");
  EXPECT_EQ(view.Selected(), nullptr);
  EXPECT_EQ(evaluate("kept.objecttype"), "strat");
}

// A script class named "brigade" with an id, as the interface's client objects make them.
class Brigade : public js::Object {
 public:
  explicit Brigade(int id) : js::Object(&cls, nullptr, nullptr) { DefineProperty("id", js::IntValue(id), 0); }
  static js::Class cls;
};
js::Class Brigade::cls = {"brigade"};

// sethclinks shows a brigade's division or the divisions at a strategic object on the view's
// links layer; other values and a view without that layer change nothing.
TEST_F(JsMapSymbols, HighCommandLinks) {
  sdm_lookup_id town;  // a cell of supercell (3, 4)
  town.x = 3 * 16 + 5;
  town.y = 4 * 16 + 9;
  town.id = 1;
  auto division = std::make_unique<HCUnit>(2000, 2, 0, 4, 1, 0, 0, 0, "division", "d", 0, town, 0, 0);
  auto brigade = std::make_unique<HCUnit>(2001, 1, 2000, 4, 1, 0, 0, 0, "brigade", "b", 0, town, 0, 0);
  StratDB::StratObject& ashford = record(3, 4, 1, "Ashford");
  ashford.units = {2001};
  auto* object = new jsStratObject(&ashford, ashford.stratClass);
  js::root_ptr<jsStratObject> hold(object);
  define("ashford", object);
  auto* unit = new Brigade(2001);
  js::root_ptr<Brigade> holdUnit(unit);
  define("unit", unit);
  EXPECT_EQ(evaluate("map.sethclinks(ashford)"), "null");

  kaui::ref_ptr<StrategicLayer> layer = new StrategicLayer;
  view.AddRenderer(layer.get());
  HCLinksMapObject* links = HCLinksMapObject::ForLayer(layer.get());
  EXPECT_EQ(evaluate("map.sethclinks(ashford)"), "null");
  EXPECT_EQ(links->object_, &ashford);
  EXPECT_EQ(links->links_.size(), 1u);
  evaluate("map.sethclinks(null)");
  evaluate("map.sethclinks({id: 2001})");
  EXPECT_EQ(links->focus_, nullptr);
  evaluate("map.sethclinks(unit)");
  EXPECT_EQ(links->focus_, division.get());
  EXPECT_EQ(evaluate("map.sethclinks.call(5, unit)"), "<error>");
}

// The vehicle symbol object: its kind and callsign, the contact menu of the view its layer draws
// on, and the private message natives that do nothing for another `this`.
TEST_F(JsMapSymbols, VehicleSymbolObject) {
  kaui::ref_ptr<PlayerLayer> players = new PlayerLayer;
  view.AddRenderer(players.get());
  players->view_ = &view;
  auto* menu = new kaui::View;
  menu->SetName("contactmenu");
  menu->Hide();
  view.AddChild(menu);
  kaui::ref_ptr<VehicleMapObject> symbol = new HitVehicle(players.get());
  auto* object = new jsVehicleMapObject(symbol.get());
  js::root_ptr<jsVehicleMapObject> hold(object);
  define("vehicle", object);
  EXPECT_EQ(evaluate("vehicle.objecttype + ',' + vehicle.callsign"), "vehicle,Hansi");
  EXPECT_EQ(evaluate("vehicle.callsign = 'x'; vehicle.callsign"), "Hansi");
  EXPECT_EQ(evaluate("vehicle.onrightclick.call(5); vehicle.setchattoplayer.call(map)"), "undefined");
  EXPECT_FALSE(menu->IsVisible());
  EXPECT_EQ(evaluate("vehicle.onrightclick()"), "undefined");
  EXPECT_TRUE(menu->IsVisible());
  EXPECT_EQ(evaluate("vehicle.setchattoplayer()"), "undefined");
  // A symbol object without a symbol reads empty values.
  auto* empty = new jsVehicleMapObject(nullptr);
  js::root_ptr<jsVehicleMapObject> holdEmpty(empty);
  define("empty", empty);
  EXPECT_EQ(evaluate("empty.objecttype + ',' + empty.callsign + ',' + empty.onrightclick()"), "vehicle,,undefined");
}

}  // namespace
