// The window system over SDL: one window with a window context and a full-screen context that
// share objects, GLEW set up once, display modes, and the event pump that turns SDL's events into
// the program's PlatEvent records.
#include "platform/display/window.h"

#include <GL/glew.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "base/utf8.h"

namespace {

// Brings SDL's video (and with it the event) subsystem up once.
bool videoReady()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A held pointer stays where it is in the window (not pinned to its centre), so that the
    // cursor shows there again when it is freed.
    SDL_SetHint(SDL_HINT_MOUSE_RELATIVE_MODE_CENTER, "0");
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// Characters the desktop reports for keys that type no text (Return, Tab, arrows, ...).
uint16_t characterOfSpecialKey(int macKey)
{
    switch (macKey) {
    case 36: return 13;      // Return
    case 76: return 3;       // keypad Enter
    case 48: return 9;       // Tab
    case 51: return 127;     // Backspace
    case 53: return 27;      // Escape
    case 126: return 0xF700; // up
    case 125: return 0xF701; // down
    case 123: return 0xF702; // left
    case 124: return 0xF703; // right
    case 122: return 0xF704; // F1
    case 120: return 0xF705;
    case 99: return 0xF706;
    case 118: return 0xF707;
    case 96: return 0xF708;
    case 97: return 0xF709;
    case 98: return 0xF70A;
    case 100: return 0xF70B;
    case 101: return 0xF70C;
    case 109: return 0xF70D;
    case 103: return 0xF70E;
    case 111: return 0xF70F; // F12
    case 117: return 0xF728; // forward delete
    case 115: return 0xF729; // Home
    case 119: return 0xF72B; // End
    case 116: return 0xF72C; // Page Up
    case 121: return 0xF72D; // Page Down
    case 114: return 0xF746; // Help / Insert
    default: return 0;
    }
}

// The characters of a UTF-8 text event, each as its first UTF-16 unit, in order, up to its end or
// the first byte that does not decode. An input method hands over what it composed, and keys typed
// in quick succession can be committed together, as one text of several characters.
std::vector<uint16_t> utf16UnitsOf(const char* s)
{
    std::vector<uint16_t> units;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    uint32_t cp = 0;
    for (int length = 0; *p && (length = utf8Decode(p, &cp)) > 0; p += length)
        units.push_back(cp >= 0x10000 ? uint16_t(0xD800 + ((cp - 0x10000) >> 10)) : uint16_t(cp));
    return units;
}

// The modifier bits a modifier key position owns; 0 for other keys.
uint32_t modifierBitsOfUsage(int usage)
{
    switch (usage) {
    case SDL_SCANCODE_LCTRL: return PLAT_MOD_LEFT_CONTROL;
    case SDL_SCANCODE_LSHIFT: return PLAT_MOD_LEFT_SHIFT;
    case SDL_SCANCODE_LALT: return PLAT_MOD_LEFT_OPTION;
    case SDL_SCANCODE_LGUI: return PLAT_MOD_LEFT_COMMAND;
    case SDL_SCANCODE_RCTRL: return PLAT_MOD_RIGHT_CONTROL;
    case SDL_SCANCODE_RSHIFT: return PLAT_MOD_RIGHT_SHIFT;
    case SDL_SCANCODE_RALT: return PLAT_MOD_RIGHT_OPTION;
    case SDL_SCANCODE_RGUI: return PLAT_MOD_RIGHT_COMMAND;
    default: return 0;
    }
}

// Adds the device-independent bits to the per-side bits.
uint32_t withSummaryBits(uint32_t m)
{
    m &= ~uint32_t(PLAT_MOD_SHIFT | PLAT_MOD_CONTROL | PLAT_MOD_OPTION | PLAT_MOD_COMMAND);
    if (m & (PLAT_MOD_LEFT_SHIFT | PLAT_MOD_RIGHT_SHIFT))
        m |= PLAT_MOD_SHIFT;
    if (m & (PLAT_MOD_LEFT_CONTROL | PLAT_MOD_RIGHT_CONTROL))
        m |= PLAT_MOD_CONTROL;
    if (m & (PLAT_MOD_LEFT_OPTION | PLAT_MOD_RIGHT_OPTION))
        m |= PLAT_MOD_OPTION;
    if (m & (PLAT_MOD_LEFT_COMMAND | PLAT_MOD_RIGHT_COMMAND))
        m |= PLAT_MOD_COMMAND;
    return m;
}

// SDL numbers mouse buttons 1 left, 2 middle, 3 right; the program 0 left, 1 right, 2 middle.
int programButton(int sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return sdlButton - 1;
    }
}

