// The input layer end to end on the real window system: synthetic device events posted into the
// window's queue come out of sysGetInputEvents as the game's codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "app/core/display.h"
#include "app/core/input.h"
#include "platform/display/window.h"

namespace {

class InputSDL : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display server";
        try {
            ddpCreateWnd(0, 0, 640, 480, 32, 0, 1, 0);
        } catch (const char* text) {
            GTEST_SKIP() << text;
        }
        sysClearQuitRequest();
        frame();  // initialises the layer and drops the window's own start-up events
        frame();
    }
    void TearDown() override
    {
        sysShutdown();
        ddpDestroyWnd();
        sysClearQuitRequest();
    }

    // The frame's events other than the focus keys X may add.
    static std::vector<INPUT_EVENT> frame()
    {
        INPUT_EVENT* ev = nullptr;
        int n = 0;
        sysGetInputEvents(&ev, &n);
        return std::vector<INPUT_EVENT>(ev, ev + n);
    }
};

TEST_F(InputSDL, KeysMouseAndControlClick)
{
    // W pressed, held (repeat), released; left Control held over a left click; 5 pixels right;
    // one wheel step up.
    ASSERT_TRUE(platInjectKey(26, true));
    ASSERT_TRUE(platInjectText("w"));
    ASSERT_TRUE(platInjectKey(26, true, true));
    ASSERT_TRUE(platInjectText("w"));
    ASSERT_TRUE(platInjectKey(26, false));
    ASSERT_TRUE(platInjectKey(224, true));
    ASSERT_TRUE(platInjectMouseButton(1, true));
    ASSERT_TRUE(platInjectMouseButton(1, false));
    ASSERT_TRUE(platInjectKey(224, false));
    ASSERT_TRUE(platInjectMouseButton(3, true));
    ASSERT_TRUE(platInjectMouseMotion(5, 0));
    ASSERT_TRUE(platInjectWheel(0, 1));
    auto ev = frame();
    struct Want {
        uint32_t code;
        int32_t value;
        uint32_t down;
    } want[] = {{40, 1, 1},         {40, 1, 0},         {92, 1, 1},         {0x70000001, 1, 1},
                {0x70000001, 1, 0}, {92, 1, 0},         {0x70000001, 1, 1}, {0x70001000, 1, 1},
                {0x80000000, 10, 0}};
    ASSERT_EQ(ev.size(), std::size(want));
    for (size_t i = 0; i < ev.size(); ++i) {
        EXPECT_EQ(ev[i].code, want[i].code) << i;
        EXPECT_EQ(ev[i].value, want[i].value) << i;
        EXPECT_EQ(ev[i].down, want[i].down) << i;
    }
    CHARACTER_EVENT* ch = nullptr;
    int n = 0;
    sysGetCharacterEvents(&ch, &n);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(ch[0].character, u'w');
    EXPECT_EQ(ch[0].code, 40u);
    EXPECT_EQ(ch[2].down, 0u);

    // The wheel is released in the next frame.
    ev = frame();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].code, 0x70001000u);
    EXPECT_EQ(ev[0].down, 0u);
}

// A key whose text holds several characters: one key event, and every character in the
// frame's character queue in order, the later ones with no key of their own.
TEST_F(InputSDL, EveryCharacterOfAKeysTextIsQueuedInOrder)
{
    ASSERT_TRUE(platInjectKey(11, true));  // h
    ASSERT_TRUE(platInjectText("hey"));
    ASSERT_TRUE(platInjectKey(11, false));
    auto ev = frame();
    ASSERT_EQ(ev.size(), 2u);
    const uint32_t h = ev[0].code;
    EXPECT_NE(h, 0u);
    CHARACTER_EVENT* ch = nullptr;
    int n = 0;
    sysGetCharacterEvents(&ch, &n);
    const CHARACTER_EVENT want[] = {{u'h', h, 1}, {u'e', 0, 1}, {u'y', 0, 1}, {u'h', h, 0}};
    ASSERT_EQ(n, int(std::size(want)));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(ch[i].character, want[i].character) << i;
        EXPECT_EQ(ch[i].code, want[i].code) << i;
        EXPECT_EQ(ch[i].down, want[i].down) << i;
    }
}

TEST_F(InputSDL, ClosingTheWindowAsksToQuit)
{
    EXPECT_EQ(sysQuitRequested(), 0);
    ASSERT_TRUE(platInjectCloseRequest());
    frame();
    EXPECT_EQ(sysQuitRequested(), 1);
}

TEST_F(InputSDL, NoJoystickIsFine)
{
    EXPECT_EQ(sysHasJoysticks(), 0);
    EXPECT_TRUE(frame().empty());
}

} // namespace
