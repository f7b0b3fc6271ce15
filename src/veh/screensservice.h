// The simulation's screens service: what the simulation (vehicles, soldier, effects) shows and
// binds through the game interface. The interface installs it at start-up
// (uiInstallScreensService); until then every entry gives a neutral answer (nothing shown, run or
// bound).
#pragma once

#include <cstdint>

#include "app/core/input.h"
#include "app/core/servicelist.h"

// Its entries in order, each ENTRY(return type, name, (parameters)) (app/core/servicelist.h).
#define SCREENS_SERVICE_ENTRIES(ENTRY)                                                                         \
  /* The spawn and despawn screens; the exit-vehicle dialog open, and opened; the "capture" layout opened, its \
     element script run, closed. */                                                                            \
  ENTRY(void, showSpawnScreen, ())                                                                             \
  ENTRY(void, showDespawnScreen, ())                                                                           \
  ENTRY(int, exitDialogOpen, ())                                                                               \
  ENTRY(void, openExitDialog, ())                                                                              \
  ENTRY(void*, captureViewOpen, ())                                                                            \
  ENTRY(bool, captureViewRun, (void* view, const char* script))                                                \
  ENTRY(void, captureViewClose, (void* view))                                                                  \
  /* The input map: a vehicle type's key maps (by database index) loaded; a handler bound until unbindAll, one \
     unbindAll keeps; every binding dropped. */                                                                \
  ENTRY(int, loadVehicleKeymaps, (int typeIndex))                                                              \
  ENTRY(void, bindFunction, (uint32_t functionCode, imapHandler handler))                                      \
  ENTRY(void, setFunctionHandler, (uint32_t functionCode, imapHandler handler))                                \
  ENTRY(void, unbindAll, ())                                                                                   \
  /* The interface's scripts: a game event (its argument formatted; none: null format), a script text run, the \
     context target, a player's map icon. */                                                                   \
  ENTRY(int, gameEvent, (int code, const char* format, ...) __attribute__((format(printf, 2, 3))))             \
  ENTRY(void, runScript, (const char* text))                                                                   \
  ENTRY(int, setContextTarget, (const char* name, bool active))                                                \
  ENTRY(void, setPlayerIcon, (uint32_t idLow, uint32_t idHigh, int type, int value, int32_t expiry))

struct SCREENS_SERVICE {
  SCREENS_SERVICE_ENTRIES(SERVICE_MEMBER)
};

// Installs the interface's table (kept: it must outlive its use); null puts back the neutral one.
void screensServiceInstall(const SCREENS_SERVICE* service);
const SCREENS_SERVICE& screensService();
