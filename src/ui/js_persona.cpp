// Persona, country and rank script objects, and the helpers the client's script objects share.
#include <cstring>

#include "base/base.h"
#include "dorv/names.h"
#include "ui/playerservice.h"
#include "client/comm.h"
#include "map/mapscriptobject.h"
#include "trn/trn.h"
#include "ui/js_client.h"
#include "ui/js_vehtype.h"
#include "ui/uiprivate.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

using kaui::js::jsval;

using namespace uiprops;

namespace jsclient {

// Gives null outside 0 to 3, so callers test before making a string of it; 2 gives "airforce".
const char* BranchName(int branch) {
    static const char* const kNames[] = {"none", "army", "airforce", "navy"};
    return branch >= 0 && branch <= 3 ? kNames[branch] : nullptr;
}

jsval NameValue(uint64_t code) { return kaui::js::NewWString(nameToWide(code)); }

void Define(kaui::js::Object* o, const char* name, jsval v) { o->DefineProperty(name, v, kFixed); }
void Define(kaui::js::Object* o, const char* name, kaui::js::Object* child) {
    o->DefineProperty(name, child, kFixed);
}

namespace {


struct CountryRow {
    const char* name;
    const char* adjective;
    const char* code;
    int side;
};
// A country number is the row index, so the order is fixed and the count must match the bound of
// 10 in NewCountry. Number 4 gives Germany, code DE, side 2.
const CountryRow kCountries[10] = {
    {"None", "None", "NONE", 0},          {"Britain", "British", "UK", 1},
    {"USA", "American", "US", 1},         {"France", "French", "FR", 1},
    {"Germany", "German", "DE", 2},       {"Italy", "Italian", "IT", 2},
    {"Japan", "Japanese", "JP", 2},       {"Commonwealth", "Commonwealth", "CW", 1},
    {"China", "Chinese", "CN", 1},        {"Russia", "Russian", "RU", 1},
};

kaui::js::Class kCountryClass = {"country"};
kaui::js::Class kRankClass = {"rank"};
kaui::js::Class kPersonaClass = {"personasummary"};

// Holds only the numbers; the name is asked of the player service at each read, for this country
// and branch. Level 0, which NewRank uses when there is no rank record to fall back on, leaves the
// name unanswered.
class jsRank : public kaui::js::Object {
public:
    jsRank(int country, int branch, int level, const kaui::js::PropertySpec* ps)
        : kaui::js::Object(&kRankClass, kNoFunctions, ps),
          country_(country), branch_(branch), level_(level) {}
    bool GetProperty(int id, jsval* vp) override {
        if (id == 0 && level_ > 0) *vp = kaui::js::NewWString(playerService().rankName(level_, country_, branch_));
        return true;
    }
    bool SetProperty(int, jsval*) override { return true; }

private:
    int country_, branch_, level_;
};

// A copy of the persona record plus the moment it was copied. Lock and last-use times would go
// stale in a copy, so each read of them passes the time since then to the record's lockedAfter or
// lastUsedAfter.
class jsPersonaSummary : public kaui::js::Object {
public:
    jsPersonaSummary(const PersonaSummary& s, const kaui::js::PropertySpec* ps)
        : kaui::js::Object(&kPersonaClass, kNoFunctions, ps), record(s),
          copied(sysGetMilliseconds()) {}
    bool GetProperty(int id, jsval* vp) override {
        // Whole seconds, rounded down: 12,900 ms after the copy counts as 12.
        const uint32_t elapsed = (sysGetMilliseconds() - copied) / 1000;
        switch (id) {
        case 0:
            if (BranchName(record.branch)) *vp = kaui::js::NewString(BranchName(record.branch));
            break;
        case 1: *vp = kaui::js::IntValue(record.rankPercent); break;
        case 2: *vp = kaui::js::NumberValue(record.lockedAfter(elapsed)); break;
        case 3: *vp = kaui::js::NumberValue(record.lastUsedAfter(elapsed)); break;
        case 4:
            if (record.branch <= 3) *vp = kaui::js::IntValue(record.branch);
            break;
        case 5: *vp = kaui::js::NewString(record.availability()); break;
        default: break;
        }
        return true;
    }
    bool SetProperty(int, jsval*) override { return true; }

