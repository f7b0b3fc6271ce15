// The launcher's GTK windows: the login window shows its fields and buttons, "Play offline"
// pressed with the pointer (xdotool) starts the game launch, and closing the launcher leaves no
// window behind. Skipped without a display or without xdotool.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/delegate.h"
#include "app/launcher.h"
#include "platform/app/app.h"
#include "platform/launcher/launcher.h"
#include "platform/sys/platform.h"
#include "support/tempdir.h"

namespace {

bool haveDisplay() { return std::getenv("DISPLAY") && *std::getenv("DISPLAY"); }

// Runs a program with its arguments (no shell); its exit status, or -1.
int run(std::vector<std::string> args)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool contains(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

class LauncherWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveDisplay())
            GTEST_SKIP() << "no display";
        platAppResetForTests();
        platDefaultsUseFile(dir_.file("qx3ol.defaults"));
        QX3AppDelegate::initialize();
        platSetOpenHook([](const std::string&) { return true; });
        platSetAlertFunc([](const char*, const char*, const char*) {});
        launcherViewFactory = platLauncherCreateGtkView;
        makeLauncher();
    }
    // A launcher with its GTK windows, mapped and drawn: events are pumped until its button has
    // its place on screen (at most 30 s), and for half a second at least, in which the window
    // manager's focus comes.
    void makeLauncher()
    {
        delegate_ = std::make_unique<QX3AppDelegate>();
        delegate_->statusPauseSeconds = 0.0;
        delegate_->setUpLauncher();
        ASSERT_NE(delegate_->view, nullptr);
        int x = 0, y = 0;
        for (int i = 0; i < 3000 && (i < 50 || !platLauncherWidgetCenter("playOffline", x, y)); ++i) {
            platLauncherPumpEvents();
            usleep(10000);
        }
        ASSERT_TRUE(platLauncherWidgetCenter("playOffline", x, y)) << "the launcher's window was not laid out";
    }
    // Pumps events until `done` holds, at most 30 s; true when it held.
    template <class Done>
    static bool pumpUntil(Done done)
    {
        for (int i = 0; i < 3000 && !done(); ++i) {
            platLauncherPumpEvents();
            usleep(10000);
        }
        return done();
    }
    void TearDown() override
    {
        delegate_.reset();
        launcherViewFactory = nullptr;
        platSetOpenHook(nullptr);
        platSetAlertFunc(nullptr);
        platAppResetForTests();
        platDefaultsUseFile("");
    }
    qx3test::TempDir dir_;
    std::unique_ptr<QX3AppDelegate> delegate_;
};

TEST_F(LauncherWindow, ShowsItsFieldsAndButtons)
{
    const std::vector<std::string> labels = platLauncherVisibleLabels();
    for (const char* expected : {"User name", "Password", "_Remember password", "Play _online", "Training _server",
                                 "Play o_ffline", "S_ettings..."})
        EXPECT_TRUE(contains(labels, expected)) << expected;
    int x = 0, y = 0;
    EXPECT_TRUE(platLauncherWidgetCenter("userName", x, y));
    EXPECT_TRUE(platLauncherWidgetCenter("password", x, y));
    EXPECT_TRUE(platLauncherWidgetCenter("playOffline", x, y));
    // The start buttons wait for both fields; typing through the view enables them.
    delegate_->view->setUserNameField("pilot");
    delegate_->view->setPasswordField("password");
    // The fields' change and the buttons' redraw come with the next events; nothing tells when
    // the drawing is done, so a fixed few are pumped (the picture is only checked to hold more
    // than an empty window).
    for (int i = 0; i < 30; ++i) {
        platLauncherPumpEvents();
        usleep(10000);
    }
    const std::string shot = std::filesystem::current_path().string() + "/launcher-window.png";
    ASSERT_TRUE(platLauncherSaveScreenshot(shot));
    EXPECT_GT(std::filesystem::file_size(shot), 10000u);
}

