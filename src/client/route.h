// Routing of received game messages: a service's receive callback unpacks a message into a record
// and hands it to one router here, which finds the client attached to the connection the message
// came on and calls its handler. A message on a connection without a client is dropped. Routers
// return 0 unless noted; a record that failed to unpack never reaches them.
//
// Records in a message wrapper (client/netmsg.h) are routed by the `netRoute` overloads, which the
// wrappers' receive callbacks find by their argument type.
#pragma once

#include <cstdint>

#include "client/Client.h"
#include "client/netmsg.h"
#include "dorv/records.h"

namespace Chat {
struct HostMessage;
struct TuneToChannel;
struct UserNLA;
struct Redirect;
struct GCIMessage;
struct LocalizedMessage;
}  // namespace Chat

// ---- client control 128 ----
int routeDialog(int connection, uint8_t code);                         // 128/1
int routeActivate(int connection, const VORN_ACTIVATE& record);        // 128/3 (type 1 or 2)

// ---- comm 140 ----
int routeVehicleRequestResponse(int connection, const VEHICLE_REQUEST& reply);  // 140/31
int routeUpdateList(int connection, const VEHICLE_UPDATE_LIST& list);           // 140/35
int routeForcedCellExit(int connection, uint32_t value);                        // 140/53
int routeTableContactReply(int connection, const CLIENT_TABLE_CONTACT& reply);  // 140/62
int routeMobileSpawnUpdate(int connection, uint8_t action);                     // 140/64

// ---- strategic 151 ----
int routeSuperCellStatus(int connection, const STRAT_SUPERCELL_PACKET& packet);  // 151/0
int routeCPFacilitiesUpdate(int connection, const CPFacilitiesUpdate& update);   // 151/14

// ---- chat 205 ----
int routeChatHostMessage(int connection, const Chat::HostMessage& message);          // 205/203
int routeChatTuneToChannel(int connection, const Chat::TuneToChannel& message);      // 205/204
int routeChatNLA(int connection, const Chat::UserNLA& message);                      // 205/208
int routeChatRedirect(int connection, const Chat::Redirect& redirect);               // 205/212
int routeChatGCIMessage(int connection, const Chat::GCIMessage& message);            // 205/216
int routeMotd(int connection, const MOTD_REPLY& motd);                               // 205/221
int routeChatLocalizedMessage(int connection, const Chat::LocalizedMessage& message);// 205/222
int routeSquadControl(int connection, const SquadControlResult& result);             // 205/228
// 205/244: the handler's result as a truth value.
int routeServerTrackedObject(int connection, int type, ACTION_OBJECT* action);
// 205/242, on GameClient::Instance.
int routeBrigadeControlNotice(int connection, const BrigadeControlNotice& notice);
int netRoute(int connection, dorv_network_msg<Waypoint>& message);             // 205/238
int netRoute(int connection, dorv_network_msg<WaypointControlMsg>& message);   // 205/239
int netRoute(int connection, dorv_network_msg<MissionInvite>& message);        // 205/249
int netRoute(int connection, dorv_network_array<ChatWho>& array);              // 205/7
int netRoute(int connection, dorv_network_array<Waypoint>& array);             // 205/240
int netRoute(int connection, dorv_network_array<MissionMember>& array);        // 205/219
int netRoute(int connection, dorv_network_array<Recruiter>& array);            // 205/247
int netRoute(int connection, dorv_network_array<BrigadeControlList>& array);   // 205/243, on GameClient::Instance
int netRoute(int connection, dorv_network_object<SquadMsg>& message);          // 205/227
// 205/229: no handler; 0 for action 1, -22 otherwise.
int netRoute(int connection, dorv_network_object<EditString>& message);

// ---- map 208 ----
int routePersonaList(int connection, const PersonaSummaries& list);          // 208/1
int routePersonaSelect(int connection, const PersonaStatus& status);         // 208/2
int routeBrigadeSummaries(int connection, const BrigadeSummaries& list);     // 208/3
int routeBrigadeSelection(int connection, const BrigadeSelection& selection);// 208/4
int routeMissionList(int connection, const MissionList& list);               // 208/5
int routeCPUpdateList(int connection, const CPUpdateList& list);             // 208/12
int routeTutorialCompletion(int connection, const TutorialCompletion& record);// 208/16, on GameClient::Instance
int netRoute(int connection, dorv_network_array<HCUnitLocation>& array);     // 208/13
int netRoute(int connection, dorv_network_object<OpinionPoll>& message);     // 208/14
int netRoute(int connection, dorv_network_object<SwingMeter>& message);      // 208/17

// ---- player 227 ----
int routeWeaponReserved(int connection, const WeaponReserved& record);          // 227/201
int routeWeaponReserveFailed(int connection, const WeaponReserveFailed& record);// 227/202
int routeCommandedWeapons(int connection, const CommandedWeapons& weapons);     // 227/204
int routeCrewJoinAccept(int connection, const CrewJoinAccept& record);          // 227/206
int routeCrewJoinDeny(int connection, uint32_t value);                          // 227/207
int routeJoinPermissionRequest(int connection, const FE_JOIN_PERM_REQUEST& r);  // 227/208
int routeCrewPostExpired(int connection, const SpawnRef& spawn);                // 227/211
int routeSpawnPosition(int connection, const CrewPosition& record);             // 227/215
int routeCrewBailed(int connection, const FE_CREW_BAILED& record);              // 227/217

// ---- mission 238 ----
int netRoute(int connection, dorv_network_msg<MissionDetail>& message);         // 238/201
int routeMissionPostReply(int connection, const MissionPostReply& reply);       // 238/203
int routeWeaponList(int connection, const FacilityWeaponList& list);            // 238/205
int routeMissionResults(int connection, const MissionResults& results);         // 238/208
int routeRoomListChanges(int connection, const RoomList& changes);              // 238/209
int routeMissionStatus(int connection, const MissionStatus& status);            // 238/210
int netRoute(int connection, dorv_network_msg<MissionListUpdateMsg>& message);  // 238/212

// ---- instance 209 ----
int routeInstanceSelection(int connection, const InstanceSelection& selection); // 209/2 (status 1)
