// The ground-surface table: rows, defaults of missing columns, look-ups by texture name, and
// hostile files refused with the table left empty.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ml/ml.h"
#include "support/data_dir.h"

namespace {

// Counting the key as column 1, columns 7 to 9 hold the clutter kinds, 10 and 11 their width and
// height, 12 to 14 names, 21 to 25 the detail pictures and 26 the clutter count. The default row
// has 3 in all its picture columns, so a look-up that fell back to it is easy to tell from
// forest1's 1, 2, 16, 0, 5.
const char* kFull =
    "# key, bump, ... (a comment)\n"
    "default,1,0.02,0.9,0.8,1,1,2,0,1,1,dirt1 ,dirt2 ,dirt3 ,1.0,1.0,0,0,0,0,3,3,3,3,3,1\n"
    "forest1,1.5,0.04,0.8,0.7,1,9,10,11,1.2,1.5,dirt1 ,dirt2 ,dirt3 ,1.0,1.0,0,0,0,3,1,2,16,0,5,4\n"
    "\n"
    "x\n";  // shorter than 3 characters: skipped

struct SurfaceTable : ::testing::Test {
  // The table is global and outlives the fixture, so it is freed to keep one test's rows from
  // answering the look-ups of the next.
  void TearDown() override { mlFreeGroundSurfaces(); }
  // Overwrites the table file and reads it again, so a test can load several texts in turn, each
  // replacing the table before it. Returns the reader's result: 0 when loaded, 1 when refused.
  int load(const std::string& text)
  {
    dir.write("vehicles/ground.csv", text);
    return mlLoadGroundSurfaces();
  }
  qx3test::DataDir dir;
};

}  // namespace

// The folder, with either slash, and the extension are dropped before the key is compared. A name
// that matches no row, the empty one included, gets the default row and still returns 0.
TEST_F(SurfaceTable, LooksUpByTextureNameWithDefaultAsFallback)
{
  ASSERT_EQ(load(kFull), 0);
  EXPECT_EQ(mlGroundSurfaceCount(), 2);
  struct {
    const char* texture;
    int first, third;
  } cases[] = {{"forest1", 1, 16},          {"forest1.bmp", 1, 16}, {"terrain/forest1.bmp", 1, 16},
               {"terrain\\forest1.bmp", 1, 16}, {"Forest1.bmp", 3, 3},  // keys keep their case
               {"clear1.bmp", 3, 3},         {"", 3, 3}};
  for (const auto& c : cases) {
    int pictures[5] = {};
    ASSERT_EQ(mlGetSurfaceDetail(pictures, c.texture), 0) << c.texture;
    EXPECT_EQ(pictures[0], c.first) << c.texture;
    EXPECT_EQ(pictures[2], c.third) << c.texture;
  }
  int kinds[3] = {};
  float w = 0, h = 0;
  int n = 0;
  ASSERT_EQ(mlGetSurfaceClutter(kinds, &w, &h, &n, "forest1.bmp"), 0);
  EXPECT_EQ(kinds[0], 9);
  EXPECT_EQ(kinds[2], 11);
  EXPECT_FLOAT_EQ(w, 1.2f);
  EXPECT_FLOAT_EQ(h, 1.5f);
  EXPECT_EQ(n, 4);
}

TEST_F(SurfaceTable, WithoutRowOrDefaultTheLookUpFailsAndLeavesOutputs)
{
  ASSERT_EQ(load("grass1,1,0,1,1,1,4,5,6,2,3\n"), 0);
  // The 7s and 8s are markers: a failed look-up returns 1 and must not write to the caller's
  // variables. Null outputs are accepted too.
  int pictures[5] = {7, 7, 7, 7, 7};
  EXPECT_EQ(mlGetSurfaceDetail(pictures, "sand1.bmp"), 1);
  EXPECT_EQ(pictures[0], 7);
  int kinds[3] = {8, 8, 8};
  EXPECT_EQ(mlGetSurfaceClutter(kinds, nullptr, nullptr, nullptr, "sand1"), 1);
  EXPECT_EQ(kinds[0], 8);
  // The row stopped at column 12 (a name column has no default): later columns stay 0.
  float w = 0, h = 0;
  // Starts at -1 so that the 0 read below is known to have been written. Column 26 would default
  // to 1, but the row ended before reaching it.
  int n = -1;
  ASSERT_EQ(mlGetSurfaceClutter(kinds, &w, &h, &n, "grass1"), 0);
  EXPECT_EQ(kinds[1], 5);
  EXPECT_FLOAT_EQ(h, 3.0f);
  EXPECT_EQ(n, 0);
}

