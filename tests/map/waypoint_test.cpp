// The waypoint layer over the game client's list and a fake network clock: contact reports fade
// and retire, type-12 waypoints never show, ages are signed and clamped, and the hover text.
#include <gtest/gtest.h>

#include <string>

#include "app/core/localplayer.h"
#include "app/core/sys.h"
#include "client/GameClient.h"
#include "client/classdata.h"
#include "dorv/dorv.h"
#include "map/waypointlayer.h"
#include "ui/ui.h"
#include "veh/veh.h"


namespace {

uint64_t fakeMicroseconds = 0;
uint64_t fakeClock() { return fakeMicroseconds; }

class WaypointLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dorvClockSetSource(fakeClock);
    setSeconds(100000);
    list().clear();
    layer = new WaypointLayer;
    view.ResizeTo(300, 300);
    view.SetPositionSuperCell(3.5f, 4.5f);
  }
  void TearDown() override {
    list().clear();
    layer = nullptr;
    dorvClockSetSource(nullptr);
  }
  static void setSeconds(uint32_t seconds) {
    fakeMicroseconds = uint64_t(seconds) * 1000000;
    dorvClockUpdate();
  }
  static std::vector<Waypoint>& list() { return GameClient::Instance()->GetClassData()->waypoints; }
  // A remote contact report (type 3, mission leader view in game is not needed: type 3 is drawn
  // only in game or for the leader, so the tests read the symbol's state).
  Waypoint report(uint64_t handle, uint32_t time) {
    Waypoint w(0, handle, 77, 3, 2, 3 * 12800 + 6400, 4 * 12800 + 6400, time, "tanks");
    w.present = 0;
    return w;
  }
  void draw() { layer->Draw(&view, 3, 4, 4, 5); }

  SuperCellMapView view;
  kaui::ref_ptr<WaypointLayer> layer;
};

TEST(WaypointAge, SignedAndClampedAtZero) {
  EXPECT_EQ(waypointAge(1000, 700), 300);
  EXPECT_EQ(waypointAge(1000, 1005), 0) << "a time ahead of the local clock is fresh";
  EXPECT_EQ(waypointAge(5, 0xFFFFFFF0u), 21) << "the difference wraps with the clock";
}

TEST(WaypointAlpha, ReportsFadeOverTenMinutes) {
  EXPECT_FLOAT_EQ(WaypointMapObject::Alpha(3, 0), 1.0f);
  EXPECT_FLOAT_EQ(WaypointMapObject::Alpha(3, 300), 0.5f);
  EXPECT_FLOAT_EQ(WaypointMapObject::Alpha(3, 600), 0.0f);
  EXPECT_FLOAT_EQ(WaypointMapObject::Alpha(2, 300), 1.0f);
}

TEST_F(WaypointLayerTest, ReportOfAge300IsHalfAlphaAndGoneAt600) {
  list().push_back(report(11, 100000 - 300));
  sysSetInGame(true);
  draw();
  sysSetInGame(false);
  ASSERT_EQ(layer->symbols_.count(11), 1u);
  EXPECT_FLOAT_EQ(layer->symbols_[11]->lastColour_[3], 0.5f);
  setSeconds(100000 + 300);
  draw();
  // A remote report of age 600 is asked away once and hidden while the list still holds it.
  ASSERT_EQ(layer->symbols_.count(11), 1u);
  EXPECT_TRUE(layer->symbols_[11]->expired_);
  ASSERT_EQ(layer->removalAsked_.count(11), 1u);
  const uint32_t asked = layer->removalAsked_[11];
  fakeMicroseconds += 2000000;
  dorvClockUpdate();
  draw();
  EXPECT_EQ(layer->removalAsked_[11], asked) << "not asked again every frame";
  fakeMicroseconds += 4000000;
  dorvClockUpdate();
  draw();
  EXPECT_NE(layer->removalAsked_[11], asked) << "asked again after five seconds";
  list().clear();
  draw();
  EXPECT_EQ(layer->symbols_.count(11), 0u);
  EXPECT_TRUE(layer->removalAsked_.empty());
  EXPECT_TRUE(layer->objects_->empty());
}

