// The program tests' loopback host helpers.
#include "online_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace qx3prog {

bool haveTestHost() { return !std::string(QX3_TESTHOST).empty() && access(QX3_TESTHOST, X_OK) == 0; }

int portAfter(const std::string& text, const std::string& label)
{
    const size_t at = text.find(label + " 127.0.0.1:");
    if (at == std::string::npos)
        return 0;
    return std::atoi(text.c_str() + at + label.size() + 11);
}

int startTestHost(Child& host)
{
    if (!host.start({QX3_TESTHOST, "-authport", "0", "-gameport", "0", "-chatport", "0", "-seconds", "900"}, {}) ||
        !host.waitFor(" s\n", 30))
        return 0;
    return portAfter(host.text, "authentication server");
}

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

std::string waitForWindow(const Child& child, const std::string& pattern)
{
    std::string window;
    for (int i = 0; i < 360 && window.empty(); ++i) {
        window = findWindow(child.pid, pattern);
        if (window.empty())
            usleep(500000);
    }
    return window;
}

bool loginOnline(Child& child, Child& host)
{
    // Any name and password: Alt+U and Alt+P reach the two fields, Alt+O is "Play online".
    if (waitForWindow(child, "^QX3OL Launcher").empty())
        return false;
    for (int i = 0; i < 30 && !host.waitFor("launcher credentials", 2); ++i) {
        const std::string launcher = findWindow(child.pid, "^QX3OL Launcher");
        if (launcher.empty())
            continue;
        run("xdotool windowfocus --sync " + launcher + " key --clearmodifiers alt+u ctrl+a type Tester 2>/dev/null");
        run("xdotool windowfocus --sync " + launcher + " key --clearmodifiers alt+p ctrl+a type secret 2>/dev/null");
        run("xdotool windowfocus --sync " + launcher + " key --clearmodifiers alt+o 2>/dev/null");
    }
    return host.text.find("launcher login") != std::string::npos &&
           host.text.find("launcher credentials, reply 1") != std::string::npos;
}

}  // namespace qx3prog
