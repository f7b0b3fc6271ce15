// The command line: building the option line and parsing it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/options.h"
#include "platform/sys/platform.h"

namespace {

// Resets every option variable to its start value.
void resetOptions()
{
    // The table has no count: a row with a null name ends it.
    for (const SysOption* row = sysOptionTable; row->name; ++row) {
        // The type decides how many bytes may be written through the untyped pointer. Whatever is
        // neither string nor double is cleared as an int, so a new type of another size needs its
        // own branch.
        if (row->type == SYSOPT_STRING)
            std::memset(row->var, 0, row->capacity);
        else if (row->type == SYSOPT_DOUBLE)
            *static_cast<double*>(row->var) = 0.0;
        else
            *static_cast<int*>(row->var) = 0;
    }
}

// The option variables and the choice of defaults file are shared by the whole process. The
// fixture therefore gives each test an empty folder with its own defaults file and clears the
// variables before and after, so neither a stored option line nor an earlier test can change a
// result.
class Options : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/qx3-options-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        platDefaultsUseFile(dir_ + "/defaults");
        resetOptions();
    }
    void TearDown() override
    {
        platDefaultsUseFile("");
        std::filesystem::remove_all(dir_);
        resetOptions();
    }
    // Builds the line from these arguments (after the program name) and parses it.
    void run(std::vector<std::string> args)
    {
        // The entries point into program and args, so neither may change before sysInitArgs has
        // returned. The program name takes slot 0, which does not become part of the option line.
        std::vector<char*> argv;
        std::string program = "qx3ol";
        argv.push_back(program.data());
        for (std::string& a : args)
            argv.push_back(a.data());
        sysInitArgs(int(argv.size()), argv.data());
    }
    std::string dir_;
};

} // namespace

TEST_F(Options, TableHasTheTwentyEightOptionsInOrder)
{
    const char* names[] = {"help", "width", "height", "bpp", "alpha", "hdw", "stencil", "window", "staccato",
                           "ticket", "bypass", "serverip", "serverport", "serverotp", "apid", "serverprotocol",
                           "log", "side", "data", "nowor", "noinf", "build", "logcomm", "logfps", "logweap",
                           "screen", "nospawn", "console"};
    int i = 0;
    for (const SysOption* row = sysOptionTable; row->name; ++row, ++i) {
        // Stops the test before a 29th row could read past the end of names.
        ASSERT_LT(i, 28);
        EXPECT_STREQ(row->name, names[i]);
    }
    // Catches a table that is too short, which the loop alone would accept.
    EXPECT_EQ(i, 28);
}

TEST_F(Options, WidthHeightWindowInEverySpelling)
{
    // The value may follow after a blank, '=' or ':', names ignore case, and '/' works like '-'.
    // Numbers follow the C prefixes: 0x400 is 4 * 256 = 1024, and octal 01400 is 512 + 4 * 64 =
    // 768.
    const std::vector<std::vector<std::string>> spellings = {
        {"-width", "1024", "-height", "768", "-window", "true"},
        {"-width=1024", "-height=768", "-window=1"},
        {"-width:1024", "-height:768", "-window:true"},
        {"-WIDTH", "1024", "-Height", "768", "-WINDOW", "TRUE"},
        {"/width", "1024", "/height", "768", "/window", "1"},
        {"-width", "0x400", "-height", "01400", "-window", "1"},
    };
    for (const auto& args : spellings) {
        // Without this, the values of the spelling before would satisfy the checks even if the
        // present one were not parsed at all.
        resetOptions();
        run(args);
        EXPECT_EQ(optWidth, 1024) << sysGetCommandLine();
        EXPECT_EQ(optHeight, 768) << sysGetCommandLine();
        EXPECT_EQ(optWindow, 1) << sysGetCommandLine();
    }
}

TEST_F(Options, LineIsBuiltFromTheStoredDefaultThenTheArguments)
{
    ASSERT_TRUE(platDefaultsSetString("cmdline-opts", "-window 1 -width 800"));
    run({"-width", "1280"});
    // The line starts with a blank and each piece is followed by one. The stored width stays in
    // the line and is overridden only when the line is parsed.
    EXPECT_STREQ(sysGetCommandLine(), " -window 1 -width 800 -width 1280 ");
    EXPECT_EQ(optWindow, 1);
    EXPECT_EQ(optWidth, 1280);  // the arguments come later and win

    resetOptions();
    // The stored default has to go as well as the variables, or the next run would set the window
    // option again.
    ASSERT_TRUE(platDefaultsRemove("cmdline-opts"));
    run({});
    EXPECT_STREQ(sysGetCommandLine(), " ");
    EXPECT_EQ(optWindow, 0);
}

TEST_F(Options, BoolValuesOtherThanTrueFalseOneZeroLeaveTheVariable)
{
    // 7 is a start value that no accepted word produces, so a 7 afterwards shows that the parser
    // did not write. "2" keeps it too: the value is not read as a general number.
    struct Case {
        const char* value;
        int expected;
    } cases[] = {{"yes", 7}, {"false", 0}, {"0", 0}, {"true", 1}, {"1", 1}, {"TRUE", 1}, {"2", 7}, {"", 7}};
    for (const Case& c : cases) {
        optWindow = 7;
        run({"-window", c.value});
        EXPECT_EQ(optWindow, c.expected) << c.value;
    }
}

