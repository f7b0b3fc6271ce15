// The input layer: key, modifier, mouse and wheel translation, the character queue, the queue
// limit, the display shortcuts, quitting, and the joysticks (slots, scaling, hats, unplugging),
// fed through a fake window system and fake joysticks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/display.h"
#include "app/core/input.h"
#include "app/core/lessonsink.h"
#include "app/core/options.h"
#include "app/core/sys.h"
#include "platform/sys/platform.h"
#include "support/tempdir.h"
#include "window_fakes.h"

using qx3test::FakeDisplayProvider;
using qx3test::FakeJoystickSource;
using qx3test::FakeWindowSystem;

namespace {

struct Ev {
    uint32_t code;
    int32_t value;
    uint32_t down;
    bool operator==(const Ev& o) const { return code == o.code && value == o.value && down == o.down; }
};

std::ostream& operator<<(std::ostream& os, const Ev& e)
{
    return os << "{0x" << std::hex << e.code << std::dec << ", " << e.value << ", " << e.down << "}";
}

PlatEvent key(int macKey, bool down, uint16_t character = 0, bool repeat = false,
              uint32_t modifiers = 0)
{
    PlatEvent e;
    e.type = down ? PLAT_EVENT_KEY_DOWN : PLAT_EVENT_KEY_UP;
    e.macKey = macKey;
    e.character = character;
    e.repeat = repeat;
    e.modifiers = modifiers;
    return e;
}

PlatEvent flags(uint32_t modifiers)
{
    PlatEvent e;
    e.type = PLAT_EVENT_FLAGS_CHANGED;
    e.modifiers = modifiers;
    return e;
}

PlatEvent mouse(int button, bool down, uint32_t modifiers = 0)
{
    PlatEvent e;
    e.type = down ? PLAT_EVENT_MOUSE_DOWN : PLAT_EVENT_MOUSE_UP;
    e.button = button;
    e.modifiers = modifiers;
    return e;
}

PlatEvent moved(int dx, int dy)
{
    PlatEvent e;
    e.type = PLAT_EVENT_MOUSE_MOVED;
    e.dx = dx;
    e.dy = dy;
    return e;
}

PlatEvent wheel(float y, float x = 0.0f)
{
    PlatEvent e;
    e.type = PLAT_EVENT_SCROLL;
    e.scrollY = y;
    e.scrollX = x;
    return e;
}

PlatEvent simple(PlatEventType type)
{
    PlatEvent e;
    e.type = type;
    return e;
}

class Input : public ::testing::Test {
protected:
    FakeWindowSystem ws;
    FakeJoystickSource joysticks;
    FakeDisplayProvider displays;
    qx3test::TempDir dir;

    void SetUp() override
    {
        platDefaultsUseFile(dir.file("defaults"));
        windowSetSystem(&ws);
        joystickSetSource(&joysticks);
        displays.modes = {{{1600, 1200, 32, 60}, {800, 600, 32, 60}}};
        displaySetProvider(&displays);
        sysClearQuitRequest();
    }
    void TearDown() override
    {
        sysShutdown();
        ddpDestroyWnd();
        windowSetSystem(nullptr);
        joystickSetSource(nullptr);
        displaySetProvider(nullptr);
        sysClearQuitRequest();
        sysmainRunning = 0;
        platDefaultsUseFile("");
    }

    // The first frame initialises the layer and queues nothing.
    void start()
    {
        std::vector<Ev> first = frame();
        ASSERT_TRUE(first.empty());
    }

    // One frame: the events fed, the input events returned.
    std::vector<Ev> frame(std::vector<PlatEvent> feed = {})
    {
        for (const PlatEvent& e : feed)
            ws.events.push_back(e);
        INPUT_EVENT* ev = nullptr;
        int n = -1;
        EXPECT_EQ(sysGetInputEvents(&ev, &n), 1);
        std::vector<Ev> out;
        for (int i = 0; i < n; ++i)
            out.push_back(Ev{ev[i].code, ev[i].value, ev[i].down});
        return out;
    }

