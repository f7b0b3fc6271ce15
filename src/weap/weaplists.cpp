// The weapon tables: countries, classes, the per-country weapon records with their name index,
// and the spawn lists, read once at start-up from the comma-separated table files.
#include "weap/weap.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <strings.h>
#include <unordered_map>

#include "app/core/file.h"
#include "parse/parse.h"
#include "str/str.h"

const char* const weapCountryNames[WEAP_MAX_COUNTRY + 1] = {
    "VORN_UNDEF", "VORN_ENGLAND", "VORN_USA",          "VORN_FRANCE", "VORN_GERMANY",
    "VORN_ITALY", "VORN_JAPAN",   "VORN_COMMONWEALTH", "VORN_CHINA",  "VORN_RUSSIA",
};
const char* const weapSideNames[4] = {"NO_SIDE", "ALLIED", "AXIS", "NEUTRAL"};
const char* const weapCategoryNames[WEAP_MAX_CATEGORY + 1] = {"NO_CAT", "AC_", "GV_", "SV_", "IN_", "MN_"};

WEAPON_COUNTRY weapCountries[WEAP_MAX_COUNTRY + 1];
WEAPON_CLASS weapClasses[WEAP_MAX_CLASS + 1];

namespace {

// Index of name in a table of names, ignoring case; 0 when absent (index 0 is never matched).
int findName(const char* const* table, int last, const char* name) {
  if (name == nullptr) return 0;
  // The search starts at 1 so that 0 can mean "not found". Passing "NO_CAT" or "NO_SIDE" therefore
  // gives the same 0 as an unknown name.
  for (int i = 1; i <= last; ++i) {
    if (strcasecmp(table[i], name) == 0) return i;
  }
  return 0;
}

int classIndex(const char* name) {
  if (name == nullptr) return 0;
  for (int i = 1; i <= WEAP_MAX_CLASS; ++i) {
    // The defined test matters because unfilled entries have an empty name, which an empty search
    // text would otherwise match.
    if (weapClasses[i].defined && strcasecmp(weapClasses[i].name, name) == 0) return i;
  }
  return 0;
}

// Record tables whose one keyword becomes the lower-cased name of the open section, so the
// parser routes the section's integer lines to the data-line handler.
PARSE_HANDLER g_countryLines[] = {{"", nullptr}, {"", nullptr}};
PARSE_HANDLER g_classLines[] = {{"", nullptr}, {"", nullptr}};

// Only entry 0 is rewritten and entry 1 stays empty. Each new section replaces the route of the
// one before it, so a table serves one open section at a time.
void routeSection(PARSE_HANDLER* table, PARSE_HANDLER_FN handler, const char* name) {
  snprintf(table[0].keyword, sizeof table[0].keyword, "%s", name ? name : "");
  strLower(table[0].keyword);
  table[0].handler = handler;
}

const PARSE_FIELDTYPE kCountryColumns[] = {{1, 4}, {4, 4}, {4, 32}, {4, 16}, {1, 1}};
const PARSE_FIELDTYPE kClassColumns[] = {{1, 4}, {4, 64}};

// The name in the third column chooses the table entry; the number in the first column is checked
// for form but not used. A second line for the same country overwrites the first, whereas
// classLine rejects a repeated index.
int countryLine(int count, PARSE_FIELD* f) {
  if (!parseCheckFields(kCountryColumns, f, 5, "country")) return 0;
  const int country = findName(weapCountryNames, WEAP_MAX_COUNTRY, f[2].text);
  if (country == 0) return 0;
  WEAPON_COUNTRY& c = weapCountries[country];
  c.codeIndex = parseCountryCode(f[1].text);
  c.side = weapSideFromName(f[3].text);
  // A country counts as enabled only with a set flag, a known code and a real side. A line with
  // flag 1 and side "NO_SIDE" is still stored, but with enabled 0, so readCountryFiles passes over
  // its files.
  c.enabled = (f[4].ival != 0 && c.codeIndex != 0 && c.side != 0) ? 1 : 0;
  snprintf(c.name, sizeof c.name, "%s", f[2].text);
  return 1;
}

int countrySection(int count, PARSE_FIELD* f) {
  routeSection(g_countryLines, countryLine, count > 0 ? f[0].text : "");
  return 1;
}

int classLine(int count, PARSE_FIELD* f) {
  if (!parseCheckFields(kClassColumns, f, 2, "class")) return 0;
  const uint32_t index = f[0].ival;
  // The index must be checked before it is used to address the table. An index that is already
  // defined fails the line, so the first definition stands.
  if (index < 1 || index > WEAP_MAX_CLASS || weapClasses[index].defined) return 0;
  WEAPON_CLASS& c = weapClasses[index];
  c.spec = weapCreateSpec(0, 0, static_cast<int>(index), 0);
  c.defined = 1;
  snprintf(c.name, sizeof c.name, "%s", f[1].text);
  return 1;
}

int classSection(int count, PARSE_FIELD* f) {
  const char* name = count > 0 ? f[0].text : "";
  // A class section must carry a category name such as "GV_", but the category serves only as a
  // check and is not stored with the class.
  if (weapSpecFromCategoryName(name).wCategory == 0) return 0;
  routeSection(g_classLines, classLine, name);
  return 1;
}

// The weapon records by identity (the map owns them; std::map keeps their addresses), the name
// index by lower-cased name (first 16 characters), and the spawn lists by key.
std::map<WEAPON_SPEC, WEAPON> g_weapons;
// These pointers, and those in the spawn lists, refer to records inside g_weapons, so they must be
// dropped before the records are.
std::unordered_map<std::string, WEAPON*> g_weaponNames;
std::map<unsigned, std::map<WEAPON_SPEC, WEAPON*>> g_spawnLists;
std::map<WEAPON_SPEC, WEAPON*>* g_currentSpawnList = nullptr;
// Identity prefix of the open section: country, category and class with type 0. weaponLine copies
// it and puts in the type of its own line.
WEAPON_SPEC g_currentWeapon{};
// Country and category of the file being read, set by readCountryFiles before parsing because the
// section and line handlers receive only the fields.
int g_fileCountry = 0, g_fileCategory = 0;
PARSE_HANDLER g_weaponLines[] = {{"", nullptr}, {"", nullptr}};

const PARSE_FIELDTYPE kWeaponColumns[] = {{1, 4}, {4, 32}, {4, 3}, {1, 4}, {1, 4}, {4, 2},
                                          {4, 32}, {1, 4}, {1, 4}, {1, 4}, {1, 4}};
const PARSE_FIELDTYPE kSpawnColumns[] = {{4, 32}};

// Lower-cases the name and cuts it to limit characters; null becomes an empty key. Lookups in the
// name index must use keys built the same way.
std::string weaponKey(const char* name, size_t limit) {
  std::string key(name ? name : "", 0, limit);
  for (char& c : key) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return key;
}

// A data-line handler raises its reason as a text and catches it itself: the reason goes to the
// log and the line fails.
int failLine(const char* file, const char* reason, const char* name) {
  printf("[weapLoadWeaponLists] %s: %s \"%s\"\n", file, reason, name ? name : "");
  return 0;
}

int weaponLine(int count, PARSE_FIELD* f) {
  if (count < 11 || !parseCheckFields(kWeaponColumns, f, 11, "weapon"))
    return failLine("weapon file", "invalid entry", count > 1 ? f[1].text : "");
  WEAPON_SPEC spec = g_currentWeapon;
  // Only the low byte of the number is kept, so 257 becomes type 1 and collides with a real type 1
  // of the same section.
  spec.wType = static_cast<uint8_t>(f[0].ival & 0xFF);
  const std::string key = weaponKey(f[1].text, 16);
  // Both the identity and the name key must be new, and both are tested before either table is
  // touched, so a rejected line leaves no half entry. Names that differ only after their 16th
  // character count as the same.
  if (g_weapons.count(spec) || g_weaponNames.count(key))
    return failLine("weapon file", "multiple definitions of vehicle", f[1].text);
  WEAPON w{};
  w.vehicleTypeIndex = -1;  // no vehicle type names it yet (type 0 is a type)
  w.spec = spec;
  const char* code = f[2].text ? f[2].text : "";
  // One leading character that is not a digit is skipped, so "A12" gives 12. With two of them, as
  // in "AB3", atoi starts at "B3" and gives 0.
  if (*code && (*code < '0' || *code > '9')) ++code;
  w.codeNumber[0] = w.codeNumber[1] = w.codeNumber[2] = static_cast<int16_t>(atoi(code));
  w.column4Value = static_cast<int16_t>(f[4].ival);
  w.column7Scaled = static_cast<int32_t>(f[7].ival * 100u);  // 32-bit wrap, as the column is stored
  w.column8Value = static_cast<int32_t>(f[8].ival);
  w.column9Value = static_cast<int32_t>(f[9].ival);
  w.column10Value = static_cast<int32_t>(f[10].ival);
  // The factor is widened to 64 bits before multiplying. A column value of 500 is scaled to 50000,
  // whose square, 2500000000, no longer fits a signed 32-bit integer.
  w.column7ScaledSquared = static_cast<uint64_t>(int64_t(w.column7Scaled) * w.column7Scaled);
  w.column8Squared = static_cast<uint64_t>(int64_t(w.column8Value) * w.column8Value);
  snprintf(w.keyName, sizeof w.keyName, "%s", key.c_str());
  snprintf(w.name, sizeof w.name, "%s", f[1].text ? f[1].text : "");
  // The name index must point at the copy inside the map, not at the local w, which ends with this
  // call.
  WEAPON& stored = g_weapons[spec] = w;
  g_weaponNames[key] = &stored;
  return 1;
}

int weaponSection(int count, PARSE_FIELD* f) {
  const char* name = count > 0 ? f[0].text : "";
  const WEAPON_SPEC cls = weapSpecFromClassName(name);
  // The name is looked up among the loaded classes, so weapClasses.csv has to be read before any
  // weapon file. An unknown class fails the section.
  if (cls.wClass == 0) return 0;
  g_currentWeapon = weapCreateSpec(g_fileCountry, g_fileCategory, cls.wClass, 0);
  routeSection(g_weaponLines, weaponLine, name);
  return 1;
}

// Whether a weapon of category r may appear in a spawn file of category f.
bool categoriesCompatible(int r, int f) {
  // A file of category 4 takes weapons of every category, and a weapon of category 2 fits every
  // file. A category 4 weapon fits all files but those of category 3, so r = 4 with f = 2 passes,
  // while r = 1 with f = 2 fails.
  if (r == f || f == 4 || r == 2) return true;
  return r == 4 && f != 3;
}

int spawnLine(int count, PARSE_FIELD* f) {
  if (count < 1 || !parseCheckFields(kSpawnColumns, f, 1, "spawn"))
    return failLine("spawn file", "invalid entry", "");
  if (g_currentSpawnList == nullptr) return failLine("spawn file", "spawn line outside a section", f[0].text);
  const auto found = g_weaponNames.find(weaponKey(f[0].text, 128));
  // A record of type 0 is treated as not found: weaponLine may store one, but it cannot enter a
  // spawn list.
  if (found == g_weaponNames.end() || found->second->spec.wType == 0)
    return failLine("spawn file", "weapon not found", f[0].text);
  const WEAPON_SPEC spec = found->second->spec;
  if (spec.wCountry != g_fileCountry) return failLine("spawn file", "country mismatch", f[0].text);
  if (!categoriesCompatible(spec.wCategory, g_fileCategory))
    return failLine("spawn file", "category mismatch", f[0].text);
  // emplace leaves an existing entry alone and reports false, which is how a weapon listed twice
  // under one key is caught.
  if (!g_currentSpawnList->emplace(spec, found->second).second)
    return failLine("spawn file", "multiple spawn list entries", f[0].text);
  return 1;
}

// Opens the list that the following spawn lines fill. The section name is either "category", in
// any case, for the file's whole category, or the name of a defined class.
int spawnSection(int count, PARSE_FIELD* f) {
  const char* name = count > 0 ? f[0].text : "";
  int wclass = 0;
  if (strcasecmp(name, "category") != 0) {
    wclass = weapSpecFromClassName(name).wClass;
    if (wclass == 0) return 0;
  }
  g_currentWeapon = weapCreateSpec(g_fileCountry, g_fileCategory, wclass, 0);
  // Class keys are 1-31 and category keys start at 256, so they cannot collide: category 2 uses
  // key 512. The key holds no country, so files of several countries add to the same list. The
  // pointer stays valid while other lists are added, because std::map does not move its elements.
  g_currentSpawnList = &g_spawnLists[wclass != 0 ? unsigned(wclass) : unsigned(g_fileCategory) * 256u];
  return 1;
}

const PARSE_HANDLER kWeaponSections[] = {{"section", weaponSection}, {"", nullptr}};
const PARSE_HANDLER kSpawnSections[] = {{"section", spawnSection}, {"", nullptr}};
// Spawn lines begin with a fixed keyword, so this table is never rerouted and is read with routed
// false.
PARSE_HANDLER g_spawnLines[] = {{"spawn", spawnLine}, {"", nullptr}};

const PARSE_HANDLER kCountrySections[] = {{"section", countrySection}, {"", nullptr}};
const PARSE_HANDLER kClassSections[] = {{"section", classSection}, {"", nullptr}};

// Reads root + name with the given tables; logs the file that failed.
bool readTable(const char* path, const PARSE_HANDLER* sections, PARSE_HANDLER* lines, bool routed) {
  // Clearing the route on both sides of the parse keeps a section name of one file from catching
  // data lines that come before the first section of the next.
  if (routed) lines[0] = PARSE_HANDLER{"", nullptr};
  const int ok = parseFile(path, sections, lines);
  if (routed) lines[0] = PARSE_HANDLER{"", nullptr};
  if (!ok) printf("[weapLoadWeaponLists] %s did not load\n", path);
  return ok != 0;
}

bool joinPath(char (&path)[PARSE_NAME_SIZE], const char* root, const char* code, const char* category,
              const char* kind) {
  const int n = snprintf(path, sizeof path, "%s%s%s%s", root, code, category, kind);
  // snprintf returns the length the full text would need, so a result equal to or above the buffer
  // size means the path was cut.
  return n >= 0 && n < static_cast<int>(sizeof path);
}

// Reads one kind of per-country file ("weap.csv" or "spawn.csv") of every enabled country and
// category. A file that is absent is logged and read as empty; one that fails ends the load.
bool readCountryFiles(const char* root, const char* kind, const PARSE_HANDLER* sections, PARSE_HANDLER* lines,
                      bool routed) {
  for (int country = 1; country <= WEAP_MAX_COUNTRY; ++country) {
    if (!weapCountries[country].enabled) continue;
    const char* code = parseCountryCodeText(weapCountries[country].codeIndex);
    if (code == nullptr) continue;
    for (int category = 1; category <= WEAP_MAX_CATEGORY; ++category) {
      char path[PARSE_NAME_SIZE];
      if (!joinPath(path, root, code, weapCategoryNames[category], kind)) {
        printf("[weapLoadWeaponLists] file name too long under %.64s\n", root);
        return false;
      }
      if (!fileExists(path)) {
        printf("[weapLoadWeaponLists] %s is missing: no entries for %s%s\n", path, code, weapCategoryNames[category]);
        continue;
      }
      g_fileCountry = country;
      g_fileCategory = category;
      // Without this reset, a spawn line ahead of the first section would land in the last list of
      // the previous file instead of being refused by spawnLine.
      g_currentSpawnList = nullptr;
      if (!readTable(path, sections, lines, routed)) return false;
    }
  }
  return true;
}

WEAPON g_emptyWeapon{};

}  // namespace

