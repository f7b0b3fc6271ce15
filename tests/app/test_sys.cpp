// System services: fatal stop, threads and mutexes, clocks, folders, text helpers, devices.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/core/sys.h"
#include "platform/display/display.h"

TEST(SysExitProgramDeathTest, PrintsTheReportAndExitsWithFailure)
{
    // The call ends its process, so the death test runs it in a child. It can match only standard
    // error, while the report goes to standard output; the next test compares the text.
    EXPECT_EXIT(sysExitProgram("src/ob/obmain", 812, "No more storage available for objects"),
                ::testing::ExitedWithCode(1), "");
    // A null message must still lead to the same exit code.
    EXPECT_EXIT(sysExitProgram("src/ogl/tex", 12, nullptr), ::testing::ExitedWithCode(1), "");
}

TEST(SysExitProgram, ReportTextIsExact)
{
    // The report goes to standard output: capture it in a child and compare.
    testing::internal::CaptureStdout();
    // The capture has to start before the fork: the child inherits the redirected output, so its
    // report lands where the parent can read it.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
        sysExitProgram("src/memmac/mem", 45, "Out of Memory!");
    int status = 0;
    // Reading the capture before the child has ended could miss the report.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::string out = testing::internal::GetCapturedStdout();
    // The exit status means something only if the child ended by a normal exit and not by a
    // signal.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(out, "Exited Program: file: src/memmac/mem, line: 45, App Version: 1, 29, 3, 255\n"
                   "Message string: Out of Memory!\n");
}

namespace {
// State shared by the threads of the test below. The value may change only while the lock is held;
// the test, not this struct, creates and destroys the lock.
struct Counter {
    pthread_mutex_t* lock;
    long value;
};

void* addMany(void* arg)
{
    auto* c = static_cast<Counter*>(arg);
    for (int i = 0; i < 20000; ++i) {
        sysMutexLock(c->lock);
        // The increment is a read, an add and a write. Without the lock two threads could read the
        // same value, and one of the additions would be lost.
        ++c->value;
        sysMutexUnlock(c->lock);
    }
    return nullptr;
}
} // namespace

TEST(SysThreads, MutexGuardsACounterAcrossThreads)
{
    Counter c{sysMutexCreate(), 0};
    ASSERT_NE(c.lock, nullptr);
    pthread_t threads[4];
    for (pthread_t& t : threads) {
        // All four threads get the same counter, which lives on this test's stack, so they must be
        // joined before the test returns.
        t = sysThreadCreate(addMany, &c);
        ASSERT_NE(t, pthread_t(0));
    }
    for (pthread_t t : threads)
        pthread_join(t, nullptr);
    // 4 threads * 20000 rounds = 80000. After the joins nobody else writes, so the value is read
    // without the lock.
    EXPECT_EQ(c.value, 80000);
    EXPECT_EQ(sysMutexDestroy(c.lock), 0);
}

TEST(SysThreads, TryLockReportsBusyAndNullHandlesAreHarmless)
{
    pthread_mutex_t* m = sysMutexCreate();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(sysMutexTryLock(m), 0);
    // The same thread already holds the mutex: the try gives EBUSY at once, so the mutex is not
    // recursive.
    EXPECT_EQ(sysMutexTryLock(m), EBUSY);
    // A POSIX mutex must be unlocked before it is destroyed.
    EXPECT_EQ(sysMutexUnlock(m), 0);
    EXPECT_EQ(sysMutexDestroy(m), 0);
    // Null handles are answered differently: destroying one counts as success, locking one gives
    // EINVAL, and a thread without a function gives the zero handle.
    EXPECT_EQ(sysMutexDestroy(nullptr), 0);
    EXPECT_EQ(sysMutexLock(nullptr), EINVAL);
    EXPECT_EQ(sysThreadCreate(nullptr, nullptr), pthread_t(0));
}

TEST(SysClock, MillisecondsAreUnsignedAcrossTheWrap)
{
    // Unsigned subtraction wraps: from 0xFFFFFF00 it is 0x100 steps to zero and 0x10 more, so
    // 0x110 or 272 ms. Callers must compare differences, not the raw times.
    uint32_t before = 0xFFFFFF00u, after = 0x00000010u;
    EXPECT_EQ(after - before, 0x110u);
    uint32_t a = sysGetMilliseconds(), b = sysGetMilliseconds();
    EXPECT_LT(b - a, 1000u);
    // The top bit stays clear, so the value is not negative when held in a signed 32-bit integer.
    EXPECT_EQ(sysGetMicroseconds() & 0x80000000u, 0u);
}

