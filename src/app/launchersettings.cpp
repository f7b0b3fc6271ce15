// The launcher's settings window: display, size, depth and refresh menus from the machine's
// display modes, the network route, joysticks and their calibration. Display choices go to the
// settings store, joystick choices and calibrations to the user defaults.
#include "app/launchersettings.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstdio>

#include "app/cfgstore.h"
#include "app/delegate.h"
#include "platform/display/window.h"
#include "platform/sys/platform.h"

namespace {

constexpr int kMaxJoysticks = 64;
// Counts table rows, not real axes: openSettings adds a row for every element of a device until
// the table is full, so a device with a long element list leaves less room for those after it.
constexpr int kMaxAxes = 256;
constexpr int kMaxDisplays = 16;

// Sorted by title in descending numeric order, as the menus show them.
template <class T>
void sortDescending(std::vector<T>& items)
{
    // The strict "> 0" gives std::stable_sort the ordering it requires, and titles that compare
    // equal keep the order in which they were built.
    std::stable_sort(items.begin(), items.end(),
                     [](const T& a, const T& b) { return launcherCompareTitles(a.title, b.title) > 0; });
}

template <class T>
std::vector<PlatMenuItem> menuOf(const std::vector<T>& items)
{
    std::vector<PlatMenuItem> out;
    for (const T& item : items)
        out.push_back({item.title, true});
    return out;
}

// Both ends of the usage range count. Elements that fail this test still get a row in the axis
// table, with joystick -1, and sampling and saving pass over those rows.
bool isAxis(const PlatJoystickElement& e) { return e.kind == 1 && e.usagePage == 1 && e.usage >= 0x30 && e.usage <= 0x36; }

}  // namespace

// Walks both titles together, comparing digit runs by value and everything else byte by byte, so
// "1024 x 768" ranks above "800 x 600" although '1' sorts before '8'. A title that is the
// beginning of the other ranks lower. The result is 0 also for titles that differ only in leading
// zeros, such as "007" and "7".
int launcherCompareTitles(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei])))
                ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej])))
                ++ej;
            // Compare by value: drop leading zeros, then the longer run is larger.
            size_t si = a.find_first_not_of('0', i), sj = b.find_first_not_of('0', j);
            // In a run of zeros only, the first other character lies beyond the run or nowhere
            // (npos), so the start is clamped to the run's end. "0" and "00" both become empty
            // runs and compare equal.
            si = std::min(si, ei);
            sj = std::min(sj, ej);
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            // The runs have the same length here, so comparing them as text gives the numeric
            // order. Nothing is converted to an integer, so a long run cannot overflow.
            int c = a.compare(si, ei - si, b, sj, ej - sj);
            if (c != 0)
                return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

// The position in this list is the value doOK stores under app.usenetworkroute, so reordering the
// entries or inserting one changes the meaning of routes already stored.
const std::vector<std::string>& launcherConnectionItems()
{
    static const std::vector<std::string> items = {"Automatic", "Route 1", "Route 2", "Route 3"};
    return items;
}

// The timer goes first because hidUpdate reads devices through the handles in the axis table; then
// the devices are closed and the tables emptied. The model object itself stays, so settings is not
// null afterwards. A second call finds nothing left to do.
void QX3AppDelegate::closeSettingsJoysticks()
{
    if (hidTimer) {
        platTimerInvalidate(hidTimer);
        hidTimer = 0;
    }
    if (settings && !settings->joysticks.empty())
        joystickSource().closeAll();
    if (settings) {
        settings->joysticks.clear();
        settings->axes.clear();
    }
}

