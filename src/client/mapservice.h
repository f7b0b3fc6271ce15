// The map data service (208): personas, brigades, the mission list, control points and polls.
//
// Most messages are a request and an answer of the same record (client/gamerecords.h, whose
// packers are defined with this service): the client's request slots send them through the
// senders below and the answers reach the client's handlers through the routers
// (client/route.h). The high-command unit list registers its units (client/hcunit.h) and the
// arena description fills the process-wide map below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "client/gamerecords.h"

constexpr uint8_t MAP_SERVICE = 208;

// The fixed 64-bit value of a persona status request: a protocol constant the server expects.
constexpr uint64_t kPersonaStatusProtocol = 0x0000000100000208ULL;

// Registers service 208's messages; 0, or -22 when a registration threw.
int mapInstallClientCallbacks();
// Forgets the service's message handles after the library was shut down, so that a restarted
// library can be installed again (tests).
void mapForgetHandles();

// ---- senders (each returns dorvSend's result) ---------------------------------------------------

// 1: asks for the persona list (an empty list).
int mapRequestPersonaList(int connection);
// 2: selects a persona (kind 2), or asks for the status without one (persona id 0: kind 1).
int mapSendPersonaStatus(int connection, uint32_t personaId, uint32_t country, uint32_t branch);
// 3: asks for the brigade summaries (an empty list).
int mapRequestBrigadeSummaries(int connection);
// 4: selects a brigade (status 2) or asks for its detail (status 1); any other status is -22.
int mapSendBrigadeSelection(int connection, int32_t status, uint16_t brigadeId);
// 5: asks for the mission list (an empty list with its list flag cleared).
int mapRequestMissionList(int connection);
// 11: the message without a body (registered; the game has no caller).
int mapSendNoBody(int connection);
// 15: the player's answer to an opinion poll.
int mapSendOpinionChoice(int connection, const OpinionChoice& choice);
// 16: a tutorial's completion mask, under the tutorial's packed name.
int mapSendTutorialProgress(int connection, const char* tutorial, uint64_t mask);

// ---- the arena description --------------------------------------------------------------------

// The arena's settings, text key to text value, filled by map message 8 for the whole process. A
// key keeps its first value; the map holds at most kMaxEntries keys.
class ArenaDescription {
 public:
  static constexpr size_t kMaxEntries = 1024;

  // The value of a key, or null when the key is unknown.
  static const char* Get(const char* key);
  // Adds a pair unless the key is present (or the map is full); true when added.
  static bool Add(const std::string& key, const std::string& value);
  static size_t Size();
  // Empties the map (tests).
  static void Clear();
};
