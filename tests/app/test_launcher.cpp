// The launcher's login against the loopback authentication server: the reply codes, the
// remembered credentials, repeated presses, and failures that end the launcher with an alert.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "app/core/options.h"
#include "launcher_fixture.h"

using namespace launchertest;

namespace {

// The launcher stores and sends the digest in place of the typed text, so this one constant is
// compared with the saved settings, with the server's record and with the captured log.
const char kPasswordDigest[] = "5f933566e6a228758725650790720349";  // MD5 of "password"

// Hands back only the text, so an expected "" does not tell a removed key from one stored as
// empty.
std::string stored(const char* key)
{
    std::string value;
    platDefaultsGetString(key, value);
    return value;
}

TEST(LauncherDigest, Md5IsLowerCaseHex)
{
    EXPECT_EQ(launcherMD5Hex("password"), kPasswordDigest);
    EXPECT_EQ(launcherMD5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(LauncherAddress, OnlyHttpAndHttpsAreOpened)
{
    struct Case {
        const char* address;
        bool opens;
    } cases[] = {
        {"https://example.org/account", true}, {"HTTP://example.org/", true}, {"http://a", true},
        {"file:///etc/passwd", false},         {"javascript:alert(1)", false}, {"ftp://example.org/x", false},
        {"https://", false},                   {"https:///x", false},          {"http://a b", false},
        {"http://a\n-b", false},               {"", false},                    {"--help", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(launcherIsWebAddress(c.address), c.opens) << c.address;
}

TEST_F(LauncherTest, UpToDateReplyLaunchesTheGameWithTheServerAddress)
{
    // Cleared first, so the dotted address expected below can only have been written by this
    // login.
    std::memset(optServerIp, 0, sizeof optServerIp);
    makeLauncher();
    ASSERT_EQ(delegate_->state, 1);
    EXPECT_TRUE(view_->startEnabled);
    delegate_->launchOnline();
    EXPECT_EQ(delegate_->state, 2);
    // launchOnline returns in state 2 with the login still under way. The exchange with the server
    // goes on while pumpUntil runs, and state 6 is reached once the reply has been accepted.
    ASSERT_TRUE(pumpUntil([&] { return delegate_->state == 6; })) << "state " << delegate_->state;

    EXPECT_STREQ(optServerIp, "127.0.0.1");  // dotted, as the game's connection parameters read it
    EXPECT_STREQ(optServerPort, "4242");
    EXPECT_STREQ(optServerOtp, "123456");
    EXPECT_EQ(delegate_->authReply.appID, 1);
    EXPECT_FALSE(delegate_->isConnectedToAuthenticationServer);
    // A timer field of 0 means no timer is set. By state 6 the connection and its timer are gone
    // and the launch timer is pending, so the game's start is still to come.
    EXPECT_EQ(delegate_->dorvTimer, 0);
    EXPECT_NE(delegate_->launchTimer, 0);
    EXPECT_TRUE(alerts().empty());

    // What the server saw: the login with arena 1, then the answer to its version check.
    ASSERT_EQ(server_.logins.size(), 1u);
    EXPECT_EQ(server_.logins[0].w0, 1);
    EXPECT_EQ(server_.logins[0].w4, 0u);
    EXPECT_EQ(server_.logins[0].w12, 0x01010007u);
    ASSERT_EQ(server_.credentials.size(), 1u);
    const AuthCredentialsRecord& c = server_.credentials[0];
    EXPECT_STREQ(c.user, "pilot");
    EXPECT_STREQ(c.password, kPasswordDigest);
    EXPECT_EQ(c.w52, 11);
    EXPECT_EQ(c.w56, 22u);
    EXPECT_EQ(c.w60, 44);
    EXPECT_EQ(c.w64, 0x011D03FFu);
    EXPECT_EQ(view_->statuses.back(), "Game is up-to-date, launching game.");
    // Searched for anywhere in the list, since other status lines may come before or after it;
    // only the launch message has a fixed place, the last.
    EXPECT_NE(std::find(view_->statuses.begin(), view_->statuses.end(), "Found version 1.29.3.255 installed."),
              view_->statuses.end());
}

TEST_F(LauncherTest, TrainingButtonAsksForArena22)
{
    makeLauncher();
    delegate_->launchTraining();
    ASSERT_TRUE(pumpUntil([&] { return delegate_->state == 6; }));
    ASSERT_EQ(server_.logins.size(), 1u);
    // The arena travels in the login's first word: 22 for this button, 1 for the online one.
    EXPECT_EQ(server_.logins[0].w0, 22);
}

TEST_F(LauncherTest, RememberedDigestIsKeptInAFileOnlyTheUserReads)
{
    makeLauncher("pilot", "password", true);
    // Capturing starts before the press so that whatever the whole login prints is searched for
    // the digest.
    testing::internal::CaptureStdout();
    delegate_->launchOnline();
    ASSERT_TRUE(pumpUntil([&] { return delegate_->state == 6; }));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find(kPasswordDigest), std::string::npos) << "the digest was logged";

    const std::string file = platDefaultsFile();
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions; 0600 is read and
    // write for the owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Reads the file itself and not the settings calls, which shows that the digest has reached
    // the disk and that the permissions checked above are those of the file holding it.
    EXPECT_NE(readFile(file).find(kPasswordDigest), std::string::npos);
    EXPECT_EQ(stored("QX3OL_UserPassword"), kPasswordDigest);
    EXPECT_EQ(stored("QX3OL_UserName"), "pilot");
}

TEST_F(LauncherTest, UncheckedBoxForgetsThePassword)
{
    // Plants a digest from an earlier run, so the empty value expected below shows that the login
    // erased it, not merely that nothing was saved.
    platDefaultsSetString("QX3OL_UserPassword", kPasswordDigest);
    makeLauncher("pilot", "password", false);
    delegate_->launchOnline();
    ASSERT_TRUE(pumpUntil([&] { return delegate_->state == 6; }));
    EXPECT_EQ(stored("QX3OL_UserPassword"), "");
    EXPECT_EQ(stored("QX3OL_RememberUserPassword"), "0");
}

TEST_F(LauncherTest, RememberedPasswordShowsThePlaceholderAndSendsTheStoredDigest)
{
    platDefaultsSetString("QX3OL_UserName", "pilot");
    platDefaultsSetString("QX3OL_UserPassword", kPasswordDigest);
    platDefaultsSetBool("QX3OL_RememberUserPassword", true);
    makeLauncher("", "", true);
    EXPECT_EQ(view_->user, "pilot");
    // The placeholder has to be non-empty, because the start buttons need text in both fields, and
    // it must differ from the digest, which would otherwise be put in the window.
    EXPECT_FALSE(view_->password.empty());
    EXPECT_NE(view_->password, kPasswordDigest);
    EXPECT_TRUE(view_->remember);
    EXPECT_TRUE(view_->startEnabled);
    delegate_->launchOnline();
    ASSERT_TRUE(pumpUntil([&] { return delegate_->state == 6; }));
    ASSERT_EQ(server_.credentials.size(), 1u);
    // The placeholder must not be hashed like typed text: the server would then receive the digest
    // of the placeholder instead of the stored one.
    EXPECT_STREQ(server_.credentials[0].password, kPasswordDigest);
}

TEST_F(LauncherTest, StartButtonsNeedBothFields)
{
    makeLauncher("", "", false);
    view_->user = "pilot";
    // The buttons are re-evaluated in this call, so a test that sets a field directly has to make
    // it afterwards. One character in each field is enough.
    delegate_->controlTextDidChange();
    EXPECT_FALSE(view_->startEnabled);
    view_->password = "x";
    delegate_->controlTextDidChange();
    EXPECT_TRUE(view_->startEnabled);
}

TEST_F(LauncherTest, ReplyEightForgetsTheCredentialsAndOpensThePage)
{
    server_.resultCode = 8;
    server_.webAddress = "https://example.org/account";
    makeLauncher("pilot", "password", true);
    delegate_->launchOnline();
    // Waits for the error and not for a state, because this reply does not lead to state 6. The
    // server's list shows that the error followed a reply and not a failed connection.
    ASSERT_TRUE(pumpUntil([&] { return !server_.repliesSent.empty() && delegate_->error.isSet(); }));
    EXPECT_EQ(stored("QX3OL_UserPassword"), "");
    EXPECT_EQ(stored("QX3OL_UserName"), "");
    EXPECT_TRUE(delegate_->userPassword.empty());
    EXPECT_TRUE(view_->user.empty());
    EXPECT_TRUE(view_->password.empty());
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(opened()[0], "https://example.org/account");
    EXPECT_TRUE(alerts().empty());  // the page is the message
    EXPECT_NE(delegate_->state, 6);
}

TEST_F(LauncherTest, PageCodesOpenOnlyWebAddresses)
{
    struct Case {
        int code;
        const char* address;
        bool opens;
    } cases[] = {{0, "https://example.org/news", true}, {9, "http://example.org/", true},
                 {0, "file:///etc/passwd", false},      {9, "smb://share/x", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // The framework runs these two only around the whole test, so they are called by hand to
        // give each case a fresh server, settings, and lists of alerts and opened pages.
        TearDown();
        SetUp();
        server_.resultCode = c.code;
        server_.webAddress = c.address;
        makeLauncher();
        delegate_->launchOnline();
        ASSERT_TRUE(pumpUntil([&] { return delegate_->error.isSet(); }));
        EXPECT_EQ(opened().size(), c.opens ? 1u : 0u);
        // The error is set whether or not the address was fit to open, so a refused address still
        // ends the login, without a page and without an alert.
        EXPECT_EQ(delegate_->error.code, -1);
        EXPECT_TRUE(alerts().empty());
        EXPECT_EQ(stored("QX3OL_UserPassword"), kPasswordDigest);  // only code 8 forgets
    }
}

TEST_F(LauncherTest, SecondPressOutsideStateOneDoesNothing)
{
    makeLauncher();
    delegate_->launchOnline();
    ASSERT_EQ(delegate_->state, 2);
    // Kept for comparison, since a training press that got through would change the arena to 22
    // even if the state stayed the same.
    const int arena = delegate_->arena;
    delegate_->launchOnline();
    delegate_->launchTraining();
    delegate_->launchOffline();
    EXPECT_EQ(delegate_->state, 2);
    EXPECT_EQ(delegate_->arena, arena);
    EXPECT_EQ(delegate_->launchTimer, 0);
    ASSERT_TRUE(pumpUntil([&] { return delegate_->state == 6; }));
    delegate_->launchOnline();
    delegate_->launchOffline();
    EXPECT_EQ(delegate_->state, 6);
    // Let a stray second login show itself, then count.
    pumpUntil([] { return false; }, 20);
    EXPECT_EQ(server_.logins.size(), 1u);
}

// The windows are pumped while a step holds its status line; presses of the start and cancel
// buttons arriving then do not step the machine a second time.
TEST_F(LauncherTest, PressesWhileAStepHoldsTheStatusLineDoNothing)
{
    // Static because the factory lambda below has no captures and can reach only variables that
    // are not local to a call.
    static PlatLauncherActions* actions = nullptr;
    launcherViewFactory = [](PlatLauncherActions* a) -> std::unique_ptr<PlatLauncherView> {
        actions = a;
        return std::make_unique<FakeView>();
    };
    delegate_ = std::make_unique<QX3AppDelegate>();
    delegate_->statusPauseSeconds = 0.0;
    delegate_->setUpLauncher();
    // The factory is a global, so it is cleared once the view exists; otherwise launchers set up
    // later would get this lambda too.
    launcherViewFactory = nullptr;
    ASSERT_NE(actions, nullptr);
    // The delegate owns the view and view_ only borrows it, so the pointer is good no longer than
    // the delegate.
    view_ = static_cast<FakeView*>(delegate_->view.get());
    delegate_->authServer = "127.0.0.1";
    delegate_->authPort = uint16_t(server_.port());
    view_->user = "pilot";
    view_->password = "password";
    int presses = 0;
    view_->onPump = [&] {
        // Only the first three pumps press the buttons; later ones return at once, so the login
        // can run on to its end undisturbed.
        if (++presses > 3)
            return;
        actions->launchTraining();
        actions->launchOnline();
        actions->launchOffline();
        actions->cancelDownload();
    };
    actions->launchOnline();
    // Guards against an empty pass: with no pump during the step no button would have been
    // pressed, and the checks below would prove nothing.
    EXPECT_GT(presses, 0);
    EXPECT_EQ(delegate_->state, 2);
    EXPECT_EQ(delegate_->launchTimer, 0);
    ASSERT_TRUE(pumpUntil([&] { return delegate_->state == 6; })) << "state " << delegate_->state;
    ASSERT_EQ(server_.logins.size(), 1u);
    EXPECT_EQ(server_.logins[0].w0, 1);  // the online button's arena
    EXPECT_STREQ(optServerPort, "4242");
}

TEST_F(LauncherTest, LateReplyIsIgnored)
{
    makeLauncher();
    delegate_->launchOnline();
    ASSERT_TRUE(pumpUntil([&] { return delegate_->state == 6; }));
    APP_LAUNCH again{};
    // A reply that would be accepted while waiting for one, so it is the state alone that makes
    // the launcher ignore it.
    again.appID = 1;
    delegate_->authReplyReceived(&again);
    EXPECT_EQ(delegate_->state, 6);
}

TEST_F(LauncherTest, UnresolvableServerEndsWithAnAlertNamingIt)
{
    makeLauncher();
    delegate_->authServer = "no-such-host.invalid";
    delegate_->launchOnline();
    // No pumping is needed here: the name lookup fails inside launchOnline, and the alert is
    // already there when it returns. The ".invalid" ending is reserved and does not resolve.
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].title, "Error");
    EXPECT_NE(alerts()[0].message.find("no-such-host.invalid"), std::string::npos) << alerts()[0].message;
    EXPECT_EQ(delegate_->error.code, 2);
}

TEST_F(LauncherTest, RefusedConnectionEndsWithANetworkErrorAlert)
{
    makeLauncher();
    // The port is read while the server still runs; after stop() nothing listens on it, so the
    // connection is refused. Unlike a failed lookup, this shows up only while pumping.
    const int port = server_.port();
    server_.stop();
    delegate_->authPort = uint16_t(port);
    delegate_->launchOnline();
    ASSERT_TRUE(pumpUntil([&] { return !alerts().empty(); }));
    EXPECT_EQ(delegate_->error.domain, "HALLMERE-dorv");
    EXPECT_NE(alerts()[0].message.find("network error"), std::string::npos) << alerts()[0].message;
}

// A step that cannot go on (the channel could not be registered, the login or the version answer
// could not be sent) shows its error and returns to waiting for a start button, instead of waiting
// for ever for a reply.
int sendNothing(ACTION_OBJECT* a) { return a->position; }

TEST_F(LauncherTest, ChannelThatCannotBeRegisteredShowsTheErrorAndReturnsToWaiting)
{
    makeLauncher();
    // Someone else holds the login message's sending direction.
    DorvDescriptor d;
    d.service = 250;
    d.message = 202;
    d.send = sendNothing;
    // The test's own registration has to succeed, or the launcher's would meet no conflict and the
    // login would go through.
    ASSERT_NE(dorvRegisterObject(&d), nullptr);
    delegate_->launchOnline();
    ASSERT_TRUE(pumpUntil([&] { return delegate_->state == 1; })) << "state " << delegate_->state;
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].title, "Error");
    // The error is cleared once shown; left set, it would end the launcher instead of letting the
    // user press start again.
    EXPECT_FALSE(delegate_->error.isSet()) << "shown, not left to end the launcher";
    EXPECT_EQ(delegate_->dorvTimer, 0);
    EXPECT_FALSE(delegate_->isConnectedToAuthenticationServer);
    EXPECT_TRUE(server_.logins.empty());
}

TEST_F(LauncherTest, UnsendableLoginOrVersionAnswerShowsTheErrorAndReturnsToWaiting)
{
    // Pointers are used because the handles get their values when the channel is registered, which
    // happens anew in each round. The value is read only at the unregister call, after
    // launchOnline.
    for (DorvHandle* lost : {&authnetLoginHandle, &authnetCredentialsHandle}) {
        SCOPED_TRACE(lost == &authnetLoginHandle ? "login" : "version answer");
        alerts().clear();
        makeLauncher();
        delegate_->launchOnline();
        ASSERT_EQ(delegate_->state, 2);
        // The message is gone from the library before it is sent.
        ASSERT_EQ(dorvUnregisterObject(*lost), 0);
        ASSERT_TRUE(pumpUntil([&] { return delegate_->state == 1; })) << "state " << delegate_->state;
        ASSERT_EQ(alerts().size(), 1u);
        EXPECT_FALSE(delegate_->error.isSet());
        EXPECT_EQ(delegate_->dorvTimer, 0);
        EXPECT_FALSE(delegate_->isConnectedToAuthenticationServer);
        EXPECT_FALSE(view_->statusShown);
        // Both rounds stop before the server answers: the first cannot send its login, the second
        // cannot answer the version check.
        EXPECT_TRUE(server_.repliesSent.empty());
        // The library starts afresh for the next round, with the channel registered again.
        delegate_.reset();
        qx3test::stopLibrary();
        server_.stop();
        ASSERT_EQ(qx3test::startLibrary(), 0);
        ASSERT_TRUE(server_.start());
    }
}

TEST_F(LauncherTest, JustPatchReturnsToWaiting)
{
    makeLauncher();
    delegate_->justPatch = true;
    delegate_->launchOnline();
    // State 1 alone would also be reached after a failed step; the sent reply shows that the login
    // itself went through.
    ASSERT_TRUE(pumpUntil([&] { return !server_.repliesSent.empty() && delegate_->state == 1; }));
    // The flag serves one login and is cleared on the way back, so the next press launches the
    // game as usual.
    EXPECT_FALSE(delegate_->justPatch);
    EXPECT_EQ(delegate_->launchTimer, 0);
}

TEST_F(LauncherTest, ClosingTheWindowsStopsPumpingThem)
{
    makeLauncher();
    EXPECT_EQ(view_->title, "QX3OL Launcher 1.29.3.255");
    EXPECT_NE(delegate_->windowPumpTimer, 0);
    delegate_->closeAllWindows();
    EXPECT_TRUE(view_->closed);
    EXPECT_EQ(delegate_->windowPumpTimer, 0);
}

}  // namespace

