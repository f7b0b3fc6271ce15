// The strategic status service (151): supercell and cell status, control-point facilities.
#pragma once

// Registers service 151's messages; 0, or -22 when a registration threw.
int strtInstallClientCallbacks();
