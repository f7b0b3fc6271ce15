// The sky's simulation service and its neutral answers while none is installed.
#include "sky/simulationservice.h"

#include "app/core/services.h"

#include <cstdio>

namespace {

// Says once that a call found nothing installed.
void missing()
{
  static bool said = false;
  if (said) return;
  said = true;
  std::printf("[Sky] no simulation service installed\n");
}

const SKY_SIMULATION_SERVICE kNeutral = {
    .onSeaShip = [] { missing(); return false; },
    .addSprite = [](const FLOAT64VECTOR*, const float*, float, float, float, float, float, float, float, float, float,
                    int, int, int, int, int, const float*, uint32_t, OBJECT*) { missing(); return -1; },
    .surfaceDetail = [](int*, const char*) { missing(); return -1; },
    .surfaceClutter = [](int*, float*, float*, int*, const char*) { missing(); return -1; },
};

const SKY_SIMULATION_SERVICE* gService = &kNeutral;
// The table's entries, for the start-up check to name one left empty.
const ServiceEntry kSkySimulationServiceEntries[] = {
    SERVICE_ENTRY(SKY_SIMULATION_SERVICE, onSeaShip), SERVICE_ENTRY(SKY_SIMULATION_SERVICE, addSprite),
    SERVICE_ENTRY(SKY_SIMULATION_SERVICE, surfaceDetail), SERVICE_ENTRY(SKY_SIMULATION_SERVICE, surfaceClutter),
};
Service gRecord("the sky's simulation service (SKY_SIMULATION_SERVICE)", serviceEntries<SKY_SIMULATION_SERVICE>(kSkySimulationServiceEntries));

}  // namespace

void skySimulationServiceInstall(const SKY_SIMULATION_SERVICE* service)
{
  serviceInstallTable(gService, service, kNeutral, gRecord);
}
const SKY_SIMULATION_SERVICE& skySimulationService() { return *gService; }
