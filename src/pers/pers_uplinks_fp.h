// The persona answers the soldier's questions about the player's body, view and sights
// (fp/fpuplinks.h).
#pragma once

// Installs the persona's table in the soldier; called once at start-up.
void persInstallFpUplinks();
