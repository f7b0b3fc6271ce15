// The engine's worked cases: combinations consume their keys, presses and releases in one frame,
// the release pass, axes, key deltas and positions, slot order and lazy compiling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/input.h"
#include "app/core/shellservice.h"
#include "fakes.h"

using namespace imaptest;

namespace {

uint32_t fakeNow = 1000;
uint32_t fakeClock() { return fakeNow; }

void frame(std::vector<INPUT_EVENT> events) { imapProcessEvents(events.data(), int(events.size())); }
INPUT_EVENT down(uint32_t code) { return INPUT_EVENT{code, 1, 1}; }
INPUT_EVENT up(uint32_t code) { return INPUT_EVENT{code, 1, 0}; }
INPUT_EVENT move(uint32_t code, int v) { return INPUT_EVENT{code, v, 0}; }

std::vector<std::pair<uint32_t, int>> takeCalls()
{
    std::vector<std::pair<uint32_t, int>> out;
    for (const Call& c : calls)
        out.push_back({c.function, c.value});
    calls.clear();
    return out;
}

struct Engine : EngineTest {
    void bindKeys(uint32_t function, std::vector<uint32_t> keys, uint32_t id = 0)
    {
        ASSERT_EQ(0, imapKeymapAdd(map, function, id, imapBindingKeys(IMAP_TYPE_KEYS, keys.data(), int(keys.size()))));
    }
    void load(int slot = 0) { ASSERT_EQ(0, imapSetKeymap(map, slot)); }
};

using Calls = std::vector<std::pair<uint32_t, int>>;

TEST_F(Engine, CombinationSuppressesItsKeysAndRefiresTheHeldOne)
{
    bindKeys(kCopy, {kCtrl, kX});
    bindKeys(kFire, {kX});
    bindKeys(kCtrlFn, {kCtrl});
    load();
    frame({down(kCtrl)});
    EXPECT_EQ((Calls{{kCtrlFn, 1}}), takeCalls());
    frame({down(kX)});
    EXPECT_EQ((Calls{{kCopy, 1}}), takeCalls());  // X alone stays silent
    frame({up(kX)});
    // The combination's release, then Ctrl (still held) fires again; X's silent press ends.
    EXPECT_EQ((Calls{{kCopy, 0}, {kCtrlFn, 1}, {kFire, 0}}), takeCalls());
}

TEST_F(Engine, ReleaseThenPressInOneFrameBothArriveInOrder)
{
    bindKeys(kFire, {kSpace});
    load();
    // Release first (held from before), then a new press: both, in arrival order.
    frame({down(kSpace)});
    takeCalls();
    frame({up(kSpace), down(kSpace)});
    EXPECT_EQ((Calls{{kFire, 0}, {kFire, 1}}), takeCalls());
}

// A key or mouse button pressed and let go within one frame is down for that frame: a function
// acting on the press (kCopy here) sees it once, a function whose state is held (kFire) is down
// after that frame and up after the next. A press spanning frames is not doubled, and two taps in
// one frame are two presses, one frame each.
TEST_F(Engine, ATapWithinOneFrameIsDownForThatFrameAndUpTheNext)
{
    struct Case {
        const char* what;
        std::vector<std::vector<INPUT_EVENT>> frames;
        std::vector<int> heldAfter;  // the held function's state after each frame
        int presses;                 // the edge function's presses over all frames
    };
    for (uint32_t control : {kSpace, kMouse1}) {
        const Case cases[] = {
            {"tap in one frame", {{down(control), up(control)}, {}, {}}, {1, 0, 0}, 1},
            {"press and release in two frames", {{down(control)}, {up(control)}, {}}, {1, 0, 0}, 1},
            {"two taps in one frame", {{down(control), up(control), down(control), up(control)}, {}, {}}, {1, 1, 0}, 2},
        };
        for (const Case& c : cases) {
            imapKeymapClear(map);
            startEngine();
            imapSetKeyInput(1);
            imapSetAxisInput(1);
            bindKeys(kFire, {control});
            bindKeys(kCopy, {control}, 1);
            load();
            takeCalls();
            int held = 0, presses = 0;
            std::vector<int> heldAfter;
            for (const auto& events : c.frames) {
                frame(events);
                for (const auto& [function, value] : takeCalls()) {
                    if (function == kFire)
                        held = value;
                    else if (function == kCopy && value == 1)
                        ++presses;
                }
                heldAfter.push_back(held);
            }
            EXPECT_EQ(c.heldAfter, heldAfter) << c.what << ", control 0x" << std::hex << control;
            EXPECT_EQ(c.presses, presses) << c.what << ", control 0x" << std::hex << control;
        }
    }
}

TEST_F(Engine, SwitchingKeyInputOffReleasesHeldKeys)
{
    bindKeys(kFire, {kSpace});
    load();
    frame({down(kSpace)});
    takeCalls();
    imapSetKeyInput(0);
    EXPECT_EQ((Calls{{kFire, 0}}), takeCalls());
    frame({up(kSpace), down(kSpace)});  // ignored while off
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(Engine, LoadingAnotherKeymapReleasesWhatTheOldOneHeld)
{
    // Space fires and Ctrl+X copies in the first map; the second map binds Space to the gas.
    bindKeys(kFire, {kSpace});
    bindKeys(kCopy, {kCtrl, kX});
    load();
    frame({down(kSpace), down(kCtrl), down(kX)});
    takeCalls();
    imapKeymap* next = imapKeymapCreate();
    ASSERT_EQ(0, imapKeymapAdd(next, kGas, 0, imapBindingKeys(IMAP_TYPE_KEYS, &kSpace, 1)));
    ASSERT_EQ(0, imapSetKeymap(next, 0));
    imapKeymapFree(next);
    // The reload lets go of what the old map's bindings held, once, before the new list is used.
    frame({});
    EXPECT_EQ((Calls{{kCopy, 0}, {kFire, 0}}), takeCalls());
    // The keys' own releases then change nothing; a new press reaches the new binding.
    frame({up(kSpace), up(kCtrl), up(kX)});
    EXPECT_TRUE(takeCalls().empty());
    frame({down(kSpace)});
    EXPECT_EQ((Calls{{kGas, 1}}), takeCalls());
}

TEST_F(Engine, ReleasePassAfterARefireFrameStillReleasesAndMovesNoAxisTwice)
{
    bindKeys(kCopy, {kCtrl, kX});
    bindKeys(kCtrlFn, {kCtrl});
    imapKeymapAdd(map, kPitch, 0, imapBindingAxis(kMouseX, 0));
    load();
    frame({down(kCtrl), down(kX)});
    // X goes up: Ctrl gets the repeat flag and fires again; the mouse moves in the same frame.
    frame({up(kX), move(kMouseX, 100)});
    EXPECT_EQ(100, imapFunctionValue(kPitch));
    takeCalls();
    imapSetKeyInput(0);
    EXPECT_EQ((Calls{{kCtrlFn, 0}}), takeCalls());
    EXPECT_EQ(100, imapFunctionValue(kPitch));
}

TEST_F(Engine, HalfAxisAndInversion)
{
    imapKeymapAdd(map, kPitch, 0, imapBindingAxis(kJoy1Z, IMAP_AXIS_UPPER));
    imapKeymapAdd(map, kGas, 0, imapBindingAxis(kJoy1X, IMAP_AXIS_LOWER | IMAP_AXIS_INVERT));
    load();
    struct Case {
        int raw, upper, lowerInverted;
    } cases[] = {{0, -1000, 1000}, {1000, 1000, 1000}, {500, 0, 1000}, {-1000, -1000, -1000}, {-500, -1000, 0}};
    for (const Case& c : cases) {
        frame({move(kJoy1Z, c.raw), move(kJoy1X, c.raw)});
        EXPECT_EQ(c.upper, imapFunctionValue(kPitch)) << c.raw;
        EXPECT_EQ(c.lowerInverted, imapFunctionValue(kGas)) << c.raw;
    }
}

TEST_F(Engine, MouseMovementsAccumulateWithinRangeAndAddUpWithinAFrame)
{
    imapKeymapAdd(map, kPitch, 0, imapBindingAxis(kMouseX, 0));
    imapKeymapAdd(map, kLookX, 0, imapBindingAxis(kMouseY, 0));
    load();
    frame({move(kMouseX, 300), move(kMouseX, 200), move(kMouseY, 7), move(kMouseY, 5)});
    EXPECT_EQ(500, imapFunctionValue(kPitch));
    frame({move(kMouseX, 400)});
    EXPECT_EQ(900, imapFunctionValue(kPitch));
    frame({move(kMouseX, 400)});
    EXPECT_EQ(1000, imapFunctionValue(kPitch));
    frame({move(kMouseX, -2500)});
    EXPECT_EQ(-1000, imapFunctionValue(kPitch));
    // A relative function gets the movement itself, and the handler sees it as the delta.
    ASSERT_FALSE(calls.empty());
    bool sawDelta = false;
    for (const Call& c : calls)
        if (c.function == kLookX)
            sawDelta = c.value == 12 && c.info.relativeDelta == 12 && c.info.sourceKind == 3;
    EXPECT_TRUE(sawDelta);
}

// The "invert mouse" setting of the settings store flips the mouse's vertical axis for every
// control bound to it, on top of the binding's own invert flag; the horizontal axis stays.
namespace invertstore {
bool on = false;
int set(const char*, int, const void*) { return 0; }
int find(const char* key, int type, void* out)
{
    if (type != CFG_BOOL || std::string(key) != IMAP_INVERT_MOUSE_SETTING)
        return 0;
    *static_cast<bool*>(out) = on;
    return 1;
}
}  // namespace invertstore

TEST_F(Engine, TheInvertMouseSettingFlipsTheVerticalMouseAxis)
{
    const SHELL_SERVICE* before = &shellService();
    SHELL_SERVICE store = *before;
    store.storeSet = invertstore::set;
    store.storeFind = invertstore::find;
    shellServiceInstall(&store);
    const struct Case {
        uint32_t axis;
        uint8_t flags;
        bool setting;
        int delta;
    } cases[] = {{kMouseY, 0, false, 7},
                 {kMouseY, 0, true, -7},
                 {kMouseY, IMAP_AXIS_INVERT, false, -7},
                 {kMouseY, IMAP_AXIS_INVERT, true, 7},
                 {kMouseX, 0, true, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.axis == kMouseY ? "vertical" : "horizontal") + (c.flags ? ", binding inverted" : "") +
                     (c.setting ? ", setting on" : ", setting off"));
        invertstore::on = c.setting;
        imapKeymapClear(map);
        imapKeymapAdd(map, kLookX, 0, imapBindingAxis(c.axis, c.flags));
        load();
        calls.clear();
        frame({move(c.axis, 7)});
        int seen = 0;
        for (const Call& call : calls)
            if (call.function == kLookX)
                seen = call.info.relativeDelta;
        EXPECT_EQ(c.delta, seen);
    }
    shellServiceInstall(before);
}

TEST_F(Engine, KeyAbsoluteReturnsToItsReleasePosition)
{
    uint32_t key = kA;
    imapBinding b = imapBindingKeys(IMAP_TYPE_ABSOLUTE, &key, 1);
    b.absolute.percent = 1.0f;
    b.absolute.onrelease = 1;
    b.absolute.releasePercent = 0.5f;
    imapKeymapAdd(map, kPitch, 0, b);
    load();
    frame({down(kA)});
    EXPECT_EQ(1000, imapFunctionValue(kPitch));
    frame({});
    EXPECT_EQ((Calls{{kPitch, 1000}, {kPitch, 1000}}), takeCalls());  // every frame while held
    frame({up(kA)});
    EXPECT_EQ(0, imapFunctionValue(kPitch));
    EXPECT_EQ((Calls{{kPitch, 0}}), takeCalls());
}

TEST_F(Engine, KeyDeltaPerPressAndPerSecond)
{
    imapSetClock(fakeClock);
    fakeNow = 5000;
    uint32_t up1 = kA, up2 = kS;
    imapBinding press = imapBindingKeys(IMAP_TYPE_DELTA, &up1, 1);
    press.delta.type = 1;
    press.delta.rate = 0.1f;
    imapBinding perSecond = imapBindingKeys(IMAP_TYPE_DELTA, &up2, 1);
    perSecond.delta.type = 2;
    perSecond.delta.rate = 0.25f;  // 500 per second
    imapKeymapAdd(map, kThrottle, 0, press);
    imapKeymapAdd(map, kThrottle, 1, perSecond);
    load();
    frame({});
    EXPECT_EQ(-1000, imapFunctionValue(kThrottle));  // one-sided axis starts at the low end
    frame({down(kA)});
    EXPECT_EQ(-800, imapFunctionValue(kThrottle));
    frame({});
    EXPECT_EQ(-800, imapFunctionValue(kThrottle));  // once per press
    frame({up(kA), down(kS)});
    EXPECT_EQ(-800, imapFunctionValue(kThrottle));  // nothing yet at the moment of the press
    // Each frame adds 500 per second times the time held so far: 50, 100, 150, 200.
    for (int i = 0; i < 4; ++i) {
        fakeNow += 100;
        frame({});
    }
    EXPECT_EQ(-300, imapFunctionValue(kThrottle));
}

TEST_F(Engine, LaterSlotReplacesTheSameBindingAndMostKeysComeFirst)
{
    bindKeys(kFire, {kA});
    load(1);
    imapKeymapClear(map);
    bindKeys(kFire, {kS});
    load(5);
    imapKeymapClear(map);
    bindKeys(kFire, {kCtrl, kD}, 1);
    load(6);
    const imapBinding* b = nullptr;
    ASSERT_EQ(0, imapGetBinding(kFire, 0, &b));  // compiles lazily
    EXPECT_EQ(2, b->numKeys);
    ASSERT_EQ(0, imapGetBinding(kFire, 1, &b));
    EXPECT_EQ(kS, b->keys[0]);
    EXPECT_EQ(IMAP_ERR_NO_BINDING, imapGetBinding(kFire, 2, &b));
    EXPECT_EQ(nullptr, b);
    frame({down(kA)});
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(Engine, KeyCountsOutsideTheBindingAreLimited)
{
    imapBinding b = imapBindingMake(IMAP_TYPE_KEYS);
    b.numKeys = 9;
    b.keys[0] = kA;
    b.keys[1] = kS;
    b.keys[2] = kD;
    b.keys[3] = kX;
    imapKeymapAdd(map, kFire, 0, b);
    b.numKeys = -3;
    imapKeymapAdd(map, kCopy, 0, b);
    load();
    const imapBinding* c = nullptr;
    ASSERT_EQ(0, imapGetBinding(kFire, 0, &c));
    EXPECT_EQ(4, c->numKeys);
    EXPECT_EQ(IMAP_ERR_NO_BINDING, imapGetBinding(kCopy, 0, &c));
    frame({down(kA), down(kS), down(kD), down(kX)});
    EXPECT_EQ((Calls{{kFire, 1}}), takeCalls());
}

TEST_F(Engine, HandlersFollowBindingChangesAndPermanentOnesStay)
{
    bindKeys(kFire, {kA});
    bindKeys(kCopy, {kS});
    load();
    imapSetFunctionHandler(kCopy, record);
    imapUnbindAll();
    frame({down(kA), down(kS)});
    EXPECT_EQ((Calls{{kCopy, 1}}), takeCalls());
    EXPECT_EQ(1, imapCallFunction(kCopy, 1) + 1);  // record returns 0
    EXPECT_EQ(0, imapCallFunction(kFire, 1));
}

TEST_F(Engine, ResetAxisCentresAndReportsAtOnce)
{
    imapKeymapAdd(map, kPitch, 0, imapBindingAxis(kMouseX, 0));
    load();
    frame({move(kMouseX, 300)});
    takeCalls();
    imapResetAxis(kMouseX);
    frame({});
    EXPECT_EQ((Calls{{kPitch, 0}}), takeCalls());
    EXPECT_EQ(0, imapFunctionValue(kPitch));
}

TEST_F(Engine, SlotsOutsideTheRangeAreRefused)
{
    EXPECT_EQ(IMAP_ERR_SLOT, imapSetKeymap(map, -1));
    EXPECT_EQ(IMAP_ERR_SLOT, imapSetKeymap(map, 10));
    EXPECT_EQ(0, imapSetKeymap(nullptr, 9));
}

TEST_F(Engine, KeymapOrderAndUniqueIds)
{
    uint32_t key = kA;
    imapBinding b = imapBindingKeys(IMAP_TYPE_KEYS, &key, 1);
    uint32_t id = 0;
    ASSERT_EQ(0, imapKeymapAddUnique(map, kFire, &id, b));
    EXPECT_EQ(0u, id);
    id = 0;
    ASSERT_EQ(0, imapKeymapAddUnique(map, kFire, &id, b));
    EXPECT_EQ(1u, id);
    imapKeymapAdd(map, kCopy, 0, b);
    imapKeymapAdd(map, kFire, 0, imapBindingAxis(kJoy1X, 0));
    std::vector<std::pair<uint32_t, int>> order;
    for (int i = 0; i < imapKeymapCount(map); ++i) {
        uint32_t f = 0, entryId = 0;
        imapBinding e;
        ASSERT_TRUE(imapKeymapGetEntry(map, i, &f, &entryId, &e));
        order.push_back({f, e.keymapType * 10 + int(entryId)});
    }
    EXPECT_EQ((Calls{{kFire, 10}, {kFire, 11}, {kFire, 20}, {kCopy, 10}}), order);
    EXPECT_EQ(IMAP_ERR_NOT_FOUND, imapKeymapFind(map, kFire, 5, IMAP_TYPE_KEYS, nullptr));
}

}  // namespace
