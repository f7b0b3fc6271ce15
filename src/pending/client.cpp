// Game services not built yet: their install functions register nothing and succeed, so the
// client logs in and the messages of these services are dropped by the library as unknown.
#include "client/instanceservice.h"
#include "client/mapservice.h"
#include "client/missionservice.h"
#include "client/playerservice.h"
#include "client/strtservice.h"
#include "client/vornclient.h"

int strtInstallClientCallbacks() { return 0; }
int mapInstallClientCallbacks() { return 0; }
int missionInstallCallbacks() { return 0; }
int playerInstallClientCallbacks() { return 0; }
int vornClientInstallCallbacks() { return 0; }
int instanceInstallClientCallbacks() { return 0; }
void vornClientResetSendCounter() {}
