// The icon and texture layers: what a Load lays out, and that textures are looked up only on the
// main thread at the first draw (handle 0 included).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "map/iconlayer.h"

namespace {

std::atomic<int> lookups{0};
std::thread::id mainThread;
bool lookupOffMain = false;

// Each image its own texture, numbered from 0 (handle 0 is a real texture) in the order first
// asked for, at rectangle (0.5, 0, 1, 0.5); "bld..." images have no icon. The images "sheetA"
// and "sheetB" share texture 900 at two rectangles, as images of one atlas do.
std::map<std::string, int> textures;
int lookupZero(SuperCellMapView::Renderer*, const char* name, float out[4]) {
  ++lookups;
  if (std::this_thread::get_id() != mainThread)
    lookupOffMain = true;
  out[0] = 0.5f;
  out[1] = 0;
  out[2] = 1;
  out[3] = 0.5f;
  if (std::strncmp(name, "bld", 3) == 0)
    return -1;
  if (std::strncmp(name, "sheet", 5) == 0) {
    out[0] = name[5] == 'A' ? 0.0f : 0.25f;
    out[2] = out[0] + 0.25f;
    return 900;
  }
  auto it = textures.find(name);
  if (it == textures.end())
    it = textures.emplace(name, int(textures.size())).first;
  return it->second;
}

// No cell file: zeroed records.
int emptyReader(int, int, MapHeightRecord* h, MapObjectRecord* o) {
  if (h)
    std::memset(h, 0, sizeof *h);
  if (o)
    std::memset(o, 0, sizeof *o);
  return 0;
}

// Textures "null1.bmp" and "farms1.bmp": row 0 is farms, the rest holes; two objects stand in
// cell (column 2, row 3), one in (column 5, row 0) under a texture, one beyond the supercell.
int texturedReader(int, int, MapHeightRecord* h, MapObjectRecord* o) {
  emptyReader(0, 0, h, o);
  o->nameCount = 2;
  std::strcpy(o->names[0], "null1.bmp");
  std::strcpy(o->names[1], "farms1.bmp");
  o->cellCount = 256;
  for (int i = 0; i < 256; ++i)
    o->cells[i].bytes[1] = i < 16 ? 1 : 0;
  auto place = [&](int k, float x, float y, const char* model) {
    o->objects[k].x = x;
    o->objects[k].y = y;
    std::strcpy(o->objects[k].model, model);
  };
  o->objectCount = 4;
  place(0, 2 * 800 + 10, 3 * 800 + 10, "barn");
  place(1, 2 * 800 + 20, 3 * 800 + 20, "mill");
  place(2, 5 * 800 + 10, 10, "tower");
  place(3, 13000, 10, "silo");
  return 0;
}

using Cell = IconMapRenderer::Cell;

class IconLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    mainThread = std::this_thread::get_id();
    textures.clear();
    lookups = 0;
    lookupOffMain = false;
  }
  Cell* loadCell(MapCellReader reader) {
    layer = new IconMapRenderer(lookupZero, reader);
    view.ResizeTo(300, 300);
    view.SetPositionSuperCell(0.5f, 0.5f);
    layer->Draw(&view, 0, 0, 1, 1);
    SuperCellMapView::Renderer::LoadThread::Instance()->WaitIdle();
    return static_cast<Cell*>(layer->supercells_[std::make_pair(0, 0)].get());
  }
  SuperCellMapView view;
  kaui::ref_ptr<IconMapRenderer> layer;
};

TEST_F(IconLayer, EmptyFileShowsWaterEverywhereAndLooksUpOnTheMainThread) {
  Cell* cell = loadCell(emptyReader);
  ASSERT_TRUE(cell->Loaded());
  EXPECT_TRUE(cell->Groups().empty());  // the groups wait for the main thread's look-ups
  EXPECT_EQ(lookups.load(), 0);         // the Load looked nothing up
  cell->Draw(nullptr);
  EXPECT_EQ(lookups.load(), 256);
  EXPECT_FALSE(lookupOffMain);
  ASSERT_EQ(cell->Groups().size(), 1u);
  const IconGroup* water = cell->Groups()[0];
  EXPECT_EQ(water->name, "water1");
  EXPECT_EQ(water->vertexCount, 1024);
  EXPECT_EQ(water->texture, 0);
  // Column 1 of row 0 has rotation 1: its first corner takes (ua, va).
  EXPECT_FLOAT_EQ(water->uv[4][0], 0.5f);
  EXPECT_FLOAT_EQ(water->uv[4][1], 0.0f);
  // Column 0, rotation 0: (ua, vb).
  EXPECT_FLOAT_EQ(water->uv[0][0], 0.5f);
  EXPECT_FLOAT_EQ(water->uv[0][1], 0.5f);
}

