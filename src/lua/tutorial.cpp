// The tutorial manager: runs one tutorial script at a time in a Lua state of its own, delivers the
// game's events to the script's named handlers, runs timed and location handlers every 50 ms and
// keeps the per-tutorial completion masks that the server stores for the player.
#include "lua/lua.h"

#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <tolua++.h>

#include "app/core/frameclock.h"
#include "app/core/lessonsink.h"
#include "base/fault.h"
#include "client/GameClient.h"
#include "client/mapservice.h"
#include "ui/ui.h"

namespace {

constexpr int kUpdatePeriodMs = 50;
constexpr size_t kHandlerTextMax = 127;
constexpr size_t kPathMax = 255;

// What each event hands its handlers after the handler itself.
enum class Slot : uint8_t { Number, Flag, Object, Text };
struct EventRow {
  uint32_t code;
  std::vector<Slot> slots;
  std::vector<const char*> types;  // object type names, one per Object slot in order
};

const std::vector<EventRow>& eventTable() {
  using S = Slot;
  static const std::vector<EventRow> rows = {
      {TUT_EVENT_INPUT, {S::Number, S::Number}, {}},
      {TUT_EVENT_STATE_TROOP, {S::Number, S::Number}, {}},
      {TUT_EVENT_WEAPON_FIRE, {S::Object}, {"weaponType"}},
      {TUT_EVENT_WEAPON_SWITCH, {S::Object, S::Number}, {"weaponType"}},
      {TUT_EVENT_LOCATION, {S::Flag}, {}},
      {TUT_EVENT_COLLISION, {S::Object}, {"trnCDTerrainObject"}},
      {TUT_EVENT_HIT,
       {S::Object, S::Object, S::Number, S::Number, S::Number},
       {"trnCDTerrainObject", "OBJECT"}},
      {TUT_EVENT_ENTER, {S::Object}, {"StratDB::StratObject"}},
      {TUT_EVENT_LEAVE, {S::Object}, {"StratDB::StratObject"}},
      {TUT_EVENT_FPS_POSE, {S::Number}, {}},
      {TUT_EVENT_UI_POPUP, {S::Flag}, {}},
      {TUT_EVENT_UI_READY, {S::Flag}, {}},
      {TUT_EVENT_KEY, {S::Number, S::Number, S::Number}, {}},
      {TUT_EVENT_MAP, {S::Number}, {}},
      {TUT_EVENT_CHANNEL, {S::Number, S::Number}, {}},
      {TUT_EVENT_CHAT, {S::Text}, {}},
  };
  return rows;
}

// The row of an event code; null for the events without values.
const EventRow* rowOf(uint32_t code) {
  for (const EventRow& row : eventTable())
    if (row.code == code)
      return &row;
  return nullptr;
}

// True when the posted values fill the event's slots (extra values are ignored; a number and a
// flag stand for each other).
bool valuesFit(const EventRow* row, std::initializer_list<TutorialValue> values) {
  if (!row)
    return true;
  if (values.size() < row->slots.size())
    return false;
  auto value = values.begin();
  size_t object = 0;
  for (Slot slot : row->slots) {
    TutorialValue::Kind k = value->kind();
    switch (slot) {
      case Slot::Number:
      case Slot::Flag:
        if (k != TutorialValue::Kind::Number && k != TutorialValue::Kind::Flag)
          return false;
        break;
      case Slot::Object:
        if (k != TutorialValue::Kind::Object || !value->text() ||
            std::strcmp(value->text(), row->types[object++]) != 0)
          return false;
        break;
      case Slot::Text:
        if (k != TutorialValue::Kind::Text)
          return false;
        break;
    }
    ++value;
  }
  return true;
}

// Pushes an object as a usertype; nil when it is null or its type is not registered in the state
// (the package that knows it was not opened).
void pushObject(lua_State* L, const void* object, const char* type) {
  luaL_getmetatable(L, type);
  bool known = !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (object && known)
    tolua_pushusertype(L, const_cast<void*>(object), type);
  else
    lua_pushnil(L);
}

// Keeps a lesson index inside the 64 bits of a mask.
uint64_t bitOf(int lesson) { return uint64_t(1) << lesson; }

}  // namespace

TutorialManager* TutorialManager::GetInstance() {
  static TutorialManager manager;
  return &manager;
}

