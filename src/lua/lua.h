// Lua scripting and the tutorial manager: the Lua host that runs the data folder's scripts, and
// the tutorial manager through which the game reports events to tutorial scripts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "app/core/lessonevents.h"

struct lua_State;
typedef void* (*lua_Alloc)(void* ud, void* ptr, size_t osize, size_t nsize);

// ---- the Lua host ---------------------------------------------------------------------------

// A Lua state with the safe standard libraries, the tolua run time and the `game` table, after
// "include/common.lua" ran in it; null only when the interpreter cannot allocate one. With
// `shared` set, the process-wide state (made on first use).
lua_State* luaGetState(bool shared);
// A state as luaGetState(false) makes it, whose every block comes from `alloc` (called with `ud`,
// as lua_newstate takes them; null: the standard allocator). For a caller that keeps its states'
// memory itself (the fuzz target).
lua_State* luaGetStateWith(lua_Alloc alloc, void* ud);
// Closes a state (the shared one for null or for the shared state itself); 1 when one closed.
int luaCloseState(lua_State* state);
// Runs a script file of the data folder ("lua/" is put in front unless the path begins with
// "lua"); false, with "Unable to run <path>" reported, when it is missing, empty, short or fails.
bool luaRunScript(const char* path, lua_State* state);
// Runs a text as one chunk (the shared state when `state` is null); false on an empty text or
// an error, which is reported.
bool luaRunBuffer(const char* chunkName, const char* text, size_t length, lua_State* state);
bool luaRunText(lua_State* state, const std::string& text, const char* chunkName);
// Reports one line: level 0 prefixes "<!>: ", level 4 "!: "; shown in the chat window as
// "LUA(<context>): <line>" and kept in the error lines.
void luaReport(int level, const char* text);
// Opens package `index` (0 "fp" ... 12 "map") into the state; 0 when opened, 1 otherwise.
int luaOpenPackages(int index, lua_State* state);
// Every line reported since the last run began (prefix and newline included).
const std::vector<std::string>& luaGetErrorLines();
// The path of the last script given to luaRunScript, "lua/" applied.
const std::string& luaGetScriptPath();
// The report context: kind and name ("?"/"?" between runs).
void luaSetContext(const char* kind, const char* name);
void luaPushCodeContext(const char* name);
void luaPopContext();
// Where reported lines go besides the chat window (tests; null for none): the chat line
// "LUA(<context>): <line>".
void luaSetReportSink(void (*sink)(const char* chatLine));
// Where the scripts' print lines go besides the chat window (tests; null for none).
void luaSetPrintSink(void (*sink)(const char* line));

// ---- the tutorial manager -------------------------------------------------------------------

// Handler states.
enum {
  THS_GARBAGE = -1,
  THS_START = 0,
  THS_EVENT_IN = 1,
  THS_EVENT_OUT = 2,
};

// One registered handler (bound to Lua as "TutorialHandler").
struct TutorialHandler {
  std::string name;
  std::string scope;
  std::string callback;
  uint32_t eventType = TUT_EVENT_GENERAL;
  int32_t state = THS_START;
  int32_t called = 0;
  int32_t dueTime = 0;
  double x = 0, y = 0, z = 0;
  float radius = 0;
  uint32_t serial = 0;  // changes whenever the entry is replaced by a new registration
};

class TutorialManager {
 public:
  struct TutorialScript {
    std::string name;
    std::string path;
  };

  // The process-wide tutorial manager.
  static TutorialManager* GetInstance();
  // True while a tutorial's Lua state exists.
  static bool IsRunning();

  // Posts an event to the running tutorial's handlers of exactly that code; dropped when no
  // tutorial runs or no handler waits for it. The values follow the event's row of the table
  // (numbers, flags, objects, the chat text); an event whose values do not fit is dropped.
  void PostEvent(uint32_t type, std::initializer_list<TutorialValue> values = {});
  // The same with one value (a chat text, for example).
  void PostEvent(uint32_t type, TutorialValue value) { PostEvent(type, {value}); }

  // Starts a tutorial (script "tutorials/<name with '.' as '/'>.lua" unless a path is given); 1
  // when a running tutorial was asked to stop first (the new one starts two updates later).
  int Start(const char* name, const char* path);
  // Stops the running tutorial: at once (1) only when asked so and no tutorial code is running;
  // otherwise at the next update (0).
  int Stop(bool deferred);

  TutorialHandler* AddHandler(uint32_t type, const char* text, const char* name);
  TutorialHandler* AddTimedHandler(const char* text, const char* name, int seconds);
  TutorialHandler* AddLocationHandler(const char* text, const char* name, double x, double y,
                                      double z, float radius);
  void RemoveHandler(const char* name);
  void RemoveHandlers();

  // Once a frame: pending stop or start, timed and location handlers and TUT_EVENT_UPDATE every
  // 50 ms, then the removals.
  void Update();

  void SetComplete(const char* tutorial, int lesson, bool set);
  bool IsComplete(const char* tutorial, int lesson);
  // Stores a completion mask received from the server.
  void StoreCompletionMask(const char* tutorial, uint32_t low, uint32_t high);

  // Where the location handlers read the player's vehicle position; false while the player has
  // no vehicle. The default knows no vehicle.
  using PositionSource = bool (*)(double out[3]);
  void SetPositionSource(PositionSource source) { position_ = source; }

  // For diagnostics and tests.
  lua_State* State() const { return state_; }
  const TutorialScript& Current() const { return current_; }
  uint32_t EventMask() const { return eventMask_; }
  bool StopPending() const { return stopPending_; }
  const std::map<std::string, TutorialHandler>& Handlers() const { return handlers_; }

 private:
  TutorialManager() = default;
  // At exit a running tutorial's state is closed without posting anything.
  ~TutorialManager();
  int FireEvent(TutorialHandler& handler, uint32_t type,
                std::initializer_list<TutorialValue> values);
  void RecomputeMask();

  TutorialScript current_;
  TutorialScript pending_;
  bool startPending_ = false;
  lua_State* state_ = nullptr;
  std::map<std::string, TutorialHandler> handlers_;
  std::vector<std::string> removals_;
  std::map<std::string, int32_t> intervals_;
  uint32_t eventMask_ = 0;
  uint32_t serial_ = 0;
  int32_t nextUpdate_ = 0;
  bool stopPending_ = false;
  int luaDepth_ = 0;  // tutorial Lua code running (handlers, start-up scripts)
  std::map<std::string, uint64_t> completion_;
  PositionSource position_ = nullptr;
};

// Control function 518 and the map view's Space key: posts TUT_EVENT_INPUT (code, value); 1.
int tutorialPostMapInput(int value, int code);
// The interface's calls of the one manager: a lesson started by name (below 0 when it cannot),
// the frame's update, a lesson's completion read and set.
int tutorialStart(const char* name);
void tutorialUpdate();
bool tutorialIsComplete(const char* name, int lesson);
void tutorialSetComplete(const char* name, int lesson, bool set);

// Installs the running lesson as the sink of every module's lesson events (app/core/lessonsink.h); at
// start-up.
void luaInstallLessonSink();
// Fills the lessons' part of the game's network handlers (client/nethandlers.h); part of the start-up.
void luaRegisterClientHandlers();
// Keeps a tutorial's completion mask from the server (nothing without the tutorials' manager).
void luaStoreCompletionMask(const char* tutorial, uint32_t low, uint32_t high);
