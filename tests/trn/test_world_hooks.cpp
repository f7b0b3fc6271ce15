// The shell's start-up fills every entry of the world objects' and the terrain's tables of calls
// up: an entry left empty would silently drop an effect, a sound, a gun, a collision, the world
// list, the trees or the water.
#include <gtest/gtest.h>

#include <cstring>

#include "ob/obhooks.h"
#include "trn/trnhooks.h"

namespace {

// The tables hold function pointers only: the index of each empty entry.
template <typename Table>
std::vector<size_t> emptyEntries(const Table& table)
{
  static_assert(sizeof(Table) % sizeof(void (*)()) == 0, "a table holds function pointers only");
  std::vector<size_t> empty;
  for (size_t i = 0; i < sizeof(Table) / sizeof(void (*)()); ++i) {
    void (*entry)() = nullptr;
    std::memcpy(&entry, reinterpret_cast<const char*>(&table) + i * sizeof entry, sizeof entry);
    if (!entry)
      empty.push_back(i);
  }
  return empty;
}

}  // namespace

TEST(WorldHooks, StartUpFillsEveryEntry)
{
  EXPECT_EQ(emptyEntries(obWorldHooks()), std::vector<size_t>{}) << "world objects' hooks left empty";
  EXPECT_EQ(emptyEntries(trnWorldHooks()), std::vector<size_t>{}) << "terrain's hooks left empty";
  EXPECT_EQ(emptyEntries(obTerrainHooks()), std::vector<size_t>{}) << "world objects' terrain hooks left empty";
  EXPECT_EQ(emptyEntries(trnSkyHooks()), std::vector<size_t>{}) << "terrain's sky hooks left empty";
  // A table as it stands before start-up has every entry empty: the check sees them.
  EXPECT_EQ(emptyEntries(TRN_WORLD_HOOKS{}).size(), sizeof(TRN_WORLD_HOOKS) / sizeof(void (*)()));
}
