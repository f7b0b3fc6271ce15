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

// The slot and its record, with the table's entries by name for the start-up check.
ServiceTable<SKY_SIMULATION_SERVICE, kNeutral> gService("the sky's simulation service (SKY_SIMULATION_SERVICE)",
                                                        {SKY_SIMULATION_SERVICE_ENTRIES(SERVICE_ENTRY_NAME)});

}  // namespace

void skySimulationServiceInstall(const SKY_SIMULATION_SERVICE* service)
{
  gService.install(service);
}
const SKY_SIMULATION_SERVICE& skySimulationService() { return gService.table(); }