TEST(SysFolders, PrefsFolderIsMadeOnceAndKept)
{
    const char* first = sysPrefsFolder();
    ASSERT_NE(first[0], '\0');
    std::string path = first;
    EXPECT_EQ(path.back(), '/');
    // "/qx3ol/" is seven characters long, so this compares the end of the path.
    EXPECT_EQ(path.substr(path.size() - 7), "/qx3ol/");
    struct stat st{};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(sysPrefsFolder(), first);  // the same buffer
    EXPECT_STREQ(sysPathSeparator(), "/");
}

TEST(SysFolders, ChdirToBundleEntersTheDataFolder)
{
    // The working folder and the environment belong to the whole process, so both are saved here
    // and put back for later tests.
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    char pattern[] = "/tmp/qx3-bundle-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // The value is copied because setenv may invalidate the pointer from getenv. A variable that
    // was unset or empty is left unset at the end.
    std::string saved = getenv("QX3_DATA_DIR") ? getenv("QX3_DATA_DIR") : "";
    setenv("QX3_DATA_DIR", pattern, 1);
    EXPECT_EQ(sysChdirToBundle(), 1);
    char now[4096];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_STREQ(now, pattern);
    setenv("QX3_DATA_DIR", (std::string(pattern) + "/missing").c_str(), 1);
    EXPECT_EQ(sysChdirToBundle(), 0);
    // Leaves the temporary folder before it is removed.
    ASSERT_EQ(chdir(old), 0);
    rmdir(pattern);
    if (saved.empty())
        unsetenv("QX3_DATA_DIR");
    else
        setenv("QX3_DATA_DIR", saved.c_str(), 1);
}

TEST(SysText, WideCompareIgnoresCaseUpToN)
{
    // A count of 0 makes any two texts equal, and a count of 99 stops at the terminator. "ab" and
    // "abc" differ at 3, where the terminator meets 'c'. The accented capital does not match its
    // small letter. With a 32-bit wchar_t the emoji is one character, so a count of 2 also covers
    // the x.
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int n;
        int expected;
    } cases[] = {
        {L"Abc", L"aBC", 3, 0}, {L"Abc", L"xyz", 0, 0}, {L"ab", L"ac", 1, 0},  {L"ab", L"ac", 2, 1},
        {L"ab", L"ab", 99, 0},  {L"ab", L"abc", 3, 1},  {L"\u00C9t\u00E9", L"\u00E9T\u00E9", 3, 1},
        {L"\U0001F600x", L"\U0001F600X", 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strWideCompareNoCaseN(c.a, c.b, c.n), c.expected) << c.n;
}

