// The update download: reply 7 starts it from a local FTP server; TLS is required, so a plain
// server gives a clear error; with the tests' switch the package arrives, is kept and not opened.
#include <cstring>
#include <filesystem>

#include "launcher_fixture.h"
#include "support/ftpserver.h"

using namespace launchertest;

namespace {

uint64_t gFakeNow = 0;
uint64_t fakeNow() { return gFakeNow; }

APP_LAUNCH replyWithData(const std::string& bytes)
{
    APP_LAUNCH r{};
    std::memcpy(r.data, bytes.data(), std::min<size_t>(bytes.size(), APP_LAUNCH::kDataCapacity));
    r.dataSize = int32_t(bytes.size());
    return r;
}

TEST(UpdateLocation, ReadsHostAndFileFromTheSecondText)
{
    struct Case {
        std::string data;
        int sizeDelta;  // added to the data's length for dataSize
        bool found;
        const char* server;
        const char* file;
    } cases[] = {
        {std::string("http://x\0updates.example\nskip\npkg/u.dmg", 39), 0, true, "updates.example", "pkg/u.dmg"},
        {std::string("\0  h.example \r\n\n line2\n\n  f.bin  \n", 34), 0, true, "h.example", "f.bin"},
        {std::string("http://only-a-page", 18), 1, false, "", ""},
        {std::string("\0host-only", 10), 0, true, "host-only", ""},
        // dataSize beyond the field is cut to 255; a negative one reads nothing.
        {std::string("\0h\nx\nf", 6), 1000, true, "h", "f"},
        {std::string("\0h\nx\nf", 6), -1000, false, "", ""},
    };
    for (const Case& c : cases) {
        APP_LAUNCH r = replyWithData(c.data);
        r.dataSize = int32_t(c.data.size()) + c.sizeDelta;
        std::string server, file;
        EXPECT_EQ(launcherUpdateLocation(r, server, file), c.found) << c.data;
        EXPECT_EQ(server, c.server);
        EXPECT_EQ(file, c.file);
    }
}

TEST(UpdateLocation, UnterminatedDataStaysInsideTheField)
{
    APP_LAUNCH r{};
    std::memset(r.data, 'a', sizeof r.data);
    r.dataSize = 255;
    std::string server, file;
    EXPECT_FALSE(launcherUpdateLocation(r, server, file));
    EXPECT_EQ(launcherReplyAddress(r).size(), 255u);
}

TEST(LauncherError, DescriptionsByDomainAndCode)
{
    const std::string root = "the server went away";
    const std::string host = "auth.example";
    std::string text;
    EXPECT_FALSE(HMError::make("HALLMERE", -1, nullptr, nullptr).localizedDescription(text));
    ASSERT_TRUE(HMError::make("HALLMERE", 2, nullptr, &host).localizedDescription(text));
    EXPECT_NE(text.find("auth.example"), std::string::npos) << text;
    ASSERT_TRUE(HMError::make("HALLMERE", 3, &root, &host).localizedDescription(text));
    EXPECT_NE(text.find(root), std::string::npos) << text;
    EXPECT_EQ(text.find(host), std::string::npos) << "an underlying error replaces the data";
    ASSERT_TRUE(HMError::make("HALLMERE", 42, nullptr, nullptr).localizedDescription(text));
    EXPECT_NE(text.find("42"), std::string::npos) << text;
    ASSERT_TRUE(HMError::make("HALLMERE-dorv", 20019, nullptr, nullptr).localizedDescription(text));
    EXPECT_NE(text.find("20019"), std::string::npos) << text;
    ASSERT_TRUE(HMError::make("ELSEWHERE", 5, nullptr, nullptr).localizedDescription(text));
    EXPECT_NE(text.find("ELSEWHERE"), std::string::npos) << text;
}

class UpdateTest : public LauncherTest {
protected:
    void SetUp() override
    {
        LauncherTest::SetUp();
        server_.currentVersion = 0x011E0000;  // newer than the launcher's: reply 7
        ftp_.files["pub/update-1.30.pkg"] = std::string(300000, 'u');
    }
    void TearDown() override
    {
        ftp_.stop();
        LauncherTest::TearDown();
    }
    // Logs in and gets reply 7, which starts the download from the test's FTP server (into
    // `folder` when one is given, else the test's folder).
    void startUpdate(bool allowPlain, const std::string& folder = std::string())
    {
        ASSERT_TRUE(ftp_.start());
        server_.updateHost = "127.0.0.1:" + std::to_string(ftp_.port());
        server_.updateFile = "pub/update-1.30.pkg";
        makeLauncher();
        if (!folder.empty())
            delegate_->downloadFolder = folder;
        delegate_->allowPlainDownloadForTests = allowPlain;
        delegate_->launchOnline();
        ASSERT_TRUE(pumpUntil([&] { return delegate_->state >= 9 || !alerts().empty(); }));
    }
    // Runs the started download (as the launcher's poll timer does) until it ends.
    void finishDownload()
    {
        for (int i = 0; i < 2000 && delegate_->state == 9 && alerts().empty(); ++i)
            delegate_->downloader->poll(10);
    }
    void runDownload(bool allowPlain)
    {
        startUpdate(allowPlain);
        finishDownload();
    }
    qx3test::FtpServer ftp_;
};

TEST_F(UpdateTest, PlainServerGivesAClearTlsError)
{
    runDownload(false);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_NE(alerts()[0].message.find("TLS"), std::string::npos) << alerts()[0].message;
    EXPECT_EQ(delegate_->error.code, 3);
    EXPECT_TRUE(delegate_->patchFilePath.empty());
    EXPECT_FALSE(std::filesystem::exists(dir_.file("update-1.30.pkg")));
    // The credentials were never sent in the clear.
    for (const std::string& command : ftp_.commands())
        EXPECT_NE(command.rfind("USER", 0), 0u) << command;
}

TEST_F(UpdateTest, PackageIsKeptAndNotOpened)
{
    const std::string path = dir_.file("update-1.30.pkg");
    ASSERT_TRUE(dir_.write("update-1.30.pkg", "an older file of that name"));
    runDownload(true);
    EXPECT_EQ(delegate_->state, 10);
    EXPECT_EQ(delegate_->patchFilePath, path);
    EXPECT_EQ(readFile(path), std::string(300000, 'u'));
    EXPECT_TRUE(opened().empty());
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_NE(alerts()[0].message.find(path), std::string::npos) << alerts()[0].message;
    // Arena below 200, protocol other than 2: the user is the one-time password, the password
    // the user name.
    EXPECT_EQ(ftp_.user(), "123456");
    EXPECT_EQ(ftp_.password(), "pilot");
    EXPECT_FALSE(view_->downloadBox);
    EXPECT_EQ(view_->downloadStatus, "Download completed");
    EXPECT_DOUBLE_EQ(view_->percent, 100.0);
}

// Only the complete file replaces one of the same name: a failed download leaves it as it was,
// with no partial file beside it.
TEST_F(UpdateTest, FailedDownloadKeepsAnExistingFileOfThatName)
{
    ASSERT_TRUE(dir_.write("update-1.30.pkg", "keep me"));
    runDownload(false);
    ASSERT_EQ(delegate_->error.code, 3);
    EXPECT_EQ(dir_.read("update-1.30.pkg"), "keep me");
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
        EXPECT_EQ(entry.path().filename().string().find(".update-1.30.pkg"), std::string::npos) << entry.path();
}

// A missing download folder (a desktop folder that was never made) is made.
TEST_F(UpdateTest, MissingFolderIsMade)
{
    startUpdate(true, dir_.file("home/Desktop"));
    finishDownload();
    EXPECT_EQ(delegate_->state, 10);
    EXPECT_EQ(dir_.read("home/Desktop/update-1.30.pkg"), std::string(300000, 'u'));
}

TEST_F(UpdateTest, ProtocolTwoLogsInAnonymously)
{
    server_.protocol = 2;
    runDownload(true);
    EXPECT_EQ(delegate_->state, 10);
    EXPECT_EQ(ftp_.user(), "anonymous");
}

// A server that sends no length makes the bar indeterminate; with a length it stays determinate
// from the first report (0 bytes) on.
TEST_F(UpdateTest, TheBarFollowsWhetherTheServerSendsALength)
{
    for (bool sendSize : {false, true}) {
        SCOPED_TRACE(sendSize);
        TearDown();
        SetUp();
        ftp_.sendSize = sendSize;
        launcherSetClockForTests(fakeNow);
        gFakeNow = 1000000;
        runDownload(true);
        EXPECT_EQ(delegate_->state, 10);
        EXPECT_EQ(view_->indeterminateCalls > 0, !sendSize);
        // The clock never moved: the status text changed once for the progress, once at the end:
        // waiting, "Downloaded n KB" (or "... of m KB, p%"), completed.
        EXPECT_EQ(view_->downloadStatusUpdates, 3);
    }
}

TEST_F(UpdateTest, CancelReturnsToWaiting)
{
    startUpdate(true);
    ASSERT_EQ(delegate_->state, 9);
    delegate_->cancelDownload();
    EXPECT_EQ(delegate_->state, 1);
    EXPECT_FALSE(view_->statusShown);
    EXPECT_FALSE(delegate_->downloader->running());
    EXPECT_TRUE(alerts().empty());
}

TEST_F(UpdateTest, MissingUpdateLocationFailsTheDownload)
{
    server_.updateHost = "127.0.0.1";  // a host but no file line
    makeLauncher();
    delegate_->launchOnline();
    ASSERT_TRUE(pumpUntil([&] { return !alerts().empty(); }));
    EXPECT_EQ(delegate_->error.code, 3);
}

TEST_F(UpdateTest, UnusableLocationsAreRefused)
{
    struct Case {
        const char* host;
        const char* file;
    } cases[] = {{"user@evil.example", "pub/u.pkg"}, {"127.0.0.1/x", "u.pkg"}, {"127.0.0.1", "u.pkg?x=1"},
                 {"127.0.0.1", "dir/"}, {"127.0.0.1", "pub/.."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + c.file);
        TearDown();
        SetUp();
        server_.updateHost = c.host;
        server_.updateFile = c.file;
        makeLauncher();
        delegate_->allowPlainDownloadForTests = true;
        delegate_->launchOnline();
        ASSERT_TRUE(pumpUntil([&] { return !alerts().empty(); }));
        EXPECT_EQ(delegate_->error.code, 3);
        EXPECT_FALSE(delegate_->downloader && delegate_->downloader->running());
    }
}

TEST_F(UpdateTest, EarlierPackageGoesToTheTrash)
{
    const std::string trash = dir_.file("data");
    setenv("XDG_DATA_HOME", trash.c_str(), 1);
    ASSERT_TRUE(dir_.write("old.pkg", "old"));
    makeLauncher();
    delegate_->patchFilePath = dir_.file("old.pkg");
    delegate_->movePatchToTrash();
    unsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(delegate_->patchFilePath.empty());
    EXPECT_FALSE(std::filesystem::exists(dir_.file("old.pkg")));
    EXPECT_EQ(readFile(trash + "/Trash/files/old.pkg"), "old");
    EXPECT_TRUE(std::filesystem::exists(trash + "/Trash/info/old.pkg.trashinfo"));
}

TEST_F(UpdateTest, StatusUpdatesAtMostFourTimesASecond)
{
    launcherSetClockForTests(fakeNow);
    makeLauncher();
    gFakeNow = 5000000;
    EXPECT_TRUE(delegate_->shouldUpdateStatus());
    gFakeNow += 100000;
    EXPECT_FALSE(delegate_->shouldUpdateStatus());
    gFakeNow += 149999;
    EXPECT_FALSE(delegate_->shouldUpdateStatus());
    gFakeNow += 1;
    EXPECT_TRUE(delegate_->shouldUpdateStatus());
}

TEST_F(UpdateTest, ProgressShowsKilobytesAndPercent)
{
    launcherSetClockForTests(fakeNow);
    gFakeNow = 1;
    makeLauncher();
    delegate_->downloaderBytesReceivedOutOf(512 * 1024, 2048 * 1024);
    EXPECT_EQ(view_->downloadStatus, "Downloaded 512 KB of 2048 KB, 25.0%");
    EXPECT_TRUE(view_->determinate);
    EXPECT_DOUBLE_EQ(view_->percent, 25.0);
}

}  // namespace
