// What the terrain's world needs of the modules above it: the sound cache the world list names
// (fx), the soldiers' animation tables that load and go with the world (gr2layer), and a chat
// line for the player (ui). Their owners fill the entries at start-up; an entry left empty loads
// nothing (and succeeds) or shows nothing.
#pragma once

struct TRN_WORLD_HOOKS {
  // Loads the sounds of the list in that file; false when it cannot be read.
  bool (*loadSoundCache)(const char* file) = nullptr;
  // The animated soldiers' tables: false when they do not load.
  bool (*animationsInit)() = nullptr;
  void (*animationsShutdown)() = nullptr;
  void (*chatLine)(const char* text) = nullptr;
};
// The one table.
TRN_WORLD_HOOKS& trnWorldHooks();
