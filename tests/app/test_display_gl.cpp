// The display layer on the real window system under the test X server: a 640x480 window with a
// GL context that draws, and screenshots written as BMP files into the documents folder.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/display.h"
#include "app/core/options.h"
#include "app/sysmain.h"
#include "platform/display/window.h"
#include "support/tempdir.h"

namespace {

// Opens a window through the display layer before each test and destroys it afterwards, so that a
// test body draws into a live GL context. The tests clear the frame to known colours and then
// check the result, either by reading a pixel back from GL or by parsing the bytes of the BMP
// files that were written. A derived fixture changes only the width, and a wrapper around the
// window system spoils the back buffer after each swap. Screenshots take two steps, a request and
// a later save, and the save can be called directly or happen inside a frame.
class DisplayGL : public ::testing::Test {
protected:
    // A skip here keeps the test body from running, but gtest still calls TearDown, so
    // ddpDestroyWnd also runs when no window was made.
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display server";
        try {
            // Creation failure arrives as a thrown C string, which becomes the skip message. The
            // virtual width() picks up a derived fixture's value because SetUp runs after
            // construction is complete.
            ddpCreateWnd(0, 0, width(), 480, 32, 0, 1, 0);
        } catch (const char* text) {
            GTEST_SKIP() << text;
        }
    }
    void TearDown() override { ddpDestroyWnd(); }
    virtual int width() const { return 640; }
};

