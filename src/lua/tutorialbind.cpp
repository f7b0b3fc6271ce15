// The Lua side of the tutorial manager (package "tutorial", generated from tutorial.pkg): the
// methods convert the script's numbers before calling the manager.
#include "lua/tutorialbind.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "lua/luaconvert.h"
#include "lua/luapackages.h"

int tolua_tutorial_open(lua_State* L);


int luaOpenTutorialPackage(lua_State* L) { return tolua_tutorial_open(L); }

bool tutorialLuaStart(TutorialManager* self, const char* name, const char* path) {
  return self->Start(name, path) == 1;
}

// A script's stop always waits for the next update: the state it runs in must stay open.
bool tutorialLuaStop(TutorialManager* self, bool deferred) { return self->Stop(deferred) == 1; }

TutorialHandler* tutorialLuaAddHandler(TutorialManager* self, double code, const char* text,
                                       const char* name) {
  return self->AddHandler(luaToUnsigned(code), text, name);
}

TutorialHandler* tutorialLuaAddTimedHandler(TutorialManager* self, const char* text,
                                            const char* name, double seconds) {
  // Whole seconds, and an interval that fits the millisecond clock.
  return self->AddTimedHandler(text, name, std::clamp(luaToInt(seconds), -2000000, 2000000));
}

TutorialHandler* tutorialLuaAddLocationHandler(TutorialManager* self, const char* text,
                                               const char* name, double x, double y, double z,
                                               double radius) {
  return self->AddLocationHandler(text, name, x, y, z, float(radius));
}

void tutorialLuaRemoveHandler(TutorialManager* self, const char* name) { self->RemoveHandler(name); }
void tutorialLuaRemoveHandlers(TutorialManager* self) { self->RemoveHandlers(); }

void tutorialLuaSetComplete(TutorialManager* self, const char* tutorial, double lesson, bool set) {
  self->SetComplete(tutorial, luaToInt(lesson), set);
}

bool tutorialLuaIsComplete(TutorialManager* self, const char* tutorial, double lesson) {
  return self->IsComplete(tutorial, luaToInt(lesson));
}
