// The player layer over the game client's mission members (headless map view): which members get
// symbols, their expiry, the drawing distance, icon cells, icon states and the player marker's
// ring.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "client/GameClient.h"
#include "client/classdata.h"
#include "client/missionrecords.h"
#include "map/playerlayer.h"
#include "rn/rn.h"
#include "support/data_dir.h"

namespace {

std::vector<MissionMember>& members() { return GameClient::Instance()->GetClassData()->missionMembers; }

MissionMember member(uint64_t callsign, int32_t x, int32_t y, uint8_t type) {
  MissionMember m;
  m.callsign = callsign;
  m.first = x;
  m.second = y;
  m.vehicle = WEAPON_SPEC{4, 4, 6, type};
  return m;
}

class PlayerLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    members().clear();
    layer = new PlayerLayer;
    view.AddRenderer(layer.get());
  }
  void TearDown() override { members().clear(); }
  void draw() { layer->Draw(&view, 0, 0, 0, 0); }

  SuperCellMapView view;
  kaui::ref_ptr<PlayerLayer> layer;
};

TEST_F(PlayerLayerTest, MembersWithoutPositionOrTypeGetNoSymbol) {
  members().push_back(member(0x1001, 100, 200, 3));
  members().push_back(member(0x1002, INT_MAX, 200, 3));  // no position
  members().push_back(member(0x1003, 100, 200, 0));      // no vehicle type
  draw();
  ASSERT_EQ(layer->symbols_.size(), 1u);
  VehicleMapObject* symbol = layer->symbols_.begin()->second.get();
  EXPECT_EQ(layer->symbols_.begin()->first, 0x1001);
  EXPECT_EQ(symbol->id_, 0x1001u);
  EXPECT_TRUE(symbol->fromMission_);
  EXPECT_DOUBLE_EQ(symbol->x_, 100);
  EXPECT_DOUBLE_EQ(symbol->y_, 200);
  // The type is unknown to the vehicle layer: the symbol stays with the default cell, no name.
  EXPECT_TRUE(symbol->typeName_.empty());
  EXPECT_EQ(layer->objects_->size(), 1u);
  EXPECT_EQ(layer->minScale_, 0);
}

TEST_F(PlayerLayerTest, MemberThatLeftTheListGoesAtItsNextDraw) {
  members().push_back(member(0x2001, 10, 10, 3));
  members().push_back(member(0x2002, 20, 20, 3));
  draw();
  draw();
  EXPECT_EQ(layer->symbols_.size(), 2u);
  members().pop_back();
  draw();
  EXPECT_EQ(layer->symbols_.size(), 1u);
  EXPECT_EQ(layer->objects_->size(), 1u);
}

TEST_F(PlayerLayerTest, SymbolsBeyondTheirDistanceStayWithoutAgeing) {
  // The viewer stands at the world origin; 1001 units is past a ground member's distance.
  members().push_back(member(0x3001, 1001, 0, 3));
  members().push_back(member(0x3002, 999, 0, 3));
  draw();
  members().clear();
  draw();
  // The near one was drawn and aged out; the far one was not looked at.
  EXPECT_EQ(layer->symbols_.count(0x3001), 1u);
  EXPECT_EQ(layer->symbols_.count(0x3002), 0u);
}

TEST_F(PlayerLayerTest, IconStatesBlinkOnlyForState4) {
  members().push_back(member(0x4001, 10, 10, 3));
  draw();
  VehicleMapObject* symbol = layer->symbols_.begin()->second.get();
  symbol->blinkEnd_ = 0;
  symbol->SetIconState(&view, 3);
  EXPECT_EQ(symbol->blinkEnd_, 0u);
  symbol->SetIconState(&view, 4);
  EXPECT_EQ(symbol->blinkEnd_, view.LoopTime() + 30000);
  // No stored state: no blink seconds.
  EXPECT_EQ(uiMapPlayerIconBlinkSeconds(0x4001, 0), 0);
}

TEST_F(PlayerLayerTest, HoverShowsTheNameAndType) {
  kaui::ref_ptr<VehicleMapObject> symbol = new VehicleMapObject(layer.get(), 1, 0);
  symbol->name_ = L"Hansi";
  symbol->typeName_ = "Panzer IV";
  symbol->Over(&view, 0);
  EXPECT_STREQ(view.GetTip(), L"Hansi <Panzer IV>");
  symbol->Over(&view, 1);  // still over: nothing changes
  EXPECT_STREQ(view.GetTip(), L"Hansi <Panzer IV>");
  symbol->Over(&view, 2);
  EXPECT_STREQ(view.GetTip(), L"");
  symbol->typeName_.clear();
  symbol->Over(&view, 0);
  EXPECT_STREQ(view.GetTip(), L"Hansi");
  // The hit square is 16 pixels wide at the view's scale.
  view.ResizeTo(800, 600);
  view.SetScale(1);
  symbol->x_ = 12800;
  symbol->y_ = 0;
  EXPECT_TRUE(symbol->IsHit(&view, 1.01f, 0));
  EXPECT_FALSE(symbol->IsHit(&view, 1.011f, 0));
}

TEST(PlayerIcons, CellsOfTheVehicleIconTexture) {
  const struct {
    int category, vehicleClass;
    float u, v;
  } cases[] = {
      {4, 4, 0, 0.5f},  {4, 6, 0.5f, 0.5f},     {4, 7, 0.5f, 0.75f}, {4, 2, 0.25f, 0.5f},
      {5, 1, 0.25f, 0.75f}, {3, 9, 0, 0.75f},   {2, 4, 0.25f, 0.5f}, {0, 0, 0.25f, 0.5f},
  };
  for (const auto& c : cases) {
    float u, v;
    VehicleMapObject::IconCell(c.category, c.vehicleClass, &u, &v);
    EXPECT_FLOAT_EQ(u, c.u) << c.category << "/" << c.vehicleClass;
    EXPECT_FLOAT_EQ(v, c.v) << c.category << "/" << c.vehicleClass;
  }
}

