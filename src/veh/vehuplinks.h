// What the vehicles reach in the modules above them: the persona (the local player's crew place),
// the game interface and the input map (their chat lines and lesson events go to the sinks,
// app/core/chatsink.h and app/core/lessonsink.h). Each is a table of functions the upper module
// installs at start-up; until then, and after null is installed, every entry gives a neutral answer
// (no vehicle, position 0, nothing shown, nothing bound), so the vehicle code runs without them.
#pragma once

#include <cstdint>

struct vehVehicle;
struct OBJECT;
struct imapHandlerInfo;

// A bound input function's handler: the value, the control function code and the key's information.
using vehKeyHandler = int (*)(int value, uint32_t functionCode, const imapHandlerInfo* info);

// What the vehicles need from the persona.
struct VEH_PERSONA_OPS {
  // The player takes that crew position of the vehicle, or leaves it.
  void (*enterVehicle)(vehVehicle* vehicle, int position);
  void (*leaveVehicle)(vehVehicle* vehicle);
  void (*switchCrewPosition)(int index);
  // Forgets the weapon and view picked per crew position.
  void (*clearRememberedSelections)();
  // Writes how well the crew member can work the controls (1 = fully) and whether unconscious.
  void (*controlAbility)(float* ability, int* unconscious);
  // The crew-position keys' handler.
  int (*positionKey)(int pressed, uint32_t functionCode, const imapHandlerInfo* info);
  // The hit sounds a vehicle's object plays for that many hits of that energy.
  void (*addHitSounds)(OBJECT* object, int count, float energy);
  void (*bombsightClear)();
  void (*selectCrewView)(int pressed);
  void (*resetAllPhysiology)();
  void (*resetGLoad)();
  void (*markFrame)();  // the manager ran this frame
  // Non-zero while the death view runs.
  int (*inDeathView)();
  // Kills the player's crew; the persona's result.
  int (*killCrew)();
  // Non-zero when the crew member cannot act.
  int (*crewIncapacitated)();
};
// Installs the persona's table; null restores the neutral one.
void vehSetPersonaOps(const VEH_PERSONA_OPS* ops);
const VEH_PERSONA_OPS& vehPersona();

// What the vehicles need from the game interface.
struct VEH_INTERFACE_OPS {
  // A line of text in the chat, in that colour.
  // The localised line of the key in the chat, in that colour, with the text as its argument.
  void (*showSpawnScreen)();
  void (*showDespawnScreen)();
  // Loads the key maps of the vehicle type of that database index.
  int (*loadVehicleKeymaps)(int typeIndex);
  // Whether the exit-vehicle dialog is open.
  int (*exitDialogOpen)();
  // Drops the held key's cursor and opens the exit-vehicle dialog.
  void (*openExitDialog)();
  // The text as the interface's wide text (valid until the next call); "" for none.
  const wchar_t* (*toWide)(const char* utf8);
};
void vehSetInterfaceOps(const VEH_INTERFACE_OPS* ops);
const VEH_INTERFACE_OPS& vehInterface();

// What the vehicles need from the input map.
struct VEH_INPUT_MAP_OPS {
  // Attaches a handler to the control function until unbindAll.
  void (*bindFunction)(uint32_t functionCode, vehKeyHandler handler);
  // Attaches a handler that unbindAll keeps.
  void (*setFunctionHandler)(uint32_t functionCode, vehKeyHandler handler);
  void (*unbindAll)();
};
void vehSetInputMapOps(const VEH_INPUT_MAP_OPS* ops);
const VEH_INPUT_MAP_OPS& vehInputMap();

// A formatted line in the chat through the interface's table, in that colour.
void vehChatPrintf(int colour, const wchar_t* format, ...);
