// The squad script objects: the player's squad over the client's live record, its members as
// who-list entries, and recruiting offers with their join request.
#include <algorithm>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <vector>

#include "client/mapservice.h"
#include "client/netmsg.h"
#include "client/missionrecords.h"
#include "dorv/dorv.h"
#include "dorv/names.h"
#include "dorv/records.h"
#include "map/mapscriptobject.h"
#include "trn/trn.h"
#include "ui/js_client.h"
#include "ui/ui.h"
#include "ui/uiprivate.h"

using kaui::js::Args;
using kaui::js::jsval;

namespace jsclient {
using namespace uiprops;

namespace {

kaui::js::Class kSquadClass = {"squad"};
kaui::js::Class kWhoClass = {"chatwho"};
kaui::js::Class kRecruiterClass = {"recruiter"};

// Returns a borrowed pointer into the client's class data, or null when there is no client or it
// has no class data yet. Callers fetch it anew for each read and don't store it.
ClientSquad* liveSquad() {
    qx3::Client* c = CurrentClient();
    return c && c->GetClassData() ? &c->GetClassData()->squad : nullptr;
}

// The ids run from 0 to 15 and then from 17 to 21. The property table and both accessors go by the
// enumerators, so a new property needs a distinct id, a row in the table and a case in
// GetProperty.
enum {
    kSquadId, kSquadName, kShortName, kCo, kVoting, kRecruiting, kCreated, kDescription, kSquadMotd, kHomepage,
    kMembers, kRookieDays, kModified, kOnlineMembers, kTotalCount, kOnlineCount, kHour = 17,
    kTimezone, kNight, kLanguage, kSlogan
};

// The rows marked kWritable (voting, recruiting, language) are the same three that SetProperty
// turns into requests. Making another row writable has no effect until SetProperty handles its id
// too. The row with the null name ends the table.
const kaui::js::PropertySpec kSquadProps[] = {
    {"id", kSquadId, kFixed},
    {"name", kSquadName, kFixed},
    {"shortname", kShortName, kFixed},
    {"co", kCo, kFixed},
    {"voting", kVoting, kWritable},
    {"recruiting", kRecruiting, kWritable},
    {"created", kCreated, kFixed},
    {"description", kDescription, kFixed},
    {"motd", kSquadMotd, kFixed},
    {"homepage", kHomepage, kFixed},
    {"members", kMembers, kFixed},
    {"rookiedays", kRookieDays, kFixed},
    {"modified", kModified, kFixed},
    {"onlinemembers", kOnlineMembers, kFixed},
    {"totalcount", kTotalCount, kFixed},
    {"onlinecount", kOnlineCount, kFixed},
    {"hour", kHour, kFixed},
    {"timezone", kTimezone, kFixed},
    {"language", kLanguage, kWritable},
    {"slogan", kSlogan, kFixed},
    {"night", kNight, kFixed},
    {nullptr, 0, 0},
};

// updatefield(field, value): asks the chat host to change a text of the squad ("name",
// "description", "homepage", "motd", "night", "slogan"); false.
bool nUpdateField(kaui::js::Args& a) {
    qx3::Client* c = CurrentClient();
    // Any value that converts to text will do (a number for "night"); one that cannot fails.
    std::string field, value;
    // The count is tested first, so the two arguments are read only when both were passed. Failing
    // here returns before a result is set, unlike an unknown field or an empty value further down,
    // which still count as a successful call.
    if (a.Count() < 2 || !kaui::js::TryToUTF8(a.Arg(0), &field) || !kaui::js::TryToUTF8(a.Arg(1), &value))
        return false;
    a.SetResult(kaui::js::BoolValue(false));
    // Field names must match exactly, including case. A name outside this table leaves code at 0,
    // which the test below takes as nothing to send.
    static const struct {
        const char* name;
        uint8_t code;
    } kFields[] = {{"name", 1}, {"description", 2}, {"homepage", 3}, {"motd", 4}, {"night", 6}, {"slogan", 7}};
    uint8_t code = 0;
    for (const auto& f : kFields)
        if (field == f.name) code = f.code;
    // An empty value is dropped here, so no request goes out for it. The live record isn't changed
    // either: the squad's properties keep giving the old text until the record itself is updated.
    if (c && code != 0 && !value.empty()) {
        SquadControl request;
        request.value8 = code;
        request.sendCommand(c->GetChatConnection(), SquadControl::kSetDetail, 0, value);
    }
    return true;
}

// requestmembers(): asks the chat host for the squad and its members; null.
bool nRequestMembers(kaui::js::Args& a) {
    a.SetResult(kaui::js::NullValue());
    if (qx3::Client* c = CurrentClient()) {
        // The message object is static and outlives the call, so it is replaced by a default-built
        // one before each send. That way nothing left in it from an earlier request goes out
        // again.
        static dorv_network_object<SquadMsg> ask;
        ask = dorv_network_object<SquadMsg>();
        ask.send(c->GetChatConnection(), ACTION(0));
    }
    return true;
}

const kaui::js::FunctionSpec kSquadFunctions[] = {
    {"updatefield", nUpdateField, 2, 0},
    {"requestmembers", nRequestMembers, 0, 0},
    {nullptr, nullptr, 0, 0},
};

// Holds no copy of the squad. Reads go through liveSquad to the current record, and writes become
// requests to the chat host, so a script may keep one such object while the record behind it
// changes.
class jsSquad : public kaui::js::Object {
public:
    jsSquad() : kaui::js::Object(&kSquadClass, kSquadFunctions, kSquadProps) {
        // The array is made once and then refilled by fillMembers, so scripts get the same array
        // object on each read of a member list.
        members_ = new kaui::js::Array();
    }