TEST(PlayerIcons, RangeRingFollowsTheScale) {
  EXPECT_FLOAT_EQ(PlayerMapObject::RingSide(800, 1), 0.15625f);  // 2000 world units
  EXPECT_FLOAT_EQ(PlayerMapObject::RingSide(800, 10), 1.5625f);
  EXPECT_FLOAT_EQ(PlayerMapObject::RingSide(1280, 1), 0.15625f);
}

// The in-game map's arrows: the player's own no bigger than a town's symbol (16 of the map's 800
// design pixels; it was 24, and the arrow towards the waypoint 80, over the names around it), the
// one towards the active waypoint 20, and that one faint where it covers a name placed in the
// frame so that the name reads through it.
TEST(PlayerIcons, TheArrowsAreTheSizeOfATownsSymbolAndTheWaypointArrowLetsNamesRead) {
  SuperCellMapView view;
  view.ResizeTo(800, 600);
  view.SetScale(4);  // 200 pixels a supercell
  const std::string path = qx3test::demoDataRoot() + "ui/xml/ingamemap.uixml";
  // Read as text: the map's loaders replace the parser's loader of outside files.
  std::ifstream file(path);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  xmlDocPtr doc = xmlReadMemory(text.data(), int(text.size()), "ingamemap.uixml", nullptr, XML_PARSE_NONET);
  ASSERT_NE(doc, nullptr) << path;
  for (xmlNode* n = xmlDocGetRootElement(doc)->children; n; n = n->next)
    uiMapAddObjectElement(&view, n);
  xmlFreeDoc(doc);
  auto* marker = dynamic_cast<PlayerMapObject*>(view.Objects()->back().get());
  ASSERT_NE(marker, nullptr);
  EXPECT_LE(view.Scale() * marker->size_ * 200, 16.5f) << "pixels of the own arrow";
  // The view's centre at the middle of supercell (13, 235), the waypoint to the north-east.
  const float cx = 13.5f, cy = 235.5f;
  const double angle = std::atan2(1.0, 1.0);
  const MapLabelBox home = marker->HomeArrowBox(&view, cx, cy, angle);
  EXPECT_LE((home.x1 - home.x0) * 200, 20.5f) << "pixels of the waypoint arrow";
  const float hx = (home.x0 + home.x1) / 2, hy = (home.y0 + home.y1) / 2;
  EXPECT_NEAR(std::hypot(hx - cx, hy - cy), view.Scale() * marker->arrowRadius_, 1e-4f);
  EXPECT_GT(hx, cx);
  EXPECT_GT(hy, cy);
  const struct {
    const char* what;
    MapLabelBox name;
    bool faint;
  } cases[] = {
      {"no name placed", {0, 0, 0, 0}, false},
      {"a waypoint's name under the arrow", {hx - 0.1f, hy - 0.02f, hx + 0.1f, hy + 0.02f}, true},
      {"a name clear of the arrow", {cx - 0.3f, cy - 0.04f, cx, cy + 0.04f}, false},
  };
  for (const auto& c : cases) {
    view.Labels().Clear();
    if (c.name.x1 > c.name.x0) view.Labels().Reserve(c.name);
    const float alpha = marker->HomeArrowAlpha(&view, cx, cy, angle);
    if (c.faint) {
      EXPECT_LT(alpha, 0.5f) << c.what;
    } else {
      EXPECT_FLOAT_EQ(alpha, 1.0f) << c.what;
    }
  }
}

TEST(PlayerIcons, NamedViewsThatDoNotExistChangeNothing) {
  uiMapSetPlayerIconState(1, 2, 4, 0, 5000);
  uiMapSetPlayerIconStateInView("fullmap", 1, 2, 1, 4, 0);
  uiMapClearPlayerIconStates();
  EXPECT_EQ(uiMapPlayerIconBlinkSeconds(1, 2), 0);
}

TEST(PlayerIcons, Configuration) {
  kaui::ref_ptr<SuperCellMapView::Renderer> players = uiMapNewPlayerLayer("players");
  EXPECT_NE(dynamic_cast<PlayerLayer*>(players.get()), nullptr);
  EXPECT_EQ(uiMapNewPlayerLayer("strat"), nullptr);
  SuperCellMapView view;
  const char* text = "<object type='player' navring='off' size='0.5' arrowradius='0.2'/>";
  xmlDocPtr doc = xmlReadMemory(text, int(std::strlen(text)), "x.xml", nullptr, 0);
  ASSERT_NE(doc, nullptr);
  const size_t before = view.Objects()->size();
  uiMapAddObjectElement(&view, xmlDocGetRootElement(doc));
  xmlFreeDoc(doc);
  ASSERT_EQ(view.Objects()->size(), before + 1);
  auto* marker = dynamic_cast<PlayerMapObject*>(view.Objects()->back().get());
  ASSERT_NE(marker, nullptr);
  EXPECT_FALSE(marker->ringShown_);
  EXPECT_FLOAT_EQ(marker->size_, 0.5f);
  EXPECT_FLOAT_EQ(marker->arrowRadius_, 0.2f);
  EXPECT_FLOAT_EQ(marker->arrowScale_, 0.1f);
}

}  // namespace
