// The strategic object database: control points, facilities, buildings and links of every
// supercell, read from the strategic section of the cell files on first use and kept with the
// live state the server sends.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <strings.h>
#include <utility>

#include "app/core/file.h"
#include "app/core/frameclock.h"
#include "client/hcunit.h"
#include "client/nethandlers.h"
#include "trn/trn.h"

namespace StratDB {
namespace {

// Turns the loader's flat records into objects that can be found by key, climbed through their
// parents and listed by parent. A look-up reduces the key to its supercell, runs the loader if
// that supercell is not loaded yet, and files the new objects in the shared maps. Children, links
// and control points are therefore known only for supercells already loaded. Unit lists and owners
// are live state on the objects themselves, so Clear discards them too and ends the life of every
// object pointer handed out.
struct KeyOrder {
  bool operator()(const sdm_lookup_id& a, const sdm_lookup_id& b) const { return KeyLess(a, b); }
};

// One supercell: its objects by key. They are made in one block, which owns them: an object whose
// key a later record of the file took is unreachable by key, but it may still be linked under its
// parent, so it lives as long as the supercell too.
struct Supercell {
  // Stays false when the loader is missing or fails, so a later look-up tries again.
  bool loaded = false;
  int x = 0, y = 0;
  std::map<sdm_lookup_id, StratObject*, KeyOrder> objects;
  std::unique_ptr<StratObject[]> block;
};

std::map<std::pair<int, int>, Supercell> gSupercells;
// Children by parent key, filled when the child's supercell loads; the parent itself need not be
// loaded.
std::map<sdm_lookup_id, std::vector<StratObject*>, KeyOrder> gLinked;
// Links by their first end; a later link with the same first end replaces the earlier one.
std::map<sdm_lookup_id, sdm_depot, KeyOrder> gLinks;
SupercellLoader gLoader = nullptr;
// One reused buffer on the heap: with room for 1024 records of each kind it takes hundreds of
// kilobytes, too much for a stack frame.
std::unique_ptr<SDM_STRAT_DATA> gScratch;

// The key of an object of a supercell.
sdm_lookup_id keyOf(int sx, int sy, int id, int cls = 0, int type = 0)
{
  // Keys hold the supercell number times 16, so supercell 3 gives 48 and a shift right by 4 gives
  // 3 back. The low four bits stay zero, which the look-ups rely on when they mask a key.
  sdm_lookup_id k;
  k.x = int16_t(sx * 16);
  k.y = int16_t(sy * 16);
  k.id = uint16_t(id);
  k.cls = uint8_t(cls);
  k.type = uint8_t(type);
  return k;
}

// Needs s.x and s.y set and a successfully read d. It makes control points, then facilities, then
// buildings, and that order decides which object keeps a key used twice.
void buildSupercell(Supercell& s, const SDM_STRAT_DATA& d)
{
  s.loaded = true;
  const int count = d.numCPs + d.numFacilities + d.numBuildings;
  // The block gets its exact size at once and never grows, because the maps and the parent
  // pointers hold addresses into it.
  s.block.reset(count > 0 ? new StratObject[size_t(count)] : nullptr);
  StratObject* next = s.block.get();
  auto file = [&](StratObject* object) {
    sdm_lookup_id key = keyOf(s.x, s.y, object->id);
    const sdm_lookup_id& parent = object->parentId;
    // Read as signed bytes, so a class of 255 is -1 and counts as no parent, just like 0.
    if (int8_t(parent.cls) > 0 && int8_t(parent.type) > 0)
      gLinked[parent].push_back(object);
    // The key order ignores class and type: if a facility and a building of this supercell both
    // have id 7, the building is filed last and is the one found.
    s.objects[key] = object;
  };
  for (int i = 0; i < d.numCPs; ++i, ++next) {
    next->FromCP(d.cps[i], s.x, s.y, i);
    file(next);
  }
  for (int i = 0; i < d.numFacilities; ++i, ++next) {
    next->FromFacility(d.facilities[i], s.x, s.y, i);
    file(next);
  }
  for (int i = 0; i < d.numBuildings; ++i, ++next) {
    next->FromBuilding(d.buildings[i], s.x, s.y, i);
    file(next);
  }
  for (int i = 0; i < d.numLinks; ++i)
    gLinks[d.links[i].first] = d.links[i];
}

void loadSupercell(Supercell& s, int x, int y)
{
  s.x = x;
  s.y = y;
  if (!gLoader)
    return;
  if (!gScratch)
    gScratch = std::make_unique<SDM_STRAT_DATA>();
  // On failure whatever was read stays in the scratch buffer, and the supercell remains empty and
  // unloaded.
  if (gLoader(x, y, gScratch.get()) == 0)
    buildSupercell(s, *gScratch);
}

Supercell& supercellAt(int x, int y)
{
  // Creates the entry when it is missing, so merely asking makes the table grow; Find removes such
  // an entry again if nothing loads.
  Supercell& s = gSupercells[{x, y}];
  s.x = x;
  s.y = y;
  return s;
}

// Climbs to the control point above an object (itself when it is one).
StratObject* controlPointOf(StratObject* o)
{
  // The limit of 16 steps ends the climb when parent ids form a loop.
  for (int guard = 0; o && o->stratClass != CLASS_CP && guard < 16; ++guard)
    o = o->ParentStratObject();
  return o && o->stratClass == CLASS_CP ? o : nullptr;
}

// Coarser than SideOfCountry: country 5 counts as side 1 here but as side 2 there.
int unitSide(const HCUnit* u) { return u->country == 4 ? 2 : 1; }

// The unit order of a control point's list (country, then the command tree, then the id).
bool unitBefore(uint16_t a, uint16_t b)
{
  const HCUnit* ua = HCUnit::FindById(a);
  const HCUnit* ub = HCUnit::FindById(b);
  // Ids the high command does not know go last, by id.
  if (!ua || !ub) {
    // At least one pointer is null here, so unequal pointers mean exactly one unit is known, and
    // that one goes first.
    if (ua != ub)
      return ua != nullptr;
    return a < b;
  }
  if (ua->country != ub->country)
    return ua->country < ub->country;
  bool levelA = ua->type == 1 || ua->type == 2;
  bool levelB = ub->type == 1 || ub->type == 2;
  if (levelA && levelB) {
    // A parent comes directly before its child whatever their names are.
    if (ub->parentId == ua->id)
      return true;
    if (ua->parentId == ub->id)
      return false;
    if (ua->parentId != ub->parentId) {
      const char* na = ua->name;
      const char* nb = ub->name;
      // A type 1 unit compared with a type 2 unit from elsewhere in the tree is placed by its
      // parent's name: one under "Beta" sorts after a type 2 unit "Alpha", even if its own name is
      // "Aaa".
      if (ua->type == 2 && ub->type == 1 && ub->parent)
        nb = ub->parent->name;
      else if (ua->type == 1 && ub->type == 2 && ua->parent)
        na = ua->parent->name;
      return strcoll(na, nb) < 0;
    }
    return strcoll(ua->name, ub->name) < 0;
  }
  return a < b;
}

}  // namespace

bool KeyLess(const sdm_lookup_id& a, const sdm_lookup_id& b)
{
  if (a.x != b.x)
    return a.x < b.x;
  if (a.y != b.y)
    return a.y < b.y;
  // Class and type are left out, so a key built with both zero still finds the object whose full
  // id carries them.
  return a.id < b.id;
}

// ---- objects ----------------------------------------------------------------------------------

StratObject::StratObject() : name("") { memset(raw, 0, sizeof raw); }

StratObject::~StratObject() = default;

void StratObject::SetName(const char* text, int size)
{
  // A name may fill the whole field without a NUL, hence the bounded length.
  nameText_.assign(text, strnlen(text, size_t(size)));
  // Set again after each assign, which may move the text. A plain copy of the object would point
  // into the other's text, one reason copying is deleted.
  name = nameText_.c_str();
}

// The fields that every kind of record shares.
template <typename Record>
void fillCommon(StratObject& o, const Record& r, int sx, int sy, int index)
{
  // raw has the size of the largest of the three records, the facility; for shorter ones the tail
  // keeps the constructor's zeros.
  memcpy(o.raw, &r, sizeof r);
  o.supercellX = sx;
  o.supercellY = sy;
  o.id = r.c.id;
  o.stratClass = r.c.stratClass;
  o.type = r.c.stratType;
  o.posX = r.posX;
  o.posY = r.posY;
  o.subType = r.subType;
  o.filename.assign(r.filename, strnlen(r.filename, 32));
  o.fullId = keyOf(sx, sy, o.id, o.stratClass, o.type);
  // The position counts within the record's own kind, so a control point and a facility can both
  // have index 0.
  o.fileIndex = index;
}

void StratObject::FromCP(const SDM_CP& r, int sx, int sy, int index)
{
  fillCommon(*this, r, sx, sy, index);
  side = originalSide = r.originalSide;
  country = originalCountry = r.originalCountry;
  SetName(r.name, 64);
  parentId = sdm_lookup_id{};
}

void StratObject::FromFacility(const SDM_FACILITY& r, int sx, int sy, int index)
{
  fillCommon(*this, r, sx, sy, index);
  side = originalSide = r.originalSide;
  country = originalCountry = r.originalCountry;
  SetName(r.name, 64);
  // A facility record carries a full key, so its parent may lie in another supercell.
  parentId = r.parent;
}

void StratObject::FromBuilding(const SDM_BUILDING& r, int sx, int sy, int index)
{
  fillCommon(*this, r, sx, sy, index);
  SetName(r.name, 64);
  // A building record has no coordinates for its parent, which is therefore taken to be in the
  // building's own supercell.
  parentId = keyOf(sx, sy, r.parentId, r.parentClass, r.parentType);
}

int StratObject::SideOfCountry(int c)
{
  if (c == 0)
    return 0;
  if (c == 1 || c == 2 || c == 3 || c == 7 || c == 9)
    return 1;
  if (c == 4 || c == 5 || c == 6)
    return 2;
  return 3;
}

void StratObject::SetCountry(int c)
{
  // Side is derived from country and both change together; the original side and country keep the
  // file's values.
  country = c;
  side = SideOfCountry(c);
}

bool StratObject::IsSpawnable() const
{
  return stratClass == CLASS_FACILITY &&
         (type == FACILITY_DEPOT || type == FACILITY_FIREBASE || type == FACILITY_AIRBASE ||
          type == FACILITY_ARMYBASE || type == FACILITY_NAVALBASE);
}

bool StratObject::IsDeepWaterPort()
{
  // Climbs to the control point first and then searches down through its naval bases, so objects
  // under the same control point get the same answer.
  StratObject* cp = controlPointOf(this);
  if (!cp)
    return false;
  for (StratObject* f : GetLinked(cp)) {
    if (f->stratClass != CLASS_FACILITY || f->type != FACILITY_NAVALBASE)
      continue;
    for (StratObject* b : GetLinked(f)) {
      if (b->stratClass == CLASS_BUILDING && b->type == BUILDING_SPAWN &&
          strcasecmp(b->filename.c_str(), "svz34_spawn1c") == 0)
        return true;
    }
  }
  return false;
}

StratObject* StratObject::ParentStratObject()
{
  // The result is kept after the first success, which makes later climbs cheap.
  if (parent)
    return parent;
  if (int8_t(parentId.cls) <= 0 || int8_t(parentId.type) <= 0)
    return nullptr;
  Supercell& s = supercellAt(parentId.x >> 4, parentId.y >> 4);
  if (!s.loaded)
    loadSupercell(s, parentId.x >> 4, parentId.y >> 4);
  // Masking clears the low four bits, also for negative values: 53 becomes 48 and -5 becomes -16,
  // matching the keys that keyOf builds.
  sdm_lookup_id key = parentId;
  key.x = int16_t(key.x & ~15);
  key.y = int16_t(key.y & ~15);
  auto it = s.objects.find(key);
  if (it == s.objects.end()) {
    // As a signed byte 255 is -1, which the test above turns away at once.
    parentId.cls = 255;  // never looked up again
    return nullptr;
  }
  parent = it->second;
  return parent;
}

StratObject* StratObject::GetLinkOrigin()
{
  if (stratClass != CLASS_FACILITY || type != FACILITY_DEPOT || linkOriginKnown)
    return linkOrigin;
  // GetLinked returns a copy, which matters here: Find may load another supercell and append to
  // the stored list during the loop.
  for (StratObject* linked : GetLinked(this)) {
    auto it = gLinks.find(linked->fullId);
    if (it == gLinks.end())
      continue;
    // The child is the first end of a link; the origin is the parent of the object at the second
    // end.
    if (StratObject* other = Find(&it->second.second))
      linkOrigin = other->ParentStratObject();
    // Only a found origin is remembered as known; otherwise the next call searches again.
    linkOriginKnown = linkOrigin != nullptr;
    break;
  }
  return linkOrigin;
}

bool StratObject::HasSameCP(StratObject* other)
{
  if (!other)
    return false;
  StratObject* a = controlPointOf(this);
  StratObject* b = controlPointOf(other);
  // Two objects that both lack a control point do not count as sharing one.
  return a && a == b;
}

void StratObject::AddUnit(uint16_t unit)
{
  if (std::find(units.begin(), units.end(), unit) != units.end())
    return;
  units.push_back(unit);
  // The whole list is sorted again because unitBefore looks the units up each time: an id unknown
  // at an earlier add moves to its proper place once it is known.
  std::stable_sort(units.begin(), units.end(), unitBefore);
}

void StratObject::RemoveUnit(uint16_t unit)
{
  auto it = std::find(units.begin(), units.end(), unit);
  if (it != units.end())
    units.erase(it);
}

bool StratObject::IsUnitHere(uint16_t unit)
{
  if (stratClass == CLASS_CP)
    return std::find(units.begin(), units.end(), unit) != units.end();
  StratObject* p = ParentStratObject();
  // Only a control point's own list is consulted, others pass the question up. The test against
  // this stops an object named as its own parent from recursing forever.
  return p && p != this && p->IsUnitHere(unit);
}

uint16_t StratObject::FirstUnitOfSide(int wantedSide, int excludedCountry) const
{
  for (uint16_t u : units) {
    const HCUnit* unit = HCUnit::FindById(u);
    if (unit && unitSide(unit) == wantedSide && unit->country != excludedCountry)
      return u;
  }
  // 0 means no unit matched; ids without a known unit are skipped.
  return 0;
}

uint16_t StratObject::PickUnit(int wantedSide, int wantedCountry, int branch) const
{
  const HCUnit* candidate = nullptr;
  for (uint16_t u : units) {
    const HCUnit* unit = HCUnit::FindById(u);
    if (!unit)
      continue;
    if (!candidate) {
      candidate = unit;
      continue;
    }
    // The first known unit starts as candidate and gives way to one with the wanted side or
    // country that it lacks itself. Wanting side 1, country 1, branch 2 from units of country 4,
    // country 1 branch 1 and country 1 branch 2: the second replaces the first, then the third is
    // returned at once.
    if ((unitSide(unit) == wantedSide && unitSide(candidate) != wantedSide) ||
        (unit->country == wantedCountry && candidate->country != wantedCountry))
      candidate = unit;
    else if (unit->country == wantedCountry && unit->branch == branch)
      return unit->id;
  }
  return candidate ? candidate->id : 0;
}

// ---- the database ----------------------------------------------------------------------------

void SetSupercellLoader(SupercellLoader loader) { gLoader = loader; }

StratObject* Find(const sdm_lookup_id* id)
{
  if (!id)
    return nullptr;
  sdm_lookup_id key = *id;
  key.x = int16_t(key.x & ~15);
  key.y = int16_t(key.y & ~15);
  int sx = key.x >> 4, sy = key.y >> 4;
  // A look-up in a supercell without data keeps no entry for it: ids from the server can name
  // any of 4096 x 4096 supercells, and each would otherwise stay in the table for good.
  const bool known = gSupercells.count({sx, sy}) != 0;
  Supercell& s = supercellAt(sx, sy);
  if (!s.loaded)
    loadSupercell(s, sx, sy);
  // Only an entry made by this very call is erased; one kept by EnsureSupercell stays. The
  // reference s is dead after the erase, so the function returns immediately.
  if (!known && !s.loaded && s.objects.empty() && !s.block) {
    gSupercells.erase({sx, sy});
    return nullptr;
  }
  auto it = s.objects.find(key);
  return it == s.objects.end() ? nullptr : it->second;
}

void EnsureSupercell(int x, int y)
{
  Supercell& s = supercellAt(x, y);
  if (!s.loaded)
    loadSupercell(s, x, y);
}

size_t SupercellCount() { return gSupercells.size(); }

bool SupercellLoaded(int x, int y)
{
  // Uses find instead of supercellAt so that the question itself creates no entry.
  auto it = gSupercells.find({x, y});
  return it != gSupercells.end() && it->second.loaded;
}

std::vector<StratObject*> GetLinked(const StratObject* object)
{
  if (!object)
    return {};
  auto it = gLinked.find(object->fullId);
  return it == gLinked.end() ? std::vector<StratObject*>{} : it->second;
}

void GetAllCPs(std::vector<StratObject*>& out)
{
  // Covers loaded supercells only, and loads none itself.
  out.clear();
  for (auto& [key, s] : gSupercells) {
    for (auto& [k, o] : s.objects) {
      if (o->stratClass == CLASS_CP)
        out.push_back(o);
    }
  }
}

StratObject* FindByName(const char* wanted, const char* linkedName)
{
  if (!wanted)
    return nullptr;
  std::vector<StratObject*> cps;
  GetAllCPs(cps);
  for (StratObject* cp : cps) {
    if (strcasecmp(cp->name, wanted) != 0)
      continue;
    if (!linkedName || !*linkedName)
      return cp;
    for (StratObject* o : GetLinked(cp)) {
      if (strcasecmp(o->name, linkedName) == 0)
        return o;
    }
    // The first control point with the name decides: a later one of the same name is not searched
    // for the linked object.
    return nullptr;
  }
  return nullptr;
}

namespace {
// Objects of one class of a supercell at the positions of their file order.
void byFileIndex(std::vector<StratObject*>& out, int x, int y, int cls)
{
  out.clear();
  EnsureSupercell(x, y);
  auto& objects = supercellAt(x, y).objects;
  auto wanted = [cls](const StratObject& o) {
    // The range check bounds the list length and keeps the index below valid.
    return o.stratClass == cls && o.fileIndex >= 0 && o.fileIndex < SDM_MAX_STRAT;
  };
  // The list is as long as the last position taken, and made that long at once.
  int last = -1;
  for (auto& [k, o] : objects)
    if (wanted(*o))
      last = std::max(last, o->fileIndex);
  // Positions without an object stay null: with objects at 0 and 2 the list has three entries, the
  // middle one null. With no object at all, last is -1 and the list is empty.
  out.assign(size_t(last + 1), nullptr);
  for (auto& [k, o] : objects)
    if (wanted(*o))
      out[size_t(o->fileIndex)] = o;
}
}  // namespace

void GetSupercellFacilities(std::vector<StratObject*>& out, int x, int y) { byFileIndex(out, x, y, CLASS_FACILITY); }

void GetSupercellCPs(std::vector<StratObject*>& out, int x, int y) { byFileIndex(out, x, y, CLASS_CP); }

bool SameCP(StratObject* object, const sdm_lookup_id* id) { return object && object->HasSameCP(Find(id)); }

const sdm_depot* FindLink(const sdm_lookup_id* id)
{
  if (!id)
    return nullptr;
  // Loads nothing, so the supercell holding the link must be loaded already. The pointer returned
  // stays valid until Clear.
  auto it = gLinks.find(*id);
  return it == gLinks.end() ? nullptr : &it->second;
}

void Clear()
{
  gLinked.clear();
  gLinks.clear();
  // Destroys the objects. The loader stays set, so the next look-up reads the files afresh,
  // without the earlier units and owners.
  gSupercells.clear();
}

}  // namespace StratDB