    bool GetProperty(int id, jsval* vp) override {
        ClientSquad* s = liveSquad();
        // Without a live squad the read still succeeds and *vp keeps whatever the caller put
        // there.
        if (!s) return true;
        switch (id) {
        case kSquadId: *vp = kaui::js::NumberValue(s->id); break;
        case kSquadName: *vp = kaui::js::NewString(s->name.c_str()); break;
        case kShortName: *vp = kaui::js::NewString(s->shortname.c_str()); break;
        case kCo: {
            uint64_t co = s->co;
            // When the record names no commander, the first member found with squadrank 5 stands
            // in. If there is none either, co stays 0 and NameValue is given 0.
            if (!co)
                for (const auto& m : s->members)
                    if (m.second.squadrank == 5) {
                        co = m.second.handle;
                        break;
                    }
            *vp = NameValue(co);
            break;
        }
        case kVoting: *vp = kaui::js::BoolValue(s->voting != 0); break;
        case kRecruiting: *vp = kaui::js::BoolValue(s->recruiting != 0); break;
        case kCreated: {
            // Zeroed first so that a time localtime_r can't convert yields an empty string. In the
            // C locale the format gives text like "Tue Mar 05 14:07:09 2024", 24 characters, which
            // fits the 30 with its terminator. The time shown is the local time of the player's
            // machine.
            char text[30] = {};
            const time_t t = time_t(s->created);
            struct tm local;
            if (localtime_r(&t, &local)) strftime(text, sizeof text, "%a %b %d %X %Y", &local);
            *vp = kaui::js::NewString(text);
            break;
        }
        case kDescription: *vp = kaui::js::NewString(s->description.c_str()); break;
        case kSquadMotd: *vp = kaui::js::NewString(s->motd.c_str()); break;
        case kHomepage: *vp = kaui::js::NewString(s->homepage.c_str()); break;
        // This list and onlinemembers are both built in the one members_ array, so each read
        // replaces the contents that an earlier read of either handed out.
        case kMembers: *vp = fillMembers(*s, false); break;
        case kOnlineMembers: *vp = fillMembers(*s, true); break;
        case kRookieDays: *vp = kaui::js::NumberValue(s->rookiedays); break;
        case kModified: *vp = kaui::js::BoolValue(s->changed != 0); break;
        case kTotalCount: *vp = kaui::js::IntValue(int(s->members.size())); break;
        // Counted from the members map on each read, without touching the shared array, so reading
        // a count leaves a list the script already holds as it was.
        case kOnlineCount: {
            int n = 0;
            for (const auto& m : s->members) n += m.second.online ? 1 : 0;
            *vp = kaui::js::IntValue(n);
            break;
        }
        case kHour: *vp = kaui::js::IntValue(s->hour); break;
        case kTimezone: *vp = kaui::js::IntValue(s->timezone); break;
        case kLanguage: *vp = kaui::js::IntValue(s->language); break;
        case kSlogan: *vp = kaui::js::NewString(s->slogan.c_str()); break;
        case kNight: {
            char key[64];
            // The day's wording comes from the localized text for s->night, and the time is added
            // behind it. With hour 7 and timezone 2 the tail reads "07:00 +02:00 UTC", with
            // timezone -5 "07:00 -05:00 UTC": the precision pads to two digits and the plus flag
            // forces the sign.
            std::snprintf(key, sizeof key, "common.squads.details.night.dow%d", int(s->night));
            wchar_t text[64];
            std::swprintf(text, 64, L"%ls %.2u:00 %+.2d:00 UTC", uiLocalize(key), unsigned(s->hour), int(s->timezone));
            *vp = kaui::js::NewWString(text);
            break;
        }
        default: break;
        }
        return true;
    }

