// The terrain-object and topographic layers: contour tracing, building footprints at their heading,
// the building-icon names and placement file, and the layer configuration of both.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "map/terrainrender.h"
#include "support/data_dir.h"

namespace {

TEST(TopoLayer, TriangleLevelsBetweenItsCorners) {
  kaui::ref_ptr<TopoMapRenderer> layer = new TopoMapRenderer(nullptr);
  std::vector<AltLine> lines;
  const float a[3] = {0, 0, 0}, b[3] = {1, 0, 50}, c[3] = {0, 1, 250};
  layer->TraceTriangle(b, c, a, &lines);  // corner order does not matter
  // Level 0 equals a corner height: no segment; 100 and 200 lie between the middle and the top.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FLOAT_EQ(lines[0].altitude, 100);
  EXPECT_FLOAT_EQ(lines[1].altitude, 200);
  // Level 100: on edge b-c at t = 0.25 from the top, and on edge a-c at 100/250 of the way up.
  EXPECT_FLOAT_EQ(lines[0].x1, 0.75f);
  EXPECT_FLOAT_EQ(lines[0].y1, 0.25f);
  EXPECT_FLOAT_EQ(lines[0].x2, 0);
  EXPECT_FLOAT_EQ(lines[0].y2, 0.4f);
}

TEST(TopoLayer, LevelLimitsAndHostileSpacing) {
  kaui::ref_ptr<TopoMapRenderer> layer = new TopoMapRenderer(nullptr);
  const float a[3] = {0, 0, 300}, b[3] = {1, 0, 450}, c[3] = {0, 1, 900};
  const struct {
    float start, end, spacing;
    size_t lines;
  } cases[] = {
      {0, 10000, 100, 5},    // 400 ... 800 (300 and 900 are corners)
      {0, 250, 100, 0},      // the end lies below the lowest corner
      {350, 10000, 100, 5},  // 350, 450 (a corner: none), 550 ... 850
      {0, 10000, 0, 0},      // no spacing: nothing, instead of an endless loop
      {0, 10000, -5, 0},
      {0, 1e9f, 1e-3f, TopoMapRenderer::kMaxLines},  // bounded
      {-1e30f, 10000, 100, 6},  // a start far below: levels on its lattice, 6 between the corners
  };
  for (const auto& k : cases) {
    layer->altStart_ = k.start;
    layer->altEnd_ = k.end;
    layer->spacing_ = k.spacing;
    std::vector<AltLine> lines;
    layer->TraceTriangle(a, b, c, &lines);
    EXPECT_EQ(lines.size(), k.lines) << k.start << " " << k.end << " " << k.spacing;
  }
}

TEST(TopoLayer, FlatGroundHasNoContoursUnlessTheStartIsBelowIt) {
  kaui::ref_ptr<TopoMapRenderer> layer = new TopoMapRenderer(nullptr);
  MapHeightRecord flat{};
  std::vector<AltLine> lines;
  layer->TraceHeights(flat, &lines);
  EXPECT_TRUE(lines.empty());
  // A slope rising to the north, 320 units over the supercell: each level crosses every square
  // once per triangle, as a line of constant y.
  MapHeightRecord slope{};
  for (int g = 0; g < 33; ++g)
    for (int c = 0; c < 33; ++c)
      slope.heights[g * 33 + c] = int16_t((32 - g) * 10 + 5);  // row 0 is the north edge
  layer->TraceHeights(slope, &lines);
  ASSERT_EQ(lines.size(), 3u * 32 * 2);  // levels 100, 200 and 300
  for (const AltLine& l : lines) {
    EXPECT_EQ(std::fmod(l.altitude, 100.0f), 0.0f);
    EXPECT_NEAR(l.y1, (l.altitude - 5) / 320, 1e-5);
    EXPECT_NEAR(l.y2, (l.altitude - 5) / 320, 1e-5);
  }
}

// ---- terrain objects --------------------------------------------------------------------------------

MapObjectRecord* fixture = nullptr;
int readFixture(int, int, MapObjectRecord* out) {
  std::memcpy(out, fixture, sizeof *out);
  return 0;
}

// Every model gets a 10 x 20 icon on texture 7, except "none/..." which gets none.
int fakeIcon(const MapObjectEntry& object, MapBuildingIcon* out) {
  *out = MapBuildingIcon();
  if (std::strncmp(object.model, "none/", 5) == 0)
    return 0;
  out->texture = std::strncmp(object.model, "b/", 2) == 0 ? 3 : 7;
  out->width = 10;
  out->height = 20;
  for (int i = 0; i < 8; ++i)
    out->uv[i] = float(i) / 8;
  return 0;
}

TEST(TerrainObjectLayer, FootprintsTurnWithTheHeadingAndBatchByTexture) {
  auto record = std::make_unique<MapObjectRecord>();
  std::memset(record.get(), 0, sizeof *record);
  fixture = record.get();
  const struct {
    const char* model;
    float x, y;
    int heading;
  } objects[] = {{"a/house", 12800, 25600, 2}, {"none/tree", 0, 0, 0}, {"b/barn", 0, 0, 0},
                 {"a/shed", 0, 0, 8 | 0}};
  for (const auto& o : objects) {
    MapObjectEntry& e = record->objects[record->objectCount++];
    std::strncpy(e.model, o.model, sizeof e.model - 1);
    e.x = o.x;
    e.y = o.y;
    e.bytes[1] = uint8_t(o.heading);
  }
  kaui::ref_ptr<TerrainObjectRenderer> layer = new TerrainObjectRenderer(readFixture, fakeIcon);
  kaui::ref_ptr<TerrainObjectRenderer::SuperCell> cell = new TerrainObjectRenderer::SuperCell(layer.get(), 1, 2);
  cell->Load();
  ASSERT_TRUE(cell->Loaded());
  cell->Build();
  const auto& buckets = cell->Buckets();
  ASSERT_EQ(buckets.size(), 2u);
  EXPECT_EQ(buckets.begin()->first, 3);  // ascending texture handles
  const RenderBucket* seven = buckets.at(7).get();
  ASSERT_EQ(seven->positions_.size(), 16u);  // two quads
  // Heading code 2 (90 degrees): (0, 0), (0, -10), (20, -10), (20, 0) around the position.
  const float expected[8] = {0, 0, 0, -10, 20, -10, 20, 0};
  for (int i = 0; i < 8; ++i)
    EXPECT_NEAR(seven->positions_[i], (i % 2 ? 2.0f : 1.0f) + expected[i] / 12800.0f, 1e-6f) << i;
  // Heading bits above the low three are not part of the heading: the shed lies unturned.
  const float unturned[8] = {0, 0, 10, 0, 10, 20, 0, 20};
  for (int i = 0; i < 8; ++i)
    EXPECT_NEAR(seven->positions_[8 + i], unturned[i] / 12800.0f, 1e-6f) << i;
  EXPECT_FLOAT_EQ(seven->uv_[5], 5.0f / 8);
}

TEST(TerrainObjectLayer, HostileObjectCountReadsOnlyTheRecordsRoom) {
  auto record = std::make_unique<MapObjectRecord>();
  std::memset(record.get(), 0, sizeof *record);
  record->objectCount = 1 << 30;
  fixture = record.get();
  kaui::ref_ptr<TerrainObjectRenderer> layer = new TerrainObjectRenderer(readFixture, fakeIcon);
  kaui::ref_ptr<TerrainObjectRenderer::SuperCell> cell = new TerrainObjectRenderer::SuperCell(layer.get(), 0, 0);
  cell->Load();
  cell->Build();
  // Only the record's 2048 slots are read, whatever the count says.
  ASSERT_EQ(cell->Buckets().size(), 1u);
  EXPECT_EQ(cell->Buckets().at(7)->positions_.size(), size_t(kMapObjectSlots) * 8);
}

TEST(BuildingIcons, NamesAndPlacement) {
  qx3test::DataDir data;
  data.write("ui/textures/atlas/mapbld.xy",
             "house1_icon 4 -6 2.5\n"
             "broken line\n"
             "barn_icon 1 2\n");
  uiMapResetBuildingIcons();
  MapObjectEntry object{};
  MapBuildingIcon icon;
  std::strcpy(object.model, "house1");
  EXPECT_EQ(uiMapBuildingIcon(object, &icon), -1);  // no directory part
  std::strcpy(object.model, "to/tree1");
  EXPECT_EQ(uiMapBuildingIcon(object, &icon), 0);
  EXPECT_LT(icon.texture, 0);
  std::strcpy(object.model, "bldg\\house1");
  EXPECT_EQ(uiMapBuildingIcon(object, &icon), 0);
  EXPECT_EQ(icon.xOffset, 4);
  EXPECT_EQ(icon.yOffset, -6);
  // A line that does not hold all four values is skipped.
  std::strcpy(object.model, "bldg/barn");
  EXPECT_EQ(uiMapBuildingIcon(object, &icon), 0);
  EXPECT_EQ(icon.xOffset, 0);
  uiMapResetBuildingIcons();
}

TEST(TerrainLayers, Configuration) {
  const char* text = "<layer type='topo' altstart='-50' spacing='25'/>";
  xmlDocPtr doc = xmlReadMemory(text, int(std::strlen(text)), "x.xml", nullptr, 0);
  ASSERT_NE(doc, nullptr);
  kaui::ref_ptr<SuperCellMapView::Renderer> topo =
      uiMapNewTerrainLayer("topo", xmlDocGetRootElement(doc));
  auto* t = dynamic_cast<TopoMapRenderer*>(topo.get());
  ASSERT_NE(t, nullptr);
  EXPECT_FLOAT_EQ(t->altStart_, -50);
  EXPECT_FLOAT_EQ(t->altEnd_, 10000);
  EXPECT_FLOAT_EQ(t->spacing_, 25);
  xmlFreeDoc(doc);
  kaui::ref_ptr<SuperCellMapView::Renderer> objects = uiMapNewTerrainLayer("terrainobj", nullptr);
  EXPECT_NE(dynamic_cast<TerrainObjectRenderer*>(objects.get()), nullptr);
  EXPECT_EQ(uiMapNewTerrainLayer("icon", nullptr), nullptr);
}

}  // namespace
