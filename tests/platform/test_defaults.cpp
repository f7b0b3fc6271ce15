// The user-defaults store: round trip through its file, hostile values, languages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sys/platform.h"
#include "platform_test_util.h"

namespace {

// Checks the user-defaults store through the file behind it: what is written, what survives a
// reload and what is refused or skipped. The store is shared by the process, and
// platDefaultsUseFile picks its file, so the fixture points it at a new temporary file for each
// test. Calling it again with the same path drops the values in memory and reads the file, which
// is how the tests tell saved values from held ones.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Defaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The "sub" folder does not exist yet, so the first write has to create it.
        file_ = dir_.path() + "/sub/qx3ol.defaults";
        platDefaultsUseFile(file_);
    }
    // Runs before dir_ is destroyed, so the store has left the file by the time its folder is
    // removed.
    void TearDown() override { platDefaultsUseFile(""); }
    TempDir dir_;
    std::string file_;
};

} // namespace

TEST_F(Defaults, ValuesSurviveAReloadFromTheFile)
{
    // Holds what could break a file of key=value lines: the separator, a backslash, line ends,
    // control characters and bytes beyond ASCII. One key below contains "=" as well.
    const std::string hostile = std::string("a=b\\c\nline two\r\t\x7f\xc3\xa9 end");
    EXPECT_TRUE(platDefaultsSetString("cmdline-opts", "-window 1 -width 1024"));
    EXPECT_TRUE(platDefaultsSetString("QX3OL_UserName", hostile.c_str()));
    EXPECT_TRUE(platDefaultsSetBool("QX3OL_RememberUserPassword", true));
    EXPECT_TRUE(platDefaultsSetInt("joystick.0.axis=x", -42));
    EXPECT_TRUE(platDefaultsSetString("calib.empty", ""));

    platDefaultsUseFile(file_);  // drop what is held and read the file again
    std::string v;
    ASSERT_TRUE(platDefaultsGetString("cmdline-opts", v));
    EXPECT_EQ(v, "-window 1 -width 1024");
    ASSERT_TRUE(platDefaultsGetString("QX3OL_UserName", v));
    EXPECT_EQ(v, hostile);
    EXPECT_TRUE(platDefaultsGetBool("QX3OL_RememberUserPassword", false));
    EXPECT_EQ(platDefaultsGetInt("joystick.0.axis=x", 0), -42);
    // An empty value is still a stored one: the lookup succeeds, unlike that of a missing key.
    ASSERT_TRUE(platDefaultsGetString("calib.empty", v));
    EXPECT_EQ(v, "");

    EXPECT_TRUE(platDefaultsRemove("cmdline-opts"));
    // The reload shows that the removal reached the file and not just memory.
    platDefaultsUseFile(file_);
    EXPECT_FALSE(platDefaultsHasKey("cmdline-opts"));
    EXPECT_TRUE(platDefaultsHasKey("QX3OL_UserName"));
}

TEST_F(Defaults, WritesLeaveNoTemporaryFilesBehind)
{
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(platDefaultsSetInt("count", i));
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir_.path() + "/sub")) {
        (void)e;
        ++files;
    }
    // Five writes leave one entry, the defaults file itself, with just the last value in it.
    EXPECT_EQ(files, 1);
    EXPECT_EQ(readFile(file_), "count=4\n");
}

