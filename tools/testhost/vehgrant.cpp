// The test host's vehicle grants.
#include "vehgrant.h"

#include <cstdio>
#include <map>

#include "client/comm.h"
#include "support/gamehost.h"

namespace vehgrant {

// Turns vehicle requests into grants and keeps the category of recent ones by vehicle id. The
// handler set up by install unpacks a request, has grantOf make the reply, stores the category and
// sends the reply; vehtraffic later looks the category up so that only ground vehicles are struck.
VEHICLE_REQUEST grantOf(const VEHICLE_REQUEST& request, uint32_t id)
{
  VEHICLE_REQUEST reply = request;
  reply.ref.serial = id;
  reply.replyCode = 0;
  reply.value16 = 12;
  reply.trailing[0] = 0;
  reply.trailing[1] = reply.ref.spec.wCountry;
  reply.trailing[2] = 0;
  return reply;
}

namespace {
// The categories of the vehicles granted, by id: the newest 1024.
std::map<uint32_t, int> gCategories;
}  // namespace

int grantedCategory(uint32_t id)
{
  // A lookup with find adds no entry for an unknown id, which would count towards the 1024.
  const auto it = gCategories.find(id);
  return it == gCategories.end() ? 0 : it->second;
}

bool install(qx3test::GameHost& host)
{
  return host.onReceive(COMM_SERVICE, 44, [](qx3test::GameHost& h, int endpoint, ACTION_OBJECT* action) {
    static uint32_t nextId = 5001;
    VEHICLE_REQUEST request;
    if (request.packRequest(0, action) < 0) {
      std::printf("[testhost] a vehicle request that does not unpack, on connection %d\n", endpoint);
      return;
    }
    VEHICLE_REQUEST reply = grantOf(request, nextId++);
    // Ids count up from 5001, so the map's lowest key is the oldest grant: the 1025th grant drops
    // 5001.
    if (gCategories.size() >= 1024) gCategories.erase(gCategories.begin());
    gCategories[reply.ref.serial] = request.ref.spec.wCategory;
    std::printf("[testhost] vehicle request for type %d.%d.%d.%d granted as vehicle %u\n", request.ref.spec.wCountry,
                request.ref.spec.wCategory, request.ref.spec.wClass, request.ref.spec.wType, reply.ref.serial);
    std::fflush(stdout);
    h.send(endpoint, COMM_SERVICE, 31, [&reply](ACTION_OBJECT* a) { return reply.packReply(1, a); });
  });
}

}  // namespace vehgrant
