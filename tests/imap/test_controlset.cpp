// Control-set documents: the cases of the format, a full keymap written and read back equal,
// and hostile documents.
#include <gtest/gtest.h>

#include <string>

#include "app/core/file.h"
#include "fakes.h"
#include "support/data_dir.h"

using namespace imaptest;

namespace {

// Fixture for tests that only read and write documents, so unlike EngineTest it leaves the key and
// axis inputs alone. The keymap is created after the engine starts and freed before it shuts down.
struct ControlSet : ::testing::Test {
    imapKeymap* map = nullptr;
    void SetUp() override
    {
        startEngine();
        map = imapKeymapCreate();
    }
    void TearDown() override
    {
        imapKeymapFree(map);
        imapShutdown();
    }
    void read(const std::string& body, bool wrap = true)
    {
        Buffer b;
        b.bytes = wrap ? "<?xml version='1.0'?>\n<controlset version=\"1.1.0\">" + body + "</controlset>\n" : body;
        // A failed ASSERT leaves only this helper; the test that called it runs on with whatever
        // the map holds.
        ASSERT_EQ(0, imapKeymapRead(map, &b));
    }
    std::string write(const imapKeymap* m)
    {
        Buffer b;
        EXPECT_EQ(0, imapKeymapWrite(m, &b));
        return b.bytes;
    }
    // ASSERT cannot be used in a function that returns a value, so a miss is recorded as a failure
    // and the blank binding goes back to the caller.
    imapBinding find(uint32_t function, uint32_t id, int type)
    {
        imapBinding b = imapBindingMake(0);
        EXPECT_EQ(0, imapKeymapFind(map, function, id, type, &b)) << function << "/" << id << "/" << type;
        return b;
    }
};

TEST_F(ControlSet, ComboIsOneBindingAndWritesBackAsACombo)
{
    // The document says "left ctrl" but the text written back says "Left Ctrl": the name is
    // matched without regard to case, and only the code is kept, so writing takes the spelling
    // from the control table. Key order within the combo is preserved.
    read("<control function='Copy'><combo><key>left ctrl</key><key>X</key></combo></control>");
    imapBinding b = find(kCopy, 0, IMAP_TYPE_KEYS);
    EXPECT_EQ(2, b.numKeys);
    EXPECT_EQ(kCtrl, b.keys[0]);
    EXPECT_EQ(kX, b.keys[1]);
    std::string text = write(map);
    EXPECT_NE(std::string::npos, text.find("\t\t<combo>\n\t\t\t<key>Left Ctrl</key>\n\t\t\t<key>X</key>\n\t\t</combo>\n"))
        << text;
}

TEST_F(ControlSet, TwoKeysWithoutIndexGetIdsZeroAndOne)
{
    read("<control><function>fire</function><key>A</key><key>S</key><mousebutton>1</mousebutton></control>");
    EXPECT_EQ(kA, find(kFire, 0, IMAP_TYPE_KEYS).keys[0]);
    EXPECT_EQ(kS, find(kFire, 1, IMAP_TYPE_KEYS).keys[0]);
    // A mouse button is a binding of the keys type as well, so it continues the numbering of the
    // two keys and gets id 2.
    EXPECT_EQ(kMouse1, find(kFire, 2, IMAP_TYPE_KEYS).keys[0]);
}

TEST_F(ControlSet, KeyAbsoluteAndKeyDeltaValues)
{
    read("<control function='Elevator'><keyabsolute value='100.00' onrelease='50.00'><key>A</key></keyabsolute>"
         "<keydelta value='12.50' per='keypress' index='2'><key>S</key></keydelta>"
         "<keydelta value='5' per='sec' edit='0'><key>D</key></keydelta></control>");
    // Percentages in the document become fractions: 100.00 is stored as 1.0, 50.00 as 0.5 and
    // 12.50 as 0.125. A delta per keypress has type 1 and one per second type 2. The last element
    // has no index, and its edit='0' files it under the fixed id.
    imapBinding a = find(kPitch, 0, IMAP_TYPE_ABSOLUTE);
    EXPECT_FLOAT_EQ(1.0f, a.absolute.percent);
    EXPECT_EQ(1, a.absolute.onrelease & 1);
    EXPECT_FLOAT_EQ(0.5f, a.absolute.releasePercent);
    imapBinding d = find(kPitch, 2, IMAP_TYPE_DELTA);
    EXPECT_EQ(1, d.delta.type);
    EXPECT_FLOAT_EQ(0.125f, d.delta.rate);  // fractions of a percent are kept
    imapBinding s = find(kPitch, IMAP_ID_FIXED, IMAP_TYPE_DELTA);
    EXPECT_EQ(2, s.delta.type);
    EXPECT_EQ(kD, s.keys[0]);
}

TEST_F(ControlSet, UnknownJoystickAxisStaysWithCodeZero)
{
    read("<control function='Elevator'><joyaxis stick='1' halfaxis='-x' invert='1'>rudderpedal</joyaxis></control>");
    imapBinding b = find(kPitch, 0, IMAP_TYPE_AXIS);
    // The lookup answers an unknown name with code 0, and the reader must keep the binding instead
    // of dropping it. Its half-axis and invert flags survive, while the name is written back empty
    // because code 0 has none.
    EXPECT_EQ(0u, b.axis.code);
    EXPECT_EQ(IMAP_AXIS_LOWER | IMAP_AXIS_INVERT, b.axis.flags);
    std::string text = write(map);
    EXPECT_NE(std::string::npos, text.find("<joyaxis stick=\"1\" halfaxis=\"-\" invert=\"1\"></joyaxis>")) << text;
}

TEST_F(ControlSet, WrittenAndReadBackEqual)
{
    imapKeymap* original = imapKeymapCreate();
    uint32_t two[2] = {kCtrl, kX};
    uint32_t one[1] = {kA};
    imapKeymapAdd(original, kFire, 0, imapBindingKeys(IMAP_TYPE_KEYS, one, 1));
    imapKeymapAdd(original, kFire, 1, imapBindingKeys(IMAP_TYPE_KEYS, &kJoy2Button3, 1));
    imapKeymapAdd(original, kFire, IMAP_ID_FIXED, imapBindingKeys(IMAP_TYPE_KEYS, two, 2));
    imapKeymapAdd(original, kCopy, 3, imapBindingKeys(IMAP_TYPE_KEYS, two, 2));
    imapKeymapAdd(original, kPitch, 0, imapBindingAxis(kJoy1X, IMAP_AXIS_UPPER | IMAP_AXIS_INVERT));
    imapKeymapAdd(original, kLookX, 0, imapBindingAxis(kMouseX, IMAP_AXIS_EMULATE));
    imapBinding delta = imapBindingKeys(IMAP_TYPE_DELTA, one, 1);
    delta.delta.type = 2;
    // Fractions such as this and 0.3333333 below need enough digits in the text for the binding to
    // compare equal after reading.
    delta.delta.rate = 0.123456f;
    imapKeymapAdd(original, kThrottle, 1, delta);
    imapBinding absolute = imapBindingKeys(IMAP_TYPE_ABSOLUTE, two, 2);
    absolute.absolute.percent = 0.3333333f;
    absolute.absolute.onrelease = 1;
    // Releasing to zero differs from having no release value, so the document has to carry the 0
    // explicitly.
    absolute.absolute.releasePercent = 0.0f;
    imapKeymapAdd(original, kThrottle, 0, absolute);
    imapKeymapAdd(original, kFlaps, 0, imapBindingKeys(IMAP_TYPE_KEYS, &kWheelUp, 1));

    std::string first = write(original);
    Buffer in;
    in.bytes = first;
    ASSERT_EQ(0, imapKeymapRead(map, &in));
    ASSERT_EQ(imapKeymapCount(original), imapKeymapCount(map)) << first;
    // Entries are compared by position, so the map read back must hold them in the same order,
    // even though Throttle was given id 1 before id 0.
    for (int i = 0; i < imapKeymapCount(original); ++i) {
        uint32_t fa, ia, fb, ib;
        imapBinding a, b;
        imapKeymapGetEntry(original, i, &fa, &ia, &a);
        imapKeymapGetEntry(map, i, &fb, &ib, &b);
        EXPECT_EQ(fa, fb) << i;
        EXPECT_EQ(ia, ib) << i;
        EXPECT_TRUE(imapBindingEqual(a, b)) << i << "\n" << first;
    }
    EXPECT_EQ(first, write(map));  // and the same text again
    // This function's name holds an ampersand and angle brackets, which would break the XML if
    // written unescaped.
    EXPECT_NE(std::string::npos, first.find("function=\"Flaps &amp; &lt;Slats&gt;\""));
    imapKeymapFree(original);
}

TEST_F(ControlSet, HostileDocuments)
{
    // Eighty keys and then an axis in one control run past the number of bindings kept; the exact
    // outcome is checked after the loop.
    std::string many = "<control function='Fire'>";
    for (int i = 0; i < 80; ++i)
        many += "<key>A</key>";
    many += "<joyaxis>x</joyaxis></control>";
    std::string deep = "<control function='Fire'>";
    for (int i = 0; i < 500; ++i)
        deep += "<combo>";
    // Among these are nested entities, 500 combos left open, a combo of six keys, stick and index
    // numbers out of range, and numbers that overflow or are not finite. The last case passes its
    // length, 12 + 1 + 9 = 22 bytes, because a plain literal would end at the zero byte.
    const std::string cases[] = {
        "",
        "<",
        "<controlset><control function='Fire'><key>A",  // cut short
        "<?xml version='1.0'?><!DOCTYPE a [<!ENTITY x 'xxxxxxxxxx'><!ENTITY y '&x;&x;&x;&x;&x;&x;&x;&x;'>]>"
        "<controlset><control function='Fire'><key>&y;&y;&y;</key></control></controlset>",
        "<controlset><control function='Fire'><combo><key>A</key><key>S</key><key>D</key><key>X</key>"
        "<key>Space</key><key>A</key></combo></control></controlset>",
        "<controlset><control function='Fire'><joybutton stick='99'>3</joybutton>"
        "<joybutton stick='-4'>3</joybutton><key index='-7'>A</key><key index='99999999999999'>S</key>"
        "</control></controlset>",
        "<controlset>" + many + "</controlset>",
        "<controlset>" + deep + "</controlset>",
        "<controlset><control function='Elevator'><keydelta value='1e999' per='sec'><key>A</key></keydelta>"
        "<keyabsolute value='nan' onrelease='-inf'><key>S</key></keyabsolute></control></controlset>",
        std::string("<controlset>\0<control>", 22),
    };
    for (const std::string& c : cases) {
        Buffer b;
        b.bytes = c;
        // Even an empty or broken document reads with result 0, so damage is judged by the entries
        // left in the map.
        EXPECT_EQ(0, imapKeymapRead(map, &b));
        for (int i = 0; i < imapKeymapCount(map); ++i) {
            imapBinding e;
            uint32_t f, id;
            ASSERT_TRUE(imapKeymapGetEntry(map, i, &f, &id, &e));
            EXPECT_NE(0u, f);
            EXPECT_LE(imapBindingKeyCount(e), IMAP_MAX_KEYS);
            if (e.keymapType == IMAP_TYPE_DELTA) {
                // 1e999 overflows to infinity and must end within 10, that is 1000 percent. These
                // comparisons are false for NaN, so a NaN that got through would fail them too.
                EXPECT_LE(std::abs(e.delta.rate), 10.0f);
            }
            if (e.keymapType == IMAP_TYPE_ABSOLUTE) {
                EXPECT_GE(e.absolute.percent, 0.0f);
                EXPECT_LE(e.absolute.releasePercent, 1.0f);
            }
        }
        // Whatever was accepted must also be writable; the helper checks the result.
        write(map);
    }
    // Sixty-four bindings of one control are kept; the axis replaced the last one.
    Buffer b;
    b.bytes = "<controlset>" + many + "</controlset>";
    imapKeymapRead(map, &b);
    // An exact 64 also shows that reading replaces the map's contents, since entries from the
    // earlier cases would add to the count.
    EXPECT_EQ(64, imapKeymapCount(map));
    // Ids count separately for each type: the axis has id 0 although 63 keys, ids 0 to 62, come
    // before it.
    EXPECT_EQ(0, imapKeymapFind(map, kFire, 0, IMAP_TYPE_AXIS, nullptr));
    EXPECT_EQ(IMAP_ERR_NOT_FOUND, imapKeymapFind(map, kFire, 63, IMAP_TYPE_KEYS, nullptr));
    // A joystick button of a stick that does not exist has no code.
    b.bytes = "<controlset><control function='Fire'><joybutton stick='2'>3</joybutton>"
              "<joybutton stick='9'>3</joybutton></control></controlset>";
    // The last read moved the position forward; without the reset this shorter document would not
    // be read from its start.
    b.at = 0;
    imapKeymapRead(map, &b);
    // Sticks count from one here, so stick 2 finds the button of the second joystick. Stick 9
    // matches nothing, yet its binding stays and keeps id 1.
    EXPECT_EQ(kJoy2Button3, find(kFire, 0, IMAP_TYPE_KEYS).keys[0]);
    EXPECT_EQ(0u, find(kFire, 1, IMAP_TYPE_KEYS).keys[0]);
}

// Without file callbacks of its own the mapping reads and writes the game's files: the user data
// points at a file handle.
TEST_F(ControlSet, WithoutFileCallbacksAFileHandleIsReadAndWritten)
{
    qx3test::DataDir data;
    ASSERT_FALSE(data.path().empty());
    // Only the file callbacks are left out; names are still looked up in the tables. The next
    // startEngine puts the string callbacks back.
    imapSetCallbacks(nullptr, nullptr, keyCallback, functionCallback);
    imapKeymap* original = imapKeymapCreate();
    uint32_t one[1] = {kA};
    imapKeymapAdd(original, kFire, 0, imapBindingKeys(IMAP_TYPE_KEYS, one, 1));
    int handle = fileCreate("fire.cfml");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(0, imapKeymapWrite(original, &handle));
    // Closing ends the write before the file is opened afresh for reading from its start.
    fileClose(handle);
    handle = fileOpen("fire.cfml");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(0, imapKeymapRead(map, &handle));
    fileClose(handle);
    EXPECT_EQ(imapKeymapCount(map), 1);
    imapBinding b = find(kFire, 0, IMAP_TYPE_KEYS);
    EXPECT_TRUE(imapBindingEqual(b, imapBindingKeys(IMAP_TYPE_KEYS, one, 1)));
    imapKeymapFree(original);
}

}  // namespace
