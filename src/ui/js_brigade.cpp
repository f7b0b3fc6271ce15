// The brigade script object: a copy of a brigade's detail (from a summary, a detail or the unit
// registry), its officers as two script arrays, and its command state from the client's
// brigade-control list.
#include <cstring>

#include "client/brigade.h"
#include "client/missionrecords.h"
#include "dorv/names.h"
#include "dorv/dorv.h"
#include "map/mapscriptobject.h"
#include "trn/trn.h"
#include "ui/js_client.h"
#include "ui/uiprivate.h"

using kaui::js::jsval;

using namespace uiprops;

namespace jsclient {
namespace {

kaui::js::Class kBrigadeClass = {"brigade"};
kaui::js::Class kHCUnitClass = {"hcunit"};

// A bounded text of a fixed character field.
std::string fieldText(const char* field, size_t size) {
    // strnlen stops at the field's size, so a field filled to its last byte with no terminator is
    // still read within its bounds.
    return std::string(field, strnlen(field, size));
}

// A unit of the registry as the scripts see it ("hcunit"). It keeps the unit's id and looks the
// unit up on every read: once the unit has left the registry every property reads undefined.
class jsHCUnit : public kaui::js::Object {
public:
    // The country is defined once here, not in GetProperty. An id that the registry doesn't know
    // at this moment gives an object without a country property.
    explicit jsHCUnit(uint16_t id) : kaui::js::Object(&kHCUnitClass, nullptr, kUnitProps), id_(id) {
        kaui::js::root_ptr<jsHCUnit> hold(this);
        if (const HCUnit* unit = HCUnit::FindById(id_))
            Define(this, "country", NewCountry(unit->country));
    }

