// The Lua methods of TutorialManager (package "tutorial"): each converts the script's numbers as
// the binding rules say (signed truncation toward zero, unsigned saturation) before calling the
// manager.
#pragma once

#include "lua/lua.h"

// The generator writes the marker of a method implemented outside its class into the code.
#define tolua_outside

bool tutorialLuaStart(TutorialManager* self, const char* name, const char* path);
bool tutorialLuaStop(TutorialManager* self, bool deferred);
TutorialHandler* tutorialLuaAddHandler(TutorialManager* self, double code, const char* text,
                                       const char* name);
TutorialHandler* tutorialLuaAddTimedHandler(TutorialManager* self, const char* text,
                                            const char* name, double seconds);
TutorialHandler* tutorialLuaAddLocationHandler(TutorialManager* self, const char* text,
                                               const char* name, double x, double y, double z,
                                               double radius);
void tutorialLuaRemoveHandler(TutorialManager* self, const char* name);
void tutorialLuaRemoveHandlers(TutorialManager* self);
void tutorialLuaSetComplete(TutorialManager* self, const char* tutorial, double lesson, bool set);
bool tutorialLuaIsComplete(TutorialManager* self, const char* tutorial, double lesson);