    PersonaSummary record;
    uint32_t copied;
};

}  // namespace

// A number outside 0 to 9 still gives a country object, only without properties, so callers need
// no null test but scripts may find name or side undefined.
kaui::js::Object* NewCountry(int country) {
    kaui::js::Object* o = new kaui::js::Object(&kCountryClass, kNoFunctions, nullptr);
    kaui::js::root_ptr<kaui::js::Object> hold(o);  // held while its values are made
    if (country >= 0 && country < 10) {
        const CountryRow& row = kCountries[country];
        Define(o, "name", kaui::js::NewString(row.name));
        Define(o, "adjective", kaui::js::NewString(row.adjective));
        Define(o, "id", kaui::js::IntValue(country));
        Define(o, "code", kaui::js::NewString(row.code));
        Define(o, "side", kaui::js::IntValue(row.side));
    }
    return o;
}

kaui::js::Object* NewRank(int country, int branch, int rank) {
    static const kaui::js::PropertySpec kProps[] = {
        {"name", 0, kaui::js::PROP_PERMANENT | kaui::js::PROP_ENUMERATE},
        {nullptr, 0, 0},
    };
    // Rank records are numbered by level; a number without a record counts as the first rank.
    const int level = playerService().hasRank(rank) ? rank : (playerService().hasRank(1) ? 1 : 0);
    // From here on level replaces rank: if rank 40 has no record, the object reports level 1 and
    // the name of rank 1, and if rank 1 has none either, level 0 and no name.
    jsRank* o = new jsRank(country, branch, level, kProps);
    Define(o, "level", kaui::js::IntValue(level));
    return o;
}

// Splits the persona in two: brigade, country, rank and id are built here once, while the
// properties in kProps are worked out by jsPersonaSummary when read.
kaui::js::Object* NewPersonaSummary(const PersonaSummary& summary) {
    static const kaui::js::PropertySpec kProps[] = {
        {"branch", 0, kFixed},    {"rankpercent", 1, kFixed},  {"lockedthru", 2, kFixed},
        {"lastused", 3, kFixed},  {"branchid", 4, kFixed},     {"availability", 5, kFixed},
        {nullptr, 0, 0},
    };
    jsPersonaSummary* o = new jsPersonaSummary(summary, kProps);
    kaui::js::root_ptr<jsPersonaSummary> hold(o);
    Define(o, "brigade", NewBrigadeById(summary.brigade));
    Define(o, "country", NewCountry(summary.country));
    Define(o, "rank", NewRank(summary.country, summary.branch, summary.rank));
    Define(o, "id", kaui::js::NumberValue(summary.personaId));
    return o;
}

// The record lives inside the script object and goes with it. Its times are those at the copy,
// without the elapsed correction that reads through the properties get.
const PersonaSummary* PersonaRecord(jsval v) {
    jsPersonaSummary* p = kaui::js::Cast<jsPersonaSummary>(v);
    return p ? &p->record : nullptr;
}

}  // namespace jsclient

// ---- reserved weapon ----------------------------------------------------------------------------

namespace jsclient {
namespace {

kaui::js::Class kWeaponSerialClass = {"weaponserial"};
const kaui::js::FunctionSpec kNoNatives[] = {{nullptr, nullptr, 0, 0}};

// A reserved weapon: its vehicle type (when one has its identity), the strategic object it waits
// at and its serial number.
class jsWeaponSerial : public kaui::js::Object {
public:
    // The reference is copied first, then type and location are looked up from it; either is left
    // undefined when its lookup finds nothing, while serial is defined every time.
    explicit jsWeaponSerial(const SpawnRef& r) : kaui::js::Object(&kWeaponSerialClass, kNoNatives, nullptr), record(r) {
        kaui::js::root_ptr<jsWeaponSerial> hold(this);
        if (kaui::js::Object* type = NewVehtype(record.spec, nullptr, nullptr)) Define(this, "type", type);
        if (StratDB::StratObject* at = FindStratObject(record.key))
            Define(this, "location", new jsStratObject(at, at->stratClass));
        Define(this, "serial", kaui::js::NumberValue(record.serial));
    }
    bool SetProperty(int, jsval*) override { return true; }
    SpawnRef record;
};

}  // namespace

// All three parts must agree; key and spec are compared byte for byte, so two values that differ
// in any byte count as different weapons.
bool SameWeaponSerial(const SpawnRef& a, const SpawnRef& b) {
    return std::memcmp(&a.key, &b.key, sizeof a.key) == 0 && a.serial == b.serial &&
           std::memcmp(&a.spec, &b.spec, sizeof a.spec) == 0;
}

// Reuses the held object while the reservation is unchanged, so a script keeps the same object
// across calls. Otherwise a new one is made, or null returned for serial 0. A held pointer that is
// null or of another class counts as no match.
kaui::js::Object* HeldWeaponSerial(kaui::js::Object* held, const SpawnRef& current) {
    jsWeaponSerial* w = dynamic_cast<jsWeaponSerial*>(held);
    if (w && SameWeaponSerial(w->record, current)) return w;
    return current.serial != 0 ? new jsWeaponSerial(current) : nullptr;
}

}  // namespace jsclient