// The X window behind an SDL window, when SDL runs on X11.
bool x11WindowOf(SDL_Window* window, Display*& display, Window& xwindow)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    return display != nullptr;
}

// The size the X server really gave the window. SDL keeps the size it asked for: without a
// window manager a full-screen request is never carried out, yet SDL reports the mode's size.
bool x11WindowSize(SDL_Window* window, int& width, int& height)
{
    Display* display = nullptr;
    Window xwindow = 0;
    if (!x11WindowOf(window, display, xwindow))
        return false;
    XSync(display, False);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, xwindow, &attributes))
        return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

// The pointer's place on the screen as the X server has it now (SDL keeps a copy that a warp by
// another client, or the held pointer's moves, leave behind).
bool x11PointerPosition(SDL_Window* window, int& x, int& y)
{
    Display* display = nullptr;
    Window xwindow = 0;
    if (!x11WindowOf(window, display, xwindow))
        return false;
    Window root = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned int mask = 0;
    return XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &wx, &wy, &mask);
}

// True when a window manager runs on the window's screen (it answers full-screen requests).
bool x11HasWindowManager(SDL_Window* window)
{
    Display* display = nullptr;
    Window xwindow = 0;
    if (!x11WindowOf(window, display, xwindow))
        return true;
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                    XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                 type == XA_WINDOW && count == 1;
    if (data)
        XFree(data);
    return found;
}

class SdlWindowSystem final : public WindowSystem {
public:
    int displayForMask(uint32_t mask) override
    {
        DisplayProvider& p = displayProvider();
        int n = p.displayCount();
        for (int i = 0; i < n; ++i)
            if (p.openGLDisplayMask(i) == mask)
                return i;
        return -1;
    }

    bool displayBounds(int display, PlatRect& out) override
    {
        SDL_Rect r;
        if (!videoReady() || SDL_GetDisplayBounds(display, &r) != 0)
            return false;
        out = {r.x, r.y, r.w, r.h};
        return true;
    }

    bool displayCurrentMode(int display, DisplayModeInfo& out) override
    {
        SDL_DisplayMode m;
        if (!videoReady() || SDL_GetDesktopDisplayMode(display, &m) != 0)
            return false;
        out = DisplayModeInfo{};
        out.width = m.w;
        out.height = m.h;
        // Colour depth as the pixel's storage: 24-bit colour in 32-bit pixels counts as 32.
        out.bitsPerPixel = int(SDL_BYTESPERPIXEL(m.format)) * 8;
        out.refreshRate = m.refresh_rate;
        return true;
    }

