// The demo tree placeholder placed in a cell: the placement stands one tree of the tree module on
// it, the tree stops a ray, and it goes with the placeholder when the cell lets the object go.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ob/ob.h"
#include "sky/sky.h"
#include "sky/trees.h"
#include "support/data_dir.h"
#include "trn/trn.h"
#include "trn/trnint.h"
#include "modelgen/worldmodels.h"
#include "trn_fixture.h"

using namespace qx3test;
using namespace trntest;

namespace {

class PlacedTrees : public WindowTest {
 protected:
  void SetUp() override
  {
    WindowTest::SetUp();
    start(5.5 * kCell, 5.5 * kCell);
    trncdInitRecords();
    // The demo data's tree kinds, read from their tree files (no textures needed here).
    trees::ResetForTest();
    for (const char* name : {"broadleaf.spt", "conifer.spt", "bush.spt"}) {
      std::ifstream in(demoDataRoot() + "terrain/trees/" + name, std::ios::binary);
      const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      auto* kind = new CTree(1, 1);
      ASSERT_TRUE(kind->LoadBytes(bytes.data(), int(bytes.size()), 1, 300, 900)) << name;
      trees::AddKind(kind);
    }
    // The demo's oak placeholder, as tools/modelgen writes it.
    const modelgen::FltWriter oak = modelgen::treePlaceholders("tree_oa", "tree_oak1", {{0, 0}}, "treetype=1,2", true);
    dir_.write("Terrain/tree_oak1.flt", std::string(oak.bytes.begin(), oak.bytes.end()));
    obMgrLoadModel("Terrain\\tree_oak1.flt", 1);
  }
  void TearDown() override
  {
    while (obDeferredCount() > 0)
      obProcessDeferred();
    trncdInitRecords();
    treesShutdown();
    WindowTest::TearDown();
  }
};

TEST_F(PlacedTrees, ThePlaceholdersTreeStopsARayAndGoesWithItsObject)
{
  const float at[3] = {float(5.5 * kCell), float(5.5 * kCell), 0};
  uint32_t word = 0;
  ASSERT_EQ(trnPlaceCellObject("tree_oak1", at, 0, 5, 5, 7, &word, 0, 0, 12, 0), 1);
  ASSERT_EQ(trees::LiveCount(), 1);
  int placeholders, forests, alone;
  trees::CountOwners(&placeholders, &forests, &alone);
  EXPECT_EQ(placeholders, 1);
  char name[64];
  snprintf(name, sizeof name, "tree_oak1_%x_%x", unsigned(uint16_t(int32_t(at[0]))), unsigned(uint16_t(int32_t(at[1]))));
  OBJECT* placed = obFindObject(name);
  ASSERT_NE(placed, nullptr) << name;
  trncdAddCellObject(placed, 5, 5, 7, &word);

  // A level ray a little above the ground, across the trunk, from the west.
  const tagTreeInstance* tree = nullptr;
  for (uint32_t id = trees::kPoolSize; id > 0 && !tree; --id)
    if (trees::Instance(id)->inUse)
      tree = trees::Instance(id);
  ASSERT_NE(tree, nullptr);
  const FLOAT64VECTOR* origin = trnGetWorldOriginPtr();
  const float x = float(tree->position[0] - origin->x), y = float(tree->position[1] - origin->y);
  const float z = float(tree->position[2] - origin->z) - 1.0f;
  float p[3] = {x - 30, y, z}, end[3] = {x + 30, y, z};
  OBJECT* object = nullptr;
  trnCDTerrainObject* record = nullptr;
  ASSERT_EQ(trncdRayCast(p, end, nullptr, &object, nullptr, nullptr, &record, 1, 1, 0), 1);
  EXPECT_NE(record, nullptr);
  EXPECT_LT(p[0], x);
  EXPECT_GT(p[0], x - 30);

  // The cell lets the object go: its tree goes with it.
  trncdRemoveCellObject(placed);
  EXPECT_EQ(trnRemoveCellObject(placed, nullptr), 1);
  while (obDeferredCount() > 0)
    obProcessDeferred();
  EXPECT_EQ(trees::LiveCount(), 0);
}

}  // namespace