    // voting, recruiting and language go to the chat host as squad settings 3, 2 and 1.
    bool SetProperty(int id, jsval* vp) override {
        qx3::Client* c = CurrentClient();
        if (!c) return true;
        uint8_t which = 0;
        uint32_t value = 0;
        if (id == kVoting || id == kRecruiting) {
            which = id == kVoting ? 3 : 2;
            value = kaui::js::ToBoolean(*vp) ? 1 : 0;
        } else if (id == kLanguage) {
            int32_t v;
            // A value that doesn't convert to an integer is ignored without a script error, as is
            // a write to an id not handled here.
            if (!kaui::js::ToInt32(*vp, &v)) return true;
            which = 1;
            value = uint32_t(v);
        } else {
            return true;
        }
        // Only the request is sent. The record isn't set locally, so reading the property straight
        // afterwards still gives the old value until the record changes.
        SquadControl().sendInteger(c->GetChatConnection(), which, value);
        return true;
    }

private:
    // Rebuilds the shared array from scratch: clear it, copy the wanted members, sort the copies,
    // then wrap each one. The entries are new objects every time, so a mission detail fetched
    // through an earlier entry isn't carried over and would be asked for again.
    jsval fillMembers(ClientSquad& s, bool onlineOnly) {
        members_->Clear();
        std::vector<ChatWho> list;
        for (const auto& m : s.GetMembers(true))
            if (!onlineOnly || m.second.online) list.push_back(m.second);
        // Online members come first, then higher squadrank before lower, and equals keep the order
        // GetMembers gave. Offline rank 5, online rank 2 and online rank 4 come out as online 4,
        // online 2, offline 5. Comparing the flags with 0 makes any two nonzero values count as
        // equal, which keeps the ordering consistent.
        std::stable_sort(list.begin(), list.end(), [](const ChatWho& a, const ChatWho& b) {
            if ((a.online != 0) != (b.online != 0)) return a.online != 0;
            return a.squadrank > b.squadrank;
        });
        for (unsigned i = 0; i < list.size(); ++i) members_->SetElement(NewChatWho(list[i], true), i);
        return members_->Val();
    }

