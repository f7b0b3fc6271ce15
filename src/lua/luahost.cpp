// The Lua host: creates and closes interpreter states, runs the data folder's scripts under
// "lua/", reports script errors as chat lines, offers the `game` table and opens the binding
// packages on request.
#include "lua/lua.h"
#include "app/core/sys.h"

#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <tolua++.h>

#include "app/core/file.h"
#include "app/core/filereadall.h"
#include "base/fault.h"
#include "app/core/frameclock.h"
#include "client/GameClient.h"
#include "lua/luapackages.h"
#include "lua/uihooks.h"
#include "ml/ml.h"
#include "rn/rn.h"
#include "trn/trn.h"
#include "ui/chat.h"
#include "ui/dot.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

namespace {

struct Context {
  std::string kind = "?";
  std::string name = "?";
};

lua_State* sharedState = nullptr;
Context context;
Context savedContext;
std::vector<std::string> errorLines;
std::string scriptPath;
void (*reportSink)(const char*) = nullptr;
void (*printSink)(const char*) = nullptr;

// The packages in the order of their indexes.
struct Package {
  const char* name;
  int (*open)(lua_State*);
};
const Package kPackages[] = {
    {"fp", luaOpenFpPackage},          {"cfg", luaOpenCfgPackage},
    {"ui", luaOpenUiPackage},          {"tutorial", luaOpenTutorialPackage},
    {"input", luaOpenInputPackage},    {"player", luaOpenPlayerPackage},
    {"vehicle", luaOpenVehiclePackage}, {"vorn", luaOpenVornPackage},
    {"strat", luaOpenStratPackage},    {"weapon", luaOpenWeaponPackage},
    {"terrain", luaOpenTerrainPackage}, {"ob", luaOpenObPackage},
    {"map", luaOpenMapPackage},
};
constexpr int kPackageCount = int(sizeof kPackages / sizeof kPackages[0]);

void resetContext() { context = Context(); }

// ---- files scripts may read: only data files, by relative name ------------------------------

// A data-file name that stays inside the data folder: relative, without ".." components.
bool isDataName(const char* name) {
  if (!name || !*name || name[0] == '/' || name[0] == '\\' || std::strchr(name, ':'))
    return false;
  const char* p = name;
  while (*p) {
    const char* end = p + std::strcspn(p, "/\\");
    if (end - p == 2 && p[0] == '.' && p[1] == '.')
      return false;
    p = *end ? end + 1 : end;
  }
  return true;
}

// Reads a whole data file; false when it is missing or empty. One open: the file layer takes
// the size from the open file.
bool readDataFile(const char* name, std::string& out) {
  return fileReadAll(name, INT_MAX, &out) >= 1;
}

// Every load of a chunk goes through here: a precompiled chunk (it starts with the escape byte of
// the interpreter's binary signature) is refused, because the interpreter does not check
// bytecode and a crafted chunk corrupts memory. Pushes the function, or the message on failure.
int loadTextChunk(lua_State* L, const char* text, size_t size, const char* name) {
  if (size > 0 && text[0] == LUA_SIGNATURE[0]) {
    lua_pushfstring(L, "%s: precompiled chunks are not run", name);
    return LUA_ERRSYNTAX;
  }
  return luaL_loadbuffer(L, text, size, name);
}

// loadstring(text, [name]): the compiled chunk, or nil and a message.
int safeLoadstring(lua_State* L) {
  size_t size = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  const char* name = luaL_optstring(L, 2, text);
  if (loadTextChunk(L, text, size, name) != 0) {
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
  }
  return 1;
}

// load(reader, [name]): the reader's pieces joined, loaded as loadstring does. The pieces are
// gathered in an interpreter buffer: a reader that raises an error leaves nothing behind.
int safeLoad(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  const char* name = luaL_optstring(L, 2, "=(load)");
  lua_settop(L, 2);
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  for (;;) {
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1) || (lua_isstring(L, -1) && lua_objlen(L, -1) == 0)) {
      lua_pop(L, 1);
      break;
    }
    if (!lua_isstring(L, -1))
      return luaL_error(L, "reader function must return a string");
    luaL_addvalue(&buffer);
  }
  luaL_pushresult(&buffer);
  size_t size = 0;
  const char* text = lua_tolstring(L, -1, &size);
  if (loadTextChunk(L, text, size, name) != 0) {
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
  }
  return 1;
}

