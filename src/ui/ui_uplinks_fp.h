// The interface shows what the soldier reports: chat lines, game events, sounds, the capture
// layout, control keys and lessons (fp/fpuplinks.h).
#pragma once

// Installs the interface's table in the soldier; called once at start-up.
void uiInstallFpUplinks();