    // Rooted by this object so that the array survives between reads even when no script holds it.
    kaui::js::root_ptr<kaui::js::Array> members_;
};

// ---- recruiters -------------------------------------------------------------------------------

class jsRecruiter : public kaui::js::Object {
public:
    // The function table is passed in because it can only be defined after nJoin, which in turn
    // needs this class complete. The record is copied, so the offer stays usable after the
    // caller's own is gone.
    jsRecruiter(const Recruiter& r, const kaui::js::FunctionSpec* fs)
        : kaui::js::Object(&kRecruiterClass, fs, nullptr), record(r) {}
    Recruiter record;
};

// join(): leaves the current squad, asks to join the recruiter's and waits for the answer (the
// interface keeps drawing; the wait ends early when the chat connection closes). True when the
// squad record then names the recruiter's squad.
bool nJoin(Args& a) {
    jsRecruiter* r = a.This<jsRecruiter>();
    qx3::Client* c = CurrentClient();
    if (!r || !c) return false;
    a.SetResult(kaui::js::BoolValue(false));
    // Held across the wait: handlers that run scripts inside it cannot free it.
    kaui::js::root_ptr<jsRecruiter> hold(r);
    // A local copy, taken before the wait, is what the final comparison uses, so the outcome is
    // judged against the offer that was actually sent.
    const Recruiter recruiter = r->record;
    const int chat = c->GetChatConnection();
    // The leave has to go out ahead of the join. It is skipped when the squad id is 0, meaning the
    // player is in none. Nothing below takes it back if the join then fails.
    if (c->GetClassData()->squad.id != 0) SquadControl().sendLeave(chat);
    SquadControl().sendJoin(chat, recruiter.recruiter);
    // The reply is marked as pending before the wait begins, since WaitForReply below waits on
    // that same kind of reply.
    c->MarkReplyPending(qx3::kReplySquadJoin);
    c->SetRecruiter(recruiter);
    // A negative return means no answer was had, and the false set at the top stays as the result.
    // An answer alone isn't success either: a refusal also ends the wait, so the squad record is
    // checked next.
    if (WaitForReply(c, qx3::kReplySquadJoin, 100, chat) < 0) return true;
    // This is shortName, the coded value that the offer carries as well. The squad object's
    // "shortname" property reads a different member, spelled in lower case, which holds text.
    a.SetResult(kaui::js::BoolValue(c->GetClassData()->squad.shortName == recruiter.shortName));
    return true;
}

const kaui::js::FunctionSpec kRecruiterFunctions[] = {
    {"join", nJoin, 1, 0},
    {nullptr, nullptr, 0, 0},
};

}  // namespace

kaui::js::Object* NewSquad() { return new jsSquad(); }

namespace {

// A who entry ("chatwho"): its plain properties, and "mission", the detail of the member's
// mission, asked for on the first read and held from then on.
class jsChatWho : public kaui::js::Object {
public:
    jsChatWho() : kaui::js::Object(&kWhoClass, kNoFunctions, kWhoProps) {}

    bool GetProperty(int id, jsval* vp) override {
        if (id != 0) return false;
        // A failed fetch leaves mission_ empty, so the next read asks and waits again; only a
        // success is kept. With a missionId_ of 0 nothing is asked and the script gets null at
        // once.
        if (!mission_ && missionId_ != 0) fetchMission();
        *vp = mission_ ? mission_->Val() : kaui::js::NullValue();
        return true;
    }
    bool SetProperty(int, jsval*) override { return true; }

    // Set by NewChatWho after construction, and only for an online squad member with country,
    // branch and brigade. Other entries keep 0 and so never start a fetch.
    uint32_t missionId_ = 0;

private:
    // Asks the host for the mission's detail and waits for it (the object held meanwhile); only
    // an answer about this mission is taken.
    void fetchMission() {
        qx3::Client* c = CurrentClient();
        if (!c) return;
        kaui::js::root_ptr<jsChatWho> hold(this);
        c->RequestMissionDetail(missionId_);
        if (WaitForReply(c, qx3::kReplyMissionDetail, 5, c->GetHostConnection()) < 0) return;
        // lookedUpDetail is a single slot in the client's class data, shared by all entries.
        // Another lookup may have filled it during the wait, hence the id comparison before it is
        // used.
        const MissionDetail& detail = c->GetClassData()->lookedUpDetail;
        if (detail.id == missionId_) mission_ = NewMission(detail);
    }

