// The client script object "client": the player's server-side state read from the game client's
// data (personas, brigades, missions, squad, spawn list, command state) and the natives through
// which the interface asks the servers for things. Every text from the network reaches the
// scripts as a string value; none is pasted into script source.
#include <algorithm>
#include <cstring>
#include <map>
#include <cmath>
#include <string>

#include "app/core/lessonsink.h"
#include "app/core/display.h"
#include "app/core/sys.h"
#include "base/base.h"
#include "dorv/names.h"
#include "client/GameClient.h"
#include "client/instanceservice.h"
#include "client/mapservice.h"
#include "client/netmsg.h"
#include "rn/rn.h"
#include "ui/playerservice.h"
#include "map/mapscriptobject.h"
#include "client/missionrecords.h"
#include "dorv/dorv.h"
#include "dorv/records.h"
#include "ui/chatviews.h"
#include "ui/chat.h"
#include "ui/dot.h"
#include "ui/js_client.h"
#include "ui/js_game.h"
#include "ui/ui.h"
#include "ui/uimap.h"
#include "veh/vehspawn.h"

using kaui::js::Args;
using kaui::js::jsval;

// ---- waits and the current client -------------------------------------------------------------

namespace jsclient {
namespace {

// Upper bound in seconds on each wait in WaitForReply. A negative value means no bound; 0 still
// lets a wait pump the network once before it gives up.
int gWaitCap = -1;
// Drawn between two pumps of a wait; null selects drawFrame.
void (*gWaitFrame)() = nullptr;
// Client put in place of the game's own one. It is not owned here, and setting it back to null
// makes CurrentClient fall back to GameClient::Instance().
qx3::Client* gClient = nullptr;

// Keeps the picture going while WaitForReply blocks the script that called it. Without a frame
// here the interface would stand still for as long as the server takes to answer.
void drawFrame() {
    uiDraw();
    sysFlushBuffer();
}

// Whether a connection can still bring an answer (open or being opened).
bool connectionOpen(int connection) {
    DorvConnectionInfo info{};
    // An id of 0 or below counts as no connection and is turned away before the query, so a wait
    // on a connection that was never opened ends after its first pump instead of running to its
    // time limit.
    if (connection <= 0 || dorvGetConnectionInfo(connection, &info) < 0) return false;
    return info.state < 3;
}

}  // namespace

qx3::Client* CurrentClient() { return gClient ? gClient : GameClient::Instance(); }
void SetCurrentClient(qx3::Client* client) { gClient = client; }

void SetWaitCap(int seconds) { gWaitCap = seconds; }
void SetWaitFrame(void (*frame)()) { gWaitFrame = frame; }

// Blocks until the reply slot holds something other than 1, the pending mark, and returns that
// value. Bad arguments, a connection that has gone and a timeout give -1. Callers test for a
// result below 0, so a receiver that writes a negative value is treated just like no answer.
// Message handlers run inside this call, so callers must expect client data and script objects to
// have changed when it returns.
int WaitForReply(qx3::Client* client, int slot, int seconds, int connection) {
    if (!client || slot < 0 || slot >= qx3::kReplySlotCount) return -1;
    // The cap can only shorten a wait: with a cap of 2 a wait of 10 seconds becomes 2, while one
    // of 1 second stays at 1.
    if (gWaitCap >= 0 && seconds > gWaitCap) seconds = gWaitCap;
    // Pending until a receiver writes the slot.
    if (client->GetReplySlot(slot) != 1) client->MarkReplyPending(slot);
    const uint32_t start = sysGetMilliseconds();
    for (;;) {
        // Pumping comes before the checks so that an answer which has already arrived is taken
        // even when the connection has closed since or the time is up. The order below matters for
        // the same reason: first the slot, then the connection, then the clock.
        clientPump(0);
        const int value = client->GetReplySlot(slot);
        if (value != 1) return value;
        // A request whose connection has gone gets no answer.
        if (!connectionOpen(connection)) return -1;
        // The unsigned subtraction stays right when the millisecond counter wraps: a start of
        // 0xFFFFFF00 and a present value of 0x00000100 give 512 ms.
        if (int32_t(sysGetMilliseconds() - start) >= seconds * 1000) return -1;
        (gWaitFrame ? gWaitFrame : drawFrame)();
    }
}

}  // namespace jsclient

// ---- the client object --------------------------------------------------------------------------