// Builds a fresh model, fills the menus from the machine with default choices, then applies the
// stored ones. They must be applied from display through size and depth to refresh rate, because
// each setter rebuilds the menus below it: a rate set before the depth would be lost.
void QX3AppDelegate::openSettings()
{
    cfgLoad();
    // Opened again while open: the devices of the earlier opening go first.
    closeSettingsJoysticks();
    // The earlier model can be replaced only now, since closeSettingsJoysticks looks at its
    // joystick table to decide whether devices have to be closed.
    settings = std::make_unique<LauncherSettingsModel>();
    LauncherSettingsModel& m = *settings;
    // Joysticks and their axes.
    JoystickSource& source = joystickSource();
    if (source.start()) {
        for (const PlatJoystickInfo& info : source.list()) {
            if (int(m.joysticks.size()) >= kMaxJoysticks)
                break;
            LauncherSettingsModel::Joystick j;
            j.name = info.name.substr(0, 63);
            j.id = info.id;
            // A device whose handle is 0 keeps its row and can be chosen for a slot, but the loop
            // below gives it no axes.
            j.handle = source.open(info.index);
            m.joysticks.push_back(j);
        }
        for (int ji = 0; ji < int(m.joysticks.size()); ++ji) {
            if (!m.joysticks[ji].handle)
                continue;
            std::vector<PlatJoystickElement> elements = source.elements(m.joysticks[ji].handle);
            for (int e = 0; e < int(elements.size()) && int(m.axes.size()) < kMaxAxes; ++e) {
                LauncherSettingsModel::Axis axis;
                // This is the position in the device's whole element list, non-axes included.
                // JoystickSource::value reads by it and doOK puts it into the stored key.
                axis.element = e;
                if (isAxis(elements[e])) {
                    axis.joystick = ji;
                    axis.handle = m.joysticks[ji].handle;
                    // The limits start inverted so that the first reading sets both: 120 gives 120
                    // and 120, and a following 90 gives 90 and 120.
                    axis.minimum = INT_MAX;
                    axis.maximum = INT_MIN;
                }
                m.axes.push_back(axis);
            }
        }
    }
    populateDisplayMenu();
    const char* video = nullptr;
    // A mask that matches no display leaves the main display chosen by populateDisplayMenu.
    if (cfgGetString("app.video", &video) && video)
        setDisplayMask(std::atoi(video));
    int width = 800, height = 600, depth = 32, rate = 0;
    const char* resolution = nullptr;
    if (cfgGetString("app.resolution", &resolution) && resolution) {
        // Width, height and depth, and the refresh rate when there is one (the game reads a
        // screen mode of three fields as well).
        int w, h, d, r = 0;
        // "1024x768x32" fills three fields and leaves the rate at 0; "1024x768x32x75" fills all
        // four. With fewer fields, or a width or height that is not positive, 800x600x32 stays.
        if (std::sscanf(resolution, "%dx%dx%dx%d", &w, &h, &d, &r) >= 3 && w > 0 && h > 0) {
            width = w;
            height = h;
            depth = d;
            rate = r;
        }
    }
    // The game opens its window at the stored size even where the display has no such mode (a
    // window on a desktop of another size): the menu lists that size too, so that what it shows
    // is what the game opens.
    const std::string stored = std::to_string(width) + " x " + std::to_string(height);
    // When no usable mode was found the list stays empty. No mode is selected then, and doOK
    // leaves the stored resolution alone.
    if (!m.sizes.empty() &&
        std::none_of(m.sizes.begin(), m.sizes.end(), [&](const auto& s) { return s.title == stored; })) {
        DisplayModeInfo mode;
        mode.width = width;
        mode.height = height;
        mode.bitsPerPixel = depth;
        mode.refreshRate = rate;
        // The added entry holds a single mode made from the stored values, so its depth and
        // refresh menus can offer nothing else. The insertion and sort can shift positions;
        // setResolutionWidth below sets sizeIndex anew by looking for the width and height.
        m.sizes.push_back({width, height, stored, {mode}});
        sortDescending(m.sizes);
    }
    setResolutionWidth(width, height);
    setBitDepth(depth);
    setRefreshRate(rate);
    int route = 0;
    // A stored route outside the list is ignored, which leaves the model's default of 0,
    // "Automatic".
    if (cfgGetInt("app.usenetworkroute", &route) && route >= 0 && route < int(launcherConnectionItems().size()))
        m.connection = route;
    if (view) {
        std::vector<PlatMenuItem> routes;
        for (const std::string& r : launcherConnectionItems())
            routes.push_back({r, true});
        view->setPopup(PLAT_POPUP_CONNECTION, routes, m.connection);
    }
    for (int slot = 1; slot <= 4; ++slot)
        setupJoyMenu(slot);
    for (int slot = 1; slot <= 4; ++slot) {
        const std::string key = "joy" + std::to_string(slot);
        setJoySelection(slot, platDefaultsGetInt(key.c_str(), 0));
    }
    if (view)
        view->showSettingsWindow(true);
}

