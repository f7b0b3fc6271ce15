// Case-insensitive resolution of data-relative names.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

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
