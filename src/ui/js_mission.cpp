// The mission script object: a copy of one mission record of the mission list or the player's
// current mission.
#include <algorithm>
#include <cstring>

#include "dorv/dorv.h"
#include "dorv/records.h"
#include "map/mapscriptobject.h"
#include "trn/trn.h"
#include "ui/js_client.h"
#include "ui/uiprivate.h"

using kaui::js::jsval;

using namespace uiprops;

namespace jsclient {
namespace {

kaui::js::Class kMissionClass = {"missionsummary"};

// Each number is the id GetProperty switches on, so a new row needs a case there as well; the null
// row ends the table.
const kaui::js::PropertySpec kMissionProps[] = {
    {"mobilespawn", 0, kFixed}, {"amleader", 1, kFixed},   {"timelaunch", 3, kFixed},
    {"poster", 5, kFixed},      {"spawndelay", 6, kFixed}, {"issquadmission", 7, kFixed},
    {"population", 8, kFixed},  {nullptr, 0, 0},
};

// Keeps its own copy of the record, so the source may change while a script still holds the
// object. GetProperty combines that copy with the client's present state at each read; writes are
// accepted and dropped.
class jsMission : public kaui::js::Object {
public:
    explicit jsMission(const MissionDetail& d)
        : kaui::js::Object(&kMissionClass, kNoFunctions, kMissionProps), detail(d) {}

    bool GetProperty(int id, jsval* vp) override {
        qx3::Client* client = CurrentClient();
        switch (id) {
        case 0: *vp = kaui::js::BoolValue(detail.mobileSpawn != 0); break;
        case 1: {
            // Leadership comes from the client's current mission, not from the copy: true needs
            // equal ids and the player leading. Without a client or class data the pointer stays
            // null and the answer is false.
            const MissionDetail* current =
                client && client->GetClassData() ? &client->GetClassData()->currentMission : nullptr;
            *vp = kaui::js::BoolValue(current && current->id == detail.id &&
                                      current->playerIsLeader != 0);
            break;
        }
        case 3: *vp = kaui::js::NumberValue(detail.launchTime); break;
        case 5: *vp = NameValue(detail.poster); break;
        case 6: {
            // The comparison comes before the unsigned subtraction: launch 1000 at clock 940 gives
            // 60, and at clock 1005 gives 0 instead of wrapping to a huge number.
            const uint32_t now = dorvClockSeconds();
            *vp = kaui::js::NumberValue(detail.launchTime > now ? detail.launchTime - now : 0);
            break;
        }
        case 7:  // another member of the player's squad is in this mission
            *vp = kaui::js::BoolValue(client && client->GetClassData() &&
                                      squadHasMemberInMission(client->GetClassData()->squad, detail.id, true));
            break;
        case 8: *vp = kaui::js::IntValue(detail.population); break;
        default: break;
        }
        return true;
    }
    bool SetProperty(int, jsval*) override { return true; }

