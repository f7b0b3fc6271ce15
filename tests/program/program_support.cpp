/*
 * Drives the game program and a test host as child processes: keys and clicks go in through
 * xdotool, and results come back as log text over a pipe or as pictures of the X window. Child
 * gathers the output in text, but nothing reads in the background, so the pipe has to be drained
 * before text can tell anything new. Many helpers repeat an input until a log line arrives,
 * counting from an offset taken beforehand. The larger ones chain these steps: start, launcher or
 * login, window, loaded world, spawn. Click positions are given on a 1024 x 768 design screen and
 * scaled to the window.
 */
#include "program_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include "base/fault.h"

namespace qx3prog {

// Standard output and errors share one pipe, so text holds both. True tells only that the fork
// worked: a program that cannot be run ends with 127, which waitExit then returns.
bool Child::start(const std::vector<std::string>& args, const std::vector<std::string>& env)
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
        // This is the forked copy, so the test's own environment stays as it was. putenv keeps the
        // pointer, and the strings of env live on until execv replaces the process.
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // While the parent held a write end too, read would not report the end of the output after the
    // program ended.
    close(fds[1]);
    out = fds[0];
    fcntl(out, F_SETFL, fcntl(out, F_GETFL) | O_NONBLOCK);
    return true;
}

// With 0 seconds this still takes everything already in the pipe, because a successful read starts
// the loop again before the time is checked. Callers use that with "\x01", a needle not expected
// in the output, just to drain the pipe.
bool Child::waitFor(const std::string& needle, int seconds, size_t from)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        // The needle's line must be whole: a test reads what follows the needle on its line, and
        // a busy program's line may reach the pipe in pieces.
        const size_t at = text.find(needle, from);
        // The search for the line's end starts at the needle's last character, so a needle ending
        // in a newline completes its own line: " s\n" found at 40 is searched from 42, the newline
        // itself.
        if (at != std::string::npos && text.find('\n', at + (needle.empty() ? 0 : needle.size() - 1)) != std::string::npos)
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p = {out, POLLIN, 0};
        if (poll(&p, 1, left.count() > 0 ? int(left.count()) : 0) > 0) {
            char buffer[4096];
            ssize_t n = ::read(out, buffer, sizeof buffer);
            if (n > 0) {
                text.append(buffer, size_t(n));
                continue;
            }
            if (n == 0)  // the program ended
                return text.find(needle, from) != std::string::npos;
        }
        if (left.count() <= 0)
            return false;
    }
}

// Lasts the whole given time even when the program has ended, so it doubles as a pause during
// which the pipe cannot fill up.
void Child::read(int milliseconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        pollfd p = {out, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0)
            continue;
        char buffer[4096];
        ssize_t n = ::read(out, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, size_t(n));
            continue;
        }
        // The program ended (or the pipe broke): nothing more comes, only the time passes.
        usleep(useconds_t(std::min<long>(left.count(), 100)) * 1000);
    }
}

// The condition is asked at least once, even with 0 seconds, and again after a last read that
// crosses the deadline. The drain before each question matters because conditions look at text.
bool Child::waitUntil(const std::function<bool()>& done, int seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        waitFor("\x01", 0);
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        readSome(200);
    }
}

// Unlike read, this returns soon after the first output came, so that waitUntil can ask its
// condition again without sitting out the full time.
void Child::readSome(int milliseconds)
{
    pollfd p = {out, POLLIN, 0};
    if (poll(&p, 1, milliseconds) <= 0)
        return;
    char buffer[4096];
    const ssize_t n = ::read(out, buffer, sizeof buffer);
    if (n <= 0) {
        // The program ended (or the pipe broke): nothing more comes, only the time passes.
        usleep(useconds_t(milliseconds) * 1000);
        return;
    }
    text.append(buffer, size_t(n));
    // A line comes in pieces and lines in bursts: what follows within a few milliseconds is read too.
    read(10);
}

// Returns the exit code, or -1 both when a signal ended the program and when the time ran out. The
// pipe is emptied in each round, since a program blocked on a full one could not reach its exit.
int Child::waitExit(int seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        waitFor("\x01", 0);  // drains the pipe
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            // The system may give a reaped process id to another process, so it is forgotten here
            // and the destructor sends it no signal.
            pid = -1;
            waitFor("\x01", 0);
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        usleep(20000);
    }
    return -1;
}

// The order matters: the remaining output is drained, then searched for faults, and only then is a
// running program killed and reaped. A logged fault thus fails a test that never looked for one.
Child::~Child()
{
    // Beside the kept pictures, the program's whole output (the checks show only parts of it).
    if (const char* pictures = std::getenv("QX3_PICTURES")) {
        waitFor("\x01", 0);
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::ofstream(std::string(pictures) + "/" + (test ? test->name() : "program") + "-" + std::to_string(pid) + ".log")
            << text;
    }
    if (pid > 0)
        waitFor("\x01", 0);
    expectNoFaults(*this);
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (out >= 0)
        close(out);
}

