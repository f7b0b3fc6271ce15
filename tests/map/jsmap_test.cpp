// The "mapview" and "stratobject" script classes, run by scripts over a headless map view and the
// game client's waypoint list.
#include <gtest/gtest.h>

#include <string>

#include "client/GameClient.h"
#include "client/classdata.h"
#include "dorv/names.h"
#include "kaui/src/ScriptObject.h"
#include "map/mapscriptobject.h"
#include "map/mapview.h"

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

TEST_F(JsMap, StratTypeOfAnAirbase) {
  StratDB::StratObject airbase;
  airbase.stratClass = 8;
  airbase.name = "Northfield";
  auto* strat = new jsStratObject(&airbase, 2);
  js::root_ptr<jsStratObject> hold(strat);
  js::GetGlobal()->DefineProperty("airbase", strat, js::PROP_READONLY);
  EXPECT_EQ(evaluate("airbase.strattype"), "airbase");
  EXPECT_EQ(evaluate("airbase.stratclass"), "facility");
  StratDB::StratObject building;
  auto* b = new jsStratObject(&building, 3);
  js::root_ptr<jsStratObject> holdB(b);
  js::GetGlobal()->DefineProperty("building", b, js::PROP_READONLY);
  EXPECT_EQ(evaluate("'strattype' in building"), "false");
}

}  // namespace
