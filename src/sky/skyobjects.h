// The sky's objects and lights, made and freed by the sky's start-up and shutdown.
#pragma once

// Makes the dome, the horizon bowl and band, the sun and moon disks with their lights, and the
// stars; 0 at the first step that fails (the objects made so far stay).
int skyObjectsInit(int ringCount, float radius);
void skyObjectsFree();
