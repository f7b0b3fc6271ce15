// The shell's start-up fills every entry of the world objects' and the terrain's tables of calls
// up: an entry left empty would silently drop an effect, a sound, a gun, a collision, the world
// list, the trees or the water.
#include <gtest/gtest.h>

#include "ob/obhooks.h"
#include "trn/trnhooks.h"
#include "support/table_entries.h"

using qx3test::emptyEntries;

TEST(WorldHooks, StartUpFillsEveryEntry)
{
  EXPECT_EQ(emptyEntries(obWorldHooks()), std::vector<size_t>{}) << "world objects' hooks left empty";
  EXPECT_EQ(emptyEntries(trnWorldHooks()), std::vector<size_t>{}) << "terrain's hooks left empty";
  EXPECT_EQ(emptyEntries(obTerrainHooks()), std::vector<size_t>{}) << "world objects' terrain hooks left empty";
  EXPECT_EQ(emptyEntries(trnSkyHooks()), std::vector<size_t>{}) << "terrain's sky hooks left empty";
  // A table as it stands before start-up has every entry empty: the check sees them.
  EXPECT_EQ(emptyEntries(TRN_WORLD_HOOKS{}).size(), sizeof(TRN_WORLD_HOOKS) / sizeof(void (*)()));
}
