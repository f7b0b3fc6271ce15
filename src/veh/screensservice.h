// The simulation's screens service: what the simulation (the vehicles, the soldier and the effects)
// shows and binds through the game interface: whether the game runs, the spawn, despawn,
// exit-vehicle and "capture" screens, the interface's scripts, game events and map icon, its text
// conversions, and the vehicles' and the soldier's keys in the input map. The interface installs
// it once at start-up (uiInstallScreensService, from the shell's startupInstallSimulationUplinks)
// and it stays for the program's life; until then, and after null is installed, every entry gives
// a neutral answer (not in the game, nothing shown, run or bound). Chat lines and lesson events
// go to the sinks (app/core/chatsink.h, app/core/lessonsink.h).
#pragma once

#include <cstdint>

#include "app/core/input.h"

struct SCREENS_SERVICE {
  void (*showSpawnScreen)();
  void (*showDespawnScreen)();
  // Whether the exit-vehicle dialog is open; drops the held key's cursor and opens it.
  int (*exitDialogOpen)();
  void (*openExitDialog)();
  // The "capture" layout: opened (or the open one), its element script run, closed.
  void* (*captureViewOpen)();
  bool (*captureViewRun)(void* view, const char* script);
  void (*captureViewClose)(void* view);
  // Loads the key maps of the vehicle type of that database index.
  int (*loadVehicleKeymaps)(int typeIndex);
  // Attaches a handler to the control function until unbindAll; one that unbindAll keeps.
  void (*bindFunction)(uint32_t functionCode, imapHandler handler);
  void (*setFunctionHandler)(uint32_t functionCode, imapHandler handler);
  void (*unbindAll)();
  // A game event of the interface's script, its argument formatted (none: null format).
  int (*gameEvent)(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Runs an interface script text (an interface sound's end script).
  void (*runScript)(const char* text);
  int (*setContextTarget)(const char* name, bool active);
  void (*setPlayerIcon)(uint32_t idLow, uint32_t idHigh, int type, int value, int32_t expiry);
};

// Installs the interface's table (kept by address: it must outlive its use); null puts back the
// neutral one.
void screensServiceInstall(const SCREENS_SERVICE* service);
// The installed table (the neutral one when none is).
const SCREENS_SERVICE& screensService();
