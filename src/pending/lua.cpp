// What the Lua host reads of the game interface that the interface does not offer yet: no dot
// commands, never in game, no chat channels. Weak, so the interface's own definitions replace
// them.
#include "lua/uihooks.h"

__attribute__((weak)) bool uiIsDotCommand(const char*) { return false; }
__attribute__((weak)) int uiRunDotCommand(const char*) { return 1; }
__attribute__((weak)) bool uiIsInGame() { return false; }
__attribute__((weak)) int uiChatChannelType(int) { return 0; }
