// The strategic layer and the map's message filter: symbols made from the strategic database at
// a supercell's first draw, 'CPup' refreshes, and no request storm from status replies.
#include <deque>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/gameloop.h"
#include "kaui/src/Message.h"
#include "map/stratlayer.h"

namespace {

std::deque<StratDB::StratObject> world;

StratDB::StratObject* findObject(const DorvObjectId& key) {
  for (auto& o : world)
    if (o.supercellX * 16 == key.x && o.supercellY * 16 == key.y && o.id == key.id)
      return &o;
  return nullptr;
}

void supercellCPs(std::vector<StratDB::StratObject*>& out, int sx, int sy) {
  out.clear();
  for (auto& o : world)
    if (o.supercellX == sx && o.supercellY == sy)
      out.push_back(&o);
  out.push_back(nullptr);  // the database may hand back empty entries
}

const MapStratSource kFake = {findObject, supercellCPs};

void cp(int sx, int sy, int id, int type, const char* name) {
  StratDB::StratObject& o = world.emplace_back();
  o.supercellX = int16_t(sx);
  o.supercellY = int16_t(sy);
  o.id = uint16_t(id);
  o.stratClass = 1;
  o.type = uint8_t(type);
  o.posX = float((sx + 0.5) * 12800);
  o.posY = float((sy + 0.5) * 12800);
  o.country = 1;
  o.name = name;
}

class StratLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    world.clear();
    cp(3, 4, 1, 1, "Ashford");
    cp(3, 4, 2, 5, "Old Bridge");
    cp(3, 4, 3, 1, "Brecken");
    cp(5, 5, 7, 1, "Elsewhere");
    mapSetStratSource(&kFake);
    layer = new CPRenderer;
    view.ResizeTo(300, 300);
    view.SetPositionSuperCell(3.5f, 4.5f);
  }
  void TearDown() override {
    layer = nullptr;
    mapSetStratSource(nullptr);
  }
  // Draws until the supercell (3, 4) has loaded and made its symbols.
  void load() {
    layer->Draw(&view, 3, 4, 4, 5);
    SuperCellMapView::Renderer::LoadThread::Instance()->WaitIdle();
    layer->Draw(&view, 3, 4, 4, 5);
  }
  kaui::Message update(std::initializer_list<int> ids) {
    kaui::Message m(kaui::FourCC("CPup"));
    for (int id : ids) {
      m.AddLong("sx", 3);
      m.AddLong("sy", 4);
      m.AddLong("id", id);
      m.AddLong("owner", 4);
      m.AddLong("flags", 0);
    }
    return m;
  }
  SuperCellMapView view;
  kaui::ref_ptr<CPRenderer> layer;
};

TEST_F(StratLayer, SymbolsComeFromTheSupercellsControlPoints) {
  load();
  EXPECT_EQ(layer->ObjectCount(), 3u);
  StratMapObject* bridge = layer->FindObject(mapStratKey(3, 4, 2));
  ASSERT_NE(bridge, nullptr);
  EXPECT_NE(dynamic_cast<CPMapBridgeObject*>(bridge), nullptr);
  EXPECT_NE(dynamic_cast<CPMapObject*>(layer->FindObject(mapStratKey(3, 4, 1))), nullptr);
  EXPECT_EQ(layer->FindObject(mapStratKey(5, 5, 7)), nullptr);
}

TEST_F(StratLayer, CPupWithThreeIdsRefreshesThreeSymbols) {
  load();
  for (int id : {1, 2, 3})
    ASSERT_EQ(layer->FindObject(mapStratKey(3, 4, uint16_t(id)))->RefreshCount(), 1);
  world[0].country = 4;
  kaui::Message m = update({1, 2, 3});
  layer->MessageReceived(&m, nullptr);
  for (int id : {1, 2, 3})
    EXPECT_EQ(layer->FindObject(mapStratKey(3, 4, uint16_t(id)))->RefreshCount(), 2) << id;
  EXPECT_EQ(layer->FindObject(mapStratKey(3, 4, 1))->Object().country, 4);
  // An id without a symbol, and a message without ids, change nothing.
  kaui::Message other = update({9});
  layer->MessageReceived(&other, nullptr);
  kaui::Message empty(kaui::FourCC("CPup"));
  layer->MessageReceived(&empty, nullptr);
  EXPECT_EQ(layer->FindObject(mapStratKey(3, 4, 1))->RefreshCount(), 2);
}

