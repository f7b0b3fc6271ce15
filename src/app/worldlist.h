// World list reader: the world list mixes world-script commands with the sections "cp", "facility",
// "building" and "depot_link", whose rows are kept here for the life of the process.
#pragma once

#include <cstdint>

#include "parse/parse.h"
#include "weap/weap.h"

enum { PARSE_WOR_NAME_SIZE = 32 };

// Every record begins with the base name of its model file, not NUL-terminated when all 32 are used.
struct PARSE_WOR_CP {
  char name[PARSE_WOR_NAME_SIZE];
  int32_t value;  // row field 3
};

struct PARSE_WOR_FACILITY {
  char name[PARSE_WOR_NAME_SIZE];
  int32_t value[4];  // row fields 3-6
  uint8_t flag;      // row field 7
};

struct PARSE_WOR_DEPOTLINK {
  char name[PARSE_WOR_NAME_SIZE];
  int32_t value[4];  // row fields 3-6
};

struct PARSE_WOR_BUILDING {
  char name[PARSE_WOR_NAME_SIZE];
  int32_t value[4];    // row fields 4-7 (terrain collision reads value[3])
  uint8_t byte8;       // row field 8
  uint8_t byte9;       // row field 9
  WEAPON_SPEC weapon;  // row field 10 ("NONE": the null identity)
  uint8_t byte11;      // row field 11
  uint8_t byte12;      // row field 12
  int32_t value13;     // row field 13
};

// Reads the weapon tables, then the world list with the caller's world-script command table; the
// result of parseFile. Stops the program when the weapon tables do not load.
int parseWorLoad(const char* fileName, const PARSE_HANDLER* commands);
// The reading part of parseWorLoad: the file's rows into the tables (and the commands), with the
// weapon tables loaded before.
int parseWorRead(const char* fileName, const PARSE_HANDLER* commands);
// The damage threshold of the building row of that model name; 0 when there is no row (the
// terrain's world service answers with it).
int parseWorBuildingValue(const char* name);
// Empties the four tables (the records found before are gone).
void parseWorClear();

// First record whose name equals name in its first 32 characters, or null.
const PARSE_WOR_CP* parseWorFindCp(const char* name);
const PARSE_WOR_FACILITY* parseWorFindFacility(const char* name);
const PARSE_WOR_BUILDING* parseWorFindBuilding(const char* name);
const PARSE_WOR_DEPOTLINK* parseWorFindDepotLink(const char* name);

// Record counts and records by index (null when out of range).
int parseWorCpCount();
int parseWorFacilityCount();
int parseWorBuildingCount();
int parseWorDepotLinkCount();
const PARSE_WOR_CP* parseWorGetCp(int index);
const PARSE_WOR_FACILITY* parseWorGetFacility(int index);
const PARSE_WOR_BUILDING* parseWorGetBuilding(int index);
const PARSE_WOR_DEPOTLINK* parseWorGetDepotLink(int index);

// Section handlers ("cp", "facility", "building", "depot_link").
int parseWorCp(int count, PARSE_FIELD* fields);
int parseWorFacility(int count, PARSE_FIELD* fields);
int parseWorBuilding(int count, PARSE_FIELD* fields);
int parseWorDepotLink(int count, PARSE_FIELD* fields);

// The terrain's names for the same operations.
inline int parseWorldFile(const char* fileName, const PARSE_HANDLER* commands) {
  return parseWorLoad(fileName, commands);
}
inline const PARSE_WOR_BUILDING* parseFindBuilding(const char* name) { return parseWorFindBuilding(name); }
