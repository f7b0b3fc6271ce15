// The game interface is not built yet: no string table, no chat window, no views. The
// preferences file table is real, since the settings store reads and writes through it.
#include "ui/ui.h"

#include <cstdio>

#include "app/file.h"
#include "lua/lua.h"

namespace {

// Holds the "?key?" text of a missing key (wide and UTF-8).
wchar_t missingWide[256];
char missingUtf8[256];
// Conversion buffers of uiUtf8ToWide and uiWideToUtf8.
wchar_t convertedWide[4096];
char convertedUtf8[4096];

bool afkSent = false;

kaui::FileHandle prefsOpenRead(const char* path) { return fileOpenPrefs(path); }
kaui::FileHandle prefsOpenWrite(const char* path) { return fileCreatePrefs(path); }
int32_t prefsRead(kaui::FileHandle h, void* buffer, int32_t count) {
  return fileRead(static_cast<int>(h), buffer, count);
}
int32_t prefsWrite(kaui::FileHandle h, const void* data, int32_t count) {
  return fileWrite(static_cast<int>(h), data, count);
}
int32_t prefsClose(kaui::FileHandle h) { return fileClose(static_cast<int>(h)); }
int32_t prefsSize(const char* path) { return filePrefsSize(path); }
int32_t prefsSeek(kaui::FileHandle h, int32_t offset) {
  return fileSeek(static_cast<int>(h), offset, SEEK_CUR);
}

}  // namespace

const kaui::FileOps uiPrefsFileOps = {prefsOpenRead, prefsOpenWrite, prefsRead, prefsWrite,
                                      prefsClose,    prefsSize,      prefsSeek};

void uiRunScript(const char* text) {}
int uiSetFont(int pointSize, const char* file) { return 0; }
void uiLoadLocalization(const char* language) {}
void uiSetTooltipsEnabled(bool on) {}
void uiSetCursorVisible(int visible) {}

// Without a string table every key is missing: the key between question marks.
const wchar_t* uiLocalize(const char* key) {
  std::snprintf(missingUtf8, sizeof missingUtf8, "?%s?", key ? key : "");
  vornUTF8toUTF32(missingUtf8, missingWide, sizeof missingWide);
  return missingWide;
}

const char* uiLocalizeUtf8(const char* key) {
  std::snprintf(missingUtf8, sizeof missingUtf8, "?%s?", key ? key : "");
  return missingUtf8;
}

const wchar_t* uiUtf8ToWide(const char* text) {
  vornUTF8toUTF32(text ? text : "", convertedWide, sizeof convertedWide);
  return convertedWide;
}

const char* uiWideToUtf8(const wchar_t* text) {
  vornUTF32toUTF8(text ? text : L"", convertedUtf8, sizeof convertedUtf8);
  return convertedUtf8;
}

int uiGameEvent(int code, const char* format, ...) { return code; }

int32_t uiGetAfkTime() { return 0; }
void uiSetAfkSent(bool sent) { afkSent = sent; }
bool uiGetAfkSent() { return afkSent; }
void uiHandleInput(const INPUT_EVENT* events, int count, const CHARACTER_EVENT* characters,
                   int characterCount) {}
bool uiHasKeyFocus() { return false; }
bool uiOwnsMouse() { return false; }
bool uiIsGameInputEnabled() { return false; }

// The interface pulse runs the tutorial manager's frame pass even before the interface exists.
void uiPulse() { TutorialManager::GetInstance()->Update(); }
void uiDraw() {}
void uiPollTextures() {}
kaui::Viewport* uiGetViewport() { return nullptr; }
kaui::MessageLoop* uiGetMessageLoop() { return nullptr; }
int uiGetTexture(const char* path) { return -1; }


void jsClient::SetWeaponList(const FacilityWeaponList& list) {}
void jsClient::UpdateCurrentMission(const int32_t status[4]) {}
void jsClient::SetInstanceResult(int code) {}
void jsClient::SetCurrentMissionLeader(const char* orders) {}
