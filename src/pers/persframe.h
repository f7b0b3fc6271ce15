// The vehicle manager's mark of each frame it runs (vehmainTakeFrameMark), which the persona's
// update takes.
#pragma once

// Whether the persona's last update found the mark.
int persFrameMarked();
