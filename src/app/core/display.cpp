// The game's drawing surface over the platform window system: a window context and a full-screen
// context sharing objects, the switch between them, suspension, presentation, the swap interval
// and screenshots.
#include "app/core/display.h"

#include <GL/glew.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/options.h"
#include "app/core/shellservice.h"
#include "platform/display/window.h"
#include "platform/sys/platform.h"

namespace {

struct RectF {
    float x = 0, y = 0, w = 0, h = 0;
};

struct DisplayState {
    bool created = false;
    int display = 0;
    DisplayModeInfo originalMode;  // the display's mode at creation
    DisplayModeInfo bestMode;      // the best mode for the requested size, depth and refresh
    bool fullShares = true;
    PlatContext current = PLAT_CONTEXT_WINDOW;
    RectF windowRect;
    RectF fullRect;
    RectF surface;
    int colorDepth = 32;
    int refreshRate = 0;  // of the mode the surface shows in; 0 when unknown
    bool suspended = false;
    int pendingScreenshots = 0;
};

DisplayState gDisplay;

// How far a mode is from the request: size first (exact, then the smallest larger one, then the
// nearest smaller one), then depth, then refresh rate. Smaller is better.
struct ModeDistance {
    int sizeClass;
    long long sizeDiff;
    int depthDiff;
    int refreshDiff;
    bool operator<(const ModeDistance& o) const
    {
        if (sizeClass != o.sizeClass)
            return sizeClass < o.sizeClass;
        if (sizeDiff != o.sizeDiff)
            return sizeDiff < o.sizeDiff;
        if (depthDiff != o.depthDiff)
            return depthDiff < o.depthDiff;
        return refreshDiff < o.refreshDiff;
    }
};

ModeDistance distanceOf(const DisplayModeInfo& m, int width, int height, int depth, int refresh)
{
    ModeDistance d;
    long long area = (long long)m.width * m.height;
    long long want = (long long)width * height;
    if (m.width == width && m.height == height) {
        d.sizeClass = 0;
        d.sizeDiff = 0;
    } else if (m.width >= width && m.height >= height) {
        d.sizeClass = 1;
        d.sizeDiff = area - want;
    } else {
        d.sizeClass = 2;
        d.sizeDiff = want > area ? want - area : area - want;
    }
    d.depthDiff = std::abs(m.bitsPerPixel - depth);
    d.refreshDiff = refresh > 0 ? std::abs(m.refreshRate - refresh) : 0;
    return d;
}

// The best mode of the display among those safe for the hardware; the fallback when the display
// lists none.
DisplayModeInfo bestModeFor(int display, int width, int height, int depth, int refresh,
                            const DisplayModeInfo& fallback)
{
    std::vector<DisplayModeInfo> modes;
    if (!displayProvider().displayModes(display, modes))
        return fallback;
    const DisplayModeInfo* best = nullptr;
    ModeDistance bestDistance{};
    for (const DisplayModeInfo& m : modes) {
        if (!m.safeForHardware || m.width <= 0 || m.height <= 0)
            continue;
        ModeDistance d = distanceOf(m, width, height, depth, refresh);
        if (!best || d < bestDistance) {
            best = &m;
            bestDistance = d;
        }
    }
    return best ? *best : fallback;
}

RectF toRectF(const PlatRect& r)
{
    return RectF{float(r.x), float(r.y), float(r.w), float(r.h)};
}

PlatRect toRect(const RectF& r)
{
    return PlatRect{int(r.x), int(r.y), int(r.w), int(r.h)};
}

// Reads the drawable's real size into the surface (a full-screen switch may give another size
// than the mode asked for, or none at all); true when the size changed.
bool readSurfaceSize()
{
    int width = 0, height = 0;
    windowSystem().drawableSize(width, height);
    if (width <= 0 || height <= 0)
        return false;
    bool changed = int(gDisplay.surface.w) != width || int(gDisplay.surface.h) != height;
    gDisplay.surface.w = float(width);
    gDisplay.surface.h = float(height);
    return changed;
}

// Records the depth and surface size in the option variables and makes the context current.
void afterSwitch(const DisplayModeInfo& mode)
{
    if (mode.bitsPerPixel > 0)
        gDisplay.colorDepth = mode.bitsPerPixel;
    gDisplay.refreshRate = mode.refreshRate;
    readSurfaceSize();
    optBpp = gDisplay.colorDepth;
    optWidth = int(gDisplay.surface.w);
    optHeight = int(gDisplay.surface.h);
    windowSystem().makeCurrent(gDisplay.current);
}

void putLE16(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void putLE32(unsigned char* p, uint32_t v)
{
    putLE16(p, v);
    putLE16(p + 2, v >> 16);
}

} // namespace

int ddpCreateWnd(void*, void*, int width, int height, int bitsPerPixel, int fullScreen,
                 uint32_t displayMask, int refreshRate)
{
    WindowSystem& ws = windowSystem();
    if (gDisplay.created)
        ddpDestroyWnd();

    // The display of the mask, else the first (main) one.
    int display = ws.displayForMask(displayMask);
    gDisplay.display = display < 0 ? 0 : display;
    gDisplay.colorDepth = bitsPerPixel > 0 ? bitsPerPixel : 32;

    // The display's mode now, restored when the game leaves full screen.
    if (!ws.displayCurrentMode(gDisplay.display, gDisplay.originalMode)) {
        gDisplay.originalMode = DisplayModeInfo{};
        gDisplay.originalMode.bitsPerPixel = gDisplay.colorDepth;
    }

    // The window, centred on the display.
    PlatRect screen;
    if (!ws.displayBounds(gDisplay.display, screen))
        screen = PlatRect{0, 0, width, height};
    gDisplay.windowRect.w = float(width);
    gDisplay.windowRect.h = float(height);
    gDisplay.windowRect.x = float(screen.w - width) * 0.5f + float(screen.x);
    gDisplay.windowRect.y = float(screen.h - height) * 0.5f + float(screen.y);

    PlatWindowConfig config;
    config.width = width;
    config.height = height;
    config.depthBits = gDisplay.colorDepth;
    config.stencilBits = 8;
    config.display = gDisplay.display;
    config.centred = false;
    config.x = int(gDisplay.windowRect.x);
    config.y = int(gDisplay.windowRect.y);
    config.visible = false;
    std::string error;
    if (width <= 0 || height <= 0 || !ws.open(config, error)) {
        if (!error.empty())
            std::printf("%s\n", error.c_str());
        throw "Unable To Allocate OpenGL Window Context";
    }

    DisplayModeInfo fallback;
    fallback.width = width;
    fallback.height = height;
    fallback.bitsPerPixel = gDisplay.colorDepth;
    fallback.refreshRate = refreshRate;
    gDisplay.bestMode = bestModeFor(gDisplay.display, width, height, gDisplay.colorDepth,
                                    refreshRate, fallback);

    // The full-screen context shares the window context's objects when it can.
    gDisplay.fullShares = true;
    if (!ws.createFullScreenContext(true)) {
        gDisplay.fullShares = false;
        if (!ws.createFullScreenContext(false)) {
            ws.close();
            throw "Unable To Allocate Fullscreen OpenGL Context";
        }
    }
    gDisplay.created = true;
    gDisplay.suspended = false;

    sysSetFullScreen(fullScreen);
    sysSetSwapInterval();
    return 1;
}

void ddpDestroyWnd()
{
    if (gDisplay.created)
        windowSystem().close();
    int pending = gDisplay.pendingScreenshots;
    gDisplay = DisplayState{};
    gDisplay.pendingScreenshots = pending;
}

int ddpHasWindow()
{
    return gDisplay.created ? 1 : 0;
}

void sysSetFullScreen(int fullScreen)
{
    if (!gDisplay.created)
        return;
    // Without shared objects the textures live in the full-screen context only.
    if (!gDisplay.fullShares && !fullScreen)
        return;
    WindowSystem& ws = windowSystem();
    optWindow = fullScreen ? 0 : 1;

    if (fullScreen && !ws.enterFullScreen(gDisplay.display, gDisplay.bestMode)) {
        // The display offers no switch (or the window manager refused it): as games do, a
        // borderless window covers the display at the display's own size.
        PlatRect screen;
        RectF cover = gDisplay.windowRect;
        if (ws.displayBounds(gDisplay.display, screen) && screen.w > 0 && screen.h > 0)
            cover = toRectF(screen);
        std::printf("[sysSetFullScreen] full screen could not be entered; a borderless %dx%d window "
                    "covers the display\n",
                    int(cover.w), int(cover.h));
        std::fflush(stdout);
        ws.leaveFullScreen();
        ws.setBorderless(true);
        ws.setWindowRect(toRect(cover));
        ws.showWindow(true);
        gDisplay.current = PLAT_CONTEXT_WINDOW;
        gDisplay.surface = cover;
        optWindow = 1;
        afterSwitch(gDisplay.originalMode);
        return;
    }
    if (fullScreen) {
        PlatRect bounds;
        if (ws.displayBounds(gDisplay.display, bounds))
            gDisplay.fullRect = toRectF(bounds);
        else
            gDisplay.fullRect = RectF{0, 0, float(gDisplay.bestMode.width),
                                      float(gDisplay.bestMode.height)};
        gDisplay.current = PLAT_CONTEXT_FULLSCREEN;
        gDisplay.surface = gDisplay.fullRect;
        afterSwitch(gDisplay.bestMode);
    } else {
        ws.leaveFullScreen();
        ws.setBorderless(false);
        ws.setWindowRect(toRect(gDisplay.windowRect));
        ws.showWindow(true);
        gDisplay.current = PLAT_CONTEXT_WINDOW;
        gDisplay.surface = gDisplay.windowRect;
        afterSwitch(gDisplay.originalMode);
    }
}

void sysToggleFullScreen()
{
    sysSetFullScreen(optWindow);
}

void sysSuspendDisplay()
{
    if (!gDisplay.created)
        return;
    WindowSystem& ws = windowSystem();
    gDisplay.current = PLAT_CONTEXT_WINDOW;
    ws.makeCurrent(PLAT_CONTEXT_WINDOW);
    ws.leaveFullScreen();
    // Minimised rather than hidden: the user must be able to find the game again.
    ws.minimizeWindow();
    gDisplay.suspended = true;
}

void sysResumeDisplay()
{
    gDisplay.suspended = false;
    sysSetFullScreen(optWindow ? 0 : 1);
}

int sysIsSuspended()
{
    return gDisplay.suspended ? 1 : 0;
}

int sysMakeCurrent()
{
    return gDisplay.created && windowSystem().makeCurrent(gDisplay.current) ? 1 : 0;
}

int sysFlushBuffer()
{
    if (gDisplay.created)
        windowSystem().swap();
    return 1;
}

void sysSetSwapInterval()
{
    if (!gDisplay.created)
        return;
    int interval = engConfig.enableVsync ? 1 : 0;
    WindowSystem& ws = windowSystem();
    ws.setSwapInterval(PLAT_CONTEXT_FULLSCREEN, interval);
    ws.setSwapInterval(PLAT_CONTEXT_WINDOW, interval);
    ws.makeCurrent(gDisplay.current);
}

void sysSurfaceChanged()
{
    if (!gDisplay.created || !readSurfaceSize())
        return;
    optWidth = int(gDisplay.surface.w);
    optHeight = int(gDisplay.surface.h);
    shellService().surfaceResized(optWidth, optHeight);
}

int sysGetRefreshRate()
{
    return gDisplay.refreshRate > 0 ? gDisplay.refreshRate : 60;
}

int macGetScreenWidth()
{
    return int(gDisplay.surface.w);
}

int macGetScreenHeight()
{
    return int(gDisplay.surface.h);
}

int sysGetColorDepth()
{
    return gDisplay.colorDepth;
}

void macGetMousePosition(int* x, int* y)
{
    int mx = 0, my = 0;
    WindowSystem& ws = windowSystem();
    if (optWindow) {
        ws.mouseInWindow(mx, my);
    } else if (ws.mouseGlobal(mx, my)) {
        mx = int(float(mx) - gDisplay.surface.x);
        my = int(float(my) - gDisplay.surface.y);
    }
    if (x)
        *x = mx;
    if (y)
        *y = my;
}

bool macMousePlaceOf(const PlatEvent& e, int* x, int* y)
{
    if (!e.placed)
        return false;
    if (optWindow) {
        *x = e.windowX;
        *y = e.windowY;
    } else {
        *x = int(float(e.globalX) - gDisplay.surface.x);
        *y = int(float(e.globalY) - gDisplay.surface.y);
    }
    return true;
}

// The pointer is held in the window (relative mode) while the cursor is hidden, so that aiming
// goes on wherever the mouse moves; a shown cursor (the cursor key, the menus) frees it.
static void holdPointer(bool held)
{
    static int heldNow = -1;
    windowSystem().setRelativeMouse(held);
    if (heldNow == int(held))
        return;
    heldNow = int(held);
    std::printf("[mouse] %s\n", held ? "pointer held in the window (relative mode on)"
                                      : "pointer free (relative mode off)");
}

void sysShowCursor()
{
    windowSystem().showCursor(true);
    holdPointer(false);
}

void sysHideCursor()
{
    windowSystem().showCursor(false);
    holdPointer(true);
}

void sysRequestScreenshot()
{
    ++gDisplay.pendingScreenshots;
}

int sysPendingScreenshots()
{
    return gDisplay.pendingScreenshots;
}

int sysSaveScreenshotIfPending()
{
    if (gDisplay.pendingScreenshots <= 0)
        return 0;
    --gDisplay.pendingScreenshots;
    return sysSaveScreenshot();
}

int sysSaveScreenshot()
{
    int width = int(gDisplay.surface.w);
    int height = int(gDisplay.surface.h);
    if (!gDisplay.created || width <= 0 || height <= 0)
        return 0;
    unsigned char* pixels = new (std::nothrow) unsigned char[size_t(width) * size_t(height) * 3];
    if (!pixels)
        return 0;

    // The documents folder (made when missing) and the screenshot folder inside it.
    std::string docs = platDocumentsFolder();
    int ok = 0;
    if (!docs.empty() && platMakeFolders(docs)) {
        char stamp[63];
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::strftime(stamp, sizeof stamp, "%F %H.%M.%S", &local);

        std::string folder = docs + "/" SYS_SCREENSHOT_FOLDER;
        if (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
            // A second shot within the same second gets its own name instead of replacing the first.
            char path[255];
            bool named = false;
            for (int n = 1; n < 100 && !named; ++n) {
                int len = n == 1 ? std::snprintf(path, sizeof path, "%s/%s.bmp", folder.c_str(), stamp)
                                 : std::snprintf(path, sizeof path, "%s/%s-%d.bmp", folder.c_str(),
                                                 stamp, n);
                if (len < 0 || size_t(len) >= sizeof path)
                    break;
                struct stat st;
                named = stat(path, &st) != 0;
            }
            if (named) {
                // Rows are read tightly packed: the default row alignment of 4 would overrun
                // the buffer for widths whose rows are not a multiple of 4 bytes.
                GLint alignment = 4;
                glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
                glPixelStorei(GL_PACK_ALIGNMENT, 1);
                glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
                glPixelStorei(GL_PACK_ALIGNMENT, alignment);
                ok = sysWriteBMP(pixels, width, height, path);
            }
        }
    }
    delete[] pixels;
    return ok;
}

int sysWriteBMP(const unsigned char* pixels, int width, int height, const char* path)
{
    if (!pixels || !path || width <= 0 || height <= 0)
        return 0;
    uint64_t rowSize = (uint64_t(width) * 3 + 3) & ~uint64_t(3);
    uint64_t imageSize = rowSize * uint64_t(height);
    if (imageSize + 54 > 0xFFFFFFFFull)
        return 0;
    unsigned char* file = new (std::nothrow) unsigned char[size_t(imageSize + 54)];
    if (!file)
        return 0;
    std::memset(file, 0, size_t(imageSize + 54));

    // File header, then the information header.
    file[0] = 'B';
    file[1] = 'M';
    putLE32(file + 2, uint32_t(imageSize + 54));
    putLE32(file + 10, 54);
    putLE32(file + 14, 40);
    putLE32(file + 18, uint32_t(width));
    putLE32(file + 22, uint32_t(height));
    putLE16(file + 26, 1);
    putLE16(file + 28, 24);
    putLE32(file + 30, 0);
    putLE32(file + 34, uint32_t(imageSize));

    // The rows as given (bottom first), each pixel blue, green, red, padded with zeros.
    for (int y = 0; y < height; ++y) {
        const unsigned char* src = pixels + size_t(y) * size_t(width) * 3;
        unsigned char* dst = file + 54 + size_t(y) * size_t(rowSize);
        for (int x = 0; x < width; ++x) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            src += 3;
            dst += 3;
        }
    }

    int ok = 0;
    if (FILE* f = std::fopen(path, "wb+")) {
        ok = std::fwrite(file, 1, size_t(imageSize + 54), f) == size_t(imageSize + 54) ? 1 : 0;
        if (std::fclose(f) != 0)
            ok = 0;
    }
    delete[] file;
    return ok;
}
