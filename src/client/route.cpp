// The routers: each finds the client attached to the connection a message came on and calls the
// handler of that message; a message on a connection without a client is dropped.
#include "client/route.h"

#include "client/GameClient.h"
#include "client/chat.h"
#include "client/classdata.h"
#include "client/comm.h"
#include "client/poscodec.h"
#include "client/stratqueue.h"

namespace {

// Runs `call` on the connection's client; 0 either way.
template <class Call>
int toClient(int connection, Call call)
{
  // The lookup runs afresh for each message, so no client pointer is held between messages. The
  // call runs synchronously here, which is why the routers' lambdas may capture their arguments by
  // reference; storing a lambda for later would leave those references dangling.
  if (qx3::Client* client = qx3::Client::FromConnection(connection))
    call(*client);
  // The caller cannot tell a dropped message from a handled one by this result. A router that must
  // report the handler's answer, like routeServerTrackedObject, does its own lookup.
  return 0;
}

// A count that does not fit its storage refuses the whole record.
bool fits(const char* what, uint32_t count, int storage)
{
  // The comparison is unsigned, so a count that was negative before conversion shows up as a huge
  // value and is refused too. The limit is inclusive: with a storage of 16, a count of 16 passes
  // and 17 does not.
  if (count <= uint32_t(storage))
    return true;
  // Nothing is clamped: a record with too many entries is logged and dropped whole, so a handler
  // never gets a shortened list.
  clientLog("[route] %s with %u entries refused (storage %d)", what, count, storage);
  return false;
}

}  // namespace

// ---- client control ----

int routeDialog(int connection, uint8_t code)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessDialog(code); });
}

// Type 1 activates and type 2 deactivates, both with the address and port from the record.
int routeActivate(int connection, const VORN_ACTIVATE& record)
{
  return toClient(connection, [&](qx3::Client& c) {
    // This test comes before the address is stored, so a record of another type leaves the
    // client's host address as it was.
    if (record.type != 1 && record.type != 2)
      return;
    // The address is stored for a deactivation as well, and before either call, so both run with
    // the new host address already in place.
    c.SetHostAddress(record.address, record.port);
    if (record.type == 1)
      c.Activate(1, record.address, record.port);
    else
      c.Deactivate(1, record.address, record.port);
  });
}

// ---- comm ----

int routeVehicleRequestResponse(int connection, const VEHICLE_REQUEST& reply)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessVehicleRequestResponse(reply); });
}

// By its declaration the decoded list is one process-wide record, cleared before each message, so
// whatever the handler needs after it returns has to be copied out.
int routeUpdateList(int connection, const VEHICLE_UPDATE_LIST& list)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessUpdateList(list); });
}

int routeForcedCellExit(int connection, uint32_t value)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessForcedCellExit(value); });
}

int routeTableContactReply(int connection, const CLIENT_TABLE_CONTACT& reply)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessTableContactReply(reply); });
}

int routeMobileSpawnUpdate(int connection, uint8_t action)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessMobileSpawnUpdate(action); });
}

// ---- strategic ----

int routeSuperCellStatus(int connection, const STRAT_SUPERCELL_PACKET& packet)
{
  return toClient(connection, [&](qx3::Client& c) { c.ApplySuperCellStatus(packet); });
}

int routeCPFacilitiesUpdate(int connection, const CPFacilitiesUpdate& update)
{
  // The count is checked before the client is looked up, so an oversized update is logged even on
  // a connection that has no client. The refusal returns 0, the same as a normal delivery.
  if (!fits("control-point facility list", update.count, kMaxFacilities))
    return 0;
  return toClient(connection, [&](qx3::Client& c) { c.ProcessCPFacilitiesUpdate(update); });
}

// ---- chat ----

int routeChatHostMessage(int connection, const Chat::HostMessage& message)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessChatHostMessage(message); });
}

int routeChatTuneToChannel(int connection, const Chat::TuneToChannel& message)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessChatTuneToChannel(message); });
}

int routeChatNLA(int connection, const Chat::UserNLA& message)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessChatNLA(message); });
}

int routeChatRedirect(int connection, const Chat::Redirect& redirect)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessChatRedirect(redirect); });
}

int routeChatGCIMessage(int connection, const Chat::GCIMessage& message)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessChatGCIMessage(message); });
}

int routeMotd(int connection, const MOTD_REPLY& motd)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessMotd(motd); });
}

int routeChatLocalizedMessage(int connection, const Chat::LocalizedMessage& message)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessChatLocalizedMessage(message); });
}

int routeSquadControl(int connection, const SquadControlResult& result)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessSquadControl(result); });
}

int routeServerTrackedObject(int connection, int type, ACTION_OBJECT* action)
{
  // The lookup is written out because toClient discards what its call returns, and this router
  // passes the handler's result on.
  qx3::Client* client = qx3::Client::FromConnection(connection);
  // The null test must stay first, since && then skips the handler call. A missing client gives 0,
  // the same as a handler that returned false.
  return client != nullptr && client->ReceiveServerTrackedObject(type, action) ? 1 : 0;
}