// Any entry in faultsAllowed turns the whole check off, not only for faults that match it.
// Otherwise each one found adds a failure of its own, and the test goes on.
void expectNoFaults(const Child& child)
{
    if (!child.faultsAllowed.empty())
        return;
    for (size_t at = child.text.find(SYS_FAULT_PREFIX); at != std::string::npos;
         at = child.text.find(SYS_FAULT_PREFIX, at + 1))
        ADD_FAILURE() << "the program logged: " << child.text.substr(at, child.text.find('\n', at) - at);
}

// Waits until the command's output ends. The exit status is dropped, so a command that failed
// without output looks the same as one that found nothing.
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

// The pattern is a regular expression set between single quotes for the shell, so it must not hold
// one. The process id keeps out the windows of programs that other tests run.
std::string findWindow(pid_t pid, const std::string& pattern)
{
    std::string id = run("xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name '" + pattern +
                         "' 2>/dev/null | head -n 1");
    // The id is pasted into further shell commands, where a newline would end the command early.
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id;
}

std::string startOfflineWindow(Child& child, const std::vector<std::string>& env, int width, int height)
{
    if (!child.start({QX3_PROGRAM, "-window", "1", "-width", std::to_string(width), "-height", std::to_string(height)},
                     env))
        return "";
    return startOffline(child);
}

// The key is sent again in each round because the launcher may not be up yet or may miss it. The
// game window is waited for only after that, and an empty id means that none came.
std::string startOffline(Child& child)
{
    for (int i = 0; i < 180 && !child.waitFor("QX3OL Started", 1); ++i) {
        std::string launcher = findWindow(child.pid, "^QX3OL Launcher");
        if (!launcher.empty())
            run("xdotool windowfocus --sync " + launcher + " key --clearmodifiers alt+f 2>/dev/null");
    }
    // The anchors at both ends keep the launcher's longer title from matching.
    return waitForWindow(child, "^QX3OL$", 60);
}

std::string waitForWindow(const Child& child, const std::string& pattern, int seconds)
{
    // Looked for five times a second (each look is a process of its own).
    std::string window = findWindow(child.pid, pattern);
    for (int i = 0; i < seconds * 5 && window.empty(); ++i) {
        usleep(200000);
        window = findWindow(child.pid, pattern);
    }
    return window;
}

int portAfter(const std::string& text, const std::string& label)
{
    const std::string marker = label + " 127.0.0.1:";
    const size_t at = text.find(marker);
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + marker.size());
}

// The host's log decides, not the launcher's looks: the fields are filled in again until the host
// has logged the credentials, at most 30 times.
bool playOnline(Child& child, Child& host)
{
    if (waitForWindow(child, "^QX3OL Launcher").empty())
        return false;
    for (int i = 0; i < 30 && !host.waitFor("launcher credentials", 2); ++i) {
        const std::string launcher = findWindow(child.pid, "^QX3OL Launcher");
        if (launcher.empty())
            continue;
        // ctrl+a selects what an earlier round typed, so the new text replaces it. Since "type"
        // takes the rest of its arguments as text, each field needs a call of its own.
        run("xdotool windowfocus --sync " + launcher + " key --clearmodifiers alt+u ctrl+a type Tester 2>/dev/null");
        run("xdotool windowfocus --sync " + launcher + " key --clearmodifiers alt+p ctrl+a type secret 2>/dev/null");
        run("xdotool windowfocus --sync " + launcher + " key --clearmodifiers alt+o 2>/dev/null");
    }
    return host.text.find("launcher credentials") != std::string::npos;
}

// No offset is taken, so a line logged before the call counts too and then no key is pressed at
// all. Key down, pause and key up are one xdotool call, which returns after the release.
bool holdUntil(Child& watched, const std::string& window, const std::string& key, const std::string& line,
               double hold, int tries)
{
    for (int i = 0; i < tries; ++i) {
        if (watched.waitFor(line, 0))
            return true;
        run("xdotool windowfocus --sync " + window + " keydown " + key + " sleep " + std::to_string(hold) + " keyup " +
            key + " 2>/dev/null");
        // A press that took may be logged a while later on a busy machine: a few seconds before the
        // next press (which would add its own effect, such as more steps).
        watched.waitFor(line, 3);
    }
    return watched.waitFor(line, 15);
}

bool holdKeysUntil(Child& child, const std::string& window, const std::vector<std::string>& keys,
                   const std::function<bool()>& done, int seconds)
{
    std::string down, up;
    for (const std::string& k : keys) {
        down += " keydown " + k;
        up += " keyup " + k;
    }
    // The keys stay down between the two xdotool calls while the condition is polled. They are
    // released whether it came true or not, or they would stay pressed for whatever uses the
    // display next.
    run("xdotool windowfocus --sync " + window + down + " 2>/dev/null");
    const bool came = child.waitUntil(done, seconds);
    run("xdotool windowfocus --sync " + window + up + " 2>/dev/null");
    return came;
}

