// The vocabulary: the function table and the names of every control.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ui/input.h"

namespace {

// Checks the function table and the two-way translation between codes and text names. Both
// callbacks take the direction as their first argument: 1 writes the name of a code into the
// buffer, 0 reads the buffer back into a code. The round trips therefore feed one call's output to
// the next and compare the codes. The last test also installs a process-wide localizer, which it
// must remove before it ends.
TEST(FunctionTable, RowsAndLookups)
{
    // An assertion rather than an expectation, because rows 0 and 165 are dereferenced below. With
    // 166 rows the last index is 165, and index 166 must give null.
    ASSERT_EQ(166, qx3FunctionCount());
    EXPECT_EQ(IMAP_TMP_EXIT_VEHICLE, qx3FunctionRow(0)->code);
    EXPECT_EQ(IMAP_HOLD_FP_CE_JUMP, qx3FunctionRow(165)->code);
    EXPECT_EQ(nullptr, qx3FunctionRow(166));
    EXPECT_EQ(772, qx3FunctionByName("exitvehicle"));
    EXPECT_EQ(0, qx3FunctionByName("ExitVehicle"));  // script names are exact
    EXPECT_STREQ("steering", qx3FunctionControlName(3084));
    EXPECT_STREQ("", qx3FunctionControlName(99999));
    // One function can sit in several categories: the second argument picks which, giving 3 at
    // index 4 and 7 at index 5. 255 means none, and an unknown code gets it too.
    EXPECT_EQ(3, qx3FunctionCategory(IMAP_ASX_STEERING, 4));
    EXPECT_EQ(7, qx3FunctionCategory(IMAP_ASX_STEERING, 5));
    EXPECT_EQ(255, qx3FunctionCategory(IMAP_ASX_STEERING, 3));
    EXPECT_EQ(255, qx3FunctionCategory(12345, 0));
    EXPECT_EQ(1, qx3FunctionEngineKind(IMAP_ASX_PITCH));
    EXPECT_EQ(2, qx3FunctionEngineKind(IMAP_ASX_THROTTLE));
    EXPECT_EQ(3, qx3FunctionEngineKind(IMAP_MOUSE_LOOK_X));
    EXPECT_EQ(0, qx3FunctionEngineKind(IMAP_HOLD_MAINTRIGGER));
    for (uint32_t f : {uint32_t(IMAP_TMP_CHANGE_FOV_UP), uint32_t(IMAP_TMP_CHANGE_FOV_DOWN)}) {
        EXPECT_EQ(-1, qx3FunctionNameId(f));
        EXPECT_STREQ("", qx3GetFuncName(f));
        // A code of 0 ends each category's list, so the inner loop stops there without needing a
        // count.
        for (int c = 0; c < QX3_FUNC_NUM_CATEGORIES; ++c)
            for (int n = 0; int32_t code = qx3FunctionByCategory(c, n); ++n)
                EXPECT_NE(int32_t(f), code);
    }
    EXPECT_EQ(IMAP_HOLD_FP_FORWARD, qx3FunctionByCategory(QX3_FUNC_CATEGORY_PERSON, 0));
    EXPECT_EQ(0, qx3FunctionByCategory(8, 0));
}

TEST(ControlNames, EveryCodeRoundTripsThroughItsShortName)
{
    std::vector<uint32_t> codes;
    for (uint32_t k = 1; k <= 106; ++k)
        codes.push_back(k);
    for (uint32_t i = 0; i < 3; ++i)
        codes.push_back(0x80000000u + i);
    for (uint32_t i = 0; i < 5; ++i)
        codes.push_back(0x70000000u + i);
    codes.push_back(0x70001000u);
    codes.push_back(0x70001001u);
    // The joystick index goes into the top byte: button 5 of j = 2 is 0x71000000 + 0x02000000 + 5
    // = 0x73000005.
    for (uint32_t j = 0; j < 4; ++j) {
        for (uint32_t b = 0; b < 32; ++b)
            codes.push_back(0x71000000u + (j << 24) + b);
        for (uint32_t a = 0; a < 8; ++a)
            codes.push_back(0x81000000u + (j << 24) + a);
        // Eight directions for each of four hats, so h is hat * 8 + direction.
        for (uint32_t h = 0; h < 32; ++h)
            codes.push_back(0x60000000u + (j << 24) + h);
    }
    for (uint32_t t = 0; t < 6; ++t)
        codes.push_back(0x89000000u + t);
    for (uint32_t code : codes) {
        char name[128] = "";
        imapControlInfo info{};
        uint32_t c = code;
        qx3KeyCallback(1, "english", "us", &c, name, sizeof name, &info);
        ASSERT_NE('\0', name[0]) << std::hex << code;
        // No listed code is 0, so a read that finds nothing cannot pass the comparison.
        uint32_t back = 0;
        qx3KeyCallback(0, "english", "us", &back, name, sizeof name, &info);
        EXPECT_EQ(code, back) << std::hex << code << " " << name;
    }
    // The short name "3" does not say which device it belongs to; info does. Here it means the
    // third joystick's third button, and both count from 0 in the code: 0x71000000 + (2 << 24) +
    // 2.
    imapControlInfo info{3, 3, 0, 0};
    uint32_t c = 1;
    char name[16] = "3";
    qx3KeyCallback(0, "english", "us", &c, name, sizeof name, &info);
    EXPECT_EQ(0x73000002u, c);
    info.deviceIndex = 7;  // no such joystick
    // c still holds the button found above, so 0 shows that a failed read clears it.
    qx3KeyCallback(0, "english", "us", &c, name, sizeof name, &info);
    EXPECT_EQ(0u, c);
}

TEST(ControlNames, LongNames)
{
    // Numbers in long names start at 1, those in codes at 0: joystick4button32 is 0x71000000 + (3
    // << 24) + 31 = 0x7400001f. A number past the range, or a missing one, gives 0.
    struct {
        const char* name;
        uint32_t code;
    } cases[] = {
        {"joystick2pov3sw", 0x61000000u + 2 * 8 + 5},
        {"mousebutton3", 0x70000002u},
        {"MouseAxis Y", 0x80000001u},
        {"mousewheeldown", 0x70001001u},
        {"joystick4button32", 0x7400001fu},
        {"joystick1axisslider2", 0x81000007u},
        {"trackirztrans", 0x89000005u},
        {"escape", 1u},
        {"Left Shift", 75u},
        {"joystick5button1", 0u},
        {"joystick1button33", 0u},
        {"joystick1pov5n", 0u},
        {"mousebutton", 0u},
        {"joystick1axis", 0u},
        {"", 0u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.code, qx3ParseLongControlName(c.name)) << c.name;
}

TEST(ControlNames, FunctionCallback)
{
    uint32_t code = IMAP_ASX_THROTTLE;
    char name[128];
    imapFunctionInfo info{};
    qx3FunctionCallback(1, "english", &code, name, sizeof name, &info);
    EXPECT_EQ(1, info.registration);
    EXPECT_EQ(2, info.kind);
    uint32_t back = 0;
    qx3FunctionCallback(0, "english", &back, name, sizeof name, nullptr);
    EXPECT_EQ(uint32_t(IMAP_ASX_THROTTLE), back);
    char script[] = "  Throt tle ";
    qx3FunctionCallback(0, "english", &back, script, sizeof script, nullptr);
    EXPECT_EQ(uint32_t(IMAP_ASX_THROTTLE), back);
}

// The English names of the slot keys number from 1 where the script names number from 0: a script
// name is its own row's, and a written English name reads back as its own row's too.
TEST(ControlNames, SlotNamesNumberedFromOneStillFindTheirOwnRows)
{
    qx3InputSetLocalizers(
        [](const char* key) -> const char* {
            // Static because the returned pointer must outlive the call; the next call overwrites
            // the text.
            static std::string text;
            int id = 0;
            if (std::sscanf(key, "loc.function.%d", &id) != 1 || id < 277 || id > 286)
                return "?missing?";
            text = "FP Weapon " + std::to_string(id - 276);
            return text.c_str();
        },
        nullptr);
    // For slot 3 the script name is fpweapon3 but the English name is "FP Weapon 4", which
    // resembles the script name of slot 4. Reading it must still give slot 3.
    for (uint32_t slot = 0; slot < 10; ++slot) {
        const uint32_t want = IMAP_HOLD_FP_WEAPON_1 + slot;
        std::string script = "fpweapon" + std::to_string(slot);
        uint32_t back = 0;
        qx3FunctionCallback(0, "english", &back, script.data(), int(script.size() + 1), nullptr);
        EXPECT_EQ(want, back) << script;
        char written[128] = "";
        uint32_t code = want;
        qx3FunctionCallback(1, "english", &code, written, sizeof written, nullptr);
        EXPECT_EQ("FP Weapon " + std::to_string(slot + 1), std::string(written));
        // Cleared because it already holds the wanted code from the script name.
        back = 0;
        qx3FunctionCallback(0, "english", &back, written, sizeof written, nullptr);
        EXPECT_EQ(want, back) << written;
    }
    // The localizer is shared state, so later tests would otherwise get these names.
    qx3InputSetLocalizers(nullptr, nullptr);
}

}  // namespace
