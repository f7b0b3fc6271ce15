// The map view: pixel-to-supercell mapping, visible supercells, scale limits and the flight.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/gameloop.h"
#include "map/mapview.h"

namespace {

class MapView : public ::testing::Test {
 protected:
  void SetUp() override {
    gameloopTime = 100000;
    view = new SuperCellMapView;
    view->ResizeTo(300, 300);
  }
  void TearDown() override { delete view; }
  SuperCellMapView* view = nullptr;
};

TEST_F(MapView, PixelToSupercellAndVisibleRange) {
  view->SetPositionXY(12800, 12800, false);
  struct Case {
    float px, py, sx, sy;
  } cases[] = {
      {0, 0, 0.5f, 0.5f}, {150, 150, 1.0f, 1.0f}, {300, 300, 1.5f, 1.5f}, {75, 225, 0.75f, 1.25f}};
  for (const Case& c : cases) {
    float sx, sy;
    view->ViewToSuperCell(c.px, c.py, &sx, &sy);
    EXPECT_FLOAT_EQ(sx, c.sx) << c.px << "," << c.py;
    EXPECT_FLOAT_EQ(sy, c.sy) << c.px << "," << c.py;
  }
  float wx, wy;
  view->ViewToWorld(0, 0, &wx, &wy);
  EXPECT_FLOAT_EQ(wx, 6400);
  EXPECT_FLOAT_EQ(wy, 6400);
  int x0, y0, x1, y1;
  view->VisibleSuperCells(&x0, &y0, &x1, &y1);
  EXPECT_EQ(x0, 0);
  EXPECT_EQ(y0, 0);
  EXPECT_EQ(x1, 2);
  EXPECT_EQ(y1, 2);
  // A wider view shows fewer rows than columns.
  view->ResizeTo(600, 300);
  view->SetScale(4);
  view->VisibleSuperCells(&x0, &y0, &x1, &y1);
  EXPECT_EQ(x0, -1);
  EXPECT_EQ(x1, 3);
  EXPECT_EQ(y0, 0);
  EXPECT_EQ(y1, 2);
}

// A centre a script asks for far off the world is held 8192 supercells out, one that is no number
// is ignored: the visible range stays a small range of whole supercells.
TEST_F(MapView, AFarOffCentreIsHeldNearTheWorld) {
  const struct {
    float x, y;
    int x0;
  } cases[] = {{1e30f, 0, 8191}, {-1e30f, 0, -8193}, {INFINITY, 0, 8191}, {NAN, 0, 0}};
  for (const auto& c : cases) {
    view->SetPositionXY(12800, 12800, false);
    view->SetPositionXY(c.x, c.y, false);
    int x0, y0, x1, y1;
    view->VisibleSuperCells(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, c.x0) << c.x;
    EXPECT_EQ(x1 - x0, 2) << c.x;
    EXPECT_LE(y1 - y0, 2) << c.x;
  }
  // Latitude and longitude are held the same way.
  view->SetPositionLatLon(1e30, -1e30);
  EXPECT_FLOAT_EQ(view->PosX(), float(-8192.0 * 12800));
  EXPECT_FLOAT_EQ(view->PosY(), float(8192.0 * 12800));
}

TEST_F(MapView, ScaleIsClampedAndWheelZoomsByAQuarter) {
  view->SetScale(1000);
  EXPECT_FLOAT_EQ(view->Scale(), 64);
  view->SetScale(0.001f);
  EXPECT_FLOAT_EQ(view->Scale(), 0.1f);
  view->SetScale(4);
  view->MouseScroll(0, 0, 1);
  EXPECT_FLOAT_EQ(view->Scale(), 3);
  view->MouseScroll(0, 0, -1);
  EXPECT_FLOAT_EQ(view->Scale(), 3.75f);
}

TEST_F(MapView, LatLonAndArrowKeys) {
  view->SetPositionLatLon(70.1875, 180);
  EXPECT_FLOAT_EQ(view->PosX(), 8640000);
  EXPECT_FLOAT_EQ(view->PosY(), 4211200);
  view->SetPositionXY(0, 0, false);
  view->SetScale(2);
  view->KeyDown(275, 0);  // right: 5% of the width
  view->KeyDown(273, 0);  // up
  EXPECT_FLOAT_EQ(view->PosX(), 1280);
  EXPECT_FLOAT_EQ(view->PosY(), 1280);
}

// The flight's states and their timings, sampled every 10 ms of the frame clock.
struct Phase {
  int state;
  int start, end;  // ms since the fly-to
};

std::vector<Phase> fly(SuperCellMapView* view, float tx, float ty, float* peak) {
  const int t0 = gameloopTime;
  view->SetPanPositionXY(tx, ty, 0);
  std::vector<Phase> phases;
  *peak = view->Scale();
  for (int i = 0; i < 600 && !(phases.size() && phases.back().state == 0); ++i) {
    int state = view->PanState();
    int t = gameloopTime - t0;
    if (phases.empty() || phases.back().state != state)
      phases.push_back({state, t, t});
    phases.back().end = t;
    gameloopTime += 10;
    view->UpdatePan();
    if (view->Scale() > *peak)
      *peak = view->Scale();
  }
  return phases;
}

TEST_F(MapView, FlyToFarZoomsOutMovesAndZoomsBack) {
  view->SetPositionXY(0, 0, false);
  float peak;
  std::vector<Phase> phases = fly(view, 400000, 0, &peak);
  ASSERT_EQ(phases.size(), 4u);
  EXPECT_EQ(phases[0].state, 1);
  EXPECT_EQ(phases[1].state, 2);
  EXPECT_EQ(phases[2].state, 3);
  EXPECT_EQ(phases[3].state, 0);
  // The distance estimate exceeds 400000 by about 3.7%: the zoom-out reaches about 10.4.
  EXPECT_NEAR(peak, 10.37f, 0.05f);
  EXPECT_NEAR(phases[1].start, 750, 20);
  // The move ends once a step covers the (overestimated) remaining distance: just under 1500.
  EXPECT_NEAR(phases[2].start - phases[1].start, 1480, 40);
  EXPECT_NEAR(phases[3].start - phases[2].start, 750, 20);
  EXPECT_FLOAT_EQ(view->PosX(), 400000);
  EXPECT_FLOAT_EQ(view->Scale(), 1);
  EXPECT_TRUE(view->PanDone());
}

TEST_F(MapView, FlyToNearSkipsTheZoomOut) {
  view->SetPositionXY(0, 0, false);
  float peak;
  std::vector<Phase> phases = fly(view, 20000, 0, &peak);
  ASSERT_GE(phases.size(), 2u);
  EXPECT_EQ(phases[0].state, 2);
  EXPECT_NEAR(phases[1].start, 1500, 20);
  EXPECT_FLOAT_EQ(peak, 1);
  EXPECT_FLOAT_EQ(view->PosX(), 20000);
}

TEST_F(MapView, MouseDownCancelsTheFlight) {
  view->SetPanPositionXY(400000, 0, 0);
  EXPECT_FALSE(view->PanDone());
  view->MouseDown(10, 10, 1);
  EXPECT_TRUE(view->PanDone());
}

TEST_F(MapView, DragMovesTheCentreByTheViewSize) {
  view->SetPositionXY(12800, 12800, false);
  view->MouseDragged(100, 100, 0, true);
  view->MouseDragged(250, 175, 0, false);
  EXPECT_FLOAT_EQ(view->PosX(), (1 - 150.0f / 300) * 12800);
  EXPECT_FLOAT_EQ(view->PosY(), (1 - 75.0f / 300) * 12800);
}

}  // namespace

