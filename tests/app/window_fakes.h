// Stand-ins for the window system, the display list and the joysticks, so that display switching
// and input translation can be checked without a display server or devices.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/display/window.h"

namespace qx3test {

// Displays with a fixed list of modes; display i has the OpenGL display mask 1 << i.
class FakeDisplayProvider : public DisplayProvider {
public:
    std::vector<std::vector<DisplayModeInfo>> modes;
    int displayCount() override { return int(modes.size()); }
    // Display 0 gives 1, display 2 gives 4. The index is not checked against modes, so it must lie
    // in 0 to 31 for the shift to be defined.
    uint32_t openGLDisplayMask(int i) override { return 1u << i; }
    bool displayModes(int i, std::vector<DisplayModeInfo>& out) override
    {
        // A refused index leaves out untouched. A display whose mode list is empty still succeeds
        // and hands back an empty list.
        if (i < 0 || i >= int(modes.size()))
            return false;
        out = modes[size_t(i)];
        return true;
    }
};

// A window system that records what is asked of it and hands out queued events.
class FakeWindowSystem : public WindowSystem {
public:
    // The position in this list is the display's number for displayForMask and displayBounds.
    // FakeDisplayProvider keeps its own list, so a test with two displays fills both.
    std::vector<PlatRect> bounds{{0, 0, 1600, 1200}};
    DisplayModeInfo desktop{1600, 1200, 32, 60};
    bool openFails = false;
    bool sharedFails = false;
    bool unsharedFails = false;
    bool fullScreenFails = false;  // the display offers no switch
    // Only realWidth is tested, so a height set alone has no effect.
    int realWidth = 0, realHeight = 0;  // when set, the drawable's size whatever was asked

    bool opened = false;
    bool fullScreen = false;
    bool visible = false;
    bool minimised = false;
    bool cursorShown = true;
    bool borderless = false;
    bool relativeMouse = false;
    int current = -1;
    int swaps = 0;
    PlatWindowConfig config;
    // Entering full screen does not overwrite this, so drawableSize returns to the windowed size
    // after leaving.
    PlatRect windowRect;
    DisplayModeInfo fullMode;
    // This and fullMode keep their last values after leaveFullScreen, so they count only while
    // fullScreen is set.
    int fullDisplay = -1;
    std::map<int, int> swapInterval;
    // Window calls in the order they came, failed attempts included, since each is logged before
    // its failure flag is tested. Rectangle, border, cursor, swap and context-current calls are
    // not logged; they only change their fields.
    std::vector<std::string> calls;
    std::deque<PlatEvent> events;
    int mouseX = 0, mouseY = 0, globalX = 0, globalY = 0;

    int displayForMask(uint32_t mask) override
    {
        // The mask must equal one display's bit: with two displays 2 gives display 1, while 0 and
        // 3 match nothing and give -1.
        for (size_t i = 0; i < bounds.size(); ++i)
            if (mask == (1u << i))
                return int(i);
        return -1;
    }
    bool displayBounds(int display, PlatRect& out) override
    {
        if (display < 0 || display >= int(bounds.size()))
            return false;
        out = bounds[size_t(display)];
        // A switched display keeps its origin but takes the mode's size: bounds {1600, 0, 1600,
        // 1200} in an 800 by 600 mode are reported as {1600, 0, 800, 600}.
        if (fullScreen && display == fullDisplay) {
            out.w = fullMode.width;
            out.h = fullMode.height;
        }
        return true;
    }
    bool displayCurrentMode(int display, DisplayModeInfo& out) override
    {
        // Every display answers with the desktop mode, even while full screen is on, so the active
        // mode has to be read from fullMode.
        out = desktop;
        return true;
    }
    bool open(const PlatWindowConfig& c, std::string& error) override
    {
        calls.push_back("open");
        // Failing here, before any field is set, leaves the state of an earlier open as it was.
        if (openFails) {
            error = "no window";
            return false;
        }
        config = c;
        windowRect = {c.x, c.y, c.width, c.height};
        visible = c.visible;
        opened = true;
        // Opening leaves the window's context current without a call to makeCurrent.
        current = PLAT_CONTEXT_WINDOW;
        return true;
    }
    bool createFullScreenContext(bool share) override
    {
        calls.push_back(share ? "context shared" : "context unshared");
        // The two flags are separate so that a test can refuse the shared context and still let an
        // unshared one succeed.
        return share ? !sharedFails : !unsharedFails;
    }
    bool isOpen() override { return opened; }
    void close() override
    {
        calls.push_back("close");
        opened = false;
    }
    bool enterFullScreen(int display, const DisplayModeInfo& mode) override
    {
        // The mode is written out in full, as in "enter 800x600x32@60", so a test can compare the
        // exact mode chosen.
        calls.push_back("enter " + std::to_string(mode.width) + "x" + std::to_string(mode.height) +
                        "x" + std::to_string(mode.bitsPerPixel) + "@" +
                        std::to_string(mode.refreshRate));
        if (fullScreenFails)
            return false;
        fullScreen = true;
        fullDisplay = display;
        fullMode = mode;
        // Entering full screen shows and restores the window by itself, so no "show" appears in
        // calls.
        visible = true;
        minimised = false;
        return true;
    }
    bool leaveFullScreen() override
    {
        calls.push_back("leave");
        fullScreen = false;
        return true;
    }
    void showWindow(bool show) override
    {
        calls.push_back(show ? "show" : "hide");
        visible = show;
        // Hiding leaves the minimised flag alone; only showing or entering full screen clears it.
        if (show)
            minimised = false;
    }
    void minimizeWindow() override
    {
        calls.push_back("minimise");
        minimised = true;
    }
    void setWindowRect(const PlatRect& r) override { windowRect = r; }
    void setBorderless(bool b) override { borderless = b; }
    bool makeCurrent(PlatContext c) override
    {
        current = c;
        return true;
    }
    void swap() override { ++swaps; }
    bool setSwapInterval(PlatContext c, int interval) override
    {
        swapInterval[c] = interval;
        return true;
    }
    void drawableSize(int& w, int& h) override
    {
        // The forced size wins in a window and in full screen alike, which lets a test give a
        // drawable that differs from the size requested.
        if (realWidth > 0) {
            w = realWidth;
            h = realHeight;
            return;
        }
        w = fullScreen ? fullMode.width : windowRect.w;
        h = fullScreen ? fullMode.height : windowRect.h;
    }
    bool mouseInWindow(int& x, int& y) override
    {
        x = mouseX;
        y = mouseY;
        return true;
    }
    bool mouseGlobal(int& x, int& y) override
    {
        x = globalX;
        y = globalY;
        return true;
    }
    void showCursor(bool show) override { cursorShown = show; }
    void setRelativeMouse(bool relative) override { relativeMouse = relative; }
    bool pollEvent(PlatEvent& out) override
    {
        if (events.empty())
            return false;
        out = events.front();
        events.pop_front();
        return true;
    }
};

// Joysticks with scripted element values.
class FakeJoystickSource : public JoystickSource {
public:
    struct Device {
        PlatJoystickInfo info;
        std::vector<PlatJoystickElement> elements;
        // Parallel to elements: values[i] is the reading of elements[i], so both must grow
        // together.
        std::vector<int> values;
        bool attached = true;
    };
    std::vector<Device> devices;
    std::vector<int> openedIndex;  // handle - 1 -> device index
    bool startFails = false;