TEST_F(WaypointLayerTest, ReportFromTheFutureIsNotRemoved) {
  list().push_back(report(12, 100000 + 50));
  draw();
  draw();
  EXPECT_EQ(layer->symbols_.count(12), 1u);
  EXPECT_EQ(list().size(), 1u);
}

TEST_F(WaypointLayerTest, Type12NeverShowsAndLeavesTheList) {
  Waypoint w(1, 13, 0, 12, 0, 0, 0, 100000, "");  // local: the client drops it at once
  w.present = 0;
  list().push_back(w);
  draw();
  EXPECT_TRUE(layer->symbols_.empty());
  EXPECT_TRUE(list().empty());
}

// Unit markers (14 enemy, 15 friendly) are not drawn while the player has a vehicle, also those of
// other players that the client cannot take off its list.
TEST_F(WaypointLayerTest, UnitMarkersHideWhileThePlayerHasAVehicle) {
  for (int kind : {14, 15, 2}) {
    list().clear();
    Waypoint w(0, 40 + uint64_t(kind), 0, kind, 0, 3 * 12800 + 6400, 4 * 12800 + 6400, 100000, "unit");
    w.present = 1;  // another player's: only the host removes it
    list().push_back(w);
    for (bool inVehicle : {false, true}) {
      // The record only keeps the vehicle's address: the waypoint stands in for it.
      localPlayerSetVehicle(inVehicle ? reinterpret_cast<vehVehicle*>(&w) : nullptr, nullptr, 0);
      layer = new WaypointLayer;
      sysSetInGame(true);
      draw();
      sysSetInGame(false);
      ASSERT_EQ(layer->symbols_.count(w.firstName), 1u) << kind;
      const float* colour = layer->symbols_[w.firstName]->lastColour_;
      const bool drawn = colour[3] != 0.0f;
      EXPECT_EQ(drawn, !(inVehicle && kind != 2)) << kind << " " << inVehicle;
    }
  }
  localPlayerSetVehicle(nullptr, nullptr, 0);
}

TEST_F(WaypointLayerTest, SymbolLeavesWithItsWaypoint) {
  Waypoint w(0, 14, 0, 2, 0, 0, 0, 100000, "");
  w.present = 0;
  list().push_back(w);
  draw();
  EXPECT_EQ(layer->symbols_.size(), 1u);
  list().clear();
  draw();
  EXPECT_TRUE(layer->symbols_.empty());
  EXPECT_TRUE(layer->objects_->empty());
}

TEST_F(WaypointLayerTest, HoverSetsTheViewsTipAndLeavingEmptiesIt) {
  list().push_back(report(21, 100000 - 30));
  draw();
  ASSERT_EQ(layer->symbols_.count(21), 1u);
  WaypointMapObject* symbol = layer->symbols_[21].get();
  symbol->Over(&view, 0);
  ASSERT_NE(view.GetTip(), nullptr);
  EXPECT_EQ(std::wstring(view.GetTip()), symbol->tip_);
  EXPECT_FALSE(symbol->tip_.empty());
  symbol->Over(&view, 2);
  EXPECT_TRUE(view.GetTip() == nullptr || *view.GetTip() == L'\0');
}

TEST(WaypointTooltip, MinutesAfterTwoMinutes) {
  Waypoint w(0, 1, 0, 3, 0, 0, 0, 1, "tanks");
  const std::wstring at120 = WaypointMapObject::Tooltip(w, 120);
  const std::wstring at121 = WaypointMapObject::Tooltip(w, 121);
  EXPECT_NE(at120.find(L" 120 "), std::wstring::npos) << at120.size();
  EXPECT_NE(at121.find(L" 2 "), std::wstring::npos);
  EXPECT_NE(at121.find(L"minutesago"), std::wstring::npos);
  EXPECT_NE(at120.find(L"secondsago"), std::wstring::npos);
  EXPECT_NE(at121.find(L" - tanks"), std::wstring::npos);
  Waypoint plain(0, 1, 0, 2, 0, 0, 0, 1, "rally here");
  EXPECT_EQ(WaypointMapObject::Tooltip(plain, 5), L"rally here");
}

}  // namespace