void QX3AppDelegate::populateDisplayMenu()
{
    LauncherSettingsModel& m = *settings;
    DisplayProvider& provider = displayProvider();
    const int count = std::min(provider.displayCount(), kMaxDisplays);
    m.displays.clear();
    for (int i = 0; i < count; ++i) {
        LauncherSettingsModel::Display d;
        d.mask = provider.openGLDisplayMask(i);
        d.unit = i;
        d.main = i == 0;
        d.title = d.main ? std::to_string(i) + " (Main Display)" : std::to_string(i);
        m.displays.push_back(d);
    }
    // After sorting, a position no longer equals the display's number, so the entry carries its
    // unit and the main display is searched for. Displays 0 and 1 are listed as "1" and "0 (Main
    // Display)", which makes displayIndex 1.
    sortDescending(m.displays);
    m.displayIndex = -1;
    for (int i = 0; i < int(m.displays.size()); ++i)
        if (m.displays[i].main)
            m.displayIndex = i;
    if (view)
        view->setPopup(PLAT_POPUP_DISPLAY, menuOf(m.displays), m.displayIndex);
    displayMenuChanged();
}

// Head of a chain: the display rebuilds the sizes, the size the depths, the depth the rates, and
// refreshMenuChanged settles selectedMode. Each handler prefers the view's popup selection to the
// model's index, so code that changes an index itself must update the popup before calling the
// handler.
void QX3AppDelegate::displayMenuChanged()
{
    LauncherSettingsModel& m = *settings;
    if (view && view->popupSelection(PLAT_POPUP_DISPLAY) >= 0)
        m.displayIndex = view->popupSelection(PLAT_POPUP_DISPLAY);
    if (m.displayIndex >= 0 && m.displayIndex < int(m.displays.size()))
        selectedMonitor = int(m.displays[m.displayIndex].mask);
    populateResolutionMenu();
}

void QX3AppDelegate::populateResolutionMenu()
{
    LauncherSettingsModel& m = *settings;
    int unit = -1;
    if (m.displayIndex >= 0 && m.displayIndex < int(m.displays.size()))
        unit = m.displays[m.displayIndex].unit;
    std::vector<DisplayModeInfo> modes;
    // Returning here also skips the depth and refresh menus, so the earlier sizes, depths and
    // rates stay together.
    if (unit < 0 || !displayProvider().displayModes(unit, modes) || modes.empty())
        return;  // the menu stays as it was
    m.sizes.clear();
    for (const DisplayModeInfo& mode : modes) {
        if (!mode.safeForHardware || mode.televisionOutput)
            continue;
        const std::string title = std::to_string(mode.width) + " x " + std::to_string(mode.height);
        // Modes that differ only in depth or rate share one entry: 1024 x 768 at 60 Hz and at 75
        // Hz gives one menu line with two modes.
        auto it = std::find_if(m.sizes.begin(), m.sizes.end(), [&](const auto& s) { return s.title == title; });
        if (it == m.sizes.end()) {
            m.sizes.push_back({mode.width, mode.height, title, {}});
            // push_back can move the vector's storage, so the iterator is taken anew.
            it = m.sizes.end() - 1;
        }
        it->modes.push_back(mode);
    }
    sortDescending(m.sizes);
    // With the descending sort, position 0 is the widest size.
    m.sizeIndex = m.sizes.empty() ? -1 : 0;
    if (view)
        view->setPopup(PLAT_POPUP_RESOLUTION, menuOf(m.sizes), m.sizeIndex);
    resolutionMenuChanged();
}

void QX3AppDelegate::resolutionMenuChanged()
{
    if (view && view->popupSelection(PLAT_POPUP_RESOLUTION) >= 0)
        settings->sizeIndex = view->popupSelection(PLAT_POPUP_RESOLUTION);
    populateDepthMenu();
}