// loadfile(name) over the data folder: the compiled chunk, or nil and a message.
int safeLoadfile(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  std::string text;
  if (!isDataName(name) || !readDataFile(name, text)) {
    lua_pushnil(L);
    lua_pushfstring(L, "cannot read data file %s", name);
    return 2;
  }
  if (loadTextChunk(L, text.data(), text.size(), name) != 0) {
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
  }
  return 1;
}

// dofile(name) over the data folder: runs the chunk and returns its results.
int safeDofile(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  int base = lua_gettop(L);
  int status = -1;
  {
    // The text is gone before an error leaves this function (errors unwind past destructors).
    std::string text;
    if (isDataName(name) && readDataFile(name, text))
      status = loadTextChunk(L, text.data(), text.size(), name);
  }
  if (status < 0)
    return luaL_error(L, "cannot read data file %s", name);
  if (status != 0)
    return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - base;
}

// print(...) writes its arguments, separated by tabs, as one chat line (and to the log).
int chatPrint(lua_State* L) {
  std::string line;
  int n = lua_gettop(L);
  lua_getglobal(L, "tostring");
  for (int i = 1; i <= n; ++i) {
    lua_pushvalue(L, -1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    const char* s = lua_tostring(L, -1);
    if (!s)
      return luaL_error(L, "'tostring' must return a string to 'print'");
    if (i > 1)
      line += '\t';
    line += s;
    lua_pop(L, 1);
  }
  fprintf(stderr, "%s\n", line.c_str());
  if (printSink)
    printSink(line.c_str());
  uiChatPrintf("%s", line.c_str());
  return 0;
}

// The standard libraries scripts get: base (with data-folder loadfile and dofile, and loaders
// that refuse bytecode), table, string (without dump) and math. No io, os, package (loadlib, C
// modules) or debug.
void openSafeLibraries(lua_State* L) {
  const luaL_Reg libs[] = {{"", luaopen_base},
                           {LUA_TABLIBNAME, luaopen_table},
                           {LUA_STRLIBNAME, luaopen_string},
                           {LUA_MATHLIBNAME, luaopen_math}};
  for (const luaL_Reg& lib : libs) {
    lua_pushcfunction(L, lib.func);
    lua_pushstring(L, lib.name);
    lua_call(L, 1, 0);
  }
  lua_pushcfunction(L, safeLoadfile);
  lua_setglobal(L, "loadfile");
  lua_pushcfunction(L, safeLoadstring);
  lua_setglobal(L, "loadstring");
  lua_pushcfunction(L, safeLoad);
  lua_setglobal(L, "load");
  // No way to make bytecode either.
  lua_getglobal(L, LUA_STRLIBNAME);
  if (lua_istable(L, -1)) {
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
  }
  lua_pop(L, 1);
  lua_pushcfunction(L, safeDofile);
  lua_setglobal(L, "dofile");
  lua_pushcfunction(L, chatPrint);
  lua_setglobal(L, "print");
}

// ---- the game table ---------------------------------------------------------------------------

// Hands the first argument back (the form of a failed call).
int giveBack(lua_State* L) {
  lua_settop(L, 1);
  return 1;
}

int gameLoadLib(lua_State* L) {
  const char* name = lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
  if (name && *name)
    for (int i = 0; i < kPackageCount; ++i)
      if (strcasecmp(name, kPackages[i].name) == 0)
        return luaOpenPackages(i, L) == 0 ? 0 : giveBack(L);
  return giveBack(L);
}

int gameRunScript(lua_State* L) {
  const char* path = lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
  if (path && luaRunScript(path, L))
    return 0;
  return giveBack(L);
}

int gameSendChat(lua_State* L) {
  const char* text = lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
  if (!rnOnline || !text || !*text)
    return giveBack(L);
  if (uiIsDotCommandUtf8(text) && uiDotCmdDispatchUtf8(text) <= 0)
    return 0;
  // The line goes where the player's own typed lines go: the channels it transmits on.
  GameClient::Instance()->SendChatText(uiChatTransmitMask(), text);
  return giveBack(L);
}

// The strategic object argument, or null when the argument is not one (no error is raised).
const StratDB::StratObject* stratObjectArg(lua_State* L, int index) {
  tolua_Error err;
  if (lua_isnoneornil(L, index) || !tolua_isusertype(L, index, "const StratDB::StratObject", 0, &err))
    return nullptr;
  return static_cast<const StratDB::StratObject*>(tolua_tousertype(L, index, nullptr));
}

// The vehicle type argument, or null when the argument is not one (no error is raised).
vehType* vehicleTypeArg(lua_State* L, int index) {
  tolua_Error err;
  if (lua_isnoneornil(L, index) || !tolua_isusertype(L, index, "const vehType", 0, &err))
    return nullptr;
  return static_cast<vehType*>(tolua_tousertype(L, index, nullptr));
}

int gameSpawn(lua_State* L) {
  vehType* type = vehicleTypeArg(L, 1);
  if (sysIsInGame() || rnOnline || !type) {
    lua_pushboolean(L, 0);
    return 1;
  }
  mlSetSpawnObject(0, 0, -1, 1);
  // A strategic object's spawn point for the type's category, when it has one.
  if (const StratDB::StratObject* at = stratObjectArg(L, 2))
    if (const StratDB::StratObject* spawn = uiFindSpawnPoint(at, type->Type))
      mlSetSpawnObject(spawn->supercellX, spawn->supercellY, spawn->id, 1);
  const unsigned char spawnData[16] = {};
  vehcommRequestVehicle(vehTypeRequestWord(type), spawnData);
  lua_pushboolean(L, 1);
  return 1;
}

double numberArg(lua_State* L, int index) { return lua_isnumber(L, index) ? lua_tonumber(L, index) : 0; }

int gameSpawnAt(lua_State* L) {
  vehType* type = vehicleTypeArg(L, 1);
  if (sysIsInGame() || !type) {
    lua_pushboolean(L, 0);
    return 1;
  }
  double x = numberArg(L, 2), y = numberArg(L, 3), z = numberArg(L, 4);
  if (rnOnline) {
    // Online the host places the vehicle: the client asks for the type at the position.
    const double position[3] = {x, y, z};
    GameClient::Instance()->SpawnAtPosition(type->WeaponSpec, position);
    lua_pushboolean(L, 1);
    return 1;
  }
  mlSetSpawnObject(0, 0, -1, 1);
  mlSetSpawnPosition(0, x, y, z);
  const unsigned char spawnData[16] = {};
  vehcommRequestVehicle(vehTypeRequestWord(type), spawnData);
  lua_pushboolean(L, 1);
  return 1;
}

int gameDespawn(lua_State* L) {
  lua_pushboolean(L, 0);
  return 1;
}

int gameFrametime(lua_State* L) {
  lua_pushnumber(L, gameloopTime);
  return 1;
}

int gameOnline(lua_State* L) {
  lua_pushboolean(L, rnOnline != 0);
  return 1;
}

int gameIngame(lua_State* L) {
  lua_pushboolean(L, sysIsInGame());
  return 1;
}

const luaL_Reg kGameFunctions[] = {
    {"LoadLib", gameLoadLib}, {"RunScript", gameRunScript}, {"SendChat", gameSendChat},
    {"Spawn", gameSpawn},     {"SpawnAt", gameSpawnAt},     {"Despawn", gameDespawn},
    {"Frametime", gameFrametime}, {"Online", gameOnline},   {"Ingame", gameIngame},
    {nullptr, nullptr}};

}  // namespace

