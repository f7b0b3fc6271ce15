// World list reader: collects the strategic model rows of the world list's sections.
#include "app/worldlist.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/core/sys.h"
#include "rn/rn.h"
#include "trn/trn.h"

namespace {

// Rows are appended in file order and stay until parseWorClear. Lookups return pointers into these
// vectors, so adding a row to a table or clearing it can leave earlier pointers dangling.
std::vector<PARSE_WOR_CP> g_cps;
std::vector<PARSE_WOR_FACILITY> g_facilities;
std::vector<PARSE_WOR_BUILDING> g_buildings;
std::vector<PARSE_WOR_DEPOTLINK> g_depotLinks;

char g_worldFileName[PARSE_NAME_SIZE];

// One entry per column: the kind of value, then its size limit. Columns of kind 4 are read through
// text, those of kind 1 through ival. An entry's position is the field index that the row parser
// uses.
const PARSE_FIELDTYPE kCpTypes[] = {{4, 260}, {2, 4}, {1, 4}, {1, 1}};
const PARSE_FIELDTYPE kFacilityTypes[] = {{4, 260}, {2, 4}, {1, 4}, {1, 4}, {1, 4}, {1, 4}, {1, 4}, {1, 1}};
const PARSE_FIELDTYPE kDepotLinkTypes[] = {{4, 260}, {1, 4}, {1, 4}, {1, 4}, {1, 4}};
const PARSE_FIELDTYPE kBuildingTypes[] = {{4, 260}, {2, 4}, {1, 4}, {4, 19}, {1, 4}, {1, 4}, {1, 4},
                                          {1, 4},   {1, 4}, {1, 1}, {4, 32}, {1, 4}, {1, 1}, {1, 4}};

// Routes each section of the world list to its row parser; the entry with the null handler closes
// the table.
const PARSE_HANDLER kSectionTable[] = {
    {"cp", parseWorCp},
    {"facility", parseWorFacility},
    {"building", parseWorBuilding},
    {"depot_link", parseWorDepotLink},
    {"", nullptr},
};

// The column count N is taken from the type table itself, so the check follows the table when a
// column is added. A bad row is logged by its first field, and the row parsers then return 0
// without storing anything.
template <size_t N>
bool checkRow(const char* section, const PARSE_FIELDTYPE (&types)[N], const PARSE_FIELD* fields) {
  if (parseCheckFields(types, fields, static_cast<int>(N), section)) return true;
  printf("[parseWorLoad] %s row \"%s\": a field has the wrong kind or is too long\n", section,
         fields[0].text ? fields[0].text : "");
  return false;
}

// Stores the base name of a model path (after the last '\', before the last '.'), cut to 32
// characters and not terminated when it fills all 32.
void setName(char (&name)[PARSE_WOR_NAME_SIZE], const char* path) {
  // Zero filling ends a shorter name and clears the rest of the array; a null path therefore gives
  // an empty name.
  memset(name, 0, sizeof name);
  if (path == nullptr) return;
  const char* slash = strrchr(path, '\\');
  const char* base = slash ? slash + 1 : path;
  // Searched from the base name on, so a dot in a folder name does not count.
  // "Models\v1.2\depot.old.mod" gives "depot.old": only the last extension is dropped.
  const char* dot = strrchr(base, '.');
  size_t len = dot ? static_cast<size_t>(dot - base) : strlen(base);
  if (len > PARSE_WOR_NAME_SIZE) len = PARSE_WOR_NAME_SIZE;
  memcpy(name, base, len);
}

template <class Record>
const Record* findByName(const std::vector<Record>& table, const char* name) {
  // A linear search in which the first of several equal names wins. At most 32 characters are
  // compared, matching the cut in setName, so a longer search name finds the row stored under its
  // first 32 characters.
  if (name == nullptr) return nullptr;
  for (const Record& r : table) {
    if (strncmp(r.name, name, PARSE_WOR_NAME_SIZE) == 0) return &r;
  }
  return nullptr;
}

template <class Record>
const Record* getByIndex(const std::vector<Record>& table, int index) {
  // The sign is tested before the cast, because a negative index would turn into a huge unsigned
  // one.
  return (index >= 0 && static_cast<size_t>(index) < table.size()) ? &table[index] : nullptr;
}

int32_t asInt(const PARSE_FIELD& f) { return static_cast<int32_t>(f.ival); }
// Keeps the low eight bits only: 255 stays 255, while 300 becomes 44.
uint8_t asByte(const PARSE_FIELD& f) { return static_cast<uint8_t>(f.ival); }

}  // namespace

int parseWorCp(int count, PARSE_FIELD* fields) {
  if (!checkRow("cp", kCpTypes, fields)) return 0;
  PARSE_WOR_CP r{};
  setName(r.name, fields[0].text);
  // Fields 1 and 2 are checked with the row but not kept.
  r.value = asInt(fields[3]);
  g_cps.push_back(r);
  return 1;
}