// An empty column between commas takes its default and reading goes on. When the line itself runs
// out, the first missing column still gets its default and the rest stay 0. So the third row,
// which ends after column 25, has a count of 1, while the first two, which end at columns 9 and
// 10, have 0.
TEST_F(SurfaceTable, MissingColumnsTakeTheirDefaultAndEndTheRow)
{
  struct {
    const char* row;
    float width;
    int count;
    int detail0;
  } cases[] = {
      {"k,1,1,1,1,1,1,1,1\n", 1.0f, 0, 0},                             // 10 missing: 1.0, row ends
      {"k,1,1,1,1,1,1,1,1,2\n", 2.0f, 0, 0},                           // 11 missing
      {"k,1,1,1,1,1,1,1,1,2,2,a,b,c,1,1,0,0,0,0,,,,,\n", 2.0f, 1, 0},  // 21-25 empty: 0, 26 default 1
      {"k,1,1,1,1,1,1,1,1,2,2,a,b,c,1,1,0,0,0,0,5,,,,,3\n", 2.0f, 3, 5},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(load(c.row), 0) << c.row;
    // The 9 in the first picture shows that the expected 0 is really written by the look-up.
    int kinds[3] = {}, pictures[5] = {9};
    float w = 0;
    int n = -1;
    ASSERT_EQ(mlGetSurfaceClutter(kinds, &w, nullptr, &n, "k"), 0) << c.row;
    ASSERT_EQ(mlGetSurfaceDetail(pictures, "k"), 0);
    EXPECT_FLOAT_EQ(w, c.width) << c.row;
    EXPECT_EQ(n, c.count) << c.row;
    EXPECT_EQ(pictures[0], c.detail0) << c.row;
  }
}

TEST_F(SurfaceTable, ALaterRowTakesTheKeyOver)
{
  ASSERT_EQ(load("k,1,1,1,1,1,0,0,0,1,1,a,b,c,1,1,0,0,0,0,1\nk,1,1,1,1,1,0,0,0,1,1,a,b,c,1,1,0,0,0,0,2\n"), 0);
  int pictures[5] = {};
  ASSERT_EQ(mlGetSurfaceDetail(pictures, "k"), 0);
  EXPECT_EQ(pictures[0], 2);
}

// One bad row refuses the whole file. Several cases begin with a valid default row, and even that
// must not remain in the table.
TEST_F(SurfaceTable, HostileFilesAreRefused)
{
  const std::string longLine = "k," + std::string(600, '1') + "\n";
  const std::string longKey = std::string(32, 'k') + ",1,1,1,1\n";
  // The length is given because the text contains zero bytes, at the first of which a plain
  // conversion would stop: 16 characters for the first line and 10 for the second.
  const std::string binary = std::string("default,1,1,1,1\nk,1,\0\0\0,1\n", 26);
  struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a line over 511 characters", "default,1,1,1,1\n" + longLine},
      {"a key over 31 characters", longKey},
      {"a word in a number column", "default,1,one,1,1\n"},
      {"a number with trailing text", "default,1,1,1,1,1,2x\n"},
      {"not a number", "default,nan,1,1,1\n"},
      {"infinity", "default,1,inf,1,1\n"},
      {"a huge value", "default,1,1,1,1,1,1e300\n"},
      {"an effect name over 31 characters", "default,1,1,1,1,1,0,0,0,1,1," + std::string(40, 'e') + "\n"},
      {"binary data", binary},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(load(c.text), 1) << c.what;
    EXPECT_EQ(mlGroundSurfaceCount(), 0) << c.what;
    // The refused file is still in place, so this look-up must fail even if it makes the reader
    // try the file again.
    int pictures[5] = {};
    EXPECT_EQ(mlGetSurfaceDetail(pictures, "default"), 1) << c.what;
  }
}

// Rows beyond the limit are dropped without an error: the load returns 0, s2047 is the last row
// kept, and s2048 fails because there is no default row to fall back to.
TEST_F(SurfaceTable, AtMost2048RowsAndTheTextFileAsSecondChoice)
{
  std::string many;
  for (int i = 0; i < 2100; ++i) many += "s" + std::to_string(i) + ",1,1,1,1\n";
  ASSERT_EQ(load(many), 0);
  EXPECT_EQ(mlGroundSurfaceCount(), 2048);
  int pictures[5] = {};
  EXPECT_EQ(mlGetSurfaceDetail(pictures, "s2047"), 0);
  EXPECT_EQ(mlGetSurfaceDetail(pictures, "s2048"), 1);

  // The text file is read only when the first file is absent, so that one has to be removed before
  // the second choice can be tested.
  std::remove((dir.path() + "/vehicles/ground.csv").c_str());
  EXPECT_EQ(mlLoadGroundSurfaces(), 1);  // neither file
  dir.write("vehicles/ground.txt", "default,1,1,1,1,1,0,0,0,1,1,a,b,c,1,1,0,0,0,0,4\n");
  ASSERT_EQ(mlLoadGroundSurfaces(), 0);
  ASSERT_EQ(mlGetSurfaceDetail(pictures, "anything"), 0);
  EXPECT_EQ(pictures[0], 4);
}

