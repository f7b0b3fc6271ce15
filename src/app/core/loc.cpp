// Localised string tables: keys of numbered texts, resolved through the string table the
// interface installs.
#include "app/core/loc.h"

#include <cstdio>
#include <string>

#include "app/core/services.h"
#include "base/fault.h"

namespace {
const char* const kCategoryNames[LOC_CATEGORY_COUNT] = {"ui", "iac", "function", "host", "mspawn", "english"};
char g_key[LOC_KEY_SIZE];
int g_language = 0;
LOCRESOLVER g_resolver = nullptr;
Service g_service("the string table of the text keys (locSetResolver)");
std::wstring g_missing;
}  // namespace

LOCRESOLVER locSetResolver(LOCRESOLVER resolver) { return serviceInstallSink(g_resolver, resolver, g_service); }

const char* locCategoryName(int category) {
  return (category >= 0 && category < LOC_CATEGORY_COUNT) ? kCategoryNames[category] : nullptr;
}

const char* locKey(int category, int number) {
  const char* name = locCategoryName(category);
  if (name == nullptr) {
    g_key[0] = 0;
    return g_key;
  }
  snprintf(g_key, sizeof g_key, "loc.%s.%d", name, number);
  return g_key;
}

const wchar_t* locText(const char* key) {
  if (!key) key = "";
  if (g_resolver) return g_resolver(key);
  // No string table yet: the player would read the key itself, as for a key the table lacks.
  sysLogFault("text key not found", key);
  g_missing = L"?" + std::wstring(key, key + std::char_traits<char>::length(key)) + L"?";
  return g_missing.c_str();
}

const wchar_t* locGetString(int number) { return locText(locKey(LOC_CATEGORY_ENGLISH, number)); }

int locSetLanguage(int language) {
  g_language = language;
  return 1;
}

int locGetLanguage() { return g_language; }