StratDB::StratObject* FindStratObject(const sdm_lookup_id* key) { return StratDB::Find(key); }

StratDB::StratObject* FindStratObject(const DorvObjectId& key) { return StratDB::Find(&key); }

// ---- the strategic loader ----------------------------------------------------------------------

int rnLoadSupercellStrat(int x, int y, SDM_STRAT_DATA* out)
{
  char name[64];
  int handle = fileOpen(sdmCellFileName(name, sizeof name, x, y));
  if (handle < 0)
    return -1;
  // The sections are passed in file order, since each step leaves the handle where the next
  // begins; the first failure skips the rest, and the file is closed either way.
  int result = sdmSkipGrids(handle, sdmFileRead, sdmFileSkip) == 0 &&
                       sdmSkipObjectSections(handle, sdmFileRead, sdmFileSkip) == 0 &&
                       sdmReadStratSection(handle, sdmFileRead, out) == 0
                   ? 0
                   : -1;
  fileClose(handle);
  if (result != 0)
    fprintf(stderr, "rn: the strategic section of %s does not read\n", name);
  return result;
}

int rnSetSupercellLoader(StratDB::SupercellLoader loader)
{
  StratDB::SetSupercellLoader(loader);
  return 0;
}

bool trnStrategicObjectInfo(const DorvObjectId& key, StrategicObjectInfo* out)
{
  const StratDB::StratObject* object = FindStratObject(key);
  if (object == nullptr)
    return false;
  out->name = object->name;
  out->type = object->type;
  out->posX = object->posX;
  out->posY = object->posY;
  return true;
}

void trnMoveUnitHome(uint16_t unit, const DorvObjectId& before, const DorvObjectId& after)
{
  // Removal comes before adding, so when both keys name the same object the unit ends up in its
  // list, sorted in anew.
  if (StratDB::StratObject* old = before.id != 0 ? FindStratObject(before) : nullptr) {
    old->RemoveUnit(unit);
    old->SetUpdateTime(gameloopTime);
  }
  if (StratDB::StratObject* now = after.id != 0 ? FindStratObject(after) : nullptr) {
    now->AddUnit(unit);
    now->SetUpdateTime(gameloopTime);
  }
}
