// The strategic layer and the map's message filter: symbols made from the strategic database at
// a supercell's first draw, 'CPup' refreshes, and no request storm from status replies.
#include <deque>
#include <gtest/gtest.h>

#include <memory>

#include <cstring>
#include <string>
#include <vector>

#include "app/gameloop.h"
#include "kaui/src/Message.h"
#include "client/GameClient.h"
#include "client/classdata.h"
#include "client/hcunit.h"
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
    if (o.supercellX == sx && o.supercellY == sy && o.stratClass == 1)
      out.push_back(&o);
  out.push_back(nullptr);  // the database may hand back empty entries
}

// Links: every object whose parent key names the object.
std::vector<StratDB::StratObject*> linkedTo(const StratDB::StratObject* object) {
  std::vector<StratDB::StratObject*> out;
  for (auto& o : world)
    if (o.parent == object)
      out.push_back(&o);
  return out;
}

const MapStratSource kFake = {findObject, supercellCPs, linkedTo};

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
    layer->SetClient(GameClient::Instance());
    setPlayerCountry(0);
    view.ResizeTo(300, 300);
    view.SetPositionSuperCell(3.5f, 4.5f);
  }
  // The country comes from the client's player record, as the servers set it.
  static void setPlayerCountry(int country) {
    GameClient::Instance()->GetClassData()->playerStatus.country = country;
  }
  void TearDown() override {
    setPlayerCountry(0);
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

// A bridge is a control point: the player's side reads its objective bits as a town's.
TEST_F(StratLayer, ABridgeCarriesThePlayersObjective) {
  world[1].stratFlags = 0x40000;
  const struct {
    int playerCountry, objective;
  } cases[] = {{1, 1}, {4, 0}, {0, 0}};
  for (const auto& c : cases) {
    setPlayerCountry(c.playerCountry);
    kaui::ref_ptr<CPMapBridgeObject> bridge = new CPMapBridgeObject(layer.get(), world[1], 0);
    EXPECT_EQ(bridge->ObjectiveState(), c.objective) << c.playerCountry;
  }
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
  } cases[] = {{4, 1, true}, {1, 0, false}, {0, 0, false},
               // Countries 5 and 6 are axis too; 8 is on neither side and has no objective.
               {5, 1, true}, {6, 1, true}, {8, 0, false}};
  for (const Case& c : cases) {
    setPlayerCountry(c.playerCountry);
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

namespace {

// Registered high-command units for one test: a division and its brigades of each side.
struct Units {
  std::vector<std::unique_ptr<HCUnit>> all;
  HCUnit* add(uint16_t id, int type, uint16_t parent, int country, int branch, const char* name) {
    all.push_back(std::make_unique<HCUnit>(id, type, parent, country, branch, 0, 0, 0, name, name, 0,
                                           sdm_lookup_id{}, 0, 0));
    HCUnit* unit = all.back().get();
    unit->parent = parent ? HCUnit::FindById(parent) : nullptr;
    return unit;
  }
};

TEST(StratUnits, PrimaryAndPartnerUnits) {
  Units u;
  u.add(1001, 2, 0, 1, 1, "1 UK Div");
  u.add(1002, 1, 1001, 1, 1, "1 Bde");
  u.add(1003, 1, 0, 3, 1, "5 Bde FR");
  u.add(1004, 1, 0, 4, 1, "7 Bde DE");
  u.add(1005, 1, 0, 4, 0, "9 Bde DE");
  struct Case {
    std::vector<uint16_t> units;
    int side, country, branch;
    uint16_t primary;
  } cases[] = {
      {{}, 1, 1, 0, 0},
      {{999, 998}, 1, 1, 0, 0},                    // no known unit
      {{1004, 1002}, 1, 1, 9, 1002},               // a later unit of the side and country wins
      {{1003, 1002}, 1, 1, 9, 1002},               // same side: the country decides
      {{1002, 1003}, 2, 4, 9, 1002},               // nothing of side 2: the first stays
      {{1004, 1005}, 2, 4, 0, 1005},               // country and branch at once
      {{999, 1003, 1002}, 1, 3, 1, 1003},          // unknown ids skipped
  };
  // The map's garrison is the database's pick over the control point's unit list.
  StratDB::StratObject cp;
  for (const Case& c : cases) {
    cp.units = c.units;
    EXPECT_EQ(cp.PickUnit(c.side, c.country, c.branch), c.primary) << c.units.size();
  }
  struct Partner {
    std::vector<uint16_t> units;
    int side, country;
    uint16_t partner;
  } partners[] = {{{1002, 1003}, 1, 1, 1003}, {{1002, 1003}, 1, 3, 1002}, {{1004, 1005}, 2, 4, 0}};
  for (const Partner& p : partners) {
    cp.units = p.units;
    EXPECT_EQ(cp.FirstUnitOfSide(p.side, p.country), p.partner) << p.country;
  }
}

TEST_F(StratLayer, GarrisonTexturesPipsAndTooltipUnits) {
  Units u;
  u.add(1001, 2, 0, 1, 1, "1 UK Div");
  u.add(1002, 1, 1001, 1, 1, "1 Bde");
  u.add(1003, 1, 0, 3, 1, "5 Bde");
  u.add(1010, 2, 0, 3, 1, "2 FR Div");
  world[0].units = {1002, 1003, 1010, 4321};
  layer->SetBrigadeTexture(1, 11);
  layer->SetBrigadeTexture(3, 0);  // texture handle 0 is a texture like any other
  setPlayerCountry(1);
  layer->SetLocalizer(keyAsText);
  layer->SetFilter("showcps", "false");
  layer->SetFilter("showrear", "false");
  kaui::ref_ptr<CPMapObject> symbol = new CPMapObject(layer.get(), world[0], 0);
  EXPECT_EQ(symbol->DisplayedUnit(), 1002);
  EXPECT_EQ(symbol->UnitCount(), 4);
  EXPECT_EQ(symbol->PrimaryTexture(), 11);
  EXPECT_EQ(symbol->PartnerTexture(), 0);  // the French partner of a British brigade
  EXPECT_TRUE(symbol->IsShownInFull());    // by "showbrigades"
  const std::wstring tip = symbol->TooltipText();
  const std::wstring units = tip.substr(tip.find(L"\nwidgets.map.tooltip.units\n"));
  EXPECT_EQ(units, L"\nwidgets.map.tooltip.units\n"
                   L"1 UK Div - UK\n     1 Bde\n"
                   L"     5 Bde\n"  // a brigade without a division: no heading
                   L"2 FR Div - FR\n     widgets.map.tooltip.divhq\n");
  // Without a known unit nothing is displayed and the brigades filter does not show it.
  world[0].units = {4321};
  symbol->Refresh(world[0]);
  EXPECT_EQ(symbol->DisplayedUnit(), 0);
  EXPECT_EQ(symbol->PrimaryTexture(), -1);
  EXPECT_FALSE(symbol->IsShownInFull());
}

TEST(StratSymbols, AnimationWrapsAfterTenFramesAndTheBlinkBounces) {
  StratDB::StratObject o;
  o.stratClass = 1;
  o.type = 1;
  o.name = "X";
  kaui::ref_ptr<CPMapObject> symbol = new CPMapObject(nullptr, o, 0);
  const int start = symbol->Frame();
  uint32_t now = 1000;
  for (int i = 0; i < 10; ++i, now += 75)
    symbol->AdvanceAnimation(now);
  EXPECT_EQ(symbol->Frame(), start);
  symbol->AdvanceAnimation(now - 1);  // before the next frame is due: no step
  EXPECT_EQ(symbol->Frame(), start);
  // The blink: a step when the clock has passed the stored time by the 50 ms period (the stored
  // time then moves to the clock plus the period): 0.2 up to 1, then down, then up again.
  std::vector<float> alphas;
  symbol->BlinkStep(1000);
  alphas.push_back(symbol->BlinkAlpha());
  symbol->BlinkStep(1099);  // 99 ms later: not yet
  EXPECT_FLOAT_EQ(symbol->BlinkAlpha(), alphas[0]);
  for (now = 1100; alphas.size() < 9; now += 100) {
    symbol->BlinkStep(now);
    alphas.push_back(symbol->BlinkAlpha());
  }
  const float expected[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.8f, 0.6f, 0.4f, 0.2f};
  for (size_t i = 0; i < 9; ++i)
    EXPECT_NEAR(alphas[i], expected[i], 1e-5) << i;
  for (int i = 0; i < 3; ++i, now += 100) {
    symbol->BlinkStep(now);
    EXPECT_GE(symbol->BlinkAlpha(), 0.0f);
  }
  EXPECT_GT(symbol->BlinkAlpha(), 0.3f);  // rising again
}

// Selecting a control point shows its facilities; selecting one of them keeps them; selecting
// another control point removes them; selecting the first again makes them once more.
TEST_F(StratLayer, FacilitiesFollowTheSelection) {
  StratDB::StratObject& town = world[0];
  town.type = 3;
  for (int k = 0; k < 3; ++k) {
    StratDB::StratObject& f = world.emplace_back();
    f.supercellX = k == 2 ? 4 : 3;  // the third lies in the next supercell
    f.supercellY = 4;
    f.id = uint16_t(20 + k);
    f.stratClass = 2;
    f.type = 9;
    f.posX = town.posX + 100 * k;
    f.posY = town.posY;
    f.name = "Depot";
    f.parent = &town;
  }
  load();
  auto* first = dynamic_cast<CPMapObject*>(layer->FindObject(mapStratKey(3, 4, 1)));
  auto* second = dynamic_cast<CPMapObject*>(layer->FindObject(mapStratKey(3, 4, 3)));
  ASSERT_TRUE(first && second);
  const size_t symbols = layer->ObjectCount();
  view.SetSelected(first);
  EXPECT_EQ(first->FacilityCount(), 3u);
  EXPECT_EQ(layer->ObjectCount(), symbols + 3);
  EXPECT_EQ(layer->objects_->size(), 1u);  // the one of the other supercell
  auto* facility = dynamic_cast<FacilityMapObject*>(layer->FindObject(mapStratKey(3, 4, 21)));
  ASSERT_NE(facility, nullptr);
  EXPECT_FLOAT_EQ(facility->ScaleLimit(), 1.3f);  // the parent is a large town
  view.SetSelected(facility);
  EXPECT_EQ(first->FacilityCount(), 3u);
  view.SetSelected(second);
  EXPECT_EQ(first->FacilityCount(), 0u);
  EXPECT_EQ(layer->ObjectCount(), symbols);
  EXPECT_TRUE(layer->objects_->empty());
  view.SetSelected(first);
  view.SetSelected(first);  // already selected: nothing more
  EXPECT_EQ(first->FacilityCount(), 3u);
  EXPECT_EQ(layer->ObjectCount(), symbols + 3);
  view.SetSelected(nullptr);
  EXPECT_EQ(layer->ObjectCount(), symbols);
}

TEST_F(StratLayer, FacilitiesShowByScaleLimitAndClutter) {
  StratDB::StratObject& village = world[0];
  struct Case {
    int parentType, type;
    uint32_t flags;
    float scale;
    bool shown;
  } cases[] = {
      {3, 9, 0, 1.3f, true}, {3, 9, 0, 1.4f, false}, {2, 9, 0, 0.4f, true},
      {2, 9, 0, 0.5f, false}, {2, 7, 0, 0.1f, false}, {2, 7, 1, 30, true},
  };
  layer->SetFilter("showclutter", "false");  // any value switches facilities on
  for (const Case& c : cases) {
    village.type = c.parentType;
    StratDB::StratObject f;
    f.stratClass = 2;
    f.type = c.type;
    f.stratFlags = c.flags;
    f.parent = &village;
    f.name = "F";
    kaui::ref_ptr<FacilityMapObject> facility = new FacilityMapObject(nullptr, layer.get(), f, 0);
    EXPECT_EQ(facility->IsShownAtScale(c.scale), c.shown) << c.parentType << " " << c.scale;
  }
}

}  // namespace
