// The tables the strategic map reaches the modules above it through, installed at start-up by the
// shell: the interface (its textures, viewport, message loop, texts and the in-game flag), the
// persona (his crew's wounds and body). The map's lesson events go to the lesson sink
// (app/core/lessonsink.h). With no table installed the map still runs: no texture, no viewport, not in
// the game.
#pragma once

#include <cstdint>

namespace kaui {
class MessageLoop;
class Viewport;
}  // namespace kaui
struct mlVEHICLE;
struct vehVehicle;

// The map → interface table.
struct MAP_INTERFACE_OPS {
  // The interface's texture of that file (0 when it cannot be loaded).
  int (*texture)(const char* path);
  kaui::Viewport* (*viewport)();
  kaui::MessageLoop* (*messageLoop)();
  // Opens the chat's private message line to that player.
  void (*startPrivateMessage)(const wchar_t* name);
  // Whether the loading or spawn screen has been dismissed.
  bool (*inGame)();
  // The localised text of a key, and a UTF-8 text widened (both owned by the interface).
  const wchar_t* (*localize)(const char* key);
  const wchar_t* (*utf8ToWide)(const char* text);
};
void mapSetInterfaceOps(const MAP_INTERFACE_OPS* ops);
const MAP_INTERFACE_OPS& mapInterface();

// The map → persona table.
struct MAP_PERSONA_OPS {
  // Whether the crew member at a position is dead, the player's physiology, his oversupply.
  int (*isCrewDead)(unsigned position);
  int (*physiology)(float* oxygen, float* energy, float* pressure, float* blood);
  bool (*isOversupplied)();
};
void mapSetPersonaOps(const MAP_PERSONA_OPS* ops);
const MAP_PERSONA_OPS& mapPersona();

