// The mission service (238): mission posts, details, rooms, weapon lists and results.
#pragma once

// Registers service 238's messages; 0, or -22 when a registration threw.
int missionInstallCallbacks();
