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
// The slot and its record, with the table's entries by name for the start-up check.
ServiceTable<SHELL_SERVICE, kNeutral> gService("the shell service (SHELL_SERVICE)",
                                               {SHELL_SERVICE_ENTRIES(SERVICE_ENTRY_NAME)});

}  // namespace

void shellServiceInstall(const SHELL_SERVICE* service) { gService.install(service); }
const SHELL_SERVICE& shellService() { return gService.table(); }