// The first Return opens the chat line and the second sends it. The text stands between single
// quotes for the shell and double quotes in the host's log, so it must hold neither.
bool sayInChat(Child& host, const std::string& window, const std::string& said, std::string* cut)
{
    const std::string whole = "chat line \"" + said + "\"";
    // (xdotool's "type" takes every argument after it as text: the sending Return is a second call.)
    run("xdotool windowfocus --sync " + window + " key --clearmodifiers Return type --delay 5 '" + said +
        "' 2>/dev/null; xdotool windowfocus --sync " + window + " key --clearmodifiers Return 2>/dev/null");
    host.waitFor(whole, 60);
    const std::string start = "chat line \"";
    for (size_t at = host.text.find(start); at != std::string::npos; at = host.text.find(start, at + 1)) {
        const size_t from = at + start.size(), end = host.text.find('"', from);
        if (end == std::string::npos)
            break;
        const std::string text = host.text.substr(from, end - from);
        // Only a true beginning of the text counts as cut: after "hello there" was said, a logged
        // "hello" is added to cut, while "help" or the whole text is not.
        if (text.size() < said.size() && said.compare(0, text.size(), text) == 0)
            *cut += "\"" + text + "\" ";
    }
    return host.text.find(whole) != std::string::npos;
}

// The offset is taken before the first press, so an older line does not count, but a late answer
// to any of the presses does.
bool pressUntil(Child& child, const std::string& window, const std::string& key, const std::string& line)
{
    const size_t from = child.text.size();
    for (int i = 0; i < 20; ++i) {
        run("xdotool windowfocus --sync " + window + " key " + key + " 2>/dev/null");
        if (child.waitFor(line, 4, from))
            return true;
    }
    return false;
}

bool clickDesignUntil(Child& child, const std::string& window, int width, int height, int x, int yFromTop,
                      const std::string& line)
{
    const size_t from = child.text.size();
    for (int i = 0; i < 3; ++i) {
        clickDesign(window, width, height, x, yFromTop);
        if (child.waitFor(line, 20, from))
            return true;
    }
    return false;
}

bool altClickDesignUntil(Child& child, const std::string& window, int width, int height, int x, int yFromTop,
                         const std::string& line, int tries)
{
    const size_t from = child.text.size();
    // Multiplied before dividing, as whole-number division drops the fraction: 952 in a window 640
    // wide gives 952 * 640 / 1024 = 595.
    const std::string at = std::to_string(x * width / 1024) + " " + std::to_string(yFromTop * height / 768);
    for (int i = 0; i < tries; ++i) {
        // Alt is down for a while before the click and after it, so that the program can take it
        // in as held. The time before the click grows with each try: 0.5 seconds, then 0.6, and so
        // on.
        run("xdotool windowfocus --sync " + window + " mousemove --window " + window + " " + at +
            " keydown Alt_L sleep " + std::to_string(0.5 + 0.1 * i) + " click 1 sleep 0.3 keyup Alt_L 2>/dev/null");
        // The click is given again only once the program has surely passed it by: three lines of
        // its step log after it (each flushes what was printed before it; the frames between them
        // read the input) without the line, or a minute without a step log. A click given again
        // after a slow frame took the first would land on the screen that came next.
        const size_t clicked = child.text.size();
        child.waitUntil(
            [&] { return child.text.find(line, from) != std::string::npos || stepLines(child.text, clicked).size() >= 3; },
            60);
        if (child.waitFor(line, 0, from))
            return true;
    }
    return false;
}

// The second click is tried only once the first has been logged. The differences turn heights
// counted from the bottom of the design screen into heights from its top: (952, 28), then (442,
// 402).
bool leaveByHudMenu(Child& child, const std::string& window, int width, int height)
{
    return altClickDesignUntil(child, window, width, height, 892 + 60, 768 - 740, "[exitvehicle] asked") &&
           altClickDesignUntil(child, window, width, height, 382 + 60, 768 - 366, "[hud] leaving the vehicle");
}

// The sum is made anew at each look. Step lines of 20, 25 and 30 frames after the offset satisfy a
// request for 70, where the first two alone do not.
bool waitForFrames(Child& child, size_t from, int frames)
{
    return child.waitUntil(
        [&] {
            int drawn = 0;
            for (const StepLine& s : stepLines(child.text, from))
                drawn += s.frames;
            return drawn >= frames;
        },
        120);
}

std::string spawnedOffline(Child& child, const std::vector<std::string>& env, int vehicle, const std::string& line,
                           int width, int height)
{
    const std::string window = startOfflineWindow(child, env, width, height);
    if (window.empty()) {
        ADD_FAILURE() << "no game window\n" << child.text;
        return "";
    }
    if (!child.waitFor("[loading] finished", 600)) {
        ADD_FAILURE() << "the world did not load\n" << child.text;
        return "";
    }
    // Taken before the spawn, because the awaited line may already arrive while spawnOffline is
    // reading.
    const size_t from = child.text.size();
    if (!spawnOffline(child, window, width, height, vehicle)) {
        ADD_FAILURE() << "no spawn request for vehicle " << vehicle << "\n" << child.text.substr(from);
        return "";
    }
    if (!child.waitFor(line, 120, from)) {
        ADD_FAILURE() << "vehicle " << vehicle << " spawned, but \"" << line << "\" never came\n"
                      << child.text.substr(from);
        return "";
    }
    return window;
}