// A page that cannot be loaded (here a name that never resolves, as any name does without a
// network) shows the launcher's own words in the web view, not the view's resolver error.
TEST_F(LauncherWindow, APageThatCannotBeLoadedShowsTheLaunchersOwnWords)
{
    delegate_->view->loadPage("http://news.invalid/");
    std::string text;
    EXPECT_TRUE(pumpUntil([&] {
        text = platLauncherPageText();
        return text.find("news.invalid") != std::string::npos;
    })) << text;
    EXPECT_NE(text.find("The news cannot be reached."), std::string::npos) << text;
    EXPECT_NE(text.find("\"Play offline\" needs no network"), std::string::npos) << text;
    EXPECT_EQ(text.find("Error resolving"), std::string::npos) << text;
    const std::string shot = std::filesystem::current_path().string() + "/launcher-page-unreachable.png";
    EXPECT_TRUE(platLauncherSaveScreenshot(shot));
}

TEST_F(LauncherWindow, PlayOfflineWithThePointerLaunchesTheGame)
{
    if (run({"sh", "-c", "command -v xdotool >/dev/null"}) != 0)
        GTEST_SKIP() << "no xdotool";
    // On top of any other program's window on the display, then found on screen.
    delegate_->view->showLauncherWindow("QX3OL Launcher under test");
    platLauncherPumpEvents();
    int x = 0, y = 0;
    ASSERT_TRUE(platLauncherWidgetCenter("playOffline", x, y));
    ASSERT_EQ(delegate_->state, 1);
    // The pointer comes from outside the window and enters the button first; GTK takes the
    // press only once it has seen the pointer there.
    for (const auto& [px, py] : {std::pair<int, int>{1, 1}, {x, y}}) {
        ASSERT_EQ(run({"xdotool", "mousemove", std::to_string(px), std::to_string(py)}), 0);
        // The pointer's crossing events are pumped (the toolkit reports no "pointer seen" to
        // wait on); a click it missed is given again below.
        for (int i = 0; i < 30; ++i) {
            platLauncherPumpEvents();
            usleep(10000);
        }
    }
    for (int i = 0; i < 5 && delegate_->state != 6; ++i) {
        ASSERT_EQ(run({"xdotool", "click", "1"}), 0);
        pumpUntil([&] { return delegate_->state == 6; });
    }
    EXPECT_EQ(delegate_->state, 6) << "the click on \"Play offline\" did not start the launch";
    EXPECT_NE(delegate_->launchTimer, 0);
    EXPECT_EQ(platLauncherShownWindowCount(), 1);
    // The launch closes the windows before the game's window opens: none is left.
    delegate_->closeAllWindows();
    EXPECT_EQ(platLauncherShownWindowCount(), 0);
}

// A remembered password stays in its field (as the placeholder) once the window has the focus:
// only the user's own move into the field empties it.
TEST_F(LauncherWindow, RememberedPasswordSurvivesTheWindowTakingTheFocus)
{
    delegate_.reset();
    platDefaultsSetString("QX3OL_UserName", "pilot");
    platDefaultsSetString("QX3OL_UserPassword", "5f4dcc3b5aa765d61d8327deb882cf99");
    platDefaultsSetBool("QX3OL_RememberUserPassword", true);
    makeLauncher();
    EXPECT_EQ(delegate_->view->userNameField(), "pilot");
    const std::string shown = delegate_->view->passwordField();
    EXPECT_FALSE(shown.empty());
    EXPECT_NE(shown, "5f4dcc3b5aa765d61d8327deb882cf99");
}

TEST_F(LauncherWindow, StatusAndSettingsWindowsOpen)
{
    delegate_->view->showStatusWindow();
    delegate_->view->setStatus("Connecting to server.");
    delegate_->setShowDownloadProgress(true);
    delegate_->openSettings();
    platLauncherPumpEvents();
    const std::vector<std::string> labels = platLauncherVisibleLabels();
    EXPECT_TRUE(contains(labels, "Connecting to server."));
    EXPECT_TRUE(contains(labels, "_Cancel"));
    EXPECT_TRUE(contains(labels, "Resolution"));
    EXPECT_TRUE(contains(labels, "Joystick 4"));
    delegate_->doCancel();
    delegate_->setShowDownloadProgress(false);
    platLauncherPumpEvents();
    EXPECT_FALSE(contains(platLauncherVisibleLabels(), "Joystick 4"));
}

}  // namespace
