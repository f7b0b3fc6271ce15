// The vehicle manager's start-up. The live vehicles, their models and the rest of the frame are
// not built yet (their stand-ins stay in the pending module); the start-up loads the types.
#include <cstdio>

#include "veh/veh.h"

int vehmainInit() {
  // 1. The vehicle types; without them the vehicle manager cannot start.
  if (vehLoadTypes() != 0) return 1;
  printf("[vehmainInit] %d vehicle types\n", vehtypeGetCount());
  return 0;
}