bool haveTestHost() { return !std::string(QX3_TESTHOST).empty() && access(QX3_TESTHOST, X_OK) == 0; }

// The host must stay alive as long as the port is used, since the destructor of its Child kills
// the process.
int startTestHost(Child& host, const std::vector<std::string>& extra)
{
    std::vector<std::string> args = {QX3_TESTHOST, "-authport", "0", "-gameport", "0", "-chatport", "0", "-seconds", "900"};
    args.insert(args.end(), extra.begin(), extra.end());
    if (!host.start(args, {}) ||
        !host.waitFor(" s\n", 30))
        return 0;
    return portAfter(host.text, "authentication server");
}

// Replaces the whole store, so entries from addSetting have to come after it.
bool writeSettings(const std::string& configHome, int authPort)
{
    const std::string folder = configHome + "/qx3ol";
    mkdir(configHome.c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    std::ofstream out(folder + "/rorere.xml");
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<message what=\"0\">\n"
        << "  <value name=\"config.authoritative\" type=\"bool\" value=\"true\"/>\n"
        << "  <value name=\"launcher.authserver\" type=\"string\" value=\"127.0.0.1:" << authPort << "\"/>\n"
        << "</message>\n";
    return bool(out);
}

// Writes the same file as writeSettings, so the later of the two calls wins. Names go into the XML
// as they are and must need no escaping.
bool writeSwitchesOn(const std::string& configHome, const std::vector<std::string>& names)
{
    mkdir(configHome.c_str(), 0700);
    mkdir((configHome + "/qx3ol").c_str(), 0700);
    std::ofstream out(configHome + "/qx3ol/rorere.xml");
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<message what=\"0\">\n"
        << "  <value name=\"config.authoritative\" type=\"bool\" value=\"true\"/>\n";
    for (const std::string& name : names)
        out << "  <value name=\"" << name << "\" type=\"bool\" value=\"true\"/>\n";
    out << "</message>\n";
    return bool(out);
}

// Needs a store that is already there: a missing file reads as empty text without a closing tag,
// which gives false and writes nothing.
bool addSetting(const std::string& configHome, const char* name, const char* type, const char* value)
{
    const std::string path = configHome + "/qx3ol/rorere.xml";
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t end = text.rfind("</message>");
    if (end == std::string::npos)
        return false;
    text.insert(end, std::string("  <value name=\"") + name + "\" type=\"" + type + "\" value=\"" + value + "\"/>\n");
    // The old content is already held in text, so emptying the file here loses none of it.
    std::ofstream out(path, std::ios::trunc);
    out << text;
    return bool(out);
}

// playOnline waits for the whole credentials line, so the reply at its end is already in text when
// it is searched for.
bool loginOnline(Child& child, Child& host)
{
    return playOnline(child, host) && host.text.find("launcher login") != std::string::npos &&
           host.text.find("launcher credentials, reply 1") != std::string::npos;
}

// The ASSERT macros return from the function and need it to be void, so the window id comes back
// through the pointer. Callers should check for a failure too: the id is already set when the wait
// for loading fails.
void startOnline(Child& host, Child& child, const std::vector<std::string>& env, const std::string& configHome,
                 const OnlineStart& how, std::string* window)
{
    window->clear();
    const int authPort = startTestHost(host, how.hostArgs);
    ASSERT_GT(authPort, 0) << "the test host did not start\n" << host.text;
    // The host's port is known only once it runs, and the program is started only after the store
    // names that port. The caller's env has to lead the program to configHome.
    ASSERT_TRUE(writeSettings(configHome, authPort)) << "no settings store in " << configHome;
    ASSERT_TRUE(child.start({QX3_PROGRAM, "-window", "1", "-width", std::to_string(how.width), "-height",
                             std::to_string(how.height)},
                            env));
    ASSERT_TRUE(loginOnline(child, host)) << "the launcher's login was not answered\n" << host.text << child.text;
    // The game starts with the reply's server and logs in to the game host, then to its chat host.
    ASSERT_TRUE(host.waitFor("game login", 300)) << host.text << child.text;
    ASSERT_TRUE(host.waitFor("chat login", 300)) << host.text << child.text;
    *window = waitForWindow(child, "^QX3OL$");
    ASSERT_FALSE(window->empty()) << "no game window\n" << child.text;
    if (how.loaded) {
        ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
    }
}

// Sends no key when the log already tells of the quit. The process may still be running when this
// returns true; waitExit gives its end.
bool quitProgram(Child& child, const std::string& window)
{
    for (int i = 0; i < 30 && child.text.find("QX3OL Quit") == std::string::npos; ++i) {
        run("xdotool windowfocus --sync " + window + " key --clearmodifiers super+q 2>/dev/null");
        child.waitFor("QX3OL Quit", 2);
    }
    return child.text.find("QX3OL Quit") != std::string::npos;
}

// Dropping the low four bits of each channel makes near shades count as one: 200 and 207 both
// become 12. The area is cut to the picture, and x1 and y1 lie just outside it.
int Picture::colours(int x0, int y0, int x1, int y1) const
{
    std::set<int> seen;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
            const uint8_t* p = at(x, y);
            seen.insert((p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4));
        }
    return int(seen.size());
}

