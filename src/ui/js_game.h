// The game object's services for the interface scripts (preferences, sounds, web addresses,
// content pages, colours) and the settings object, added to the game object at start-up.
#pragma once

#include <cstdint>
#include <string>

#include "kaui/src/ScriptObject.h"

// Adds the service natives and the read-only values (settings, screen size, time, ...) to the
// game object.
void jsGameAddServices(kaui::js::Object* game);

// Registers the interface's own layout elements ("imageuv").
void jsRegisterElements();

// Adds the key-map natives to the game object and registers the layout element "keymap".
void jsGameAddKeymaps(kaui::js::Object* game);

// The clock that the sound debounce reads (milliseconds, wrapping); null restores the system
// clock. Tests step it by hand.
void jsGameSetClock(uint32_t (*clock)());
// What playsound hands the sound layer; null restores the game's interface sounds. Returns the
// slot, or -1.
typedef int (*JsSoundPlayer)(const char* file, bool once, float volume);
void jsGameSetSoundPlayer(JsSoundPlayer player);

// True for an address the game hands to the platform's opener: "http://" or "https://" (any
// case) followed by a host, without spaces, control characters or quotes.
bool jsIsOpenableUrl(const char* address);
// True for a content path that stays inside the data folder: relative, no "..", no drive or
// scheme, no backslash.
bool jsIsDataRelativePath(const std::string& path);

// The settings object (script class "settings").
kaui::js::Object* jsNewSettings();
// A colour object (script class "color"), white.
kaui::js::Object* jsNewColor(int r, int g, int b);
// Parses "#rrggbb" or "rrggbb"; false unless three hexadecimal components are found.
bool jsParseHexColor(const char* text, int* r, int* g, int* b);