    // The object stores an id and no HCUnit pointer, so a unit that leaves the registry between
    // two reads can't leave a dangling pointer behind.
    bool GetProperty(int id, jsval* vp) override {
        const HCUnit* unit = HCUnit::FindById(id_);
        if (!unit) {
            *vp = kaui::js::UndefinedValue();
            return true;
        }
        // The case numbers are the ids in kUnitProps and have to change together with that table.
        // 5 is in neither.
        switch (id) {
        case 0: *vp = kaui::js::NewUTF8String(fieldText(unit->name, sizeof unit->name).c_str()); break;
        case 1: *vp = kaui::js::IntValue(unit->id); break;
        case 2: {
            // The linked parent wins, and the parent id is searched only when the link is null.
            // The result wraps the parent's id in a new jsHCUnit, so a script climbs one level
            // with each read of "parent".
            const HCUnit* parent = unit->parent ? unit->parent : HCUnit::FindById(unit->parentId);
            *vp = parent ? (new jsHCUnit(parent->id))->Val() : kaui::js::UndefinedValue();
            break;
        }
        case 3: *vp = kaui::js::NewString(BranchName(unit->branch)); break;
        case 4: *vp = kaui::js::IntValue(unit->type); break;
        case 6: *vp = NameValue(unit->owner); break;
        case 7: *vp = NewRank(unit->country, unit->branch, unit->ownerRank)->Val(); break;
        case 8: {
            // FindStratObject gets the address of a local copy, so the registry's own home field
            // is never handed out.
            sdm_lookup_id home = unit->home;
            StratDB::StratObject* object = FindStratObject(&home);
            *vp = object ? (new jsStratObject(object, object->stratClass))->Val() : kaui::js::NullValue();
            break;
        }
        case 9: *vp = kaui::js::NewString(fieldText(unit->callsign, sizeof unit->callsign).c_str()); break;
        default: *vp = kaui::js::UndefinedValue(); break;
        }
        return true;
    }
    // Writes are accepted and dropped: true comes back and nothing is stored.
    bool SetProperty(int, jsval*) override { return true; }

private:
    static constexpr unsigned kRo = kaui::js::PROP_READONLY | kaui::js::PROP_PERMANENT;
    static constexpr kaui::js::PropertySpec kUnitProps[] = {
        {"name", 0, kRo},  {"id", 1, kRo},         {"parent", 2, kRo}, {"branch", 3, kRo},
        {"type", 4, kRo},  {"owner", 6, kRo},      {"ownerrank", 7, kRo}, {"home", 8, kRo},
        {"callsign", 9, kRo}, {nullptr, 0, 0},
    };
    uint16_t id_;
};

// These values tie the rows of kProps to the cases of jsBrigade::GetProperty. The table lists them
// in another order, which is harmless because the match is by value and not by position.
enum {
    kMotd, kName, kId, kDivision, kDivisionId, kMissions, kPopulationRank, kParent, kMotto, kNick,
    kOfficers, kHome, kOwner, kOwnerRank, kObjective, kMobileSpawns, kIsBrigade, kIsSquadBrigade,
    kCallsign, kOic, kOicRank, kCanVote, kCanTakeCharge, kActiveOic, kCommander, kCommanderRank
};

const kaui::js::PropertySpec kProps[] = {
    {"motd", kMotd, kFixed},
    {"name", kName, kFixed},
    {"id", kId, kFixed},
    {"division", kDivision, kFixed},
    {"divisionid", kDivisionId, kFixed},
    {"missions", kMissions, kFixed},
    {"populationrank", kPopulationRank, kFixed},
    {"parent", kParent, kFixed},
    {"motto", kMotto, kFixed},
    {"home", kHome, kFixed},
    {"objective", kObjective, kFixed},
    {"issquadbrigade", kIsSquadBrigade, kFixed},
    {"nick", kNick, kFixed},
    {"officers", kOfficers, kFixed},
    {"owner", kOwner, kFixed},
    {"ownerrank", kOwnerRank, kFixed},
    {"mobilespawns", kMobileSpawns, kFixed},
    {"isbrigade", kIsBrigade, kFixed},
    {"callsign", kCallsign, kFixed},
    {"oic", kOic, kFixed},
    {"oicrank", kOicRank, kFixed},
    {"canvote", kCanVote, kFixed},
    {"cantakecharge", kCanTakeCharge, kFixed},
    {"activeoic", kActiveOic, kFixed},
    {"commander", kCommander, kFixed},
    {"commanderrank", kCommanderRank, kFixed},
    {nullptr, 0, 0},
};

// Declared ahead of its definition because the jsBrigade constructor needs the table, while the
// natives in the table need the complete class.
extern const kaui::js::FunctionSpec kBrigadeFunctions[];


// Mixes a snapshot with live state. Most properties come from the copied detail, but parent, home,
// squad membership and the officer in charge are looked up again on each read. Country, branch and
// the two officer arrays are ordinary properties that Finish defines.
class jsBrigade : public kaui::js::Object {
public:
    jsBrigade() : kaui::js::Object(&kBrigadeClass, kBrigadeFunctions, kProps) {
        names_ = new kaui::js::Array();
        ranks_ = new kaui::js::Array();
    }

    // Call this after detail is filled, since country and branch are read from it here. A later
    // SetDetail refills the arrays but doesn't define country or branch again.
    void Finish() {
        Define(this, "officernames", names_.get());
        Define(this, "officerranks", ranks_.get());
        Define(this, "country", NewCountry(detail.country));
        // A branch without a name gets no property at all, so NewString is never given a null
        // name.
        if (BranchName(detail.branch)) Define(this, "branch", kaui::js::NewString(BranchName(detail.branch)));
    }

    // The arrays are emptied and refilled, not replaced, so the properties defined by Finish keep
    // pointing at the current lists. Without the clearing, a shorter list would leave old officers
    // at its end.
    void SetDetail(const BrigadeDetail& d) {
        detail = d;
        names_->Clear();
        ranks_->Clear();
        // The count is capped at the size of the officers table, so a larger count in the incoming
        // detail can't drive the loop past it.
        const int count = detail.officerCount < BrigadeDetail::kOfficersMax
                              ? detail.officerCount
                              : BrigadeDetail::kOfficersMax;
        // One index serves both arrays: element i of officerranks is the rank of the player at
        // element i of officernames.
        for (int i = 0; i < count; ++i) {
            names_->SetElement(NameValue(detail.officers[i].name), unsigned(i));
            ranks_->SetElement(NewRank(detail.country, detail.branch, detail.officers[i].rank),
                               unsigned(i));
        }
    }