// Unlike colours and mean, this does not cut the area to the picture, so the caller must pass
// bounds that lie within it.
int Picture::count(int x0, int y0, int x1, int y1, bool (*match)(const uint8_t* rgb)) const
{
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            n += match(at(x, y)) ? 1 : 0;
    return n;
}

// An area that holds no pixel of the picture gives 0.0 instead of a division by zero.
double Picture::mean(int channel, int x0, int y0, int x1, int y1) const
{
    double sum = 0;
    long n = 0;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
            sum += at(x, y)[channel];
            ++n;
        }
    return n ? sum / double(n) : 0.0;
}

bool Picture::save(const std::string& path) const
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    fprintf(f, "P6\n%d %d\n255\n", width, height);
    bool ok = fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    // fclose stands first so that the file is closed after a short write too. Its result counts
    // because buffered bytes may fail to be written only then.
    return fclose(f) == 0 && ok;
}

bool grabUntil(Child& child, const std::string& window, Picture& picture,
               const std::function<bool(const Picture&)>& done, int seconds, int gapMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        // A program blocked on a full pipe would stop drawing, so its output is taken before each
        // grab.
        child.waitFor("\x01", 0);
        if (grabWindow(window, picture) && done(picture))
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        child.read(gapMs);
    }
}

// Settled means that two grabs about a second apart differ in under one per cent of the area's
// pixels. At least two good grabs are needed, and an area without pixels never settles, as 0 is
// not less than 0.
bool grabSettled(Child& child, const std::string& window, Picture& picture, int x0, int y0, int x1, int y1,
                 int seconds, int tolerance)
{
    Picture before;
    bool have = false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        child.waitFor("\x01", 0);
        if (grabWindow(window, picture)) {
            if (have && before.width == picture.width && before.height == picture.height) {
                long differing = 0, all = 0;
                for (int y = std::max(0, y0); y < std::min(picture.height, y1); ++y)
                    for (int x = std::max(0, x0); x < std::min(picture.width, x1); ++x, ++all) {
                        const uint8_t *a = before.at(x, y), *b = picture.at(x, y);
                        differing += std::abs(a[0] - b[0]) > tolerance || std::abs(a[1] - b[1]) > tolerance ||
                                     std::abs(a[2] - b[2]) > tolerance;
                    }
                // Of 10000 pixels 99 may differ (9900 < 10000), but 100 may not.
                if (differing * 100 < all)
                    return true;
            }
            before = picture;
            have = true;
        }
        if (std::chrono::steady_clock::now() >= end)
            return false;
        child.read(1000);
    }
}

// Red and green must stand clear of blue, and bright pixels are refused: 100, 110, 60 matches,
// while 200, 210, 60 does not.
bool tankPaint(const uint8_t* p)
{
    return p[1] > p[2] + 30 && p[0] > p[2] + 25 && std::max({p[0], p[1], p[2]}) < 190;
}

// Ratios in whole numbers: green between 40 and 80 per cent of red, blue under 40. So 200, 120, 40
// matches, and 200, 180, 40 has too much green.
bool fireOrange(const uint8_t* c)
{
    return c[0] > 150 && c[1] * 10 > c[0] * 4 && c[1] * 10 < c[0] * 8 && c[2] * 10 < c[0] * 4;
}

// Any earlier failure in the same test counts, so the call belongs after the checks it should
// illustrate. With QX3_PICTURES set, the picture is also saved there whatever the result.
void keepOnFailure(const Picture& picture, const std::string& folder, const char* name)
{
    if (::testing::Test::HasFailure())
        picture.save(folder + "/../" + name);
    if (const char* pictures = std::getenv("QX3_PICTURES"))
        picture.save(std::string(pictures) + "/" + name);
}

namespace {
// Xlib's own error handler ends the process; a window that went away while being read is a
// failed grab here.
int xErrors = 0;
int countXError(Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}
}  // namespace

