// The instance listing service (209): listings and instance selection.
#pragma once

// Registers service 209's messages; 0, or -22 when a registration threw.
int instanceInstallClientCallbacks();
