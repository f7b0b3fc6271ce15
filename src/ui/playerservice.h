// The interface's player service (PLAYER_SERVICE).
#pragma once

// What the interface asks of the player's persona and of his lessons. The shell installs it once
// at start-up (startupInstallInterfaceUplinks), before the interface starts; the interface's lesson
// events go to the lesson sink, and the persona binds its HUD keys itself. Until it is installed the
// neutral service answers: no rank, no HUD, no lesson.
struct PLAYER_SERVICE {
  // Whether the rank table has that level; a rank's name for a country and branch.
  bool (*hasRank)(int rank);
  const wchar_t* (*rankName)(int rank, int country, int branch);
  // The guns' convergence set, in metres (read from the local player's record).
  void (*setConvergence)(float metres);
  // The HUD shown at the spawn, hidden (closed when asked) at the despawn.
  void (*showHud)();
  void (*hideHud)(bool destroy);
  // A lesson started by name (below 0 when it cannot); the frame's update; a lesson's completion.
  int (*lessonStart)(const char* name);
  void (*lessonUpdate)();
  bool (*lessonIsComplete)(const char* name, int lesson);
  void (*lessonSetComplete)(const char* name, int lesson, bool set);
};
// Null puts back the neutral service. A table is kept by address: it must outlive its use.
void playerServiceInstall(const PLAYER_SERVICE* service);
// The installed service (the neutral one when none is).
const PLAYER_SERVICE& playerService();