bool grabWindow(const std::string& windowId, Picture& picture)
{
    char* end = nullptr;
    // Base 0 takes both decimal and 0x ids, and the test of end refuses a string with anything
    // after the number.
    unsigned long id = strtoul(windowId.c_str(), &end, 0);
    if (windowId.empty() || !end || *end)
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // The handler holds for the whole process, so the former one is kept and put back at the end.
    XErrorHandler previous = XSetErrorHandler(countXError);
    xErrors = 0;
    bool ok = false;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, Window(id), &attributes) && attributes.width > 0 && attributes.height > 0) {
        XImage* image = XGetImage(display, Window(id), 0, 0, unsigned(attributes.width),
                                  unsigned(attributes.height), AllPlanes, ZPixmap);
        if (image) {
            picture.width = attributes.width;
            picture.height = attributes.height;
            picture.rgb.assign(size_t(picture.width) * size_t(picture.height) * 3, 0);
            // Counts the zero bits below a mask: 0xff0000 gives 16, so the pixel 0x336699 yields
            // red 0x33. The test for a zero mask keeps the loop from running forever.
            auto shift = [](unsigned long mask) {
                int s = 0;
                while (mask && !(mask & 1)) {
                    mask >>= 1;
                    ++s;
                }
                return s;
            };
            int rs = shift(image->red_mask), gs = shift(image->green_mask), bs = shift(image->blue_mask);
            for (int y = 0; y < picture.height; ++y)
                for (int x = 0; x < picture.width; ++x) {
                    unsigned long p = XGetPixel(image, x, y);
                    uint8_t* o = &picture.rgb[(size_t(y) * size_t(picture.width) + size_t(x)) * 3];
                    o[0] = uint8_t((p & image->red_mask) >> rs);
                    o[1] = uint8_t((p & image->green_mask) >> gs);
                    o[2] = uint8_t((p & image->blue_mask) >> bs);
                }
            XDestroyImage(image);
            ok = true;
        }
    }
    // Waits until the server has dealt with the requests sent, so that a late error is still
    // counted before the former handler returns.
    XSync(display, False);
    XCloseDisplay(display);
    XSetErrorHandler(previous);
    return ok && xErrors == 0;
}

// With the program frozen, its window and its text stay as they are while the action looks at
// them. The action must not wait for new output, as none can come.
bool whileHeld(Child& child, const std::function<void()>& action)
{
    if (child.pid <= 0 || kill(child.pid, SIGSTOP) != 0)
        return false;
    // Stopped once the system says so; then whatever it printed is in the pipe.
    int status = 0;
    // kill only sends the stop; with WUNTRACED, waitpid returns once it has taken effect.
    const bool held = waitpid(child.pid, &status, WUNTRACED) == child.pid && WIFSTOPPED(status);
    child.waitFor("\x01", 0);
    if (held)
        action();
    kill(child.pid, SIGCONT);
    return held;
}

bool grabHeld(Child& child, const std::string& windowId, Picture& picture)
{
    bool grabbed = false;
    // The order of the operands matters: whileHeld runs the lambda that sets grabbed before
    // grabbed is read.
    return whileHeld(child, [&] { grabbed = grabWindow(windowId, picture); }) && grabbed;
}

namespace {
// Key repeat is a setting of the X server, shared by its clients, not of one window.
void setKeyRepeat(bool on)
{
    if (Display* display = XOpenDisplay(nullptr)) {
        if (on)
            XAutoRepeatOn(display);
        else
            XAutoRepeatOff(display);
        XSync(display, False);
        XCloseDisplay(display);
    }
}
}  // namespace

KeyRepeatOff::KeyRepeatOff() { setKeyRepeat(false); }
// Turns the repeat on whatever it was before, so of two objects alive together the first to end
// ends the effect of both.
KeyRepeatOff::~KeyRepeatOff() { setKeyRepeat(true); }

std::string saidLine(const std::string& text) { return "[chat] the player says \"" + text + "\""; }

// Takes what follows the tag on each line, quotes included, with a space after each, in the order
// logged.
std::string linesSaid(const std::string& text, size_t from)
{
    std::string said;
    const std::string key = "[chat] the player says ";
    for (size_t at = text.find(key, from); at != std::string::npos; at = text.find(key, at + 1))
        said += text.substr(at + key.size(), text.find('\n', at) - at - key.size()) + " ";
    return said;
}

void Program::SetUp()
{
    // GTEST_SKIP returns from here, and the test's body is then not run.
    if (std::string(QX3_PROGRAM).empty() || access(QX3_PROGRAM, X_OK) != 0)
        GTEST_SKIP() << "the program is not built";
    // Its own settings, logs and defaults, the packed demo data the build made; no leak report from
    // the GL driver at exit.
    env = {"XDG_CONFIG_HOME=" + home.path() + "/config", "XDG_DOCUMENTS_DIR=" + home.path() + "/Documents",
           "XDG_STATE_HOME=" + home.path() + "/state", std::string("QX3_DATA_DIR=") + qx3ProgramDataPath,
           "ASAN_OPTIONS=detect_leaks=0"};
    // At most 30 frames a second, so that the programs of the tests run side by side share the
    // cores (QX3_MAX_FPS set for the tests, 0 for none, takes its place).
    if (!std::getenv("QX3_MAX_FPS"))
        env.push_back("QX3_MAX_FPS=30");
}