// The order of reading is fixed: countries decide which files are opened, classes name the
// sections of the weapon files, and spawn lines look up weapon records. A null root returns before
// anything is cleared; a later failure returns 0 and leaves what was read so far in the tables.
int weapLoadWeaponLists(const char* root) {
  if (root == nullptr) return 0;
  // Every load starts from empty tables, so a second load reads the same files again instead of
  // failing on the classes and names the first one defined.
  weapFreeWeaponLists();
  memset(weapCountries, 0, sizeof weapCountries);
  memset(weapClasses, 0, sizeof weapClasses);
  char path[PARSE_NAME_SIZE];
  if (!joinPath(path, root, "", "", "weapCountry.csv") || !readTable(path, kCountrySections, g_countryLines, true))
    return 0;
  if (!joinPath(path, root, "", "", "weapClasses.csv") || !readTable(path, kClassSections, g_classLines, true))
    return 0;
  if (!readCountryFiles(root, "weap.csv", kWeaponSections, g_weaponLines, true)) return 0;
  if (!readCountryFiles(root, "spawn.csv", kSpawnSections, g_spawnLines, false)) return 0;
  printf("[weapon tables] %d weapons, %d spawn lists from %s\n", weapGetWeaponCount(),
         static_cast<int>(g_spawnLists.size()), root);
  return 1;
}

