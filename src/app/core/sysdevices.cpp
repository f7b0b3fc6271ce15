// The machine queries behind the settings screens: displays, their modes, sound devices and
// whether a graphics setting can be used here.
#include <GL/glew.h>

#include <cstdio>

#include "app/core/sys.h"
#include "platform/display/display.h"

namespace {
// Answers the settings screens from two sources: the display provider for monitors and modes, and
// GLEW's extension flags for graphics settings. The list functions append to the caller's vector
// without clearing it, and both display queries cap the count at this limit, so a listed monitor's
// index is also valid for the mode query.
constexpr int kMaxDisplays = 16;
}

bool sysListSoundDevices(std::vector<PIDeviceInfo>& list)
{
    return false;
}

bool sysListDisplays(std::vector<PIDeviceInfo>& list)
{
    DisplayProvider& provider = displayProvider();
    int count = provider.displayCount();
    // A negative count is a failure, while zero displays succeeds with nothing appended.
    if (count < 0)
        return false;
    if (count > kMaxDisplays)
        count = kMaxDisplays;
    for (int i = 0; i < count; ++i) {
        char id[31], name[31];
        std::snprintf(id, sizeof id, "%d", int(provider.openGLDisplayMask(i)));
        std::snprintf(name, sizeof name, "Monitor %d", i);
        list.push_back(PIDeviceInfo{name, id});
    }
    return true;
}

bool sysListDisplayModes(std::vector<std::string>& list, int display)
{
    DisplayProvider& provider = displayProvider();
    int count = provider.displayCount();
    if (count > kMaxDisplays)
        count = kMaxDisplays;
    // A negative count also ends here, since no index is below it.
    if (display < 0 || display >= count)
        return false;
    std::vector<DisplayModeInfo> modes;
    if (!provider.displayModes(display, modes) || modes.empty())
        return false;
    for (const DisplayModeInfo& m : modes) {
        if (!m.safeForHardware || m.televisionOutput || m.stretched)
            continue;
        // Any depth but 16 is reported as 32, so 1024x768 at 24 bits and 60 Hz becomes
        // "1024x768x32x60".
        int depth = m.bitsPerPixel == 16 ? 16 : 32;
        char text[64];
        std::snprintf(text, sizeof text, "%dx%dx%dx%d", m.width, m.height, depth, m.refreshRate);
        list.emplace_back(text);
    }
    // True even if the filter dropped every mode.
    return true;
}

bool cfgIsSettingSupported(int index)
{
    // GLEW's flags stay false until glewInit has run with a current context.
    const bool fragment = GLEW_ARB_fragment_program;
    const bool vertex = GLEW_ARB_vertex_program;
    switch (index) {
    case 44: // app.enableh2oshaders
    case 45: // app.postrenderfilter
    case 47: // app.normalmaps
        return fragment && vertex;
    case 46: // app.grassshader
        return vertex;
    case 48: // app.waterreflections
        return fragment && vertex && GLEW_ARB_texture_cube_map;
    case 52: // app.wantsse2
        return false;
    default:
        return true;
    }
}
