// The shell service and its neutral answers while none is installed.
#include "app/core/shellservice.h"

#include <cstdio>

#include "app/core/services.h"

namespace {

// The first use of the store before there is one is logged once.
int noStore()
{
  static bool told = std::printf("[cfg] no settings store installed yet; the defaults are used\n") > 0;
  (void)told;
  return 0;
}

const SHELL_SERVICE kNeutral = {
    .storeSet = [](const char*, int, const void*) { return noStore(); },
    .storeFind = [](const char*, int, void*) { return noStore(); },
    .applySetting = [](int) {},
    .storeSave = [] { return noStore(); },
    .saveViewState = [](kaui::View*, int) { noStore(); },
    .restoreViewState = [](kaui::View*, int) { noStore(); },
    .surfaceResized = [](int, int) {},
    .pumpLine = [] {},
    .sendChatPreferences = [](const CFGCHATPREF*, int) { return false; },
};
const SHELL_SERVICE* gService = &kNeutral;
// The table's entries, for the start-up check to name one left empty.
const ServiceEntry kShellServiceEntries[] = {
    SERVICE_ENTRY(SHELL_SERVICE, storeSet), SERVICE_ENTRY(SHELL_SERVICE, storeFind),
    SERVICE_ENTRY(SHELL_SERVICE, applySetting), SERVICE_ENTRY(SHELL_SERVICE, storeSave),
    SERVICE_ENTRY(SHELL_SERVICE, saveViewState), SERVICE_ENTRY(SHELL_SERVICE, restoreViewState),
    SERVICE_ENTRY(SHELL_SERVICE, surfaceResized), SERVICE_ENTRY(SHELL_SERVICE, pumpLine),
    SERVICE_ENTRY(SHELL_SERVICE, sendChatPreferences),
};
Service gRecord("the shell service (SHELL_SERVICE)", serviceEntries<SHELL_SERVICE>(kShellServiceEntries));

}  // namespace

void shellServiceInstall(const SHELL_SERVICE* service) { serviceInstallTable(gService, service, kNeutral, gRecord); }
const SHELL_SERVICE& shellService() { return *gService; }
