#pragma once
// The frames counted since the last frame-rate reset; the frame driver (app/sysmain.cpp) counts
// and resets it, sysGetFrameCount and piGetFrameCount read it.
namespace sysframe {
extern int frameCounter;
}
