// Player and crew service not built yet: registers nothing, so its messages are dropped as unknown.
#include "client/playerservice.h"

int playerInstallClientCallbacks() { return 0; }