namespace {

kaui::js::Class kClientClass = {"client"};

// Ids that tie the rows of kProps to the cases of GetProperty. Counting from 0, kHaveRecruiters is
// 41; number 42 is left out, and kMissionInvite, kNextSupply and kInstance are 43, 44 and 45.
enum {
    kCountry, kBranch, kHandle, kMissions, kSpawnableVehicles, kWeaponCounter, kPersonas,
    kBrigades, kBrigade, kChatChannelList, kMissionRoomList, kPersonaListTime, kReservedWeapon,
    kSideLocked, kCurrentMission, kMissionResults, kDespawnTimer, kCanPostMission, kPersona,
    kMissionListUpdate, kLastSpawnListStatus, kLastSpawnListSource, kActiveMission,
    kLastSpawnListState, kSquad, kSquadInvite, kCurrentOrders, kIsVestrum, kSideBalance,
    kSideDelay, kPoll, kSpawnDelay, kIsMobileSpawn, kCanSto, kBrigadeNotices, kIsHc, kIsOic,
    kOicOf, kHaveNotices, kRecruiter, kRecruiters, kHaveRecruiters, kMissionInvite = 43,
    kNextSupply, kInstance
};

// Rows are tied to GetProperty by their id, not by their position, so their order may differ from
// the enum's. A new property needs an id, a row here and a case in GetProperty; without the case a
// read leaves the value as it came in. The row with the null name ends the table.
const kaui::js::PropertySpec kProps[] = {
    {"country", kCountry, jsclient::kFixed},
    {"branch", kBranch, jsclient::kFixed},
    {"handle", kHandle, jsclient::kFixed},
    {"missions", kMissions, jsclient::kFixed},
    {"spawnablevehicles", kSpawnableVehicles, jsclient::kFixed},
    {"weaponcounter", kWeaponCounter, jsclient::kFixed},
    {"personas", kPersonas, jsclient::kFixed},
    {"brigades", kBrigades, jsclient::kFixed},
    {"brigade", kBrigade, jsclient::kFixed},
    {"chatchannels", kChatChannelList, jsclient::kFixed},
    {"personalisttime", kPersonaListTime, jsclient::kFixed},
    {"sidelocked", kSideLocked, jsclient::kFixed},
    {"currentmission", kCurrentMission, jsclient::kFixed},
    {"despawntimer", kDespawnTimer, jsclient::kFixed},
    {"canpostmission", kCanPostMission, jsclient::kFixed},
    {"persona", kPersona, jsclient::kFixed},
    {"missionlistupdate", kMissionListUpdate, jsclient::kFixed},
    {"lastspawnliststatus", kLastSpawnListStatus, jsclient::kFixed},
    {"lastspawnliststate", kLastSpawnListState, jsclient::kFixed},
    {"squad", kSquad, jsclient::kFixed},
    {"currentorders", kCurrentOrders, jsclient::kFixed},
    {"sidebalance", kSideBalance, jsclient::kFixed},
    {"sidedelay", kSideDelay, jsclient::kFixed},
    {"spawndelay", kSpawnDelay, jsclient::kFixed},
    {"ishc", kIsHc, jsclient::kFixed},
    {"isoic", kIsOic, jsclient::kFixed},
    {"oicof", kOicOf, jsclient::kFixed},
    {"recruiter", kRecruiter, jsclient::kFixed},
    {"recruiters", kRecruiters, jsclient::kFixed},
    {"haverecruiters", kHaveRecruiters, jsclient::kFixed},
    {"nextsupply", kNextSupply, jsclient::kFixed},
    {"brigadenotices", kBrigadeNotices, jsclient::kFixed},
    {"missionroomlist", kMissionRoomList, jsclient::kFixed},
    {"missionresults", kMissionResults, jsclient::kFixed},
    {"missioninvite", kMissionInvite, jsclient::kFixed},
    {"instance", kInstance, jsclient::kFixed},
    {"reservedweapon", kReservedWeapon, jsclient::kFixed},
    {"poll", kPoll, jsclient::kFixed},
    {"lastspawnlistsource", kLastSpawnListSource, jsclient::kFixed},
    {"ismobilespawn", kIsMobileSpawn, jsclient::kFixed},
    {"cansto", kCanSto, jsclient::kFixed},
    {"squadinvite", kSquadInvite, jsclient::kFixed},
    {"havenotices", kHaveNotices, jsclient::kFixed},
    {"activemission", kActiveMission, jsclient::kFixed},
    {"isvestrum", kIsVestrum, jsclient::kFixed},
    {nullptr, 0, 0},
};

// Script word for the status of the last weapon list. The code is the index into the table, so 5
// gives "supplyotw" and 6 gives "normal"; the order of the words must not change.
const char* spawnListStatusText(int code) {
    static const char* const kTexts[] = {
        "invalid",  "cut",         "cutbyfb",      "cutnolinks",   "cutbymate",  "supplyotw",
        "normal",   "nmeowns",     "nmeownscp",    "nmecontrols",  "closed",     "notlinked",
        "empty",    "notspawnable", "supplyclosed", "wrongsupply", "wrongowner"};
    // The bound 16 is the index of the last word and has to move with the table. A code outside it
    // reads the same as code 0.
    return code >= 0 && code <= 16 ? kTexts[code] : "invalid";
}

// Folds the status codes into four groups for the scripts: 0 and below give -1, 1 to 5 give 2, 6
// ("normal") gives 1 and higher codes give 0. The limits follow the order of the words in
// spawnListStatusText, so both functions must be changed together.
int spawnListState(int code) {
    if (code <= 0) return -1;
    if (code <= 5) return 2;
    if (code == 6) return 1;
    return 0;
}

// The client object a native was called on. Natives that use it test it for null and return false,
// so calling one on some other object fails instead of touching a wrong type.
jsClient* thisClient(Args& a) { return a.This<jsClient>(); }

// Declared ahead because the constructor below needs the table, while its definition has to come
// after the natives it lists.
extern const kaui::js::FunctionSpec kFunctions[];

}  // namespace

// Everything the client object keeps alive for the scripts. The root pointers hold objects that no
// script may refer to at the moment, so a property can hand out the same object on later reads.
// The destructor of jsClient deletes the whole set.
struct jsClient::Held {
    // These arrays are made once in the constructor and then cleared and refilled in place. A
    // script that keeps one sees its contents change at the next refill.
    kaui::js::root_ptr<kaui::js::Array> missions, spawnable, counters, personas, brigades,
        channels, recruiters, notices, room;
    // Of these, brigade and instance are filled in the constructor. The others stay empty until a
    // read or a native first makes them, so code that uses them has to test for null.
    kaui::js::root_ptr<kaui::js::Object> brigade, currentMission, persona, squad, oicOf, recruiter,
        results, invite, instance, poll, squadInvite, weaponSerial;
    // Messages of the day by id, kept for the client object's life.
    std::map<uint32_t, kaui::js::root_ptr<kaui::js::Object>> motds;
    // Arrival time of the mission results that the results object was built from. It starts at 0,
    // so missionresults reads as null until the client reports a different time.
    int resultsStamp = 0;
    // Status code of the last weapon list. Until a list arrives it is 0, which reads as "invalid"
    // with state -1.
    int spawnListStatus = 0;
    int nextSupply = 0;
    // Number of brigade notices at the last read of havenotices that answered true. It is a count,
    // not an id.
    int noticesSeen = 0;
    // Nesting depth of waits for the server inside reads and natives of this object.
    int waiting = 0;
};

namespace {

// Rebuilds the personas array from the client data and holds the one of the player's country and
// branch (a later match replaces an earlier one).
void rebuildPersonas(jsClient* c) {
    // Called on each read of personas and after a persona or brigade was selected, as the client
    // data may have changed by then. The held persona is replaced only by a match, so when no
    // entry fits the player's country and branch the one held before stays.
    jsClient::Held& h = c->held();
    const qx3::Client::classdata* data = c->GetClient()->GetClassData();
    h.personas->Clear();
    // The count comes with the list, so it is limited to the size of the fixed array before it is
    // used as an index bound.
    const uint32_t count = std::min<uint32_t>(data->personas.count, kMaxPersonas);
    for (uint32_t i = 0; i < count; ++i) {
        const PersonaSummary& p = data->personas.personas[i];
        // One object serves both places: the element of the personas array and, on a match, the
        // value of the persona property. With matches at index 1 and index 4 the property ends up
        // with the object at index 4.
        kaui::js::Object* o = jsclient::NewPersonaSummary(p);
        h.personas->SetElement(o, i);
        if (int32_t(p.country) == data->playerStatus.country &&
            int32_t(p.branch) == data->playerStatus.branch)
            h.persona = o;
    }
}

// Runs a wait of the client object with the object held: a script run by a message handler
// inside the wait cannot free it, and what the read builds is built from the client's data after
// the wait, never from values taken before it.
int heldWait(jsClient* c, int slot, int seconds, int connection) {
    // The hold has to last to the end of the function, since the depth counter inside the object
    // is still written after the wait returns.
    kaui::js::root_ptr<jsClient> hold(c);
    ++c->held().waiting;
    const int r = jsclient::WaitForReply(c->GetClient(), slot, seconds, connection);
    --c->held().waiting;
    return r;
}

}  // namespace

