// The mission service (238): mission posts, details, rooms, weapon lists and results.
//
// The client's requests go out through the senders below (each returns dorvSend's result); the
// server's answers are unpacked into local records and routed to the client of their connection
// (client/route.h). The records themselves live in client/gamerecords.h; their packers are here.
#pragma once

#include <cstdint>

#include "client/gamerecords.h"
#include "dorv/fields.h"

constexpr uint8_t MISSION_SERVICE = 238;

// Registers service 238's messages; 0, or -22 when a registration threw.
int missionInstallCallbacks();
// Forgets the service's message handles after the library was shut down, so that a restarted
// library can be installed again (tests).
void missionForgetHandles();

// ---- senders ----------------------------------------------------------------------------------

// 202: posts a mission.
int missionSendPost(int connection, MissionRequest& request);
// 211: joins a mission (0 leaves the current one).
int missionSendJoin(int connection, uint32_t missionId);
// 204: selects a spawn facility with two flags.
int missionSendSpawnSelect(int connection, const sdm_lookup_id& facility, int flag1, int flag2);
// 206: one signed 16-bit value (registered; the game has no caller).
int missionSendValue16(int connection, int16_t value);
// 207: no body.
int missionSendNoBody(int connection);
// 201: asks for a mission's detail; the id and the flag travel in the envelope, no record.
int missionRequestDetail(int connection, uint32_t missionId, uint32_t flag);

// ---- record parts shared with the map service -----------------------------------------------

// Builds a strategic-object key: supercell x and y times 16, the id's low 16 bits, then its bits
// 16-23 and 24-31 in the two last bytes. Returns the key; null in, null out.
sdm_lookup_id* sdmLookupIdSet(sdm_lookup_id* key, int supercellX, int supercellY, uint32_t id);

// A "seconds from now" time in `width` bits: t - now + 1 for a time not yet past (capped at the
// field's largest value), 0 for a past one; unpacking sets now + value.
int missPackSecondsFromNow(DorvFields& f, uint32_t& time, int width);
// The core of a mission detail (id to poster), as the mission list of the map service carries it.
int missPackMissionCore(DorvFields& f, MissionDetail& detail);
// A facility weapon counter: capacity and current count (10 bits each, 999 at most) and the
// spawn status (4 bits).
int missPackWeaponCounter(DorvFields& f, WeaponCounter& counter);

// The texts under which the scripts read the coded values; "invalid" (or null for a mission type)
// outside their tables.
const char* missionTypeName(uint32_t type);
const char* missionSpawnStatusName(uint32_t status);
const char* missionSpawnListStatusName(uint32_t status);
