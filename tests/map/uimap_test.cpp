// The interface's map hooks: the in-game map's toggle, lock and hide (without an interface on
// screen), and the scripts' waypoints of this client.
#include <gtest/gtest.h>

#include "client/GameClient.h"
#include "client/classdata.h"
#include "dorv/names.h"
#include "kaui/src/ElementDOM.h"
#include "kaui/src/FileAccess.h"
#include "kaui/src/Layout.h"
#include "map/frontend.h"
#include "map/mapscriptobject.h"
#include "ui/uimap.h"

namespace {

TEST(IngameMap, ToggleTwiceAndTheLock) {
  uiMapLock(false);
  uiMapHideIngameMap(false);
  ASSERT_FALSE(uiMapIngameMapUp());
  uiMapToggleIngameMap(0, 768);  // a release does nothing
  EXPECT_FALSE(uiMapIngameMapUp());
  uiMapToggleIngameMap(1, 768);
  EXPECT_TRUE(uiMapIngameMapUp());
  uiMapToggleIngameMap(1, 768);
  EXPECT_FALSE(uiMapIngameMapUp());
  // Locked: the key changes nothing.
  uiMapLock(true);
  uiMapToggleIngameMap(1, 768);
  EXPECT_FALSE(uiMapIngameMapUp());
  uiMapLock(false);
  uiMapToggleIngameMap(1, 768);
  EXPECT_TRUE(uiMapIngameMapUp());
  // Hiding without an in-game map view still clears the flag.
  uiMapHideIngameMap(false);
  EXPECT_FALSE(uiMapIngameMapUp());
}

TEST(IngameMap, WaypointsOfThisClient) {
  GameClient* client = GameClient::Instance();
  uiMapClearWaypoints();
  auto& waypoints = client->GetClassData()->waypoints;
  ASSERT_TRUE(waypoints.empty());
  uiMapAddWaypoint("rally", 2, 7, 1000, -2000, "Rally point");
  uiMapAddWaypoint(nullptr, 2, 7, 0, 0, "no name: nothing");
  ASSERT_EQ(waypoints.size(), 1u);
  const Waypoint& w = waypoints[0];
  EXPECT_EQ(w.firstName, nameEncode("rally"));
  EXPECT_EQ(w.secondName, nameEncode("rally"));
  EXPECT_EQ(w.kind, 2);
  EXPECT_EQ(w.value, 7u);
  EXPECT_EQ(w.x, 1000);
  EXPECT_EQ(w.y, -2000);
  EXPECT_STREQ(w.label, "Rally point");
  EXPECT_EQ(w.present, 0);  // never sent to the host
  uiMapActivateWaypoint("rally");
  EXPECT_EQ(client->GetActiveWaypointId(), nameEncode("rally"));
  uiMapRemoveWaypoint("rally");
  EXPECT_TRUE(waypoints.empty());
  EXPECT_EQ(client->GetActiveWaypointId(), 0u);
  uiMapAddWaypoint("a", 1, 0, 0, 0, nullptr);
  uiMapActivateWaypoint("a");
  uiMapClearWaypoints();
  EXPECT_TRUE(waypoints.empty());
  EXPECT_EQ(client->GetActiveWaypointId(), 0u);
}

// After the interface's map start-up a layout's "mapview" element is a map view with its id,
// geometry, centre and layers.
TEST(IngameMap, TheMapviewElementBuildsAMapView) {
  uiMapInit();
  const std::string layout =
      "<mapview id=\"ingamemap\" x=\"0\" y=\"0\" width=\"400\" height=\"300\" sx=\"13.5\" "
      "sy=\"235.5\" scale=\"4\"><layer type=\"icon\" id=\"rendered\"/>"
      "<layer type=\"nosuch\"/></mapview>";
  kaui::RegisterMemoryFile("map.uixml", layout.data(), int32_t(layout.size()));
  kaui::View* view = kaui::LoadLayout("map.uixml", &kaui::MemoryFileOps);
  kaui::UnregisterMemoryFile("map.uixml");
  auto* map = dynamic_cast<SuperCellMapView*>(view);
  ASSERT_NE(map, nullptr);
  EXPECT_STREQ(map->Name(), "ingamemap");
  EXPECT_FLOAT_EQ(map->Width(), 400);
  EXPECT_FLOAT_EQ(map->Scale(), 4);
  EXPECT_FLOAT_EQ(map->PosX(), 13.5f * 12800);
  EXPECT_EQ(map->Renderers().size(), 1u);
  // Its script element is the map view object, answering the map's properties and natives as
  // well as the element's own.
  kaui::DOM::InitElement(view, nullptr);
  auto* element = dynamic_cast<jsMapView*>(kaui::DOM::ElementOf(view));
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->Map(), map);
  kaui::js::jsval result;
  ASSERT_TRUE(element->Evaluate("scale", &result));
  EXPECT_EQ(kaui::js::ToUTF8(result), "4");
  ASSERT_TRUE(element->Evaluate("typeof findmapobjects(200, 150).length", &result));
  EXPECT_EQ(kaui::js::ToUTF8(result), "number");
  // A handler of the element runs with the map view as `this`.
  view->Attributes()->AddString("dom/onmousedown", "globalThis.downSeen = this.mx + ',' + typeof this.sethclinks;");
  EXPECT_TRUE(kaui::DOM::RunViewHandler(view, "dom/onmousedown"));
  ASSERT_TRUE(element->Evaluate("globalThis.downSeen", &result));
  EXPECT_EQ(kaui::js::ToUTF8(result), "0,function");
  kaui::js::root_ptr<jsMapView> hold(element);
  // A script keeps the view's position object past the view.
  ASSERT_TRUE(element->Evaluate("globalThis.kept = position; kept.sx", &result));
  EXPECT_EQ(kaui::js::ToUTF8(result), "13.5");
  delete view;
  // The object loses its view with the element, and the kept position its view: it keeps its
  // last point, and moving it moves nothing.
  EXPECT_EQ(element->Map(), nullptr);
  ASSERT_TRUE(element->Evaluate("kept.x = 1000; kept.y = 2000; kept.sx + ',' + kept.y", &result));
  EXPECT_EQ(kaui::js::ToUTF8(result), "0.078125,2000");
  ASSERT_TRUE(element->Evaluate("scale", &result));
  EXPECT_EQ(kaui::js::ToUTF8(result), "undefined");
  EXPECT_TRUE(element->Evaluate("findmapobjects(200, 150)", &result));
  // Without an interface on screen nothing is found.
  EXPECT_EQ(uiMapFind("ingamemap"), nullptr);
}

TEST(IngameMap, MissionObjectsAreKept) {
  DorvObjectId a{}, b{};
  a.x = 16;
  a.id = 3;
  b.y = 32;
  b.id = 9;
  uiMapSetMissionObjects(a, b);
  EXPECT_EQ(uiMapMissionObjects()[0].id, 3);
  EXPECT_EQ(uiMapMissionObjects()[1].y, 32);
}

}  // namespace