// Sets up the arrays and the objects that exist for the whole life of the client object. The
// client pointer is only borrowed, so the client has to outlive this object.
jsClient::jsClient(qx3::Client* client)
    : kaui::js::Object(&kClientClass, kFunctions, kProps), client_(client), held_(new Held) {
    // Nothing else refers to the new object yet, so it holds itself while the script objects below
    // are made.
    kaui::js::root_ptr<jsClient> hold(this);
    Held& h = *held_;
    h.missions = new kaui::js::Array();
    h.spawnable = new kaui::js::Array();
    h.counters = new kaui::js::Array();
    h.personas = new kaui::js::Array();
    h.brigades = new kaui::js::Array();
    // Starts as a blank brigade. Selecting a persona or a brigade later refills this same object
    // through SetBrigadeDetail, so a reference that a script keeps stays current.
    h.brigade = jsclient::NewBrigade(BrigadeDetail(0));
    h.channels = new kaui::js::Array();
    // The six chat channel slots, each with its channel object.
    for (int i = 0; i < 6; ++i)
        h.channels->SetElement(jsNewChatChannel(i), unsigned(i));
    h.recruiters = new kaui::js::Array();
    h.notices = new kaui::js::Array();
    h.room = new kaui::js::Array();
    // Made once and never replaced here; SetInstanceResult writes the outcome of an instance
    // request into it.
    h.instance = jsclient::NewInstance();
}

jsClient::~jsClient() { delete held_; }

// Swallows writes: a script that assigns to one of the properties changes nothing and gets no
// error, because the call still reports success.
bool jsClient::SetProperty(int, jsval*) { return true; }

// Answers property reads from the client data and the held objects. Some reads do more than look:
// brigades blocks for up to 3 seconds, recruiters takes in a newly arrived list and havenotices
// marks the notices as seen. An id without a case leaves the value untouched and still succeeds.
bool jsClient::GetProperty(int id, jsval* vp) {
    Held& h = *held_;
    qx3::Client::classdata* data = client_->GetClassData();
    switch (id) {
    case kCountry: *vp = jsclient::NewCountry(data->playerStatus.country)->Val(); break;
    case kBranch:
        // A branch number without a name leaves the value as it came in, so no string is made from
        // a null pointer.
        if (jsclient::BranchName(data->playerStatus.branch))
            *vp = kaui::js::NewString(jsclient::BranchName(data->playerStatus.branch));
        break;
    case kHandle: *vp = jsclient::NameValue(data->personas.handle); break;
    case kMissions:
        // The mission objects are made anew on each read, so two reads give different objects for
        // the same mission; scripts should compare ids, not objects.
        h.missions->Clear();
        for (unsigned i = 0; i < data->missions.size(); ++i)
            h.missions->SetElement(jsclient::NewMission(data->missions[i]), i);
        *vp = h.missions->Val();
        break;
    case kSpawnableVehicles: *vp = h.spawnable->Val(); break;
    case kWeaponCounter: *vp = h.counters->Val(); break;
    case kPersonas:
        rebuildPersonas(this);
        *vp = h.personas->Val();
        break;
    case kBrigades: {
        // Each read sends a request and waits up to 3 seconds. The result of the wait is not
        // looked at: without an answer the array is built from the summaries the client already
        // has. Scripts should read this property once and keep the value rather than read it in a
        // loop.
        client_->RequestBrigadeSummaries();
        heldWait(this, qx3::kReplyBrigadeSummaries, 3, client_->GetHostConnection());
        // Cleared after the wait, not before it: a script run by a message handler during the wait
        // may read this property too and fill the same array.
        h.brigades->Clear();
        // Fetched only now, because the answer may have changed the client data during the wait.
        const BrigadeSummaries& list = client_->GetClassData()->brigadeSummaries;
        const uint32_t count = std::min<uint32_t>(list.count, kMaxBrigades);
        for (uint32_t i = 0; i < count; ++i)
            h.brigades->SetElement(jsclient::NewBrigade(list.summaries[i]), i);
        *vp = h.brigades->Val();
        break;
    }
    case kBrigade: *vp = h.brigade->Val(); break;
    case kChatChannelList: *vp = h.channels->Val(); break;
    case kPersonaListTime: *vp = kaui::js::IntValue(client_->GetArrivalTime(1)); break;
    case kSideLocked: *vp = kaui::js::NumberValue(data->personas.sideLock); break;
    case kCurrentMission: {
        // Having a held mission is not enough to show one. Leaving a mission puts a default-built
        // record in its place, so the record's own current flag decides between the object and
        // null.
        MissionDetail* m = h.currentMission ? jsclient::MissionRecord(h.currentMission.get()) : nullptr;
        *vp = m && m->current ? h.currentMission->Val() : kaui::js::NullValue();
        break;
    }
    case kDespawnTimer: *vp = kaui::js::IntValue(client_->GetDespawnTimer()); break;
    case kCanPostMission: *vp = kaui::js::BoolValue(client_->GetCanPostMission()); break;
    // Reading this does not rebuild anything. It shows what rebuildPersonas last found, so it is
    // null until personas has been read or a persona or brigade has been selected with a match.
    case kPersona: *vp = h.persona ? h.persona->Val() : kaui::js::NullValue(); break;
    case kMissionListUpdate: *vp = kaui::js::NumberValue(client_->GetMissionListChange()); break;
    case kLastSpawnListStatus: *vp = kaui::js::NewString(spawnListStatusText(h.spawnListStatus)); break;
    case kLastSpawnListState: *vp = kaui::js::IntValue(spawnListState(h.spawnListStatus)); break;
    case kSquad:
        // The squad object is made at the first read that finds a squad id other than 0, and the
        // same object is handed out from then on.
        if (!h.squad && data->squad.id != 0) h.squad = jsclient::NewSquad();
        *vp = h.squad ? h.squad->Val() : kaui::js::NullValue();
        break;
    case kCurrentOrders: *vp = kaui::js::NewWString(data->ordersText.c_str()); break;
    case kSideBalance: *vp = kaui::js::IntValue(client_->GetSideBalance()); break;
    case kSideDelay: *vp = kaui::js::BoolValue(client_->GetSideDelay()); break;
    case kSpawnDelay: *vp = kaui::js::BoolValue(client_->GetSpawnDelay()); break;
    case kIsHc: *vp = kaui::js::BoolValue(client_->HasBrigadeControlAccess() != 0); break;
    case kIsOic: *vp = kaui::js::BoolValue(client_->CommandsBrigade()); break;
    case kOicOf: {
        const uint16_t commanded = client_->GetCommandedBrigade();
        if (commanded && !h.oicOf) h.oicOf = jsclient::NewBrigadeById(commanded);
        *vp = commanded && h.oicOf ? h.oicOf->Val() : kaui::js::NullValue();
        break;
    }
    case kRecruiter:
        h.recruiter = jsclient::NewRecruiter(data->recruitment.recruiter);
        *vp = h.recruiter->Val();
        break;
    case kRecruiters:
        // The array is rebuilt only when a new list has come in; other reads return it as it
        // stands.
        if (data->recruitment.received) {
            h.recruiters->Clear();
            for (unsigned i = 0; i < data->recruitment.list.size(); ++i)
                h.recruiters->SetElement(jsclient::NewRecruiter(data->recruitment.list[i]), i);
            // Marks the list as taken, which turns haverecruiters to false until the next list. A
            // script that polls has to test haverecruiters before it reads recruiters, not after.
            data->recruitment.received = 0;
        }
        *vp = h.recruiters->Val();
        break;
    case kHaveRecruiters: *vp = kaui::js::BoolValue(data->recruitment.received != 0); break;
    case kNextSupply: *vp = kaui::js::IntValue(h.nextSupply); break;
    case kBrigadeNotices: {
        // Newest first, each with its place in this array.
        const std::vector<BrigadeControlNotice>& list = data->brigadeNotices;
        h.notices->Clear();
        const int count = int(list.size());
        // The client appends at the end of its list, so the index runs backwards: with 3 notices,
        // place 0 shows entry 2 and place 2 shows entry 0.
        for (int i = 0; i < count; ++i)
            h.notices->SetElement(jsclient::NewBrigadeNotice(list[size_t(count - 1 - i)], i), unsigned(i));
        *vp = h.notices->Val();
        break;
    }
    case kMissionRoomList: {
        // Ranks in the country and branch of the held persona (none: country and branch 0).
        const PersonaSummary* p = h.persona ? jsclient::PersonaRecord(h.persona->Val()) : nullptr;
        const int country = p ? int(p->country) : 0, branch = p ? int(p->branch) : 0;
        h.room->Clear();
        // In play the members come from the mission's member list, before it from the room list;
        // the two sources have different records and so different script objects.
        if (sysIsInGame()) {
            const std::vector<MissionMember>& members = data->missionMembers;
            for (unsigned i = 0; i < members.size(); ++i)
                h.room->SetElement(jsclient::NewMissionMember(members[i], country, branch), i);
        } else {
            const std::vector<RoomListEntry>& room = client_->GetRoomList(true);
            for (unsigned i = 0; i < room.size(); ++i)
                h.room->SetElement(jsclient::NewMissionRoomEntry(room[i], country, branch), i);
        }
        *vp = h.room->Val();
        break;
    }
    case kMissionResults: {
        const int stamp = client_->GetArrivalTime(0);
        // Results are rebuilt only when their arrival time has changed. Two reads between arrivals
        // give the same object, so anything a script has stored on it survives until new results
        // come.
        if (stamp != h.resultsStamp) {
            h.results = jsclient::NewMissionResults(client_->GetMissionResults(), data->playerStatus.country,
                                                    data->playerStatus.branch);
            h.resultsStamp = stamp;
        }
        *vp = h.results ? h.results->Val() : kaui::js::NullValue();
        break;
    }
    case kMissionInvite:
        h.invite = jsclient::NewMissionInvite(data->missionInvite);
        *vp = h.invite->Val();
        break;
    case kInstance: *vp = h.instance->Val(); break;
    case kPoll:
        if (!h.poll) h.poll = jsclient::NewPoll(data->poll);
        *vp = jsclient::PollHasQuestion(h.poll.get()) ? h.poll->Val() : kaui::js::NullValue();
        break;
    case kSquadInvite:
        // The time of the invitation tells whether the held object still matches it. The
        // invitation is shown for 120 seconds: one stamped 1000 reads as an object up to 1119 and
        // as null from 1120 on.
        if (!h.squadInvite || jsclient::SquadInviteTime(h.squadInvite.get()) != data->squadInvite.time)
            h.squadInvite = jsclient::NewSquadInvite(data->squadInvite);
        *vp = dorvClockSeconds() < data->squadInvite.time + 120 ? h.squadInvite->Val() : kaui::js::NullValue();
        break;
    case kReservedWeapon:
        // The held object goes in with the client's present serial, and whatever comes back is
        // held in its place; a null result makes the property read as null.
        h.weaponSerial = jsclient::HeldWeaponSerial(h.weaponSerial.get(), client_->GetWeaponSerial());
        *vp = h.weaponSerial ? h.weaponSerial->Val() : kaui::js::NullValue();
        break;
    case kLastSpawnListSource:
        // The source is kept as the empty id, which names no strategic object.
        *vp = kaui::js::NullValue();
        break;
    case kIsMobileSpawn: *vp = kaui::js::BoolValue(vehIsDeployedMobileSpawn()); break;
    case kCanSto: *vp = kaui::js::BoolValue(vehIsMobileSpawnReady() != 0); break;
    case kActiveMission: *vp = jsclient::NewActiveMission(client_->GetActiveMission())->Val(); break;
    case kIsVestrum: *vp = kaui::js::BoolValue(client_->IsVestrum()); break;
    case kHaveNotices: {
        const int count = int(data->brigadeNotices.size());
        // True once for each change in the number of notices. With 3 notices the first read gives
        // true and the next false; when a fourth arrives one read gives true again. An empty list
        // gives false and leaves the remembered count alone.
        const bool fresh = count > 0 && count != h.noticesSeen;
        if (fresh) h.noticesSeen = count;
        *vp = kaui::js::BoolValue(fresh);
        break;
    }
    default: break;
    }
    return true;
}

