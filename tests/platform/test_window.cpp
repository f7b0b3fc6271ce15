// The SDL-backed window system under the test X server: a GL window that draws, the two contexts
// sharing objects, and the event pump's translation of synthetic device events.
#include "platform/display/window.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Opens a real GL window for each test, then checks drawing, object sharing between the two
// contexts and the translation of injected device events. Opening drains the events the window
// caused by itself; a test then injects its input and calls pump, which collects the translated
// events in order. The tests address those events by index, so a stray one would shift all that
// follow. The key table is checked apart, without a window.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatWindowConfig config;
        config.width = 640;
        config.height = 480;
        std::string error;
        // Without a GL window the test is skipped and not failed. TearDown still runs after a
        // skip, so close() is also called when open() did not succeed.
        if (!windowSystem().open(config, error))
            GTEST_SKIP() << "no GL window here: " << error;
        drain();
    }
    void TearDown() override { windowSystem().close(); }

    // Reads and forgets the events the window produced on its own (focus, exposure).
    static void drain()
    {
        PlatEvent e;
        while (windowSystem().pollEvent(e)) {
        }
    }
    static std::vector<PlatEvent> pump()
    {
        std::vector<PlatEvent> out;
        PlatEvent e;
        // Focus can change at any moment on a live display server, so these two types are left out
        // here as well as drained at the start.
        while (windowSystem().pollEvent(e))
            if (e.type != PLAT_EVENT_ACTIVATED && e.type != PLAT_EVENT_DEACTIVATED)
                out.push_back(e);
        return out;
    }
};

TEST_F(WindowTest, ClearColourIsReadBack)
{
    int w = 0, h = 0;
    windowSystem().drawableSize(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char px[3] = {};
    // Reads one pixel in the middle of the 640 by 480 area, before any buffer swap. Full red comes
    // back as 255, 0, 0.
    glReadPixels(320, 240, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(WindowTest, FullScreenContextSharesObjects)
{
    ASSERT_TRUE(windowSystem().createFullScreenContext(true));
    GLuint tex = 0;
    glGenTextures(1, &tex);
    // glGenTextures only reserves the name; the first bind creates the texture, and before that
    // glIsTexture would say no in either context.
    glBindTexture(GL_TEXTURE_2D, tex);
    ASSERT_TRUE(windowSystem().makeCurrent(PLAT_CONTEXT_FULLSCREEN));
    EXPECT_TRUE(glIsTexture(tex));
    // Whether the server offers swap control varies; asking must not disturb the contexts.
    windowSystem().setSwapInterval(PLAT_CONTEXT_FULLSCREEN, 0);
    EXPECT_TRUE(glIsTexture(tex));
    ASSERT_TRUE(windowSystem().makeCurrent(PLAT_CONTEXT_WINDOW));
    glDeleteTextures(1, &tex);
}

TEST_F(WindowTest, KeysCarryTheirPositionAndText)
{
    // Injected keys are numbered by USB usage and events carry the Mac key code: usage 4 becomes
    // 0, and usage 40 becomes 36.
    ASSERT_TRUE(platInjectKey(4, true));  // a
    ASSERT_TRUE(platInjectText("a"));
    ASSERT_TRUE(platInjectKey(4, true, true));
    ASSERT_TRUE(platInjectText("a"));
    ASSERT_TRUE(platInjectKey(4, false));
    ASSERT_TRUE(platInjectKey(40, true));  // Return types no text of its own
    auto ev = pump();
    // Six injections give four events, because each text joins the key press before it: press,
    // repeat, release and Return.
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].type, PLAT_EVENT_KEY_DOWN);
    EXPECT_EQ(ev[0].macKey, 0);
    EXPECT_EQ(ev[0].character, u'a');
    EXPECT_FALSE(ev[0].repeat);
    EXPECT_TRUE(ev[1].repeat);
    EXPECT_EQ(ev[2].type, PLAT_EVENT_KEY_UP);
    // No text comes with a release, so the character is the one remembered from the press.
    EXPECT_EQ(ev[2].character, u'a');
    EXPECT_EQ(ev[3].macKey, 36);
    EXPECT_EQ(ev[3].character, 13);
}

TEST_F(WindowTest, TextIsReadAsUtf16)
{
    ASSERT_TRUE(platInjectKey(8, true));  // e
    ASSERT_TRUE(platInjectText("\xC3\xA9"));
    ASSERT_TRUE(platInjectText("\xF0\x9F\x98\x80"));  // outside the basic plane: high surrogate
    auto ev = pump();
    // The two UTF-8 bytes of the first text become the single unit 0xE9. The second text is
    // U+1F600, whose high surrogate is 0xD800 + (0xF600 >> 10) = 0xD83D; it has no key of its own,
    // hence the -1.
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].character, 0xE9);
    EXPECT_EQ(ev[1].macKey, -1);
    EXPECT_EQ(ev[1].character, 0xD83D);
}