void QX3AppDelegate::populateDepthMenu()
{
    LauncherSettingsModel& m = *settings;
    // Both rows are rebuilt on each call, which drops the modes of the size shown before. A depth
    // without modes stays listed but disabled, so the positions are fixed: 0 for 16 bit, 1 for 32
    // bit.
    m.depths = {{16, "Thousands of colours (16 bit)", false, {}}, {32, "Millions of colours (32 bit)", false, {}}};
    if (m.sizeIndex >= 0 && m.sizeIndex < int(m.sizes.size()))
        for (const DisplayModeInfo& mode : m.sizes[m.sizeIndex].modes)
            for (auto& d : m.depths)
                // A 24-bit mode (no alpha byte) is millions of colours too.
                if (d.bitsPerPixel == (mode.bitsPerPixel == 24 ? 32 : mode.bitsPerPixel)) {
                    d.enabled = true;
                    d.modes.push_back(mode);
                }
    // The first enabled depth stays chosen unless one was chosen before.
    if (m.depthIndex < 0 || m.depthIndex >= int(m.depths.size()) || !m.depths[m.depthIndex].enabled) {
        m.depthIndex = -1;
        // Counting down without a break leaves the lowest enabled position: with both enabled, i
        // is 1 and then 0, so 16 bit is chosen. With none enabled the index stays -1 and the
        // refresh menu comes out empty.
        for (int i = int(m.depths.size()) - 1; i >= 0; --i)
            if (m.depths[i].enabled)
                m.depthIndex = i;
    }
    if (view) {
        std::vector<PlatMenuItem> items;
        for (const auto& d : m.depths)
            items.push_back({d.title, d.enabled});
        view->setPopup(PLAT_POPUP_DEPTH, items, m.depthIndex);
    }
    depthMenuChanged();
}

void QX3AppDelegate::depthMenuChanged()
{
    LauncherSettingsModel& m = *settings;
    if (view) {
        const int chosen = view->popupSelection(PLAT_POPUP_DEPTH);
        // This menu can contain disabled items, unlike those for size and refresh rate. A disabled
        // selection is not taken over and the earlier index stays.
        if (chosen >= 0 && chosen < int(m.depths.size()) && m.depths[chosen].enabled)
            m.depthIndex = chosen;
    }
    populateRefreshMenu();
}

void QX3AppDelegate::populateRefreshMenu()
{
    LauncherSettingsModel& m = *settings;
    m.refresh.clear();
    if (m.depthIndex >= 0 && m.depthIndex < int(m.depths.size()))
        for (const DisplayModeInfo& mode : m.depths[m.depthIndex].modes) {
            std::string title = mode.refreshRate == 0 ? "Fixed (LCD)" : std::to_string(mode.refreshRate) + " Hz";
            // One line per rate: the first mode with a given rate stands for later ones.
            if (std::none_of(m.refresh.begin(), m.refresh.end(), [&](const auto& r) { return r.title == title; }))
                m.refresh.push_back({mode, title});
        }
    // 'F' ranks above the digits, so "Fixed (LCD)" comes first when present, followed by 75 Hz
    // before 60 Hz. Position 0 is then the default.
    sortDescending(m.refresh);
    m.refreshIndex = m.refresh.empty() ? -1 : 0;
    if (view)
        view->setPopup(PLAT_POPUP_REFRESH, menuOf(m.refresh), m.refreshIndex);
    refreshMenuChanged();
}

void QX3AppDelegate::refreshMenuChanged()
{
    LauncherSettingsModel& m = *settings;
    if (view && view->popupSelection(PLAT_POPUP_REFRESH) >= 0)
        m.refreshIndex = view->popupSelection(PLAT_POPUP_REFRESH);
    // With an empty list selectedMode keeps its last value, so haveMode has to be checked before
    // selectedMode is used, as doOK does.
    m.haveMode = m.refreshIndex >= 0 && m.refreshIndex < int(m.refresh.size());
    if (m.haveMode)
        m.selectedMode = m.refresh[m.refreshIndex].mode;
}

// The popup is moved before displayMenuChanged runs, because that handler reads the selection back
// from the view and would otherwise return to the old display. The setters below follow the same
// order. An unknown mask changes nothing.
void QX3AppDelegate::setDisplayMask(int mask)
{
    LauncherSettingsModel& m = *settings;
    for (int i = 0; i < int(m.displays.size()); ++i)
        if (int(m.displays[i].mask) == mask) {
            m.displayIndex = i;
            if (view)
                view->setPopup(PLAT_POPUP_DISPLAY, menuOf(m.displays), i);
            displayMenuChanged();
            return;
        }
}