    bool start() override { return !startFails; }
    std::vector<PlatJoystickInfo> list() override
    {
        std::vector<PlatJoystickInfo> out;
        for (size_t i = 0; i < devices.size(); ++i) {
            PlatJoystickInfo info = devices[i].info;
            // The list position replaces any index in the scripted info, because open takes that
            // position.
            info.index = int(i);
            out.push_back(info);
        }
        return out;
    }
    int open(int index) override
    {
        if (index < 0 || index >= int(devices.size()))
            return 0;
        openedIndex.push_back(index);
        // Handles count from 1, leaving 0 to mean failure. Opening one device twice gives two
        // handles to it, and after closeAll the numbering starts again at 1.
        return int(openedIndex.size());
    }
    void closeAll() override { openedIndex.clear(); }
    Device* device(int handle)
    {
        if (handle < 1 || handle > int(openedIndex.size()))
            return nullptr;
        // The stored index is not checked again, so devices must not shrink while handles are
        // open. The pointer holds only until the vector is changed.
        return &devices[size_t(openedIndex[size_t(handle - 1)])];
    }
    bool attached(int handle) override
    {
        Device* d = device(handle);
        return d && d->attached;
    }
    std::vector<PlatJoystickElement> elements(int handle) override
    {
        Device* d = device(handle);
        return d ? d->elements : std::vector<PlatJoystickElement>{};
    }
    // Nothing to fetch: value reads the scripted values directly, so a change made by a test shows
    // at once.
    void update() override {}
    bool value(int handle, int element, int& out) override
    {
        Device* d = device(handle);
        // A detached device gives no values, though its elements can still be listed.
        if (!d || !d->attached || element < 0 || element >= int(d->values.size()))
            return false;
        out = d->values[size_t(element)];
        return true;
    }

    // A device with the given axes (usages), buttons and hats, all values 0 (hats centred).
    static Device make(uint32_t id, std::vector<int> axisUsages, int buttons, int hats)
    {
        // Elements are numbered axes first, then buttons, then hats: with two axes, four buttons
        // and one hat, the buttons are elements 2 to 5 and the hat is 6.
        Device d;
        d.info.id = id;
        d.info.name = "stick";
        for (int u : axisUsages) {
            PlatJoystickElement e;
            e.kind = 1;
            e.usagePage = 1;
            e.usage = u;
            e.minimum = -32768;
            e.maximum = 32767;
            d.elements.push_back(e);
            d.values.push_back(0);
        }
        for (int b = 0; b < buttons; ++b) {
            PlatJoystickElement e;
            e.kind = 2;
            e.usagePage = 9;
            e.usage = b + 1;
            e.maximum = 1;
            d.elements.push_back(e);
            d.values.push_back(0);
        }
        for (int h = 0; h < hats; ++h) {
            PlatJoystickElement e;
            e.kind = 3;
            e.usagePage = 1;
            e.usage = 0x39;
            e.maximum = 7;
            d.elements.push_back(e);
            // A centred hat reads 8, just outside its range of 0 to 7; 0 would be a direction.
            d.values.push_back(8);
        }
        return d;
    }
};

} // namespace qx3test
