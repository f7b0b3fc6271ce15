// The Lua side of the tutorial manager (package "tutorial", generated from tutorial.pkg): the
// methods convert the script's numbers before calling the manager.
#include "lua/tutorialbind.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "lua/luapackages.h"

int tolua_tutorial_open(lua_State* L);

namespace {

// Signed truncation toward zero, kept inside the 32-bit range (NaN gives 0).
int32_t toInt(double v) {
  if (!(v == v))
    return 0;
  v = std::trunc(v);
  return v < -2147483648.0 ? INT32_MIN : v > 2147483647.0 ? INT32_MAX : int32_t(v);
}

// Unsigned truncation with saturation: negative gives 0, above 4294967295 gives 4294967295.
uint32_t toUnsigned(double v) {
  if (!(v > 0))
    return 0;
  return v >= 4294967295.0 ? 4294967295u : uint32_t(v);
}

}  // namespace

int luaOpenTutorialPackage(lua_State* L) { return tolua_tutorial_open(L); }

bool tutorialLuaStart(TutorialManager* self, const char* name, const char* path) {
  return self->Start(name, path) == 1;
}

// A script's stop always waits for the next update: the state it runs in must stay open.
bool tutorialLuaStop(TutorialManager* self, bool deferred) { return self->Stop(deferred) == 1; }

TutorialHandler* tutorialLuaAddHandler(TutorialManager* self, double code, const char* text,
                                       const char* name) {
  return self->AddHandler(toUnsigned(code), text, name);
}

TutorialHandler* tutorialLuaAddTimedHandler(TutorialManager* self, const char* text,
                                            const char* name, double seconds) {
  // Whole seconds, and an interval that fits the millisecond clock.
  return self->AddTimedHandler(text, name, std::clamp(toInt(seconds), -2000000, 2000000));
}

TutorialHandler* tutorialLuaAddLocationHandler(TutorialManager* self, const char* text,
                                               const char* name, double x, double y, double z,
                                               double radius) {
  return self->AddLocationHandler(text, name, x, y, z, float(radius));
}

void tutorialLuaRemoveHandler(TutorialManager* self, const char* name) { self->RemoveHandler(name); }
void tutorialLuaRemoveHandlers(TutorialManager* self) { self->RemoveHandlers(); }

void tutorialLuaSetComplete(TutorialManager* self, const char* tutorial, double lesson, bool set) {
  self->SetComplete(tutorial, toInt(lesson), set);
}

bool tutorialLuaIsComplete(TutorialManager* self, const char* tutorial, double lesson) {
  return self->IsComplete(tutorial, toInt(lesson));
}