// Checks for a display name and for xdotool on the path; whether the display can be opened is not
// tried.
bool Program::haveX()
{
    const char* display = getenv("DISPLAY");
    return display && *display && !run("command -v xdotool").empty();
}

void clickAt(const std::string& window, int x, int y)
{
    run("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
        " sleep 0.3 click 1 2>/dev/null");
}

// The centre (512, 384) of the design screen becomes (320, 240) in a window of 640 x 480.
void clickDesign(const std::string& window, int width, int height, int x, int yFromTop)
{
    clickAt(window, x * width / 1024, yFromTop * height / 768);
}

namespace {
// The offline screen's menu panel: its blue (the spawn choice on its left is left out).
bool panelBlue(const uint8_t* p) { return p[2] > 180 && p[0] < 90 && p[1] < 90; }
int menuPanel(const Picture& p) { return p.count(p.width * 3 / 8, 0, p.width * 5 / 8, p.height, panelBlue); }
// The panel fills a good part of the middle columns while the menu is up (about a tenth of them at 640 x 480).
int menuPanelShown(const Picture& p) { return p.width * p.height / 4 / 30; }
}  // namespace

bool settingsAboutShown(const Picture& p)
{
    // The rows of the 1024 x 768 design screen from the top where each line's caption stands,
    // 24 high and 30 apart, over the width of the tab's page.
    auto dark = [](const uint8_t* c) { return c[0] < 60 && c[1] < 60 && c[2] < 60; };
    const int x0 = 342 * p.width / 1024, x1 = 682 * p.width / 1024;
    // Four rows, from 290 to 380, must each hold at least 30 dark pixels, so a single missing
    // caption gives false.
    for (int top = 290; top <= 380; top += 30)
        if (p.count(x0, top * p.height / 768, x1, (top + 24) * p.height / 768, dark) < 30)
            return false;
    return true;
}

// The limits lie apart on purpose: at 640 x 480 the menu is up above 2560 panel pixels and gone
// below 256, and a count between them is neither.
bool offlineMenuGone(const Picture& picture) { return menuPanel(picture) < menuPanelShown(picture) / 10; }

// The menu must be seen before it can be seen to go, since a screen not yet drawn has no panel
// pixels either. Both parts share one deadline, though the wait after the last click may run past
// it.
bool playOffline(Child& child, const std::string& window, int width, int height, Picture& picture, int seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    if (!grabUntil(child, window, picture, [](const Picture& p) { return menuPanel(p) > menuPanelShown(p); }, seconds)) {
        std::printf("[ the offline screen's menu did not show: %d pixels of its panel ]\n", menuPanel(picture));
        return false;
    }
    const int up = menuPanel(picture);
    for (int clicks = 1; std::chrono::steady_clock::now() < end; ++clicks) {
        clickDesign(window, width, height, 512, 768 - (420 + 20));
        if (grabUntil(child, window, picture, offlineMenuGone, 15)) {
            std::printf("[ \"Play\": the menu's %d panel pixels gone after %d click(s) ]\n", up, clicks);
            return true;
        }
    }
    std::printf("[ \"Play\": the menu stayed: %d panel pixels ]\n", menuPanel(picture));
    return false;
}

// Reads each step line after the offset. The six leading values must all be there or the line is
// passed over; the parts after the speed are optional, and a missing one leaves its field as
// StepLine sets it.
std::vector<StepLine> stepLines(const std::string& text, size_t from)
{
    std::vector<StepLine> lines;
    const std::string tag = "[mlUpdateVehicle] ";
    for (size_t at = text.find(tag, from); at != std::string::npos; at = text.find(tag, at + 1)) {
        StepLine l;
        if (std::sscanf(text.c_str() + at + tag.size(), "%d steps in game second %d; at %lf %lf %lf m, %lf m/s",
                        &l.steps, &l.second, &l.x, &l.y, &l.z, &l.speed) == 6) {
            const size_t unit = text.find(" m/s", at);
            l.afloat = unit != std::string::npos && text.compare(unit + 4, 8, ", afloat") == 0;
            if (l.afloat)
                std::sscanf(text.c_str() + unit + 4, ", afloat %lf m over the water", &l.overWater);
            // The heading counts only before the line's end, or a line without one would take the
            // heading of the next.
            const size_t heading = text.find(", heading ", unit);
            if (heading != std::string::npos && heading < text.find('\n', at))
                std::sscanf(text.c_str() + heading, ", heading %lf deg, bank %lf", &l.heading, &l.bank);
            // Searched from the speed's unit on, because an earlier "; " stands before the
            // position.
            const size_t frames = text.find("; ", unit), end = text.find('\n', unit);
            if (frames != std::string::npos && frames < end)
                std::sscanf(text.c_str() + frames, "; %d frames", &l.frames);
            lines.push_back(l);
        }
    }
    return lines;
}

