// The key-map editor's capture: synthetic frames of input events turned into bindings, the axis
// thresholds, two-key combinations and the binding ids of analogue functions' keys.
#include <gtest/gtest.h>

#include <vector>

#include "app/core/input.h"
#include "ui/input.h"
#include "ui/keymapview.h"

namespace {

struct Stored {
    int category;
    int position;
    uint32_t function;
    uint32_t id;
    imapBinding binding;
};
std::vector<Stored> gStored;
int recordStore(int c, int p, uint32_t f, uint32_t id, const imapBinding& b) {
    gStored.push_back({c, p, f, id, b});
    return 0;
}

using Frame = std::vector<INPUT_EVENT>;

// Starts a capture and feeds it the frames (the first frame is the click and is skipped);
// returns the index of the frame that ended it, or -1.
int run(KeymapCapture& capture, uint32_t function, int slot, bool analogue,
        const std::vector<Frame>& frames) {
    gStored.clear();
    capture.Start(3, -1, function, slot, analogue);
    for (size_t i = 0; i < frames.size(); ++i)
        if (capture.Step(frames[i].data(), int(frames[i].size()))) return int(i);
    return -1;
}

constexpr uint32_t kStick = IAC_JOYSTICK_AXIS_BASE;  // first joystick's X axis
constexpr uint32_t kHeadX = IAC_TRACKIR_BASE, kHeadY = IAC_TRACKIR_BASE + 1;
constexpr uint32_t kKeyA = 30, kKeyB = 48, kCtrl = 92, kEquals = 29;
const Frame kClick = {{kKeyA, 0, 1}};  // the frame of the click: never captured

}  // namespace

TEST(KeymapCapture, AxisThresholds) {
    struct Case {
        uint32_t axis;
        int32_t moved;
        bool bound;
    };
    const Case cases[] = {
        {kStick, 500, false}, {kStick, 501, true},  {kStick, -501, true},
        {kHeadX, 300, false}, {kHeadX, 301, true},  {kHeadY, 75, false},
        {kHeadY, 76, true},   {IAC_MOUSEX, 501, true},
    };
    KeymapCapture capture(recordStore);
    for (const Case& c : cases) {
        const bool mouse = c.axis == IAC_MOUSEX;
        // Mouse axes add up their movements; the others report positions.
        const Frame second = {{c.axis, mouse ? c.moved / 2 : 1000 + c.moved / 2, 0}};
        const Frame third = {{c.axis, mouse ? c.moved - c.moved / 2 : 1000 + c.moved, 0}};
        const int ended = run(capture, IMAP_ASX_PITCH, 0, true,
                              {kClick, {{c.axis, mouse ? 0 : 1000, 0}}, second, third});
        EXPECT_EQ(ended == 3, c.bound) << c.axis << " " << c.moved;
        ASSERT_EQ(gStored.size(), c.bound ? 1u : 0u);
        if (c.bound) {
            EXPECT_EQ(gStored[0].binding.keymapType, IMAP_TYPE_AXIS);
            EXPECT_EQ(gStored[0].binding.axis.code, c.axis);
            EXPECT_EQ(gStored[0].binding.axis.flags, 0);
            EXPECT_EQ(gStored[0].id, 0u);
            EXPECT_EQ(gStored[0].function, uint32_t(IMAP_ASX_PITCH));
        }
    }
}

TEST(KeymapCapture, ModifiersShapeTheAxis) {
    KeymapCapture capture(recordStore);
    // Ctrl held: inverted; "=" held: upper half.
    run(capture, IMAP_ASX_PITCH, 0, true,
        {kClick, {{kCtrl, 0, 1}, {kEquals, 0, 1}, {kStick, 0, 0}}, {{kStick, 600, 0}}});
    ASSERT_EQ(gStored.size(), 1u);
    EXPECT_EQ(gStored[0].binding.axis.flags, IMAP_AXIS_INVERT | IMAP_AXIS_UPPER);
    // Ctrl released again before the move: not inverted.
    run(capture, IMAP_ASX_PITCH, 0, true,
        {kClick, {{kCtrl, 0, 1}, {kStick, 0, 0}, {kCtrl, 0, 0}}, {{kStick, -600, 0}}});
    ASSERT_EQ(gStored.size(), 1u);
    EXPECT_EQ(gStored[0].binding.axis.flags, 0);
    // Escape ends an axis capture without a binding.
    EXPECT_EQ(run(capture, IMAP_ASX_PITCH, 0, true, {kClick, {{kStick, 0, 0}, {IAC_ESCAPE, 0, 1}}}), 1);
    EXPECT_TRUE(gStored.empty());
}

TEST(KeymapCapture, TheStartingClickIsNotCaptured) {
    KeymapCapture capture(recordStore);
    EXPECT_EQ(run(capture, IMAP_TMP_EXIT_VEHICLE, 0, false, {{{kKeyA, 0, 1}, {kKeyA, 0, 0}}}), -1);
    EXPECT_TRUE(gStored.empty());
    EXPECT_TRUE(capture.Active());
}

