// The lessons' events: their codes and the values that go with them. Any module that tells a
// running lesson what happened posts it to the lesson sink (app/core/lessonsink.h); the lessons'
// manager reads the same codes and values.
#pragma once

#include <cstdint>

// Tutorial event codes (single bits).
enum : uint32_t {
  TUT_EVENT_GENERAL = 1,
  TUT_EVENT_START = 2,
  TUT_EVENT_STOP = 4,
  TUT_EVENT_SPAWN = 8,
  TUT_EVENT_DESPAWN = 16,
  TUT_EVENT_INPUT = 32,
  TUT_EVENT_STATE_TROOP = 64,
  TUT_EVENT_STATE_VEHICLE = 128,
  TUT_EVENT_WEAPON_FIRE = 256,
  TUT_EVENT_WEAPON_SWITCH = 512,
  TUT_EVENT_LOCATION = 1024,
  TUT_EVENT_COLLISION = 2048,
  TUT_EVENT_HIT = 4096,
  TUT_EVENT_TIMED = 8192,
  TUT_EVENT_ENTER = 16384,
  TUT_EVENT_LEAVE = 32768,
  TUT_EVENT_UPDATE = 65536,
  TUT_EVENT_FPS_POSE = 131072,
  TUT_EVENT_UI_POPUP = 262144,
  TUT_EVENT_UI_DESTROYED = 524288,
  TUT_EVENT_UI_READY = 1048576,
  TUT_EVENT_KEY = 2097152,
  TUT_EVENT_MAP = 4194304,
  TUT_EVENT_CHANNEL = 8388608,
  TUT_EVENT_CHAT = 16777216,
  TUT_EVENT_DIED = 33554432,
  TUT_EVENT_NUM_TYPES = 26,
  TUTORIAL_UI_EVENTS = 1835008,
};

// Map codes of TUT_EVENT_MAP.
enum {
  TUT_MAP_INVALID = 0,
  TUT_MAP_CENTERME = 1,
  TUT_MAP_ZOOMIN = 2,
  TUT_MAP_ZOOMOUT = 3,
  TUT_MAP_DRAG = 4,
  TUT_MAP_WAYPOINT = 5,
  TUT_MAP_REPORT = 6,
  TUT_MAP_NUM = 7,
};

// One value of a posted event: a number, a flag, an object of a named Lua type, or a text.
// Pointers other than texts are refused at compile time, so an address is never read as a value.
class TutorialValue {
 public:
  enum class Kind : uint8_t { Number, Flag, Object, Text };
  TutorialValue(int v) : kind_(Kind::Number), number_(v) {}
  TutorialValue(unsigned v) : kind_(Kind::Number), number_(v) {}
  TutorialValue(double v) : kind_(Kind::Number), number_(v) {}
  TutorialValue(bool v) : kind_(Kind::Flag), number_(v ? 1 : 0) {}
  TutorialValue(const char* text) : kind_(Kind::Text), text_(text) {}
  TutorialValue(char* text) : kind_(Kind::Text), text_(text) {}
  template <class T>
  TutorialValue(T*) = delete;
  // An object pushed to Lua as a usertype of that name ("weaponType", "trnCDTerrainObject",
  // "OBJECT", "StratDB::StratObject").
  static TutorialValue Object(const char* typeName, const void* object) {
    TutorialValue v(0);
    v.kind_ = Kind::Object;
    v.text_ = typeName;
    v.object_ = object;
    return v;
  }
  Kind kind() const { return kind_; }
  double number() const { return number_; }
  const char* text() const { return text_; }
  const void* object() const { return object_; }

 private:
  Kind kind_;
  double number_ = 0;
  const char* text_ = nullptr;
  const void* object_ = nullptr;
};
