// The tuning panels' views: each opens with its controls on the root view, its sliders edit the
// values they stand for, and closing leaves nothing behind.
#include <gtest/gtest.h>

#include <string>

#include "kaui/src/ChoiceControls.h"
#include "kaui/src/Control.h"
#include "kaui/src/Slider.h"
#include "kaui/src/View.h"
#include "sky/sky.h"
#include "support/data_dir.h"
#include "ui/skypanels.h"

namespace {

const char kLight[] =
    "<lightdata><TerrainSky><sky_color><red>10</red><green>20</green><blue>30</blue></sky_color>"
    "<sun_noon><red>0.5</red><green>0.5</green><blue>0.5</blue></sun_noon></TerrainSky></lightdata>";
const char kCloud[] =
    "<clouddata><TerrainCloud><min_alt><layer1>100</layer1><layer2>200</layer2><layer3>300</layer3></min_alt>"
    "<seed>5</seed></TerrainCloud></clouddata>";

class SkyPanels : public testing::Test {
 protected:
  void SetUp() override {
    data.write("terrain/xml/light.xml", kLight);
    data.write("terrain/xml/cloud.xml", kCloud);
    ASSERT_TRUE(trnReadLightFile("terrain/xml/light.xml"));
    ASSERT_TRUE(trnReadCloudFile("terrain/xml/cloud.xml"));
    trnSetFog(0, 0, 1);
    skyPanelSetRoot(&root);
    unsetenv("QX3_TUNING_PANELS");
  }
  void TearDown() override {
    if (skyPanelViewCount(0) >= 0) lighttoolToggle(0);
    if (skyPanelViewCount(1) >= 0) cloudtoolToggle(0);
    if (skyPanelViewCount(2) >= 0) waterToolToggle();
    skyPanelSetRoot(nullptr);
    trnSkyFree();
    trnFreeLightFiles();
    cloudsSetActiveLayer(0);
  }
  // The index-th child of the root of type T.
  template <class T>
  T* nth(int index) {
    for (int i = 0; i < root.CountChildren(); ++i)
      if (T* t = dynamic_cast<T*>(root.ChildAt(i))) {
        if (index-- == 0) return t;
      }
    return nullptr;
  }
  // Presses a horizontal slider, drags it to the point (its own coordinates) nearest to the value
  // and releases it there.
  static void slide(kaui::Slider* s, float value) {
    const float y = s->Height() / 2;
    float lo = 0, hi = s->Width();
    for (int i = 0; i < 40; ++i) {
      const float mid = (lo + hi) / 2;
      ((s->ValueAt(mid, y) < value) == (s->Minimum() < s->Maximum()) ? lo : hi) = mid;
    }
    s->MouseDown(hi, y, 0);
    s->MouseDragged(hi, y, 0, true);
    s->MouseUp(hi, y, 0);
  }
  qx3test::DataDir data;
  kaui::View root;
};

TEST_F(SkyPanels, EachPanelOpensWithItsControlsAndClosesWithoutTrace) {
  const struct {
    int panel;
    int views;  // captions, sliders, buttons and radio buttons
  } cases[] = {
      {0, 11 + 33 * 2 + 3 + 4 + 4 * 2 + 1},  // light: labels, colour sliders and values, fog controls, SAVE
      {1, 2 + 7 * 3 + 3 * 2},               // cloud: SEED, SAVE, sliders with two captions, layers
      {2, 12 + 19 * 2 + 1},                 // water: labels, 19 sliders and values, SAVE
  };
  for (const auto& c : cases) {
    if (c.panel == 0) lighttoolToggle(0);
    if (c.panel == 1) cloudtoolToggle(1);
    if (c.panel == 2) waterToolToggle();
    EXPECT_EQ(skyPanelViewCount(c.panel), c.views) << c.panel;
    EXPECT_EQ(root.CountChildren(), c.views) << c.panel;
    for (int i = 0; i < root.CountChildren(); ++i) EXPECT_TRUE(root.ChildAt(i)->IsVisible()) << c.panel << " " << i;
    if (c.panel == 0) lighttoolToggle(0);
    if (c.panel == 1) cloudtoolToggle(0);
    if (c.panel == 2) waterToolToggle();
    EXPECT_EQ(skyPanelViewCount(c.panel), -1);
    EXPECT_EQ(root.CountChildren(), 0) << c.panel;
  }
  lighttoolToggle(1);  // refreshing a closed panel does nothing
  EXPECT_EQ(root.CountChildren(), 0);
}

TEST_F(SkyPanels, ViewsDeletedByAScreenChangeLeaveThePanel) {
  waterToolToggle();
  // What a screen change does to the root's children.
  while (root.CountChildren() > 0) {
    kaui::View* v = root.ChildAt(0);
    root.RemoveChild(v);
    delete v;
  }
  EXPECT_EQ(skyPanelViewCount(2), 0);
  waterToolToggle();  // closing deletes nothing twice
  EXPECT_EQ(skyPanelViewCount(2), -1);
}

TEST_F(SkyPanels, SkyColourRedSliderAtItsEndGives255) {
  lighttoolToggle(0);
  kaui::Slider* red = nth<kaui::Slider>(0);
  ASSERT_NE(red, nullptr);
  EXPECT_NEAR(red->GetValue().AsFloat(), 10.0f / 255.0f, 1e-5f);  // starts at the set's value / scale
  slide(red, 1.0f);  // the end of its 0..1 range
  EXPECT_FLOAT_EQ(trnGetSkySet(0)->sky_color[0], 255.0f);
  EXPECT_FLOAT_EQ(trnSkyGetColorComponent(0), 255.0f);  // set 0 is current: the sky took it
}

TEST_F(SkyPanels, CloudSliderWritesTheActiveLayerOnly) {
  cloudtoolToggle(1);
  // "LAYER 2", then the "MIN ALT" slider (kind 1) released at 3000 of 10000.
  kaui::RadioButton* layer2 = nth<kaui::RadioButton>(1);
  ASSERT_NE(layer2, nullptr);
  layer2->MouseDown(layer2->X() + 1, layer2->Y() + 1, 0);
  layer2->MouseUp(layer2->X() + 1, layer2->Y() + 1, 0);
  EXPECT_EQ(cloudsGetActiveLayer(), 1);
  kaui::Slider* minAlt = nth<kaui::Slider>(1);
  ASSERT_NE(minAlt, nullptr);
  EXPECT_FLOAT_EQ(minAlt->GetValue().AsFloat(), 200.0f);  // reloaded for layer 2
  slide(minAlt, 3000.0f);
  const tagTERRAINCLOUD* set = trnGetCloudSet(0);
  EXPECT_NEAR(set->min_alt[1], 3000, 1);
  EXPECT_EQ(set->min_alt[0], 100);
  EXPECT_EQ(set->min_alt[2], 300);
}

TEST_F(SkyPanels, WaterSliderStoresItsParameter) {
  waterToolToggle();
  kaui::Slider* bumpScale = nth<kaui::Slider>(4);  // "BUMP SCALE", 0..2
  ASSERT_NE(bumpScale, nullptr);
  slide(bumpScale, 0.5f);
  EXPECT_NEAR(trnWaterGetParam(4), 0.5f, 0.01f);
}

}  // namespace
