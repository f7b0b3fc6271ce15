// The package "ui" (generated from ui.pkg): interface functions and the view class.
#include "lua/uibind.h"

#include <algorithm>
#include <cstdio>

#include "app/core/sys.h"
#include "lua/luaconvert.h"
#include "lua/luapackages.h"
#include "ui/ui.h"

// Puts the interface within reach of scripts: Lua hands over doubles and possibly null strings,
// and these functions narrow the numbers and replace or refuse null text before calling the
// interface. Running a script, loading or finding a view and playing a sound do nothing for empty
// text, while look-ups and printers treat null as an empty string. The event, chat and console
// printers also pass their line to one shared sink, if set, before the real call.
int tolua_ui_open(lua_State* L);

int luaOpenUiPackage(lua_State* L) { return tolua_ui_open(L); }

namespace {

void (*printSink)(const char*, const char*) = nullptr;

void toSink(const char* printer, const char* line) {
  if (printSink)
    printSink(printer, line);
}

}  // namespace

void uiLuaSetPrintSink(void (*sink)(const char*, const char*)) { printSink = sink; }

// Capped before the cast so that a large value cannot turn negative: 3000000000 becomes
// 2147483647.
void uiLuaSetDespawnUI(const char* layout, double value) {
  uiSetDespawnUI(layout, int(std::min<uint32_t>(luaToUnsigned(value), INT32_MAX)));
}

bool uiLuaInGame() { return sysIsInGame(); }

void uiLuaRunScript(const char* text) {
  if (text && *text)
    uiRunScript(text);
}

void uiLuaRunViewScript(kaui::View* view, const char* text) {
  if (view && text && *text)
    uiRunViewScript(view, text);
}

// The number is truncated first, so 0.5 hides the cursor just as 0 does.
void uiLuaSetCursor(double visible) { uiSetCursorVisible(luaToInt(visible) != 0 ? 1 : 0); }

const std::wstring& uiLuaLocString(const char* key) {
  static std::wstring text;
  const wchar_t* localised = uiLocalize(key ? key : "");
  text = localised ? localised : L"";
  return text;
}

std::string uiLuaLocString2(const char* key) {
  const char* text = uiLocalizeUtf8(key ? key : "");
  return text ? text : "";
}

bool uiLuaHasLocString(const char* key) { return key && uiHasLocString(key); }

double uiLuaGameEvent(double code, const char* text) {
  int value = luaToInt(code);
  // Only the sink sees this copy, cut to 99 bytes of text and to the buffer; the interface gets
  // the whole text.
  char line[128];
  std::snprintf(line, sizeof line, "game.ongameevent(%d, %.99s)", value, text ? text : "");
  toSink("event", line);
  // The text is the script's own argument code (quotes included): it goes in as it is.
  return uiGameEventScript(value, text);
}

double uiLuaPlaySound(const char* file, double once, double volume) {
  if (!file || !*file)
    return -1;
  return uiPlaySound(file, luaToUnsigned(once), float(volume));
}

double uiLuaChatPrintLine(const char* text) {
  const char* line = text ? text : "";
  toSink("chat", line);
  return uiChatPrintf("%s", line);
}

double uiLuaConsoleprintf(const char* text) {
  const char* line = text ? text : "";
  toSink("console", line);
  uiConsoleprintf("%s", line);
  return 0;
}

kaui::View* uiLuaLoadView(const char* name, bool add, bool show) {
  return name && *name ? uiLoadScreen(name, add, show) : nullptr;
}

kaui::View* uiLuaFindView(const char* id) { return id && *id ? uiFindView(id) : nullptr; }