// The lists and the name index go before the records they point to. Every WEAPON pointer handed
// out earlier is invalid afterwards, except the shared empty record. The country and class tables
// are left as they are.
void weapFreeWeaponLists() {
  g_spawnLists.clear();
  g_currentSpawnList = nullptr;
  g_weaponNames.clear();
  g_weapons.clear();
}

WEAPON* weapFindWeapon(const WEAPON_SPEC* spec) {
  if (spec == nullptr) return nullptr;
  const auto found = g_weapons.find(*spec);
  return found == g_weapons.end() ? nullptr : &found->second;
}

WEAPON* weapFindWeaponByName(const char* name) {
  if (name == nullptr) return nullptr;
  const auto found = g_weaponNames.find(name);
  return found == g_weaponNames.end() ? nullptr : found->second;
}

WEAPON* weapGetWeaponByName(const char* name) {
  WEAPON* w = (name && *name) ? weapFindWeaponByName(name) : nullptr;
  if (w) return w;
  // Each miss wipes and returns the same record, so anything written to it is lost at the next
  // miss and it must not be kept as a distinct weapon.
  g_emptyWeapon = WEAPON{};  // callers read only its identity; keep it null
  return &g_emptyWeapon;
}

WEAPON* weapFindWeaponByVehicleType(int index) {
  if (index < 0) return nullptr;
  // This walks all the records, since no index by vehicle type is kept. If two records hold the
  // same index, the one with the lower identity wins.
  for (auto& entry : g_weapons) {
    if (entry.second.vehicleTypeIndex == index) return &entry.second;
  }
  return nullptr;
}

