// The functions of the package "ui" that convert the script's values before calling the
// interface (generated bindings in ui.pkg).
#pragma once

#include <string>

#include "kaui/src/View.h"
#include "lua/uihooks.h"

// Chat channel types of the chat channels.
enum {
  NO_CHANNEL = 0,
  BRIGADE_CHANNEL = 1,
  MISSION_CHANNEL = 2,
  SQUAD_CHANNEL = 3,
  GCI_CHANNEL = 4,
  CP_CHANNEL = 5,
  NUMBERED_CHANNEL = 6,
  PRIVATE_CHANNEL = 7,
  ADMIN_CHANNEL = 8,
  ORIGIN_CP_CHANNEL = 9,
  OBJECTIVE_CP_CHANNEL = 10,
  SIDE_GENERAL_CHANNEL = 11,
  SIDE_HELP_CHANNEL = 12,
  SIDE_OPS_CHANNEL = 13,
  MAX_CHANNEL_TYPES = 14,
};

void uiLuaSetDespawnUI(const char* layout, double value);
bool uiLuaInGame();
void uiLuaRunScript(const char* text);
void uiLuaRunViewScript(kaui::View* view, const char* text);
void uiLuaSetCursor(double visible);
// The localised text as the wide-string usertype; it is overwritten by the next look-up.
const std::wstring& uiLuaLocString(const char* key);
std::string uiLuaLocString2(const char* key);
bool uiLuaHasLocString(const char* key);
// The script's text is printed as text, never read as a printf format.
double uiLuaGameEvent(double code, const char* text);
double uiLuaPlaySound(const char* file, double once, double volume);
double uiLuaChatPrintLine(const char* text);
double uiLuaConsoleprintf(const char* text);
kaui::View* uiLuaLoadView(const char* name, bool add, bool show);
kaui::View* uiLuaFindView(const char* id);

// Where the three printers' lines also go (tests; null for none): the printer ("chat",
// "console", "event") and the line it printed.
void uiLuaSetPrintSink(void (*sink)(const char* printer, const char* line));