// "Read me" opens the data folder's README; when it is missing or nothing can open it, the user
// is told in an alert naming the file (not only a log line).
TEST_F(LauncherTest, ReadMeOpensTheDataFoldersReadmeOrTellsWhyNot)
{
    struct Case {
        bool present, openerWorks;
        const char* alertPart;  // null: no alert
    } cases[] = {{true, true, nullptr}, {false, true, "is not there"}, {true, false, "No program could open"}};
    static bool openerWorks = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.present ? "present" : "missing") + (c.openerWorks ? ", opener" : ", no opener"));
        TearDown();
        SetUp();
        openerWorks = c.openerWorks;
        // The hook records the target before reporting its result, so an attempt that fails still
        // counts as one opened entry.
        platSetOpenHook([](const std::string& target) {
            opened().push_back(target);
            return openerWorks;
        });
        const std::string folder = dir_.path() + "/data";
        mkdir(folder.c_str(), 0700);
        std::remove((folder + "/README").c_str());
        if (c.present)
            std::ofstream(folder + "/README") << "keys\n";
        // Set before the launcher is built and removed right after doReadme, so the folder does
        // not carry over to other tests in the same process.
        setenv("QX3_DATA_DIR", folder.c_str(), 1);
        makeLauncher();
        delegate_->doReadme();
        unsetenv("QX3_DATA_DIR");
        // The count follows the file's presence and not the opener's result: a missing README is
        // reported without trying to open it.
        EXPECT_EQ(opened().size(), c.present ? 1u : 0u);
        if (!c.alertPart) {
            EXPECT_TRUE(alerts().empty());
            continue;
        }
        ASSERT_EQ(alerts().size(), 1u);
        EXPECT_NE(alerts()[0].message.find(c.alertPart), std::string::npos) << alerts()[0].message;
        EXPECT_NE(alerts()[0].message.find(folder + "/README"), std::string::npos) << alerts()[0].message;
    }
}