TEST(KeymapCapture, TwoKeyCombination) {
    KeymapCapture capture(recordStore);
    // B pressed, then A while B is held: both keys, in ascending code order; ends with two held.
    const int ended = run(capture, IMAP_TMP_EXIT_VEHICLE, 1, false,
                          {kClick, {{kKeyB, 0, 1}}, {{kKeyA, 0, 1}}, {{kKeyA, 0, 0}}});
    EXPECT_EQ(ended, 2);
    ASSERT_EQ(gStored.size(), 2u);  // B alone, then the pair
    const imapBinding& b = gStored.back().binding;
    EXPECT_EQ(b.keymapType, IMAP_TYPE_KEYS);
    ASSERT_EQ(b.numKeys, 2);
    EXPECT_EQ(b.keys[0], kKeyA);
    EXPECT_EQ(b.keys[1], kKeyB);
    EXPECT_EQ(gStored.back().id, 1u);  // the cell's binding slot
    // A single key ends with its release; a third key is never recorded.
    run(capture, IMAP_TMP_EXIT_VEHICLE, 0, false, {kClick, {{kKeyA, 0, 1}, {kKeyA, 0, 0}}});
    ASSERT_FALSE(gStored.empty());
    EXPECT_EQ(gStored.back().binding.numKeys, 1);
    // Escape during a key capture is bound like any other key.
    run(capture, IMAP_TMP_EXIT_VEHICLE, 0, false, {kClick, {{IAC_ESCAPE, 0, 1}, {IAC_ESCAPE, 0, 0}}});
    ASSERT_FALSE(gStored.empty());
    EXPECT_EQ(gStored.back().binding.keys[0], IAC_ESCAPE);
    // Axes are ignored during a key capture.
    EXPECT_EQ(run(capture, IMAP_TMP_EXIT_VEHICLE, 0, false, {kClick, {{kStick, 0, 0}, {kStick, 9000, 0}}}), -1);
}

TEST(KeymapCapture, KeysOfAnalogueFunctions) {
    KeymapCapture capture(recordStore);
    struct Case {
        uint32_t function;
        int slot;
        uint32_t id;
        int type;
        float value;  // delta rate or absolute position
    };
    const Case cases[] = {
        {IMAP_ASX_PITCH, 1, 2, IMAP_TYPE_DELTA, 0.1f},       // kind 1: per second
        {IMAP_ASX_PITCH, 2, 3, IMAP_TYPE_DELTA, -0.1f},
        {IMAP_ASX_ELEV_TRIM, 1, 0, IMAP_TYPE_DELTA, 0.01f},  // kind 129: per press
        {IMAP_ASX_ELEV_TRIM, 2, 1, IMAP_TYPE_DELTA, -0.01f},
        {IMAP_ASX_FLAPCONTROL, 1, 0, IMAP_TYPE_ABSOLUTE, 0.0f},  // kind 34
        {IMAP_ASX_FLAPCONTROL, 2, 10, IMAP_TYPE_ABSOLUTE, 1.0f},
    };
    for (const Case& c : cases) {
        run(capture, c.function, c.slot, true, {kClick, {{kKeyA, 0, 1}, {kKeyA, 0, 0}}});
        ASSERT_FALSE(gStored.empty()) << c.function;
        const Stored& s = gStored.back();
        EXPECT_EQ(s.id, c.id) << c.function << " " << c.slot;
        EXPECT_EQ(s.binding.keymapType, c.type) << c.function << " " << c.slot;
        if (c.type == IMAP_TYPE_DELTA) EXPECT_FLOAT_EQ(s.binding.delta.rate, c.value);
        else EXPECT_FLOAT_EQ(s.binding.absolute.percent, c.value);
    }
}

TEST(KeymapCapture, BindingIdsFromKindFlags) {
    struct Case {
        int32_t kind;
        uint32_t id1, id2;
        int type;
    };
    const Case cases[] = {
        {0x00, 2, 3, IMAP_TYPE_DELTA},  {0x10, 2, 3, IMAP_TYPE_DELTA},
        {0x80, 0, 1, IMAP_TYPE_DELTA},  {0x40, 4, 6, IMAP_TYPE_ABSOLUTE},
        {0x20, 0, 10, IMAP_TYPE_ABSOLUTE}, {0x90, 2, 3, IMAP_TYPE_DELTA},
    };
    for (const Case& c : cases) {
        uint32_t id;
        int type;
        keymapKeyBindingIdType(c.kind, 1, &id, &type);
        EXPECT_EQ(id, c.id1) << c.kind;
        EXPECT_EQ(type, c.type) << c.kind;
        keymapKeyBindingIdType(c.kind, 2, &id, &type);
        EXPECT_EQ(id, c.id2) << c.kind;
    }
}
