// Ammunition types: "vehicles\\ammo.txt" lists the type files under "vehicles\\ammo\\"; each file
// sets the fields of one record by "key = value" lines. The registry is one array, never moved.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/core/mathutil.h"
#include "ob/ob.h"
#include "weap/weap.h"
#include "weap/weapinternal.h"

namespace {

// Builds the table of ammunition records from text files and answers lookups by name and by index.
// Loading frees the old table, sizes a new one from the list of names, then turns each key of a
// type file into a row number that applyKey uses to choose the field and the conversion. g_types
// and g_typeCount change together, and the lookups rely on that pair. Pointers handed out point
// into the array itself, so they last only until the next load or free.
weapAmmoType* g_types = nullptr;
// Counts the names in the list, not the records filled. Names that are skipped leave blank records
// at the end: five names with one unreadable file give a count of 5 and a blank g_types[4].
int g_typeCount = 0;

// Keys of the type files, in index order (0 "none" and 1 "name" are ignored).
enum {
  // Each value is the row of the same key in kKeys, because strKeywordIndex yields a row number. A
  // new key must go in at the same place in both lists, before K_COUNT.
  K_NONE, K_NAME, K_TYPE, K_DIAMETER, K_WEIGHT, K_AMMOWEIGHT, K_VELOCITY, K_TRACERTIME, K_OBJECT, K_EXPLOSIVE,
  K_FUZETIME, K_BC, K_LIFETIME, K_STRETCHOBJECT, K_DONTDISPLAYFIRSTFRAME, K_PENETRATIONCONSTANT, K_RICOCHETANGLE,
  K_FUZESTARTSPEEDLOSS, K_MODELSPALL, K_NUMSHRAPNELPIECES, K_TOTALSHRAPNELMASS, K_EXPLOSIONSOUNDNEAR,
  K_EXPLOSIONSOUNDFAR, K_NEARFARDISTANCE, K_SELFDESTRUCTTIME, K_ISPLACED, K_GRENADEROTATERATE, K_SHAPEDCHARGEPENMM,
  K_TORPEDORUNDEPTH, K_TORPEDORUNSPEED, K_FUZETYPE, K_ISSMOKEGRENADE, K_SHRAPNELPENETRATION, K_USE_NEW_HE,
  K_NHE_DIAMETER, K_NHE_WEIGHT, K_NHE_MIN_PEN_CONST, K_NHE_RIC_ANGLE, K_NHE_ENERGY_MULT, K_NHE_MIN_PIECES,
  K_NHE_MAX_PIECES, K_NHE_MAX_PER_VEH, K_NHE_ADD_SPEED, K_NHE_TIMEOUT, K_NHE_MAX_MASS_MULT, K_MUZZLEFLASH,
  K_MODELCMX, K_MODELCMY, K_MODELCMZ, K_UNITINERTIAXX, K_UNITINERTIAYY, K_UNITINERTIAZZ, K_UNITINERTIAXY,
  K_UNITINERTIAXZ, K_UNITINERTIAYZ, K_GRENADEORIENT, K_GRENADERESTITUTION, K_HITEFFECT, K_GHOSTROUNDSTO, K_COUNT
};
// The table is passed on as flat characters with a row width of 32, so a key has at most 31
// characters. Leaving out a string still compiles: the later rows shift and the last one is empty.
const char kKeys[K_COUNT][32] = {
    "none", "name", "type", "diameter", "weight", "ammoweight", "velocity", "tracertime", "object", "explosive",
    "fuzetime", "bc", "lifetime", "stretchobject", "dontdisplayfirstframe", "penetrationconstant", "ricochetangle",
    "fuzestartspeedloss", "modelspall", "numshrapnelpieces", "totalshrapnelmass", "explosionsoundnear",
    "explosionsoundfar", "nearfardistance", "selfdestructtime", "isplaced", "grenaderotaterate", "shapedchargepenmm",
    "torpedorundepth", "torpedorunspeed", "fuzetype", "issmokegrenade", "shrapnelpenetration", "use_new_he",
    "nhe_diameter", "nhe_weight", "nhe_min_pen_const", "nhe_ric_angle", "nhe_energy_mult", "nhe_min_pieces",
    "nhe_max_pieces", "nhe_max_per_veh", "nhe_add_speed", "nhe_timeout", "nhe_max_mass_mult", "muzzleflash",
    "modelcmx", "modelcmy", "modelcmz", "unitinertiaxx", "unitinertiayy", "unitinertiazz", "unitinertiaxy",
    "unitinertiaxz", "unitinertiayz", "grenadeorient", "grenaderestitution", "hiteffect", "ghostroundsto"};
// The row number becomes the record's kind, which other code compares with the WEAP_AMMO_
// constants, so the rows must keep the order of those constants. "grenade" stores 1.
const char kKinds[10][32] = {"ballistic", "grenade", "airburst", "bomb",   "torpedo",
                             "rocket",    "placed",  "nuke",     "knife",  "mortar"};
// The row number is stored as fuzetype, so moving a row changes the meaning of the stored values:
// "varprox" stores 6.
const char kFuzes[8][32] = {"fixtime", "fixprox", "fixbaryo", "fixproxalt",
                            "vartime", "varbaryo", "varprox", "varproxalt"};

// Agrees with pi/180 to about eight digits. A more exact value could change the last bit of a
// stored angle.
const double kDegToRad = 0.01745329238474369;

// Where each plain number key is stored: a float field, an int field or a double field.
struct NumberKey {
  int key;
  // A row sets one of the three member pointers and leaves the others null; applyKey writes
  // through the one that is set.
  float weapAmmoType::*f;
  int32_t weapAmmoType::*i;
  double weapAmmoType::*d;
};
// Row order is free, since applyKey searches by key. A key that needs a unit conversion, a limit,
// text or a side effect must stay out of this table, because a match here returns before the
// switch is reached.
const NumberKey kNumbers[] = {
    {K_DIAMETER, &weapAmmoType::diameter, nullptr, nullptr},
    {K_WEIGHT, &weapAmmoType::weight, nullptr, nullptr},
    {K_AMMOWEIGHT, &weapAmmoType::ammoweight, nullptr, nullptr},
    {K_VELOCITY, &weapAmmoType::velocity, nullptr, nullptr},
    {K_TRACERTIME, &weapAmmoType::tracertime, nullptr, nullptr},
    {K_EXPLOSIVE, &weapAmmoType::explosive, nullptr, nullptr},
    {K_FUZETIME, &weapAmmoType::fuzetime, nullptr, nullptr},
    {K_BC, &weapAmmoType::bc, nullptr, nullptr},
    {K_LIFETIME, &weapAmmoType::lifetime, nullptr, nullptr},
    {K_PENETRATIONCONSTANT, &weapAmmoType::penetrationconstant, nullptr, nullptr},
    {K_FUZESTARTSPEEDLOSS, &weapAmmoType::fuzestartspeedloss, nullptr, nullptr},
    {K_TOTALSHRAPNELMASS, &weapAmmoType::totalshrapnelmass, nullptr, nullptr},
    {K_NEARFARDISTANCE, &weapAmmoType::nearfardistance, nullptr, nullptr},
    {K_SELFDESTRUCTTIME, &weapAmmoType::selfdestructtime, nullptr, nullptr},
    {K_TORPEDORUNDEPTH, &weapAmmoType::torpedorundepth, nullptr, nullptr},
    {K_TORPEDORUNSPEED, &weapAmmoType::torpedorunspeed, nullptr, nullptr},
    {K_SHRAPNELPENETRATION, &weapAmmoType::shrapnelpenetration, nullptr, nullptr},
    {K_NHE_DIAMETER, &weapAmmoType::nhe_diameter, nullptr, nullptr},
    {K_NHE_WEIGHT, &weapAmmoType::nhe_weight, nullptr, nullptr},
    {K_NHE_MIN_PEN_CONST, &weapAmmoType::nhe_min_pen_const, nullptr, nullptr},
    {K_NHE_RIC_ANGLE, &weapAmmoType::nhe_ric_angle, nullptr, nullptr},
    {K_NHE_ENERGY_MULT, &weapAmmoType::nhe_energy_mult, nullptr, nullptr},
    {K_NHE_ADD_SPEED, &weapAmmoType::nhe_add_speed, nullptr, nullptr},
    {K_NHE_TIMEOUT, &weapAmmoType::nhe_timeout, nullptr, nullptr},
    {K_GRENADERESTITUTION, &weapAmmoType::grenaderestitution, nullptr, nullptr},
    {K_STRETCHOBJECT, nullptr, &weapAmmoType::stretchobject, nullptr},
    {K_DONTDISPLAYFIRSTFRAME, nullptr, &weapAmmoType::dontdisplayfirstframe, nullptr},
    {K_MODELSPALL, nullptr, &weapAmmoType::modelspall, nullptr},
    {K_NUMSHRAPNELPIECES, nullptr, &weapAmmoType::numshrapnelpieces, nullptr},
    {K_ISPLACED, nullptr, &weapAmmoType::isplaced, nullptr},
    {K_ISSMOKEGRENADE, nullptr, &weapAmmoType::issmokegrenade, nullptr},
    {K_GHOSTROUNDSTO, nullptr, &weapAmmoType::ghostroundsto, nullptr},
    {K_NHE_MIN_PIECES, nullptr, &weapAmmoType::nhe_min_pieces, nullptr},
    {K_NHE_MAX_PIECES, nullptr, &weapAmmoType::nhe_max_pieces, nullptr},
    {K_NHE_MAX_PER_VEH, nullptr, &weapAmmoType::nhe_max_per_veh, nullptr},
    {K_MUZZLEFLASH, nullptr, &weapAmmoType::muzzleflash, nullptr},
    {K_MODELCMX, nullptr, nullptr, &weapAmmoType::modelcmx},
    {K_MODELCMY, nullptr, nullptr, &weapAmmoType::modelcmy},
    {K_MODELCMZ, nullptr, nullptr, &weapAmmoType::modelcmz},
    {K_UNITINERTIAXX, nullptr, nullptr, &weapAmmoType::unitinertiaxx},
    {K_UNITINERTIAYY, nullptr, nullptr, &weapAmmoType::unitinertiayy},
    {K_UNITINERTIAZZ, nullptr, nullptr, &weapAmmoType::unitinertiazz},
    {K_UNITINERTIAXY, nullptr, nullptr, &weapAmmoType::unitinertiaxy},
    {K_UNITINERTIAXZ, nullptr, nullptr, &weapAmmoType::unitinertiaxz},
    {K_UNITINERTIAYZ, nullptr, nullptr, &weapAmmoType::unitinertiayz},
};

// The type's model: an instance of the named object, renamed "<name><index>at", hidden and filed
// as a stored object. "bullet1" marks a tracer type.
void makeModel(weapAmmoType& t, const char* value) {
  OBJECT* model = nullptr;
  // The comparison is exact, case included. The tracer mark is set before the instance is
  // requested, so it stays even if no model can be made; weapDrawRounds skips types with this
  // mark.
  if (strcmp(value, "bullet1") == 0) {
    t.isTracer = 1;
    if (obMgrNewInstance("bullet1")) model = obFindObject("bullet1");
  } else {
    model = obMgrNewInstance(value);
  }
  // On failure, a model set by an earlier line stays in place.
  if (model == nullptr) return;
  // A second "object" line replaces the first model, which goes back to the object store.
  if (t.model && t.model != model) obMgrFreeInstance(t.model);
  t.model = model;
  char name[288];
  // The index keeps types that share a model apart: "shell" for the type at index 7 gives
  // "shell7at".
  snprintf(name, sizeof name, "%s%dat", value, t.index);
  if (strlen(name) >= sizeof model->name) printf("[weapLoadAmmoTypes] model name %s cut to 31 characters\n", name);
  weapCopyText(model->name, sizeof model->name, name);
  obHideTree(model);
  obStoreObject(model);
}

// Stores one value in the record. A repeated key overwrites what the earlier one stored. atof and
// atoi give 0 for text that does not start with a number, so such a value is stored as 0.
void applyKey(weapAmmoType& t, int key, const char* value) {
  for (const NumberKey& n : kNumbers) {
    if (n.key != key) continue;
    if (n.f) t.*n.f = static_cast<float>(atof(value));
    if (n.i) t.*n.i = atoi(value);
    if (n.d) t.*n.d = atof(value);
    return;
  }
  int index = 0;
  switch (key) {
    case K_TYPE:
      // The width 32 and the count 10 must follow the declaration of kKinds. index starts at 0,
      // the row of "ballistic".
      strKeywordIndex(&index, value, &kKinds[0][0], 32, 10);
      t.kind = index;
      break;
    case K_FUZETYPE:
      strKeywordIndex(&index, value, &kFuzes[0][0], 32, 8);
      t.fuzetype = index;
      break;
    case K_OBJECT: makeModel(t, value); break;
    case K_EXPLOSIONSOUNDNEAR: weapCopyText(t.explosionsoundnear, sizeof t.explosionsoundnear, value); break;
    case K_EXPLOSIONSOUNDFAR: weapCopyText(t.explosionsoundfar, sizeof t.explosionsoundfar, value); break;
    case K_HITEFFECT: weapCopyText(t.hitEffect, sizeof t.hitEffect, value); break;
    // Degrees in the file, radians in the record, because weapArmourHit compares it with an angle
    // from acos: 70 becomes about 1.2217. A value of 0 turns ricochets off there.
    case K_RICOCHETANGLE: t.ricochetangle = static_cast<float>(atof(value) * kDegToRad); break;
    // The sign is turned as well as the unit: 90 is stored as about -1.5708.
    case K_GRENADEORIENT: t.grenadeorient = static_cast<float>(atof(value) * -kDegToRad); break;
    case K_GRENADEROTATERATE:
      // Turns become radians: 2 is stored as about 12.566.
      t.grenaderotaterate = static_cast<float>(atof(value)) * 2.0f * 3.14159265f;
      break;
    // Millimetres become metres, the unit of the armour it is compared with: 300 is stored as 0.3.
    case K_SHAPEDCHARGEPENMM: t.shapedchargepenmm = static_cast<float>(atof(value) * 0.001); break;
    case K_NHE_MAX_MASS_MULT: {
      const float v = static_cast<float>(atof(value));
      // The multiplier cannot fall below 1: 0.4 is stored as 1, and 2.5 is kept.
      t.nhe_max_mass_mult = v < 1.0f ? 1.0f : v;
      break;
    }
    case K_USE_NEW_HE:
      t.use_new_he = atoi(value);
      // A nonzero value overwrites the eleven nhe_ fields, so nhe_ lines that came before this key
      // are lost. Zero leaves them as they are.
      if (t.use_new_he != 0) {
        // The new fragmentation's settings start from these; later nhe_ keys change them.
        t.nhe_diameter = 0.001f;
        t.nhe_weight = 0.001f;
        t.nhe_min_pen_const = 1e-8f;
        t.nhe_ric_angle = 89.9999f;
        t.nhe_energy_mult = 0.3f;
        t.nhe_min_pieces = 500;
        t.nhe_max_pieces = 750;
        t.nhe_max_per_veh = 75;
        t.nhe_add_speed = 300.0f;
        t.nhe_timeout = 0.03f;
        t.nhe_max_mass_mult = 2.0f;
      }
      break;
    // A key added to the enum but to neither kNumbers nor this switch ends here without a message.
    default: break;
  }
}

}  // namespace