int parseWorFacility(int count, PARSE_FIELD* fields) {
  if (!checkRow("facility", kFacilityTypes, fields)) return 0;
  PARSE_WOR_FACILITY r{};
  setName(r.name, fields[0].text);
  // Fields 3 to 6 become value[0] to value[3]; the flag follows in field 7.
  for (int i = 0; i < 4; ++i) r.value[i] = asInt(fields[3 + i]);
  r.flag = asByte(fields[7]);
  g_facilities.push_back(r);
  return 1;
}

int parseWorDepotLink(int count, PARSE_FIELD* fields) {
  if (!checkRow("depot_link", kDepotLinkTypes, fields)) return 0;
  PARSE_WOR_DEPOTLINK r{};
  setName(r.name, fields[0].text);
  for (int i = 0; i < 4; ++i) r.value[i] = asInt(fields[3 + i]);
  g_depotLinks.push_back(r);
  return 1;
}

// Fills a local record and appends it as the last step, so a rejected row leaves nothing half
// stored.
int parseWorBuilding(int count, PARSE_FIELD* fields) {
  if (!checkRow("building", kBuildingTypes, fields)) return 0;
  PARSE_WOR_BUILDING r{};
  setName(r.name, fields[0].text);
  const char* weapon = fields[10].text ? fields[10].text : "";
  // "NONE", matched with its case, leaves the weapon as the record's initialisation made it. Any
  // other text has to resolve to a weapon with a non-zero category, or the row is refused.
  if (strcmp(weapon, "NONE") != 0) {
    r.weapon = weapSpecFromString(weapon);
    if (r.weapon.wCategory == 0) {
      printf("[parseWorLoad] building row \"%s\": unknown weapon \"%s\"\n", fields[0].text, weapon);
      return 0;
    }
  }
  // Fields 4 to 7 become value[0] to value[3], so the building value that parseWorBuildingValue
  // returns is field 7.
  for (int i = 0; i < 4; ++i) r.value[i] = asInt(fields[4 + i]);
  r.byte8 = asByte(fields[8]);
  r.byte9 = asByte(fields[9]);
  r.byte11 = asByte(fields[11]);
  r.byte12 = asByte(fields[12]);
  r.value13 = asInt(fields[13]);
  g_buildings.push_back(r);
  return 1;
}

int parseWorLoad(const char* fileName, const PARSE_HANDLER* commands) {
  // The weapon lists are loaded before any row is read, as building rows name weapons.
  // parseWorRead on its own skips this step.
  if (!weapLoadWeaponLists("/th_trelk/weapon/")) {
    sysExitProgram("src/parse/parseWor", 217, "Weapon Lists did not initialize");
  }
  return parseWorRead(fileName, commands);
}

int parseWorBuildingValue(const char* name) {
  // A building that is not in the table gives 0, the same as a row that stores 0.
  const PARSE_WOR_BUILDING* row = parseWorFindBuilding(name);
  return row ? int(row->value[3]) : 0;
}

int parseWorRead(const char* fileName, const PARSE_HANDLER* commands) {
  snprintf(g_worldFileName, sizeof g_worldFileName, "%s", fileName ? fileName : "");
  // Set before parsing because sysmainPumpLine pumps the loading screen only while this flag is
  // set. It is still set on return.
  rnLoadingScreenShown = 1;
  return parseFile(fileName, kSectionTable, commands);
}

// Reading does not empty the tables itself: without this call a second world's rows are added
// behind the first's, and a name in both still finds the older row.
void parseWorClear() {
  g_cps.clear();
  g_facilities.clear();
  g_buildings.clear();
  g_depotLinks.clear();
}

const PARSE_WOR_CP* parseWorFindCp(const char* name) { return findByName(g_cps, name); }
const PARSE_WOR_FACILITY* parseWorFindFacility(const char* name) { return findByName(g_facilities, name); }
const PARSE_WOR_BUILDING* parseWorFindBuilding(const char* name) { return findByName(g_buildings, name); }
const PARSE_WOR_DEPOTLINK* parseWorFindDepotLink(const char* name) { return findByName(g_depotLinks, name); }

int parseWorCpCount() { return static_cast<int>(g_cps.size()); }
int parseWorFacilityCount() { return static_cast<int>(g_facilities.size()); }
int parseWorBuildingCount() { return static_cast<int>(g_buildings.size()); }
int parseWorDepotLinkCount() { return static_cast<int>(g_depotLinks.size()); }
const PARSE_WOR_CP* parseWorGetCp(int index) { return getByIndex(g_cps, index); }
const PARSE_WOR_FACILITY* parseWorGetFacility(int index) { return getByIndex(g_facilities, index); }
const PARSE_WOR_BUILDING* parseWorGetBuilding(int index) { return getByIndex(g_buildings, index); }
const PARSE_WOR_DEPOTLINK* parseWorGetDepotLink(int index) { return getByIndex(g_depotLinks, index); }