// ---- states -------------------------------------------------------------------------------------

namespace {

// An error outside any protected call, as the standard state reports it before the interpreter
// ends the process.
int panic(lua_State* L) {
  std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", lua_tostring(L, -1));
  return 0;
}

// Opens the libraries and the game table in a new state and runs the common script.
lua_State* prepareState(lua_State* L) {
  openSafeLibraries(L);
  tolua_open(L);
  luaL_register(L, "game", kGameFunctions);
  lua_pop(L, 1);
  if (!luaRunScript("include/common.lua", L))
    luaReport(2, "startup script failed");
  resetContext();
  errorLines.clear();
  return L;
}

}  // namespace

lua_State* luaGetState(bool shared) {
  if (shared && sharedState)
    return sharedState;
  lua_State* L = luaL_newstate();
  if (!L)
    return nullptr;
  prepareState(L);
  if (shared)
    sharedState = L;
  return L;
}

lua_State* luaGetStateWith(lua_Alloc alloc, void* ud) {
  if (!alloc)
    return luaGetState(false);
  lua_State* L = lua_newstate(alloc, ud);
  if (!L)
    return nullptr;
  lua_atpanic(L, panic);
  return prepareState(L);
}

int luaCloseState(lua_State* state) {
  resetContext();
  errorLines.clear();
  if (state && state != sharedState) {
    lua_close(state);
    return 1;
  }
  if (!sharedState)
    return 0;
  lua_close(sharedState);
  sharedState = nullptr;
  return 1;
}

