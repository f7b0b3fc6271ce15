// The shell service (app/core/shellservice.h), filled by the shell: its settings store, the
// viewport and interface following the surface size, the loading screen and network pumped while
// a file is parsed, the game client's chat connection for the chat preferences.
#include "app/cfgstore.h"
#include "app/core/shellservice.h"
#include "app/startup.h"
#include "app/sysmain.h"
#include "client/chat.h"

void startupInstallShellService()
{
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
