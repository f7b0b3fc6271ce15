// The test host's map feed: mission members with positions, one waypoint and the air warnings.
#include "mapfeed.h"

#include <cstdio>

#include "client/missionrecords.h"
#include "client/netmsg.h"
#include "client/chat.h"
#include "dorv/names.h"
#include "map/map.h"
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

void installAirWarnings(qx3test::GameHost& host)
{
  host.onReceive(CHAT_SERVICE, 14, [](qx3test::GameHost& h, int endpoint, ACTION_OBJECT* action) {
    AWSRequest request{};
    if (AWSRequest::packPayload(&request, 0, action) < 0) {
      std::printf("[testhost] an air-warning request on connection %d does not unpack\n", endpoint);
      std::fflush(stdout);
      return;
    }
    // Logged before the answer goes, so that a reader who has not yet seen this line knows the
    // client has not been answered.
    std::printf("[testhost] air-warning request row %d column %d\n", request.x, request.y);
    std::fflush(stdout);
    // The block starts at the request's row (x) and column (y); rows and columns count up.
    struct Block {
      AWSBlock block{};
      int packer(int direction, ACTION_OBJECT* a) { return AWSBlock::packPayload(&block, direction, a); }
    };
    static Block reply;
    reply = Block();
    reply.block.firstRow = request.x;
    reply.block.column = uint16_t(request.y & 0x7FF);
    reply.block.hasData = 1;
    const int i = kAwsRow - int(reply.block.firstRow);
    int cells = 0;
    if (i >= 0 && i < 16) {
      for (const auto& [column, level] : {std::pair{kAwsHighColumn, 2}, std::pair{kAwsLowColumn, 1}}) {
        const int j = column - int(reply.block.column);
        if (j < 0 || j >= 16) continue;
        reply.block.rowPresent[i] = 1;
        reply.block.levels[i][j] = uint8_t(level);
        ++cells;
      }
    }
    const bool sent = h.sendRecord(endpoint, CHAT_SERVICE, 14, reply) >= 0;
    std::printf("[testhost] air-warning answer row %d column %d: %d warned cells %s\n", request.x, request.y,
                cells, sent ? "sent" : "not sent");
    std::fflush(stdout);
  });
}

}  // namespace mapfeed
