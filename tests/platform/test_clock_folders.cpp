// The monotonic clock and the user folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "platform/sys/platform.h"
#include "platform_test_util.h"

// Checks that the microsecond clock does not run backwards and that the user folders follow their
// environment variables, with a fallback when a variable is unset. ScopedEnv sets the variables
// for the length of a test, and a later one on the same name covers the earlier until both unwind.
// Where a folder is really created, a TempDir holds it.
TEST(PlatClock, NeverGoesBack)
{
    uint64_t last = platMicroseconds();
    for (int i = 0; i < 1000; ++i) {
        uint64_t now = platMicroseconds();
        EXPECT_GE(now, last);
        last = now;
    }
}

TEST(PlatFolders, ConfigFolderFollowsXdgAndElseHome)
{
    // The slash at the end is there to be dropped: the folder comes back without it.
    ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/xdg-test-config/");
    EXPECT_EQ(platConfigFolder(), "/tmp/xdg-test-config");
    ScopedEnv unset("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(platConfigFolder(), "/home/someone/.config");
    // A relative XDG value is not a valid base folder and is ignored.
    ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(platConfigFolder(), "/home/someone/.config");
}

TEST(PlatFolders, PrefsFolderIsMadeWithItsParents)
{
    TempDir dir;
    // Neither "deep" nor "config" exists yet, so the call has to make three levels.
    std::string config = dir.path() + "/deep/config";
    ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
    std::string prefs = platPrefsFolder();
    // This folder ends in a slash, ready for a file name, unlike the other folders checked here.
    EXPECT_EQ(prefs, config + "/qx3ol/");
    struct stat st{};
    ASSERT_EQ(stat(prefs.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(platPrefsFolder(), prefs);  // an existing folder is fine
}

// The logs' folder: "qx3ol" in the XDG state folder, else in ~/.local/state, made when missing.
TEST(PlatFolders, StateFolderFollowsXdgAndElseHomeAndIsMade)
{
    TempDir dir;
    // Neither folder is created beforehand, so the fallback also has to make ".local" and "state".
    const std::string xdg = dir.path() + "/xdg-state", home = dir.path() + "/home";
    const struct {
        const char* xdgValue;
        std::string expected;
    } cases[] = {{xdg.c_str(), xdg + "/qx3ol"},
                 {nullptr, home + "/.local/state/qx3ol"},
                 {"relative/state", home + "/.local/state/qx3ol"}};
    ScopedEnv homeEnv("HOME", home.c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdgValue ? c.xdgValue : "(unset)");
        // Ends with each pass, so a case does not see the value of the one before.
        ScopedEnv state("XDG_STATE_HOME", c.xdgValue);
        EXPECT_EQ(platStateFolder(), c.expected);
        struct stat st{};
        ASSERT_EQ(stat(c.expected.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
    }
}

TEST(PlatFolders, DocumentsFolderFollowsXdgAndElseHome)
{
    ScopedEnv docs("XDG_DOCUMENTS_DIR", "/data/docs/");
    EXPECT_EQ(platDocumentsFolder(), "/data/docs");
    ScopedEnv unset("XDG_DOCUMENTS_DIR", nullptr);
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(platDocumentsFolder(), "/home/someone/Documents");
}

TEST(PlatFolders, DataFolderIsOverriddenOrBesideTheExecutable)
{
    ScopedEnv data("QX3_DATA_DIR", "/srv/game-data");
    EXPECT_EQ(platDataFolder(), "/srv/game-data");
    ScopedEnv unset("QX3_DATA_DIR", nullptr);
    std::string exeDir = platExecutableFolder();
    // An empty folder would turn the comparison below into one with "/AppData".
    ASSERT_FALSE(exeDir.empty());
    EXPECT_EQ(platDataFolder(), exeDir + "/AppData");
}