TEST_F(DisplayGL, WindowedContextDraws)
{
    EXPECT_EQ(optWindow, 1);
    EXPECT_EQ(macGetScreenWidth(), 640);
    EXPECT_EQ(macGetScreenHeight(), 480);
    // The GL calls below need a current context, so a failure here ends the test.
    ASSERT_EQ(sysMakeCurrent(), 1);
    glViewport(0, 0, 640, 480);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Starting from zeros means a read that delivers nothing fails on the green value, which must
    // be 255.
    unsigned char px[4] = {};
    glReadPixels(100, 100, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[2], 0);
    // The swap comes after the pixel is read, because the back buffer is undefined once it has
    // been swapped.
    EXPECT_EQ(sysFlushBuffer(), 1);
    // GL keeps an error until it is asked for, so this one query covers the calls above it.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A width whose rows are not a multiple of 4 bytes.
class ScreenshotGL : public DisplayGL {
protected:
    // 642 x 3 is 1926 bytes, 2 more than a multiple of 4, so each row needs two padding bytes. The
    // base width gives 1920 and needs none.
    int width() const override { return 642; }
};

TEST_F(ScreenshotGL, TwoRequestsWriteTwoFiles)
{
    qx3test::TempDir docs;
    // Points the documents folder at the temporary one, so the screenshots land where the test can
    // list them.
    setenv("XDG_DOCUMENTS_DIR", docs.path().c_str(), 1);

    ASSERT_EQ(sysMakeCurrent(), 1);
    glViewport(0, 0, 642, 480);
    // A clear obeys the scissor box, so the test is turned off to fill the whole window blue.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The bottom-left corner red.
    glEnable(GL_SCISSOR_TEST);
    // GL counts from the bottom-left, so the red square marks that corner and exposes an image
    // written upside down.
    glScissor(0, 0, 10, 10);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    sysRequestScreenshot();
    sysRequestScreenshot();
    // Requests are counted, not merged: each call saves one picture, and the third finds nothing
    // pending.
    EXPECT_EQ(sysSaveScreenshotIfPending(), 1);
    EXPECT_EQ(sysSaveScreenshotIfPending(), 1);
    EXPECT_EQ(sysSaveScreenshotIfPending(), 0);

    std::filesystem::path folder = docs.path() + "/QX3OL Screenshots";
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    // The folder must be open to its owner alone, mode 0700.
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files.push_back(e.path());
    ASSERT_EQ(files.size(), 2u);

    for (const auto& f : files) {
        // "YYYY-MM-DD HH.MM.SS.bmp", the second one of the same second with "-2".
        std::string name = f.filename().string();
        EXPECT_EQ(name.substr(4, 1), "-");
        EXPECT_EQ(name.substr(10, 1), " ");
        EXPECT_EQ(name.substr(13, 1), ".");
        EXPECT_EQ(f.extension(), ".bmp");

        std::ifstream in(f, std::ios::binary);
        std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // BMP rows are padded to a multiple of 4 bytes.
        const size_t row = 1928;  // 642 x 3 = 1926, padded
        // The headers take 14 + 40 = 54 bytes, so the size is 54 + 1928 x 480 = 925494. The check
        // is fatal because the indexes below rely on it.
        ASSERT_EQ(b.size(), 54 + row * 480);
        EXPECT_EQ(b.substr(0, 2), "BM");
        // Bottom row first: its first pixel red, stored blue, green, red.
        EXPECT_EQ(uint8_t(b[54]), 0);
        EXPECT_EQ(uint8_t(b[55]), 0);
        EXPECT_EQ(uint8_t(b[56]), 255);
        // The top row's first pixel blue.
        size_t top = 54 + row * 479;
        EXPECT_EQ(uint8_t(b[top]), 255);
        EXPECT_EQ(uint8_t(b[top + 2]), 0);
        // The two padding bytes after the first stored row's 1926 pixel bytes must be zero.
        EXPECT_EQ(b[54 + 1926], 0);
        EXPECT_EQ(b[54 + 1927], 0);
    }
    unsetenv("XDG_DOCUMENTS_DIR");
}

// The real window system, except that a swap leaves the back buffer holding something else, as
// drivers may (its contents are undefined after the swap).
class UndefinedBackBuffer : public WindowSystem {
public:
    // Keeps a reference without owning it, so the real system must outlive the wrapper.
    explicit UndefinedBackBuffer(WindowSystem& real) : real_(real) {}
    int displayForMask(uint32_t mask) override { return real_.displayForMask(mask); }
    bool displayBounds(int display, PlatRect& out) override { return real_.displayBounds(display, out); }
    bool displayCurrentMode(int display, DisplayModeInfo& out) override { return real_.displayCurrentMode(display, out); }
    bool open(const PlatWindowConfig& config, std::string& error) override { return real_.open(config, error); }
    bool createFullScreenContext(bool share) override { return real_.createFullScreenContext(share); }
    bool isOpen() override { return real_.isOpen(); }
    void close() override { real_.close(); }
    bool enterFullScreen(int display, const DisplayModeInfo& mode) override { return real_.enterFullScreen(display, mode); }
    bool leaveFullScreen() override { return real_.leaveFullScreen(); }
    void showWindow(bool show) override { real_.showWindow(show); }
    void minimizeWindow() override { real_.minimizeWindow(); }
    void setWindowRect(const PlatRect& rect) override { real_.setWindowRect(rect); }
    void setBorderless(bool borderless) override { real_.setBorderless(borderless); }
    bool makeCurrent(PlatContext context) override { return real_.makeCurrent(context); }
    void swap() override
    {
        real_.swap();
        // With a scissor box still active the clear would spoil only part of the buffer.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    bool setSwapInterval(PlatContext context, int interval) override { return real_.setSwapInterval(context, interval); }
    void drawableSize(int& width, int& height) override { real_.drawableSize(width, height); }
    bool mouseInWindow(int& x, int& y) override { return real_.mouseInWindow(x, y); }
    bool mouseGlobal(int& x, int& y) override { return real_.mouseGlobal(x, y); }
    void showCursor(bool show) override { real_.showCursor(show); }
    void setRelativeMouse(bool relative) override { real_.setRelativeMouse(relative); }
    bool pollEvent(PlatEvent& out) override { return real_.pollEvent(out); }

private:
    WindowSystem& real_;
};

// Sets every piece of GL state it depends on, since the wrapper's swap leaves its own clear colour
// behind.
int drawGreenFrame()
{
    glViewport(0, 0, 640, 480);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return 1;
}

// A screenshot asked for during a frame shows that frame, whatever the swap leaves behind.
TEST_F(DisplayGL, ScreenshotShowsTheFrameJustDrawn)
{
    qx3test::TempDir docs;
    setenv("XDG_DOCUMENTS_DIR", docs.path().c_str(), 1);
    // The real system is fetched before the wrapper is installed, otherwise the wrapper could end
    // up forwarding to itself.
    UndefinedBackBuffer poisoned(windowSystem());
    windowSetSystem(&poisoned);
    // The callbacks outlast the test body, so the old ones are kept here and put back after the
    // frame.
    SysFrameCallback oldStartup = sysGetStartupCallback(), oldFrame = sysGetFrameCallback();
    sysSetStartupCallback(nullptr);
    sysSetFrameCallback(drawGreenFrame);
    sysRequestScreenshot();
    sysRunFrame();
    sysSetFrameCallback(oldFrame);
    sysSetStartupCallback(oldStartup);
    // Takes the wrapper out before it goes out of scope, so that TearDown does not reach a
    // destroyed object.
    windowSetSystem(nullptr);

    std::filesystem::path folder = docs.path() + "/QX3OL Screenshots";
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    std::ifstream in(files[0], std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Rows of 1920 bytes need no padding, which gives 54 + 921600 = 921654 bytes.
    ASSERT_EQ(b.size(), 54u + 640 * 3 * 480);
    // Pixels are stored blue, green, red: green, not the magenta the swap left.
    for (size_t at : {size_t(54), size_t(54 + 640 * 3 * 240 + 320 * 3)}) {
        // The offsets are the first stored pixel and the one at row 240, column 320, which is byte
        // 54 + 460800 + 960 = 461814. Magenta would read 255, 0, 255 here.
        EXPECT_EQ(uint8_t(b[at]), 0) << at;
        EXPECT_EQ(uint8_t(b[at + 1]), 255) << at;
        EXPECT_EQ(uint8_t(b[at + 2]), 0) << at;
    }
    unsetenv("XDG_DOCUMENTS_DIR");
}

} // namespace
