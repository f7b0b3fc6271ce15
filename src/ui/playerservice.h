// The interface's player service (PLAYER_SERVICE).
#pragma once

#include <cstdint>

// The interface's player service: what the interface asks of the player's persona (his ranks and
// their names, gun convergence, the HUD shown and hidden and its keys) and of his lessons (starting,
// completing and updating one). The shell installs it once at start-up
// (startupInstallInterfaceUplinks), before the interface starts; the events the interface tells the
// lessons go to the lesson sink (app/core/lessonsink.h), which also answers whether one runs. Until it is installed the neutral service
// answers: no rank, no HUD, no lesson.
struct PLAYER_SERVICE {
  // Whether the rank table has that rank, and a rank's name for a country and branch.
  bool (*hasRank)(int rank);
  const wchar_t* (*rankName)(int rank, int country, int branch);
  float (*convergence)();
  void (*setConvergence)(float metres);
  void (*showHud)();
  void (*hideHud)(bool destroy);
  // The HUD keys' handlers (pressed, control function code, value); 0.
  int (*toggleHud)(int pressed, uint32_t code, uint32_t value);
  int (*toggleGameInfo)(int pressed, uint32_t code, uint32_t value);
  int (*toggleReadout)(int pressed, uint32_t code, uint32_t value);
  int (*resetHud)(int pressed, uint32_t code, uint32_t value);

  // Starts the named lesson; below 0 when it cannot.
  int (*lessonStart)(const char* name);
  // Once a frame.
  void (*lessonUpdate)();
  bool (*lessonIsComplete)(const char* name, int lesson);
  void (*lessonSetComplete)(const char* name, int lesson, bool set);
};
// Null puts back the neutral service. A table is kept by address: it must outlive its use.
void playerServiceInstall(const PLAYER_SERVICE* service);
// The installed service (the neutral one when none is).
const PLAYER_SERVICE& playerService();