// Rebuilds the registry from nothing. Returns 0 once the list is read, even if no type file could
// be, and -1 if the list is missing; the registry is then empty, because the old one is freed
// first.
int weapLoadAmmoTypes() {
  weapFreeAmmoTypes();
  std::vector<std::string> names;
  if (!weapReadListFile("vehicles\\ammo.txt", 255, &names)) {
    printf("[weapLoadAmmoTypes] vehicles\\ammo.txt is missing: no ammunition types\n");
    return -1;
  }
  g_typeCount = static_cast<int>(names.size());
  // At least one element is allocated, so g_types is not null even for an empty list. The closing
  // () clears the records, so model is null in unfilled ones and weapFreeAmmoTypes passes over
  // them.
  g_types = new weapAmmoType[names.size() > 0 ? names.size() : 1]();
  // Advances only after a successful read, which packs the records from 0. With names A, B and C
  // and no file for B, A gets index 0 and C gets 1.
  int i = 0;
  for (const std::string& name : names) {
    // The name is the registry key and the model's name; a name that does not fit is not read.
    if (name.size() >= sizeof g_types[0].name) {
      printf("[weapLoadAmmoTypes] name longer than 31 characters skipped: %.40s...\n", name.c_str());
      continue;
    }
    char path[300];
    snprintf(path, sizeof path, "vehicles\\ammo\\%s", name.c_str());
    weapAmmoType& t = g_types[i];
    // Set before the file is read, because makeModel builds the model's name from it.
    t.index = static_cast<uint16_t>(i);
    weapCopyText(t.name, sizeof t.name, name.c_str());
    // vehFindAmmo compares exactly, so callers must pass names in lower case. The path above keeps
    // the list's own spelling. The cast to unsigned char is needed because tolower is undefined
    // for negative characters.
    for (char* c = t.name; *c; ++c) *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
    // Set before the file is read so that a penetrationconstant line can replace it.
    t.penetrationconstant = 1e-11f;
    const bool read = weapReadKeyFile(path, [&t](const char* key, const char* value) {
      int k = 0;
      strKeywordIndex(&k, key, &kKeys[0][0], 32, K_COUNT);
      // Rows 0 and 1 are dropped, so a "name" line cannot change the registry key taken from the
      // list.
      if (k > K_NAME) applyKey(t, k, value);
    });
    if (!read) {
      t = weapAmmoType{};  // the next type takes this record
      continue;
    }
    ++i;
  }
  printf("[weapLoadAmmoTypes] %d ammunition types\n", i);
  return 0;
}

