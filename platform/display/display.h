// The displays and display modes of the machine, as the settings screens list them. The real
// provider asks SDL's video subsystem; tests install a fake with displaySetProvider.
#pragma once

#include <cstdint>
#include <vector>

struct DisplayModeInfo {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int refreshRate = 0;
    bool safeForHardware = true;
    bool televisionOutput = false;
    bool stretched = false;
};

class DisplayProvider {
public:
    virtual ~DisplayProvider() = default;
    // The number of active displays, or -1 when they cannot be read.
    virtual int displayCount() = 0;
    // The OpenGL display mask of display i (0 <= i < displayCount()).
    virtual uint32_t openGLDisplayMask(int i) = 0;
    // The modes display i offers, in the system's order; false when they cannot be read.
    virtual bool displayModes(int i, std::vector<DisplayModeInfo>& out) = 0;
};

// The provider in use: the one set last, else the SDL-backed one.
DisplayProvider& displayProvider();
// Installs a provider (not owned); null returns to the SDL-backed one.
void displaySetProvider(DisplayProvider* provider);