    bool open(const PlatWindowConfig& config, std::string& error) override
    {
        if (window_)
            close();
        if (!videoReady()) {
            error = std::string("video subsystem: ") + SDL_GetError();
            return false;
        }
        int display = std::clamp(config.display, 0, std::max(0, SDL_GetNumVideoDisplays() - 1));
        int x = config.centred ? int(SDL_WINDOWPOS_CENTERED_DISPLAY(display)) : config.x;
        int y = config.centred ? int(SDL_WINDOWPOS_CENTERED_DISPLAY(display)) : config.y;
        Uint32 flags = SDL_WINDOW_OPENGL | (config.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);

        // A depth buffer as deep as the colour is rarely offered; take the deepest usual one.
        const int depths[] = {std::clamp(config.depthBits, 16, 24), 16};
        for (int depth : depths) {
            SDL_GL_ResetAttributes();
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
            SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
            SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
            SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, config.stencilBits);
            SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
            window_ = SDL_CreateWindow(config.title ? config.title : "", x, y, config.width,
                                       config.height, flags);
            if (!window_)
                continue;
            windowContext_ = SDL_GL_CreateContext(window_);
            if (windowContext_)
                break;
            SDL_DestroyWindow(window_);
            window_ = nullptr;
        }
        if (!window_ || !windowContext_) {
            error = std::string("OpenGL window: ") + SDL_GetError();
            return false;
        }
        SDL_GL_MakeCurrent(window_, windowContext_);
        if (!glewReady_) {
            glewExperimental = GL_TRUE;
            GLenum e = glewInit();
            // Without a GLX display GLEW reports an error although the core entry points loaded.
            if (e != GLEW_OK && e != GLEW_ERROR_NO_GLX_DISPLAY) {
                error = std::string("GLEW: ") +
                        reinterpret_cast<const char*>(glewGetErrorString(e));
                close();
                return false;
            }
            glewReady_ = true;
        }
        return true;
    }

    bool createFullScreenContext(bool share) override
    {
        if (!window_ || !windowContext_)
            return false;
        if (fullContext_) {
            SDL_GL_DeleteContext(fullContext_);
            fullContext_ = nullptr;
        }
        SDL_GL_MakeCurrent(window_, windowContext_);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, share ? 1 : 0);
        fullContext_ = SDL_GL_CreateContext(window_);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        SDL_GL_MakeCurrent(window_, windowContext_);
        return fullContext_ != nullptr;
    }

    bool isOpen() override { return window_ != nullptr; }

    void close() override
    {
        if (window_)
            SDL_GL_MakeCurrent(window_, nullptr);
        if (fullContext_)
            SDL_GL_DeleteContext(fullContext_);
        if (windowContext_)
            SDL_GL_DeleteContext(windowContext_);
        if (window_)
            SDL_DestroyWindow(window_);
        fullContext_ = windowContext_ = nullptr;
        window_ = nullptr;
        laterCharacters_.clear();  // typed into the window that is gone
    }

    bool enterFullScreen(int display, const DisplayModeInfo& mode) override
    {
        if (!window_)
            return false;
        SDL_DisplayMode want{};
        want.w = mode.width;
        want.h = mode.height;
        want.refresh_rate = mode.refreshRate;
        SDL_DisplayMode closest{};
        if (SDL_GetClosestDisplayMode(display, &want, &closest))
            SDL_SetWindowDisplayMode(window_, &closest);
        if (SDL_GetWindowDisplayIndex(window_) != display)
            SDL_SetWindowPosition(window_, int(SDL_WINDOWPOS_CENTERED_DISPLAY(display)),
                                  int(SDL_WINDOWPOS_CENTERED_DISPLAY(display)));
        SDL_ShowWindow(window_);
        if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) != 0)
            return false;
        // The switch took only when the window really covers the mode, or the display at another
        // size (the surface then takes the size it got): a window manager carries it out a little
        // later; without one nothing ever does.
        int wantW = 0, wantH = 0;
        SDL_GetWindowSize(window_, &wantW, &wantH);
        bool manager = x11HasWindowManager(window_);
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(manager ? 1000 : 0);
        for (;;) {
            int w = 0, h = 0;
            SDL_Rect bounds{};
            if (!x11WindowSize(window_, w, h) || (w == wantW && h == wantH))
                return true;
            if (SDL_GetDisplayBounds(display, &bounds) == 0 && w == bounds.w && h == bounds.h)
                return true;
            if (std::chrono::steady_clock::now() >= until)
                return false;
            SDL_PumpEvents();
            SDL_Delay(10);
        }
    }

    bool leaveFullScreen() override
    {
        return window_ && SDL_SetWindowFullscreen(window_, 0) == 0;
    }

    void showWindow(bool show) override
    {
        if (!window_)
            return;
        if (show) {
            SDL_ShowWindow(window_);
            if (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED)
                SDL_RestoreWindow(window_);
            SDL_RaiseWindow(window_);
        } else {
            SDL_HideWindow(window_);
        }
    }

    void minimizeWindow() override
    {
        if (window_)
            SDL_MinimizeWindow(window_);
    }

    void setWindowRect(const PlatRect& rect) override
    {
        if (!window_)
            return;
        SDL_SetWindowSize(window_, rect.w, rect.h);
        SDL_SetWindowPosition(window_, rect.x, rect.y);
    }

    void setBorderless(bool borderless) override
    {
        if (window_)
            SDL_SetWindowBordered(window_, borderless ? SDL_FALSE : SDL_TRUE);
    }

    bool makeCurrent(PlatContext context) override
    {
        SDL_GLContext c = context == PLAT_CONTEXT_FULLSCREEN ? fullContext_ : windowContext_;
        return window_ && c && SDL_GL_MakeCurrent(window_, c) == 0;
    }

    void swap() override
    {
        if (window_)
            SDL_GL_SwapWindow(window_);
    }

    bool setSwapInterval(PlatContext context, int interval) override
    {
        SDL_GLContext c = context == PLAT_CONTEXT_FULLSCREEN ? fullContext_ : windowContext_;
        if (!window_ || !c)
            return false;
        SDL_GLContext previous = SDL_GL_GetCurrentContext();
        SDL_GL_MakeCurrent(window_, c);
        bool ok = SDL_GL_SetSwapInterval(interval) == 0;
        if (previous && previous != c)
            SDL_GL_MakeCurrent(window_, previous);
        return ok;
    }

    void drawableSize(int& width, int& height) override
    {
        width = height = 0;
        if (window_ && !x11WindowSize(window_, width, height))
            SDL_GL_GetDrawableSize(window_, &width, &height);
    }

    bool mouseInWindow(int& x, int& y) override
    {
        if (!window_)
            return false;
        int gx = 0, gy = 0, wx = 0, wy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(window_, &wx, &wy);
        x = gx - wx;
        y = gy - wy;
        return true;
    }

    bool mouseGlobal(int& x, int& y) override
    {
        if (!videoReady())
            return false;
        SDL_GetGlobalMouseState(&x, &y);
        return true;
    }

    void showCursor(bool show) override
    {
        if (videoReady())
            SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    }

    void setRelativeMouse(bool relative) override
    {
        if (!videoReady())
            return;
        // Freed, the pointer stays where the X server has it (SDL would put it back where its own
        // count of the relative movements ends).
        const bool was = SDL_GetRelativeMouseMode() == SDL_TRUE;
        int x = 0, y = 0;
        const bool known = x11PointerPosition(window_, x, y);
        SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE);
        if (was && !relative && known)
            SDL_WarpMouseGlobal(x, y);
    }

    bool pollEvent(PlatEvent& out) override
    {
        if (!videoReady())
            return false;
        if (!laterCharacters_.empty()) {
            out = laterCharacters_.front();
            laterCharacters_.pop_front();
            return true;
        }
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (translate(e, out))
                return true;
        }
        return false;
    }

