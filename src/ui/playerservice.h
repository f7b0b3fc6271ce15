// The interface's player service (PLAYER_SERVICE).
#pragma once

#include "app/core/servicelist.h"

// What the interface asks of the player's persona and of his lessons. The shell installs it once
// at start-up (startupInstallInterfaceUplinks), before the interface starts; the interface's lesson
// events go to the lesson sink, and the persona binds its HUD keys itself. Until it is installed the
// neutral service answers: no rank, no HUD, no lesson.
// Its entries in order, each ENTRY(return type, name, (parameters)) (app/core/servicelist.h).
#define PLAYER_SERVICE_ENTRIES(ENTRY)                                                                 \
  /* Whether the rank table has that level; a rank's name for a country and branch. */                \
  ENTRY(bool, hasRank, (int rank))                                                                    \
  ENTRY(const wchar_t*, rankName, (int rank, int country, int branch))                                \
  /* The guns' convergence set, in metres (read from the local player's record). */                   \
  ENTRY(void, setConvergence, (float metres))                                                         \
  /* The HUD shown at the spawn, hidden (closed when asked) at the despawn. */                        \
  ENTRY(void, showHud, ())                                                                            \
  ENTRY(void, hideHud, (bool destroy))                                                                \
  /* A lesson started by name (below 0 when it cannot); the frame's update; a lesson's completion. */ \
  ENTRY(int, lessonStart, (const char* name))                                                         \
  ENTRY(void, lessonUpdate, ())                                                                       \
  ENTRY(bool, lessonIsComplete, (const char* name, int lesson))                                       \
  ENTRY(void, lessonSetComplete, (const char* name, int lesson, bool set))

struct PLAYER_SERVICE {
  PLAYER_SERVICE_ENTRIES(SERVICE_MEMBER)
};
// Null puts back the neutral service. A table is kept by address: it must outlive its use.
void playerServiceInstall(const PLAYER_SERVICE* service);
// The installed service (the neutral one when none is).
const PLAYER_SERVICE& playerService();