// Replaces the weapon list shown to the scripts, then tells them through their onweaponlist hook.
// Each list replaces the earlier one completely, so no vehicle of a previous facility is left
// over.
void jsClient::SetWeaponList(const FacilityWeaponList& list) {
    Held& h = *held_;
    h.spawnable->Clear();
    h.counters->Clear();
    // Entry i fills index i of both arrays when its identity names a vehicle type; entries
    // without a type leave their index empty.
    const unsigned count = std::min<unsigned>(list.count, kMaxFacilities);
    for (unsigned i = 0; i < count; ++i) {
        int typeNumber = 0;
        // Has to come before the counter is made, since it also supplies the type number that the
        // counter needs.
        kaui::js::Object* type = jsclient::NewVehtype(list.types[i], &list.counters[i], &typeNumber);
        if (!type) continue;
        h.spawnable->SetElement(type, i);
        h.counters->SetElement(jsclient::NewWeaponCounter(list.counters[i], typeNumber, list.minimumRank[i]), i);
    }
    // Status and next supply are stored before the hook runs, so a script that reads them from
    // onweaponlist sees the values that belong to the new arrays.
    h.spawnListStatus = int(list.status);
    h.nextSupply = list.nextSupply;
    // Inside a wait of this object the hook runs after the wait, from the native's own return.
    Evaluate("if (typeof onweaponlist == 'function') onweaponlist()");
}

// Carries a status message into the held mission: word 0 is the mission id, word 1 the launch time
// and word 2 the mobile spawn. The object is changed in place, so scripts that hold it see the new
// values.
void jsClient::UpdateCurrentMission(const int32_t status[4]) {
    MissionDetail* m = held_->currentMission ? jsclient::MissionRecord(held_->currentMission.get()) : nullptr;
    // A status for a mission other than the held one is dropped, for example one that arrives
    // after the player has moved to another mission.
    if (!m || uint32_t(status[0]) != m->id) return;
    m->launchTime = uint32_t(status[1]);
    m->mobileSpawn = uint8_t(status[2]);
}

void jsClient::SetInstanceResult(int code) { jsclient::SetInstanceResult(held_->instance.get(), code); }