void QX3AppDelegate::setResolutionWidth(int width, int height)
{
    LauncherSettingsModel& m = *settings;
    for (int i = 0; i < int(m.sizes.size()); ++i)
        if (m.sizes[i].width == width && m.sizes[i].height == height) {
            m.sizeIndex = i;
            if (view)
                view->setPopup(PLAT_POPUP_RESOLUTION, menuOf(m.sizes), i);
            resolutionMenuChanged();
            return;
        }
}

// A disabled depth does not match: a stored 32 on a size with only 16-bit modes leaves 16 bit
// chosen.
void QX3AppDelegate::setBitDepth(int depth)
{
    LauncherSettingsModel& m = *settings;
    for (int i = 0; i < int(m.depths.size()); ++i)
        if (m.depths[i].bitsPerPixel == depth && m.depths[i].enabled) {
            m.depthIndex = i;
            if (view) {
                std::vector<PlatMenuItem> items;
                for (const auto& d : m.depths)
                    items.push_back({d.title, d.enabled});
                view->setPopup(PLAT_POPUP_DEPTH, items, i);
            }
            depthMenuChanged();
            return;
        }
}

// A rate that is not offered leaves the default at position 0. A stored mode without a rate
// arrives as 0, which selects "Fixed (LCD)" if listed; otherwise the highest rate stays.
void QX3AppDelegate::setRefreshRate(int rate)
{
    LauncherSettingsModel& m = *settings;
    for (int i = 0; i < int(m.refresh.size()); ++i)
        if (m.refresh[i].mode.refreshRate == rate) {
            m.refreshIndex = i;
            if (view)
                view->setPopup(PLAT_POPUP_REFRESH, menuOf(m.refresh), i);
            refreshMenuChanged();
            return;
        }
}

void QX3AppDelegate::setupJoyMenu(int slot)
{
    if (!view || !settings)
        return;
    std::vector<PlatMenuItem> items{{"none", true}};
    for (const auto& j : settings->joysticks)
        items.push_back({j.name, true});
    // Slots count from 1 and their popup identifiers must be consecutive. The selection needs no
    // conversion, since joySelection also uses 0 for "none" and n for table entry n - 1.
    view->setPopup(PLAT_POPUP_JOY1 + slot - 1, items, settings->joySelection[slot - 1]);
}

void QX3AppDelegate::setJoySelection(int slot, int joyId)
{
    LauncherSettingsModel& m = *settings;
    m.joySelection[slot - 1] = 0;
    // Ids are compared as int because doOK stores them that way: one above INT_MAX turns negative
    // on both sides and still matches. Id 0 is reserved for "none", which is also the result when
    // the stored device is not in the table.
    for (int i = 0; i < int(m.joysticks.size()); ++i)
        if (int(m.joysticks[i].id) == joyId && joyId != 0) {
            m.joySelection[slot - 1] = i + 1;
            break;
        }
    setupJoyMenu(slot);
    joyChanged(slot);
}

void QX3AppDelegate::joyChanged(int slot)
{
    if (!settings || slot < 1 || slot > 4)
        return;
    LauncherSettingsModel& m = *settings;
    if (view && view->popupSelection(PLAT_POPUP_JOY1 + slot - 1) >= 0)
        m.joySelection[slot - 1] = view->popupSelection(PLAT_POPUP_JOY1 + slot - 1);
    const int chosen = m.joySelection[slot - 1];
    if (chosen >= 1 && chosen <= int(m.joysticks.size())) {
        const auto& j = m.joysticks[chosen - 1];
        // The flag covers a calibration confirmed since the window was opened. The key, the device
        // id in decimal, covers one that doOK stored earlier.
        const bool calibrated = j.calibrated || platDefaultsHasKey(std::to_string(j.id).c_str());
        if (view)
            view->setCalibrateButton(slot, calibrated ? "Re-Calibrate" : "Calibrate", true);
    } else if (view) {
        view->setCalibrateButton(slot, "Calibrate", false);
    }
}

void QX3AppDelegate::doCalibrate(int slot)
{
    if (!settings || slot < 1 || slot > 4)
        return;
    const int chosen = settings->joySelection[slot - 1] - 1;
    if (chosen < 0 || chosen >= int(settings->joysticks.size()))
        return;
    // A timer still running is stopped before its number is overwritten; otherwise it could no
    // longer be cancelled and would go on sampling.
    if (hidTimer)
        platTimerInvalidate(hidTimer);
    hidTimer = platTimerSchedule(0.01, true, [this] { hidUpdate(); });
    const std::string message = "Move all the axes on your \"" + settings->joysticks[chosen].name +
                                "\" through the entire range of motion and then hit OK.";
    if (view)
        view->showCalibrationSheet(slot, "Joystick Calibration", message);
}