TEST(SysText, DurationsInWords)
{
    // Exact minutes and hours are written in words, other times as 01m01 or 01h01m01. From one day
    // on, minutes and seconds are dropped: 90061 is 86400 + 3600 + 61, so "1 day 1 hour". The
    // largest value is 49710 days and about 6 hours, and those hours are not shown.
    struct Case {
        unsigned seconds;
        const char* text;
    } cases[] = {
        {0, "moments"},         {1, "1 second"},       {59, "59 seconds"},      {60, "1 minute"},
        {61, "01m01"},          {120, "2 minutes"},    {3600, "1 hour"},        {3661, "01h01m01"},
        {7200, "2 hours"},      {86399, "23h59m59"},   {86400, "1 day"},        {90000, "1 day 1 hour"},
        {90061, "1 day 1 hour"}, {169200, "1 day 23 hours"}, {172800, "2 days"}, {4294967295u, "49710 days"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(timeFormatDuration(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(sysLaunchUrl("http://127.0.0.1/"), 1);
}

namespace {
// Stands in for the real displays. It returns the same modes for any index and always reports
// success, so a refused index has to come from the code under test.
class FakeDisplays : public DisplayProvider {
public:
    int count = 2;
    std::vector<DisplayModeInfo> modes;
    int displayCount() override { return count; }
    uint32_t openGLDisplayMask(int i) override { return 1u << i; }
    bool displayModes(int i, std::vector<DisplayModeInfo>& out) override
    {
        out = modes;
        return true;
    }
};

// The provider points at a member of the fixture, so TearDown must take it back before the fixture
// is destroyed.
class Devices : public ::testing::Test {
protected:
    void SetUp() override { displaySetProvider(&fake_); }
    void TearDown() override { displaySetProvider(nullptr); }
    FakeDisplays fake_;
};
} // namespace

TEST_F(Devices, DisplaysAreNamedAndCarryTheirMask)
{
    std::vector<PIDeviceInfo> list;
    ASSERT_TRUE(sysListDisplays(list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].deviceName, "Monitor 0");
    // The id is the display mask as decimal text: 1 << 0 is 1 and 1 << 1 is 2.
    EXPECT_EQ(list[0].deviceId, "1");
    EXPECT_EQ(list[1].deviceName, "Monitor 1");
    EXPECT_EQ(list[1].deviceId, "2");
    // A negative count is reported as a failure and adds nothing to the list.
    fake_.count = -1;
    list.clear();
    EXPECT_FALSE(sysListDisplays(list));
    EXPECT_TRUE(list.empty());
}

TEST_F(Devices, ModesAreFilteredAndDepthsReportedAs16Or32)
{
    // Depths 24 and 8 are both listed as 32, and 16 stays 16. The fourth row differs from the
    // third only in its last flag and gives no second entry; the row with the middle flag set and
    // the one with the first flag clear are left out too.
    fake_.modes = {
        {1024, 768, 24, 60, true, false, false}, {800, 600, 8, 75, true, false, false},
        {640, 480, 16, 60, true, false, false},  {640, 480, 16, 60, true, false, true},
        {720, 480, 32, 30, true, true, false},   {1600, 1200, 32, 60, false, false, false},
    };
    std::vector<std::string> list;
    ASSERT_TRUE(sysListDisplayModes(list, 1));
    EXPECT_EQ(list, (std::vector<std::string>{"1024x768x32x60", "800x600x32x75", "640x480x16x60"}));
}

TEST_F(Devices, BadDisplayIndexGivesFalseAndNoModes)
{
    // A usable mode is present, so the two failures below come from the index alone: with two
    // displays only 0 and 1 are valid.
    fake_.modes = {{1024, 768, 32, 60, true, false, false}};
    std::vector<std::string> list;
    EXPECT_FALSE(sysListDisplayModes(list, 2));
    EXPECT_FALSE(sysListDisplayModes(list, -1));
    // A valid index without any modes fails as well.
    fake_.modes.clear();
    EXPECT_FALSE(sysListDisplayModes(list, 0));
    EXPECT_TRUE(list.empty());
    std::vector<PIDeviceInfo> sound;
    EXPECT_FALSE(sysListSoundDevices(sound));
    EXPECT_TRUE(sound.empty());
}

TEST(SettingSupport, FollowsTheExtensionFlags)
{
    // The flags are plain globals of GLEW, so the test can set them without an OpenGL context.
    __GLEW_ARB_fragment_program = GL_FALSE;
    __GLEW_ARB_vertex_program = GL_FALSE;
    __GLEW_ARB_texture_cube_map = GL_FALSE;
    for (int i : {44, 45, 46, 47, 48, 52})
        EXPECT_FALSE(cfgIsSettingSupported(i)) << i;
    // Settings that depend on no extension count as supported, and so do numbers far out of range
    // such as -1 and 1000.
    for (int i : {0, 43, 49, 53, 64, -1, 1000})
        EXPECT_TRUE(cfgIsSettingSupported(i)) << i;

    // Vertex programs alone are enough for 46 but not for 44.
    __GLEW_ARB_vertex_program = GL_TRUE;
    EXPECT_TRUE(cfgIsSettingSupported(46));
    EXPECT_FALSE(cfgIsSettingSupported(44));
    __GLEW_ARB_fragment_program = GL_TRUE;
    for (int i : {44, 45, 46, 47})
        EXPECT_TRUE(cfgIsSettingSupported(i)) << i;
    EXPECT_FALSE(cfgIsSettingSupported(48));
    __GLEW_ARB_texture_cube_map = GL_TRUE;
    EXPECT_TRUE(cfgIsSettingSupported(48));
    // All three flags are set by now, so 52 depends on something else.
    EXPECT_FALSE(cfgIsSettingSupported(52));
    // Clears the flags again, since they outlive this test.
    __GLEW_ARB_fragment_program = __GLEW_ARB_vertex_program = __GLEW_ARB_texture_cube_map = GL_FALSE;
}