    bool GetProperty(int id, jsval* vp) override {
        // The control entry is fetched on each read and not kept, so officer changes show up
        // without SetDetail. With no client it is null, and the command properties fall back to
        // their values for a vacant post.
        const BrigadeControlList* control =
            CurrentClient() ? CurrentClient()->FindBrigadeControlList(detail.id) : nullptr;
        // True only when control is non-null, which is why the cases below may read
        // control->officer after testing this flag alone.
        const bool hasOfficer = control && control->officer != 0;
        const HCUnit* unit = HCUnit::FindById(detail.id);
        // The registry's link comes first. If the unit is unknown or has no link, the parent id in
        // the copied detail is looked up instead.
        const HCUnit* parent = unit && unit->parent ? unit->parent : HCUnit::FindById(detail.parentId);
        switch (id) {
        case kMotd: *vp = kaui::js::NewString(fieldText(detail.motd, sizeof detail.motd).c_str()); break;
        case kName: *vp = kaui::js::NewUTF8String(fieldText(detail.name, sizeof detail.name).c_str()); break;
        case kId: *vp = kaui::js::IntValue(detail.id); break;
        // The temporary string lives until the whole statement ends, so its c_str() stays valid
        // during the call. A missing parent gives an empty string here, whereas "parent" gives
        // undefined.
        case kDivision:
            *vp = kaui::js::NewUTF8String(parent ? fieldText(parent->name, sizeof parent->name).c_str() : "");
            break;
        case kDivisionId: *vp = kaui::js::IntValue(detail.parentId); break;
        case kMissions: *vp = kaui::js::IntValue(detail.missions); break;
        case kParent: *vp = parent ? (new jsHCUnit(parent->id))->Val() : kaui::js::UndefinedValue(); break;
        case kHome: {
            // A read shows the home; it never moves the brigade between strategic objects.
            sdm_lookup_id home = unit ? unit->home : detail.home;
            StratDB::StratObject* object = FindStratObject(&home);
            *vp = object ? (new jsStratObject(object, object->stratClass))->Val() : kaui::js::NullValue();
            break;
        }
        // The brigade's own objective comes first. If it isn't found, the home serves as objective
        // when it carries the flag tested below; otherwise the result is null.
        case kObjective: {
            sdm_lookup_id objectiveId = detail.objective;
            StratDB::StratObject* objective = FindStratObject(&objectiveId);
            if (!objective) {
                sdm_lookup_id home = unit ? unit->home : detail.home;
                StratDB::StratObject* h = FindStratObject(&home);
                // Country 4 tests a different bit from the other countries. With stratFlags 0x20,
                // a home counts for country 4 (0x20 & 0x20 is non-zero) but not for country 1
                // (0x20 & 0x08 is 0).
                const uint32_t flag = detail.country != 4 ? 0x08u : 0x20u;
                if (h && (h->stratFlags & flag)) objective = h;
            }
            *vp = objective ? (new jsStratObject(objective, objective->stratClass))->Val() : kaui::js::NullValue();
            break;
        }
        case kIsSquadBrigade: {
            // The client and its class data are both tested before the squad is read, so a script
            // may ask this before either exists and gets false.
            const qx3::Client* client = CurrentClient();
            *vp = kaui::js::BoolValue(client && client->GetClassData() &&
                                      squadHasMemberInBrigade(client->GetClassData()->squad, detail.id, true));
            break;
        }
        case kPopulationRank: *vp = kaui::js::IntValue(detail.populationRank); break;
        case kMotto: *vp = kaui::js::NewString(fieldText(detail.motto, sizeof detail.motto).c_str()); break;
        case kNick:
            *vp = kaui::js::NewUTF8String(fieldText(detail.shortName, sizeof detail.shortName).c_str());
            break;
        // This is the count as received, not capped as in SetDetail, so take the length of
        // officernames when walking the arrays.
        case kOfficers: *vp = kaui::js::IntValue(detail.officerCount); break;
        case kOwner: *vp = NameValue(detail.owner); break;
        case kOwnerRank: *vp = NewRank(detail.country, detail.branch, detail.ownerRank)->Val(); break;
        case kMobileSpawns: *vp = kaui::js::IntValue(detail.mobileSpawns); break;
        case kIsBrigade: *vp = kaui::js::BoolValue(detail.type == 1); break;
        case kCallsign:
            *vp = kaui::js::NewString(fieldText(detail.callsign, sizeof detail.callsign).c_str());
            break;
        // A vacant post reads as an empty string. "commander" differs: there the brigade's owner
        // stands in.
        case kOic: *vp = hasOfficer ? NameValue(control->officer) : kaui::js::NewString(""); break;
        case kOicRank:
            // The control entry's 6-bit value is the officer's rank: the entry carries the
            // officer's name exactly when it is non-zero.
            *vp = NewRank(detail.country, detail.branch, hasOfficer ? control->value6 : 0)->Val();
            break;
        // These two flags need only a control entry, not an officer, so they can be true while
        // "activeoic" is false.
        case kCanVote: *vp = kaui::js::BoolValue(control && control->flag1); break;
        case kCanTakeCharge: *vp = kaui::js::BoolValue(control && control->flag2); break;
        case kActiveOic: *vp = kaui::js::BoolValue(hasOfficer); break;
        // Name and rank must switch on the same condition. With officer 0 both come from the
        // detail's owner, with an officer both come from the control entry, so one player's name
        // never appears with another's rank.
        case kCommander: *vp = NameValue(hasOfficer ? control->officer : detail.owner); break;
        case kCommanderRank:
            *vp = NewRank(detail.country, detail.branch, hasOfficer ? control->value6 : detail.ownerRank)->Val();
            break;
        // An unknown id leaves *vp as the caller passed it, unlike jsHCUnit, which sets undefined.
        default: break;
        }
        return true;
    }
    bool SetProperty(int, jsval*) override { return true; }