TutorialManager::~TutorialManager() {
  if (state_)
    lua_close(state_);
}

bool TutorialManager::IsRunning() { return GetInstance()->state_ != nullptr; }

// ---- handlers -----------------------------------------------------------------------------------

TutorialHandler* TutorialManager::AddHandler(uint32_t type, const char* text, const char* name) {
  if (!text || !*text)
    return nullptr;
  std::string copy(text, strnlen(text, kHandlerTextMax));
  TutorialHandler fresh;
  size_t dot = copy.find('.');
  if (dot == std::string::npos) {
    fresh.callback = copy;
  } else {
    fresh.scope = copy.substr(0, dot);
    fresh.callback = copy.substr(dot + 1);
  }
  fresh.name = name && *name ? std::string(name) : std::string(text);
  fresh.eventType = type;
  fresh.serial = ++serial_;
  // Replacing keeps the map entry, so a Lua reference to the old handler shows the new fields;
  // a removal of the old one still listed for the next update no longer applies to it.
  TutorialHandler& stored = handlers_[fresh.name];
  stored = fresh;
  intervals_.erase(fresh.name);
  eventMask_ |= type;
  return &stored;
}

TutorialHandler* TutorialManager::AddTimedHandler(const char* text, const char* name,
                                                  int seconds) {
  TutorialHandler* handler = AddHandler(TUT_EVENT_TIMED, text, name);
  if (!handler)
    return nullptr;
  int64_t interval = int64_t(seconds) * 1000;
  handler->dueTime = int32_t(int64_t(gameloopTime) + interval);
  intervals_[handler->name] = int32_t(interval);
  return handler;
}

TutorialHandler* TutorialManager::AddLocationHandler(const char* text, const char* name, double x,
                                                     double y, double z, float radius) {
  TutorialHandler* handler = AddHandler(TUT_EVENT_LOCATION, text, name);
  if (!handler)
    return nullptr;
  handler->x = x;
  handler->y = y;
  handler->z = z;
  handler->radius = radius;
  return handler;
}

void TutorialManager::RemoveHandler(const char* name) {
  if (!name)
    return;
  auto it = handlers_.find(name);
  if (it == handlers_.end())
    return;
  it->second.state = THS_GARBAGE;
  removals_.push_back(name);
}

void TutorialManager::RemoveHandlers() {
  if (luaDepth_ > 0) {
    // Tutorial code is running and may be inside a handler of the table: empty it at the next
    // update instead, delivering nothing more meanwhile.
    for (auto& [name, handler] : handlers_) {
      handler.state = THS_GARBAGE;
      removals_.push_back(name);
    }
  } else {
    handlers_.clear();
    removals_.clear();
  }
  intervals_.clear();
  eventMask_ = 0;
}

void TutorialManager::RecomputeMask() {
  eventMask_ = 0;
  for (const auto& [name, handler] : handlers_)
    eventMask_ |= handler.eventType;
}

// ---- events -------------------------------------------------------------------------------------

void TutorialManager::PostEvent(uint32_t type, std::initializer_list<TutorialValue> values) {
  if (!state_ || (type & eventMask_) == 0)
    return;
  if (!valuesFit(rowOf(type), values)) {
    fprintf(stderr, "tutorial: event %u posted with values that do not fit; dropped\n", type);
    return;
  }
  for (auto it = handlers_.begin(); it != handlers_.end() && state_; ++it) {
    TutorialHandler& handler = it->second;
    if (handler.eventType != type || handler.state == THS_GARBAGE)
      continue;
    handler.state = THS_EVENT_IN;
    FireEvent(handler, type, values);
  }
}

