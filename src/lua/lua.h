// Lua scripting and the tutorial manager: how the game reports events to tutorial scripts.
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

class TutorialManager {
public:
  // The process-wide tutorial manager.
  static TutorialManager* GetInstance();

  // Posts an event to the running tutorial; ignored unless a tutorial runs and the type is
  // enabled. Each number follows as the address of a 32-bit integer, each object as its address.
  void PostEvent(uint32_t type, ...);
  // Stores a completion mask received from the server.
  void StoreCompletionMask(const char* tutorial, uint32_t low, uint32_t high);
  // Sets or clears a lesson bit and reports the new mask to the server.
  void SetComplete(const char* tutorial, int lesson, bool set);

private:
  TutorialManager() = default;
};
