// The player and crew service (227): weapon reservations, spawning and crews. The client object's
// senders (client/Client.h) fill the request records below and send them through the service's
// registered messages; the answers are unpacked here and handed to the routers (client/route.h).
#pragma once

#include <cstdint>

#include "client/gamerecords.h"
#include "dorv/fields.h"

constexpr uint8_t PLAYER_SERVICE = 227;

// Registers service 227's messages; 0, or -22 when a registration threw.
int playerInstallClientCallbacks();

// ---- request records (what the client's senders hand to dorvSend) ----

// 200: reserve a weapon at a spawn point.
struct PlayerReserveRequest {
  sdm_lookup_id spawnPoint;
  WEAPON_SPEC spec{};
  uint32_t flag = 0;
};

// 209: ask for the crews of the client's current spawn.
struct PlayerCrewsRequest {
  SpawnRef spawn;
  uint32_t value = 0;
};

// 214: spawn into a reserved weapon.
struct PlayerSpawnRequest {
  SpawnRef spawn;
  uint8_t flag = 0;
};

// 220: the vehicle report: a weapon and, when `given`, a position (three doubles).
struct PlayerVehicleReport {
  WEAPON_SPEC spec{};
  double position[3] = {};
  uint8_t given = 0;
};

// ---- wire forms: one routine per record for both directions ----

int playerFields(DorvFields& f, SpawnRef& r);
int playerFields(DorvFields& f, PlayerReserveRequest& r);
int playerFields(DorvFields& f, PlayerCrewsRequest& r);
int playerFields(DorvFields& f, PlayerSpawnRequest& r);
int playerFields(DorvFields& f, PlayerVehicleReport& r);
int playerFields(DorvFields& f, WeaponReserved& r);
int playerFields(DorvFields& f, WeaponReserveFailed& r);
int playerFields(DorvFields& f, COMMANDED_WEAPON& r);
// 204: the object id, a signed 16-bit count, then the weapons. A count of 0 or below is an empty
// list; a count above the list's storage (64) is refused with -22.
int playerFields(DorvFields& f, CommandedWeapons& r);
int playerFields(DorvFields& f, CrewJoinAccept& r);
int playerFields(DorvFields& f, FE_JOIN_PERM_REQUEST& r);
int playerFields(DorvFields& f, FE_CREW_BAILED& r);
// 215: the three floats travel only when the position word is non-zero; flags bits 0-2 are the
// three 1-bit flags.
int playerFields(DorvFields& f, CrewPosition& r);

// A record of the service with its `packer`, for the receive helpers and the test host.
template <class T>
struct PlayerWire : T {
  PlayerWire() = default;
  explicit PlayerWire(const T& record) : T(record) {}
  int packer(int direction, ACTION_OBJECT* action)
  {
    DorvFields f(direction, action);
    playerFields(f, static_cast<T&>(*this));
    return f.position();
  }
};

// 203 carries the object id alone, 210 and 213 a 32-bit value alone: their records are the
// plain sdm_lookup_id and uint32_t.
