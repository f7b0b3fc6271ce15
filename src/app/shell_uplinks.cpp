// The shell service (app/core/shellservice.h), filled by the shell.
#include "app/cfgstore.h"
#include "app/core/shellservice.h"
#include "app/startup.h"
#include "app/sysmain.h"
#include "client/chat.h"

void startupInstallShellService()
{
  // Static storage keeps the table's address valid after this function returns, so the pointer
  // handed over below cannot dangle. A member of SHELL_SERVICE that is not named here would be
  // null.
  static const SHELL_SERVICE kShell = {
      .storeSet = cfgStoreSet,
      .storeFind = cfgStoreFind,
      .applySetting = cfgApplySetting,
      .storeSave = cfgStoreSave,
      .saveViewState = cfgStoreSaveViewState,
      .restoreViewState = cfgStoreRestoreViewState,
      .surfaceResized = sysmainSurfaceResized,
      .pumpLine = sysmainPumpLine,
      .sendChatPreferences = chatSendPreferences,
  };
  shellServiceInstall(&kShell);
}
