// What the interface's own sources share: hooks given to the toolkit, the definition assembly,
// the texture purge, the screens' state and the game object's class.
#pragma once

#include <cstdint>

#include "kaui/src/GraphicsContext.h"
#include "kaui/src/ScriptObject.h"

namespace kaui {
class View;
}

// Property attributes and the empty method table of the interface's script classes.
namespace uiprops {
constexpr unsigned kRW = kaui::js::PROP_PERMANENT;
constexpr unsigned kRO = kaui::js::PROP_PERMANENT | kaui::js::PROP_READONLY;
constexpr unsigned kWritable = kaui::js::PROP_PERMANENT | kaui::js::PROP_ENUMERATE;
// The method table of a class without methods.
inline constexpr kaui::js::FunctionSpec kNoFunctions[] = {{nullptr, nullptr, 0, 0}};
}  // namespace uiprops

// The folder word of a language index (0 english ... 6 piglatin; others english).
const char* uiLanguageFolder(int language);
// Empties both string tables.
void uiClearStringTables();
// Reads the entity declarations of a definition text into the string tables (a later text's
// keys replace earlier ones); false when it does not parse.
bool uiReadStringTable(const char* bytes, int length);
// Rebuilds the string tables (without force only when the language changed).
void uiLoadLocalizationTables(bool force);
// Assembles (once per language) the definition file of that name in the preferences folder from
// the current language's and the English files, and opens it: a handle or -1.
int uiBuildLocalDTD(const char* name);
// The next assembly writes the file anew (tests).
void uiResetLocalDTD();
// Drops the cached textures that nobody else holds.
void uiPurgeTextures();

// The toolkit's texture hooks.
kaui::GraphicsContext::TextureInfo uiAtlasTexture(const char* path, bool edge);
kaui::GraphicsContext::TextureInfo uiCreateUITexture(int width, int height, int bits);
void uiFreeUITexture(int id);

// Script error hooks.
void uiScriptErrorReporter(const kaui::js::ErrorReport& report);
void uiScriptLogFatal(const char* text);

// Builds the game script object (the global scope of interface scripts).
kaui::js::Object* uiCreateGameObject();

// Frame state set up by uiInit: the despawn screen by the online flag, the cursor flags.
void uiFrameReset(bool online);
// The viewer (the camera's eye) in world coordinates: where the HUD's target marker measures its
// range from (its label's distance). Always true.
bool uiViewerPosition(double out[3]);