// weaponLine adds each record to both tables, so the size of the name index is also the number of
// records.
int weapGetWeaponCount() { return static_cast<int>(g_weaponNames.size()); }

int weapGetSpawnList(unsigned key, WEAPON** out, int max) {
  const auto found = g_spawnLists.find(key);
  if (found == g_spawnLists.end()) return 0;
  int i = 0;
  for (const auto& entry : found->second) {
    // Counting goes on past max, so the result can exceed what was written and a caller must clamp
    // it before reading out. A null out just counts.
    if (out && i < max) out[i] = entry.second;
    ++i;
  }
  return i;
}

int weapSpawnWeapons(const char* name, bool isClass, WEAPON_SPEC* out, int max) {
  if (!isClass) {
    const WEAPON* w = weapFindWeaponByName(name);
    if (!w || max < 1) return 0;
    *out = w->spec;
    return 1;
  }
  const WEAPON_SPEC s = weapSpecFromClassName(name);
  const unsigned group = s.wClass ? s.wClass : unsigned(s.wCategory) * 256u;
  WEAPON* list[256];
  // Clamps the full count to both the local buffer and the caller's room: 300 entries with max 64
  // give 64. A negative max makes n negative and the loop does not run.
  const int n = std::min({weapGetSpawnList(group, list, 256), 256, max});
  int written = 0;
  for (int i = 0; i < n; ++i)
    if (list[i]) out[written++] = list[i]->spec;
  return written;
}

