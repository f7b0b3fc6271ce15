// The rank list ("ranklist.xml": every rank level's type and its name per country and branch)
// and the resupply logic that refills the vehicle's ammunition near a friendly supplier.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/core/file.h"
#include "app/core/sys.h"
#include "app/core/frameclock.h"
#include "client/mapservice.h"
#include "kaui/src/FileAccess.h"
#include "pers/hudview.h"
#include "pers/pers.h"
#include "pers/persprivate.h"
#include "pers/persvehicle.h"
#include "rn/rn.h"
#include "trn/trn.h"
#include "ui/ui.h"
#include "veh/vehtype.h"
#include "veh/vehicle.h"

namespace {

// Holds two independent parts: a rank table filled from XML, and a timed state machine that
// refills the player's ammunition. Ranks are stored by level, then country, then branch, and
// lookups tolerate any gap by returning null or an empty name. The resupply check runs from
// persResupplyCheck, which picks a supply vehicle for people and ground vehicles and a facility
// building for the rest. The chosen supplier, the timers and the last reported state live in
// gResupply between checks, so a refill needs an earlier check that already found the player in
// range.
std::vector<persRank> gRanks;

// ---- reading --------------------------------------------------------------------------------

// The file functions libxml2 reads the rank list through.
struct RankInput {
  int (*read)(int, void*, int);
  int (*close)(int);
  // Below 0 means closed or not opened; inputClose relies on it to close a handle no more than
  // once.
  int handle;
};

int inputRead(void* context, char* buffer, int len)
{
  auto* in = static_cast<RankInput*>(context);
  const int n = in->read(in->handle, buffer, len);
  // A read error is passed on as the end of the input, so the parser works with what it has
  // received until then.
  return n < 0 ? 0 : n;
}

int inputClose(void* context)
{
  auto* in = static_cast<RankInput*>(context);
  if (in->close && in->handle >= 0) in->close(in->handle);
  in->handle = -1;
  return 0;
}

// The position in the table is the code minus one, so the null entry holds code 2 free and keeps
// "french" at 3 and "german" at 4.
const char* const kCountries[] = {"british", nullptr, "french", "german"};  // codes 1..4
const char* const kBranches[] = {"ground", "air", "navy"};                 // 1..3
const char* const kTypes[] = {"enlisted", "officer", "command", "staff"};

int indexOf(const xmlChar* name, const char* const* table, int count)
{
  // The result is 1-based so that 0 can mean an unknown name.
  for (int i = 0; i < count; i++)
    if (table[i] && xmlStrcmp(name, reinterpret_cast<const xmlChar*>(table[i])) == 0) return i + 1;
  return 0;
}

std::wstring wideOf(const char* utf8)
{
  const size_t n = std::strlen(utf8);
  // UTF-8 never decodes to more characters than it has bytes, so n + 2 elements leave room for the
  // terminator.
  std::vector<wchar_t> buffer(n + 2);
  if (!vornUTF8toUTF32(utf8, buffer.data(), buffer.size() * sizeof(wchar_t))) {
    std::printf("[persRankLoad] a rank name is not valid UTF-8\n");
    return std::wstring();
  }
  return std::wstring(buffer.data());
}

void readRank(xmlNodePtr element)
{
  xmlChar* levelText = xmlGetProp(element, reinterpret_cast<const xmlChar*>("level"));
  xmlChar* typeText = xmlGetProp(element, reinterpret_cast<const xmlChar*>("type"));
  long level = 0;
  if (levelText) {
    char* end = nullptr;
    level = std::strtol(reinterpret_cast<const char*>(levelText), &end, 10);
    if (end == reinterpret_cast<const char*>(levelText)) level = 0;
  }
  // Types are stored 0-based, "enlisted" as 0 to "staff" as 3, and a missing or unknown type
  // becomes -1.
  const int type = typeText ? indexOf(typeText, kTypes, 4) - 1 : -1;
  // xmlGetProp returns copies the caller owns, so both are released here, after the last use and
  // before the early return below.
  xmlFree(levelText);
  xmlFree(typeText);
  // The list is 1-based: a rank without a level of 1 or more has no slot.
  if (level < 1 || level > 1000) {
    std::printf("[persRankLoad] a rank with level %ld skipped (levels run from 1 to 1000)\n", level);
    return;
  }
  // The table grows to the highest level seen, and levels that were skipped hold default records.
  // The reference taken next stays valid because nothing below resizes gRanks.
  if (size_t(level) > gRanks.size()) gRanks.resize(size_t(level));
  persRank& rank = gRanks[size_t(level - 1)];
  rank.level = int(level);
  rank.type = type;
  for (xmlNodePtr c = element->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    const int country = indexOf(c->name, kCountries, 4);
    if (!country) continue;
    for (xmlNodePtr b = c->children; b; b = b->next) {
      if (b->type != XML_ELEMENT_NODE) continue;
      const int branch = indexOf(b->name, kBranches, 3);
      if (!branch) continue;
      // The name lists grow only as far as the codes that occur, so a rank with only "french" has
      // three country entries and readers must check both sizes.
      if (rank.names.size() < size_t(country)) rank.names.resize(size_t(country));
      auto& branches = rank.names[size_t(country - 1)];
      if (branches.size() < size_t(branch)) branches.resize(size_t(branch));
      // Only the first child node is used, so an element without text gives an empty name.
      const xmlNodePtr text = b->children;
      branches[size_t(branch - 1)] =
          text && text->content ? wideOf(reinterpret_cast<const char*>(text->content)) : std::wstring();
    }
  }
}

// ---- resupply -------------------------------------------------------------------------------

persResupplySettings gSettings;
struct ResupplyState {
  int state = PERS_RESUPPLY_NONE;
  // These are game times in milliseconds. For pauseUntil and airWaitUntil 0 means that no wait is
  // set.
  int nextCheck = 0, pauseUntil = 0, airWaitUntil = 0;
  vehVehicle* supplier = nullptr;
  StratDB::StratObject* building = nullptr;
} gResupply;

int settingOr(const char* key, int fallback)
{
  const char* text = ArenaDescription::Get(key);
  // The fallback serves only for a missing key: text that is not a number becomes 0 through atoi.
  return text ? std::atoi(text) : fallback;
}

double speedOf(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

double ownSpeed()
{
  double p[3], v[3], a[3];
  // A failed read counts as standing still. The callers have already tested the range with the
  // same query, and that test rejects a supplier when the query fails.
  if (mlGetMotion(persGetLocalMLModel(), p, v, a) != 0) return 0.0;
  return speedOf(v);
}

// Whether a candidate vehicle can resupply the player's vehicle now.
bool isSupplier(vehVehicle* candidate, vehVehicle* own, int now)
{
  if (!candidate || candidate == own || vehIsHulkShown(candidate)) return false;
  const vehType* type = vehGetType(candidate);
  const vehType* ownType = vehGetType(own);
  if (!type || !ownType) return false;
  const WEAPON_SPEC& spec = type->WeaponSpec;
  // A supplier must share the player's country and be of this one category and class.
  if (spec.wCountry != ownType->WeaponSpec.wCountry || spec.wCategory != 2 || spec.wClass != 6)
    return false;
  // A candidate active within the last tick is refused: with a tick of 5000, a stamp of 100000
  // rules it out up to and including 105000.
  if (vehGetStateStamp(candidate, PERS_STATE_ACTIVITY) + gSettings.tick >= now) return false;
  double at[3], p[3], v[3], a[3];
  vehGetPosition(candidate, at);
  if (mlGetMotion(persGetLocalMLModel(), p, v, a) != 0) return false;
  const double dx = at[0] - p[0], dy = at[1] - p[1], dz = at[2] - p[2];
  if (dx * dx + dy * dy + dz * dz > double(gSettings.radiusSq)) return false;
  const int carrier = vehGetCarrierHandle(own);
  // A supplier that carries the player's vehicle may be moving, since both move together. Any
  // other must be nearly still.
  if (carrier != 0 && carrier == vehGetHandle(candidate)) return true;
  return vehGetSpeed(candidate) < 0.5;
}

// In range of a supplier: the next check a tick away; recent activity of the own vehicle pauses.
void markInRange(vehVehicle* own, int now)
{
  ResupplyState& r = gResupply;
  r.nextCheck = now + gSettings.tick;
  const int activity = vehGetStateStamp(own, PERS_STATE_ACTIVITY);
  // Activity of the own vehicle in the last 10 seconds sets the pause anew at each check, so
  // resupply waits until the vehicle has been quiet.
  if (activity != 0 && now - activity <= 10000) r.pauseUntil = now + gSettings.pause;
}

// A refill: game event 10 and the next check a tick away when anything was refilled, else a pause.
bool refill(vehVehicle* own, int now)
{
  ResupplyState& r = gResupply;
  if (vehResupplyWeapons(own) > 0) {
    r.nextCheck = now + gSettings.tick;
    uiGameEvent(10, nullptr);
    return true;
  }
  r.pauseUntil = now + gSettings.pause;
  return false;
}

int supplyVehicleStep(vehVehicle* own, int now)
{
  ResupplyState& r = gResupply;
  if (!r.supplier) {
    vehVehicle* head = nullptr;
    vehmainGetFirstVehicle(&head);
    // The first match in the vehicle list is taken, not the nearest, and it is kept for later
    // checks while it still qualifies.
    for (vehVehicle* v = head; v; v = vehmainGetNextVehicle(v))
      if (isSupplier(v, own, now)) {
        r.supplier = v;
        break;
      }
    if (!r.supplier) return PERS_RESUPPLY_NONE;
  } else if (!vehIsLiveVehicle(r.supplier) || !isSupplier(r.supplier, own, now)) {
    // Losing the supplier starts a pause, so changing to another one does not give an immediate
    // refill.
    r.pauseUntil = now + gSettings.pause;
    r.supplier = nullptr;
    return PERS_RESUPPLY_NONE;
  }
  markInRange(own, now);
  const int carrier = vehGetCarrierHandle(own);
  const bool standing = (carrier != 0 && carrier == vehGetHandle(r.supplier)) || ownSpeed() < 0.5;
  // r.state still holds the previous check's result, so the first check in range only reports the
  // range and a refill can follow at the next one.
  if (standing && r.state > PERS_RESUPPLY_NONE && (r.pauseUntil == 0 || now >= r.pauseUntil)) {
    r.pauseUntil = 0;
    if (refill(own, now)) return PERS_RESUPPLY_ACTIVE;
    // Nothing was refilled, so the supplier is dropped and searched for again later. The result is
    // still in range, because the player has not moved away.
    r.supplier = nullptr;
  }
  return PERS_RESUPPLY_IN_RANGE;
}

// Horizontal squared distance from the own physics position to a strategic object.
double flatDistanceSq(const StratDB::StratObject* object)
{
  double p[3], v[3], a[3];
  // The huge value stands for unknown: it fails any radius test and loses against any real
  // distance.
  if (!object || mlGetMotion(persGetLocalMLModel(), p, v, a) != 0) return 1e300;
  const double dx = double(object->PosX()) - p[0], dy = double(object->PosY()) - p[1];
  return dx * dx + dy * dy;
}

bool supplyBuildingKind(const StratDB::StratObject* o)
{
  return o->StratType() == 3 || (o->Name() && trncdIsFlagObjectName(o->Name()));
}

// The building's facility test: a building of its family under a friendly control point, in reach.
bool isSupplyBuilding(StratDB::StratObject* b, int side, int category)
{
  if (!b || b->StratClass() != 3 || !supplyBuildingKind(b)) return false;
  bool friendlyPoint = false;
  // The climb is bounded and stops where it comes back to an object it passed.
  std::vector<const StratDB::StratObject*> seen;
  for (StratDB::StratObject* o = b->ParentStratObject(); o && seen.size() < 64; o = o->ParentStratObject()) {
    if (std::find(seen.begin(), seen.end(), o) != seen.end()) break;
    seen.push_back(o);
    if (o->StratClass() == 1) {
      // The first object of class 1 on the way up decides alone, and a hostile or flagged one ends
      // the search without looking further.
      friendlyPoint = o->Side() == side && !(o->stratFlags & 0x2);
      break;
    }
  }
  if (!friendlyPoint) return false;
  const double radius = category == VEH_TYPE_AIR ? 500.0 : category == VEH_TYPE_SEA ? 800.0 : 10.0;
  return flatDistanceSq(b) <= radius * radius;
}

// The nearest supply building of the facilities linked to the spawn point, or null.
StratDB::StratObject* findSupplyBuilding(vehVehicle* own, int category)
{
  StratDB::StratObject* spawn = FindStratObject(&own->spawnId);
  // The spawn point must still be on the player's side. Its flags and the facility type searched
  // for must also suit the category.
  if (!spawn || spawn->Side() != int(own->side) || (spawn->stratFlags & 0x2)) return nullptr;
  if (category == VEH_TYPE_AIR && !(spawn->stratFlags & 0x10)) return nullptr;
  if (category == VEH_TYPE_SEA && !(spawn->stratFlags & 0x4)) return nullptr;
  const int facilityType = category == VEH_TYPE_AIR ? 8 : category == VEH_TYPE_SEA ? 10 : -1;
  if (facilityType < 0) return nullptr;
  StratDB::StratObject* best = nullptr;
  double bestDistance = 0.0;
  for (StratDB::StratObject* facility : StratDB::GetLinked(spawn)) {
    if (!facility || facility->StratType() != facilityType) continue;
    for (StratDB::StratObject* b : StratDB::GetLinked(facility)) {
      if (!b || !supplyBuildingKind(b)) continue;
      const double d = flatDistanceSq(b);
      // With equal distances the first building found stays, because only a smaller distance
      // replaces it.
      if (!best || d < bestDistance) best = b, bestDistance = d;
    }
  }
  return best;
}

// Aircraft, ships and floaters resupply at a building of their spawn point's facility.
int facilityStep(vehVehicle* own, int category, int now)
{
  ResupplyState& r = gResupply;
  if (!r.building) {
    r.building = findSupplyBuilding(own, category);
    if (!r.building) return PERS_RESUPPLY_NONE;
  }
  // The search above ignores reach, so even a building just found is tested here. Repeating the
  // test at each check also notices when its control point changes sides.
  if (!isSupplyBuilding(r.building, int(own->side), category)) {
    r.pauseUntil = now + gSettings.pause;
    r.building = nullptr;
    return PERS_RESUPPLY_NONE;
  }
  markInRange(own, now);
  if (ownSpeed() < 0.5 && r.state > PERS_RESUPPLY_NONE) {
    if (r.airWaitUntil == 0) r.airWaitUntil = now + gSettings.airTick;
    if (r.pauseUntil == 0 || now >= r.pauseUntil) {
      r.pauseUntil = 0;
      // An aircraft that is still waiting reports active without being refilled, while ships go
      // straight on to the refill.
      if (category == VEH_TYPE_AIR && now < r.airWaitUntil) return PERS_RESUPPLY_ACTIVE;
      if (refill(own, now)) return PERS_RESUPPLY_ACTIVE;
      r.building = nullptr;
    }
    r.airWaitUntil = 0;
  }
  return PERS_RESUPPLY_IN_RANGE;
}

}  // namespace

int persRankLoad(const char* fileName, int (*open)(const char*), int (*read)(int, void*, int),
                 int (*close)(int))
{
  // The close function may be null, as inputClose checks for it; the other three arguments are
  // required.
  if (!fileName || !open || !read) return -1;
  RankInput in{read, close, open(fileName)};
  if (in.handle < 0) {
    std::printf("[persRankLoad] \"%s\" cannot be opened\n", fileName);
    return -1;
  }
  // The context closes the handle when libxml2 is done with it, also on failure.
  xmlDocPtr doc = xmlReadIO(inputRead, inputClose, &in, fileName, nullptr,
                            XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
  // This covers a parse that ended without calling the close callback. After a normal close the
  // handle is -1 and nothing happens.
  if (in.handle >= 0) inputClose(&in);
  if (!doc) {
    std::printf("[persRankLoad] \"%s\" cannot be read\n", fileName);
    return -1;
  }
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (!root || xmlStrcmp(root->name, reinterpret_cast<const xmlChar*>("ranklist")) != 0) {
    std::printf("[persRankLoad] \"%s\" has no \"ranklist\" root\n", fileName);
    xmlFreeDoc(doc);
    return -1;
  }
  // Ranks are taken in document order, so a second entry for a level overwrites the type and the
  // names it lists, while other names stay.
  for (xmlNodePtr c = root->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && xmlStrcmp(c->name, reinterpret_cast<const xmlChar*>("rank")) == 0)
      readRank(c);
  xmlFreeDoc(doc);
  return 0;
}

void persRankClear() { gRanks.clear(); }
int persRankCount() { return int(gRanks.size()); }

persRank* persRankGet(int level)
{
  // Levels are 1-based, so level 1 reads slot 0. The pointer is into gRanks and ends with the next
  // load that grows the table or with persRankClear.
  if (level < 1 || size_t(level) > gRanks.size()) return nullptr;
  return &gRanks[size_t(level - 1)];
}

bool persHasRank(int level) { return persRankGet(level) != nullptr; }

const wchar_t* persRankName(int level, int country, int branch)
{
  const persRank* rank = persRankGet(level);
  if (!rank || country < 1 || branch < 1 || size_t(country) > rank->names.size()) return L"";
  const auto& branches = rank->names[size_t(country - 1)];
  if (size_t(branch) > branches.size()) return L"";
  char key[48];
  std::snprintf(key, sizeof key, "ranks.%d.%d", level, branch);
  // A localized text wins over the name from the list, but only where the list has a slot for that
  // country and branch. Level 3 in branch 1 asks for "ranks.3.1".
  const wchar_t* text = uiLocalizeOptional(key);
  if (text) return text;
  return branches[size_t(branch - 1)].c_str();
}

const char* persRankNameNarrow(int level, int country, int branch)
{
  // The result lives in one static buffer, so the next call overwrites it and a caller that needs
  // it longer must copy it.
  static char buffer[256];
  const wchar_t* wide = persRankName(level, country, branch);
  size_t i = 0;
  // Only the low byte of each character is kept, and the text is cut to 255 characters to leave
  // room for the terminator.
  for (; wide[i] && i < sizeof buffer - 1; i++) buffer[i] = char(wide[i] & 0xff);
  buffer[i] = 0;
  return buffer;
}

const persResupplySettings& persGetResupplySettings() { return gSettings; }

void persLoadResupplySettings()
{
  // Loading settings also drops the supplier, building, timers and last state, so a new game
  // starts with no resupply in progress.
  gResupply = ResupplyState{};
  const int tick = std::max(settingOr("resupply_tick", 5000), 0);
  gSettings.tick = tick;
  // The product in 64 bits, kept within an int and never negative.
  const int64_t airTick = int64_t(std::max(settingOr("resupply_airtick", 20000), 0)) * tick;
  gSettings.airTick = int(std::min<int64_t>(airTick, INT32_MAX));
  gSettings.pause = settingOr("resupply_pause", 20000);
  const float radius = float(settingOr("resupply_radius", 10));
  const float air = float(settingOr("resupply_radius_air", 500));
  const float sea = float(settingOr("resupply_radius_sea", 800));
  // Radii are stored squared so that distance tests need no square root: the default of 10 becomes
  // 100.
  gSettings.radiusSq = radius * radius;
  gSettings.radiusAirSq = air * air;
  gSettings.radiusSeaSq = sea * sea;
}

int persLoadSettings()
{
  persGetPersonaState()->externalFov = 90.0f;
  // The table is emptied before the load, so ranks of an earlier list cannot survive when the file
  // is missing.
  persRankClear();
  if (persRankLoad("ranklist.xml", fileOpen, fileRead, fileClose) == 0)
    std::printf("[persLoadSettings] %d rank levels loaded\n", persRankCount());
  persLoadResupplySettings();
  persHUDRegisterElements();
  return 1;
}

void persResupplyCheck()
{
  if (!rnOnline || !sysIsInGame()) return;
  const int now = gameloopTime;
  ResupplyState& r = gResupply;
  if (now < r.nextCheck) return;
  // The next check is set a second ahead before the steps run, because a step that finds a
  // supplier in range replaces it with the longer or shorter tick.
  r.nextCheck = now + 1000;
  int state = PERS_RESUPPLY_NONE;
  vehVehicle* own = persGetVehicle();
  const vehType* type = persCurrentType();
  if (own && type && persGetLocalMLModel() && persIsCrewIncapacitated() == 0) {
    if (type->Type == VEH_TYPE_PERSON || type->Type == VEH_TYPE_GROUND) state = supplyVehicleStep(own, now);
    else state = facilityStep(own, type->Type, now);
  }
  // Only a change is announced, and the new state itself serves as the event number. A refill
  // sends its own event 10 besides.
  if (state != r.state) {
    uiGameEvent(state, nullptr);
    r.state = state;
  }
}

int persGetResupplyState() { return gResupply.state; }
