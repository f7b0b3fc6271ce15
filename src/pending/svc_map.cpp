// Map data service not built yet: registers nothing, so its messages are dropped as unknown.
#include "client/mapservice.h"

int mapInstallClientCallbacks() { return 0; }
