// The simulation's screens service: what the simulation (vehicles, soldier, effects) shows and
// binds through the game interface. The interface installs it at start-up
// (uiInstallScreensService); until then every entry gives a neutral answer (nothing shown, run or
// bound).
#pragma once

#include <cstdint>

#include "app/core/input.h"

struct SCREENS_SERVICE {
  // The spawn and despawn screens; the exit-vehicle dialog open, and opened; the "capture" layout
  // opened, its element script run, closed.
  void (*showSpawnScreen)();
  void (*showDespawnScreen)();
  int (*exitDialogOpen)();
  void (*openExitDialog)();
  void* (*captureViewOpen)();
  bool (*captureViewRun)(void* view, const char* script);
  void (*captureViewClose)(void* view);
  // The input map: a vehicle type's key maps (by database index) loaded; a handler bound until
  // unbindAll, one unbindAll keeps; every binding dropped.
  int (*loadVehicleKeymaps)(int typeIndex);
  void (*bindFunction)(uint32_t functionCode, imapHandler handler);
  void (*setFunctionHandler)(uint32_t functionCode, imapHandler handler);
  void (*unbindAll)();
  // The interface's scripts: a game event (its argument formatted; none: null format), a script
  // text run, the context target, a player's map icon.
  int (*gameEvent)(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
  void (*runScript)(const char* text);
  int (*setContextTarget)(const char* name, bool active);
  void (*setPlayerIcon)(uint32_t idLow, uint32_t idHigh, int type, int value, int32_t expiry);
};

// Installs the interface's table (kept: it must outlive its use); null puts back the neutral one.
void screensServiceInstall(const SCREENS_SERVICE* service);
const SCREENS_SERVICE& screensService();
