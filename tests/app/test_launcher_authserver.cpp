// Where the launcher finds its authentication server: "host" or "host:port" from the option or
// the setting; anything else falls back to the built-in host on port 27015.
#include <gtest/gtest.h>

#include <string>

#include "app/launcher.h"

namespace {

TEST(LauncherAuthServer, HostAndPortAreSplitAndBadTextFallsBack)
{
    const std::string longName(300, 'a');
    struct Case {
        const char* text;
        bool ok;
        const char* host;  // null: the built-in host
        int port;
    } cases[] = {
        {"127.0.0.1:43501", true, "127.0.0.1", 43501},
        {"auth.example.org", true, "auth.example.org", 27015},
        {"localhost:1", true, "localhost", 1},
        {"localhost:65535", true, "localhost", 65535},
        {"localhost:0", false, nullptr, 27015},
        {"localhost:65536", false, nullptr, 27015},
        {"localhost:-5", false, nullptr, 27015},
        {"localhost:12a", false, nullptr, 27015},
        {"localhost: 80", false, nullptr, 27015},
        {"localhost:", false, nullptr, 27015},
        {":8080", false, nullptr, 27015},
        {"", false, nullptr, 27015},
        {nullptr, false, nullptr, 27015},
        {longName.c_str(), false, nullptr, 27015},
    };
    std::string builtIn;
    uint16_t builtInPort = 0;
    launcherSplitAuthServer(nullptr, builtIn, builtInPort);
    EXPECT_FALSE(builtIn.empty());
    for (const Case& c : cases) {
        std::string host = "unchanged";
        uint16_t port = 1234;
        EXPECT_EQ(launcherSplitAuthServer(c.text, host, port), c.ok) << (c.text ? c.text : "(null)");
        EXPECT_EQ(host, c.host ? std::string(c.host) : builtIn) << (c.text ? c.text : "(null)");
        EXPECT_EQ(port, c.port) << (c.text ? c.text : "(null)");
    }
}

TEST(LauncherAuthServer, TheGameServerAddressIsWrittenAsDottedText)
{
    // Addresses from 128.0.0.0 up are as good as the low ones (a signed number would be negative).
    EXPECT_EQ(launcherDottedAddress(0x7F000001u), "127.0.0.1");
    EXPECT_EQ(launcherDottedAddress(0xC0A80105u), "192.168.1.5");
    EXPECT_EQ(launcherDottedAddress(0xFFFFFFFFu), "255.255.255.255");
    EXPECT_EQ(launcherDottedAddress(0u), "0.0.0.0");
}

}  // namespace