WEAPON_SPEC weapSpecFromCountryCode(const char* text) {
  const int code = parseCountryCode(text);
  for (int i = 1; i <= WEAP_MAX_COUNTRY; ++i) {
    if (weapCountries[i].codeIndex == code) return weapCreateSpec(i, 0, 0, 0);
  }
  return WEAPON_SPEC{};
}

WEAPON_SPEC weapCreateSpec(int country, int category, int wclass, int type) {
  return WEAPON_SPEC{static_cast<uint8_t>(country), static_cast<uint8_t>(category), static_cast<uint8_t>(wclass),
                     static_cast<uint8_t>(type)};
}

WEAPON_SPEC weapSpecFromCountryName(const char* name) {
  return weapCreateSpec(findName(weapCountryNames, WEAP_MAX_COUNTRY, name), 0, 0, 0);
}

WEAPON_SPEC weapSpecFromCategoryName(const char* name) {
  return weapCreateSpec(0, findName(weapCategoryNames, WEAP_MAX_CATEGORY, name), 0, 0);
}

WEAPON_SPEC weapSpecFromClassName(const char* name) { return weapCreateSpec(0, 0, classIndex(name), 0); }

int weapSideFromName(const char* name) { return findName(weapSideNames, 3, name); }

// Works outwards from the last underscore. In "US_GV_tank.12" the dot gives type 12, the text
// between underscore and dot gives class "tank", the two characters before the underscore give
// "GV_", and the three before those give the code "US_".
WEAPON_SPEC weapSpecFromString(const char* text) {
  WEAPON_SPEC spec{};
  if (text == nullptr) return spec;
  const char* dot = strchr(text, '.');
  if (dot == nullptr) return spec;
  const long type = atol(dot + 1);
  // A type outside 0-255 rejects the whole text, unlike weaponLine, which keeps the low byte. Text
  // without digits after the dot reads as type 0.
  if (type < 0 || type > 255) return spec;
  const char* underscore = strrchr(text, '_');
  if (underscore == nullptr || underscore > dot) return spec;
  spec.wType = static_cast<uint8_t>(type);

  const size_t classLen = static_cast<size_t>(dot - underscore - 1);
  // At most 63 characters and the terminator fit the buffer. A longer class name is skipped and
  // leaves wClass 0, while the other parts are still read.
  if (classLen <= 63) {
    char className[64];
    memcpy(className, underscore + 1, classLen);
    className[classLen] = 0;
    if (strcmp(className, "null") != 0) spec.wClass = static_cast<uint8_t>(classIndex(className));
  }

  const size_t before = static_cast<size_t>(underscore - text);
  // The length checks keep the negative offsets from reaching before the start of the text: the
  // category needs 2 characters ahead of the underscore, the country code 5.
  if (before < 2) return spec;
  const char category[4] = {underscore[-2], underscore[-1], '_', 0};
  spec.wCategory = static_cast<uint8_t>(findName(weapCategoryNames, WEAP_MAX_CATEGORY, category));
  if (before < 5) return spec;
  const char code[4] = {underscore[-5], underscore[-4], underscore[-3], 0};
  const int codeIndex = parseCountryCode(code);
  // An unknown code (index 0) names no country, not the first country still undefined.
  if (codeIndex == 0) return spec;
  for (int i = 1; i <= WEAP_MAX_COUNTRY; ++i) {
    if (weapCountries[i].codeIndex == codeIndex) {
      spec.wCountry = static_cast<uint8_t>(i);
      break;
    }
  }
  return spec;
}

WEAPON_SPEC weapSetVehicleTypeIndex(const char* name, int index) {
  if (name == nullptr) return WEAPON_SPEC{};
  const auto found = g_weaponNames.find(weaponKey(name, 16));
  if (found == g_weaponNames.end()) return WEAPON_SPEC{};
  // The link is written into the stored record, where weapFindWeaponByVehicleType finds it. A
  // later call for the same name replaces the index.
  found->second->vehicleTypeIndex = index;
  return found->second->spec;
}
