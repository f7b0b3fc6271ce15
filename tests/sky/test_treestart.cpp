// Start-up with the demo data's trees: the kind list, every tree file and the wind file load.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../ogl/ogl_fixture.h"
#include "app/core/file.h"
#include "ogl/vertexbuffer.h"
#include "sky/trees.h"

// The textures need the graphics layer.
using TreeStart = GLTest;

TEST_F(TreeStart, DemoTreesLoadOnce)
{
  // The demo data the build mirrors (what loading makes from it lands there, not in the
  // checkout), else the checkout's.
  const char* mirror = std::getenv("QX3_DATA_DIR");
  const char* src = std::getenv("QX3_SOURCE_DIR");
  std::string data = mirror && *mirror
                         ? (std::filesystem::path(mirror) / "Data/").lexically_normal().string()
                         : (std::filesystem::path(src ? src : ".") / "data/demo/Data/").lexically_normal().string();
  std::string oldPrefix = fileGetDataPrefix();
  int oldMode = fileGetSourceMode();
  fileSetSourceMode(FILE_SOURCE_LOOSE);
  fileSetDataPrefix(data.c_str());
  ASSERT_TRUE(treesInit());
  ASSERT_EQ(trees::Kinds().size(), 3u);
  EXPECT_EQ(trees::Kinds()[2]->Near(), 150.0f);  // the bush
  EXPECT_EQ(trees::Kinds()[2]->Far(), 400.0f);
  EXPECT_TRUE(trees::Kinds()[0]->HasLeaves());
  EXPECT_TRUE(trees::Kinds()[0]->HasBranches());
  EXPECT_TRUE(trees::Kinds()[1]->HasFronds());  // the conifer's needles
  EXPECT_FALSE(trees::Kinds()[2]->HasFronds());
  EXPECT_GE(trees::CompositeTexture(), 0);
  EXPECT_GE(trees::Kinds()[0]->BranchTexture(), 0);
  EXPECT_TRUE(treesKindHasCollision(1));
  EXPECT_EQ(trees::Wind().NumWindMatrices(), 4);
  EXPECT_EQ(trees::Wind().NumLeafAngles(), 6);
  double p[3] = {1000, 1000, 10};
  EXPECT_EQ(treesAddInstance(nullptr, 1, nullptr, p), 400000u);
  EXPECT_FALSE(treesLoadList());  // the list is read once in the program's life
  treesDraw();
  // Clones added after start-up: every kind's buffers are built again and packed with theirs.
  treesAddClonedKinds(trees::Kinds()[0]);
  ASSERT_EQ(trees::Kinds().size(), 6u);
  for (CTree* k : trees::Kinds()) {
    ASSERT_NE(k->BranchBuffer(), nullptr);
    EXPECT_EQ(k->BranchBuffer()->own, nullptr);  // in the shared storage
    EXPECT_GT(k->BranchBuffer()->size, 0);
  }
  EXPECT_EQ(trees::Kinds()[3]->BranchBuffer()->size, trees::Kinds()[0]->BranchBuffer()->size);
  EXPECT_EQ(trees::Kinds()[4]->BranchTexture(), trees::Kinds()[0]->BranchTexture());
  treesDraw();
  treesShutdown();
  fileSetDataPrefix(oldPrefix.c_str());
  fileSetSourceMode(oldMode);
}
