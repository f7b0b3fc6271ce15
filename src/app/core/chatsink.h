// The lines the game itself adds to the player's chat window (notices, warnings, a soldier's emote,
// numbered texts), from any module, go to one sink: the interface installs it when it starts
// (chatSetSink), as it installs the numbered texts' lookup; until then a line is dropped.
#pragma once

#include <cstdint>

enum : uint32_t { CHAT_WHITE = 0xffffffffu };

// One line as the sink receives it: either text (wide or UTF-8) or the localised text of a key,
// which, with args, is a template whose {1}..{6} and printf conversions take them (a null argument
// leaves its placeholder).
struct CHATLINE {
  const wchar_t* text = nullptr;
  const char* utf8 = nullptr;
  const char* key = nullptr;
  const wchar_t* const* args = nullptr;  // six arguments, or null: the text as it stands
  const wchar_t* prefix = nullptr;       // before and after the text
  const wchar_t* suffix = nullptr;
  int icon1 = -1, icon2 = -1;  // the line's icons, -1 none
  uint32_t colour = CHAT_WHITE;
  bool full = false;  // up to the chat's whole line length; otherwise cut at 255 characters
};
typedef void (*CHATSINK)(const CHATLINE& line);
// Installs the sink (the interface does when it starts); null removes it. The sink it replaces.
CHATSINK chatSetSink(CHATSINK sink);
bool chatSinkInstalled();
void chatPost(const CHATLINE& line);

// The shapes the modules use. Short lines are cut at 255 characters, full ones are not.
void chatText(const char* utf8);                        // a short line of UTF-8 text
void chatTextFull(const char* utf8);                    // a full line of UTF-8 text
void chatWide(const wchar_t* text);                     // a short line of wide text
void chatWideFull(const wchar_t* text, uint32_t colour = CHAT_WHITE);  // a full line, in that colour
void chatLoc(int table, int number);                    // the numbered localised text, short
// The numbered localised text with up to two arguments, as a full line marked as a notice or,
// alert, as a warning.
void chatLocalized(int table, int number, bool alert, const wchar_t* a1, const wchar_t* a2);
// The numbered localised text between a prefix and a suffix (either may be null), short.
void chatLocAffixed(int table, int number, uint32_t colour, const wchar_t* prefix, const wchar_t* suffix);
void chatTemplate(const wchar_t* templ, const wchar_t* const args[6]);  // a filled template, short
void chatKeyTemplate(const char* key, const wchar_t* const args[6]);    // a key's filled template, short
// The key's localised template with the text as its argument, a full line in that colour.
void chatKeyLine(uint32_t colour, const char* key, const wchar_t* text);