#include "lua/lua.h"
#include "support/data_dir.h"

extern "C" {
#include <lua.h>
}

namespace {

// Zooming tells the running tutorial: in when the scale gets smaller, out when larger, nothing
// when it stays; the Space key is the map's tutorial input.
TEST(MapViewTutorial, ScaleChangesAndSpacePostTutorialEvents) {
  qx3test::DataDir data;
  data.write("lua/include/common.lua", "log = {}\n");
  data.write("lua/include/tutorial.lua", "game.LoadLib('tutorial')\n");
  data.write("lua/tutorials/map.lua", R"(
local tm = tutorial.TutorialManager:GetInstance()
function on_map(h, code) log[#log + 1] = "map" .. code return 1 end
function on_input(h, code, value) log[#log + 1] = "in" .. code .. "=" .. value return 1 end
tm:AddHandler(tutorial.TUT_EVENT_MAP, "on_map")
tm:AddHandler(tutorial.TUT_EVENT_INPUT, "on_input")
)");
  TutorialManager* tm = TutorialManager::GetInstance();
  ASSERT_EQ(tm->Start("map", nullptr), 0);
  SuperCellMapView view;
  view.SetScale(1000);
  view.SetScale(64);
  view.SetScale(32);
  view.KeyDown(32, 0);
  view.KeyUp(32, 0);
  lua_State* L = tm->State();
  luaRunText(L, "joined = table.concat(log, ',')", "t");
  lua_getglobal(L, "joined");
  EXPECT_STREQ(lua_tostring(L, -1), "map3,map2,in518=1,in518=0");
  lua_pop(L, 1);
  tm->Stop(false);
}

// A layer that outlives its view (a script object still holds it) no longer points at it.
class NoCells : public SuperCellMapView::Renderer {
 public:
  SuperCell* NewSuperCell(Renderer*, int, int) override { return nullptr; }
};

TEST(MapViewLayers, ALayerForgetsTheViewThatEnds) {
  kaui::ref_ptr<NoCells> layer = new NoCells;
  {
    SuperCellMapView view;
    view.ResizeTo(100, 100);
    view.AddRenderer(layer.get());
    layer->Draw(&view, 0, 0, 1, 1);
    EXPECT_EQ(layer->view_, &view);
  }
  EXPECT_EQ(layer->view_, nullptr);
}

}  // namespace
