// Strategic status service not built yet: registers nothing, so its messages are dropped as unknown.
#include "client/strtservice.h"

int strtInstallClientCallbacks() { return 0; }
