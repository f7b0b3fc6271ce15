// The vehicle manager's mark of each frame it runs, which the persona's update takes.
#pragma once

// Marks the frame (the vehicle manager, every frame); whether the persona's last update found the
// mark.
void persMarkFrame();
int persFrameMarked();
