// The test host's spawn lists, one per side.
#include "spawnlist.h"

#include <cstdio>

#include "client/missionservice.h"
#include "stratfeed.h"
#include "support/gamehost.h"

namespace spawnlist {

namespace {

// The demo's spawnable kinds as category, class and type of a weapon identity, in the order the
// offline screen lists them: tank, lorry, field gun, fighter, rifleman, launch.
constexpr uint8_t kKinds[][3] = {{2, 2, 1}, {2, 3, 1}, {5, 7, 1}, {1, 1, 1}, {4, 5, 1}, {3, 4, 1}};
constexpr int kBritish = 1, kGerman = 4;
constexpr uint8_t kStatusNormal = 6;

}  // namespace

FacilityWeaponList listFor(int country, const sdm_lookup_id& facility)
{
  FacilityWeaponList list(0, facility);
  list.status = kStatusNormal;
  list.nextSupply = 600;
  if (country != kBritish && country != kGerman) return list;
  for (const auto& kind : kKinds) {
    const uint16_t i = list.count++;
    list.types[i] = WEAPON_SPEC{uint8_t(country), kind[0], kind[1], kind[2]};
    list.counters[i] = WeaponCounter{10, 10, 0};
    list.minimumRank[i] = 0;
  }
  return list;
}

bool install(qx3test::GameHost& host)
{
  return host.onReceive(MISSION_SERVICE, 204, [](qx3test::GameHost& h, int endpoint, ACTION_OBJECT* action) {
    static MissionSpawnSelect request;
    request = MissionSpawnSelect();
    if (request.packer(0, action) < 0) {
      std::printf("[testhost] a spawn-list request on connection %d does not unpack\n", endpoint);
      std::fflush(stdout);
      return;
    }
    const int country = stratfeed::personaCountry(endpoint);
    static FacilityWeaponList list;
    list = listFor(country, request.facility);
    h.sendRecord(endpoint, MISSION_SERVICE, 205, list);
    std::printf("[testhost] spawn list of %u vehicles of country %d for object %u of cell %d, %d on connection %d\n",
                unsigned(list.count), country, unsigned(request.facility.id), request.facility.x / 16,
                request.facility.y / 16, endpoint);
    std::fflush(stdout);
  });
}

}  // namespace spawnlist