// ---- spawn list counters and vehicle types ------------------------------------------------------

namespace {

// The vehicle database's types: a "vehtype" object of the type whose identity matches, with its
// availability counter when a spawn list carries one.
kaui::js::Object* databaseVehtype(const WEAPON_SPEC& spec, const WeaponCounter* counter, int* typeNumber) {
    vehType* type = vehTypeGetBySpec(spec);
    if (!type) return nullptr;
    auto* o = new jsVehtype(type);
    kaui::js::root_ptr<jsVehtype> hold(o);
    *typeNumber = type->VehicleTypeNum;
    if (counter) jsclient::Define(o, "counter", jsclient::NewWeaponCounter(*counter, type->VehicleTypeNum, 0));
    return o;
}

bool databaseVehtypeSpec(kaui::js::jsval v, WEAPON_SPEC* spec) {
    vehType* type = jsVehtypeType(v);
    if (type) *spec = type->WeaponSpec;
    return type != nullptr;
}

const JsVehtypeHooks kDatabaseVehtypes = {.forSpec = databaseVehtype, .specOf = databaseVehtypeSpec};
JsVehtypeHooks gVehtypeHooks = kDatabaseVehtypes;
kaui::js::Class kCounterClass = {"weaponcounter"};
const kaui::js::FunctionSpec kNoCounterNatives[] = {{nullptr, nullptr, 0, 0}};

}  // namespace

// The struct is copied, so the caller's need not stay alive, though the functions in it must. Null
// puts the database's own pair back. A table with a null forSpec or specOf makes NewVehtype give
// null or VehtypeSpec give false.
void jsClientSetVehtypeHooks(const JsVehtypeHooks* hooks) {
    gVehtypeHooks = hooks ? *hooks : kDatabaseVehtypes;
}

namespace jsclient {

kaui::js::Object* NewWeaponCounter(const WeaponCounter& counter, int typeNumber, int minimumRank) {
    static const char* const kStatus[] = {"spawnable", "notdeployed", "notpresent", "notpermitted"};
    kaui::js::Object* o = new kaui::js::Object(&kCounterClass, kNoCounterNatives, nullptr);
    kaui::js::root_ptr<kaui::js::Object> hold(o);  // held while its values are made
    Define(o, "capacity", kaui::js::IntValue(counter.capacity));
    Define(o, "current", kaui::js::IntValue(counter.current));
    Define(o, "minimumrank", kaui::js::IntValue(minimumRank));
    Define(o, "index", kaui::js::IntValue(typeNumber));
    // A status of 4 or more is outside kStatus and shows as "invalid"; status 1 gives
    // "notdeployed".
    Define(o, "spawnable", kaui::js::NewString(counter.status < 4 ? kStatus[counter.status] : "invalid"));
    return o;
}

// Entry to the vehicle type lookup: a spec that is blank byte for byte gives null without asking
// the hook. Callers must be ready for null and may themselves pass null for typeNumber.
kaui::js::Object* NewVehtype(const WEAPON_SPEC& spec, const WeaponCounter* counter, int* typeNumber) {
    static const WEAPON_SPEC kNone{};
    if (!gVehtypeHooks.forSpec || std::memcmp(&spec, &kNone, sizeof spec) == 0) return nullptr;
    // A local the hook can write to without a null test, as databaseVehtype does; it reaches the
    // caller only when an object was made and a place for it was given.
    int number = 0;
    kaui::js::Object* o = gVehtypeHooks.forSpec(spec, counter, &number);
    if (o && typeNumber) *typeNumber = number;
    return o;
}

bool VehtypeSpec(kaui::js::jsval v, WEAPON_SPEC* spec) {
    return gVehtypeHooks.specOf && spec && gVehtypeHooks.specOf(v, spec);
}

}  // namespace jsclient