    BrigadeDetail detail;

private:
    kaui::js::root_ptr<kaui::js::Array> names_, ranks_;
};

// ---- brigade natives --------------------------------------------------------------------------

// The packed name of the player.
uint64_t selfName(qx3::Client* client) {
    return client ? client->GetClassData()->personas.handle : 0;
}

// What a native needs, gathered afresh for each call. control may be null; hasOfficer being true
// guarantees that it isn't.
struct BrigadeCall {
    jsBrigade* brigade;
    qx3::Client* client;
    const BrigadeControlList* control;
    bool hasOfficer;
    bool hc;
    int chat;
};

// Run this first in each native: the fields of c are set only when it returns true. It fails
// without a brigade as "this" or without a client, and the natives pass that false on.
bool brigadeCall(kaui::js::Args& a, BrigadeCall* c) {
    c->brigade = a.This<jsBrigade>();
    c->client = CurrentClient();
    if (!c->brigade || !c->client) return false;
    c->control = c->client->FindBrigadeControlList(c->brigade->detail.id);
    c->hasOfficer = c->control && c->control->officer != 0;
    c->hc = c->client->HasBrigadeControlAccess() != 0;
    c->chat = c->client->GetChatConnection();
    // The script's result starts as false, so a native that stops early with a plain return true
    // reports that it did nothing.
    a.SetResult(kaui::js::BoolValue(false));
    return true;
}

// The requests take a signed 16-bit id. Ids above 32767 turn negative but keep their bits: 40000
// goes out as -25536.
int16_t brigadeId(const BrigadeCall& c) { return int16_t(c.brigade->detail.id); }

// nominate(name): proposes the named player as the brigade's officer (high command only).
bool nNominate(kaui::js::Args& a) {
    BrigadeCall c;
    // The order matters: c.hc has no value until brigadeCall has succeeded. Lack of access or of
    // the argument fails the call itself instead of giving a false result.
    if (!brigadeCall(a, &c) || !c.hc || a.Count() < 1) return false;
    BrigadeControlRequest().sendNominate(c.chat, brigadeId(c), nameEncode(kaui::js::ToUTF8(a.Arg(0)).c_str()));
    a.SetResult(kaui::js::BoolValue(true));
    return true;
}

// volunteer(): offers the player as officer, or (high command) proposes replacing the officer.
bool nVolunteer(kaui::js::Args& a) {
    BrigadeCall c;
    if (!brigadeCall(a, &c)) return false;
    // A missing entry and an entry with officer 0 both count as vacant, so the player volunteers.
    // With an officer present, c.control is known to be non-null for the replace request.
    if (c.hasOfficer) {
        if (c.hc) BrigadeControlRequest().sendReplace(c.chat, brigadeId(c), c.control->officer);
    } else {
        BrigadeControlRequest().sendVolunteer(c.chat, brigadeId(c));
    }
    a.SetResult(kaui::js::BoolValue(true));
    return true;
}

// High command only. The result stays false when the brigade has no control entry or when the
// player is its officer; otherwise it is what sendReplace returns.
bool nReplace(kaui::js::Args& a) {
    BrigadeCall c;
    if (!brigadeCall(a, &c) || !c.hc) return false;
    if (!c.control || c.control->officer == selfName(c.client)) return true;
    a.SetResult(kaui::js::BoolValue(
        BrigadeControlRequest().sendReplace(c.chat, brigadeId(c), c.control->officer)));
    return true;
}

bool nRemove(kaui::js::Args& a) {
    BrigadeCall c;
    if (!brigadeCall(a, &c) || !c.hc) return false;
    if (!c.hasOfficer) return true;
    // Removing oneself goes out as a resignation, and removing another player as a removal that
    // names the officer. A vacant post has already returned with the result false.
    const bool sent = c.control->officer == selfName(c.client)
                          ? BrigadeControlRequest().sendResign(c.chat, brigadeId(c))
                          : BrigadeControlRequest().sendRemove(c.chat, brigadeId(c), c.control->officer);
    a.SetResult(kaui::js::BoolValue(sent));
    return true;
}

// Needs no high command access, but the brigade must be the one the client commands. For another
// brigade nothing is sent and the result is false.
bool nResign(kaui::js::Args& a) {
    BrigadeCall c;
    if (!brigadeCall(a, &c)) return false;
    if (c.client->GetCommandedBrigade() != c.brigade->detail.id) return true;
    a.SetResult(kaui::js::BoolValue(BrigadeControlRequest().sendResign(c.chat, brigadeId(c))));
    return true;
}

// move(origin, target): proposes moving the brigade between two strategic objects.
bool nMove(kaui::js::Args& a) {
    BrigadeCall c;
    if (!brigadeCall(a, &c) || a.Count() < 2) return false;
    // A commanded brigade of 0 means the player commands none, so without high command access
    // nothing is sent.
    if (!c.hc && c.client->GetCommandedBrigade() == 0) return true;
    jsStratObject* origin = kaui::js::Cast<jsStratObject>(a.Arg(0));
    jsStratObject* target = kaui::js::Cast<jsStratObject>(a.Arg(1));
    // An argument may be something other than a strategic object, or a wrapper whose object_ is
    // null. Both are tested because fullId is read through object_ below.
    if (!origin || !target || !origin->object_ || !target->object_) return true;
    a.SetResult(kaui::js::BoolValue(BrigadeControlRequest().sendMove(
        c.chat, brigadeId(c), origin->object_->fullId, target->object_->fullId)));
    return true;
}

const kaui::js::FunctionSpec kBrigadeFunctions[] = {
    {"nominate", nNominate, 1, 0}, {"volunteer", nVolunteer, 0, 0}, {"replace", nReplace, 0, 0},
    {"remove", nRemove, 0, 0},     {"resign", nResign, 0, 0},       {"move", nMove, 2, 0},
    {nullptr, nullptr, 0, 0},
};

// ---- brigade-control notices ------------------------------------------------------------------

kaui::js::Class kNoticeClass = {"brigadenotice"};
enum { kIsVetoable, kExpires, kExpired };
const kaui::js::PropertySpec kNoticeProps[] = {
    {"isvetoable", kIsVetoable, kFixed},
    {"expires", kExpires, kFixed},
    {"expired", kExpired, kFixed},
    {nullptr, 0, 0},
};
extern const kaui::js::FunctionSpec kNoticeFunctions[];

// Nearly everything is worked out once in the constructor. Only the three properties in
// kNoticeProps are answered at read time, from the notice copy and the current client or clock.
class jsBrigadeControlNotice : public kaui::js::Object {
public:
    jsBrigadeControlNotice(const BrigadeControlNotice& n, int index)
        : kaui::js::Object(&kNoticeClass, kNoticeFunctions, kNoticeProps), notice(n) {
        // Nothing else refers to the new object yet, and the definitions below create further
        // script objects, so it must be held until they are done.
        kaui::js::root_ptr<jsBrigadeControlNotice> hold(this);
        Define(this, "index", kaui::js::IntValue(index));
        Define(this, "notice", kaui::js::IntValue(n.kind));
        // value16a is passed on as an error only for kind 0; other kinds read 0.
        Define(this, "error", kaui::js::IntValue(n.kind == 0 ? n.value16a : 0));
        Define(this, "action", kaui::js::NumberValue(n.type));
        Define(this, "sponsor", NameValue(n.name2));
        Define(this, "officer", NameValue(n.name1));
        // An id that isn't in the registry still gives a brigade object here, one whose id is 0,
        // and not null.
        Define(this, "brigade", NewBrigadeById(n.brigade));
        Define(this, "country", NewCountry(n.value1));
        Define(this, "branch", kaui::js::IntValue(n.value2));
        // Types 8 to 11 inclusive, the same ones for which jsSendVeto passes on the notice's
        // target.
        Define(this, "istargetted", kaui::js::BoolValue(n.type >= 8 && n.type <= 11));
        Define(this, "window", kaui::js::IntValue(n.value16b));
        const std::unique_ptr<BrigadeControlDescriptor> d = makeBrigadeControlDescriptor(n);
        Define(this, "lockey", kaui::js::NewString(d->key.c_str()));
        for (int i = 0; i < 4; ++i) {
            // Builds the names "locarg1" (i = 0) to "locarg4" (i = 3); the closing 0 ends the
            // string.
            const char name[] = {'l', 'o', 'c', 'a', 'r', 'g', char('1' + i), 0};
            Define(this, name, kaui::js::NewWString(d->params[i].c_str()));
        }
        // Origin and target are defined only when their objects are found, so scripts must allow
        // for either being absent.
        if (StratDB::StratObject* o = FindStratObject(n.origin))
            Define(this, "origin", new jsStratObject(o, o->stratClass));
        if (StratDB::StratObject* t = FindStratObject(n.target))
            Define(this, "target", new jsStratObject(t, t->stratClass));
    }