    std::vector<CHARACTER_EVENT> characters()
    {
        CHARACTER_EVENT* c = nullptr;
        int n = -1;
        sysGetCharacterEvents(&c, &n);
        return std::vector<CHARACTER_EVENT>(c, c + n);
    }
};

TEST_F(Input, FirstFrameInitialisesThenEventsFlow)
{
    ws.events.push_back(key(0, true, 'a'));
    EXPECT_TRUE(frame().empty());  // pending events wait for the next frame
    EXPECT_EQ(frame(), (std::vector<Ev>{{60, 1, 1}}));
}

TEST_F(Input, KeyTranslationTable)
{
    start();
    struct Case {
        int macKey;
        uint32_t code;
    } cases[] = {{0, 60},   {4, 65},   {5, 64},   {12, 39},  {36, 71},  {48, 38},
                 {49, 94},  {50, 17},  {51, 30},  {52, 71},  {53, 1},   {76, 91},
                 {96, 6},   {103, 12}, {111, 13}, {114, 31}, {117, 52}, {122, 2},
                 {123, 97}, {124, 99}, {125, 98}, {126, 87}, {10, 0},   {63, 0},
                 {127, 0},  {-1, 0},   {500, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(sysGameKeyForMacKey(c.macKey), c.code) << c.macKey;
    // A key without a game code queues nothing.
    EXPECT_TRUE(frame({key(10, true), key(10, false)}).empty());
}

TEST_F(Input, HeldKeyPressesOnceRepeatsTypeCharacters)
{
    start();
    auto ev = frame({key(0, true, 'a'), key(0, true, 'a', true), key(0, true, 'a', true),
                     key(0, false, 'a')});
    EXPECT_EQ(ev, (std::vector<Ev>{{60, 1, 1}, {60, 1, 0}}));
    auto ch = characters();
    ASSERT_EQ(ch.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ch[i].character, u'a');
        EXPECT_EQ(ch[i].code, 60u);
        EXPECT_EQ(ch[i].down, 1u);
    }
    EXPECT_EQ(ch[3].down, 0u);
}

TEST_F(Input, KeyStateTable)
{
    start();
    unsigned char state[128];
    sysGetKeyState(128, state);
    for (unsigned char s : state)
        ASSERT_EQ(s, 127);
    frame({key(13, true, 'w'), flags(PLAT_MOD_LEFT_SHIFT | PLAT_MOD_SHIFT)});
    sysGetKeyState(128, state);
    EXPECT_EQ(state[13], 128);
    EXPECT_EQ(state[56], 128);
    EXPECT_EQ(state[0], 127);
    // Only the asked-for bytes are written.
    unsigned char few[4] = {9, 9, 9, 9};
    sysGetKeyState(2, few);
    EXPECT_EQ(few[2], 9);
    // Another program in front: zeros.
    frame({simple(PLAT_EVENT_DEACTIVATED)});
    sysGetKeyState(128, state);
    EXPECT_EQ(state[13], 0);
    frame({simple(PLAT_EVENT_ACTIVATED), key(13, false, 'w')});
    sysGetKeyState(128, state);
    EXPECT_EQ(state[13], 127);
}

TEST_F(Input, ModifierFlagsQueueTheirKeys)
{
    start();
    struct Case {
        uint32_t flag;
        int macKey;
        uint32_t code;
    } cases[] = {
        {PLAT_MOD_CAPS_LOCK, 57, 59},   {PLAT_MOD_COMMAND, 54, 103},
        {PLAT_MOD_LEFT_SHIFT, 56, 75},  {PLAT_MOD_LEFT_OPTION, 58, 93},
        {PLAT_MOD_LEFT_CONTROL, 59, 92}, {PLAT_MOD_RIGHT_SHIFT, 60, 86},
        {PLAT_MOD_RIGHT_OPTION, 61, 95}, {PLAT_MOD_RIGHT_CONTROL, 62, 96},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frame({flags(c.flag)}), (std::vector<Ev>{{c.code, 1, 1}})) << c.macKey;
        unsigned char state[128];
        sysGetKeyState(128, state);
        EXPECT_EQ(state[c.macKey], 128);
        EXPECT_EQ(frame({flags(0)}), (std::vector<Ev>{{c.code, 1, 0}}));
    }
    // Two modifiers changing at once, and an unchanged state repeated.
    EXPECT_EQ(frame({flags(PLAT_MOD_LEFT_SHIFT | PLAT_MOD_LEFT_CONTROL),
                     flags(PLAT_MOD_LEFT_SHIFT | PLAT_MOD_LEFT_CONTROL)}),
              (std::vector<Ev>{{75, 1, 1}, {92, 1, 1}}));
    frame({flags(0)});
}

TEST_F(Input, MouseButtonsAndControlClick)
{
    start();
    EXPECT_EQ(frame({mouse(0, true), mouse(0, false), mouse(1, true), mouse(2, true),
                     mouse(4, false)}),
              (std::vector<Ev>{{0x70000000, 1, 1},
                               {0x70000000, 1, 0},
                               {0x70000001, 1, 1},
                               {0x70000002, 1, 1},
                               {0x70000004, 1, 0}}));
    EXPECT_EQ(frame({flags(PLAT_MOD_LEFT_CONTROL | PLAT_MOD_CONTROL),
                     mouse(0, true, PLAT_MOD_LEFT_CONTROL | PLAT_MOD_CONTROL),
                     mouse(2, false, PLAT_MOD_RIGHT_CONTROL | PLAT_MOD_CONTROL)}),
              (std::vector<Ev>{{92, 1, 1}, {0x70000001, 1, 1}, {0x70000001, 1, 0}}));
}

// A click tells where it was, in the terms of the frame's pointer reading (in a window: pixels
// from its top left); other events, and a click that does not tell, have no place.
TEST_F(Input, AClickKeepsItsPlace)
{
    ASSERT_EQ(ddpCreateWnd(0, 0, 800, 600, 32, 0, 1, 0), 1);
    ASSERT_EQ(optWindow, 1);
    start();
    PlatEvent down = mouse(0, true), up = mouse(0, false);
    for (PlatEvent* e : {&down, &up}) {
        e->placed = true;
        e->windowX = 400;
        e->windowY = 174;
        e->globalX = 1400;
        e->globalY = 474;
    }
    up.windowY = 180;
    ASSERT_EQ(frame({down, key(0, true, 'a'), up, mouse(1, true)}).size(), 4u);
    INPUT_PLACE* places = nullptr;
    ASSERT_EQ(sysGetInputPlaces(&places), 1);
    ASSERT_NE(places, nullptr);
    struct Place {
        int x, y;
        uint32_t placed;
    };
    const Place expected[] = {{400, 174, 1}, {0, 0, 0}, {400, 180, 1}, {0, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(places[i].placed, expected[i].placed);
        EXPECT_EQ(places[i].x, expected[i].x);
        EXPECT_EQ(places[i].y, expected[i].y);
    }
}

TEST_F(Input, MouseMovementIsSummedAndDoubled)
{
    start();
    EXPECT_EQ(frame({moved(5, 0)}), (std::vector<Ev>{{0x80000000, 10, 0}}));
    EXPECT_EQ(frame({moved(2, -1), moved(1, -3)}),
              (std::vector<Ev>{{0x80000000, 6, 0}, {0x80000001, -8, 0}}));
    EXPECT_TRUE(frame({moved(3, 0), moved(-3, 0)}).empty());
}

TEST_F(Input, WheelPressesEachFrameAndReleasesOnStop)
{
    start();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frame({wheel(1.0f)}), (std::vector<Ev>{{0x70001000, 1, 1}}));
    EXPECT_EQ(frame(), (std::vector<Ev>{{0x70001000, 1, 0}}));
    EXPECT_TRUE(frame().empty());
    // Turning round releases the old direction after pressing the new one.
    frame({wheel(-2.0f)});
    EXPECT_EQ(frame({wheel(1.0f)}), (std::vector<Ev>{{0x70001000, 1, 1}, {0x70001001, 1, 0}}));
    frame();
    // Sideways scrolling is no vertical scroll.
    EXPECT_TRUE(frame({wheel(0.0f, 1.0f)}).empty());
}

TEST_F(Input, QueueHoldsAtMost256)
{
    start();
    std::vector<PlatEvent> feed;
    for (int i = 0; i < 200; ++i) {
        feed.push_back(mouse(0, true));
        feed.push_back(mouse(0, false));
    }
    EXPECT_EQ(frame(feed).size(), 256u);
    EXPECT_EQ(sysQueueInputEvent(1, 1, 1), 0);
    EXPECT_EQ(frame().size(), 0u);
    EXPECT_EQ(sysQueueInputEvent(0, 1, 1), 0);
    EXPECT_EQ(sysQueueInputEvent(5, 1, 1), 1);
}

// Each event the queue takes reaches the lesson sink as a key event (code, down, value), and none
// it refuses does.
std::vector<Ev> gPosted;
void recordLessonEvent(uint32_t type, std::initializer_list<TutorialValue> values)
{
    ASSERT_EQ(type, uint32_t(TUT_EVENT_KEY));
    ASSERT_EQ(values.size(), 3u);
    const TutorialValue* v = values.begin();
    gPosted.push_back({uint32_t(v[0].number()), int32_t(v[2].number()), uint32_t(v[1].number())});
}

TEST_F(Input, TheLessonSinkHearsEachQueuedEvent)
{
    start();
    gPosted.clear();
    const LESSONSINK program = lessonSetSink(recordLessonEvent);
    EXPECT_EQ(sysQueueInputEvent(0, 1, 1), 0);
    EXPECT_EQ(sysQueueInputEvent(7, 3, 1), 1);
    EXPECT_EQ(sysQueueInputEvent(INPUT_CODE_MOUSE_X, -4, 0), 1);
    lessonSetSink(program);
    EXPECT_EQ(gPosted, (std::vector<Ev>{{7, 3, 1}, {INPUT_CODE_MOUSE_X, -4, 0}}));
}

TEST_F(Input, TextWithoutKeyIsACharacterOnly)
{
    start();
    PlatEvent text = key(-1, true, 0xE9);
    EXPECT_TRUE(frame({text}).empty());
    auto ch = characters();
    ASSERT_EQ(ch.size(), 1u);
    EXPECT_EQ(ch[0].character, 0xE9);
    EXPECT_EQ(ch[0].code, 0u);
}

// A quit request also stops the main loop after the frame in progress.
TEST_F(Input, CloseAndQuitShortcutAskToQuit)
{
    start();
    sysmainRunning = 1;
    frame({simple(PLAT_EVENT_CLOSE)});
    EXPECT_EQ(sysQuitRequested(), 1);
    EXPECT_EQ(sysmainRunning, 0);
    sysClearQuitRequest();
    EXPECT_EQ(sysQuitRequested(), 0);
    sysmainRunning = 1;
    // Command-Q also reaches the game as a key.
    EXPECT_EQ(frame({key(12, true, 'q', false, PLAT_MOD_COMMAND | PLAT_MOD_LEFT_COMMAND)}),
              (std::vector<Ev>{{39, 1, 1}}));
    EXPECT_EQ(sysQuitRequested(), 1);
    EXPECT_EQ(sysmainRunning, 0);
}

TEST_F(Input, DisplayShortcuts)
{
    ASSERT_EQ(ddpCreateWnd(0, 0, 800, 600, 32, 1, 1, 0), 1);
    start();
    const uint32_t cmd = PLAT_MOD_COMMAND | PLAT_MOD_LEFT_COMMAND;
    // Command-F: to the window, and back.
    frame({key(3, true, 'f', false, cmd), key(3, false, 'f', false, cmd)});
    EXPECT_EQ(optWindow, 1);
    EXPECT_FALSE(ws.fullScreen);
    frame({key(3, true, 'f', false, cmd)});
    EXPECT_EQ(optWindow, 0);
    EXPECT_TRUE(ws.fullScreen);
    // A repeat of the held shortcut does not switch again.
    frame({key(3, true, 'f', true, cmd)});
    EXPECT_TRUE(ws.fullScreen);
    // Alt+Return toggles as well.
    frame({key(36, true, 13, false, PLAT_MOD_OPTION | PLAT_MOD_LEFT_OPTION)});
    EXPECT_EQ(optWindow, 1);
    frame({key(36, true, 13, false, PLAT_MOD_OPTION | PLAT_MOD_LEFT_OPTION)});
    EXPECT_EQ(optWindow, 0);
    // Command-H suspends; coming back to the game restores full screen.
    frame({key(4, true, 'h', false, cmd)});
    EXPECT_EQ(sysIsSuspended(), 1);
    EXPECT_FALSE(ws.fullScreen);
    frame({simple(PLAT_EVENT_ACTIVATED)});
    EXPECT_EQ(sysIsSuspended(), 0);
    EXPECT_TRUE(ws.fullScreen);
    // Command-Tab, and leaving full screen for another program, suspend too.
    frame({key(48, true, 9, false, cmd)});
    EXPECT_EQ(sysIsSuspended(), 1);
    frame({simple(PLAT_EVENT_ACTIVATED)});
    frame({simple(PLAT_EVENT_DEACTIVATED)});
    EXPECT_EQ(sysIsSuspended(), 1);
    frame({simple(PLAT_EVENT_ACTIVATED)});
    EXPECT_EQ(sysIsSuspended(), 0);
    // Plain F is only a key.
    EXPECT_EQ(frame({key(3, true, 'f')}), (std::vector<Ev>{{63, 1, 1}}));
    EXPECT_EQ(optWindow, 0);
}

TEST_F(Input, FirstFrameAfterShutdownInitialisesAgain)
{
    start();
    sysShutdown();
    ws.events.push_back(mouse(0, true));
    EXPECT_TRUE(frame().empty());
    EXPECT_EQ(frame().size(), 1u);
}

// ---- joysticks ---------------------------------------------------------------------------

TEST_F(Input, NoJoysticks)
{
    start();
    EXPECT_EQ(sysHasJoysticks(), 0);
    EXPECT_EQ(sysHasKeyboard(), 1);
    EXPECT_EQ(sysHasOtherControllers(), 0);
    EXPECT_TRUE(frame().empty());
}

TEST_F(Input, JoystickServiceMissing)
{
    joysticks.startFails = true;
    joysticks.devices.push_back(FakeJoystickSource::make(0x10001, {0x30}, 1, 0));
    start();
    EXPECT_EQ(sysHasJoysticks(), 0);
    EXPECT_TRUE(frame().empty());
}

TEST_F(Input, SlotsByIdAndUserDefaults)
{
    joysticks.devices.push_back(FakeJoystickSource::make(0x20002, {}, 1, 0));
    joysticks.devices.push_back(FakeJoystickSource::make(0x10001, {}, 1, 0));
    start();
    EXPECT_EQ(sysHasJoysticks(), 1);
    joysticks.devices[0].values[0] = 1;
    // The lower id takes slot 1.
    EXPECT_EQ(frame(), (std::vector<Ev>{{0x72000000, 1, 1}}));
    sysShutdown();

    platDefaultsSetInt("joy1", 0x20002);
    start();
    joysticks.devices[1].values[0] = 1;
    EXPECT_EQ(frame(), (std::vector<Ev>{{0x71000000, 1, 1}, {0x72000000, 1, 1}}));
    joysticks.devices[0].values[0] = 0;
    EXPECT_EQ(frame(), (std::vector<Ev>{{0x71000000, 1, 0}}));
}

TEST_F(Input, DevicesKeepTheirSlotsAcrossPorts)
{
    auto stick = [](const char* guid, const char* name) {
        FakeJoystickSource::Device d = FakeJoystickSource::make(0x10001, {}, 1, 0);
        d.info.guid = guid;
        d.info.name = name;
        return d;
    };
    // Two identical sticks told apart by GUID; the second one is plugged in first.
    joysticks.devices = {stick("b2", "pedals"), stick("a1", "stick")};
    start();
    joysticks.devices[1].values[0] = 1;
    EXPECT_EQ(frame(), (std::vector<Ev>{{0x71000000, 1, 1}}));
    sysShutdown();
    // Other ports, a new device in front: each known device keeps its slot.
    joysticks.devices = {stick("c3", "wheel"), stick("a1", "stick"), stick("b2", "pedals")};
    start();
    joysticks.devices[1].values[0] = 1;
    joysticks.devices[2].values[0] = 1;
    joysticks.devices[0].values[0] = 1;
    EXPECT_EQ(frame(), (std::vector<Ev>{{0x71000000, 1, 1}, {0x72000000, 1, 1}, {0x73000000, 1, 1}}));
    sysShutdown();
    joysticks.devices.clear();  // none attached
    start();
    EXPECT_EQ(sysHasJoysticks(), 0);
    EXPECT_TRUE(frame().empty());
}

TEST_F(Input, AxisScalingWithCalibration)
{
    const uint32_t id = 0x0100007;
    joysticks.devices.push_back(FakeJoystickSource::make(id, {0x30, 0x31}, 0, 0));
    for (int e = 0; e < 2; ++e) {
        platDefaultsSetInt((std::to_string(int(id)) + "-" + std::to_string(e) + "-min").c_str(), 0);
        platDefaultsSetInt((std::to_string(int(id)) + "-" + std::to_string(e) + "-max").c_str(), 1023);
    }
    joysticks.devices[0].values = {511, 511};
    start();
    EXPECT_TRUE(frame().empty());  // centred: nothing changed from 0
    struct Case {
        int x, y;
        int32_t xOut, yOut;
    } cases[] = {{1023, 0, 1000, 999}, {512, 1023, 1, -1000}, {0, 512, -999, -1}};
    for (const Case& c : cases) {
        joysticks.devices[0].values = {c.x, c.y};
        EXPECT_EQ(frame(), (std::vector<Ev>{{0x81000000, c.xOut, 0}, {0x81000001, c.yOut, 0}}))
            << c.x << "," << c.y;
    }
    // Unchanged values queue nothing.
    EXPECT_TRUE(frame().empty());
}

TEST_F(Input, AxisWithoutCalibrationWidensByUse)
{
    joysticks.devices.push_back(FakeJoystickSource::make(0x33, {0x30}, 0, 0));
    joysticks.devices[0].values = {5};
    start();
    EXPECT_TRUE(frame().empty());  // range 0..5 is below 11: reports 0
    joysticks.devices[0].values = {-1000};
    // Range -1000..5: centre -497, scale 2000 / 1005.
    EXPECT_EQ(frame(), (std::vector<Ev>{{0x81000000, -1000, 0}}));
    joysticks.devices[0].values = {1000};
    EXPECT_EQ(frame(), (std::vector<Ev>{{0x81000000, 1000, 0}}));
}

TEST_F(Input, SliderAddsToZAndDialToRy)
{
    joysticks.devices.push_back(FakeJoystickSource::make(0x44, {0x32, 0x36, 0x34, 0x37}, 0, 0));
    for (int e = 0; e < 4; ++e) {
        platDefaultsSetInt(("68-" + std::to_string(e) + "-min").c_str(), -100);
        platDefaultsSetInt(("68-" + std::to_string(e) + "-max").c_str(), 100);
    }
    start();
    joysticks.devices[0].values = {20, 30, 40, 50};
    // Z is reversed: -(200 + 300); Ry: 400 + 500.
    EXPECT_EQ(frame(), (std::vector<Ev>{{0x81000002, -500, 0}, {0x81000004, 900, 0}}));
    joysticks.devices[0].values = {100, 100, 100, 100};
    EXPECT_EQ(frame(), (std::vector<Ev>{{0x81000002, -1000, 0}, {0x81000004, 1000, 0}}));
}

TEST_F(Input, HatDirections)
{
    joysticks.devices.push_back(FakeJoystickSource::make(0x55, {}, 0, 1));
    joysticks.devices.push_back(FakeJoystickSource::make(0x66, {}, 0, 1));
    start();
    joysticks.devices[0].values = {2};
    EXPECT_EQ(frame(), (std::vector<Ev>{{0x60000002, 1, 1}}));
    joysticks.devices[0].values = {4};
    EXPECT_EQ(frame(), (std::vector<Ev>{{0x60000002, 1, 0}, {0x60000004, 1, 1}}));
    EXPECT_TRUE(frame().empty());
    joysticks.devices[0].values = {8};
    EXPECT_EQ(frame(), (std::vector<Ev>{{0x60000004, 1, 0}}));
    joysticks.devices[1].values = {7};
    EXPECT_EQ(frame(), (std::vector<Ev>{{0x60000008 + 7, 1, 1}}));
}

TEST_F(Input, SkippedButtonsOfOneDevice)
{
    joysticks.devices.push_back(FakeJoystickSource::make(0x06A30006, {}, 15, 0));
    start();
    for (int& v : joysticks.devices[0].values)
        v = 1;
    auto ev = frame();
    std::vector<Ev> expected;
    for (uint32_t usage : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 15u})
        expected.push_back({0x71000000 + usage - 1, 1, 1});
    EXPECT_EQ(ev, expected);
}

