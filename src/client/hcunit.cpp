// High-command units: the registries by id and by callsign, the units kept from the map service's
// unit lists, and the wire forms of units, brigade summaries and brigade details.
#include "client/hcunit.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/core/frameclock.h"
#include "client/nethandlers.h"
#include "dorv/names.h"

namespace {

using hcfields::packUnitId;
using hcfields::packWord;

// The process-wide tables. The kept units are declared last so that they go first at exit, while
// the registries they leave still exist.
struct HCTables {
  std::map<uint16_t, HCUnit*> byId;
  std::map<uint64_t, HCUnit*> byCallsign;
  std::map<uint16_t, std::unique_ptr<HCUnit>> kept;
  ~HCTables();
};

// Set once the tables are gone, so a unit destroyed later at exit leaves nothing.
bool gTablesGone = false;

HCTables::~HCTables()
{
  kept.clear();
  byId.clear();
  byCallsign.clear();
  gTablesGone = true;
}

HCTables& tables()
{
  static HCTables t;
  return t;
}

// Copies at most `maximum` characters of a text into a fixed field, terminated; null gives "".
void copyText(char* field, const char* text, size_t maximum)
{
  const size_t n = text ? strnlen(text, maximum) : 0;
  if (n)
    std::memcpy(field, text, n);
  field[n] = '\0';
}

// A fixed text field as a counted string of at most `maximum` bytes. Packing cuts the text to the
// maximum; unpacking refuses a longer length with -22 and always leaves the field terminated.
void packText(DorvFields& f, char* field, uint32_t maximum)
{
  std::string text;
  if (f.packing())
    text.assign(field, strnlen(field, maximum));
  f.text(text, maximum);
  if (f.packing())
    return;
  if (!f.ok()) {
    field[0] = '\0';
    f.action()->position = -DORV_EINVAL;
    return;
  }
  copyText(field, text.c_str(), text.size());
}

// Two home ids name the same strategic object when id and supercell coordinates agree.
bool sameHome(const sdm_lookup_id& a, const sdm_lookup_id& b) { return a.id == b.id && a.x == b.x && a.y == b.y; }

}  // namespace

// ---- HCUnit ---------------------------------------------------------------------------------------

HCUnit::HCUnit(uint16_t id, int32_t type, uint16_t parentId, int32_t country, int32_t branch, int32_t category,
               uint8_t value5, uint64_t callsignCode, const char* name, const char* shortName, uint8_t level,
               const sdm_lookup_id& home, uint64_t owner, uint8_t ownerRank)
    : id(id), type(type), parentId(parentId), country(country), branch(branch), category(category),
      callsignCode(callsignCode), owner(owner), level(level), ownerRank(ownerRank), value5(value5)
{
  if (name == nullptr)
    throw std::runtime_error("HCUnit with NULL name");
  copyText(this->name, name, kNameMax);
  copyText(this->shortName, shortName, kShortNameMax);
  enter();
  if (home.id != 0)
    SetHome(this, home);
}

HCUnit::HCUnit(ACTION_OBJECT* action) { Serialize(0, action); }

HCUnit::HCUnit(const HCUnit& other) { copyUnitFields(other); }

HCUnit& HCUnit::operator=(const HCUnit& other)
{
  if (this != &other) {
    if (registered)
      leave();
    copyUnitFields(other);
  }
  return *this;
}

HCUnit::~HCUnit()
{
  if (registered)
    leave();
}

void HCUnit::copyUnitFields(const HCUnit& o)
{
  id = o.id;
  type = o.type;
  parentId = o.parentId;
  country = o.country;
  branch = o.branch;
  category = o.category;
  callsignCode = o.callsignCode;
  owner = o.owner;
  home = o.home;
  level = o.level;
  ownerRank = o.ownerRank;
  value5 = o.value5;
  std::memcpy(callsign, o.callsign, sizeof callsign);
  std::memcpy(name, o.name, sizeof name);
  std::memcpy(shortName, o.shortName, sizeof shortName);
  callsign[kCallsignChars - 1] = name[kNameMax] = shortName[kShortNameMax] = '\0';
  parent = o.parent;
}

void HCUnit::enter()
{
  parent = (parentId != 0 && parentId != id) ? FindById(parentId) : nullptr;
  HCTables& t = tables();
  t.byId[id] = this;
  // A unit without a callsign has no callsign entry: nothing could ever remove one under 0.
  if (callsignCode != 0)
    t.byCallsign[callsignCode] = this;
  nameToText(callsign, callsignCode);
  registered = true;
  // Registered units that name this id as their parent link to it, whichever arrived first.
  for (auto& [childId, child] : t.byId)
    if (childId != id && child->parentId == id)
      child->parent = this;
}

