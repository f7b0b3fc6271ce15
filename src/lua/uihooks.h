// What the Lua host and the tutorial manager read of the game interface beyond its module header:
// the dot-command check and runner, the in-game flag and the chat channel slots. The interface
// defines them; src/pending/lua.cpp holds stand-ins (weak, so the interface's own win).
#pragma once

// True when the text is a dot command ("." or "/" first, then neither the same character, a space
// nor the end, and no "!" third).
bool uiIsDotCommand(const char* text);
// Runs a dot command; the handler's result, 1 when no command matches.
int uiRunDotCommand(const char* text);
// The in-game flag: set when the loading or spawn screen is dismissed.
bool uiIsInGame();
// The channel type of chat channel slot 0 to 5 (0: no channel).
int uiChatChannelType(int slot);
