// The interface shows what the vehicle physics reports: chat lines and lessons (ml/mluplinks.h).
#pragma once

// Installs the interface's table in the physics; called once at start-up.
void uiInstallMlUplinks();