// Stores the given text, packed as a name, as the poster of the held mission. A null text or no
// held mission leaves everything as it is.
void jsClient::SetCurrentMissionLeader(const char* orders) {
    MissionDetail* m = held_->currentMission ? jsclient::MissionRecord(held_->currentMission.get()) : nullptr;
    if (m && orders) m->poster = nameEncode(orders);
}

// ---- natives ----------------------------------------------------------------------------------

namespace {

// The id of the strategic object a "stratobject" value shows; false for any other value and for
// a stratobject without a strategic object.
bool stratKey(jsval v, sdm_lookup_id* out) {
    // The id is written only on success, so a caller must return on false before it uses the
    // output.
    jsStratObject* strat = kaui::js::Cast<jsStratObject>(v);
    if (!strat || !strat->object_) return false;
    *out = strat->object_->fullId;
    return true;
}

// A flag argument as the natives read it: set unless absent, null, false or an integer 0 to 3.
bool flagArgument(Args& a, unsigned i) {
    if (a.Count() <= i) return false;
    const jsval v = a.Arg(i);
    if (kaui::js::IsNull(v) || kaui::js::IsUndefined(v)) return false;
    if (kaui::js::IsBool(v)) return kaui::js::ToBoolean(v);
    // Small integers are not read by their truth value: 1 and 3 count as not set, while 4 and -1
    // count as set. A script that means yes should pass true. Other kinds of value, such as a
    // string or an object, count as set whatever they contain.
    if (kaui::js::IsInt(v)) {
        int32_t n = 0;
        kaui::js::ToInt32(v, &n);
        if (n >= 0 && n <= 3) return false;
    }
    return true;
}

// Returns at once: true means that the request was made, not that the list is there. The
// personalisttime property lets a script notice the arrival.
bool nRequestPersonaList(Args& a) {
    jsClient* c = thisClient(a);
    if (!c) return false;
    c->GetClient()->RequestPersonaList();
    a.SetResult(kaui::js::BoolValue(true));
    return true;
}

bool nRequestMissionList(Args& a) {
    jsClient* c = thisClient(a);
    if (!c) return false;
    c->GetClient()->RequestMissionList();
    a.SetResult(kaui::js::BoolValue(true));
    return true;
}

// Selects a persona and, if it serves in a brigade, that brigade too. It can block for up to two
// waits of 10 seconds. The answer covers the persona alone: a brigade that fails to answer does
// not turn a true into false.
bool nSelectPersona(Args& a) {
    jsClient* c = thisClient(a);
    const PersonaSummary* chosen = a.Count() > 0 ? jsclient::PersonaRecord(a.Arg(0)) : nullptr;
    if (!c || !chosen) return false;
    // Copied because the personas array can be rebuilt during the wait, which may free the object
    // the pointer leads into.
    const PersonaSummary persona = *chosen;
    qx3::Client* client = c->GetClient();
    // Set before the waits, so that each early return below answers false without further code.
    a.SetResult(kaui::js::BoolValue(false));
    client->SelectPersona(persona.personaId, persona.country, persona.branch);
    // The result is not tested here; success is judged afterwards by comparing the persona now
    // held with the one asked for.
    heldWait(c, qx3::kReplyPersonaSelect, 10, client->GetHostConnection());
    // Blanked first, so that the old persona's brigade does not remain when the new one has no
    // brigade or the brigade request goes unanswered.
    jsclient::SetBrigadeDetail(c->held().brigade.get(), BrigadeDetail(0));
    rebuildPersonas(c);
    kaui::js::Object* held = c->held().persona.get();
    const PersonaSummary* now = held ? jsclient::PersonaRecord(held->Val()) : nullptr;
    if (!now) return true;
    if (now->country == persona.country && now->branch == persona.branch)
        a.SetResult(kaui::js::BoolValue(true));
    // Brigade 0 means that the persona serves in none, so there is nothing to select and the
    // answer set above stands.
    if (now->brigade == 0) return true;
    client->SelectBrigade(now->brigade);
    if (heldWait(c, qx3::kReplyBrigadeSelect, 10, client->GetHostConnection()) < 0) return true;
    jsclient::SetBrigadeDetail(c->held().brigade.get(), client->GetClassData()->selectedBrigade.detail);
    // The chat host is a separate connection and is told only after the game host has answered.
    BrigadeControlRequest().sendSelect(client->GetChatConnection(), 0, 0);
    return true;
}

// Shared by exitmission and cancelandexitmission, which differ only in the flag passed to the
// client. It does not wait for an answer.
bool nExitMission(Args& a, bool cancel) {
    jsClient* c = thisClient(a);
    if (!c) return false;
    c->GetClient()->ExitMission(cancel ? 1 : 0);
    // A new object takes the place of the held one instead of being written over it, so a script
    // that still holds the mission it left keeps that mission's data.
    c->held().currentMission = jsclient::NewMission(MissionDetail());
    a.SetResult(kaui::js::BoolValue(true));
    return true;
}
bool nExit(Args& a) { return nExitMission(a, false); }
bool nCancelAndExit(Args& a) { return nExitMission(a, true); }

bool nCreateMission(Args& a) {
    jsClient* c = thisClient(a);
    if (!c || a.Count() < 5) return false;
    sdm_lookup_id origin, target;
    // Origin and target must both show a strategic object; otherwise the call fails before
    // anything is sent.
    if (!stratKey(a.Arg(0), &origin) || !stratKey(a.Arg(1), &target)) return false;
    int32_t type = 0, subtype = 0;
    kaui::js::ToInt32(a.Arg(2), &type);
    kaui::js::ToInt32(a.Arg(3), &subtype);
    const std::string text = kaui::js::ToUTF8(a.Arg(4));
    MissionRequest request;
    jsBuildMissionRequest(origin, target, type, subtype, text.c_str(), &request);
    qx3::Client* client = c->GetClient();
    // Stays the answer when the server does not reply or refuses, so a script can take 0 as not
    // created and other values as the new mission's id.
    a.SetResult(kaui::js::IntValue(0));
    client->CreateMission(request);
    if (heldWait(c, qx3::kReplyMissionPost, 10, client->GetHostConnection()) < 0) return true;
    const MissionPostReply& reply = client->GetMissionPostReply();
    // Word 0 says whether the mission was made, word 1 carries its id.
    if (reply.words[0] == 0) a.SetResult(kaui::js::NumberValue(uint32_t(reply.words[1])));
    return true;
}

// acceptoicnomination(brigade id, accept): volunteers for the brigade when accepted; answers
// whether the volunteer request went out.
bool nAcceptOicNomination(Args& a) {
    jsClient* c = thisClient(a);
    if (!c || a.Count() < 2) return false;
    int32_t brigade = 0;
    kaui::js::ToInt32(a.Arg(0), &brigade);
    // Declining sends nothing and gives false, the same answer as a request that could not be
    // sent.
    bool sent = false;
    if (flagArgument(a, 1))
        sent = BrigadeControlRequest().sendVolunteer(c->GetClient()->GetChatConnection(),
                                                     int16_t(brigade));
    a.SetResult(kaui::js::BoolValue(sent));
    return true;
}

bool nEnableDespawnTimer(Args& a) {
    jsClient* c = thisClient(a);
    if (!c || a.Count() < 1) return false;
    c->GetClient()->EnableDespawnTimer(kaui::js::ToBoolean(a.Arg(0)) ? 1 : 0);
    a.SetResult(kaui::js::BoolValue(true));
    return true;
}

// sendchatmessage(text): the chat's sender takes the line (dot commands to the dispatcher, other
// text to the channels whose transmit flag is set; offline the line shows as the player's own).
bool nSendChatMessage(Args& a) {
    // Runs before the argument check, so the chat line is deactivated even when the call then
    // fails. The typeof test lets an interface without that hook pass.
    uiRunScript("if (typeof game.onchatdeactivate == 'function') game.onchatdeactivate()");
    jsClient* c = thisClient(a);
    if (!c || a.Count() < 1) return false;
    a.SetResult(kaui::js::BoolValue(true));
    uiChatSendLine(kaui::js::ToWString(a.Arg(0)));
    return true;
}

// A limit from the arena's settings (decimal text), or the fallback when missing or not a
// number.
long arenaLimit(const char* key, long fallback) {
    const char* text = ArenaDescription::Get(key);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // The whole text has to be a number: "16" gives 16, while "16x" gives the fallback, because
    // parsing stops before the end.
    return end && *end == 0 ? v : fallback;
}

bool waypointsAllowed(qx3::Client* client) {
    // A running lesson allows waypoints without a current mission.
    return client->GetClassData()->currentMission.current || lessonRunning();
}

bool nCanAddWaypoint(Args& a) {
    // Asks about the current client, not the object the native was called on, so it works without
    // a valid client object.
    a.SetResult(kaui::js::BoolValue(jsCanAddWaypoint(jsclient::CurrentClient())));
    return true;
}

bool nCanAddReport(Args& a) {
    a.SetResult(kaui::js::BoolValue(jsCanAddReport(jsclient::CurrentClient())));
    return true;
}

// selectbrigade(brigade): asks to serve in the brigade; on the answer the personas and the
// client's brigade follow it.
bool nSelectBrigade(Args& a) {
    jsClient* c = thisClient(a);
    if (!c || a.Count() < 1 || !kaui::js::IsObject(a.Arg(0))) return false;
    const uint16_t id = jsclient::BrigadeId(a.Arg(0));
    qx3::Client* client = c->GetClient();
    a.SetResult(kaui::js::BoolValue(false));
    client->SelectBrigade(id);
    // Without an answer nothing is changed: personas and brigade keep their earlier state and the
    // chat host is not told.
    if (heldWait(c, qx3::kReplyBrigadeSelect, 3, client->GetHostConnection()) < 0) return true;
    rebuildPersonas(c);
    jsclient::SetBrigadeDetail(c->held().brigade.get(), client->GetClassData()->selectedBrigade.detail);
    BrigadeControlRequest().sendSelect(client->GetChatConnection(), 0, 0);
    a.SetResult(kaui::js::BoolValue(true));
    return true;
}

// requestbrigadedetail(brigade): fills the brigade object from the server's detail.
bool nRequestBrigadeDetail(Args& a) {
    jsClient* c = thisClient(a);
    if (!c || a.Count() < 1 || !kaui::js::IsObject(a.Arg(0))) return false;
    // The brigade is the script's own object and could be dropped by a script during the wait, so
    // it is held until it has been filled.
    kaui::js::root_ptr<kaui::js::Object> brigade(kaui::js::NativeOf(a.Arg(0)));
    qx3::Client* client = c->GetClient();
    a.SetResult(kaui::js::BoolValue(false));
    client->RequestBrigadeDetail(jsclient::BrigadeId(a.Arg(0)));
    // Waits on the same reply slot as selectbrigade, but the detail is taken from the looked-up
    // record, which is separate from the selected one.
    if (heldWait(c, qx3::kReplyBrigadeSelect, 3, client->GetHostConnection()) < 0) return true;
    jsclient::SetBrigadeDetail(brigade.get(), client->GetClassData()->lookedUpBrigade.detail);
    a.SetResult(kaui::js::BoolValue(true));
    return true;
}

// requestweaponlist(strategic object): the list arrives later through SetWeaponList.
bool nRequestWeaponList(Args& a) {
    jsClient* c = thisClient(a);
    sdm_lookup_id facility;
    if (!c || a.Count() < 1 || !stratKey(a.Arg(0), &facility)) return false;
    c->GetClient()->RequestWeaponList(facility, 1, 0);
    a.SetResult(kaui::js::BoolValue(true));
    return true;
}

bool nCancelWeaponReservation(Args& a) {
    jsClient* c = thisClient(a);
    if (!c) return false;
    c->GetClient()->CancelWeaponReservation();
    a.SetResult(kaui::js::BoolValue(true));
    return true;
}

bool nRequestCrews(Args& a) {
    jsClient* c = thisClient(a);
    if (!c) return false;
    c->GetClient()->RequestCrews(1);
    a.SetResult(kaui::js::BoolValue(true));
    return true;
}

// requestcommanders(): the commanders at the current mission's origin; needs a current mission.
bool nRequestCommanders(Args& a) {
    jsClient* c = thisClient(a);
    MissionDetail* m = c && c->held().currentMission ? jsclient::MissionRecord(c->held().currentMission.get()) : nullptr;
    if (!m) return false;
    c->GetClient()->RequestCommanders(m->origin);
    a.SetResult(kaui::js::BoolValue(true));
    return true;
}

// A mission id argument: a whole number from 0 to 2^32 - 1; false for anything else (a script
// error), so no value is cast out of range.
bool missionIdArg(kaui::js::jsval v, uint32_t* id) {
    double d = 0;
    // Written as a negated range test so that a value that is not a number fails too. 4294967295
    // passes, 4294967296 and 7.5 do not.
    if (!kaui::js::ToNumber(v, &d) || !(d >= 0 && d <= 4294967295.0) || d != std::floor(d)) return false;
    *id = uint32_t(d);
    return true;
}

// requestmissiondetail(id): a new mission object from the answer, or null.
bool nRequestMissionDetail(Args& a) {
    jsClient* c = thisClient(a);
    if (!c || a.Count() < 1) return false;
    uint32_t id = 0;
    if (!missionIdArg(a.Arg(0), &id)) return false;
    qx3::Client* client = c->GetClient();
    a.SetResult(kaui::js::NullValue());
    client->RequestMissionDetail(id);
    if (heldWait(c, qx3::kReplyMissionDetail, 5, client->GetHostConnection()) < 0) return true;
    // Built from the looked-up record, not from the client's current mission, so looking at a
    // mission does not join it or change currentmission.
    a.SetResult(jsclient::NewMission(client->GetClassData()->lookedUpDetail)->Val());
    return true;
}

// acceptmission(id): joins the mission; on the answer it becomes the current mission.
bool nAcceptMission(Args& a) {
    jsClient* c = thisClient(a);
    if (!c || a.Count() < 1) return false;
    uint32_t id = 0;
    if (!missionIdArg(a.Arg(0), &id)) return false;
    qx3::Client* client = c->GetClient();
    a.SetResult(kaui::js::BoolValue(false));
    client->RequestMission(id, 1);
    if (heldWait(c, qx3::kReplyMissionDetail, 10, client->GetHostConnection()) < 0) return true;
    const MissionDetail& m = client->GetClassData()->currentMission;
    // Replaces the held mission only after the server has answered. From here on status messages
    // with this id reach it through UpdateCurrentMission.
    c->held().currentMission = jsclient::NewMission(m);
    // The map keeps the accepted mission's origin and target.
    uiMapSetMissionObjects(m.origin, m.target);
    a.SetResult(kaui::js::BoolValue(true));
    return true;
}

// reserveweapon(vehicle type): reserves a weapon of that type at the current mission's origin;
// true when the server answered.
bool nReserveWeapon(Args& a) {
    jsClient* c = thisClient(a);
    WEAPON_SPEC spec{};
    if (!c || a.Count() < 1 || !jsclient::VehtypeSpec(a.Arg(0), &spec)) return false;
    MissionDetail* m = c->held().currentMission ? jsclient::MissionRecord(c->held().currentMission.get()) : nullptr;
    if (!m) return false;
    const sdm_lookup_id origin = m->origin;
    qx3::Client* client = c->GetClient();
    a.SetResult(kaui::js::BoolValue(false));
    // The serial of an earlier reservation is cleared before the request, so that it cannot be
    // taken for the result of this one.
    client->ClearWeaponSerial();
    client->ReserveWeapon(origin, spec, 0);
    if (heldWait(c, qx3::kReplyWeaponReserve, 3, client->GetHostConnection()) >= 0)
        a.SetResult(kaui::js::BoolValue(true));
    return true;
}

// undeployms(): folds up the player's deployed mobile spawn; true.
bool nUndeployMs(Args& a) {
    vehUndeployMobileSpawn();
    a.SetResult(kaui::js::BoolValue(true));
    return true;
}

// spawn([flag]): spawns with the reserved weapon; the mission results follow the sortie.
bool nClientSpawn(Args& a) {
    jsClient* c = thisClient(a);
    if (!c) return false;
    // Names the screen for the end of the sortie before the spawn is asked for, so it is in place
    // however soon the sortie ends.
    uiSetDespawnUI("missionresults", 0);
    qx3::Client* client = c->GetClient();
    client->Spawn(client->GetWeaponSerial(), flagArgument(a, 0) ? 1 : 0);
    a.SetResult(kaui::js::UndefinedValue());
    return true;
}

// findbrigade(id): the brigade of a registry unit, or null.
bool nFindBrigade(Args& a) {
    jsClient* c = thisClient(a);
    if (!c || a.Count() < 1) return false;
    int32_t id = 0;
    kaui::js::ToInt32(a.Arg(0), &id);
    // The registry is asked first, so an id it does not know gives null instead of a brigade
    // object without a unit.
    const HCUnit* unit = HCUnit::FindById(uint16_t(id));
    a.SetResult(unit ? jsclient::NewBrigadeById(uint16_t(id))->Val() : kaui::js::NullValue());
    return true;
}

// requestrecruiters(kind): asks for the recruiting squads of a kind; a negative kind asks nothing.
bool nRequestRecruiters(Args& a) {
    jsClient* c = thisClient(a);
    if (!c || a.Count() < 1) return false;
    int32_t kind = -1;
    // A value that cannot be converted is treated like a negative kind: no request goes out and
    // the answer is false, not a script error.
    if (!kaui::js::ToInt32(a.Arg(0), &kind)) kind = -1;
    a.SetResult(kaui::js::BoolValue(false));
    if (kind < 0) return true;
    qx3::Client* client = c->GetClient();
    client->RequestRecruiters(uint8_t(kind));
    if (heldWait(c, qx3::kReplyRecruiters, 10, client->GetHostConnection()) < 0) return true;
    a.SetResult(kaui::js::BoolValue(true));
    return true;
}

// requestmotd(id): the message of the day of that id from the server, else the one kept from an
// earlier answer, else null.
bool nRequestMotd(Args& a) {
    jsClient* c = thisClient(a);
    if (!c || a.Count() < 1) return false;
    int32_t id = 0;
    kaui::js::ToInt32(a.Arg(0), &id);
    qx3::Client* client = c->GetClient();
    client->RequestMotd(uint8_t(id));
    // Messages of the day come over the chat connection, unlike the other waits here, which use
    // the host connection.
    const int r = heldWait(c, qx3::kReplyMotd, 3, client->GetChatConnection());
    const MOTD_REPLY& motd = client->GetClassData()->motd;
    auto& cache = c->held().motds;
    // An answer is stored only when it is for the id asked for. If id 2 is requested and the wait
    // ends with the message for id 1, nothing is stored and the script gets the kept message 2 or
    // null.
    if (r >= 0 && motd.type == uint8_t(id)) cache[uint32_t(id)] = jsclient::NewMotd(motd);
    auto it = cache.find(uint32_t(id));
    a.SetResult(it != cache.end() ? it->second->Val() : kaui::js::NullValue());
    return true;
}

// selectinstance(handle): selects a game instance (online, outside play); true when selected.
bool nSelectInstance(Args& a) {
    jsClient* c = thisClient(a);
    if (!c || a.Count() < 1 || !rnOnline || sysIsInGame()) return false;
    int32_t handle = 0;
    kaui::js::ToInt32(a.Arg(0), &handle);
    qx3::Client* client = c->GetClient();
    // When the instance is already selected the call answers true without sending a request or
    // waiting.
    if (client->GetClassData()->instance.words[4] == handle) {
        a.SetResult(kaui::js::BoolValue(true));
        return true;
    }
    a.SetResult(kaui::js::BoolValue(false));
    instanceSendSelect(client->GetHostConnection(), uint32_t(handle));
    if (heldWait(c, qx3::kReplyInstanceSelect, 10, client->GetHostConnection()) >= 0)
        a.SetResult(kaui::js::BoolValue(true));
    return true;
}

// setmotd(field, id, text): sends the edited text (chat message 229); null.
bool nSetMotd(Args& a) {
    jsClient* c = thisClient(a);
    if (!c || a.Count() < 3) return false;
    int32_t field = 0, id = 0;
    kaui::js::ToInt32(a.Arg(0), &field);
    kaui::js::ToInt32(a.Arg(1), &id);
    // The id is widened with its sign: -1 becomes a 64-bit value with all bits set, while 5 stays
    // 5.
    const EditString edit(uint8_t(field), uint64_t(int64_t(id)), kaui::js::ToUTF8(a.Arg(2)));
    dorv_network_object<EditString>(edit, ACTION_RECORD).send(c->GetClient()->GetChatConnection());
    a.SetResult(kaui::js::NullValue());
    return true;
}

// createsquad(short name, squad name, four member names): asks the chat host to create a squad;
// true when the request went out.
bool nCreateSquad(Args& a) {
    jsClient* c = thisClient(a);
    if (!c || a.Count() < 6) return false;
    const uint64_t shortName = nameEncodeLower(kaui::js::ToUTF8(a.Arg(0)).c_str());
    // A short name that packs to 0 is refused before anything is sent, because a squad cannot be
    // made without one.
    if (shortName == 0) return false;
    SquadControl request;
    // Arguments 2 to 5 go in by position and none is skipped, so the request carries four member
    // entries in each case.
    for (unsigned i = 2; i < 6; ++i) request.members.push_back(nameEncodeLower(kaui::js::ToUTF8(a.Arg(i)).c_str()));
    const int r = request.sendCommand(c->GetClient()->GetChatConnection(), SquadControl::kCreate, shortName,
                                      kaui::js::ToUTF8(a.Arg(1)));
    a.SetResult(kaui::js::BoolValue(r >= 0));
    return true;
}

// joincrew(room entry): asks to join the crew of the weapon that member commands; true when the
// member commands one.
bool nJoinCrew(Args& a) {
    jsClient* c = thisClient(a);
    const RoomListEntry* entry = a.Count() > 0 ? jsclient::RoomEntryRecord(a.Arg(0)) : nullptr;
    if (!c || !entry) return false;
    const uint64_t who = entry->callsign;
    a.SetResult(kaui::js::BoolValue(false));
    // Looks for the first weapon whose commander is that member. The loop ends right after the
    // request, so the list is not walked further once the client has been called.
    for (const COMMANDED_WEAPON& w : c->GetClient()->GetClassData()->commandedWeapons)
        if (w.commander == who) {
            c->GetClient()->JoinCrew(w.spawn);
            a.SetResult(kaui::js::BoolValue(true));
            break;
        }
    return true;
}

// acceptcrew(room entry): accepts that member's request to join the player's crew.
bool nAcceptCrew(Args& a) {
    jsClient* c = thisClient(a);
    const RoomListEntry* entry = a.Count() > 0 ? jsclient::RoomEntryRecord(a.Arg(0)) : nullptr;
    if (!c || !entry) return false;
    // Both names are folded before they are compared, since the requester's name may be written
    // differently from the one in the room list.
    const uint64_t who = nameFold(entry->callsign);
    a.SetResult(kaui::js::BoolValue(false));
    for (const FE_JOIN_PERM_REQUEST& r : c->GetClient()->GetClassData()->joinRequests)
        if (nameFold(r.requester) == who) {
            c->GetClient()->AcceptCrew(r.value);
            a.SetResult(kaui::js::BoolValue(true));
            break;
        }
    return true;
}

// The number in a row does not replace the natives' own checks of a.Count(): spawn is listed with
// 1 argument and also runs with none. The null row ends the table.
const kaui::js::FunctionSpec kFunctions[] = {
    {"joincrew", nJoinCrew, 1, 0},
    {"acceptcrew", nAcceptCrew, 1, 0},
    {"setmotd", nSetMotd, 3, 0},
    {"createsquad", nCreateSquad, 6, 0},
    {"requestmotd", nRequestMotd, 1, 0},
    {"selectinstance", nSelectInstance, 1, 0},
    {"canaddwaypoint", nCanAddWaypoint, 0, 0},
    {"canaddreport", nCanAddReport, 0, 0},
    {"selectbrigade", nSelectBrigade, 1, 0},
    {"requestbrigadedetail", nRequestBrigadeDetail, 1, 0},
    {"requestweaponlist", nRequestWeaponList, 1, 0},
    {"cancelweaponreservation", nCancelWeaponReservation, 0, 0},
    {"requestcrews", nRequestCrews, 0, 0},
    {"requestcommanders", nRequestCommanders, 0, 0},
    {"requestmissiondetail", nRequestMissionDetail, 1, 0},
    {"acceptmission", nAcceptMission, 1, 0},
    {"spawn", nClientSpawn, 1, 0},
    {"findbrigade", nFindBrigade, 1, 0},
    {"requestrecruiters", nRequestRecruiters, 1, 0},
    {"requestpersonalist", nRequestPersonaList, 0, 0},
    {"requestmissionlist", nRequestMissionList, 0, 0},
    {"selectpersona", nSelectPersona, 1, 0},
    {"exitmission", nExit, 0, 0},
    {"cancelandexitmission", nCancelAndExit, 0, 0},
    {"createmission", nCreateMission, 5, 0},
    {"acceptoicnomination", nAcceptOicNomination, 2, 0},
    {"enabledespawntimer", nEnableDespawnTimer, 1, 0},
    {"sendchatmessage", nSendChatMessage, 1, 0},
    {"reserveweapon", nReserveWeapon, 1, 0},
    {"undeployms", nUndeployMs, 0, 0},
    {nullptr, nullptr, 0, 0},
};

}  // namespace

