// The launcher settings window's model: the display, size, depth and refresh menus built from
// the machine's display modes, the network route, and the joystick and axis tables with the
// calibration ranges gathered while the window is open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display/display.h"

struct LauncherSettingsModel {
    struct Display {
        uint32_t mask = 0;  // OpenGL display mask (the item's tag)
        int unit = 0;
        bool main = false;
        std::string title;
    };
    struct Size {
        int width = 0, height = 0;
        std::string title;
        std::vector<DisplayModeInfo> modes;
    };
    struct Depth {
        int bitsPerPixel = 0;
        std::string title;
        bool enabled = false;
        std::vector<DisplayModeInfo> modes;
    };
    struct Refresh {
        DisplayModeInfo mode;
        std::string title;
    };
    struct Joystick {
        std::string name;
        uint32_t id = 0;
        bool calibrated = false;
        int handle = 0;
    };
    struct Axis {
        int joystick = -1;  // -1 for elements that are not axes
        int element = 0;    // index in its device's element list
        int handle = 0;     // device handle, 0 when not an axis
        int minimum = 0, maximum = 0;
        bool seen = false;
    };

    std::vector<Display> displays;
    std::vector<Size> sizes;
    std::vector<Depth> depths;
    std::vector<Refresh> refresh;
    std::vector<Joystick> joysticks;  // at most 64
    std::vector<Axis> axes;           // at most 256
    int displayIndex = -1, sizeIndex = -1, depthIndex = -1, refreshIndex = -1;
    int connection = 0;
    int joySelection[4] = {0, 0, 0, 0};  // 0 "none", n the joystick table entry n - 1
    bool haveMode = false;
    DisplayModeInfo selectedMode;
};

// Compares two menu titles with their number parts by value: <0, 0 or >0.
int launcherCompareTitles(const std::string& a, const std::string& b);
// The fixed items of the network-route menu.
const std::vector<std::string>& launcherConnectionItems();
