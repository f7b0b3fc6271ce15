// The shell's start-up fills every entry of the world objects' scene service and the terrain's
// world service: an entry left empty would silently drop an effect, a sound, a gun, a collision,
// the world list, the trees or the water.
#include <gtest/gtest.h>

#include "ob/sceneservice.h"
#include "trn/worldservice.h"
#include "support/table_entries.h"

using qx3test::emptyEntries;

TEST(WorldHooks, StartUpFillsEveryEntry)
{
  EXPECT_EQ(emptyEntries(sceneService()), std::vector<size_t>{}) << "the scene service left empty";
  EXPECT_EQ(emptyEntries(worldService()), std::vector<size_t>{}) << "the world service left empty";
  // A service as it stands before start-up has every entry empty: the check sees them.
  EXPECT_EQ(emptyEntries(WORLD_SERVICE{}).size(), sizeof(WORLD_SERVICE) / sizeof(void (*)()));
}
