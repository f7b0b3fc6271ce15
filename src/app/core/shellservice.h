// The shell service (SHELL_SERVICE): what appcore and the parser ask of the program shell above
// them. The shell installs it when it loads the settings (startupInstallShellService, from
// cfgLoad); until then the neutral service answers: no store (nothing stored, found or saved: the
// defaults are used), nothing follows a size, no pumping, no chat connection.
#pragma once

#include "app/core/cfg.h"
#include "app/core/servicelist.h"

// Its entries in order, each ENTRY(return type, name, (parameters)) (app/core/servicelist.h).
#define SHELL_SERVICE_ENTRIES(ENTRY)                                                                           \
  /* The settings store behind every module's accessors (cfg.h), by key and row type (the value a bool, float, \
     double, const char* or int32_t): set and find answer 1 on success; a row applied; the store saved to its  \
     file; a named view's state saved or restored. */                                                          \
  ENTRY(int, storeSet, (const char* key, int type, const void* value))                                         \
  ENTRY(int, storeFind, (const char* key, int type, void* out))                                                \
  ENTRY(void, applySetting, (int index))                                                                       \
  ENTRY(int, storeSave, ())                                                                                    \
  ENTRY(void, saveViewState, (kaui::View* view, int flags))                                                    \
  ENTRY(void, restoreViewState, (kaui::View* view, int flags))                                                 \
  /* The surface changed size after start-up: the viewport and the interface follow. */                        \
  ENTRY(void, surfaceResized, (int width, int height))                                                         \
  /* Once per line a parser reads: the loading screen and, online, the network. */                             \
  ENTRY(void, pumpLine, ())                                                                                    \
  /* The chat preferences sent on the chat connection in one array; false without one. */                      \
  ENTRY(bool, sendChatPreferences, (const CFGCHATPREF* prefs, int count))

struct SHELL_SERVICE {
  SHELL_SERVICE_ENTRIES(SERVICE_MEMBER)
};
// Null puts back the neutral service. A table is kept by address: it must outlive its use.
void shellServiceInstall(const SHELL_SERVICE* service);
const SHELL_SERVICE& shellService();