    static constexpr kaui::js::PropertySpec kWhoProps[] = {
        {"mission", 0, kaui::js::PROP_READONLY | kaui::js::PROP_PERMANENT}, {nullptr, 0, 0}};
    kaui::js::root_ptr<kaui::js::Object> mission_;
};

}  // namespace

// Builds the entry in layers, so a script must expect properties to be absent. An offline member
// has no "rank" or "country", one without a brigade has no "brigade", and the mission fields need
// squadMember on top of all that.
kaui::js::Object* NewChatWho(const ChatWho& who, bool squadMember) {
    jsChatWho* o = new jsChatWho();
    // Rooted while the properties are added, because their values are new objects too and nothing
    // else refers to this one yet.
    kaui::js::root_ptr<jsChatWho> hold(o);
    Define(o, "handle", NameValue(who.handle));
    Define(o, "squadrank", kaui::js::IntValue(who.squadrank));
    Define(o, "insquad", kaui::js::BoolValue(who.insquad != 0));
    Define(o, "online", kaui::js::BoolValue(who.online != 0));
    if (who.online) {
        Define(o, "extended", kaui::js::BoolValue(who.extended != 0));
        Define(o, "hc", kaui::js::BoolValue(who.hc != 0));
        Define(o, "afk", kaui::js::BoolValue(who.afk != 0));
        if (who.country && who.branch) {
            // The name is looked up only for branches up to 3, and only a non-null one is defined.
            // A higher branch still gets its country and rank below, just no "branch" text.
            if (who.branch <= 3 && BranchName(int(who.branch)))
                Define(o, "branch", kaui::js::NewString(BranchName(int(who.branch))));
            Define(o, "country", NewCountry(int(who.country)));
            Define(o, "rank", NewRank(int(who.country), int(who.branch), who.rank));
            if (who.brigade) {
                Define(o, "brigade", NewBrigadeById(who.brigade));
                if (squadMember) {
                    o->missionId_ = who.missionid;
                    Define(o, "spawned", kaui::js::BoolValue(who.spawned != 0));
                    Define(o, "leader", kaui::js::BoolValue(who.leader != 0));
                    Define(o, "missionid", kaui::js::NumberValue(who.missionid));
                    DorvObjectId nearest = who.nearestCP;
                    // "nearestcp" is left out when the id matches no strategic object.
                    if (StratDB::StratObject* cp = FindStratObject(nearest))
                        Define(o, "nearestcp", new jsStratObject(cp, cp->stratClass));
                }
            }
        }
    }
    if (squadMember) {
        Define(o, "recruiting", kaui::js::BoolValue(who.recruiting != 0));
        // joinedtf tells the script how to read joined: 0 for no date, 1 for less than a day, 2
        // for a count of days, 3 for a count of 30-day months. Joined 45 days ago gives 2 and 45;
        // 100 days ago gives 3 and 3, as 100 / 30 rounds down.
        int frame = 0, count = 0;
        if (who.joined) {
            const uint32_t now = dorvClockSeconds();
            // The times are unsigned, so the comparison guards the subtraction: a join time ahead
            // of the clock counts as 0 days instead of wrapping to a huge number.
            const uint32_t days = now > who.joined ? (now - who.joined) / 86400 : 0;
            if (days == 0) frame = 1;
            else if (days < 90) frame = 2, count = int(days);
            else frame = 3, count = int(days / 30);
        }
        Define(o, "joinedtf", kaui::js::IntValue(frame));
        Define(o, "joined", kaui::js::IntValue(count));
    }
    return o;
}

kaui::js::Object* NewRecruiter(const Recruiter& r) {
    jsRecruiter* o = new jsRecruiter(r, kRecruiterFunctions);
    kaui::js::root_ptr<jsRecruiter> hold(o);
    // The record's bytes: country, branch, language, mission, activity.
    Define(o, "valid", kaui::js::BoolValue(r.recruiter != 0));
    // Only the low 32 bits of the name go out as a number, here and for squadhandle. A double
    // holds every 32-bit unsigned value exactly, where a signed int could not. The callsign below
    // is made from the whole value.
    Define(o, "handle", kaui::js::NumberValue(double(uint32_t(r.recruiter))));
    Define(o, "callsign", kaui::js::NewString(nameToNarrow(r.recruiter)));
    Define(o, "squadhandle", kaui::js::NumberValue(double(uint32_t(r.shortName))));
    Define(o, "squadshort", NameValue(r.shortName));
    Define(o, "squadname", kaui::js::NewString(r.name.c_str()));
    Define(o, "slogan", kaui::js::NewString(r.slogan.c_str()));
    Define(o, "branchid", kaui::js::IntValue(r.values[1]));
    Define(o, "language", kaui::js::IntValue(r.values[2]));
    Define(o, "country", NewCountry(r.values[0]));
    Define(o, "mission", kaui::js::IntValue(r.values[3]));
    Define(o, "activity", kaui::js::IntValue(r.values[4]));
    // Either place may be unknown to the strategic data. Its property is then missing rather than
    // null.
    DorvObjectId origin = r.location, target = r.location2;
    if (StratDB::StratObject* object = FindStratObject(origin))
        Define(o, "origin", new jsStratObject(object, object->stratClass));
    if (StratDB::StratObject* object = FindStratObject(target))
        Define(o, "target", new jsStratObject(object, object->stratClass));
    if (r.values[1] <= 3 && BranchName(r.values[1])) Define(o, "branch", kaui::js::NewString(BranchName(r.values[1])));
    return o;
}

}  // namespace jsclient

