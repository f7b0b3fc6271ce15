// The map front end: a "mapview" element and its layers, the icon tables and the scale bar.
#include <gtest/gtest.h>

#include <libxml/parser.h>

#include <string>

#include "kaui/src/Message.h"
#include "map/frontend.h"

namespace {

// Parses a layout fragment; the document is freed with the fixture.
class FrontEnd : public ::testing::Test {
 protected:
  xmlNode* parse(const std::string& text) {
    doc = xmlReadMemory(text.data(), int(text.size()), "mapview.xml", nullptr, XML_PARSE_NONET);
    return doc ? xmlDocGetRootElement(doc) : nullptr;
  }
  void TearDown() override {
    delete view;
    if (doc)
      xmlFreeDoc(doc);
  }
  xmlDoc* doc = nullptr;
  SuperCellMapView* view = nullptr;
};

TEST_F(FrontEnd, ViewAttributesAndLayers) {
  view = uiMapCreateMapView(parse(R"(
<mapview sx="3" sy="4" scale="100" maxscale="50" scalebar="on">
  <layer type="icon" id="rendered" minscale="0.5" maxscale="20" enabled="no"/>
  <layer type="bogus" minscale="2"/>
  <layer minscale="2"/>
  <layer type="texture" id="big"/>
  <layer type="strat" id="cps"><filter name="showcps" value="false"/><filter name="x"/></layer>
  <object type="player"/>
</mapview>)"));
  ASSERT_NE(view, nullptr);
  EXPECT_FLOAT_EQ(view->PosX(), 3 * 12800);
  EXPECT_FLOAT_EQ(view->PosY(), 4 * 12800);
  EXPECT_FLOAT_EQ(view->Scale(), 50);
  EXPECT_EQ(view->Objects()->size(), 2u);  // the scale bar and the player's marker
  ASSERT_EQ(view->Renderers().size(), 3u);
  const auto& icon = view->Renderers()[0];
  EXPECT_EQ(icon->name_, "rendered");
  EXPECT_FALSE(icon->enabled_);
  EXPECT_FLOAT_EQ(icon->minScale_, 0.5f);
  EXPECT_FLOAT_EQ(icon->maxScale_, 20);
  EXPECT_NE(dynamic_cast<MapTextureRenderer*>(view->Renderers()[1].get()), nullptr);
  auto* strat = dynamic_cast<CPRenderer*>(view->Renderers()[2].get());
  ASSERT_NE(strat, nullptr);
  EXPECT_FALSE(strat->Filter("showcps"));
  EXPECT_TRUE(strat->Filter("showbridges"));
  // The message filter and the key filter.
  EXPECT_NE(dynamic_cast<MapMessageFilter*>(view->FilterAt(0)), nullptr);
  EXPECT_NE(dynamic_cast<MapInputFilter*>(view->FilterAt(1)), nullptr);
}

TEST_F(FrontEnd, DefaultsAndTheScaleBarSwitch) {
  view = uiMapCreateMapView(parse(R"(<mapview sx="-1000" sy="7" scalebar="off"/>)"));
  EXPECT_FLOAT_EQ(view->PosX(), 18 * 12800);
  EXPECT_FLOAT_EQ(view->PosY(), 235 * 12800);
  EXPECT_FLOAT_EQ(view->Scale(), 1);
  EXPECT_TRUE(view->Objects()->empty());
}

// A key reaches the map once: through the key filter when another view has the focus, only as
// its target when the map has it.
TEST_F(FrontEnd, AKeyReachesTheMapOnce) {
  view = uiMapCreateMapView(parse(R"(<mapview sx="3" sy="4" scale="1"/>)"));
  view->ResizeTo(100, 100);
  view->Show();
  kaui::MessageFilter* keys = view->FilterAt(1);
  ASSERT_NE(keys, nullptr);
  auto press = [&](kaui::MessageHandler* target) {
    kaui::Message m(kaui::FourCC("KEYD"));
    m.AddLong("ui/keycode", 273);  // the up arrow moves the view north by a step
    kaui::MessageHandler* to = target;
    keys->Filter(&m, &to, nullptr);             // the loop's filter
    if (target == view) {
      view->FilterAt(0)->Filter(&m, &to, nullptr);
      keys->Filter(&m, &to, nullptr);           // the view's own filters
      view->MessageReceived(&m, nullptr);       // and the view as the target
    }
  };
  const float y0 = view->PosY();
  press(view);
  const float step = view->PosY() - y0;
  EXPECT_GT(step, 0);
  kaui::View other;
  press(&other);
  EXPECT_FLOAT_EQ(view->PosY() - y0, 2 * step);
}

TEST(MapIcons, ObjectIconTable) {
  struct Case {
    int cls, type;
    const char* image;
  } cases[] = {{1, 5, "bridge1_off"}, {1, 1, nullptr},          {2, 1, "city1-off"},
               {2, 4, "gdepot1-off"}, {2, 10, "navybase1-off"}, {2, 0, nullptr},
               {2, 5, nullptr},       {2, 11, nullptr},         {3, 1, nullptr}};
  for (const Case& c : cases) {
    const char* got = uiMapCPIconImage(c.cls, c.type);
    if (c.image)
      EXPECT_STREQ(got, c.image) << c.cls << "/" << c.type;
    else
      EXPECT_EQ(got, nullptr) << c.cls << "/" << c.type;
  }
}

TEST(MapIcons, ScaleBar) {
  struct Case {
    float width, scale;
    double km;
    const char* label;
  } cases[] = {{500, 10, 10, "10 km"}, {500, 0.1f, 0.1, "100 m"}, {500, 1, 1, "1 km"}};
  for (const Case& c : cases) {
    double km = ScaleMapObject::Kilometres(c.width, c.scale);
    EXPECT_NEAR(km, c.km, 1e-6) << c.scale;
    EXPECT_EQ(ScaleMapObject::Label(km), c.label);
  }
}

}  // namespace

#include <fstream>
#include <set>
#include <sstream>

#include "support/data_dir.h"

namespace {

// The demo atlas names every image the map looks up for objects, flags and elevation icons.
TEST(MapIcons, DemoAtlasNamesTheMapsImages) {
  std::ifstream in(qx3test::demoDataRoot() + "ui/textures/atlas/map.atlas");
  ASSERT_TRUE(in.good());
  std::set<std::string> names;
  std::string line;
  while (std::getline(in, line))
    names.insert(line.substr(0, line.find(' ')));
  std::vector<std::string> wanted = {"british_cp_flag", "french_cp_flag", "german_cp_flag",
                                     "water1", "farms1_icon_icon", "icy1"};
  for (int cls : {1, 2})
    for (int type = 0; type <= 11; ++type)
      if (const char* image = uiMapCPIconImage(cls, type))
        wanted.push_back(image);
  for (const std::string& name : wanted)
    EXPECT_TRUE(names.count(name)) << name;
}

}  // namespace