TEST_F(IconLayer, HolesShowTheFirstObjectStandingInThem) {
  Cell* cell = loadCell(texturedReader);
  EXPECT_TRUE(cell->Groups().empty());  // everything waits for the main thread
  cell->Draw(nullptr);
  // Every object's model has its group, in record order, icon or not: "mill" lost its cell to
  // the first object, "tower" to farms, "silo" stands outside the supercell.
  ASSERT_EQ(cell->Groups().size(), 5u);
  EXPECT_EQ(cell->Groups()[0]->name, "farms1.bmp");
  EXPECT_EQ(cell->Groups()[0]->vertexCount, 16 * 4);
  const char* const names[4] = {"barn", "mill", "tower", "silo"};
  const int quads[4] = {1, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(cell->Groups()[size_t(i) + 1]->name, names[i]);
    EXPECT_EQ(cell->Groups()[size_t(i) + 1]->vertexCount, 4 * quads[i]) << names[i];
  }
  EXPECT_TRUE(cell->occupied_[3 + 16 * 2]);
}

// Cells alternate a texture with an icon and one without ("bld..."); an object stands in every
// cell of row 0. Only the cells whose texture has no icon show their object.
int alternatingReader(int, int, MapHeightRecord* h, MapObjectRecord* o) {
  emptyReader(0, 0, h, o);
  o->nameCount = 2;
  std::strcpy(o->names[0], "farms1.bmp");
  std::strcpy(o->names[1], "bld1.bmp");
  o->cellCount = 256;
  for (int i = 0; i < 256; ++i)
    o->cells[i].bytes[1] = uint8_t(i % 2);
  o->objectCount = 16;
  for (int c = 0; c < 16; ++c) {
    o->objects[c].x = float(c * 800 + 10);
    o->objects[c].y = 10;
    std::strcpy(o->objects[c].model, "hut");
  }
  return 0;
}

TEST_F(IconLayer, ATextureWithoutAnIconLeavesItsCellToTheObject) {
  Cell* cell = loadCell(alternatingReader);
  cell->Draw(nullptr);
  const IconGroup* hut = nullptr;
  for (const IconGroup* g : cell->Groups())
    if (g->name == "hut")
      hut = g;
  ASSERT_NE(hut, nullptr);
  EXPECT_EQ(hut->vertexCount, 8 * 4);  // the eight "bld1" cells of row 0
  EXPECT_TRUE(cell->occupied_[0 + 16 * 1]);
  EXPECT_TRUE(cell->occupied_[0 + 16 * 0]);
  EXPECT_FALSE(cell->occupied_[1 + 16 * 1]);
}

TEST_F(IconLayer, GroupsAndQuadsStayInTheirRoom) {
  kaui::ref_ptr<IconMapRenderer> owner = new IconMapRenderer(lookupZero, emptyReader);
  kaui::ref_ptr<Cell> cell = new Cell(owner.get(), 0, 0);
  float rect[4];
  for (int i = 0; i < IconMapRenderer::kMaxGroups; ++i)
    ASSERT_EQ(cell->GetGroup(("t" + std::to_string(i)).c_str(), rect), i);
  EXPECT_EQ(cell->GetGroup("one-more", rect), -1);
  EXPECT_EQ(cell->GetGroup("t5", rect), 5);
  EXPECT_EQ(cell->GetGroup("", rect), -1);
  EXPECT_EQ(cell->GetGroup("bld7", rect), -1);
  IconGroup* g = cell->Groups()[0];
  for (int i = 0; i < 300; ++i)
    g->AddQuad(rect, i % 16, (i / 16) % 16, i);
  EXPECT_EQ(g->vertexCount, IconGroup::kMaxVertices);
}

// Images of one atlas texture share one group, each quad showing its own image; a group is made
// at the first image of its texture, in the order cells and then objects are laid out.
int sheetReader(int, int, MapHeightRecord* h, MapObjectRecord* o) {
  emptyReader(0, 0, h, o);
  o->nameCount = 2;
  std::strcpy(o->names[0], "null1.bmp");
  std::strcpy(o->names[1], "sheetA.bmp");
  o->cellCount = 256;
  o->cells[0].bytes[1] = 1;  // (column 0, row 0) shows sheetA; every other cell is a hole
  o->objectCount = 2;
  std::strcpy(o->objects[0].model, "farm");
  o->objects[0].x = 800 + 10;
  std::strcpy(o->objects[1].model, "sheetB");
  o->objects[1].x = 2 * 800 + 10;
  return 0;
}