void HCUnit::leave()
{
  registered = false;
  if (gTablesGone)
    return;
  HCTables& t = tables();
  auto i = t.byId.find(id);
  if (i != t.byId.end() && i->second == this)
    t.byId.erase(i);
  if (callsignCode != 0) {
    auto c = t.byCallsign.find(callsignCode);
    if (c != t.byCallsign.end() && c->second == this)
      t.byCallsign.erase(c);
  }
  // Registered children link to the unit now registered under their parent id, or to none.
  for (auto& [childId, child] : t.byId)
    if (child->parent == this)
      child->parent = (child->parentId != 0 && child->parentId != childId) ? FindById(child->parentId) : nullptr;
}

HCUnit* HCUnit::FindById(uint16_t id)
{
  if (gTablesGone)
    return nullptr;
  const auto& byId = tables().byId;
  auto i = byId.find(id);
  return i == byId.end() ? nullptr : i->second;
}

HCUnit* HCUnit::FindByName(uint64_t callsignCode)
{
  if (gTablesGone || callsignCode == 0)
    return nullptr;
  const auto& byCallsign = tables().byCallsign;
  auto i = byCallsign.find(callsignCode);
  if (i == byCallsign.end())
    i = byCallsign.find(nameFold(callsignCode));
  return i == byCallsign.end() ? nullptr : i->second;
}

HCUnit* HCUnit::Lookup(const char* name)
{
  if (name == nullptr)
    return nullptr;
  return FindByName(nameEncodeLower(name));
}

void HCUnit::SetHome(HCUnit* unit, const sdm_lookup_id& home)
{
  if (unit == nullptr || sameHome(unit->home, home))
    return;
  // A registered unit moves between the unit lists of its old and new strategic objects.
  if (unit->registered) {
    if (netHandlersService().terrain.unitHomeMoved)
      netHandlersService().terrain.unitHomeMoved(unit->id, unit->home, home);
  }
  unit->home = home;
}

const std::map<uint16_t, HCUnit*>& HCUnit::Registry() { return tables().byId; }

int HCUnit::Serialize(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  packUnitId(f, id);
  packUnitId(f, parentId);
  packWord(f, type, 2);
  packWord(f, country, 4);
  packWord(f, branch, 2);
  f.u64(callsignCode);
  packWord(f, category, 3);
  f.u8(value5, 5);
  f.u8(ownerRank);
  f.u64(owner);
  packText(f, name, kNameMax);
  packText(f, shortName, kShortNameMax);
  if (!f.packing()) {
    nameToText(callsign, callsignCode);
    // An unpacked unit links its registered parent; a unit naming itself as parent has none.
    parent = (parentId != 0 && parentId != id) ? FindById(parentId) : nullptr;
  }
  return f.position();
}

HCUnit* hcRegisterUnit(const HCUnit& record)
{
  HCTables& t = tables();
  auto kept = t.kept.find(record.id);
  if (kept == t.kept.end()) {
    auto unit = std::make_unique<HCUnit>(record.id, record.type, record.parentId, record.country, record.branch,
                                         record.category, record.value5, record.callsignCode, record.name,
                                         record.shortName, record.level, record.home, record.owner,
                                         record.ownerRank);
    HCUnit* raw = unit.get();
    t.kept[record.id] = std::move(unit);
    return raw;
  }
  // The unit kept under this id takes the new fields in place: pointers to it stay valid.
  HCUnit* unit = kept->second.get();
  *unit = record;
  unit->home = sdm_lookup_id{};
  unit->enter();
  if (record.home.id != 0)
    HCUnit::SetHome(unit, record.home);
  return unit;
}

// ---- BrigadeSummary, BrigadeDetail ----------------------------------------------------------------

int BrigadeSummary::Serialize(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  packUnitId(f, id);
  f.flag(flag1);
  f.flag(flag2);
  f.u16(populationRank, 6);
  f.u16(missions);
  f.u16(officerCount, 8);
  f.objectId(objective);
  f.u16(mobileSpawns, 8);
  return f.position();
}

int BrigadeDetail::Serialize(int direction, ACTION_OBJECT* action)
{
  HCUnit::Serialize(direction, action);
  BrigadeSummary::Serialize(direction, action);
  DorvFields f(direction, action);
  packText(f, motd, kMotdMax);
  packText(f, motto, kMottoMax);
  const int officersSent = officerCount < kOfficersMax ? officerCount : kOfficersMax;
  for (int i = 0; i < officersSent && f.ok(); ++i) {
    f.u64(officers[i].name);
    f.u8(officers[i].rank);
  }
  return f.position();
}
