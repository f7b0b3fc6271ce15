// The test host's map feed: mission members with positions and one waypoint.
#include "mapfeed.h"

#include "client/missionrecords.h"
#include "client/netmsg.h"
#include "client/chat.h"
#include "dorv/names.h"
#include "support/gamehost.h"

namespace mapfeed {

bool sendMapFeed(qx3test::GameHost& host, int endpoint)
{
  static dorv_network_array<MissionMember> members;
  members = dorv_network_array<MissionMember>(1, 0);
  members.kind = ACTION_RECORD;
  for (const Placed& p : kMembers) {
    MissionMember m;
    m.callsign = nameEncode(p.name);
    m.rank = 3;
    m.vehicle = WEAPON_SPEC{1, 2, 1, 1};  // an allied ground vehicle
    m.first = p.x;
    m.second = p.y;
    members.items.push_back(m);
  }
  const bool membersSent = host.sendRecord(endpoint, CHAT_SERVICE, 219, members) >= 0;

  // Mode 2 (the envelope's id): a waypoint the host keeps, stored under its name.
  static dorv_network_msg<Waypoint> waypoint;
  waypoint = dorv_network_msg<Waypoint>(Waypoint(0, nameEncode(kWaypoint.name), nameEncode("Leader"), kWaypointKind,
                                                 0, kWaypoint.x, kWaypoint.y, 0, "Objective"),
                                        2, 0, ACTION_RECORD);
  const bool waypointSent = host.sendRecord(endpoint, CHAT_SERVICE, 238, waypoint) >= 0;
  return membersSent && waypointSent;
}

}  // namespace mapfeed