TEST_F(IconLayer, ImagesOfOneTextureShareAGroup) {
  Cell* cell = loadCell(sheetReader);
  cell->Draw(nullptr);
  ASSERT_EQ(cell->Groups().size(), 2u);
  const IconGroup* sheet = cell->Groups()[0];
  EXPECT_EQ(sheet->texture, 900);
  EXPECT_EQ(sheet->name, "sheetA.bmp");
  ASSERT_EQ(sheet->vertexCount, 8);
  EXPECT_FLOAT_EQ(sheet->uv[0][0], 0.0f);  // sheetA's rectangle starts at u = 0
  EXPECT_FLOAT_EQ(sheet->uv[4][0], 0.25f); // sheetB's at u = 0.25
  EXPECT_EQ(cell->Groups()[1]->name, "farm");
  EXPECT_EQ(cell->Groups()[1]->vertexCount, 4);
}

TEST(IconNames, LookupNames) {
  EXPECT_EQ(mapIconImageName("farms1.bmp", true, false), "farms1");
  EXPECT_EQ(mapIconImageName("farms1.bmp", true, true), "farms1_icon");
  EXPECT_EQ(mapIconImageName("farms1.bmp", false, false), "farms1_icon_icon");
  EXPECT_EQ(mapIconImageName("a.b.c", false, false), "a.b_icon_icon");
}

int tileTexture(int, int) {
  ++lookups;
  if (std::this_thread::get_id() != mainThread)
    lookupOffMain = true;
  return 0;
}

TEST(TextureLayer, TilesCoverTheirBlockAndGetTheirTextureOnTheMainThread) {
  mainThread = std::this_thread::get_id();
  lookups = 0;
  lookupOffMain = false;
  kaui::ref_ptr<MapTextureRenderer> layer = new MapTextureRenderer;
  layer->SetOrigin(-26, 210);
  layer->SetGridSize(1, 1);
  layer->SetTileSize(64, 64);
  layer->SetTextureCallback(tileTexture);
  struct Case {
    int x, y;
    bool inside;
  } cases[] = {{-89, 147, true}, {37, 273, true}, {0, 240, true},
               {38, 210, false}, {-90, 210, false}, {0, 146, false}};
  for (const Case& c : cases) {
    int col = -1, row = -1;
    EXPECT_EQ(layer->TileOf(c.x, c.y, &col, &row), c.inside) << c.x << "," << c.y;
    if (c.inside) {
      EXPECT_EQ(col, 0);
      EXPECT_EQ(row, 0);
    }
  }
  SuperCellMapView view;
  view.ResizeTo(300, 300);
  layer->Draw(&view, 0, 240, 3, 241);
  SuperCellMapView::Renderer::LoadThread::Instance()->WaitIdle();
  EXPECT_EQ(layer->supercells_[std::make_pair(0, 240)].get(),
            layer->supercells_[std::make_pair(2, 240)].get());
  layer->Draw(&view, 0, 240, 3, 241);
  layer->Draw(&view, 0, 240, 3, 241);
  // One tile, asked for its texture once, on the main thread.
  EXPECT_EQ(lookups.load(), 1);
  EXPECT_FALSE(lookupOffMain);
}

}  // namespace

#include "app/gameloop.h"

namespace {

// A supercell out of view is freed 30 seconds after it was last drawn and made again when it
// comes back.
TEST_F(IconLayer, SupercellsOutOfViewAreEvictedAfterThirtySeconds) {
  gameloopTime = 1000000;
  loadCell(emptyReader);
  layer->Draw(&view, 0, 0, 1, 1);  // drawn once loaded
  gameloopTime += 30000;
  layer->Draw(&view, 5, 5, 6, 6);
  EXPECT_EQ(layer->supercells_.count(std::make_pair(0, 0)), 1u);
  gameloopTime += 1;
  layer->Draw(&view, 5, 5, 6, 6);
  EXPECT_EQ(layer->supercells_.count(std::make_pair(0, 0)), 0u);
  SuperCellMapView::Renderer::LoadThread::Instance()->WaitIdle();
}

}  // namespace
