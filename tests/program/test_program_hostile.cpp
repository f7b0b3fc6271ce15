// The running program against a hostile test host: for two minutes the host sends bad records
// between its good ones (random bytes, cut and bit-flipped position lists, vehicles of no country
// or type, positions at the edge of the range, impossible hits, overlong chat lines, fired objects
// of no ammunition); the client logs what it drops, each kind with its own line, keeps running and
// quits cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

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

TEST_F(Program, AHostileHostsBadRecordsAreDroppedForTwoMinutes)
{
    QX3_NEEDS_X();
    if (!haveTestHost())
        GTEST_SKIP() << "tools/testhost is not built";
    Child host;
    const int authPort = startTestHost(host, {"-hostile"});
    ASSERT_GT(authPort, 0) << host.text;

    Child child;
    ASSERT_TRUE(child.start({QX3_PROGRAM, "-window", "1", "-width", "640", "-height", "480", "-authserver",
                             "127.0.0.1:" + std::to_string(authPort)},
                            env));
    ASSERT_TRUE(playOnline(child, host)) << host.text << child.text;
    ASSERT_TRUE(host.waitFor("chat login", 240)) << host.text << child.text;
    const std::string window = waitForWindow(child, "^QX3OL$", 180);
    ASSERT_FALSE(window.empty()) << child.text;

    // Each bad record the host builds the same way every time has its own line where it is dropped.
    const char* const dropped[] = {
        " of country 11 refused",                       // a vehicle of no country
        " of unknown type 4.2.15.31 refused",           // a vehicle of no type
        " altitude, the end of the range, refused",     // a vehicle at the edge of the range
        "[comm] vehicle hit with 200 hits refused",     // more hits than a report holds
        "[sto] relayed round 9999 (ammunition 65535) is not a round's flight; not started",
    };
    // Bad records until more than 200 have come (about two minutes of them) and each kind was
    // dropped; the client must still be there to take the quit request.
    child.waitUntil([&] {
        host.waitFor("\x01", 0);
        if (countOf(host.text, "[testhost] hostile:") <= 200)
            return false;
        for (const char* line : dropped)
            if (child.text.find(line) == std::string::npos)
                return false;
        return true;
    }, 400);
    host.waitFor("\x01", 0);
    EXPECT_GT(countOf(host.text, "[testhost] hostile:"), 200) << host.text;
    EXPECT_EQ(child.text.find("QX3OL Quit"), std::string::npos) << child.text;
    ASSERT_TRUE(quitProgram(child, window)) << child.text;
    EXPECT_EQ(child.waitExit(60), 0) << child.text;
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
}

}  // namespace