private:
    // Fills out from one SDL event; false for events the program does not take.
    bool translate(const SDL_Event& e, PlatEvent& out)
    {
        out = PlatEvent{};
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return translateKey(e.key, out);
        case SDL_TEXTINPUT: {
            // Text without a key before it (input methods): characters only.
            out.type = PLAT_EVENT_KEY_DOWN;
            out.modifiers = modifiers_;
            const std::vector<uint16_t> units = utf16UnitsOf(e.text.text);
            if (units.empty())
                return false;
            out.character = units[0];
            keepLaterCharacters(units);
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID)
                return false;
            out.type = e.type == SDL_MOUSEBUTTONDOWN ? PLAT_EVENT_MOUSE_DOWN : PLAT_EVENT_MOUSE_UP;
            out.button = programButton(e.button.button);
            out.modifiers = modifiers_;
            // Where the click was: the pointer may be elsewhere by the time the frame reads it.
            out.placed = true;
            out.windowX = e.button.x;
            out.windowY = e.button.y;
            {
                int wx = 0, wy = 0;
                SDL_GetWindowPosition(window_, &wx, &wy);
                out.globalX = wx + e.button.x;
                out.globalY = wy + e.button.y;
            }
            return true;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID)
                return false;
            out.type = PLAT_EVENT_MOUSE_MOVED;
            out.dx = e.motion.xrel;
            out.dy = e.motion.yrel;
            out.modifiers = modifiers_;
            return true;
        case SDL_MOUSEWHEEL: {
            float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            out.type = PLAT_EVENT_SCROLL;
            out.scrollX = sign * float(e.wheel.x);
            out.scrollY = sign * float(e.wheel.y);
            out.modifiers = modifiers_;
            return true;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED: out.type = PLAT_EVENT_ACTIVATED; return true;
            case SDL_WINDOWEVENT_FOCUS_LOST: out.type = PLAT_EVENT_DEACTIVATED; return true;
            case SDL_WINDOWEVENT_CLOSE: out.type = PLAT_EVENT_CLOSE; return true;
            case SDL_WINDOWEVENT_SIZE_CHANGED: out.type = PLAT_EVENT_RESIZED; return true;
            default: return false;
            }
        case SDL_QUIT:
            out.type = PLAT_EVENT_CLOSE;
            return true;
        default:
            return false;
        }
    }

    bool translateKey(const SDL_KeyboardEvent& k, PlatEvent& out)
    {
        int usage = int(k.keysym.scancode);
        bool down = k.type == SDL_KEYDOWN;
        out.macKey = platMacKeyForUsage(usage);

        // Modifier keys change the modifier flags only.
        if (uint32_t bits = modifierBitsOfUsage(usage)) {
            modifiers_ = down ? (modifiers_ | bits) : (modifiers_ & ~bits);
            modifiers_ = withSummaryBits(modifiers_);
            out.type = PLAT_EVENT_FLAGS_CHANGED;
            out.modifiers = modifiers_;
            return true;
        }
        if (usage == SDL_SCANCODE_CAPSLOCK) {
            if (k.keysym.mod & KMOD_CAPS)
                modifiers_ |= PLAT_MOD_CAPS_LOCK;
            else
                modifiers_ &= ~uint32_t(PLAT_MOD_CAPS_LOCK);
            out.type = PLAT_EVENT_FLAGS_CHANGED;
            out.modifiers = modifiers_;
            return true;
        }

        out.type = down ? PLAT_EVENT_KEY_DOWN : PLAT_EVENT_KEY_UP;
        out.repeat = k.repeat != 0;
        out.modifiers = modifiers_;
        if (down) {
            // The text the key typed follows it as its own event: take it along. Characters
            // beyond the first come as characters of their own right after the key.
            SDL_Event next;
            uint16_t c = 0;
            if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
                next.type == SDL_TEXTINPUT) {
                SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
                const std::vector<uint16_t> units = utf16UnitsOf(next.text.text);
                if (!units.empty()) {
                    c = units[0];
                    keepLaterCharacters(units);
                }
            }
            if (c == 0)
                c = characterOfSpecialKey(out.macKey);
            if (usage >= 0 && usage < SDL_NUM_SCANCODES)
                lastCharacter_[usage] = c;
            out.character = c;
        } else if (usage >= 0 && usage < SDL_NUM_SCANCODES) {
            // A released key reports the characters its press typed.
            out.character = lastCharacter_[usage];
        }
        return true;
    }

    // Every character of a text after its first, as a character event of its own for the next
    // polls.
    void keepLaterCharacters(const std::vector<uint16_t>& units)
    {
        for (size_t i = 1; i < units.size(); ++i) {
            PlatEvent later;
            later.type = PLAT_EVENT_KEY_DOWN;
            later.modifiers = modifiers_;
            later.character = units[i];
            laterCharacters_.push_back(later);
        }
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext windowContext_ = nullptr;
    SDL_GLContext fullContext_ = nullptr;
    bool glewReady_ = false;
    uint32_t modifiers_ = 0;
    uint16_t lastCharacter_[SDL_NUM_SCANCODES] = {};
    std::deque<PlatEvent> laterCharacters_;
};