    MissionDetail detail;
};

}  // namespace

// Hangs the values that stay as built on the object; jsMission answers the rest at read time.
// origin and target are left undefined when the lookup finds nothing, so scripts must expect them
// to be missing.
kaui::js::Object* NewMission(const MissionDetail& detail) {
    static const char* const kTypes[] = {"Point Attack", "Point Defense", "Area Attack",
                                         "Area Defense", "Recon",         "Resupply"};
    jsMission* m = new jsMission(detail);
    // Rooted while its children are made: a collection meanwhile must not take it.
    kaui::js::root_ptr<jsMission> hold(m);
    // A writable copy, so the two lookups can be given non-const addresses while the caller's
    // record stays untouched.
    MissionDetail ids = detail;
    if (StratDB::StratObject* origin = FindStratObject(&ids.origin))
        Define(m, "origin", new jsStratObject(origin, origin->stratClass));
    if (StratDB::StratObject* target = FindStratObject(&ids.target))
        Define(m, "target", new jsStratObject(target, target->stratClass));
    Define(m, "id", kaui::js::NumberValue(detail.id));
    Define(m, "typeid", kaui::js::NumberValue(detail.type));
    // kTypes has six names, so the test also guards the index: type 4 gives "Recon", while type 6
    // leaves "type" undefined and shows only through typeid.
    if (detail.type < 6) Define(m, "type", kaui::js::InternName(kTypes[detail.type]));
    Define(m, "subtype", kaui::js::IntValue(detail.subtype));
    Define(m, "current", kaui::js::BoolValue(detail.current != 0));
    // The briefing may fill its whole array without a terminator: strnlen stops at the array size,
    // and the std::string adds the terminator that c_str() passes on.
    Define(m, "description",
           kaui::js::NewString(std::string(detail.briefing, strnlen(detail.briefing, sizeof detail.briefing)).c_str()));
    return m;
}

// Gives null for a null pointer or an object of another class. The result points into the script
// object, so it is good only while that object is alive, and writes through it change what the
// live properties report.
MissionDetail* MissionRecord(kaui::js::Object* mission) {
    jsMission* m = dynamic_cast<jsMission*>(mission);
    return m ? &m->detail : nullptr;
}

}  // namespace jsclient

// ---- the mission room, invitations, instance and results ----------------------------------------

