// What the Lua host reads of the game interface that the interface does not offer yet: no dot
// commands, never in game, no chat channels. Weak, so the interface's own definitions replace
// them.
#include "lua/uihooks.h"

__attribute__((weak)) bool uiIsDotCommand(const char*) { return false; }
__attribute__((weak)) int uiRunDotCommand(const char*) { return 1; }
__attribute__((weak)) bool uiIsInGame() { return false; }
__attribute__((weak)) int uiChatChannelType(int) { return 0; }

// The interface operations of the package "ui" not offered yet: nothing happens, nothing is found.
__attribute__((weak)) void uiSetDespawnUI(const char*, int) {}
__attribute__((weak)) void uiRunViewScript(kaui::View*, const char*) {}
__attribute__((weak)) bool uiHasLocString(const char*) { return false; }
__attribute__((weak)) int uiPlaySound(const char*, unsigned, float) { return -1; }
__attribute__((weak)) int uiConsoleprintf(const char*, ...) { return 0; }
__attribute__((weak)) kaui::View* uiLoadScreen(const char*, bool, bool) { return nullptr; }
__attribute__((weak)) kaui::View* uiFindView(const char*) { return nullptr; }

// The in-game map operations of the package "map" not offered yet: no map is shown, no waypoint
// is kept.
__attribute__((weak)) void uiMapHideIngameMap(bool) {}
__attribute__((weak)) bool uiMapIngameMapUp() { return false; }
__attribute__((weak)) void uiMapLock(bool) {}
__attribute__((weak)) void uiMapActivateWaypoint(const char*) {}
__attribute__((weak)) void uiMapAddWaypoint(const char*, int, int, int, int, const char*) {}
__attribute__((weak)) void uiMapRemoveWaypoint(const char*) {}
__attribute__((weak)) void uiMapClearWaypoints() {}