// Releases the models first, since the array holds the only pointers used to reach them here.
// Calling it on an empty registry does nothing, as the count is 0 and delete[] accepts null.
void weapFreeAmmoTypes() {
  for (int i = 0; i < g_typeCount; ++i) {
    if (g_types[i].model) obMgrFreeInstance(g_types[i].model);
  }
  delete[] g_types;
  g_types = nullptr;
  g_typeCount = 0;
}

// Returns 0 whether or not a name matches; the answer is *out, which is null when nothing is
// found. If two records share a name, the first one wins.
int vehFindAmmo(weapAmmoType** out, const char* name) {
  if (out == nullptr) return 0;
  *out = nullptr;
  if (name == nullptr) return 0;
  for (int i = 0; i < g_typeCount; ++i) {
    if (strcmp(g_types[i].name, name) == 0) {
      *out = &g_types[i];
      break;
    }
  }
  return 0;
}

// The unsigned comparison also turns away a negative index: -1 arrives as 4294967295 and gives
// null. An index past the filled records but below the count gives a blank record.
weapAmmoType* weapGetAmmoType(uint32_t index) {
  return index < static_cast<uint32_t>(g_typeCount) ? &g_types[index] : nullptr;
}

int weapGetAmmoTypeCount() { return g_typeCount; }
