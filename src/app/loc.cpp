// Localised string tables: keys of numbered texts, resolved through the interface's string table.
#include "app/loc.h"

#include <cstdio>

#include "ui/ui.h"

namespace {
const char* const kCategoryNames[LOC_CATEGORY_COUNT] = {"ui", "iac", "function", "host", "mspawn", "english"};
char g_key[LOC_KEY_SIZE];
int g_language = 0;
}  // namespace

// A category outside the table gives null, which locKey turns into an empty key.
const char* locCategoryName(int category) {
  return (category >= 0 && category < LOC_CATEGORY_COUNT) ? kCategoryNames[category] : nullptr;
}

// The key lives in one shared buffer, so the next call overwrites it. Category 5 with number 12
// gives "loc.english.12".
const char* locKey(int category, int number) {
  const char* name = locCategoryName(category);
  if (name == nullptr) {
    g_key[0] = 0;
    return g_key;
  }
  snprintf(g_key, sizeof g_key, "loc.%s.%d", name, number);
  return g_key;
}

const wchar_t* locGetString(int number) { return uiLocalize(locKey(LOC_CATEGORY_ENGLISH, number)); }

// The language is only remembered for locGetLanguage; locKey never reads it.
int locSetLanguage(int language) {
  g_language = language;
  return 1;
}

int locGetLanguage() { return g_language; }
