// Case-insensitive resolution of data-relative names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "platform/sys/platform.h"
#include "platform_test_util.h"

namespace {

class Resolve : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_.write("Data/Terrain/x.sdm");
        dir_.write("Data/Terrain/Sub Folder/Deep.TXT");
        dir_.write("Data/BACK.pcx");
        dir_.write("Data/ui/game.js");
        base_ = dir_.path() + "/";
    }
    TempDir dir_;
    std::string base_;
};

} // namespace

TEST_F(Resolve, MixedCaseAndBackslashesFindTheRealFile)
{
    struct Case {
        const char* name;
        const char* expected;  // relative to the temporary folder
    } cases[] = {
        {"Data\\Terrain\\x.sdm", "Data/Terrain/x.sdm"},
        {"DATA\\TERRAIN\\X.SDM", "Data/Terrain/x.sdm"},
        {"data/terrain/", "Data/Terrain"},
        {"Data\\back.PCX", "Data/BACK.pcx"},
        {".\\Data\\.\\UI\\Game.JS", "Data/ui/game.js"},
        {"data\\\\terrain\\sub folder\\deep.txt", "Data/Terrain/Sub Folder/Deep.TXT"},
    };
    for (const Case& c : cases) {
        std::string out;
        ASSERT_TRUE(platResolvePath((base_ + c.name).c_str(), out)) << c.name;
        EXPECT_EQ(std::filesystem::canonical(out), std::filesystem::canonical(base_ + c.expected)) << c.name;
    }
}

TEST_F(Resolve, RelativeNamesStartFromTheWorkingFolder)
{
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    std::string out;
    bool found = platResolvePath(".\\DATA\\Terrain\\X.sdm", out);
    ASSERT_EQ(chdir(old), 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(out, "Data/Terrain/x.sdm");
}

TEST_F(Resolve, MissingOrHostileNamesAreRefusedAndLeaveTheOutputAlone)
{
    std::string tooLong = base_ + std::string(5000, 'a');
    std::string longComponent = base_ + "Data/" + std::string(300, 'b');
    const char* bad[] = {"", "Data\\nothing.txt", "Data\\back.pcx\\inside", "Nope\\x.sdm"};
    std::string out = "untouched";
    EXPECT_FALSE(platResolvePath(nullptr, out));
    EXPECT_FALSE(platResolvePath(tooLong.c_str(), out));
    EXPECT_FALSE(platResolvePath(longComponent.c_str(), out));
    for (const char* name : bad) {
        std::string full = *name ? base_ + name : std::string();
        EXPECT_FALSE(platResolvePath(full.c_str(), out)) << name;
    }
    EXPECT_EQ(out, "untouched");
}

TEST_F(Resolve, ANewFileKeepsItsNameInTheResolvedFolder)
{
    std::string out;
    ASSERT_TRUE(platResolvePath((base_ + "DATA\\terrain\\New.Cfg").c_str(), out, false));
    EXPECT_EQ(out, base_ + "Data/Terrain/New.Cfg");
    // Only the last component may be missing.
    EXPECT_FALSE(platResolvePath((base_ + "DATA\\missing\\New.Cfg").c_str(), out, false));
}

TEST_F(Resolve, FilesAddedOrRemovedLaterAreSeenDespiteTheCache)
{
    std::string out;
    ASSERT_TRUE(platResolvePath((base_ + "data\\terrain\\X.SDM").c_str(), out));
    EXPECT_FALSE(platResolvePath((base_ + "data\\terrain\\LATE.SDM").c_str(), out));
    dir_.write("Data/Terrain/late.sdm");
    ASSERT_TRUE(platResolvePath((base_ + "data\\terrain\\LATE.SDM").c_str(), out));
    EXPECT_EQ(out, base_ + "Data/Terrain/late.sdm");
    std::filesystem::remove(base_ + "Data/Terrain/late.sdm");
    EXPECT_FALSE(platResolvePath((base_ + "data\\terrain\\LATE.SDM").c_str(), out));
}

// The listings answer misses as well as hits, whether a folder's time lies long before the question
// (a settled listing) or just now: a name made after its folder was listed, in any case, is found;
// one renamed or removed is not. With `aged`, each change is followed by setting the folder's time
// back to a time of its own an hour ago, as a folder not touched for a while has.
TEST_F(Resolve, ListingsFollowNamesMadeRenamedAndRemovedAfterThem)
{
    const std::string folder = base_ + "Data/Sounds";
    for (bool aged : {false, true}) {
        SCOPED_TRACE(aged ? "folder time an hour back" : "folder time now");
        std::filesystem::create_directories(folder);
        int step = 0;
        const auto changed = [&] {
            if (!aged)
                return;
            const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600 + ++step, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
        };
        // Every name asked is misspelt or missing, so the resolver told so must agree.
        const auto resolved = [&](const char* name) {
            const std::string full = base_ + "data\\SOUNDS\\" + name;
            std::string out, told;
            const bool found = platResolvePath(full.c_str(), out);
            if (platResolveMissing(full.c_str(), told) != found || told != out)
                return std::string("disagree");
            return found ? out.substr(base_.size()) : "-";
        };
        changed();
        EXPECT_EQ(resolved("step.wav"), "-");
        EXPECT_EQ(resolved("step.wav"), "-") << "asked again";
        dir_.write("Data/Sounds/Step.WAV");
        changed();
        EXPECT_EQ(resolved("step.wav"), "Data/Sounds/Step.WAV");
        ASSERT_EQ(std::rename((folder + "/Step.WAV").c_str(), (folder + "/other.wav").c_str()), 0);
        changed();
        EXPECT_EQ(resolved("STEP.wav"), "-");
        EXPECT_EQ(resolved("Other.WAV"), "Data/Sounds/other.wav");
        std::filesystem::remove(folder + "/other.wav");
        changed();
        EXPECT_EQ(resolved("Other.WAV"), "-");
        // The folder itself replaced by one that holds the name.
        std::filesystem::remove_all(folder);
        dir_.write("Data/Sounds/STEP.wav");
        changed();
        EXPECT_EQ(resolved("step.WAV"), "Data/Sounds/STEP.wav");
        std::filesystem::remove_all(folder);
    }
}
