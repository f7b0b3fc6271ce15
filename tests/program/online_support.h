// What the program tests against the loopback test host share: the host started on ports the
// system chooses, a settings store naming its authentication server, and the launcher's login
// with a typed name and password on "Play online".
#pragma once

#include <string>

#include "program_support.h"

#ifndef QX3_TESTHOST
#define QX3_TESTHOST ""
#endif

namespace qx3prog {

// True when tools/testhost is built (else the test should skip).
bool haveTestHost();
// Starts the test host for 900 seconds on ports of the system's choice; the authentication
// server's port, or 0 when the host did not start.
int startTestHost(Child& host);
// A settings store that names the authentication server (and is authoritative, so no legacy
// settings file is imported over it).
bool writeSettings(const std::string& configHome, int authPort);
// Types a name and password into the launcher and presses "Play online" until the host has
// answered the credentials; true then.
bool loginOnline(Child& child, Child& host);

}  // namespace qx3prog
