// Mission service not built yet: registers nothing, so its messages are dropped as unknown.
#include "client/missionservice.h"

int missionInstallCallbacks() { return 0; }
