// The tables through which the sky reaches the player's vehicle and the simulation,
// and their neutral defaults.
#include "sky/skyuplinks.h"

#include "app/core/services.h"

#include <cstdio>

namespace {

// Says once per table that a call found nothing installed.
void missing(bool& said, const char* table) {
  if (said) return;
  said = true;
  std::printf("[Sky] no %s table installed\n", table);
}

bool gPlayerSaid = false, gSimulationSaid = false;
void noPlayer() { missing(gPlayerSaid, "player"); }
void noSimulation() { missing(gSimulationSaid, "simulation"); }

const SKY_PLAYER_OPS kNoPlayer = {
    .vehicleMotion = [](double*, double*, double*) { noPlayer(); return false; },
    .vehicleCandidates = [] { noPlayer(); return static_cast<trnCDTerrainObject**>(nullptr); },
    .onSeaShip = [] { noPlayer(); return false; },
    .viewRangeScale = [] { noPlayer(); return 1.0f; },
};

const SKY_SIMULATION_OPS kNoSimulation = {
    .addSprite = [](const FLOAT64VECTOR*, const float*, float, float, float, float, float, float, float, float, float,
                    int, int, int, int, int, const float*, uint32_t, OBJECT*) { noSimulation(); return -1; },
    .surfaceDetail = [](int*, const char*) { noSimulation(); return -1; },
    .surfaceClutter = [](int*, float*, float*, int*, const char*) { noSimulation(); return -1; },
};

const SKY_PLAYER_OPS* gPlayer = &kNoPlayer;
const SKY_SIMULATION_OPS* gSimulation = &kNoSimulation;

// The services above, as the start-up check names them.
Service skyPlayerOpsService("the sky's vehicle service (SKY_PLAYER_OPS)");
Service skySimulationOpsService("the sky's effects and surfaces service (SKY_SIMULATION_OPS)");

}  // namespace

void skySetPlayerOps(const SKY_PLAYER_OPS* ops) { serviceInstallTable(gPlayer, ops, kNoPlayer, skyPlayerOpsService); }
void skySetSimulationOps(const SKY_SIMULATION_OPS* ops)
{
  serviceInstallTable(gSimulation, ops, kNoSimulation, skySimulationOpsService);
}
const SKY_PLAYER_OPS& skyPlayer() { return *gPlayer; }
const SKY_SIMULATION_OPS& skySimulation() { return *gSimulation; }
