// The running program against a hostile test host: for two minutes the host sends bad records
// between its good ones (random bytes, cut and bit-flipped position lists, vehicles of no country
// or type, positions at the edge of the range, impossible hits, overlong chat lines, fired objects
// of no ammunition); the client logs what it drops, each kind with its own line (the chat lines of
// a bad sender or text counted once a minute), keeps running and quits cleanly, and its resident
// memory stays flat after the first half-minute.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "program_support.h"

namespace {

using namespace qx3prog;

int countOf(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// The hostile host and the program logged in to it, up to the chat host's login and the game window.
const OnlineStart kAgainstHostileHost{{"-hostile"}, false, 640, 480};

// Resident memory of a process in KiB (VmRSS), or 0 when it cannot be read.
long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// One run against the hostile host: its bad records are dropped, each kind named, and the
// program's resident memory, sampled every five seconds for two minutes from the chat login on,
// stays flat after the first half-minute.
TEST_F(Program, AHostileHostsBadRecordsAreDroppedAndMemoryStaysFlat)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";
    // A sanitized build keeps freed blocks aside for a while: a small quarantine lets its resident
    // memory settle as a plain build's does.
    std::vector<std::string> childEnv = env;
    childEnv.push_back("ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=4:thread_local_quarantine_size_kb=64");
    Child host, child;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startOnline(host, child, childEnv, home.path() + "/config", kAgainstHostileHost, &window));

    // Each bad record the host builds the same way every time has its own line where it is dropped.
    const char* const dropped[] = {
        " of country 11 refused",                       // a vehicle of no country
        " of unknown type 4.2.15.31 refused",           // a vehicle of no type
        " altitude, the end of the range, refused",     // a vehicle at the edge of the range
        "[comm] vehicle hit with 200 hits refused",     // more hits than a report holds
        "[sto] relayed round 9999 (ammunition 65535) is not a round's flight; not started",
    };
    auto everyKindDropped = [&] {
        host.waitFor("\x01", 0);
        if (countOf(host.text, "[testhost] hostile:") <= 200)
            return false;
        for (const char* line : dropped)
            if (child.text.find(line) == std::string::npos)
                return false;
        return true;
    };
    // Samples every five seconds (the output read on the way, so that the program never waits on
    // its pipe) for two minutes, and on until more than 200 bad records have come and each kind
    // was dropped (within a generous limit); the first half-minute is the warm-up. The client must
    // still be there to take the quit request.
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    std::vector<std::pair<double, long>> samples;
    while (seconds() < 120 || (seconds() < 400 && !everyKindDropped())) {
        child.waitFor("QX3OL Quit", 5);
        ASSERT_EQ(child.text.find("QX3OL Quit"), std::string::npos) << "the program quit under the bad records";
        samples.emplace_back(seconds(), residentKiB(child.pid));
    }
    host.waitFor("\x01", 0);
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
    {
        SCOPED_TRACE("the hostile host's bad records are dropped, each kind named");
        EXPECT_GT(countOf(host.text, "[testhost] hostile:"), 200) << host.text;
        // The client named what it dropped (each kind of line once in the test's output).
        EXPECT_GT(countOf(child.text, "refused") + countOf(child.text, "dropped"), 10) << child.text;
        std::map<std::string, std::string> kinds;
        for (size_t at = 0, end; (end = child.text.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = child.text.substr(at, end - at);
            if (line.find("refused") != std::string::npos || line.find("dropped") != std::string::npos)
                kinds.emplace(line.substr(0, line.find_first_of("0123456789")), line);
        }
        for (const auto& kind : kinds)
            std::printf("dropped: %s\n", kind.second.c_str());
        for (const char* line : dropped)
            EXPECT_NE(child.text.find(line), std::string::npos) << line;
        // Chat lines of a bad sender or text are dropped too, counted in one line a minute.
        const int told = countOf(child.text, " with a sender or text that is not valid dropped");
        EXPECT_GE(told, 1) << child.text;
        EXPECT_LE(told, 1 + int(seconds() / 60)) << child.text;
    }
    {
        SCOPED_TRACE("memory stays flat against the hostile host");
        std::string table;
        for (const auto& s : samples)
            table += std::to_string(int(s.first)) + " s: " + std::to_string(s.second) + " KiB\n";
        std::printf("resident memory:\n%s", table.c_str());
        long base = 0, most = 0;
        for (const auto& s : samples) {
            if (s.first < 30 || s.first > 120)
                continue;
            if (base == 0)
                base = s.second;
            most = std::max(most, s.second);
        }
        ASSERT_GT(base, 0) << table;
        EXPECT_LE(double(most), double(base) * 1.05) << "resident memory grew by more than 5 % after the first "
                                                         "half-minute:\n"
                                                      << table;
    }
}

}  // namespace