// A text of several characters (an input method's commit, keys committed together) gives every
// character in order: the first with the key that typed it, or alone, the rest as characters of
// their own right after it, before the next key.
TEST_F(WindowTest, EveryCharacterOfATextComesInOrder)
{
    struct Case {
        const char* what;
        bool withKey;
        const char* text;
        std::vector<uint16_t> characters;
    };
    const Case cases[] = {
        {"after its key", true, "hel", {u'h', u'e', u'l'}},
        {"alone", false, "lo w", {u'l', u'o', u' ', u'w'}},
        {"beyond ASCII", false, "\xC3\xA9t\xC3\xA9", {0xE9, u't', 0xE9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.withKey) {
            ASSERT_TRUE(platInjectKey(11, true));  // h
        }
        ASSERT_TRUE(platInjectText(c.text));
        if (c.withKey) {
            ASSERT_TRUE(platInjectKey(11, false));
        }
        ASSERT_TRUE(platInjectKey(40, true));  // Return: the next key
        auto ev = pump();
        // The extra events are the key's release, if there was a key, and the Return. "hel" with
        // its key gives 3 + 2 = 5 events, and "lo w" alone gives 4 + 1 = 5.
        ASSERT_EQ(ev.size(), c.characters.size() + (c.withKey ? 2 : 1));
        for (size_t i = 0; i < c.characters.size(); ++i) {
            EXPECT_EQ(ev[i].type, PLAT_EVENT_KEY_DOWN) << i;
            EXPECT_EQ(ev[i].character, c.characters[i]) << i;
            // Only the first character carries the code of the key, 4 for h; the others have -1.
            EXPECT_EQ(ev[i].macKey, i == 0 && c.withKey ? 4 : -1) << i;
        }
        if (c.withKey) {
            EXPECT_EQ(ev[c.characters.size()].type, PLAT_EVENT_KEY_UP);
            EXPECT_EQ(ev[c.characters.size()].character, c.characters[0]) << "a released key reports its first character";
        }
        EXPECT_EQ(ev.back().macKey, 36);
        // This release makes an event too, which must be gone before the next case counts its own.
        ASSERT_TRUE(platInjectKey(40, false));
        drain();
    }
}

TEST_F(WindowTest, ModifiersAndMouse)
{
    ASSERT_TRUE(platInjectKey(224, true));  // left Control
    ASSERT_TRUE(platInjectMouseButton(1, true));
    ASSERT_TRUE(platInjectKey(224, false));
    // Released without a press before it, and still reported.
    ASSERT_TRUE(platInjectMouseButton(3, false));
    ASSERT_TRUE(platInjectMouseButton(2, true));
    ASSERT_TRUE(platInjectMouseMotion(5, -2));
    ASSERT_TRUE(platInjectWheel(0, 1));
    ASSERT_TRUE(platInjectCloseRequest());
    auto ev = pump();
    // One event for each of the eight injections, so the indexes below follow the order above.
    ASSERT_EQ(ev.size(), 8u);
    EXPECT_EQ(ev[0].type, PLAT_EVENT_FLAGS_CHANGED);
    // A modifier sets two bits, one for its side and one for the key in general.
    EXPECT_EQ(ev[0].modifiers, uint32_t(PLAT_MOD_LEFT_CONTROL | PLAT_MOD_CONTROL));
    EXPECT_EQ(ev[1].type, PLAT_EVENT_MOUSE_DOWN);
    EXPECT_EQ(ev[1].button, 0);
    // The button event carries the modifiers held at that moment; the release of Control then
    // brings them back to 0.
    EXPECT_TRUE(ev[1].modifiers & PLAT_MOD_CONTROL);
    EXPECT_EQ(ev[2].modifiers, 0u);
    EXPECT_EQ(ev[3].type, PLAT_EVENT_MOUSE_UP);
    // The numbering changes on the way: injected buttons 1, 3 and 2 come out as 0, 1 and 2.
    EXPECT_EQ(ev[3].button, 1);
    EXPECT_EQ(ev[4].button, 2);
    EXPECT_EQ(ev[5].dx, 5);
    EXPECT_EQ(ev[5].dy, -2);
    EXPECT_EQ(ev[6].type, PLAT_EVENT_SCROLL);
    EXPECT_GT(ev[6].scrollY, 0.0f);
    EXPECT_EQ(ev[7].type, PLAT_EVENT_CLOSE);
}

TEST(KeyTable, PositionsMapToDesktopCodes)
{
    struct Case {
        // Code 0 is a real key, the one at usage 4, so -1 marks a position without a code. The
        // last four cases have none: zero, a negative number, one far too large, and 102, which
        // lies among mapped usages.
        int usage;
        int mac;
    } cases[] = {
        {4, 0},     {22, 1},    {9, 3},     {11, 4},    {26, 13},   {30, 18},  {39, 29},
        {40, 36},   {41, 53},   {42, 51},   {43, 48},   {44, 49},   {53, 50},  {58, 122},
        {69, 111},  {73, 114},  {76, 117},  {79, 124},  {82, 126},  {88, 76},  {98, 82},
        {225, 56},  {227, 55},  {231, 54},  {0, -1},    {-3, -1},   {1000, -1}, {102, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platMacKeyForUsage(c.usage), c.mac) << "usage " << c.usage;
}

} // namespace