// Joysticks through SDL's joystick API. Axes 0..5 are X, Y, Z, Rx, Ry, Rz, the seventh a slider
// and the eighth a dial; hats report 0..7 clockwise from up, 8 when centred.
class SdlJoystickSource final : public JoystickSource {
public:
    bool start() override
    {
        if (SDL_WasInit(SDL_INIT_JOYSTICK))
            return true;
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        return SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    }

    std::vector<PlatJoystickInfo> list() override
    {
        std::vector<PlatJoystickInfo> out;
        if (!SDL_WasInit(SDL_INIT_JOYSTICK))
            return out;
        int n = SDL_NumJoysticks();
        for (int i = 0; i < n; ++i) {
            PlatJoystickInfo info;
            info.index = i;
            info.id = (uint32_t(SDL_JoystickGetDeviceVendor(i)) << 16) |
                      uint32_t(SDL_JoystickGetDeviceProduct(i));
            char guid[64] = {};
            SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), guid, sizeof guid);
            info.guid = guid;
            const char* name = SDL_JoystickNameForIndex(i);
            info.name = name ? name : "";
            out.push_back(info);
        }
        return out;
    }

    int open(int index) override
    {
        SDL_Joystick* j = SDL_JoystickOpen(index);
        if (!j)
            return 0;
        opened_.push_back(j);
        return int(opened_.size());
    }

    void closeAll() override
    {
        for (SDL_Joystick* j : opened_)
            if (j)
                SDL_JoystickClose(j);
        opened_.clear();
    }

    bool attached(int handle) override
    {
        SDL_Joystick* j = get(handle);
        return j && SDL_JoystickGetAttached(j);
    }

    std::vector<PlatJoystickElement> elements(int handle) override
    {
        std::vector<PlatJoystickElement> out;
        SDL_Joystick* j = get(handle);
        if (!j)
            return out;
        int axes = std::max(0, SDL_JoystickNumAxes(j));
        int buttons = std::max(0, SDL_JoystickNumButtons(j));
        int hats = std::max(0, SDL_JoystickNumHats(j));
        for (int i = 0; i < axes; ++i) {
            PlatJoystickElement el;
            el.usagePage = 1;
            el.usage = 0x30 + i;
            el.kind = i < 8 ? 1 : 0;
            el.minimum = -32768;
            el.maximum = 32767;
            out.push_back(el);
        }
        for (int i = 0; i < buttons; ++i) {
            PlatJoystickElement el;
            el.kind = 2;
            el.usagePage = 9;
            el.usage = i + 1;
            el.maximum = 1;
            out.push_back(el);
        }
        for (int i = 0; i < hats; ++i) {
            PlatJoystickElement el;
            el.kind = 3;
            el.usagePage = 1;
            el.usage = 0x39;
            el.maximum = 7;
            out.push_back(el);
        }
        return out;
    }

    void update() override
    {
        if (SDL_WasInit(SDL_INIT_JOYSTICK))
            SDL_JoystickUpdate();
    }

    bool value(int handle, int element, int& out) override
    {
        SDL_Joystick* j = get(handle);
        if (!j || !SDL_JoystickGetAttached(j) || element < 0)
            return false;
        int axes = std::max(0, SDL_JoystickNumAxes(j));
        int buttons = std::max(0, SDL_JoystickNumButtons(j));
        int hats = std::max(0, SDL_JoystickNumHats(j));
        if (element < axes) {
            out = SDL_JoystickGetAxis(j, element);
            return true;
        }
        element -= axes;
        if (element < buttons) {
            out = SDL_JoystickGetButton(j, element);
            return true;
        }
        element -= buttons;
        if (element < hats) {
            out = hatDirection(SDL_JoystickGetHat(j, element));
            return true;
        }
        return false;
    }