// ---- poll, squad invitation, message of the day -------------------------------------------------

namespace jsclient {
namespace {

kaui::js::Class kPollClass = {"poll"};
kaui::js::Class kSquadInviteClass = {"squadinvite"};
kaui::js::Class kMotdClass = {"motd"};
const kaui::js::FunctionSpec kPlain[] = {{nullptr, nullptr, 0, 0}};

class jsPoll : public kaui::js::Object {
public:
    explicit jsPoll(const OpinionPoll& p);
    bool SetProperty(int, jsval*) override { return true; }
    // A copy of the poll, which nVote later checks the choice against and takes the id from.
    OpinionPoll poll;
};

// vote(choice): sends the vote for a choice of the poll; true.
bool nVote(kaui::js::Args& a) {
    jsPoll* self = a.This<jsPoll>();
    if (!self || a.Count() < 1) return false;
    int32_t choice = 0;
    // A value that can't be converted counts as choice 0, the first one.
    if (!kaui::js::ToInt32(a.Arg(0), &choice)) choice = 0;
    const OpinionPoll& p = self->poll;
    qx3::Client* client = CurrentClient();
    // The choice must lie within both the poll's own count and the fixed capacity, the same limit
    // the constructor applies to the options it shows. With three choices, 0 to 2 are sent.
    // Anything else sends nothing, though the script still gets true.
    if (client && choice >= 0 && choice < p.choiceCount() && choice < OpinionPoll::kChoices) {
        OpinionChoice vote;
        vote.pollId = p.id;
        vote.index = uint8_t(choice);
        mapSendOpinionChoice(client->GetHostConnection(), vote);
    }
    a.SetResult(kaui::js::BoolValue(true));
    return true;
}
const kaui::js::FunctionSpec kPollFunctions[] = {{"vote", nVote, 1, 0}, {nullptr, nullptr, 0, 0}};

// Defined apart from the class because it names kPollFunctions, which needs nVote, which needs the
// class.
jsPoll::jsPoll(const OpinionPoll& p) : kaui::js::Object(&kPollClass, kPollFunctions, nullptr), poll(p) {
    kaui::js::root_ptr<jsPoll> hold(this);
    kaui::js::Array* options = new kaui::js::Array();
    // The count is capped at kChoices so that a larger one in the message can't lead past the end
    // of the choices array.
    const int count = std::min<int>(poll.choiceCount(), OpinionPoll::kChoices);
    for (int i = 0; i < count; ++i)
        options->SetElement(kaui::js::NewUTF8String(
                                std::string(poll.choices[i], strnlen(poll.choices[i], OpinionPoll::kChoiceMax)).c_str()),
                            unsigned(i));
    Define(this, "title", kaui::js::NewUTF8String(count > 0 ? poll.question.c_str() : ""));
    Define(this, "empty", kaui::js::BoolValue(count == 0));
    Define(this, "options", options);
}

const kaui::js::PropertySpec kInviteProps[] = {{"invited", 0, kFixed}, {nullptr, 0, 0}};

class jsSquadInvite : public kaui::js::Object {
public:
    explicit jsSquadInvite(const SquadInvite& i)
        : kaui::js::Object(&kSquadInviteClass, kPlain, kInviteProps), invite(i) {
        kaui::js::root_ptr<jsSquadInvite> hold(this);
        // Worked out once, when the object is made, and not refreshed: an invitation with time
        // 1000 is valid while the clock reads up to 1119. A script that keeps the object can
        // follow its age through "invited".
        Define(this, "valid", kaui::js::BoolValue(dorvClockSeconds() < invite.time + 120));
        Define(this, "inviter", NameValue(invite.message.who));
        Define(this, "squadname", kaui::js::NewUTF8String(invite.message.name.c_str()));
    }
    bool GetProperty(int id, jsval* vp) override {
        // The age in seconds, computed on each read. Both sides become doubles before the
        // subtraction, so a clock slightly behind the invitation gives a small negative number and
        // not an unsigned wrap.
        if (id == 0) *vp = kaui::js::NumberValue(double(dorvClockSeconds()) - double(invite.time));
        return true;
    }
    bool SetProperty(int, jsval*) override { return true; }
    SquadInvite invite;
};

}  // namespace

kaui::js::Object* NewPoll(const OpinionPoll& poll) { return new jsPoll(poll); }

// The cast checks the real type, so null or an object of another kind simply gives false.
bool PollHasQuestion(kaui::js::Object* poll) {
    jsPoll* p = dynamic_cast<jsPoll*>(poll);
    return p && p->poll.choiceCount() > 0;
}

kaui::js::Object* NewSquadInvite(const SquadInvite& invite) { return new jsSquadInvite(invite); }

// Gives 0 for null or for an object that isn't an invitation.
uint32_t SquadInviteTime(kaui::js::Object* invite) {
    jsSquadInvite* i = dynamic_cast<jsSquadInvite*>(invite);
    return i ? i->invite.time : 0;
}

// Needs no class of its own: all values are set as plain properties at creation, and nothing
// refers back to the message afterwards.
kaui::js::Object* NewMotd(const MOTD_REPLY& motd) {
    kaui::js::Object* o = new kaui::js::Object(&kMotdClass, kPlain, nullptr);
    kaui::js::root_ptr<kaui::js::Object> hold(o);
    Define(o, "type", kaui::js::IntValue(motd.type));
    Define(o, "added", kaui::js::NumberValue(motd.added));
    Define(o, "poster", NameValue(motd.poster));
    Define(o, "message", kaui::js::NewUTF8String(motd.message.c_str()));
    return o;
}

}  // namespace jsclient