bool waitForSteps(Child& child, size_t from, size_t count, int seconds)
{
    return child.waitUntil([&] { return stepLines(child.text, from).size() >= count; }, seconds);
}

namespace {

// Clicks the spawn choice's button of a vehicle until the program logs `logged`.
bool clickSpawnUntil(Child& child, const std::string& window, int width, int height, int vehicle,
                     const std::string& logged)
{
    // The spawn panel at (20, 200) of the design screen; its vehicle buttons (200 x 24) at
    // (10, 330 - 26 * n) of the panel; centres counted from the top of the screen.
    // The line counts only when it comes after the first click (an earlier spawn logged it too).
    const size_t from = child.text.size();
    auto logs = [&] { return child.text.find(logged, from) != std::string::npos; };
    for (int i = 0; i < 20; ++i) {
        // Each button lies 26 below the one before, so vehicle 0 is clicked at (130, 226) and
        // vehicle 3 at (130, 304) of the design screen.
        clickDesign(window, width, height, 20 + 10 + 100, 768 - (200 + 330 + 12) + 26 * vehicle);
        if (child.waitUntil(logs, 3))
            return true;
    }
    return false;
}

}  // namespace

bool spawnOffline(Child& child, const std::string& window, int width, int height, int vehicle)
{
    return clickSpawnUntil(child, window, width, height, vehicle,
                           "[spawn] vehicle type " + std::to_string(vehicle) + " at");
}

bool spawnThroughHost(Child& child, const std::string& window, int width, int height, int vehicle)
{
    // Here two vehicle numbers share a button, as the division drops the remainder: 6 and 7 both
    // click button 3.
    return clickSpawnUntil(child, window, width, height, vehicle / 2, "[spawn] reserved ");
}

// Fills why and returns an empty id at the first stage that fails. The program is started at 640 x
// 480 while the clicks are scaled by kWindowWidth and kWindowHeight, so these have to agree.
std::string riflemanOnline(Child& host, Child& child, const std::vector<std::string>& hostArgs,
                           const std::vector<std::string>& env, const std::string& home, std::string& why)
{
    const int authPort = startTestHost(host, hostArgs);
    if (authPort <= 0 || !writeSettings(home + "/config", authPort) ||
        !child.start({QX3_PROGRAM, "-window", "1", "-width", "640", "-height", "480"}, env) ||
        !loginOnline(child, host) || !host.waitFor("chat login", 300)) {
        why = "no login\n" + host.text + child.text;
        return "";
    }
    const std::string window = waitForWindow(child, "^QX3OL$");
    if (window.empty() || !child.waitFor("[loading] finished", 600)) {
        why = "no window or loading\n" + child.text;
        return "";
    }
    for (int i = 0; i < 10 && !host.waitFor("persona 1001 chosen", 3); ++i)
        clickDesign(window, kWindowWidth, kWindowHeight, 512, 180);
    if (host.text.find("persona 1001 chosen") == std::string::npos ||
        !spawnThroughHost(child, window, kWindowWidth, kWindowHeight, kSpawnRifleman) ||
        !host.waitFor("own state of vehicle ", 60) || !child.waitFor("[fpFPSLoadModels] soldier of kind 0 set up", 120)) {
        why = "no rifleman in the world\n" + host.text + child.text;
        return "";
    }
    return window;
}

std::vector<std::string> atTheDockBesideALaunch(const std::vector<std::string>& extra)
{
    std::vector<std::string> args = {"-hitafter", "0", "-exitafter", "0", "-players", "1", "-spawnbuilding", "25",
                                     "-moored", "0.5"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// The newest mouse line in the whole text decides, and none at all counts as free. Each of the two
// waits has the full time, so together they may last twice the given seconds.
bool backOnOfflineScreen(Child& child, size_t from, int seconds)
{
    const std::string mouse = "[mouse] ";
    return child.waitFor("[uiShowDespawnScreen] offline", seconds, from) && child.waitUntil([&] {
        const size_t last = child.text.rfind(mouse);
        return last == std::string::npos || (child.text.compare(last + mouse.size(), 12, "pointer free") == 0 &&
                                             child.text.find('\n', last) != std::string::npos);
    }, seconds);
}

bool backToOfflineScreen(Child& child, const std::string& window, int width, int height)
{
    // Taken before leaving, because the line of the offline screen may arrive while leaveByHudMenu
    // is still reading.
    const size_t from = child.text.size();
    return leaveByHudMenu(child, window, width, height) && backOnOfflineScreen(child, from);
}

bool stepTownUntil(Child& child, const std::string& window, const std::string& chosen, int width, int height)
{
    const size_t from = child.text.size();
    for (int i = 0; i < 10; ++i) {
        // The button lies at (114, 184) of the design screen. The program gets 3 seconds to log
        // the wanted choice before the next click.
        clickDesign(window, width, height, 20 + 10 + 84, 768 - (200 + 370 + 14));
        if (child.waitFor(chosen, 3, from))
            return true;
    }
    return false;
}

}  // namespace qx3prog
