// The client-control service (128): activation of the connection and server dialogs.
#pragma once

// Registers service 128's messages; 0, or -22 when a registration threw.
int vornClientInstallCallbacks();
// Resets the own-state send counter of the client-control glue (after a login).
void vornClientResetSendCounter();
