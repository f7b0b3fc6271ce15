// The "position" and "boundingbox" script classes, the map view's bound position and the
// strategic object's position, box and orders, run by scripts over a headless map view.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/core/localplayer.h"
#include "client/GameClient.h"
#include "client/classdata.h"
#include "kaui/src/ScriptObject.h"
#include "map/mapscriptobject.h"
#include "map/mapview.h"
#include "rn/rn.h"
#include "trn/trn.h"

namespace js = kaui::js;

namespace {

std::string run(const char* text) {
  js::jsval result;
  if (!js::GetGlobal()->Evaluate(text, &result))
    return "<error>";
  return js::ToUTF8(result);
}

double number(const char* text) {
  js::jsval result;
  double d = -1e30;
  if (js::GetGlobal()->Evaluate(text, &result))
    js::ToNumber(result, &d);
  return d;
}

class JsPosition : public ::testing::Test {
 protected:
  void SetUp() override {
    mapview = new jsMapView(&view);
    root = mapview;
    js::GetGlobal()->DefineProperty("pmap", mapview, js::PROP_READONLY);
  }
  SuperCellMapView view;
  jsMapView* mapview = nullptr;
  js::root_ptr<jsMapView> root;
};

TEST_F(JsPosition, UnitsOfAPoint) {
  run("var p = pmap.getposition(12800, 25600);");
  EXPECT_DOUBLE_EQ(number("p.sx"), 1);
  EXPECT_DOUBLE_EQ(number("p.sy"), 2);
  EXPECT_NEAR(number("p.lon"), 0.26667, 1e-5);
  EXPECT_NEAR(number("p.lat"), 0.42667, 1e-5);
  EXPECT_DOUBLE_EQ(number("p.lon = 180; p.x"), 8640000);
  EXPECT_DOUBLE_EQ(number("p.sy = 0.5; p.y"), 6400);
  EXPECT_NEAR(number("p.lat = 70.1875; p.y"), 4211200, 1);
  // A value that is no number leaves the point alone.
  EXPECT_DOUBLE_EQ(number("p.x = 'east'; p.x"), 8640000);
  // Fewer than two numbers give (0, 0).
  EXPECT_EQ(run("var q = pmap.getposition(5); q.x + ',' + q.y"), "0,0");
}

TEST_F(JsPosition, BoundPositionFollowsAndMovesTheView) {
  view.SetPositionXY(1000, 2000, true);
  EXPECT_EQ(run("var b = pmap.position; b.x + ',' + b.y"), "1000,2000");
  // The view pans away; writing x without reading moves it to the new x and the y read last.
  view.SetPositionXY(5000, 7000, true);
  run("b.x = 3000;");
  EXPECT_FLOAT_EQ(view.PosX(), 3000);
  EXPECT_FLOAT_EQ(view.PosY(), 2000);
  EXPECT_DOUBLE_EQ(number("b.sx"), 3000.0 / 12800.0);
  // Assigning a position object centres the view; any other value does nothing.
  run("pmap.position = pmap.getposition(1000, 2000);");
  EXPECT_FLOAT_EQ(view.PosX(), 1000);
  EXPECT_FLOAT_EQ(view.PosY(), 2000);
  run("pmap.position = 42;");
  EXPECT_FLOAT_EQ(view.PosX(), 1000);
  EXPECT_EQ(run("pmap.position === pmap.position"), "true");
}

TEST_F(JsPosition, BoxOfAStrategicObjectAndItsMargins) {
  StratDB::StratObject cp;
  cp.stratClass = 1;
  cp.type = 3;
  cp.posX = 1000;
  cp.posY = 2000;
  cp.name = "Ashford";
  auto* strat = new jsStratObject(&cp, 1);
  js::root_ptr<jsStratObject> hold(strat);
  js::GetGlobal()->DefineProperty("ashford", strat, js::PROP_READONLY);
  // Without linked objects the box has size zero at the object's own point.
  EXPECT_EQ(run("var bb = ashford.bbox; [bb.topleft.x, bb.topleft.y, bb.bottomright.x, "
                "bb.bottomright.y].join(',')"),
            "1000,2000,1000,2000");
  EXPECT_EQ(run("ashford.bbox === bb && ashford.position === ashford.position"), "true");
  EXPECT_EQ(run("ashford.position.x + ',' + ashford.position.y"), "1000,2000");
  const struct {
    const char* call;
    const char* result;
  } cases[] = {
      {"bb.contains(pmap.getposition(1000, 2000))", "true"},
      {"bb.contains(pmap.getposition(900, 2000), 100)", "true"},
      {"bb.contains(pmap.getposition(899, 2000), 100)", "false"},
      {"bb.contains(pmap.getposition(1000, 2100), 100)", "true"},
      {"bb.contains(pmap.getposition(1000, 1899), 100)", "false"},
      {"bb.contains(pmap.getposition(900, 2000), 100, 1)", "false"},  // margin ignored
      {"bb.contains(pmap.getposition(1000, 2000), -1)", "false"},      // shrunk to nothing
      {"bb.contains(pmap.getposition(1000, 2000), 'x')", "true"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(run(c.call), c.result) << c.call;
  // No argument, or a first argument that is no position, ends the script.
  EXPECT_EQ(run("bb.contains()"), "<error>");
  EXPECT_EQ(run("bb.contains(ashford)"), "<error>");
  EXPECT_EQ(run("bb.contains.call(ashford, pmap.getposition(0, 0))"), "<error>");
}

TEST_F(JsPosition, OrdersReportWhetherTheyWereSent) {
  StratDB::StratObject cp;
  cp.stratClass = 1;
  cp.name = "Brecken";
  auto* strat = new jsStratObject(&cp, 1);
  js::root_ptr<jsStratObject> hold(strat);
  js::GetGlobal()->DefineProperty("brecken", strat, js::PROP_READONLY);
  // Offline there is no chat connection: nothing is sent, and the script is told so.
  EXPECT_EQ(run("[brecken.attack(), brecken.defend(), brecken.clear()].join(',')"),
            "false,false,false");
}

TEST_F(JsPosition, WhichOrdersThePlayersSideMayGive) {
  int32_t& country = GameClient::Instance()->GetClassData()->playerStatus.country;
  const int32_t saved = country;
  country = 1;  // allied
  StratDB::StratObject cp;
  cp.stratClass = 1;
  cp.type = 3;
  cp.country = 4;  // held by the axis
  cp.name = "Hollen";
  auto* strat = new jsStratObject(&cp, 1);
  js::root_ptr<jsStratObject> hold(strat);
  js::GetGlobal()->DefineProperty("hollen", strat, js::PROP_READONLY);
  const char* orders = "[hollen.canattack, hollen.candefend, hollen.canclear].join(',')";
  // Enemy held, in contention, no objectives.
  cp.stratFlags = CP_STAT_CONTENTION;
  EXPECT_EQ(run(orders), "true,false,false");
  // An allied attack objective is set.
  cp.stratFlags = CP_STAT_CONTENTION | 0x40000;
  EXPECT_EQ(run(orders), "false,false,true");
  // Held by the player's own side: no attack.
  cp.stratFlags = CP_STAT_ENEMY_LINKED;
  cp.country = 3;
  EXPECT_EQ(run(orders), "false,false,false");
  // A bridge: attack and defend while no allied objective is set there.
  cp.type = 5;
  cp.stratFlags = 0x100000;  // an axis objective only
  EXPECT_EQ(run(orders), "true,true,false");
  country = 0;  // no side: nothing
  EXPECT_EQ(run(orders), "false,false,false");
  country = saved;
}

TEST_F(JsPosition, PlayerInTheMenus) {
  auto* player = new jsPlayer(nullptr);
  js::root_ptr<jsPlayer> hold(player);
  js::GetGlobal()->DefineProperty("player", player, js::PROP_READONLY);
  // No vehicle: return to base is impossible, and values needing the vehicle were never read.
  EXPECT_EQ(run("player.rtb"), "2");
  EXPECT_EQ(run("player.rtbfac === null"), "true");
  EXPECT_EQ(run("typeof player.primaryammocount + typeof player.state + typeof player.vehicletype"),
            "undefinedundefinedundefined");
  EXPECT_EQ(run("player.isoversupplied"), "false");
  // The eye position: the world origin minus the camera's position (the negated eye in render
  // coordinates), whatever way the view turns its translation.
  FLOAT64VECTOR origin{0, 0, 0};
  trnGetWorldOrigin(&origin);
  const float saved[3] = {rnCamera.position[0], rnCamera.position[1], rnCamera.position[2]};
  const float savedTranslation[3] = {rnCamera.translation[0], rnCamera.translation[1], rnCamera.translation[2]};
  rnCamera.position[0] = 100;
  rnCamera.position[1] = -250;
  rnCamera.translation[0] = 250;  // a view turned a quarter round
  rnCamera.translation[1] = 100;
  EXPECT_DOUBLE_EQ(number("player.position.x"), float(origin.x - 100));
  EXPECT_DOUBLE_EQ(number("player.position.y"), float(origin.y + 250));
  EXPECT_EQ(run("player.position === player.position"), "true");
  std::copy(saved, saved + 3, rnCamera.position);
  std::copy(savedTranslation, savedTranslation + 3, rnCamera.translation);
}

TEST_F(JsPosition, PlayerBodyFollowsTheLocalPlayersRecord) {
  auto* player = new jsPlayer(nullptr);
  js::root_ptr<jsPlayer> hold(player);
  js::GetGlobal()->DefineProperty("player", player, js::PROP_READONLY);
  const LocalPlayerPhysiology saved = localPlayer().crew.physiology;
  LocalPlayerPhysiology body;
  body.energy = 0.25f;
  body.blood = 0.75f;
  localPlayerSetPhysiology(body);
  EXPECT_EQ(run("player.atp + ',' + player.blood"), "0.25,0.75");
  localPlayerSetPhysiology(saved);
}

TEST(PlayerObject, WeaponIconNames) {
  const struct {
    int index;
    const char* name;
  } cases[] = {{0, "none"}, {3, "mas38"}, {16, "knife"}, {23, "ammocan"}, {31, "map"},
               {34, "k98k"}, {38, "glmortar"}, {39, ""}, {-1, ""}};
  for (const auto& c : cases)
    EXPECT_STREQ(jsPlayer::WeaponIconName(c.index), c.name) << c.index;
}

}  // namespace
