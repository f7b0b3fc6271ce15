// Client-control service not built yet: registers nothing, and no reports are ever pending.
#include "app/gamenet.h"
#include "client/vornclient.h"

int vornClientInstallCallbacks() { return 0; }
void vornClientResetSendCounter() {}
void errinfoSendPending() {}
