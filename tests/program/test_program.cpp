// The real program under the test's X display: its launcher's "Play offline" starts the game,
// which prints "QX3OL Started", runs frames until its window gets the quit request, prints
// "QX3OL Quit" and exits with status 0. A display it cannot open ends it with a failure status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace {

#ifndef QX3_PROGRAM
#define QX3_PROGRAM ""
#endif

// A started program with its standard output (and error) on a pipe.
class Child {
public:
    pid_t pid = -1;
    int out = -1;
    std::string text;

    bool start(const std::vector<std::string>& args, const std::vector<std::string>& env)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid = fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            for (const std::string& e : env)
                putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
        fcntl(out, F_SETFL, fcntl(out, F_GETFL) | O_NONBLOCK);
        return true;
    }

    // Reads output until `needle` has appeared or the time is up (0: only what is there now).
    bool waitFor(const std::string& needle, int seconds)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            if (text.find(needle) != std::string::npos)
                return true;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd p = {out, POLLIN, 0};
            if (poll(&p, 1, left.count() > 0 ? int(left.count()) : 0) > 0) {
                char buffer[4096];
                ssize_t n = read(out, buffer, sizeof buffer);
                if (n > 0) {
                    text.append(buffer, size_t(n));
                    continue;
                }
                if (n == 0)  // the program ended
                    return text.find(needle) != std::string::npos;
            }
            if (left.count() <= 0)
                return false;
        }
    }

    // Waits for the exit; the exit status, or -1 on a signal or time-out (then it is killed).
    int waitExit(int seconds)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            waitFor("\x01", 0);  // drains the pipe
            int status = 0;
            pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                pid = -1;
                waitFor("\x01", 0);
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(20000);
        }
        return -1;
    }

    ~Child()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            close(out);
    }
};

// Output of a shell command (its standard output), or empty.
std::string run(const std::string& command)
{
    std::string result;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return result;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p))
        result += buffer;
    pclose(p);
    return result;
}

class Program : public ::testing::Test {
protected:
    qx3test::TempDir home;
    std::vector<std::string> env;
    void SetUp() override
    {
        if (std::string(QX3_PROGRAM).empty() || access(QX3_PROGRAM, X_OK) != 0)
            GTEST_SKIP() << "the program is not built";
        // Its own settings and defaults; no leak report from the GL driver at exit.
        env = {"XDG_CONFIG_HOME=" + home.path() + "/config",
               "XDG_DOCUMENTS_DIR=" + home.path() + "/Documents", "ASAN_OPTIONS=detect_leaks=0"};
    }
};

// The id of the child's visible window whose title matches `pattern`, or empty.
std::string findWindow(pid_t pid, const std::string& pattern)
{
    std::string id = run("xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name '" +
                         pattern + "' 2>/dev/null | head -n 1");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id;
}

TEST_F(Program, StartsOfflineRunsFramesAndQuitsWhenTheWindowIsClosed)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X display";
    if (run("command -v xdotool").empty())
        GTEST_SKIP() << "xdotool is not installed";

    Child child;
    ASSERT_TRUE(child.start({QX3_PROGRAM, "-window", "1", "-width", "640", "-height", "480"}, env));

    // The launcher comes up first: its "Play offline" button (mnemonic Alt+F) starts the game
    // through the delegate's offline launch.
    for (int i = 0; i < 180 && !child.waitFor("QX3OL Started", 1); ++i) {
        std::string launcher = findWindow(child.pid, "^QX3OL Launcher");
        if (!launcher.empty())
            run("xdotool windowfocus --sync " + launcher + " key --clearmodifiers alt+f 2>/dev/null");
    }
    ASSERT_NE(child.text.find("QX3OL Started"), std::string::npos) << child.text;

    // The game's own window, once mapped.
    std::string window;
    for (int i = 0; i < 120 && window.empty(); ++i) {
        window = findWindow(child.pid, "^QX3OL$");
        if (window.empty())
            usleep(500000);
    }
    ASSERT_FALSE(window.empty()) << child.text;
    // The loading screen closes when the start-up is over (quitting before that stops the
    // start-up instead).
    ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    // Frames run: the program stays up until it is asked to quit.
    child.waitFor("QX3OL Quit", 1);
    EXPECT_EQ(child.text.find("QX3OL Quit"), std::string::npos) << child.text;

    // The user's quit request to the window (Command-Q: the Super key with Q); the frame loop's
    // event pump receives it.
    for (int i = 0; i < 30 && child.text.find("QX3OL Quit") == std::string::npos; ++i) {
        run("xdotool windowfocus --sync " + window + " key --clearmodifiers super+q 2>/dev/null");
        child.waitFor("QX3OL Quit", 2);
    }
    ASSERT_NE(child.text.find("QX3OL Quit"), std::string::npos) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
    EXPECT_LT(child.text.find("QX3OL Started"), child.text.find("QX3OL Quit"));
}

