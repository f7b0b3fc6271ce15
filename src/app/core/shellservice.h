// The shell service (SHELL_SERVICE).
#pragma once

#include "app/core/cfg.h"

// The shell service: what appcore and the parser ask of the program shell above them: its settings
// store, behind every module's accessors of app/core/cfg.h; the viewport and interface that follow
// a new surface size (app/core/display.h); the loading screen and network kept alive while a file
// is parsed; the game client's chat connection, which takes the chat preferences. The shell installs it once, when it loads the settings (startupInstallShellService,
// from cfgLoad); until then the neutral service answers: no store (setters store nothing, getters
// find nothing, the defaults are used, nothing is saved), nothing follows a size, no pumping, no
// chat connection.
struct SHELL_SERVICE {
  // The settings store by key: `type` is a row type; the value is a bool for CFG_BOOL, a float, a
  // double, a const char* for CFG_STRING and an int32_t for the others. Set: 1 on success, 0 when
  // the key holds another kind; find: 1 when the key holds a value of that kind.
  int (*storeSet)(const char* key, int type, const void* value);
  int (*storeFind)(const char* key, int type, void* out);
  // Does what applying the setting at that index does (screen mode, language, fonts, ...).
  void (*applySetting)(int index);
  // Writes the store to its file; 1 on success.
  int (*storeSave)();
  // Saves or restores a named view's state in the store (see cfgSaveViewState).
  void (*saveViewState)(kaui::View* view, int flags);
  void (*restoreViewState)(kaui::View* view, int flags);
  // The surface changed size after start-up (the new size in pixels).
  void (*surfaceResized)(int width, int height);
  // Called once per line a parser reads: the loading screen and, online, the network.
  void (*pumpLine)();
  // Sends chat preferences on the chat connection in one array; false (nothing sent) without one.
  bool (*sendChatPreferences)(const CFGCHATPREF* prefs, int count);
};
// Null puts back the neutral service. A table is kept by address: it must outlive its use.
void shellServiceInstall(const SHELL_SERVICE* service);
// The installed service (the neutral one when none is).
const SHELL_SERVICE& shellService();