TEST_F(Options, StringValuesArriveLowerCasedAndQuotesKeepBlanks)
{
    // The inner quotes hold the blank of "My Tickets" inside one value and are not stored with it.
    // The backslashes stay, and only the letters change to lower case.
    run({"-serverip", "127.0.0.1", "-serverport", "27017", "-serverotp", "123456", "-ticket",
         "\"C:\\My Tickets\\T1.TXT\"", "-screen", "2"});
    EXPECT_STREQ(optServerIp, "127.0.0.1");
    EXPECT_STREQ(optServerPort, "27017");
    EXPECT_STREQ(optServerOtp, "123456");
    EXPECT_STREQ(optTicket, "c:\\my tickets\\t1.txt");
    EXPECT_STREQ(optScreen, "2");
}

TEST_F(Options, SlashLinesCutPathsAndFlagsTakeNoValue)
{
    // In a line that begins with '/', each further '/' starts a new option, even in the middle of
    // an argument.
    run({"/data", "1", "/nowor", "/ticket", "tickets/t1.txt", "/build"});
    EXPECT_EQ(optData, 1);
    EXPECT_EQ(optNowor, 1);
    EXPECT_STREQ(optTicket, "tickets");  // the '/' of the path ends the value
    EXPECT_EQ(optBuild, 1);              // "t1.txt" became an unknown option, then build
}

TEST_F(Options, DashLinesCannotCarryNegativeNumbers)
{
    run({"-side", "-3", "-width", "640"});
    EXPECT_EQ(optSide, 0);  // "-side " then "3 ": side got an empty value (0)
    // The stray "3" does not stop the parser, which picks up again at the next dash.
    EXPECT_EQ(optWidth, 640);
}

TEST_F(Options, UnknownOptionsAndBadNumbersAreSilent)
{
    // Neither the unknown name nor the bad number ends the parsing: the height and the flag behind
    // them still arrive.
    run({"-bogus", "1", "-width", "abc", "-height", "768", "-nowor"});
    EXPECT_EQ(optWidth, 0);
    EXPECT_EQ(optHeight, 768);
    EXPECT_EQ(optNowor, 1);
}

TEST_F(Options, LineNotStartingWithAnOptionIsIgnored)
{
    // The line has to begin with an option, so the valid width behind "hello" is not read either.
    run({"hello", "-width", "1024"});
    EXPECT_EQ(optWidth, 0);
    // A quoted first word is skipped together with the blank inside it, so the parser reaches the
    // width.
    sysSetCommandLine("\"/Applications/Game App\" -width 320");
    sysParseCommandLine();
    EXPECT_EQ(optWidth, 320);
    // The quote never closes, so nothing behind it is read. The width keeps the 320 of the step
    // before, where 640 would show that parsing went on.
    sysSetCommandLine("\"unterminated -width 640");
    sysParseCommandLine();
    EXPECT_EQ(optWidth, 320);
    sysSetCommandLine("noblank");
    EXPECT_EQ(sysParseCommandLine(), 1);
}

TEST_F(Options, TheLaterOfTwoValuesWins)
{
    // Options are applied from left to right, which is also what lets an argument override the
    // stored default.
    run({"-bpp", "16", "-bpp", "32"});
    EXPECT_EQ(optBpp, 32);
}

TEST_F(Options, OverlongArgumentsAndValuesAreCutWithoutOverflow)
{
    // The 63 characters and their terminator take 64 bytes.
    std::string longIp(300, '9');
    run({"-serverip", longIp});
    EXPECT_EQ(std::strlen(optServerIp), 63u);  // cut to the variable's capacity
    EXPECT_EQ(std::string(optServerIp), std::string(63, '9'));

    std::string longTicket = "\"" + std::string(400, 't') + "\"";
    resetOptions();
    run({"-ticket", longTicket});
    EXPECT_EQ(std::strlen(optTicket), size_t(SYS_OPTION_TOKEN_MAX));  // values stop at 255

    std::string huge(2000, 'x');
    resetOptions();
    run({"-width", "1024", huge, "-height", "768"});
    EXPECT_LT(std::strlen(sysGetCommandLine()), size_t(SYS_OPTION_LINE_SIZE));
    EXPECT_EQ(optWidth, 1024);
    EXPECT_EQ(optHeight, 768);  // the oversized argument alone was dropped

    // Each "-nowor " is 7 characters, so 80 of them make 560. With the leading blank, "-width"
    // starts at index 561, well behind the last character read.
    std::string many;
    for (int i = 0; i < 80; ++i)
        many += "-nowor ";
    resetOptions();
    sysSetCommandLine((" " + many + "-width 1").c_str());
    sysParseCommandLine();
    EXPECT_EQ(optWidth, 0);  // beyond the 511 characters the parser reads
}

TEST_F(Options, ArgumentsAreKeptForLaterCallers)
{
    // The strings and the array are static because sysInitArgs keeps the caller's pointer, as the
    // last check shows by comparing addresses, so they must outlive this test.
    static char program[] = "qx3ol";
    static char first[] = "-closeinstaller";
    static char* args[] = {program, first, nullptr};
    sysInitArgs(2, args);
    int argc = 0;
    char** argv = nullptr;
    sysGetArgs(&argc, &argv);
    EXPECT_EQ(argc, 2);
    EXPECT_EQ(argv, args);
}