// The connection is not consulted: the notice goes to the process-wide GameClient, even if no
// client is attached to the connection it came on.
int routeBrigadeControlNotice(int connection, const BrigadeControlNotice& notice)
{
  GameClient::Instance()->ProcessBrigadeControlNotice(notice);
  return 0;
}

int netRoute(int connection, dorv_network_msg<Waypoint>& message)
{
  // The second argument is the message id, taken through 32 unsigned bits and then made signed, so
  // an id of 0xFFFFFFFF arrives as -1. Waypoints that come in an array get the constant 2 there
  // instead.
  return toClient(connection, [&](qx3::Client& c) { c.ProcessWaypoint(message.payload, int(uint32_t(message.id))); });
}

int netRoute(int connection, dorv_network_msg<WaypointControlMsg>& message)
{
  // This message hands over its value and id rather than a payload, and the handler's first
  // argument is always null on this path.
  return toClient(connection, [&](qx3::Client& c) { c.ProcessWaypointControl(nullptr, message.value, message.id); });
}

int netRoute(int connection, dorv_network_msg<MissionInvite>& message)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessMissionInvite(message.payload); });
}

// The array's id goes with each entry to the handler, and an empty array still reaches the client
// through a separate call.
int netRoute(int connection, dorv_network_array<ChatWho>& array)
{
  return toClient(connection, [&](qx3::Client& c) {
    const uint32_t id = uint32_t(array.id);
    // Without this branch an empty answer would run the loop zero times and the client would hear
    // nothing about that id.
    if (array.size() == 0) {
      c.ProcessEmptyChatWhoList(id);
      return;
    }
    for (size_t i = 0; i < array.size(); ++i)
      c.ProcessChatWho(id, array.items[i]);
  });
}

// An empty array makes no handler call at all, unlike the ChatWho and Recruiter arrays, which
// report emptiness.
int netRoute(int connection, dorv_network_array<Waypoint>& array)
{
  return toClient(connection, [&](qx3::Client& c) {
    for (size_t i = 0; i < array.size(); ++i)
      c.ProcessWaypoint(array.items[i], 2);
  });
}

// Members are delivered one at a time in array order; the handler is told neither the array's id
// nor its size, and an empty array passes silently.
int netRoute(int connection, dorv_network_array<MissionMember>& array)
{
  return toClient(connection, [&](qx3::Client& c) {
    for (size_t i = 0; i < array.size(); ++i)
      c.ProcessMissionMember(array.items[i]);
  });
}

int netRoute(int connection, dorv_network_array<Recruiter>& array)
{
  return toClient(connection, [&](qx3::Client& c) {
    // The first-entry flag below is never raised for an empty list, so emptiness needs its own
    // call.
    if (array.size() == 0) {
      c.ProcessEmptyRecruiterList(1);
      return;
    }
    // The flag marks where a list begins: three recruiters are delivered with true, false, false.
    // The order of the loop therefore matters.
    for (size_t i = 0; i < array.size(); ++i)
      c.ProcessRecruiter(array.items[i], i == 0);
  });
}

// Works on the process-wide GameClient and ignores the connection. Access is set before the
// entries are processed, so their handler already sees the new setting.
int netRoute(int connection, dorv_network_array<BrigadeControlList>& array)
{
  GameClient* client = GameClient::Instance();
  // A list with a non-zero id grants the player brigade control.
  client->SetBrigadeControlAccess(array.id != 0);
  // The entries are processed whatever the id was, so a list with id 0 withdraws access and still
  // delivers its contents.
  for (size_t i = 0; i < array.size(); ++i)
    client->ProcessBrigadeControlList(array.items[i]);
  return 0;
}

int netRoute(int connection, dorv_network_object<SquadMsg>& message)
{
  return toClient(connection, [&](qx3::Client& c) {
    // One message type serves two handlers: a non-zero who makes it an invitation, and zero an
    // ordinary squad message.
    if (message.payload.who != 0)
      c.ProcessSquadInvite(message.payload);
    else
      c.ProcessSquadMsg(message.payload);
  });
}

int netRoute(int connection, dorv_network_object<EditString>& message)
{
  // Neither the connection nor the string is looked at; the result depends on the action alone.
  return message.action == ACTION_RECORD ? 0 : -DORV_EINVAL;
}

// ---- map ----

int routePersonaList(int connection, const PersonaSummaries& list)
{
  if (!fits("persona list", list.count, kMaxPersonas))
    return 0;
  return toClient(connection, [&](qx3::Client& c) { c.ProcessPersonaList(list); });
}

int routePersonaSelect(int connection, const PersonaStatus& status)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessPersonaSelect(status); });
}

int routeBrigadeSummaries(int connection, const BrigadeSummaries& list)
{
  if (!fits("brigade summaries", list.count, kMaxBrigades))
    return 0;
  return toClient(connection, [&](qx3::Client& c) { c.ProcessBrigadeSummaries(list); });
}

