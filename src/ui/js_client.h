// The script objects of the client's data (personas, brigades, missions, squads) and what they
// share: branch and country names, packed names as script texts, the waits for server replies.
#pragma once

#include <cstdint>

#include "client/Client.h"
#include "client/classdata.h"
#include "client/hcunit.h"
#include "client/missionrecords.h"
#include "kaui/src/ScriptObject.h"

class jsClient;
struct SpawnRef;

namespace jsclient {

constexpr unsigned kFixed =
    kaui::js::PROP_READONLY | kaui::js::PROP_PERMANENT | kaui::js::PROP_ENUMERATE;

// "none", "army", "airforce", "navy"; null above 3 (and below 0).
const char* BranchName(int branch);
// The wide text of a packed name.
kaui::js::jsval NameValue(uint64_t code);
// Defines a read-only permanent value on the object.
void Define(kaui::js::Object* o, const char* name, kaui::js::jsval v);
void Define(kaui::js::Object* o, const char* name, kaui::js::Object* child);

// The country object of an index: name, adjective, id, code and side for 0 to 9, nothing else.
kaui::js::Object* NewCountry(int country);
// The rank object of a country, branch and rank number.
kaui::js::Object* NewRank(int country, int branch, int rank);
// A persona of the persona list.
kaui::js::Object* NewPersonaSummary(const PersonaSummary& summary);
// The persona's record, or null for another object.
const PersonaSummary* PersonaRecord(kaui::js::jsval v);
// A brigade from a summary, from a detail (officers filled) or from a registry id.
kaui::js::Object* NewBrigade(const BrigadeSummary& summary);
kaui::js::Object* NewBrigade(const BrigadeDetail& detail);
kaui::js::Object* NewBrigadeById(uint16_t id);
// Replaces a brigade object's detail and refills its officer arrays (nothing for another object).
void SetBrigadeDetail(kaui::js::Object* brigade, const BrigadeDetail& detail);
uint16_t BrigadeId(kaui::js::jsval v);  // 0 for another object
// A brigade-control notice at an index of the client's notice list; its native veto.
kaui::js::Object* NewBrigadeNotice(const BrigadeControlNotice& notice, int index);
// A mission of the mission list (or the current mission).
kaui::js::Object* NewMission(const MissionDetail& detail);
// The mission object's record, or null for another object.
MissionDetail* MissionRecord(kaui::js::Object* mission);
// The mission room's entries before the mission and its members in game, with the country and
// branch of the held persona for their ranks.
kaui::js::Object* NewMissionRoomEntry(const RoomListEntry& entry, int country, int branch);
// The record of a room entry object, or null for another value.
const RoomListEntry* RoomEntryRecord(kaui::js::jsval v);
kaui::js::Object* NewMissionMember(const MissionMember& member, int country, int branch);
kaui::js::Object* NewMissionInvite(const MissionInvite& invite);
// The active mission (the persona list's current-persona block): mission, country, branch and
// brigade.
kaui::js::Object* NewActiveMission(const PersonaRef& active);
// The selected game instance (read live) and the reply code of the last selection (1 at first).
kaui::js::Object* NewInstance();
void SetInstanceResult(kaui::js::Object* instance, int code);
// The results of the last sortie; `nextrank` in the player's country and branch.
kaui::js::Object* NewMissionResults(const MissionResults& results, int country, int branch);
// The opinion poll (title, empty, options; native vote) and whether it has a question and
// choices.
kaui::js::Object* NewPoll(const OpinionPoll& poll);
bool PollHasQuestion(kaui::js::Object* poll);
// A squad invitation (valid, inviter, squadname; invited: seconds since it came) and its time.
kaui::js::Object* NewSquadInvite(const SquadInvite& invite);
uint32_t SquadInviteTime(kaui::js::Object* invite);
// A message of the day (type, added, poster, message).
kaui::js::Object* NewMotd(const MOTD_REPLY& motd);
// The reserved weapon to hold for the game client's current weapon-serial record: the held one
// when its record is the same (field by field), a new one when the serial number is non-zero,
// else null.
kaui::js::Object* HeldWeaponSerial(kaui::js::Object* held, const SpawnRef& current);
// The player's squad over the client's live record.
kaui::js::Object* NewSquad();
kaui::js::Object* NewChatWho(const ChatWho& who, bool squadMember);
// A recruiting offer; its native join asks to join the offering squad.
kaui::js::Object* NewRecruiter(const Recruiter& recruiter);

// The availability counter of a spawn list entry: capacity, current, minimumrank, index and
// spawnable ("spawnable", "notdeployed", "notpresent", "notpermitted", else "invalid").
kaui::js::Object* NewWeaponCounter(const WeaponCounter& counter, int typeNumber, int minimumRank);
// A "vehtype" object of the vehicle type with that identity (with its availability counter when
// one is given) and the type's vehicle type number; null when no type has the identity (an
// all-zero identity names none) or no vehicle type class is installed.
kaui::js::Object* NewVehtype(const WEAPON_SPEC& spec, const WeaponCounter* counter, int* typeNumber);
// The identity of the vehicle type a "vehtype" object shows; false for any other value.
bool VehtypeSpec(kaui::js::jsval v, WEAPON_SPEC* spec);

// The client every object talks to when it sends (the game's client unless a test sets one).
qx3::Client* CurrentClient();
// Sets the client the objects talk to (tests); null returns to the game's client.
void SetCurrentClient(qx3::Client* client);

// Waits for a reply slot as the client's natives do: pumps the network, keeps the interface
// drawing, and ends early when the connection the request went out on closes. The slot's new
// value, or -1 when the wait ended without a reply. Seconds are capped by the test cap.
int WaitForReply(qx3::Client* client, int slot, int seconds, int connection);
// Caps every wait (tests: 0 makes each wait a single pump); negative removes the cap.
void SetWaitCap(int seconds);
// What a wait does each step besides pumping (default: draws the interface); null restores it.
void SetWaitFrame(void (*frame)());

}  // namespace jsclient