TEST_F(Defaults, TypedReadersFallBackOnMissingOrUnparsableValues)
{
    struct Case {
        const char* stored;
        int asInt;
        int asBool;  // -1: the fallback
    } cases[] = {
        {"17", 17, -1},       {"0x10", 16, -1},  {"1", 1, 1},          {"0", 0, 0},
        {"TRUE", 99, 1},      {"no", 99, 0},     {"12abc", 99, -1},    {"", 99, -1},
        {"99999999999", 99, -1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(platDefaultsSetString("k", c.stored));
        EXPECT_EQ(platDefaultsGetInt("k", 99), c.asInt) << c.stored;
        if (c.asBool < 0) {
            // Asked with both fallbacks: an answer that follows each of them cannot come from the
            // stored text.
            EXPECT_TRUE(platDefaultsGetBool("k", true)) << c.stored;
            EXPECT_FALSE(platDefaultsGetBool("k", false)) << c.stored;
        } else {
            // The fallback is the opposite of the expected answer, so returning it would fail the
            // check.
            EXPECT_EQ(platDefaultsGetBool("k", !c.asBool), bool(c.asBool)) << c.stored;
        }
    }
    EXPECT_EQ(platDefaultsGetInt("missing", 5), 5);
    EXPECT_TRUE(platDefaultsGetBool("missing", true));
}

TEST_F(Defaults, OverlongOrEmptyKeysAndValuesAreRefused)
{
    // One past each limit: 255 characters for a key and 65535 for a value are accepted further
    // down.
    std::string longKey(256, 'k');
    std::string longValue(65536, 'v');
    EXPECT_FALSE(platDefaultsSetString(longKey.c_str(), "x"));
    EXPECT_FALSE(platDefaultsSetString("", "x"));
    EXPECT_FALSE(platDefaultsSetString(nullptr, "x"));
    EXPECT_FALSE(platDefaultsSetString("k", nullptr));
    EXPECT_FALSE(platDefaultsSetString("k", longValue.c_str()));
    EXPECT_TRUE(platDefaultsSetString(std::string(255, 'k').c_str(), std::string(65535, 'v').c_str()));
    // The refused writes left nothing under "k"; the key that was accepted is 255 characters long.
    EXPECT_FALSE(platDefaultsHasKey("k"));
}

TEST_F(Defaults, MalformedLinesOfAHandEditedFileAreSkipped)
{
    std::filesystem::create_directories(dir_.path() + "/sub");
    // An escape needs two hex digits and may not give a zero byte, so "\x", "\x4" and "\x00" each
    // lose their line. "\x3D" is "=", which makes the last value "ok=yes".
    std::ofstream(file_, std::ios::binary) << "good=1\nno separator\n=empty key\nbad=\\x\nnul=\\x00\n"
                                           << "trailing=\\x4\nalso=ok\\x3Dyes";
    // The fixture chose this path before the file existed, so it has to be read again.
    platDefaultsUseFile(file_);
    std::string v;
    EXPECT_TRUE(platDefaultsGetString("good", v));
    EXPECT_EQ(v, "1");
    EXPECT_TRUE(platDefaultsGetString("also", v));
    EXPECT_EQ(v, "ok=yes");
    for (const char* k : {"no separator", "", "bad", "nul", "trailing"})
        EXPECT_FALSE(platDefaultsHasKey(k)) << k;
}

TEST_F(Defaults, AppleLanguagesComesFromTheLocaleEnvironment)
{
    struct Case {
        const char* language;
        const char* lang;
        const char* expected;
    } cases[] = {
        {"de:en", "fr_FR.UTF-8", "de:en"},
        {nullptr, "fr_FR.UTF-8", "fr"},
        {"", "es_ES@euro", "es"},
        {"it_IT:C", nullptr, "it"},
        {nullptr, "C", "en"},
        {nullptr, nullptr, "en"},
    };
    // Cleared so that the locale of whoever runs the tests cannot decide the answer.
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv messages("LC_MESSAGES", nullptr);
    for (const Case& c : cases) {
        ScopedEnv language("LANGUAGE", c.language);
        ScopedEnv lang("LANG", c.lang);
        std::string v;
        ASSERT_TRUE(platDefaultsGetString("AppleLanguages", v));
        EXPECT_EQ(v, c.expected);
    }
    // The value is worked out from the environment, so storing one is refused.
    EXPECT_FALSE(platDefaultsSetString("AppleLanguages", "xx"));
}