private:
    static int hatDirection(Uint8 hat)
    {
        switch (hat) {
        case SDL_HAT_UP: return 0;
        case SDL_HAT_RIGHTUP: return 1;
        case SDL_HAT_RIGHT: return 2;
        case SDL_HAT_RIGHTDOWN: return 3;
        case SDL_HAT_DOWN: return 4;
        case SDL_HAT_LEFTDOWN: return 5;
        case SDL_HAT_LEFT: return 6;
        case SDL_HAT_LEFTUP: return 7;
        default: return 8;
        }
    }

    SDL_Joystick* get(int handle)
    {
        if (handle < 1 || handle > int(opened_.size()))
            return nullptr;
        return opened_[size_t(handle - 1)];
    }

    std::vector<SDL_Joystick*> opened_;
};

SdlWindowSystem gSdlWindowSystem;
WindowSystem* gWindowSystem = nullptr;
SdlJoystickSource gSdlJoystickSource;
JoystickSource* gJoystickSource = nullptr;

// The id of the window synthetic events are addressed to (0 when there is none).
Uint32 targetWindowId()
{
    SDL_Window* w = SDL_GL_GetCurrentWindow();
    if (!w)
        w = SDL_GetKeyboardFocus();
    return w ? SDL_GetWindowID(w) : 0;
}

