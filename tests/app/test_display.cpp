// The display layer: creating the surface, full screen and window switching, suspension, the
// mouse position, the swap interval and the BMP writer, against a fake window system.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/display.h"
#include "app/core/options.h"
#include "app/core/shellservice.h"
#include "support/tempdir.h"
#include "window_fakes.h"

using qx3test::FakeDisplayProvider;
using qx3test::FakeWindowSystem;

namespace {

// Runs the display layer against a fake window system and a fake list of display modes, so that no
// real screen is touched. The fakes record calls and hold the resulting window, mode and context,
// and the tests compare these with the reported screen size and the option variables, which have
// to change together. A test starts by creating the surface with ddpCreateWnd and then switches,
// suspends or resizes it. The BMP tests need no window: they write small images and check the file
// byte by byte.
DisplayModeInfo mode(int w, int h, int bpp, int hz, bool safe = true)
{
    DisplayModeInfo m;
    m.width = w;
    m.height = h;
    m.bitsPerPixel = bpp;
    m.refreshRate = hz;
    m.safeForHardware = safe;
    return m;
}

class DisplaySwitching : public ::testing::Test {
protected:
    FakeWindowSystem ws;
    FakeDisplayProvider displays;

    void SetUp() override
    {
        // The second display begins at x 1600, to the right of the first, so a position that
        // leaves out the display's origin gives a visibly wrong number.
        ws.bounds = {{0, 0, 1600, 1200}, {1600, 0, 1280, 1024}};
        // The outer index is the display. The first one offers 1024 x 768 in two depths and two
        // rates, and its 1280 x 1024 mode is marked unsafe, so the choice of mode has something to
        // decide.
        displays.modes = {
            {mode(640, 480, 32, 60), mode(800, 600, 32, 60), mode(1024, 768, 16, 60),
             mode(1024, 768, 32, 60), mode(1024, 768, 32, 75), mode(1280, 1024, 32, 60, false),
             mode(1600, 1200, 32, 60)},
            {mode(1280, 1024, 32, 60)},
        };
        windowSetSystem(&ws);
        displaySetProvider(&displays);
    }
    void TearDown() override
    {
        // The window is destroyed while the fake is still installed, since closing it calls into
        // the fake. Both pointers are then cleared because the fakes live only as long as the
        // fixture.
        ddpDestroyWnd();
        windowSetSystem(nullptr);
        displaySetProvider(nullptr);
    }
};

TEST_F(DisplaySwitching, WindowOpensCentredWithoutModeSwitch)
{
    // The last four arguments are the depth, the full screen flag, the display mask and the
    // refresh rate.
    ASSERT_EQ(ddpCreateWnd(0, 0, 640, 480, 32, 0, 1, 60), 1);
    EXPECT_EQ(ws.windowRect.x, (1600 - 640) / 2);
    EXPECT_EQ(ws.windowRect.y, (1200 - 480) / 2);
    // rfind with position 0 can match only at the start of the string, so this rejects calls that
    // begin with "enter".
    for (const std::string& c : ws.calls)
        EXPECT_NE(c.rfind("enter", 0), 0u) << c;
    EXPECT_TRUE(ws.visible);
    EXPECT_EQ(ws.current, PLAT_CONTEXT_WINDOW);
    EXPECT_EQ(macGetScreenWidth(), 640);
    EXPECT_EQ(macGetScreenHeight(), 480);
    EXPECT_EQ(optWindow, 1);
    EXPECT_EQ(optWidth, 640);
    EXPECT_EQ(optHeight, 480);
    EXPECT_EQ(sysGetColorDepth(), 32);
}

TEST_F(DisplaySwitching, SecondDisplayByMask)
{
    // Mask 2 has bit 1 set, which selects display 1. The window is centred there at 1600 + 320 =
    // 1920.
    ASSERT_EQ(ddpCreateWnd(0, 0, 640, 480, 32, 0, 2, 0), 1);
    EXPECT_EQ(ws.windowRect.x, 1600 + (1280 - 640) / 2);
    EXPECT_EQ(ws.config.display, 1);
}

TEST_F(DisplaySwitching, UnknownMaskUsesTheMainDisplay)
{
    // 0x40 is bit 6, and there are only two displays, so the choice falls back to display 0.
    ASSERT_EQ(ddpCreateWnd(0, 0, 800, 600, 32, 1, 0x40, 0), 1);
    EXPECT_EQ(ws.config.display, 0);
    EXPECT_EQ(ws.fullDisplay, 0);
    EXPECT_EQ(ws.fullMode.width, 800);
}

TEST_F(DisplaySwitching, BestModeChoice)
{
    struct Case {
        int w, h, bpp, hz;
        // The expected record of the mode switch. With rate 0 the 60 Hz mode is taken although 75
        // Hz is also there; 700 x 500 has no exact match and goes up to 800 x 600.
        const char* expected;
    } cases[] = {
        {1024, 768, 32, 75, "enter 1024x768x32@75"},
        {1024, 768, 32, 60, "enter 1024x768x32@60"},
        {1024, 768, 16, 0, "enter 1024x768x16@60"},
        {1024, 768, 32, 0, "enter 1024x768x32@60"},
        {700, 500, 32, 60, "enter 800x600x32@60"},     // the smallest larger mode
        {1280, 1024, 32, 60, "enter 1600x1200x32@60"}, // the unsafe mode is passed over
        {2560, 1440, 32, 60, "enter 1600x1200x32@60"}, // nothing larger: the nearest
    };
    for (const Case& c : cases) {
        // The window is not destroyed between cases, so old calls are cleared to keep an earlier
        // switch from being mistaken for this one.
        ws.calls.clear();
        ASSERT_EQ(ddpCreateWnd(0, 0, c.w, c.h, c.bpp, 1, 1, c.hz), 1);
        ASSERT_FALSE(ws.calls.empty());
        std::string entered;
        for (const std::string& s : ws.calls)
            if (s.rfind("enter", 0) == 0)
                entered = s;
        // If a case enters full screen more than once, the last entry is the one compared.
        EXPECT_EQ(entered, c.expected) << c.w << "x" << c.h;
    }
}

TEST_F(DisplaySwitching, ToggleRestoresAndReturnsToTheBestMode)
{
    ASSERT_EQ(ddpCreateWnd(0, 0, 1024, 768, 32, 1, 1, 60), 1);
    EXPECT_TRUE(ws.fullScreen);
    EXPECT_EQ(ws.current, PLAT_CONTEXT_FULLSCREEN);
    EXPECT_EQ(optWindow, 0);
    EXPECT_EQ(macGetScreenWidth(), 1024);

    sysToggleFullScreen();
    EXPECT_FALSE(ws.fullScreen);
    EXPECT_EQ(ws.calls.back(), "show");
    EXPECT_EQ(ws.current, PLAT_CONTEXT_WINDOW);
    EXPECT_EQ(optWindow, 1);
    EXPECT_EQ(macGetScreenWidth(), 1024);
    EXPECT_EQ(ws.windowRect.x, (1600 - 1024) / 2);

    // Clearing the record makes the next first call the switch itself, which shows that the mode
    // is entered before anything else happens.
    ws.calls.clear();
    sysToggleFullScreen();
    ASSERT_FALSE(ws.calls.empty());
    EXPECT_EQ(ws.calls.front(), "enter 1024x768x32@60");
    EXPECT_EQ(ws.current, PLAT_CONTEXT_FULLSCREEN);
}

TEST_F(DisplaySwitching, SuspendInFullScreenAndResume)
{
    ASSERT_EQ(ddpCreateWnd(0, 0, 800, 600, 32, 1, 1, 0), 1);
    // Suspending leaves full screen and minimises the window but does not touch optWindow, unlike
    // a switch to a window made by the user.
    sysSuspendDisplay();
    EXPECT_EQ(sysIsSuspended(), 1);
    EXPECT_FALSE(ws.fullScreen);
    EXPECT_TRUE(ws.minimised);
    EXPECT_EQ(ws.current, PLAT_CONTEXT_WINDOW);
    EXPECT_EQ(optWindow, 0);  // the choice of full screen is kept

    sysResumeDisplay();
    EXPECT_EQ(sysIsSuspended(), 0);
    EXPECT_TRUE(ws.fullScreen);
    EXPECT_FALSE(ws.minimised);
    EXPECT_EQ(ws.current, PLAT_CONTEXT_FULLSCREEN);
}

TEST_F(DisplaySwitching, UnsharedContextsStayInFullScreen)
{
    // Creation still succeeds without sharing, but the later request for a window is then ignored
    // and the option keeps saying full screen.
    ws.sharedFails = true;
    ASSERT_EQ(ddpCreateWnd(0, 0, 800, 600, 32, 1, 1, 0), 1);
    sysSetFullScreen(0);
    EXPECT_TRUE(ws.fullScreen);
    EXPECT_EQ(optWindow, 0);
}

TEST_F(DisplaySwitching, CreationFailuresThrowTheirTexts)
{
    ws.openFails = true;
    try {
        ddpCreateWnd(0, 0, 640, 480, 32, 0, 1, 0);
        FAIL() << "no exception";
    } catch (const char* text) {
        // The exception is a C string, so its characters are compared rather than its address.
        EXPECT_STREQ(text, "Unable To Allocate OpenGL Window Context");
    }
    ws.openFails = false;
    // Now the window opens but neither kind of context can be made. The window must be closed
    // again, leaving nothing behind for a later call to find.
    ws.sharedFails = ws.unsharedFails = true;
    try {
        ddpCreateWnd(0, 0, 640, 480, 32, 0, 1, 0);
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_STREQ(text, "Unable To Allocate Fullscreen OpenGL Context");
    }
    EXPECT_EQ(ws.calls.back(), "close");
    EXPECT_EQ(ddpHasWindow(), 0);
}

TEST_F(DisplaySwitching, MousePositionInWindowAndFullScreen)
{
    // In a window the position is already relative to the window, so 12, 34 comes back unchanged
    // even on the second display.
    ASSERT_EQ(ddpCreateWnd(0, 0, 640, 480, 32, 0, 2, 0), 1);
    ws.mouseX = 12;
    ws.mouseY = 34;
    int x = -1, y = -1;
    macGetMousePosition(&x, &y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);

    sysSetFullScreen(1);
    // In full screen the global position is used, and the display's origin is subtracted: 1700 -
    // 1600 = 100.
    ws.globalX = 1700;
    ws.globalY = 50;
    macGetMousePosition(&x, &y);
    EXPECT_EQ(x, 100);  // relative to the second display's origin
    EXPECT_EQ(y, 50);
}

// Without full screen a borderless window covers the display at the display's own size, whatever
// size was chosen; back in a window the frame and the chosen size return.
TEST_F(DisplaySwitching, FullScreenThatCannotBeEnteredCoversTheDisplayWithABorderlessWindow)
{
    const struct {
        int width, height;
        uint32_t mask;
        // The area the borderless window must cover, whatever width and height were asked for.
        PlatRect display;
    } cases[] = {{800, 600, 1, {0, 0, 1600, 1200}},
                 {1024, 768, 1, {0, 0, 1600, 1200}},
                 {2560, 1600, 1, {0, 0, 1600, 1200}},
                 {800, 600, 2, {1600, 0, 1280, 1024}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " on display mask " +
                     std::to_string(c.mask));
        ws.fullScreenFails = true;
        ASSERT_EQ(ddpCreateWnd(0, 0, c.width, c.height, 32, 1, c.mask, 0), 1);
        EXPECT_FALSE(ws.fullScreen);
        EXPECT_TRUE(ws.visible);
        EXPECT_TRUE(ws.borderless);
        EXPECT_EQ(ws.current, PLAT_CONTEXT_WINDOW);
        // The option reports a window, because full screen was asked for but not reached.
        EXPECT_EQ(optWindow, 1);
        EXPECT_EQ(ws.windowRect.x, c.display.x);
        EXPECT_EQ(ws.windowRect.y, c.display.y);
        EXPECT_EQ(ws.windowRect.w, c.display.w);
        EXPECT_EQ(ws.windowRect.h, c.display.h);
        EXPECT_EQ(macGetScreenWidth(), c.display.w);
        EXPECT_EQ(macGetScreenHeight(), c.display.h);

        // Going back needs the size chosen at creation, although the screen size meanwhile was the
        // display's: 800 x 600 returns after 1600 x 1200.
        sysSetFullScreen(0);
        EXPECT_FALSE(ws.borderless);
        EXPECT_EQ(ws.windowRect.w, c.width);
        EXPECT_EQ(ws.windowRect.h, c.height);
        // Each case then starts by creating a new window, with no frame or size kept from the last
        // one.
        ddpDestroyWnd();
    }
}

// The shell's callback is a plain function with no context argument, so it leaves the size in
// these variables.
int resizedWidth = 0, resizedHeight = 0;
void recordResize(int w, int h)
{
    resizedWidth = w;
    resizedHeight = h;
}

TEST_F(DisplaySwitching, TheSurfaceIsTheDrawablesRealSize)
{
    // A switch that gives another size than the mode asked for: the real size holds.
    ws.realWidth = 1280;
    ws.realHeight = 1024;
    ASSERT_EQ(ddpCreateWnd(0, 0, 800, 600, 32, 1, 1, 0), 1);
    EXPECT_TRUE(ws.fullScreen);
    EXPECT_EQ(macGetScreenWidth(), 1280);
    EXPECT_EQ(macGetScreenHeight(), 1024);
    EXPECT_EQ(optWidth, 1280);

    // A later size change reaches the option variables and the shell; an unchanged size does not
    // tell it again.
    resizedWidth = resizedHeight = 0;
    const SHELL_SERVICE* shell = &shellService();
    // The copy keeps the shell's other entries and replaces only the resize callback. It is local,
    // so the former service is installed again at the end.
    SHELL_SERVICE recording = *shell;
    recording.surfaceResized = recordResize;
    shellServiceInstall(&recording);
    ws.realWidth = 1024;
    ws.realHeight = 700;
    sysSurfaceChanged();
    EXPECT_EQ(macGetScreenWidth(), 1024);
    EXPECT_EQ(macGetScreenHeight(), 700);
    EXPECT_EQ(optHeight, 700);
    EXPECT_EQ(resizedWidth, 1024);
    EXPECT_EQ(resizedHeight, 700);
    // Set to 0 so that a second notice, which would write 1024 again, can be seen.
    resizedWidth = 0;
    sysSurfaceChanged();
    EXPECT_EQ(resizedWidth, 0);
    shellServiceInstall(shell);
}

TEST_F(DisplaySwitching, RefreshRateOfTheShownMode)
{
    // A desktop rate of 0 means unknown. Full screen reports the entered mode's 75, and the window
    // falls back to 60.
    ws.desktop.refreshRate = 0;
    ASSERT_EQ(ddpCreateWnd(0, 0, 1024, 768, 32, 1, 1, 75), 1);
    EXPECT_EQ(sysGetRefreshRate(), 75);
    sysSetFullScreen(0);
    EXPECT_EQ(sysGetRefreshRate(), 60);  // the desktop's rate is unknown
}

TEST_F(DisplaySwitching, SwapIntervalFollowsTheSetting)
{
    engConfig.enableVsync = true;
    ASSERT_EQ(ddpCreateWnd(0, 0, 640, 480, 32, 0, 1, 0), 1);
    EXPECT_EQ(ws.swapInterval[PLAT_CONTEXT_WINDOW], 1);
    EXPECT_EQ(ws.swapInterval[PLAT_CONTEXT_FULLSCREEN], 1);
    engConfig.enableVsync = false;
    // A changed setting takes effect through this call. It must reach both contexts and still
    // leave the window's context current, since drawing goes on there.
    sysSetSwapInterval();
    EXPECT_EQ(ws.swapInterval[PLAT_CONTEXT_WINDOW], 0);
    EXPECT_EQ(ws.swapInterval[PLAT_CONTEXT_FULLSCREEN], 0);
    EXPECT_EQ(ws.current, PLAT_CONTEXT_WINDOW);
}

TEST_F(DisplaySwitching, FlushPresentsAndCursor)
{
    ASSERT_EQ(ddpCreateWnd(0, 0, 640, 480, 32, 0, 1, 0), 1);
    EXPECT_EQ(sysFlushBuffer(), 1);
    EXPECT_EQ(ws.swaps, 1);
    // A hidden cursor holds the pointer in the window for aiming; a shown one frees it.
    sysHideCursor();
    EXPECT_FALSE(ws.cursorShown);
    EXPECT_TRUE(ws.relativeMouse);
    sysShowCursor();
    EXPECT_TRUE(ws.cursorShown);
    EXPECT_FALSE(ws.relativeMouse);
}

// ---- BMP writer ------------------------------------------------------------------------------

uint32_t le32(const std::string& b, size_t at)
{
    // Each char goes through uint8_t first, because a signed char of 0xFF would widen to
    // 0xFFFFFFFF and overwrite the higher bytes. The lowest byte comes first: 04 10 00 00 gives 4
    // + 16 * 256 = 4100.
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
           uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

uint16_t le16(const std::string& b, size_t at)
{
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

std::string readFile(const std::string& path)
{
    // Binary mode keeps line-end bytes as they are on every platform. A file that cannot be opened
    // gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(WriteBMP, HeaderAndPaddedRows)
{
    qx3test::TempDir dir;
    struct Case {
        int width, height;
        // Three bytes per pixel, rounded up to a multiple of 4: 1366 * 3 = 4098 becomes 4100,
        // while 4 * 3 = 12 needs no padding.
        uint32_t rowSize;
    } cases[] = {{1366, 2, 4100}, {1, 1, 4}, {2, 3, 8}, {4, 1, 12}, {5, 2, 16}};
    for (const Case& c : cases) {
        std::vector<unsigned char> px(size_t(c.width) * size_t(c.height) * 3);
        // Neighbouring bytes differ, as in 1, 8, 15, so swapped colours or shifted pixels show up.
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = uint8_t(i * 7 + 1);
        std::string path = dir.file("shot.bmp");
        ASSERT_EQ(sysWriteBMP(px.data(), c.width, c.height, path.c_str()), 1);
        std::string b = readFile(path);
        uint32_t image = c.rowSize * uint32_t(c.height);
        // The headers take 14 + 40 = 54 bytes. This is an assertion because the reads below index
        // into the string.
        ASSERT_EQ(b.size(), 54 + image) << c.width;
        EXPECT_EQ(b.substr(0, 2), "BM");
        EXPECT_EQ(le32(b, 2), 54 + image);
        EXPECT_EQ(le32(b, 6), 0u);
        EXPECT_EQ(le32(b, 10), 54u);
        EXPECT_EQ(le32(b, 14), 40u);
        EXPECT_EQ(le32(b, 18), uint32_t(c.width));
        // A positive height means that a BMP's rows run from the bottom up. The loop below finds
        // the rows in the order given, so the caller supplies the bottom row first.
        EXPECT_EQ(le32(b, 22), uint32_t(c.height));
        EXPECT_EQ(le16(b, 26), 1);
        EXPECT_EQ(le16(b, 28), 24);
        EXPECT_EQ(le32(b, 30), 0u);
        EXPECT_EQ(le32(b, 34), image);
        for (size_t at = 38; at < 54; at += 4)
            EXPECT_EQ(le32(b, at), 0u);
        for (int y = 0; y < c.height; ++y) {
            size_t row = 54 + size_t(y) * c.rowSize;
            for (int x = 0; x < c.width; ++x) {
                const unsigned char* p = &px[(size_t(y) * size_t(c.width) + size_t(x)) * 3];
                // The input is in red, green, blue order and a BMP stores blue first, so bytes 0
                // and 2 change places.
                ASSERT_EQ(uint8_t(b[row + size_t(x) * 3]), p[2]);
                ASSERT_EQ(uint8_t(b[row + size_t(x) * 3 + 1]), p[1]);
                ASSERT_EQ(uint8_t(b[row + size_t(x) * 3 + 2]), p[0]);
            }
            // The bytes that fill up a row must be zero: two of them for width 1366, none for
            // width 4.
            for (size_t pad = size_t(c.width) * 3; pad < c.rowSize; ++pad)
                EXPECT_EQ(b[row + pad], 0);
        }
    }
}

TEST(WriteBMP, RefusesBadArguments)
{
    qx3test::TempDir dir;
    unsigned char px[3] = {1, 2, 3};
    std::string path = dir.file("x.bmp");
    EXPECT_EQ(sysWriteBMP(px, 0, 1, path.c_str()), 0);
    EXPECT_EQ(sysWriteBMP(px, 1, -1, path.c_str()), 0);
    EXPECT_EQ(sysWriteBMP(nullptr, 1, 1, path.c_str()), 0);
    EXPECT_EQ(sysWriteBMP(px, 1, 1, nullptr), 0);
    EXPECT_EQ(sysWriteBMP(px, 1, 1, dir.file("missing/x.bmp").c_str()), 0);
    // 40000 * 40000 * 3 is 4,800,000,000 bytes, above the 4,294,967,295 that a 32-bit size field
    // can hold. The buffer has only 3 bytes, so the refusal must come before any pixel is read.
    EXPECT_EQ(sysWriteBMP(px, 40000, 40000, path.c_str()), 0);  // larger than a BMP can say
}

TEST(Screenshot, NothingWithoutAWindow)
{
    sysRequestScreenshot();
    EXPECT_EQ(sysPendingScreenshots(), 1);
    // The request is used up even though nothing could be saved, so it does not wait for a window
    // that opens later.
    EXPECT_EQ(sysSaveScreenshotIfPending(), 0);
    EXPECT_EQ(sysPendingScreenshots(), 0);
    EXPECT_EQ(sysSaveScreenshotIfPending(), 0);
}

} // namespace