TEST_F(Input, UnpluggedJoystickLeavesTheOthersWorking)
{
    joysticks.devices.push_back(FakeJoystickSource::make(0x1, {}, 1, 0));
    joysticks.devices.push_back(FakeJoystickSource::make(0x2, {}, 1, 0));
    start();
    joysticks.devices[0].attached = false;
    joysticks.devices[1].values[0] = 1;
    EXPECT_EQ(frame(), (std::vector<Ev>{{0x72000000, 1, 1}}));
    EXPECT_EQ(sysHasJoysticks(), 1);
    joysticks.devices[1].attached = false;
    EXPECT_EQ(sysHasJoysticks(), 0);
    EXPECT_TRUE(frame().empty());
}

TEST_F(Input, ShutdownReleasesAndRescans)
{
    joysticks.devices.push_back(FakeJoystickSource::make(0x1, {}, 1, 0));
    start();
    EXPECT_EQ(sysHasJoysticks(), 1);
    sysShutdown();
    EXPECT_EQ(sysHasJoysticks(), 0);
    EXPECT_TRUE(joysticks.openedIndex.empty());
    sysShutdown();  // nothing held: nothing happens
    EXPECT_EQ(sysCheckKeyboard(), 1);
    EXPECT_EQ(sysHasJoysticks(), 1);
}

} // namespace
