// Instance listing service not built yet: registers nothing, so its messages are dropped as unknown.
#include "client/instanceservice.h"

int instanceInstallClientCallbacks() { return 0; }
