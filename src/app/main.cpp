// Process entry of the client: the command line, then the application loop with its delegate.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/delegate.h"
#include "app/launcher.h"
#include "app/core/options.h"
#include "app/sysmain.h"
#include "base/base.h"
#include "base/log.h"
#include "client/Client.h"
#include "platform/app/app.h"
#include "platform/launcher/launcher.h"
#include "platform/sys/platform.h"

namespace {

// The program again from its start, at the launcher: the same command line without the options
// that name a game server (they would log in at once with a spent one-time password).
void startAgainAtLauncher(int argc, char** argv)
{
    static const char* const kServerOptions[] = {"-serverip", "-serverport", "-serverotp", "-ticket", "-bypass"};
    std::vector<char*> kept;
    for (int i = 0; i < argc; ++i) {
        bool server = false;
        for (const char* option : kServerOptions)
            server |= std::strcmp(argv[i], option) == 0;
        if (server) {
            ++i;  // and its value
            continue;
        }
        kept.push_back(argv[i]);
    }
    kept.push_back(nullptr);
    std::printf("QX3OL back to the launcher\n");
    std::fflush(stdout);
    execv("/proc/self/exe", kept.data());
    std::printf("QX3OL could not start again: %s\n", std::strerror(errno));
}

}  // namespace

int main(int argc, char** argv)
{
    // Large blocks go back to the system when freed, before the first of them is taken.
    sysFixAllocatorThresholds();
    // Log lines reach a pipe as they are written, each repeated line counted rather than printed
    // again and again.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    logFilterStandardStreams();
    // SIGTERM and SIGINT end the program in order (settings saved), not at once.
    platCatchTermination();
    sysInitArgs(argc, argv);
    QX3AppDelegate::initialize();
    // The launcher's windows and alerts are GTK ones.
    launcherViewFactory = [](PlatLauncherActions* actions) {
        platLauncherUseGtkAlerts();
        return platLauncherCreateGtkView(actions);
    };
    launcherNetworkInstaller = clientInstallAllCallbacks;
    QX3AppDelegate delegate;
    const int status = platAppRun(&delegate);
    if (sysmainLauncherRequested())
        startAgainAtLauncher(argc, argv);
    return status;
}