int TutorialManager::FireEvent(TutorialHandler& handler, uint32_t type,
                               std::initializer_list<TutorialValue> values) {
  lua_State* L = state_;
  if (!L)
    return 0;
  const int top = lua_gettop(L);
  if (handler.scope.empty()) {
    lua_getglobal(L, handler.callback.c_str());
  } else {
    lua_getglobal(L, handler.scope.c_str());
    if (lua_istable(L, -1))
      lua_getfield(L, -1, handler.callback.c_str());
    else
      lua_pushnil(L);
  }
  if (!lua_isfunction(L, -1)) {
    RemoveHandler(handler.name.c_str());
    uiChatPrintf("Error calling tutorial handler %s: %s", handler.callback.c_str(),
                 "lua function not found");
    fprintf(stderr, "Error calling tutorial handler %s: lua function not found\n",
            handler.callback.c_str());
    lua_settop(L, top);
    return 0;
  }

  int count = 1;
  pushObject(L, &handler, "TutorialHandler");
  if (const EventRow* row = rowOf(type)) {
    auto value = values.begin();
    size_t object = 0;
    for (Slot slot : row->slots) {
      double number = value->number();
      if (type == TUT_EVENT_CHANNEL && value == values.begin())
        number = double(int(number) & 0xFF);
      switch (slot) {
        case Slot::Number: lua_pushnumber(L, number); break;
        case Slot::Flag:
          lua_pushboolean(L, type == TUT_EVENT_LOCATION ? handler.state == THS_EVENT_IN
                                                        : number != 0);
          break;
        case Slot::Object: pushObject(L, value->object(), row->types[object++]); break;
        case Slot::Text: lua_pushstring(L, value->text() ? value->text() : ""); break;
      }
      ++value;
      ++count;
    }
  }

  // The function may replace its own entry by registering the name again: the new handler is
  // then kept whatever the old one returned.
  const std::string name = handler.name;
  const uint32_t serial = handler.serial;
  ++luaDepth_;
  int failed = lua_pcall(L, count, 1, 0);
  --luaDepth_;
  int keep = 0;
  const bool replaced = handler.serial != serial;
  if (failed) {
    const char* message = lua_tostring(L, -1);
    uiChatPrintf("Error calling tutorial handler %s: %s", handler.callback.c_str(),
                 message ? message : "?");
    fprintf(stderr, "Error calling tutorial handler %s: %s\n", handler.callback.c_str(),
            message ? message : "?");
    sysLogFault("Lua error", ("tutorial handler " + handler.callback + ": " + (message ? message : "?")).c_str());
    if (!replaced)
      RemoveHandler(name.c_str());
  } else if (lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) > 0) {
    keep = 1;
  } else if (!replaced) {
    RemoveHandler(name.c_str());
  }
  lua_settop(L, top);
  return keep;
}

void luaInstallLessonSink() {
  lessonSetSink([](uint32_t type, std::initializer_list<TutorialValue> values) {
    if (TutorialManager* tm = TutorialManager::GetInstance()) tm->PostEvent(type, values);
  });
  lessonSetRunningQuery(TutorialManager::IsRunning);
}

int tutorialPostMapInput(int value, int code) {
  TutorialManager::GetInstance()->PostEvent(TUT_EVENT_INPUT, {code, value});
  return 1;
}

// ---- the frame pass -----------------------------------------------------------------------------

void TutorialManager::Update() {
  if (stopPending_) {
    Stop(false);
    return;
  }
  if (startPending_) {
    TutorialScript next = pending_;
    Start(next.name.c_str(), next.path.empty() ? nullptr : next.path.c_str());
    return;
  }
  if (state_ && gameloopTime - nextUpdate_ >= 0) {
    if (eventMask_ & (TUT_EVENT_LOCATION | TUT_EVENT_TIMED)) {
      double position[3];
      bool hasVehicle = position_ && position_(position);
      for (auto it = handlers_.begin(); it != handlers_.end() && state_; ++it) {
        TutorialHandler& handler = it->second;
        if (handler.state == THS_GARBAGE)
          continue;
        if (handler.eventType == TUT_EVENT_TIMED) {
          if (gameloopTime - handler.dueTime >= 0 && FireEvent(handler, TUT_EVENT_TIMED, {}))
            handler.dueTime = gameloopTime + intervals_[handler.name];
        } else if (handler.eventType == TUT_EVENT_LOCATION && hasVehicle) {
          double dx = position[0] - handler.x, dy = position[1] - handler.y,
                 dz = position[2] - handler.z;
          int inside = std::sqrt(dx * dx + dy * dy + dz * dz) <= handler.radius ? THS_EVENT_IN
                                                                                 : THS_EVENT_OUT;
          if (inside != handler.state) {
            handler.state = inside;
            FireEvent(handler, TUT_EVENT_LOCATION, {inside == THS_EVENT_IN});
          }
        }
      }
    }
    PostEvent(TUT_EVENT_UPDATE);
    nextUpdate_ = gameloopTime + kUpdatePeriodMs;
  }
  if (!removals_.empty()) {
    for (const std::string& name : removals_) {
      auto it = handlers_.find(name);
      // A handler added again under the name since its removal stays.
      if (it != handlers_.end() && it->second.state == THS_GARBAGE) {
        intervals_.erase(name);
        handlers_.erase(it);
      }
    }
    removals_.clear();
    RecomputeMask();
  }
}

