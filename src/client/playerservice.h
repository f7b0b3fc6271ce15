// The player and crew service (227): weapon reservations, spawning and crews.
#pragma once

// Registers service 227's messages; 0, or -22 when a registration threw.
int playerInstallClientCallbacks();
