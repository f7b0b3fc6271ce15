// The per-type text files of the vehicle database: named states, damage zones, crew positions
// and turrets, weapon loadouts and engine sounds. "key value" lines, '#' comments in the first
// column, exact keys; unknown keys, malformed lines and values out of range are ignored.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>

#include "app/core/file.h"
#include "veh/vehtypedb.h"

namespace {

// The weapon types by name: the weapon module's table, loaded before the vehicle types.
weaponType* findWeaponType(const char* name) {
  // Starts as null, so a search that writes nothing through the pointer gives the loadout reader
  // null, and it then stores no weapon.
  weaponType* type = nullptr;
  weapFindWeaponType(&type, name);
  return type;
}
// Shared by the whole file and called for the "weapon" lines of loadout files;
// vehSetWeaponTypeLookup swaps it.
VehWeaponTypeLookup weaponLookup = findWeaponType;

bool blank(char c) { return c == ' ' || c == '\t'; }
// Counting '=' as a separator lets take() read "key value", "key=value" and "key = value" as the
// same two words.
bool separator(char c) { return blank(c) || c == '='; }

// Takes the next word from *rest (leading blanks and '=' skipped); *rest becomes what follows
// the one character that ended the word, or null when nothing follows. False when no word is
// left (then *rest is null). The word is cut in place: the character that ended it becomes the
// terminator, so word->data() is also the word as a C string, without a copy.
bool take(char** rest, std::string_view* word) {
  // Given "flap = 30 60", the first call yields "flap" and leaves "= 30 60"; the second skips "=
  // ", yields "30" and leaves "60"; the third yields "60" and sets *rest to null. A null *rest is
  // accepted on entry, so calls can be chained without testing in between.
  char* p = *rest;
  if (!p) return false;
  while (*p && separator(*p)) ++p;
  if (!*p) {
    *rest = nullptr;
    // *word is left untouched here, so a caller's initial value survives a missing word.
    return false;
  }
  const char* start = p;
  while (*p && !separator(*p)) ++p;
  *word = std::string_view(start, size_t(p - start));
  // The word runs to the end of the line, so the line's own terminator already closes it.
  if (!*p) {
    *rest = nullptr;
    return true;
  }
  *rest = p[1] ? p + 1 : nullptr;
  *p = '\0';
  return true;
}

// The key and the value (next word) of a line; false when the line has no key.
bool keyValue(char* line, std::string_view* key, std::string_view* value, bool* hasValue) {
  char* rest = line;
  if (!take(&rest, key)) return false;
  *hasValue = take(&rest, value);
  // The empty literal makes value->data() a terminated string even without a value, so callers can
  // hand it to toInt, toReal or vehCopyText without testing hasValue.
  if (!*hasValue) *value = "";
  return true;
}

// Text that does not start with a number gives 0, the same as null; digits followed by other text
// give the leading number.
int toInt(const char* text) { return text ? int(std::strtol(text, nullptr, 10)) : 0; }
float toReal(const char* text) { return text ? float(std::atof(text)) : 0.0f; }

// Reads the two integers of a rest; the second stays as it was when the rest holds one.
void twoInts(const char* text, int32_t* a, int32_t* b) {
  // *a is written in any case and becomes 0 when no number is found. "30 60" gives 30 and 60,
  // while "30" or "30 x" sets *a to 30 and leaves *b alone.
  char* end = nullptr;
  *a = int32_t(std::strtol(text, &end, 10));
  if (end && end != text) {
    const char* second = end;
    char* end2 = nullptr;
    const long v = std::strtol(second, &end2, 10);
    // An end pointer that did not move means no digits were read, which tells a missing second
    // number from a written 0.
    if (end2 != second) *b = int32_t(v);
  }
}

// Calls line(text) for every line of "vehicles\<folder>\<name>" (at most 254 characters a line),
// comments left out; the line is the callee's to cut into words. Nothing happens for an empty name or a file that does not open.
template <typename Line>
void eachLine(const vehType* type, const char* name, bool skipShort, Line line) {
  if (!name[0]) return;
  char path[FILE_PATH_MAX];
  // snprintf returns the length the full path needs; a result of the buffer size or more means the
  // path was cut and would name some other file, so nothing is read.
  if (std::snprintf(path, sizeof path, "vehicles\\%s\\%s", type->Directory, name) >= int(sizeof path)) return;
  // The file is read whole and split here: one read rather than one a line.
  std::string own;
  // INT_MAX sets no practical size limit for these files. The text may be the copy kept for the
  // load and shared with other readers, so it is not cut itself: the callbacks work on the line in
  // buffer.
  const std::string* text = vehDataFileText(path, INT_MAX, &own);
  if (!text) return;
  char buffer[255];
  int position = 0;
  while (fileGetsText(text->data(), int(text->size()), &position, buffer, int(sizeof buffer)) > 0) {
    if (buffer[0] == '#') continue;
    // Drops lines of fewer than two characters. The state file is read without this test; the
    // other four readers ask for it.
    if (skipShort && std::strlen(buffer) < 2) continue;
    // A callback returns false to end the whole file, not just to reject its line; a reader that
    // merely ignores a line returns true.
    if (!line(buffer)) break;
  }
}

// ---- state file ----------------------------------------------------------------------------------

struct Word {
  const char* word;
  int value;
};

// The tables end with a null word. 0 stands for "not found", so no table entry may use 0 as its
// value.
int lookup(const Word* table, std::string_view word) {
  for (; table->word; ++table)
    if (word == table->word) return table->value;
  return 0;
}

// There is one table for each kind of state, so a word counts only under its own kind: "gear" on a
// "smokestate" line gives 0.
const Word kDofWords[] = {{"gear", VEH_SUB_GEAR},   {"flap", VEH_SUB_FLAP},         {"prop", VEH_SUB_PROP},
                          {"canopy", VEH_SUB_CANOPY}, {"hatch", VEH_SUB_HATCH}, {"bombbaydoor", VEH_SUB_BOMBBAYDOOR},
                          {"divebrake", VEH_SUB_DIVEBRAKE}, {nullptr, 0}};
const Word kSmokeWords[] = {{"exhaust", VEH_SUB_EXHAUST},       {"oilleak", VEH_SUB_OILLEAK},
                            {"fuelleak", VEH_SUB_FUELLEAK},     {"glycolleak", VEH_SUB_GLYCOLLEAK},
                            {"enginefire", VEH_SUB_ENGINEFIRE}, {"fuelfire", VEH_SUB_FUELFIRE},
                            {"wingvortex", VEH_SUB_WINGVORTEX}, {"tankfire", VEH_SUB_TANKFIRE},
                            {"treaddust", VEH_SUB_TREADDUST},   {nullptr, 0}};
const Word kSoundWords[] = {{"enginesound", VEH_SUB_ENGINESOUND}, {"stukasiren", VEH_SUB_DIVESIREN}, {nullptr, 0}};

// The visual-damage kind of a zone name by its beginning.
int visdamageKind(std::string_view zone) {
  static const char* const kWhole[] = {"turret", "engine", "fuel", "lwing", "rwing", "hulk"};
  static const char* const kPart[] = {"backleftwheel", "backrightwheel", "frontrightwheel", "frontleftwheel",
                                      "lefttread",     "righttread",     "tail",            "lhstab",
                                      "rhstab",        "cvstab",         "prop"};
  // These are prefix tests, so "engine2" matches "engine". A zone shorter than the prefix does not
  // match.
  for (const char* w : kWhole)
    if (zone.compare(0, std::strlen(w), w) == 0) return VEH_SUB_CRASHEXPLOSION;
  for (const char* w : kPart)
    if (zone.compare(0, std::strlen(w), w) == 0) return VEH_SUB_VISDAMAGE_PART;
  // The size test comes first because zone[5] is read next. "wheel3" matches; "wheel" and "wheel9"
  // do not.
  if (zone.size() >= 6 && zone.compare(0, 5, "wheel") == 0 && zone[5] >= '1' && zone[5] <= '8')
    return VEH_SUB_VISDAMAGE_PART;
  return 0;
}

// Fills *s from one state line; false when the line uses no entry.
bool stateLine(char* line, VEHICLE_STATE* s, int* visdamageCount) {
  // For "dofstate 0 flapl flap 30 60" the entry gets crew station 0, Name "flapl", SubKind
  // VEH_SUB_FLAP, Param1 30 and Param2 60. The words point into the line buffer and last only
  // until the next line, so the names are copied.
  std::string_view first, station, name, name2, sub;
  char* rest = line;
  if (!take(&rest, &first)) return false;
  auto needRest = [&](const char* r) { return r != nullptr; };
  // The words come as zone, debris, object, number and remainder, which fill Name, Name3, Name2,
  // Number and Name4 in that order. Words missing at the end leave their fields cleared, and the
  // line still uses an entry.
  if (first == "visdamage") {
    std::string_view zone, debris, object, number;
    *s = VEHICLE_STATE{};
    s->Kind = VEH_STATE_VISDAMAGE;
    if (take(&rest, &zone)) vehCopyText(s->Name, sizeof s->Name, zone.data());
    if (take(&rest, &debris)) vehCopyText(s->Name3, sizeof s->Name3, debris.data());
    if (take(&rest, &object)) vehCopyText(s->Name2, sizeof s->Name2, object.data());
    if (take(&rest, &number)) s->Number = std::atof(number.data());
    // Name4 takes all that is left of the line, blanks included, not just one word.
    if (rest) vehCopyText(s->Name4, sizeof s->Name4, rest);
    s->SubKind = visdamageKind(zone);
    // Numbers the visual-damage entries 0, 1, 2 and so on in file order, apart from their index
    // among all the states.
    s->Param1 = (*visdamageCount)++;
    return true;
  }
  int kind = 0;
  if (first == "dofstate") kind = VEH_STATE_DOF;
  else if (first == "smokestate") kind = VEH_STATE_SMOKE;
  else if (first == "sound") kind = VEH_STATE_SOUND;
  else if (first == "effect") kind = VEH_STATE_EFFECT;
  else return false;
  if (!take(&rest, &station) || !take(&rest, &name)) return false;
  // Built in a local record and copied to *s only on success, so a refused line leaves the table
  // entry as it was.
  VEHICLE_STATE out{};
  out.Kind = kind;
  out.CrewStation = toInt(station.data());
  vehCopyText(out.Name, sizeof out.Name, name.data());
  if (kind == VEH_STATE_EFFECT) {
    if (!rest) return false;
    // The whole remainder is compared, not one word. Other text still makes an entry, with SubKind
    // 0.
    if (std::strcmp(rest, "crashexplosion") == 0) out.SubKind = VEH_SUB_CRASHEXPLOSION;
    else if (std::strcmp(rest, "crashejectriders") == 0) out.SubKind = VEH_SUB_CRASHEJECTRIDERS;
    *s = out;
    return true;
  }
  if (kind == VEH_STATE_SMOKE) {
    // Smoke lines carry a second name before the sub-kind word; the dof and sound lines go
    // straight to the sub-kind.
    if (!take(&rest, &name2)) return false;
    vehCopyText(out.Name2, sizeof out.Name2, name2.data());
  }
  if (!take(&rest, &sub)) return false;
  const Word* table = kind == VEH_STATE_DOF ? kDofWords : kind == VEH_STATE_SMOKE ? kSmokeWords : kSoundWords;
  // An unknown word gives 0 and the entry is still kept. Dropping it would move all later states
  // down by one, and the update records address states by index.
  out.SubKind = lookup(table, sub);
  switch (out.SubKind) {
    case VEH_SUB_FLAP:
    case VEH_SUB_PROP:
    case VEH_SUB_CANOPY:
    case VEH_SUB_HATCH:
      if (!needRest(rest)) return false;
      twoInts(rest, &out.Param1, &out.Param2);
      break;
    case VEH_SUB_GEAR:
    case VEH_SUB_BOMBBAYDOOR:
    case VEH_SUB_DIVEBRAKE:
    case VEH_SUB_ENGINESOUND:
      // For these sub-kinds the number is required; without it the line uses no entry.
      if (!needRest(rest)) return false;
      out.Param1 = toInt(rest);
      break;
    case VEH_SUB_GLYCOLLEAK:
      // A smoke entry without numbers keeps Param1 0 and so stays unused.
      if (rest) twoInts(rest, &out.Param1, &out.Param2);
      break;
    case VEH_SUB_DIVESIREN:
    case 0:
      break;
    default:
      // The remaining smoke kinds take one optional number; a null rest gives 0.
      out.Param1 = toInt(rest);
      break;
  }
  *s = out;
  return true;
}

void readStateFile(vehType* t) {
  // An entry's place in States is also its bit number in the update records:
  // vehProcessPositionUpdate reads bits 0-15, 16-31 and 32-63 from three words, which matches
  // VEH_MAX_STATES. Changing which lines use an entry shifts that numbering.
  int visdamage = 0;
  t->StateCount = 0;
  eachLine(t, t->StateFile, false, [&](char* line) {
    // Tested before the slot is formed, since States[StateCount] would lie past the array once the
    // table is full.
    if (t->StateCount >= VEH_MAX_STATES) return false;
    if (stateLine(line, &t->States[t->StateCount], &visdamage)) ++t->StateCount;
    return t->StateCount < VEH_MAX_STATES;
  });
}

// ---- hit file ------------------------------------------------------------------------------------

void readHitFile(vehType* t) {
  t->ZoneCount = 0;
  eachLine(t, t->HitFile, true, [&](char* line) {
    // A leading '-' marks a setting of the whole type; other lines describe one zone.
    if (line[0] == '-') {
      std::string_view key, value;
      bool has = false;
      if (!keyValue(line + 1, &key, &value, &has)) return true;
      static const char* const kHit[] = {"hitsound1", "hitsound2", "hitsound3"};
      static const char* const kShrap[] = {"shraphitsound1", "shraphitsound2", "shraphitsound3"};
      for (int i = 0; i < 3; ++i) {
        if (key == kHit[i]) vehCopyText(t->HitSounds[i], 32, value.data());
        if (key == kShrap[i]) vehCopyText(t->ShrapHitSounds[i], 32, value.data());
      }
      if (key == "hitenergymaxvolume") t->HitEnergyMaxVolume = toReal(value.data());
      return true;
    }
    // Returns true rather than false when the table is full, because '-' settings may still follow
    // the surplus zones.
    if (t->ZoneCount >= VEH_MAX_ZONES) return true;
    // Up to six comma-separated fields; empty fields are skipped, so later values move up.
    // The fields are cut in place at their commas.
    const char* fields[6] = {"", "", "", "", "", ""};
    int n = 0;
    // "hull,20,,5" gives the fields "hull", "20" and "5", so 5 lands in column 3. The fields not
    // reached stay "" and read as 0.
    for (char* p = line; *p && n < 6;) {
      char* comma = std::strchr(p, ',');
      if (comma) *comma = '\0';
      if (*p) fields[n++] = p;
      if (!comma) break;
      p = comma + 1;
    }
    const int z = t->ZoneCount++;
    vehCopyText(t->ZoneNames[z], 32, fields[0]);
    // The file's number is stored divided by 1000: 20 becomes 0.02.
    t->ZoneArmor[z] = toReal(fields[1]) / 1000.0f;
    t->ZoneColumn3[z] = toReal(fields[2]);
    t->ZoneColumn4[z] = toReal(fields[3]);
    t->ZoneColumn5[z] = toInt(fields[4]);
    t->ZoneMinEnergy[z] = toReal(fields[5]);
    return true;
  });
}

// ---- turret file ---------------------------------------------------------------------------------

int sightBlock(std::string_view w) {
  static const Word kWords[] = {{"canopyopen", 1}, {"canopyclosed", 2}, {"hatchopen", 3}, {"hatchclosed", 4},
                                {"deployed", 5},   {"undeployed", 6},   {nullptr, 0}};
  return lookup(kWords, w);
}

void readTurretFile(vehType* t) {
  // position is the number on the last "position" line and stays in force until the next one;
  // sections counts those lines, whatever their number.
  int position = 0, sections = 0;
  eachLine(t, t->TurretFile, true, [&](char* line) {
    std::string_view key;
    char* rest = line;
    if (!take(&rest, &key)) return true;
    // "key value" and "key = value" give the same value; blanks before the value are dropped.
    std::string_view value = "";
    // After '=' just one word is taken; without it the value is the rest of the line, inner blanks
    // included. "type = flexible" leaves "= flexible" and takes the first path, "type flexible"
    // the second.
    if (rest && rest[0] == '=') {
      char* after = rest;
      take(&after, &value);
    } else if (rest) {
      while (*rest && blank(*rest)) ++rest;
      value = rest;
    }
    const char* v = value.data();
    if (key == "multicrewpos") {
      int32_t pos = 0, station = 0;
      twoInts(v, &pos, &station);
      // This key carries its own position number and works outside any section. "multicrewpos 3 2"
      // sets MultiCrew[2] to 2; a station other than 1 or 2, or a missing one, becomes 1.
      if (pos >= 1 && pos <= VEH_MAX_POSITIONS) t->MultiCrew[pos - 1] = (station == 1 || station == 2) ? station : 1;
      return true;
    }
    if (key == "position") {
      ++sections;
      position = toInt(v);
      return true;
    }
    // Lines before the first "position", or under one outside 1-16, are dropped until a valid
    // position follows.
    if (position < 1 || position > VEH_MAX_POSITIONS) return true;
    const int p = position - 1;
    static const char* const kSectionKeys[] = {
        "elevationrate", "traverserate", "turretelevate", "turrettraverse", "turretgeneral", "type",
        "hoistturret", "neutral", "neutraltraverse", "neutralelevate", "gunsightfile", "instgunsightfile",
        "gunsightalignmentmountobject", "instgunsightalignmentmountobject", "gunsightalignmentrange",
        "gunsightblocked", "instsightblocked", "bombsight", "bombmount"};
    bool known = false;
    // The key is checked before anything is stored, because any known key also gives the position
    // its order number. A key handled below must be listed here too, or it is ignored.
    for (const char* k : kSectionKeys) known = known || key == k;
    if (!known) return true;
    // Holds the section's place in the file, not its number: if "position 3" is the second
    // section, PositionOrder[2] is 2. vehProcessPositionUpdate matches gun aim j to the position
    // whose order is j + 1; 0 means no section.
    if (sections <= VEH_MAX_POSITIONS) t->PositionOrder[p] = sections;
    if (key == "elevationrate") t->ElevationRate[p] = toReal(v);
    else if (key == "traverserate") t->TraverseRate[p] = toReal(v);
    else if (key == "turretelevate" || key == "turrettraverse" || key == "turretgeneral") t->TurretSounds[p][std::string(key)] = value;
    else if (key == "type") {
      static const Word kTypes[] = {{"360turret", 1}, {"limitedturret", 2}, {"flexible", 3}, {"gravity", 4}, {nullptr, 0}};
      // An unknown word keeps the earlier value, unlike the sight-block keys below, where it
      // stores 0.
      if (int type = lookup(kTypes, value)) t->TurretType[p] = type;
    } else if (key == "hoistturret") t->HoistTurret[p] = toInt(v);
    else if (key == "neutral") {
      static const Word kNeutral[] = {{"canopyopen", 1}, {"canopyclosed", 2}, {"hatchopen", 3},   {"hatchclosed", 4},
                                      {"bombbayopen", 5}, {"bombbayclosed", 6}, {nullptr, 0}};
      if (int state = lookup(kNeutral, value)) t->NeutralState[p] = state;
    } else if (key == "neutraltraverse") t->NeutralTraverse[p] = toReal(v);
    else if (key == "neutralelevate") t->NeutralElevate[p] = toReal(v);
    else if (key == "gunsightfile" || key == "instgunsightfile") {
      char* to = key == "gunsightfile" ? t->GunsightFile[p] : t->InstGunsightFile[p];
      // Stored as a path from the data root, so the type's Directory must be set before this file
      // is read. The result is cut at 95 characters.
      std::snprintf(to, 96, "vehicles\\%s\\%s", t->Directory, v);
    } else if (key == "gunsightalignmentmountobject") vehCopyText(t->GunsightAlignmentMountObject[p], 32, v);
    else if (key == "instgunsightalignmentmountobject") vehCopyText(t->InstGunsightAlignmentMountObject[p], 32, v);
    else if (key == "gunsightalignmentrange") t->GunsightAlignmentRange[p] = toReal(v);
    else if (key == "gunsightblocked") t->GunsightBlocked[p] = sightBlock(value);
    else if (key == "instsightblocked") t->InstSightBlocked[p] = sightBlock(value);
    else if (key == "bombsight") {
      // With several blanks before it, as in "bombsight  = name", the '=' is still at the head of
      // the value and has to be skipped before comparing.
      const char* w = v;
      while (*w && separator(*w)) ++w;
      // The name is compared without regard to case; any other name stores 0. A type has one bomb
      // sight, so a later line replaces both the kind and the position.
      t->BombSight = !strcasecmp(w, "britmk9a") ? 1 : !strcasecmp(w, "germlotfec7b") ? 2 : 0;
      // Zero-based, unlike the position number in the file.
      t->BombSightPosition = p;
    } else if (key == "bombmount") vehCopyText(t->BombMount, 32, v);
    return true;
  });
}

// ---- loadout file --------------------------------------------------------------------------------

// The number n of "sound<n>" with n 1-8, else 0.
int soundNumber(std::string_view word) {
  // The length must be exactly six, so "sound12" is refused; checking it first also keeps word[5]
  // within the word.
  if (word.size() != 6 || word.compare(0, 5, "sound") != 0 || word[5] < '1' || word[5] > '8') return 0;
  return word[5] - '0';
}

void readLoadoutFile(vehType* t) {
  // loadout and mount are one-based, with 0 for none selected. last is the slot of the weapon
  // stored most recently on this mount, -1 for none; the "weaponobject" lines and the weapon-type
  // keys apply to it.
  int loadout = 0, mount = 0, last = -1;
  eachLine(t, t->LoadoutFile, true, [&](char* line) {
    std::string_view key, value;
    bool has = false;
    if (!keyValue(line, &key, &value, &has)) return true;
    // Sound names belong to the type, not to a loadout, so they are taken anywhere in the file.
    if (int n = soundNumber(key)) {
      vehCopyText(t->LoadoutSounds[n - 1], 32, value.data());
      return true;
    }
    if (key == "loadout") {
      const int n = toInt(value.data());
      // A number out of range selects no loadout, so the lines under it are skipped instead of
      // landing in the previous one. The mount is cleared too: each loadout has to name its mounts
      // again.
      loadout = n >= 1 && n <= VEH_MAX_LOADOUTS ? n : 0;
      mount = 0;
      last = -1;
      return true;
    }
    if (key == "mountnum") {
      const int n = toInt(value.data());
      mount = loadout && n >= 1 && n <= VEH_MAX_MOUNTS ? n : 0;
      // Without this reset a "weaponobject" line before the new mount's first weapon would use the
      // previous mount's slot number.
      last = -1;
      return true;
    }
    if (!loadout || !mount) return true;
    VEHICLE_LOADOUT& l = t->Loadouts[loadout - 1];
    const int m = mount - 1;
    if (key == "mountsound") {
      if (int n = soundNumber(value)) l.MountSound[m] = n;
    } else if (key == "mountobject") {
      vehCopyText(l.MountObject[m], 32, value.data());
    } else if (key == "weapon") {
      weaponType* w = weaponLookup ? weaponLookup(value.data()) : nullptr;
      // A weapon takes the first free slot of the mount; a fifth one is not stored. The slots are
      // not cleared here, so the record must start with null weapons, as a new vehType does.
      for (int s = 0; w && s < VEH_MAX_MOUNT_WEAPONS; ++s) {
        if (l.Weapons[m][s]) continue;
        l.Weapons[m][s] = w;
        last = s;
        break;
      }
    } else if (key == "weaponobject") {
      // Applies to the weapon stored before it, so in the file the object line has to follow its
      // "weapon" line.
      if (last >= 0) vehCopyText(l.WeaponObject[m][last], 32, value.data());
    } else if (key == "recoilnum") {
      l.RecoilNum[m] = toInt(value.data());
    } else if (key == "recoiltime") {
      l.RecoilTime[m] = toReal(value.data());
    } else if (last >= 0 && l.Weapons[m][last]) {
      // These three change the shared weapon type: the loadout read last wins.
      weaponType* w = l.Weapons[m][last];
      if (key == "shockdust") w->ShockDust = uint32_t(std::strtoul(value.data(), nullptr, 10));
      else if (key == "maxoversupply") w->MaxOverSupply = toInt(value.data());
      else if (key == "infresupply") w->InfResupply = toReal(value.data());
    }
    return true;
  });
}

// ---- sound file ----------------------------------------------------------------------------------

void readSoundFile(vehType* t) {
  // No speed range is open until the first "newspeedrange"; speed and pitch lines before it are
  // ignored.
  int range = -1;
  eachLine(t, t->XSoundFile, true, [&](char* line) {
    std::string_view key, value;
    bool has = false;
    if (!keyValue(line, &key, &value, &has)) return true;
    static const char* const kEngines[] = {"engine", "engine2", "engine3", "engine4"};
    for (int i = 0; i < VEH_MAX_ENGINES; ++i)
      if (key == kEngines[i]) vehCopyText(t->EngineSounds[i], 32, value.data());
    if (key == "rollsound") vehCopyText(t->RollSound, 32, value.data());
    else if (key == "brakesound") vehCopyText(t->BrakeSound, 32, value.data());
    else if (key == "stukasiren") vehCopyText(t->StukaSiren, 32, value.data());
    else if (key == "hastreadsound") t->HasTreadSound = toInt(value.data());
    else if (key == "hasbrakesound") t->HasBrakeSound = toInt(value.data());
    else if (key == "newspeedrange") {
      // Counts only as a bare word without a value. The index stops at 7, so the lines of a ninth
      // block overwrite the eighth range.
      if (!has && range < VEH_MAX_SPEED_RANGES - 1) ++range;
    } else if (range >= 0) {
      const float v = toReal(value.data());
      if (key == "enginespeedstart") t->EngineSpeedStart[range] = v;
      else if (key == "enginespeedend") t->EngineSpeedEnd[range] = v;
      else if (key == "enginepitchstart") t->EnginePitchStart[range] = v;
      else if (key == "enginepitchend") t->EnginePitchEnd[range] = v;
    }
    return true;
  });
}

}  // namespace

// Takes effect for loadout files read afterwards; pointers already stored in loadouts do not
// change. Falling back to findWeaponType keeps the pointer from becoming null.
void vehSetWeaponTypeLookup(VehWeaponTypeLookup lookup) { weaponLookup = lookup ? lookup : findWeaponType; }

// Directory and the five file names must be filled in before the call, since the paths are built
// from them. A file that is missing or has no name leaves its fields at their earlier values,
// except that the state and zone counts are set to 0 first.
void vehReadTypeFiles(vehType* type) {
  if (!type) return;
  readStateFile(type);
  readHitFile(type);
  readTurretFile(type);
  readLoadoutFile(type);
  readSoundFile(type);
}