bool jsCanAddWaypoint(qx3::Client* client) {
    if (!client || !waypointsAllowed(client)) return false;
    long count = 0;
    // Kind 3 marks a report, which jsCanAddReport counts against limits of its own. With kinds 0,
    // 3 and 1 in the list the count here is 2.
    for (const Waypoint& w : client->GetClassData()->waypoints) count += w.kind != 3;
    return client->LeadsMission() && count <= arenaLimit("max_waypoints", 16);
}

bool jsCanAddReport(qx3::Client* client) {
    if (!client || !waypointsAllowed(client)) return false;
    const uint64_t self = client->GetClassData()->personas.handle;
    long reports = 0, own = 0;
    for (const Waypoint& w : client->GetClassData()->waypoints)
        if (w.kind == 3) {
            ++reports;
            // A player without a handle has 0 here, and a report without a name would match that,
            // so 0 is never counted as the player's own.
            own += self != 0 && w.firstName == self;
        }
    // The limit on all reports holds for everyone; the limit per player does not apply to the
    // mission's leader.
    return reports <= arenaLimit("max_reports", 16) &&
           (client->LeadsMission() || own <= arenaLimit("max_user_reports", 4));
}

void jsBuildMissionRequest(const sdm_lookup_id& origin, const sdm_lookup_id& target, int type,
                           int subtype, const char* text, MissionRequest* out) {
    // Clears the whole record, padding included, so that fields not set below and the bytes after
    // the text are 0.
    std::memset(static_cast<void*>(out), 0, sizeof *out);
    out->origin = origin;
    out->target = target;
    out->values[0] = int8_t(type);
    out->values[1] = int8_t(subtype);
    // The length always matches the carried text: a longer description is cut to the field.
    const size_t length = text ? strnlen(text, kBriefingMax) : 0;
    // A null text comes with length 0; the empty string only gives the copy a valid source
    // pointer.
    std::memcpy(out->text, text ? text : "", length);
    // With a text of kBriefingMax bytes this writes at index kBriefingMax, so the field has to be
    // at least one byte longer than that.
    out->text[length] = 0;
    out->textLength = int16_t(length);
}

