// The map data service (208): personas, brigades, the mission list, control points and polls.
#pragma once

// Registers service 208's messages; 0, or -22 when a registration threw.
int mapInstallClientCallbacks();