// What the client's objects need of the vehicle type script class ("vehtype"); the class installs
// them when it is set up. Until then no vehicle type reaches the client's objects.
struct JsVehtypeHooks {
    // A new "vehtype" object of the type with that identity (with its availability counter when
    // one is given) and the type's vehicle type number; null when no type has the identity.
    kaui::js::Object* (*forSpec)(const WEAPON_SPEC& spec, const WeaponCounter* counter, int* typeNumber);
    // The identity of the type a "vehtype" object shows; false for any other value.
    bool (*specOf)(kaui::js::jsval v, WEAPON_SPEC* spec);
};
// Installs the hooks (copied); null goes back to the vehicle database's types.
void jsClientSetVehtypeHooks(const JsVehtypeHooks* hooks);

// Whether the player may veto the notice, by its veto class: 1 anyone, 2 high command or an
// officer in charge, 3 high command, 4 the officer in charge of that brigade.
bool jsNoticeVetoable(const BrigadeControlNotice& notice, qx3::Client* client);
// Sends the veto of a vetoable proposal (nominate or remove: the officer; move: target and
// origin; objectives: the target); true when the notice was a vetoable proposal.
bool jsSendVeto(const BrigadeControlNotice& notice, qx3::Client* client);

// Whether the player may add a waypoint: in a current mission (or a tutorial), as its leader, with
// no more non-report waypoints than the arena's "max_waypoints" (16 when missing).
bool jsCanAddWaypoint(qx3::Client* client);
// Whether the player may add a report: in a current mission (or a tutorial), with no more reports
// than "max_reports" (16), and as the leader or with no more own reports than
// "max_user_reports" (4).
bool jsCanAddReport(qx3::Client* client);

// Fills the 502-byte create-mission record: ids, type and subtype as 8 bits, and the description
// cut to the record's 480 bytes with its length cut with it.
void jsBuildMissionRequest(const sdm_lookup_id& origin, const sdm_lookup_id& target, int type,
                           int subtype, const char* text, MissionRequest* out);
