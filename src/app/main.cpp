// Process entry of the client: the command line, then the application loop with its delegate.
#include <cstdio>

#include "app/delegate.h"
#include "app/launcher.h"
#include "app/options.h"
#include "base/log.h"
#include "client/Client.h"
#include "platform/app/app.h"
#include "platform/launcher/launcher.h"

int main(int argc, char** argv)
{
    // Log lines reach a pipe as they are written, each repeated line counted rather than printed
    // again and again.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    logFilterStandardStreams();
    sysInitArgs(argc, argv);
    QX3AppDelegate::initialize();
    // The launcher's windows and alerts are GTK ones.
    launcherViewFactory = [](PlatLauncherActions* actions) {
        platLauncherUseGtkAlerts();
        return platLauncherCreateGtkView(actions);
    };
    launcherNetworkInstaller = clientInstallAllCallbacks;
    QX3AppDelegate delegate;
    return platAppRun(&delegate);
}
