// Localised string tables: keys of numbered texts.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "app/core/loc.h"

namespace {

// A key is "loc.", the category's name, a dot and the signed number: category 1 with number 7
// gives "loc.iac.7". Categories 6 and -1 lie outside the named range 0 to 5 and give an empty
// string, not a null pointer.
TEST(Loc, Keys) {
  struct Case {
    int category, number;
    const char* key;
  } cases[] = {
      {1, 7, "loc.iac.7"},          {5, 0, "loc.english.0"},      {0, 12, "loc.ui.12"},
      {2, -3, "loc.function.-3"},   {3, 2147483647, "loc.host.2147483647"},
      {4, 1, "loc.mspawn.1"},       {6, 1, ""},                   {-1, 1, ""},
  };
  for (const auto& c : cases) EXPECT_STREQ(locKey(c.category, c.number), c.key) << c.category;
}

TEST(Loc, CategoryNames) {
  EXPECT_STREQ(locCategoryName(0), "ui");
  EXPECT_STREQ(locCategoryName(5), "english");
  // Unlike locKey, which answers an unknown category with an empty string, the name look-up
  // answers with null.
  EXPECT_EQ(locCategoryName(6), nullptr);
  EXPECT_EQ(locCategoryName(-1), nullptr);
}

TEST(Loc, KeyBufferIsReused) {
  const char* first = locKey(1, 1);
  const char* second = locKey(2, 2);
  // Both calls return the same buffer, so the second key overwrites the first; a caller that needs
  // two keys must copy one.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "loc.function.2");
}

TEST(Loc, StringOfAnUnknownNumberIsThePlaceholder) {
  const wchar_t* text = locGetString(4711);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::wcscmp(text, L"?loc.english.4711?"), 0);
}

// The texts come from the string table the interface installs; without one, the placeholder.
const wchar_t* fakeTable(const char* key) {
  // Static, so the returned pointer outlives the call, until the next call rewrites the text.
  static std::wstring text;
  text = L"text of " + std::wstring(key, key + std::strlen(key));
  return text.c_str();
}

TEST(Loc, StringComesFromTheInstalledTable) {
  // locSetResolver hands back the previous resolver, which the last line reinstalls for later
  // tests.
  const LOCRESOLVER installed = locSetResolver(fakeTable);
  EXPECT_EQ(std::wstring(locGetString(838)), L"text of loc.english.838");
  locSetResolver(nullptr);
  EXPECT_EQ(std::wstring(locGetString(838)), L"?loc.english.838?");
  locSetResolver(installed);
}

TEST(Loc, Language) {
  EXPECT_EQ(locSetLanguage(3), 1);
  EXPECT_EQ(locGetLanguage(), 3);
  locSetLanguage(0);
}

}  // namespace