    bool GetProperty(int id, jsval* vp) override {
        // Asked again on each read, so the answer follows the player's present command and access,
        // not those at the time the notice came in.
        if (id == kIsVetoable) *vp = kaui::js::BoolValue(jsNoticeVetoable(notice, CurrentClient()));
        // Milliseconds left: the clock difference is in seconds, value16b in milliseconds.
        // Received at 100, now 103, value16b 30000: (100 - 103) * 1000 + 30000 = 27000. Converting
        // to double before subtracting lets the difference go negative, and the result drops below
        // 0 once the time has passed.
        if (id == kExpires)
            *vp = kaui::js::NumberValue((double(notice.received) - double(dorvClockSeconds())) * 1000 +
                                        notice.value16b);
        if (id == kExpired) *vp = kaui::js::BoolValue(false);
        return true;
    }
    bool SetProperty(int, jsval*) override { return true; }

    BrigadeControlNotice notice;
};

// veto(): vetoes a vetoable proposal; true when the notice was one.
bool nVeto(kaui::js::Args& a) {
    jsBrigadeControlNotice* self = a.This<jsBrigadeControlNotice>();
    qx3::Client* client = CurrentClient();
    if (!self || !client) return false;
    // jsSendVeto repeats the vetoable test, so a notice that read as vetoable earlier can still
    // give false if the player's role has changed since.
    a.SetResult(kaui::js::BoolValue(jsSendVeto(self->notice, client)));
    return true;
}

const kaui::js::FunctionSpec kNoticeFunctions[] = {{"veto", nVeto, 0, 0}, {nullptr, nullptr, 0, 0}};

}  // namespace

kaui::js::Object* NewBrigadeNotice(const BrigadeControlNotice& notice, int index) {
    return new jsBrigadeControlNotice(notice, index);
}

// Fills only the summary part of the detail and adds no officers, so both arrays start empty.
// SetBrigadeDetail can fill them later on the same object.
kaui::js::Object* NewBrigade(const BrigadeSummary& summary) {
    jsBrigade* b = new jsBrigade();
    kaui::js::root_ptr<jsBrigade> hold(b);  // held while its children are made
    static_cast<BrigadeSummary&>(b->detail) = summary;
    b->Finish();
    return b;
}

kaui::js::Object* NewBrigade(const BrigadeDetail& detail) {
    jsBrigade* b = new jsBrigade();
    kaui::js::root_ptr<jsBrigade> hold(b);  // held while its children are made
    // SetDetail has to come before Finish, which reads country and branch from the detail.
    b->SetDetail(detail);
    b->Finish();
    return b;
}

// Copies just the registry unit's part of the detail. An unknown id doesn't give null but a
// brigade with id 0, so callers should test the id.
kaui::js::Object* NewBrigadeById(uint16_t id) {
    jsBrigade* b = new jsBrigade();
    kaui::js::root_ptr<jsBrigade> hold(b);  // held while its children are made
    if (const HCUnit* unit = HCUnit::FindById(id)) static_cast<HCUnit&>(b->detail) = *unit;
    else b->detail.id = 0;
    b->Finish();
    return b;
}

// Updates the object in place, so scripts that hold it see the new detail. Null or another kind of
// object is ignored.
void SetBrigadeDetail(kaui::js::Object* brigade, const BrigadeDetail& detail) {
    if (jsBrigade* b = dynamic_cast<jsBrigade*>(brigade)) b->SetDetail(detail);
}

// 0 stands both for a value that isn't a brigade and for a brigade made from an unknown id.
uint16_t BrigadeId(jsval v) {
    jsBrigade* b = kaui::js::Cast<jsBrigade>(v);
    return b ? b->detail.id : 0;
}

}  // namespace jsclient