TEST_F(StratLayer, Filters) {
  EXPECT_TRUE(layer->Filter("showcps"));
  EXPECT_FALSE(layer->Filter("shownames"));
  layer->SetFilter("showcps", "no");
  layer->SetFilter("showcpnames", "yes");
  layer->SetFilter("showclutter", "false");  // any value switches facilities on
  layer->SetFilter("nosuch", "false");
  layer->SetFilter("cpupdateonclick", "0");
  EXPECT_FALSE(layer->Filter("showcps"));
  EXPECT_TRUE(layer->Filter("shownames"));
  EXPECT_TRUE(layer->Filter("showclutter"));
  EXPECT_FALSE(layer->Filter("nosuch"));
  EXPECT_FALSE(layer->cpUpdateOnClick_);
}

std::vector<int> requests;
int countRequest(const DorvObjectId& id) {
  requests.push_back(id.id);
  return 1;
}

// Each update of an object asks the host for its status once; the reply (another update of it)
// does not ask again, so replies cannot feed a stream of requests.
TEST_F(StratLayer, StatusRequestsDoNotLoopOnReplies) {
  requests.clear();
  gameloopTime = 50000;
  kaui::ref_ptr<MapMessageFilter> filter = new MapMessageFilter(countRequest);
  kaui::Message first = update({1, 2});
  filter->Filter(&first, nullptr, nullptr);
  EXPECT_EQ(requests, (std::vector<int>{1, 2}));
  for (int reply = 0; reply < 3; ++reply) {
    kaui::Message answer = update({1});
    filter->Filter(&answer, nullptr, nullptr);
  }
  // The first answer closed the request for 1; the next update asks again, the one after is its
  // answer.
  EXPECT_EQ(requests, (std::vector<int>{1, 2, 1}));
  // A request never answered expires after 5 seconds.
  gameloopTime += 6000;
  kaui::Message late = update({2});
  filter->Filter(&late, nullptr, nullptr);
  EXPECT_EQ(requests, (std::vector<int>{1, 2, 1, 2}));
}

}  // namespace

namespace {

const wchar_t* keyAsText(const char* key) {
  static std::wstring text;
  text.assign(key, key + std::strlen(key));
  return text.c_str();
}

TEST_F(StratLayer, ObjectiveStatusIconsAndTooltipFollowThePlayersSide) {
  world[0].stratFlags = 0x100000 | 0x2 | 0x10 | 0x8000 | 0x80;
  layer->SetLocalizer(keyAsText);
  struct Case {
    int playerCountry;
    int objective;
    bool attackLine;
  } cases[] = {{4, 1, true}, {1, 0, false}, {0, 0, false}};
  for (const Case& c : cases) {
    layer->SetPlayerCountry(c.playerCountry);
    auto* symbol = new CPMapObject(layer.get(), world[0], 0);
    kaui::ref_ptr<StratMapObject> hold = symbol;
    EXPECT_EQ(symbol->ObjectiveState(), c.objective) << c.playerCountry;
    std::wstring tip = symbol->TooltipText();
    EXPECT_EQ(tip.find(L"objective.attack") != std::wstring::npos, c.attackLine) << c.playerCountry;
    EXPECT_EQ(tip.rfind(L"widgets.map.tooltip.town.british\n", 0), 0u);
    EXPECT_NE(tip.find(L"orders.haac"), std::wstring::npos);
    EXPECT_NE(tip.find(L"contested"), std::wstring::npos);
    std::vector<std::string> status(symbol->StatusNames().begin(), symbol->StatusNames().end());
    EXPECT_EQ(status, (std::vector<std::string>{"airbaseflag", "holdall1", "contention1-off",
                                                "infattackicon_off2"}));
  }
}

TEST_F(StratLayer, ControlPointsShowInFullByTheFilters) {
  layer->SetFilter("showcps", "false");
  layer->SetFilter("showrear", "false");
  world[0].stratFlags = 0;
  auto* quiet = new CPMapObject(layer.get(), world[0], 0);
  kaui::ref_ptr<StratMapObject> hold = quiet;
  EXPECT_FALSE(quiet->IsShownInFull());
  EXPECT_FALSE(quiet->IsHit(&view, quiet->AnchorX(), quiet->AnchorY()));
  world[0].stratFlags = 0x4000;  // the front line
  quiet->Refresh(world[0]);
  EXPECT_TRUE(quiet->IsShownInFull());
}

}  // namespace