namespace jsclient {
namespace {

const kaui::js::FunctionSpec kNone[] = {{nullptr, nullptr, 0, 0}};
kaui::js::Class kRoomEntryClass = {"missionroomentry"};
kaui::js::Class kMemberClass = {"missionmember"};
kaui::js::Class kInviteClass = {"missioninvite"};
kaui::js::Class kInstanceClass = {"instance"};
kaui::js::Class kResultsClass = {"missionresults"};

// A plain object of a class whose constructor defines its values, kept rooted meanwhile.
class PlainObject : public kaui::js::Object {
public:
    explicit PlainObject(kaui::js::Class* cls) : kaui::js::Object(cls, kNone, nullptr) {}
    bool SetProperty(int, jsval*) override { return true; }
    void Int(const char* name, double v) { Define(this, name, kaui::js::NumberValue(v)); }
    void Flag(const char* name, bool v) { Define(this, name, kaui::js::BoolValue(v)); }
};

// Shared builder: makes the object, roots it, and runs fill before returning, so record may be a
// struct on the caller's stack. fill is a plain function pointer, which only a lambda without
// captures converts to; extra arguments therefore travel inside record, and fill must cast it back
// to the exact type passed. The hold ends on return.
kaui::js::Object* newPlain(kaui::js::Class* cls, void (*fill)(PlainObject*, const void*), const void* record) {
    PlainObject* o = new PlainObject(cls);
    kaui::js::root_ptr<PlainObject> hold(o);
    fill(o, record);
    return o;
}

const kaui::js::PropertySpec kInstanceProps[] = {
    {"category", 0, kFixed}, {"type", 1, kFixed}, {"handle", 2, kFixed},
    {"owner", 3, kFixed},    {"id", 4, kFixed},   {"result", 5, kFixed},
    {nullptr, 0, 0},
};

// The selected game instance, read live from the client's record; `owner` answers the handle
// word.
class jsInstance : public kaui::js::Object {
public:
    jsInstance() : kaui::js::Object(&kInstanceClass, kNone, kInstanceProps) {}
    bool GetProperty(int id, jsval* vp) override {
        qx3::Client* client = CurrentClient();
        if (!client) return true;
        // Fetched again at each read, so a change of the selected instance shows without a new
        // object. With no client the method has already returned and *vp is untouched, even for
        // result.
        const int32_t* w = client->GetClassData()->instance.words;
        switch (id) {
        case 0: *vp = kaui::js::IntValue(w[4]); break;
        case 1: *vp = kaui::js::IntValue(w[5]); break;
        case 2:
        case 3: *vp = kaui::js::IntValue(w[2]); break;
        case 4: *vp = kaui::js::IntValue(w[0]); break;
        case 5: *vp = kaui::js::IntValue(result); break;
        default: break;
        }
        return true;
    }
    bool SetProperty(int, jsval*) override { return true; }
    // The one value not taken from the client's record: 1 until SetInstanceResult stores another
    // code.
    int32_t result = 1;
};

}  // namespace

namespace {
// A mission room entry keeps its record: the crew natives find the member by its packed name.
class jsMissionRoomEntry : public PlainObject {
public:
    // country and branch serve only to build the rank and are not kept. weapon is left undefined
    // when NewVehtype finds no type.
    jsMissionRoomEntry(const RoomListEntry& e, int country, int branch) : PlainObject(&kRoomEntryClass), entry(e) {
        kaui::js::root_ptr<jsMissionRoomEntry> hold(this);
        Define(this, "rank", NewRank(country, branch, e.rank));
        if (kaui::js::Object* type = NewVehtype(e.weapon, nullptr, nullptr)) Define(this, "weapon", type);
        Define(this, "callsign", NameValue(e.callsign));
        // These are numbers, not booleans: a set bit keeps its own weight. Flags 20 gives
        // wantscrew 4 and spawned 16, with 0 for the other three.
        Int("missionleader", e.flags & 1);
        Int("commander", e.flags & 2);
        Int("wantscrew", e.flags & 4);
        Int("iscrew", e.flags & 8);
        Int("spawned", e.flags & 16);
        Int("serial", e.serial);
    }
    RoomListEntry entry;
};
}  // namespace

kaui::js::Object* NewMissionRoomEntry(const RoomListEntry& entry, int country, int branch) {
    return new jsMissionRoomEntry(entry, country, branch);
}

// The pointer leads into the entry object, so it must not outlive it; a failed cast gives null.
const RoomListEntry* RoomEntryRecord(kaui::js::jsval v) {
    jsMissionRoomEntry* e = kaui::js::Cast<jsMissionRoomEntry>(v);
    return e ? &e->entry : nullptr;
}

kaui::js::Object* NewMissionMember(const MissionMember& member, int country, int branch) {
    struct Args {
        const MissionMember* m;
        int country, branch;
    } args{&member, country, branch};
    return newPlain(&kMemberClass, [](PlainObject* o, const void* p) {
        const Args& a = *static_cast<const Args*>(p);
        Define(o, "rank", NewRank(a.country, a.branch, a.m->rank));
        Define(o, "position", new jsPosition(float(a.m->first), float(a.m->second), nullptr));
        Define(o, "callsign", NameValue(a.m->callsign));
        o->Flag("spawned", a.m->spawned());
        if (kaui::js::Object* type = NewVehtype(a.m->vehicle, nullptr, nullptr)) Define(o, "weapon", type);
    }, &args);
}

kaui::js::Object* NewActiveMission(const PersonaRef& active) {
    static kaui::js::Class kActiveClass = {"activemission"};
    return newPlain(&kActiveClass, [](PlainObject* o, const void* p) {
        const PersonaRef& r = *static_cast<const PersonaRef*>(p);
        o->Int("country", r.country);
        o->Int("branch", r.branch);
        o->Int("brigade", r.brigade);
        // The mission property is filled from the field called personaId.
        o->Int("mission", r.personaId);
    }, &active);
}

kaui::js::Object* NewMissionInvite(const MissionInvite& invite) {
    return newPlain(&kInviteClass, [](PlainObject* o, const void* p) {
        const MissionInvite& i = *static_cast<const MissionInvite*>(p);
        o->Flag("force", i.flag != 0);
        // One field feeds two properties: handle is the low 32 bits of id1 as a non-negative
        // number, callsign the text decoded from it.
        o->Int("handle", uint32_t(i.id1));
        Define(o, "callsign", NameValue(i.id1));
        Define(o, "squad", NameValue(i.id2));
        o->Int("country", i.small1);
        o->Int("branch", i.small2);
        o->Int("brigade", i.value16);
        o->Int("mission", i.value);
    }, &invite);
}

kaui::js::Object* NewInstance() { return new jsInstance(); }

void SetInstanceResult(kaui::js::Object* instance, int code) {
    if (jsInstance* i = dynamic_cast<jsInstance*>(instance)) i->result = code;
}

kaui::js::Object* NewMissionResults(const MissionResults& results, int country, int branch) {
    struct Args {
        const MissionResults* r;
        int country, branch;
    } args{&results, country, branch};
    return newPlain(&kResultsClass, [](PlainObject* o, const void* p) {
        const Args& a = *static_cast<const Args*>(p);
        const MissionResults& r = *a.r;
        // Entry i fills index i of the three arrays when its identity names a vehicle type;
        // entries without a type leave their index empty.
        kaui::js::Array* types = new kaui::js::Array();
        // Attached to the rooted results object before the next array is made, so a collection in
        // between cannot take it; the other two arrays follow the same order.
        Define(o, "typehit", types);
        kaui::js::Array* hits = new kaui::js::Array();
        Define(o, "numhit", hits);
        kaui::js::Array* kills = new kaui::js::Array();
        Define(o, "numkilled", kills);
        // Caps the loop at kEntriesMax, whatever count the record carries.
        const unsigned count = std::min<unsigned>(r.count, MissionResults::kEntriesMax);
        for (unsigned i = 0; i < count; ++i) {
            kaui::js::Object* type = NewVehtype(r.typeHit[i], nullptr, nullptr);
            // Skipping without moving the later entries keeps the arrays parallel: if entry 1 of 3
            // has no type, only indices 0 and 2 are filled.
            if (!type) continue;
            types->SetElement(type, i);
            hits->SetElement(kaui::js::IntValue(r.numHit[i]), i);
            kills->SetElement(kaui::js::IntValue(r.numKilled[i]), i);
        }
        if (StratDB::StratObject* rtb = FindStratObject(r.rtbFacility))
            Define(o, "rtbfac", new jsStratObject(rtb, rtb->stratClass));
        // With nothing held, this makes a new object, or gives null when the serial is 0, and then
        // the property is left out.
        if (kaui::js::Object* reserved = HeldWeaponSerial(nullptr, r.spawn))
            Define(o, "reservedweapon", reserved);
        // value is a uint32_t and brace initialisation refuses narrowing, so a signed or wider
        // field needs an explicit cast before it can join this table.
        const struct {
            const char* name;
            uint32_t value;
        } ints[] = {
            {"elapsedtime", r.elapsedTime},        {"rtbcode", r.rtbCode},
            {"numkills", r.kills},                 {"rank", r.rank},
            {"missionsuccess", r.missionSuccess},  {"missionid", r.missionId},
            {"numcapevents", r.captureEvents},     {"numcapassists", r.captureAssists},
            {"mobilespawnees", r.mobileSpawnees},  {"aishit", r.aisHit},
            {"bridgeshit", r.bridgesHit},          {"bridgesrepaired", r.bridgesRepaired},
            {"factorieshit", r.factoriesHit},      {"firebaseshit", r.firebasesHit},
            {"pointsscored", r.pointsScored},      {"pointsaccumulated", r.pointsAccumulated},
            {"pointsnextrank", r.pointsNextRank},  {"resupplies", r.resupplies},
            {"scoredresupplies", r.scoredResupplies}, {"guardingkills", r.guardingKills},
            {"capperkills", r.capperKills},        {"guardingpoints", r.guardingPoints},
            {"umskills", 0u},  // the record carries no such count
        };
        for (const auto& i : ints) o->Int(i.name, i.value);
        o->Flag("promoted", r.promoted != 0);
        o->Flag("missioninvalid", r.missionInvalid != 0);
        Define(o, "handle", NameValue(r.handle));
        // A nextRank of 0 gives script null instead of a rank object; Val() is needed so that both
        // arms are a jsval.
        Define(o, "nextrank", r.nextRank ? NewRank(a.country, a.branch, r.nextRank)->Val() : kaui::js::NullValue());
        Define(o, "killedby", r.killedBy ? NameValue(r.killedBy) : kaui::js::NewString("-"));
    }, &args);
}

}  // namespace jsclient
