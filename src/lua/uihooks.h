// What the Lua host, the tutorial manager and the packages read of the game interface, as the
// interface declares it; all of it is defined there, but for the interface sounds (`uiPlaySound`),
// which the effects define (fx/sndui.cpp). The package "map" reaches the in-game map
// and the waypoints through the interface's own header of them (ui/uimap.h).
#pragma once

#include "ui/uimap.h"

// ---- what the package "ui" reaches beyond the interface's module header ---------------------

namespace kaui {
class View;
}

// The layout shown at the next despawn and the value given to its "body" view.
void uiSetDespawnUI(const char* layout, int value);
// Runs a text in the scope of the view's layout element.
void uiRunViewScript(kaui::View* view, const char* text);
// Whether the string table has the key.
bool uiHasLocString(const char* key);
// Plays a UI sound; its slot, or -1.
int uiPlaySound(const char* file, unsigned once, float volume);
// Writes one console line from a printf format; 0.
int uiConsoleprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Loads a layout ("<name>.uixml"), adding it to the screen and showing it when asked; null when
// the layout cannot be loaded.
kaui::View* uiLoadScreen(const char* name, bool add, bool show);
// The view of that id anywhere in the view tree, or null.
kaui::View* uiFindView(const char* id);
