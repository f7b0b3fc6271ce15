// The persona answers the vehicle physics' questions about the local crew (ml/mluplinks.h).
#pragma once

// Installs the persona's table in the physics; called once at start-up.
void persInstallMlUplinks();
