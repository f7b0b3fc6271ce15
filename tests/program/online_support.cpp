// The program tests' loopback host helpers.
#include "online_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace qx3prog {

bool haveTestHost() { return !std::string(QX3_TESTHOST).empty() && access(QX3_TESTHOST, X_OK) == 0; }

// Gives 0 when the host did not start, was not ready within 30 seconds or printed no
// authentication server address, so one test covers all three.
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
    // The results of mkdir are not looked at: a folder that already exists is fine, and one that
    // cannot be made shows as a file that does not open.
    mkdir(configHome.c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    std::ofstream out(folder + "/rorere.xml");
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<message what=\"0\">\n"
        << "  <value name=\"config.authoritative\" type=\"bool\" value=\"true\"/>\n"
        << "  <value name=\"launcher.authserver\" type=\"string\" value=\"127.0.0.1:" << authPort << "\"/>\n"
        << "</message>\n";
    return bool(out);
}

bool loginOnline(Child& child, Child& host)
{
    // playOnline comes first because it gathers the host's output that the two searches read.
    return playOnline(child, host) && host.text.find("launcher login") != std::string::npos &&
           host.text.find("launcher credentials, reply 1") != std::string::npos;
}

}  // namespace qx3prog
