// The test host's side of a spawn through the game host.
#include "spawnflow.h"

#include <chrono>
#include <cstdio>

#include "client/comm.h"
#include "client/missionservice.h"
#include "client/netmsg.h"
#include "client/playerservice.h"
#include "client/vornclient.h"
#include "dorv/names.h"
#include "stratfeed.h"
#include "support/gamehost.h"

namespace spawnflow {

namespace {

// Strategic classes and types of the demo's objects: a town's army base (facility 10), its
// spawn hangar (building 20) and the boats' spawn building, the dock on its pond (building 25), in
// the town's cell.
constexpr uint8_t kFacilityClass = 2, kArmyBaseType = 9, kBuildingClass = 3, kSpawnBuildingType = 3;
constexpr uint16_t kArmyBaseId = 10, kSpawnHangarId = 20, kDockId = 25;
// The weapon category of sea vehicles ("SV_").
constexpr int kSeaCategory = 3;
uint16_t spawnBuildingOverride = 0;  // a building every reservation names (0: by the weapon's kind)
bool holdSpawns = false;              // spawn requests left unanswered

sdm_lookup_id armyBase(const DorvObjectId& town)
{
  return sdm_lookup_id{town.x, town.y, kArmyBaseId, kFacilityClass, kArmyBaseType};
}

// Unpacks a client's record into a fresh `record`; a record that does not unpack is logged as
// `what` and dropped (false).
template <class Record>
bool unpacked(Record& record, ACTION_OBJECT* action, const char* what, int endpoint)
{
  record = Record();
  if (record.packer(0, action) >= 0) return true;
  std::printf("[testhost] a %s that does not unpack, on connection %d\n", what, endpoint);
  std::fflush(stdout);
  return false;
}

// The mission request (mission 201, a request envelope with the mission id): answered with that
// mission's detail as the player's current mission.
void missionRequested(qx3test::GameHost& h, int endpoint, ACTION_OBJECT* action)
{
  static dorv_network_msg<MissionDetail> request;
  if (!unpacked(request, action, "mission request", endpoint)) return;
  for (int i = 0; i < 2; ++i) {
    MissionDetail detail = mission(i);
    if (detail.id != request.id) continue;
    detail.current = 1;
    detail.status = 1;
    static dorv_network_msg<MissionDetail> answer;
    answer = dorv_network_msg<MissionDetail>(detail, request.id, 0, ACTION_RECORD);
    h.sendRecord(endpoint, MISSION_SERVICE, 201, answer);
    std::printf("[testhost] mission %u joined on connection %d\n", detail.id, endpoint);
    std::fflush(stdout);
    return;
  }
  std::printf("[testhost] a request for unknown mission %u, on connection %d\n", unsigned(request.id), endpoint);
  std::fflush(stdout);
}

}  // namespace

uint16_t spawnBuildingFor(const WEAPON_SPEC& spec)
{
  return spec.wCategory == kSeaCategory ? kDockId : kSpawnHangarId;
}

namespace {

// A weapon reservation at a spawn point (player 200): reserved at the spawn building of the
// point's cell for the weapon's kind (the dock for a boat, else the spawn hangar), under a fresh
// serial.
void weaponReserve(qx3test::GameHost& h, int endpoint, ACTION_OBJECT* action)
{
  static uint32_t nextSerial = 7001;
  static PlayerWire<PlayerReserveRequest> request;
  if (!unpacked(request, action, "weapon reservation", endpoint)) return;
  static PlayerWire<WeaponReserved> reserved;
  reserved = PlayerWire<WeaponReserved>();
  reserved.value = 1;
  const uint16_t building = spawnBuildingOverride ? spawnBuildingOverride : spawnBuildingFor(request.spec);
  reserved.spawn.key = sdm_lookup_id{request.spawnPoint.x, request.spawnPoint.y, building, kBuildingClass,
                                     kSpawnBuildingType};
  reserved.spawn.serial = nextSerial++;
  reserved.spawn.spec = request.spec;
  h.sendRecord(endpoint, PLAYER_SERVICE, 201, reserved);
  std::printf("[testhost] weapon %d.%d.%d.%d reserved as %u at spawn building %u of cell %d, %d\n",
              request.spec.wCountry, request.spec.wCategory, request.spec.wClass, request.spec.wType,
              reserved.spawn.serial, unsigned(building), request.spawnPoint.x / 16, request.spawnPoint.y / 16);
  std::fflush(stdout);
}

// The activation (client control 3) naming the host's own address and game port: type 1 puts the
// player in the world, type 2 takes him out.
void sendActivation(qx3test::GameHost& h, int endpoint, uint32_t type)
{
  static VORN_ACTIVATE activation;
  activation = VORN_ACTIVATE();
  activation.type = type;
  activation.port = uint16_t(h.gamePort());
  activation.addressCount = 1;
  activation.addresses[0] = 0x7F000001;
  activation.serverTime = uint32_t(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  h.send(endpoint, VORN_SERVICE, 3, [](ACTION_OBJECT* a) { return activation.packer(1, a); });
}

// The spawn (player 214): the spawn position at the reserved weapon's spawn point, the
// activation naming the world host, and the move of the connection to it.
void spawnRequested(qx3test::GameHost& h, int endpoint, ACTION_OBJECT* action)
{
  static PlayerWire<PlayerSpawnRequest> request;
  if (!unpacked(request, action, "spawn request", endpoint)) return;
  if (holdSpawns) {
    std::printf("[testhost] spawn of weapon %u on connection %d held: not answered\n", request.spawn.serial, endpoint);
    std::fflush(stdout);
    return;
  }
  static PlayerWire<CrewPosition> position;
  position = PlayerWire<CrewPosition>();
  position.spawn = request.spawn;
  h.sendRecord(endpoint, PLAYER_SERVICE, 215, position);
  sendActivation(h, endpoint, 1);
  const int moved = h.moveToWorld(endpoint);
  std::printf("[testhost] spawn of weapon %u on connection %d: position, activation and the move to the world "
              "host %s\n",
              request.spawn.serial, endpoint, moved >= 0 ? "sent" : "failed");
  std::fflush(stdout);
}

// The player leaves the world (comm 53; the mission results are another handler's): he is taken
// out of the world and moved back to the game host (here the same listener again).
void worldLeft(qx3test::GameHost& h, int endpoint, ACTION_OBJECT*)
{
  sendActivation(h, endpoint, 2);
  const int moved = h.moveToWorld(endpoint);
  std::printf("[testhost] the player is out of the world on connection %d; the move back to the game host %s\n",
              endpoint, moved >= 0 ? "sent" : "failed");
  std::fflush(stdout);
}

// Back in the menus (mission 207, no payload): the client's word that it has left the world.
void backInTheMenus(qx3test::GameHost&, int endpoint, ACTION_OBJECT*)
{
  std::printf("[testhost] the player is back in the menus, on connection %d\n", endpoint);
  std::fflush(stdout);
}

}  // namespace

MissionDetail mission(int index)
{
  const bool fromAshford = index == 0;
  MissionDetail m;
  m.id = uint32_t(501 + index);
  m.type = uint32_t(index);
  m.population = uint8_t(4 + index);
  m.poster = nameEncode(index ? "Leader" : "Tester");
  m.origin = armyBase(fromAshford ? stratfeed::kAshford : stratfeed::kBrecken);
  m.target = fromAshford ? stratfeed::kBrecken : stratfeed::kAshford;
  return m;
}

void setSpawnBuilding(uint16_t id) { spawnBuildingOverride = id; }
void setHoldSpawns(bool hold) { holdSpawns = hold; }

bool install(qx3test::GameHost& host)
{
  const bool missions = host.onReceive(MISSION_SERVICE, 201, missionRequested);
  const bool reserves = host.onReceive(PLAYER_SERVICE, 200, weaponReserve);
  const bool spawns = host.onReceive(PLAYER_SERVICE, 214, spawnRequested);
  const bool exits = host.alsoOnReceive(COMM_SERVICE, 53, worldLeft);
  const bool menus = host.onReceive(MISSION_SERVICE, 207, backInTheMenus);
  return missions && reserves && spawns && exits && menus;
}

}  // namespace spawnflow
