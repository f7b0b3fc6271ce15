// The tables the interface reaches the modules above it through, installed at start-up by the
// shell: the persona (the player's vehicle, ranks, gun convergence and the HUD keys) and the
// lessons (started, completed and updated by the interface; the events it tells them go to the
// lesson sink, app/core/lessonsink.h). With no table installed the interface still runs: no rank, no
// lesson.
#pragma once

#include <cstdint>

struct vehVehicle;

// The interface → persona table.
struct UI_PERSONA_OPS {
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
};
void uiSetPersonaOps(const UI_PERSONA_OPS* ops);
const UI_PERSONA_OPS& uiPersona();

// The interface → lessons table.
struct UI_LESSON_OPS {
  // Whether a lesson runs.
  bool (*running)();
  // Starts the named lesson; below 0 when it cannot.
  int (*start)(const char* name);
  // Once a frame.
  void (*update)();
  bool (*isComplete)(const char* name, int lesson);
  void (*setComplete)(const char* name, int lesson, bool set);
};
void uiSetLessonOps(const UI_LESSON_OPS* ops);
const UI_LESSON_OPS& uiLessons();