bool luaRunScript(const char* path, lua_State* state) {
  if (!path)
    path = "";
  scriptPath = std::strncmp(path, "lua", 3) == 0 ? std::string(path) : "lua/" + std::string(path);
  const std::string name = scriptPath;  // a nested run may change scriptPath
  std::string text;
  // Only data files run, as loadfile and dofile read only data files.
  bool ok = isDataName(path) && readDataFile(name.c_str(), text) &&
            luaRunBuffer(name.c_str(), text.c_str(), text.size(), state);
  if (!ok) {
    char line[256];
    std::snprintf(line, sizeof line, "Unable to run %s", name.c_str());
    luaReport(2, line);
  }
  return ok;
}

bool luaRunBuffer(const char* chunkName, const char* text, size_t length, lua_State* state) {
  lua_State* L = state ? state : sharedState;
  if (!L || !text || length == 0)
    return false;
  const Context outer = context;  // a script run from inside a script keeps its caller's context
  context.kind = "object";
  context.name = chunkName ? chunkName : "?";
  errorLines.clear();
  // "@" makes the interpreter's messages read "<path>:<line>: ...".
  const std::string chunk = "@" + context.name;
  bool ok = loadTextChunk(L, text, length, chunk.c_str()) == 0 &&
            lua_pcall(L, 0, 0, 0) == 0;
  if (!ok) {
    luaReport(2, lua_tostring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)");
    lua_pop(L, 1);
  }
  context = outer.kind == "?" ? Context() : outer;
  return ok;
}

bool luaRunText(lua_State* state, const std::string& text, const char* chunkName) {
  return !text.empty() && luaRunBuffer(chunkName, text.data(), text.size(), state);
}

void luaReport(int level, const char* text) {
  if (!text)
    return;
  std::string line = level == 0 ? "<!>: " : level == 4 ? "!: " : "";
  line += text;
  line += "\n";
  errorLines.push_back(line);
  const std::string chatLine = "LUA(" + context.name + "): " + line;
  fputs(chatLine.c_str(), stderr);
  sysLogFault("Lua error", chatLine.c_str());
  if (reportSink)
    reportSink(chatLine.c_str());
  // The line goes to the chat window as data, never as a format.
  uiChatPrintf("LUA(%s): %s", context.name.c_str(), line.c_str());
}

int luaOpenPackages(int index, lua_State* state) {
  if (index < 0 || index >= kPackageCount || !state)
    return 1;
  if (!kPackages[index].open) {
    char line[128];
    std::snprintf(line, sizeof line, "package %s is not available", kPackages[index].name);
    luaReport(2, line);
    return 1;
  }
  kPackages[index].open(state);
  // The first opening of each package is logged, so a person can tell which a script reached.
  static bool told[kPackageCount] = {};
  if (!told[index]) {
    told[index] = true;
    std::printf("[luaOpenPackages] package \"%s\" opened\n", kPackages[index].name);
  }
  return 0;
}

const std::vector<std::string>& luaGetErrorLines() { return errorLines; }
const std::string& luaGetScriptPath() { return scriptPath; }

void luaSetContext(const char* kind, const char* name) {
  context.kind = kind ? kind : "?";
  context.name = name ? name : "?";
}

void luaPushCodeContext(const char* name) {
  savedContext = context;
  luaSetContext("code", name);
}

void luaPopContext() { context = savedContext; }

void luaSetReportSink(void (*sink)(const char*)) { reportSink = sink; }
void luaSetPrintSink(void (*sink)(const char*)) { printSink = sink; }