// The launcher's "Play offline" up to the game window; the window's id, or empty.
std::string startOffline(Child& child)
{
    for (int i = 0; i < 180 && !child.waitFor("QX3OL Started", 1); ++i) {
        std::string launcher = findWindow(child.pid, "^QX3OL Launcher");
        if (!launcher.empty())
            run("xdotool windowfocus --sync " + launcher + " key --clearmodifiers alt+f 2>/dev/null");
    }
    std::string window;
    for (int i = 0; i < 120 && window.empty(); ++i) {
        window = findWindow(child.pid, "^QX3OL$");
        if (window.empty())
            usleep(500000);
    }
    return window;
}

TEST_F(Program, TheOfflineScreensQuitButtonEndsTheProgram)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X display";
    if (run("command -v xdotool").empty())
        GTEST_SKIP() << "xdotool is not installed";

    Child child;
    ASSERT_TRUE(child.start({QX3_PROGRAM, "-window", "1", "-width", "640", "-height", "480"}, env));
    std::string window = startOffline(child);
    ASSERT_FALSE(window.empty()) << child.text;
    // The interface came up: no script or layout trouble on the way.
    child.waitFor("QX3OL Quit", 2);
    EXPECT_EQ(child.text.find("default font not found"), std::string::npos) << child.text;
    EXPECT_EQ(child.text.find("does not parse"), std::string::npos) << child.text;

    // The "offline" screen's quit button: 200 x 40 at (412, 200) of the 1024 x 768 design
    // screen, scaled to the 640 x 480 window; its centre from the window's top-left corner.
    const int x = 320, y = 480 - int((200 + 20) * 480 / 768);
    for (int i = 0; i < 30 && child.text.find("QX3OL Quit") == std::string::npos; ++i) {
        run("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
            " sleep 0.3 click 1 2>/dev/null");
        child.waitFor("QX3OL Quit", 2);
    }
    ASSERT_NE(child.text.find("QX3OL Quit"), std::string::npos) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

TEST_F(Program, ADisplayThatCannotBeOpenedEndsWithAFailureStatus)
{
    // A game server on the command line skips the launcher; the window cannot be made.
    env.push_back("DISPLAY=:9999");
    env.push_back("SDL_VIDEODRIVER=x11");
    Child child;
    ASSERT_TRUE(child.start({QX3_PROGRAM, "-window", "1", "-serverip", "127.0.0.1"}, env));
    int status = child.waitExit(60);
    EXPECT_NE(status, 0) << child.text;
    EXPECT_NE(status, -1) << child.text;  // ended by itself, not by a signal
    EXPECT_NE(child.text.find("QX3OL Started"), std::string::npos) << child.text;
    EXPECT_NE(child.text.find("Unable To Allocate"), std::string::npos) << child.text;
    EXPECT_EQ(child.text.find("QX3OL Quit"), std::string::npos) << child.text;
}

}  // namespace
