// The running program's memory against a hostile test host: after the first half-minute of bad
// records its resident memory stays flat (within 5 %) for the rest of two minutes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "program_support.h"

namespace {

using namespace qx3prog;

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

TEST_F(Program, MemoryStaysFlatAgainstAHostileHost)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";
    Child host;
    const int authPort = startTestHost(host, {"-hostile"});
    ASSERT_GT(authPort, 0) << host.text;

    // A sanitized build keeps freed blocks aside for a while: a small quarantine lets its resident
    // memory settle as a plain build's does.
    std::vector<std::string> childEnv = env;
    childEnv.push_back("ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=4:thread_local_quarantine_size_kb=64");
    Child child;
    ASSERT_TRUE(child.start({QX3_PROGRAM, "-window", "1", "-width", "640", "-height", "480", "-authserver",
                             "127.0.0.1:" + std::to_string(authPort)},
                            childEnv));
    ASSERT_TRUE(playOnline(child, host)) << host.text << child.text;
    ASSERT_TRUE(host.waitFor("chat login", 240)) << host.text << child.text;
    const std::string window = waitForWindow(child, "^QX3OL$", 180);
    ASSERT_FALSE(window.empty()) << child.text;

    // Samples every five seconds for two minutes from the chat login on (the output read on the
    // way, so that the program never waits on its pipe); the first half-minute is the warm-up.
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    std::vector<std::pair<double, long>> samples;
    while (seconds() < 120) {
        child.waitFor("QX3OL Quit", 5);
        ASSERT_EQ(child.text.find("QX3OL Quit"), std::string::npos) << "the program quit under the bad records";
        samples.emplace_back(seconds(), residentKiB(child.pid));
    }
    host.waitFor("\x01", 0);
    std::string table;
    for (const auto& s : samples)
        table += std::to_string(int(s.first)) + " s: " + std::to_string(s.second) + " KiB\n";
    std::printf("resident memory:\n%s", table.c_str());
    EXPECT_NE(host.text.find("[testhost] hostile:"), std::string::npos) << host.text;

    long base = 0, most = 0;
    for (const auto& s : samples) {
        if (s.first < 30)
            continue;
        if (base == 0)
            base = s.second;
        most = std::max(most, s.second);
    }
    ASSERT_GT(base, 0) << table;
    EXPECT_LE(double(most), double(base) * 1.05) << "resident memory grew by more than 5 % after the first "
                                                     "half-minute:\n"
                                                  << table;
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