int routeBrigadeSelection(int connection, const BrigadeSelection& selection)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessBrigadeSelection(selection); });
}

int routeMissionList(int connection, const MissionList& list)
{
  if (!fits("mission list", list.count, kMaxMissions))
    return 0;
  return toClient(connection, [&](qx3::Client& c) { c.ProcessMissionList(list); });
}

int routeCPUpdateList(int connection, const CPUpdateList& list)
{
  if (!fits("control-point list", list.count, kMaxControlPoints))
    return 0;
  return toClient(connection, [&](qx3::Client& c) { c.ProcessCPUpdateList(list); });
}

// Like the brigade control routers, this one goes to the process-wide GameClient and does not
// depend on a client being attached to the connection.
int routeTutorialCompletion(int connection, const TutorialCompletion& record)
{
  GameClient::Instance()->ProcessTutorialCompletion(record);
  return 0;
}

int netRoute(int connection, dorv_network_array<HCUnitLocation>& array)
{
  // The result is ignored because toClient returns 0 either way, and the array still has to be
  // reset below.
  toClient(connection, [&](qx3::Client& c) {
    for (size_t i = 0; i < array.size(); ++i)
      c.ProcessHCUnitLocation(array.items[i]);
  });
  // The reset stands outside the lambda, so it also happens when no client was found. It must
  // follow the loop, which reads the items. The other array overloads here leave their array
  // untouched.
  array.items.clear();
  array.kind = ACTION_IDLE;
  array.cursor = 0;
  return 0;
}

int netRoute(int connection, dorv_network_object<OpinionPoll>& message)
{
  const OpinionPoll& poll = message.payload;
  // A poll with an empty question or a count below 2 is dropped without a log line: a count of 1
  // is ignored, while 2 goes through.
  if (poll.question.empty() || poll.count < 2)
    return 0;
  return toClient(connection, [&](qx3::Client& c) { c.ProcessOpinionPoll(poll); });
}

int netRoute(int connection, dorv_network_object<SwingMeter>& message)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessSwingMeter(message.payload); });
}

// ---- player ----

int routeWeaponReserved(int connection, const WeaponReserved& record)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessWeaponReserved(record); });
}

int routeWeaponReserveFailed(int connection, const WeaponReserveFailed& record)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessWeaponReserveFailed(record); });
}

int routeCommandedWeapons(int connection, const CommandedWeapons& weapons)
{
  // The limit is kMaxFacilities, the same constant that bounds the facility list and the facility
  // weapon list, so changing it moves all three checks.
  if (!fits("commanded weapons", weapons.count, kMaxFacilities))
    return 0;
  return toClient(connection, [&](qx3::Client& c) { c.ProcessCommandedWeapons(weapons); });
}

int routeCrewJoinAccept(int connection, const CrewJoinAccept& record)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessCrewJoinAccept(record); });
}

int routeCrewJoinDeny(int connection, uint32_t value)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessCrewJoinDeny(value); });
}

int routeJoinPermissionRequest(int connection, const FE_JOIN_PERM_REQUEST& r)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessJoinPermissionRequest(r); });
}

int routeCrewPostExpired(int connection, const SpawnRef& spawn)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessCrewPostExpired(spawn); });
}

int routeSpawnPosition(int connection, const CrewPosition& record)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessSpawnPosition(record); });
}

int routeCrewBailed(int connection, const FE_CREW_BAILED& record)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessCrewBailed(record); });
}

// ---- mission ----

int netRoute(int connection, dorv_network_msg<MissionDetail>& message)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessMissionDetail(message.payload); });
}

int routeMissionPostReply(int connection, const MissionPostReply& reply)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessMissionPostReply(reply); });
}

int routeWeaponList(int connection, const FacilityWeaponList& list)
{
  if (!fits("facility weapon list", list.count, kMaxFacilities))
    return 0;
  return toClient(connection, [&](qx3::Client& c) { c.ProcessWeaponList(list); });
}

int routeMissionResults(int connection, const MissionResults& results)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessMissionResults(results); });
}

int routeRoomListChanges(int connection, const RoomList& changes)
{
  if (!fits("room list", changes.count, kMaxRoomEntries))
    return 0;
  return toClient(connection, [&](qx3::Client& c) { c.ProcessRoomListChanges(changes); });
}

int routeMissionStatus(int connection, const MissionStatus& status)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessMissionStatus(status); });
}

int netRoute(int connection, dorv_network_msg<MissionListUpdateMsg>& message)
{
  // The id is all the handler receives from this message, converted to unsigned 32 bits; nothing
  // else in the wrapper is read here.
  return toClient(connection, [&](qx3::Client& c) { c.ProcessMissionListUpdate(uint32_t(message.id)); });
}

// ---- instance ----

int routeInstanceSelection(int connection, const InstanceSelection& selection)
{
  return toClient(connection, [&](qx3::Client& c) { c.ProcessInstanceSelection(selection); });
}