bool jsNoticeVetoable(const BrigadeControlNotice& n, qx3::Client* client) {
    if (!client) return false;
    const bool hc = client->HasBrigadeControlAccess() != 0;
    const uint16_t commanded = client->GetCommandedBrigade();
    // value8 selects who may veto: 1 anyone with a client, 2 high command or a player commanding
    // some brigade, 3 high command, 4 the commander of the notice's own brigade. Other values
    // allow nobody.
    switch (n.value8) {
    case 1: return true;
    case 2: return hc || commanded != 0;
    case 3: return hc;
    // The test against 0 matters: a player without a command has 0, which would otherwise match a
    // notice whose brigade is 0.
    case 4: return commanded != 0 && commanded == n.brigade;
    default: return false;
    }
}

bool jsSendVeto(const BrigadeControlNotice& n, qx3::Client* client) {
    // Only notices of kind 1 can be vetoed, and the right to do so is checked here at the moment
    // of sending.
    if (n.kind != 1 || !jsNoticeVetoable(n, client)) return false;
    const int chat = client->GetChatConnection();
    switch (n.type) {
    case 2:
    case 7: BrigadeControlRequest().sendVeto(chat, int16_t(n.brigade), n.name1); return true;
    // The target goes before the origin here, the reverse of sendMove, which takes the origin
    // first.
    case 8: BrigadeControlRequest().sendVetoMove(chat, int16_t(n.brigade), n.target, n.origin); return true;
    case 9:
    case 10:
    case 11: BrigadeControlRequest().sendVetoObjective(chat, int16_t(n.brigade), n.target); return true;
    // Other types send nothing yet return true: the result says that the notice was vetoable, not
    // that a request went out.
    default: return true;
    }
}