// Samples the axes of all devices with a handle, not just the one named in the sheet; doOK later
// keeps only those of joysticks marked calibrated. The ranges only widen until the window is
// opened again.
void QX3AppDelegate::hidUpdate()
{
    if (!settings)
        return;
    JoystickSource& source = joystickSource();
    source.update();
    for (auto& axis : settings->axes) {
        int value = 0;
        if (axis.handle && axis.joystick >= 0 && source.value(axis.handle, axis.element, value)) {
            axis.minimum = std::min(axis.minimum, value);
            axis.maximum = std::max(axis.maximum, value);
            axis.seen = true;
        }
    }
}

void QX3AppDelegate::calibrationEnd(int slot, bool ok)
{
    if (settings && ok && slot >= 1 && slot <= 4) {
        const int chosen = settings->joySelection[slot - 1] - 1;
        if (chosen >= 0 && chosen < int(settings->joysticks.size()))
            settings->joysticks[chosen].calibrated = true;
    }
    // Sampling stops whether the sheet was confirmed or cancelled, and also for a slot out of
    // range.
    if (hidTimer) {
        platTimerInvalidate(hidTimer);
        hidTimer = 0;
    }
    // Comes last because the button's text depends on the calibrated flag set above.
    joyChanged(slot);
}

void QX3AppDelegate::doOK()
{
    if (!settings)
        return;
    LauncherSettingsModel& m = *settings;
    // The route is read from its popup only here, while the display choices are already in the
    // model through their change handlers.
    if (view && view->popupSelection(PLAT_POPUP_CONNECTION) >= 0)
        m.connection = view->popupSelection(PLAT_POPUP_CONNECTION);
    char text[64];
    if (m.haveMode) {
        // Four ints of at most 11 characters, three separators and the terminator need 48 of the
        // 64 bytes.
        std::snprintf(text, sizeof text, "%dx%dx%dx%d", m.selectedMode.width, m.selectedMode.height,
                      m.selectedMode.bitsPerPixel, m.selectedMode.refreshRate);
        cfgSetString("app.resolution", text);
    }
    std::snprintf(text, sizeof text, "%d", selectedMonitor);
    cfgSetString("app.video", text);
    cfgSetLong("app.usenetworkroute", m.connection);
    for (int slot = 1; slot <= 4; ++slot) {
        const int chosen = m.joySelection[slot - 1];
        const uint32_t id = chosen >= 1 && chosen <= int(m.joysticks.size()) && chosen <= kMaxJoysticks
                                ? m.joysticks[chosen - 1].id
                                : 0;
        platDefaultsSetInt(("joy" + std::to_string(slot)).c_str(), int(id));
    }
    cfgSave();
    cfgLoad();
    // Must run before closeSettingsJoysticks, which empties both tables.
    for (const auto& axis : m.axes) {
        if (axis.joystick < 0 || axis.joystick >= kMaxJoysticks || axis.joystick >= int(m.joysticks.size()))
            continue;
        const auto& j = m.joysticks[axis.joystick];
        // An axis that gave no reading still holds INT_MAX and INT_MIN, which must not be stored
        // as a range.
        if (!j.calibrated || !axis.seen)
            continue;
        const std::string id = std::to_string(j.id);
        // For device id 5 and element 2 the keys are "5", "5-2-min" and "5-2-max". The bare id is
        // the one joyChanged looks for.
        platDefaultsSetInt(id.c_str(), 1);
        platDefaultsSetInt((id + "-" + std::to_string(axis.element) + "-min").c_str(), axis.minimum);
        platDefaultsSetInt((id + "-" + std::to_string(axis.element) + "-max").c_str(), axis.maximum);
    }
    closeSettingsJoysticks();
    if (view)
        view->showSettingsWindow(false);
}

// Writes neither the settings store nor the user defaults; the next openSettings builds a new
// model from what is stored.
void QX3AppDelegate::doCancel()
{
    cfgLoad();
    closeSettingsJoysticks();
    if (view)
        view->showSettingsWindow(false);
}