TEST_F(SurfaceTable, TheFirstLookUpReadsTheTable)
{
  dir.write("vehicles/ground.csv", kFull);
  // Puts the table back to its unread state; the look-up below then has to load the file itself,
  // as load is not called here.
  mlFreeGroundSurfaces();
  int pictures[5] = {};
  ASSERT_EQ(mlGetSurfaceDetail(pictures, "forest1.bmp"), 0);
  EXPECT_EQ(pictures[1], 2);
}

namespace {

// Folds every value the look-ups give for some keys (and the row count) into one number.
uint64_t lookedUp(const std::vector<std::string>& keys)
{
  // The 64-bit FNV-1a hash: start from its offset basis, then for each byte xor first and multiply
  // by the prime second. The result depends on the order of the bytes, so the order of keys and
  // fields is part of each pinned number.
  uint64_t h = 14695981039346656037ull;
  const auto fold = [&h](const void* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      h ^= static_cast<const unsigned char*>(data)[i];
      h *= 1099511628211ull;
    }
  };
  const int count = mlGroundSurfaceCount();
  fold(&count, sizeof count);
  for (const std::string& key : keys) {
    // The zeros matter: a failed look-up leaves its outputs alone, and uninitialised bytes would
    // make the number differ between runs. results needs none, as all five entries are assigned
    // below.
    int pictures[5] = {}, kinds[3] = {}, effects[3] = {}, variants = 0, id = 0, results[5];
    float width = 0, height = 0, values[5] = {}, value1 = 0, value2 = 0;
    results[0] = mlGetSurfaceDetail(pictures, key.c_str());
    results[1] = mlGetSurfaceClutter(kinds, &width, &height, &variants, key.c_str());
    results[2] = mlGetSurfaceEffects(&effects[0], &effects[1], &effects[2], key.c_str());
    results[3] = mlGetSurfaceValues(values, &id, key.c_str());
    results[4] = mlGetSurfaceByTexture(nullptr, &value1, &value2, key.c_str());
    // Each variable is folded by itself, as raw bytes, so no padding gets in. Adding, removing or
    // reordering an entry changes all the pinned numbers.
    for (const auto& [data, size] : std::initializer_list<std::pair<const void*, size_t>>{
             {pictures, sizeof pictures}, {kinds, sizeof kinds}, {effects, sizeof effects},
             {&variants, sizeof variants}, {&id, sizeof id}, {results, sizeof results}, {&width, sizeof width},
             {&height, sizeof height}, {values, sizeof values}, {&value1, sizeof value1}, {&value2, sizeof value2}})
      fold(data, size);
  }
  return h;
}

}  // namespace

// What the table gives stays what it was: each case's look-ups are folded into one number, pinned
// to the value the reader gave when the case was written.
TEST_F(SurfaceTable, LookedUpValuesStayAsPinned)
{
  std::string rows = "# key, bump, ...\r\n";
  // Keys repeat after 30 rows, so rows 30 to 39 reuse the names r0 to r9. Up to four extra commas
  // shift the later columns, and the line ends cycle through CR LF, a lone CR and, twice, LF.
  for (int i = 0; i < 40; ++i)
    rows += " r" + std::to_string(i % 30) + " extra\t," + std::to_string(i * 0.37) + ", 0.0" + std::to_string(i) +
            ",0.9,\t0.8 ," + std::to_string(i % 3 ? 1 : 199) + ",1,2," + std::to_string(i) + ",1.25,1" +
            std::string(size_t(i % 5), ',') + ",d" + std::to_string(i) + " ,e ,f,2,-3.5e2,1,2,3,4,5,6,7,8,9," +
            std::to_string(i - 20) + (i % 4 == 0 ? "\r\n" : i % 4 == 1 ? "\r" : "\n");
  // 3 + 500 + 8 characters without the line end, which is exactly the longest line the reader
  // takes.
  const std::string longest = "w,1" + std::string(500, ' ') + ",2,3,4,5\n";  // 511 characters
  const struct {
    const char* name;
    std::string text;
    uint64_t expected;
  } cases[] = {
      {"a table", kFull, 0x3ee243dd67cc181aull},
      {"rows of every length and line end", rows, 0x74b5807028f18d0aull},
      {"the longest line", "default,1,1,1,1,1\n" + longest, 0x7652d584a40cc0c2ull},
      {"a refused table", "default,1,1,1,1\nk,1,x\n", 0xa300fdef163cb5e4ull},
  };
  std::vector<std::string> keys = {"default", "forest1", "forest1.bmp", "Forest1", "w", "k", "", "r", "x\\r29.bmp"};
  // The generated table stops at r29, so r30 and r31 cover names without a row.
  for (int i = 0; i < 32; ++i)
    keys.push_back("r" + std::to_string(i));
  for (const auto& c : cases) {
    // The result is not checked here because the last case is meant to be refused; its number pins
    // an empty table and failed look-ups.
    load(c.text);
    const uint64_t got = lookedUp(keys);
    // On a mismatch the new number is printed in hex, the same form as the pinned values above.
    EXPECT_EQ(got, c.expected) << c.name << ": 0x" << std::hex << got;
  }
}