// ---- starting and stopping ----------------------------------------------------------------------

int TutorialManager::Start(const char* name, const char* path) {
  pending_.name = name ? name : "";
  pending_.path = path ? path : "";
  startPending_ = true;
  if (state_) {
    stopPending_ = true;
    return 1;
  }
  lua_State* L = luaGetState(false);
  if (!L) {
    pending_ = TutorialScript();
    startPending_ = false;
    return 0;
  }
  state_ = L;
  current_ = pending_;
  pending_ = TutorialScript();
  startPending_ = false;
  eventMask_ = 0;
  nextUpdate_ = gameloopTime;
  if (current_.path.empty()) {
    std::string dotted = "tutorials/" + current_.name;
    if (dotted.size() > kPathMax)
      dotted.resize(kPathMax);
    for (char& c : dotted)
      if (c == '.')
        c = '/';
    current_.path = dotted + ".lua";
  }
  const std::string script = current_.path;
  ++luaDepth_;
  bool ran = luaRunScript("include/tutorial.lua", L) && state_ == L && luaRunScript(script.c_str(), L);
  --luaDepth_;
  if (ran && state_ == L)
    PostEvent(TUT_EVENT_START);
  else
    stopPending_ = true;
  return 0;
}

int TutorialManager::Stop(bool deferred) {
  if (!state_)
    return 0;
  if (deferred || luaDepth_ > 0) {
    // Stopping closes the state, which must never happen under running tutorial code: every
    // stop asked from a script, and every deferred stop, waits for the next update.
    stopPending_ = true;
    return 0;
  }
  PostEvent(TUT_EVENT_STOP);
  ++luaDepth_;  // nothing may close the state while it is being closed
  luaCloseState(state_);
  --luaDepth_;
  current_ = TutorialScript();
  state_ = nullptr;
  eventMask_ = 0;
  stopPending_ = false;
  RemoveHandlers();
  return 1;
}

// ---- completion masks -----------------------------------------------------------------------------

bool TutorialManager::IsComplete(const char* tutorial, int lesson) {
  if (lesson < 0 || lesson >= 64)
    return false;
  return (completion_[tutorial ? tutorial : ""] & bitOf(lesson)) != 0;
}

void TutorialManager::SetComplete(const char* tutorial, int lesson, bool set) {
  if (lesson < -1 || lesson > 63)
    return;
  const std::string name = tutorial ? tutorial : "";
  uint64_t& mask = completion_[name];
  uint64_t old = mask;
  if (lesson == -1)
    mask = set ? 0xFFFFFFFFull : 0;
  else if (set)
    mask |= bitOf(lesson);
  else
    mask &= ~bitOf(lesson);
  if (mask == old)
    return;
  mapSendTutorialProgress(GameClient::Instance()->GetChatConnection(), name.c_str(), mask);
  uiRunScript("game.ongraduated()");
}

void TutorialManager::StoreCompletionMask(const char* tutorial, uint32_t low, uint32_t high) {
  completion_[tutorial ? tutorial : ""] = (uint64_t(high) << 32) | low;
}

void luaStoreCompletionMask(const char* tutorial, uint32_t low, uint32_t high) {
  if (TutorialManager* tm = TutorialManager::GetInstance())
    tm->StoreCompletionMask(tutorial, low, high);
}

// ---- the interface's lesson calls -------------------------------------------------------------

int tutorialStart(const char* name) { return TutorialManager::GetInstance()->Start(name, nullptr); }
void tutorialUpdate() { TutorialManager::GetInstance()->Update(); }
bool tutorialIsComplete(const char* name, int lesson) { return TutorialManager::GetInstance()->IsComplete(name, lesson); }
void tutorialSetComplete(const char* name, int lesson, bool set)
{
  TutorialManager::GetInstance()->SetComplete(name, lesson, set);
}