bool push(SDL_Event& e)
{
    if (!videoReady())
        return false;
    return SDL_PushEvent(&e) == 1;
}

} // namespace

WindowSystem& windowSystem()
{
    return gWindowSystem ? *gWindowSystem : gSdlWindowSystem;
}

void windowSetSystem(WindowSystem* system)
{
    gWindowSystem = system;
}

JoystickSource& joystickSource()
{
    return gJoystickSource ? *gJoystickSource : gSdlJoystickSource;
}

void joystickSetSource(JoystickSource* source)
{
    gJoystickSource = source;
}

bool platInjectKey(int usbUsage, bool down, bool repeat)
{
    static bool capsOn = false;
    if (usbUsage <= 0 || usbUsage >= SDL_NUM_SCANCODES)
        return false;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = targetWindowId();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = SDL_Scancode(usbUsage);
    e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(usbUsage));
    if (usbUsage == SDL_SCANCODE_CAPSLOCK && down && !repeat)
        capsOn = !capsOn;
    e.key.keysym.mod = capsOn ? KMOD_CAPS : KMOD_NONE;
    return push(e);
}

bool platInjectText(const char* utf8)
{
    if (!utf8)
        return false;
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = targetWindowId();
    std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
    return push(e);
}

bool platInjectMouseButton(int button, bool down)
{
    if (button < 1 || button > 255)
        return false;
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = targetWindowId();
    e.button.button = Uint8(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    return push(e);
}

bool platInjectMouseMotion(int dx, int dy)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = targetWindowId();
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return push(e);
}

bool platInjectWheel(int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = targetWindowId();
    e.wheel.x = x;
    e.wheel.y = y;
    e.wheel.preciseX = float(x);
    e.wheel.preciseY = float(y);
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return push(e);
}

// Posts a window event of the given kind to the current window.
static bool pushWindowEvent(Uint8 kind)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = targetWindowId();
    e.window.event = kind;
    return push(e);
}

bool platInjectCloseRequest()
{
    return pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
}

bool platInjectFocus(bool gained)
{
    return pushWindowEvent(gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
}
