// The test host's side of a sortie: hits on the host's vehicles, world exit and mission results.
#include "session.h"

#include <cstdio>

#include "client/comm.h"
#include "client/gamerecords.h"
#include "client/missionservice.h"
#include "client/poscodec.h"
#include "dorv/names.h"
#include "ordnance.h"
#include "support/gamehost.h"

namespace session {

namespace {

// The hits the player's rounds made in this sortie.
struct Sortie {
  int hits = 0;
};
Sortie gSortie;

// A hit the player's rounds made (comm 42): logged with its target and parts.
void hitReported(qx3test::GameHost&, int endpoint, ACTION_OBJECT* action) {
  static VEHICLE_HIT hit;
  hit = VEHICLE_HIT();
  if (hit.packer(0, action) < 0) {
    std::printf("[testhost] a hit report that does not unpack, on connection %d\n", endpoint);
    std::fflush(stdout);
    return;
  }
  ++gSortie.hits;
  unsigned amount = 0;
  for (uint32_t i = 0; i < hit.count && i < uint32_t(VEHICLE_HIT::kSlots); ++i) amount += hit.amount[i];
  std::printf("[testhost] hit on vehicle %u by vehicle %u: %u parts, amount %u, on connection %d\n", hit.value3,
              hit.value2, unsigned(hit.count), amount, endpoint);
  // Each damage zone of the report in the client's form: number (component zones with a c),
  // hits, energy code.
  std::printf("[testhost] zones of the hit on vehicle %u:", hit.value3);
  for (uint32_t i = 0; i < hit.count && i < uint32_t(VEHICLE_HIT::kSlots); ++i)
    std::printf(" %d%sx%d/%u", hit.part[i] & 0x7f, (hit.part[i] & 0x80) ? "c" : "", int(hit.hits[i]),
                unsigned(hit.amount[i]));
  std::printf("\n");
  std::fflush(stdout);
}

// Damage the player's rounds did to buildings (comm 63): each object logged with its cell and sum.
// The first report is answered with a field-gun shell (ammunition 7 of the demo's list) dropped
// onto the player's vehicle, as if another player had fired it.
void buildingDamage(qx3test::GameHost& h, int endpoint, ACTION_OBJECT* action) {
  static VUPD_STRAT_HITS hits;
  hits = VUPD_STRAT_HITS();
  if (vupdPackStratHits(0, action->buffer, action->position, &hits) < 0) {
    std::printf("[testhost] a building-damage report that does not unpack, on connection %d\n", endpoint);
    std::fflush(stdout);
    return;
  }
  for (int i = 0; i < hits.count && i < VUPD_STRAT_HITS::kMax; ++i)
    std::printf("[testhost] building %u of cell %d %d damaged by %d, on connection %d\n", unsigned(hits.hits[i].id),
                hits.hits[i].scx16 / 16, hits.hits[i].scy16 / 16, int(hits.hits[i].amount), endpoint);
  std::fflush(stdout);
  static bool answered = false;
  if (!answered && hits.count > 0) {
    answered = true;
    ordnance::fireAtPlayer(h, 7);
  }
}

// The player leaves the world (comm 53): the mission results follow on the game connections.
void worldExit(qx3test::GameHost& h, int endpoint, ACTION_OBJECT* action) {
  CommWorldExit exit;
  if (exit.packer(0, action) < 0) {
    std::printf("[testhost] a world exit that does not unpack, on connection %d\n", endpoint);
    std::fflush(stdout);
    return;
  }
  std::printf("[testhost] world exit, status %u, on connection %d\n", exit.word2, endpoint);
  static MissionResults results;
  results = MissionResults();
  results.handle = nameEncode("Tester");
  results.missionId = 501;
  results.elapsedTime = 120;
  results.kills = uint16_t(gSortie.hits > 0 ? 1 : 0);
  results.missionSuccess = 1;
  results.rtbCode = exit.word2 & 7;
  results.rank = 12;
  results.pointsScored = uint32_t(10 + 25 * gSortie.hits);
  int sent = 0;
  for (int game : h.connections("game"))
    if (h.sendRecord(game, MISSION_SERVICE, 208, results) >= 0) ++sent;
  std::printf("[testhost] mission results sent to %d connections: %d hits, %u points\n", sent, gSortie.hits,
              results.pointsScored);
  std::fflush(stdout);
  gSortie.hits = 0;
}

}  // namespace

bool install(qx3test::GameHost& host) {
  gSortie = Sortie();
  const bool hits = host.onReceive(COMM_SERVICE, 42, hitReported);
  const bool exits = host.onReceive(COMM_SERVICE, 53, worldExit);
  const bool buildings = host.onReceive(COMM_SERVICE, 63, buildingDamage);
  return hits && exits && buildings;
}

}  // namespace session
