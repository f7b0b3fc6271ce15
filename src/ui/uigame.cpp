// The game script object "game": the global scope of every interface script. This first version
// carries what the start-up screens use (quitting, finding views, loading screens, localised
// texts, escaping text for markup and the in-game flag); the rest of its natives come with the
// game's script objects.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/core/sys.h"
#include "kaui/src/ElementDOM.h"
#include "kaui/src/FileAccess.h"
#include "kaui/src/View.h"
#include "rn/rn.h"
#include "ui/js_game.h"
#include "ui/ui.h"
#include "ui/uiprivate.h"

namespace {

using kaui::js::Args;
using kaui::js::jsval;

kaui::js::Class kGameClass = {"game"};

enum { kInGame = 1, kIsOnline = 2 };

class GameObject : public kaui::js::Object {
public:
    GameObject(const kaui::js::FunctionSpec* fs, const kaui::js::PropertySpec* ps)
        : kaui::js::Object(&kGameClass, fs, ps) {}

    bool GetProperty(int tinyid, jsval* vp) override {
        if (tinyid == kInGame) *vp = kaui::js::BoolValue(sysIsInGame());
        if (tinyid == kIsOnline) *vp = kaui::js::IntValue(rnOnline != 0 ? 1 : 0);
        jsGameGetProperty(tinyid, vp);
        return true;
    }
};

jsval elementOf(kaui::View* view) {
    kaui::DOM::ElementDOM* e = kaui::DOM::ElementOf(view);
    return e ? e->Val() : kaui::js::NullValue();
}

// quit(): ends the main loop after this frame.
bool nQuit(Args& a) {
    std::printf("[ui] the interface asks to quit\n");
    sysmainStop();
    return true;
}

// backtolauncher(): the game ends and the program starts again at the launcher, for a new
// login (the lost-host screen's way back).
bool nBackToLauncher(Args& a) {
    sysmainRequestLauncher();
    sysmainStop();
    return true;
}

// findview(id): the element of the view of that id under the viewport, or null.
bool nFindView(Args& a) {
    if (a.Count() < 1) return false;
    a.SetResult(elementOf(uiFindView(kaui::js::ToUTF8(a.Arg(0)).c_str())));
    return true;
}

// loadscreen(name): loads a layout of "ui/xml/" onto the viewport and shows it; its element.
bool nLoadScreen(Args& a) {
    if (a.Count() < 1) return false;
    const std::string name = kaui::js::ToUTF8(a.Arg(0));
    // Only plain layout names: no folders outside the interface's layout folder.
    if (name.empty() || name.find("..") != std::string::npos || name[0] == '/') {
        a.SetResult(kaui::js::NullValue());
        return true;
    }
    a.SetResult(elementOf(uiLoadScreen(name.c_str(), true, true)));
    return true;
}

// getlocstring(key): the localised text of a key.
bool nGetLocString(Args& a) {
    if (a.Count() < 1) return false;
    const std::string key = kaui::js::ToUTF8(a.Arg(0));
    a.SetResult(key.empty() ? kaui::js::NullValue() : kaui::js::NewWString(uiLocalize(key.c_str())));
    return true;
}

// htmlencode(text): the text with quotes, angle brackets and ampersands as references.
bool nHtmlEncode(Args& a) {
    if (a.Count() < 1) return false;
    std::wstring text = kaui::js::ToWString(a.Arg(0));
    a.SetResult(kaui::js::NewWString(kaui::XMLEscape(text.c_str())));
    return true;
}

// consoleprint(text): appends the text to the console display.
bool nConsolePrint(Args& a) {
    if (a.Count() < 1) return false;
    uiConsoleprintf("%s", kaui::js::ToUTF8(a.Arg(0)).c_str());
    return true;
}

// settooltips(on): the viewport's tooltip switch.
bool nSetTooltips(Args& a) {
    uiSetTooltipsEnabled(a.Count() < 1 || kaui::js::ToBoolean(a.Arg(0)));
    return true;
}

const kaui::js::FunctionSpec kGameFunctions[] = {
    {"quit", nQuit, 0, 0},
    {"backtolauncher", nBackToLauncher, 0, 0},
    {"findview", nFindView, 1, 0},
    {"loadscreen", nLoadScreen, 1, 0},
    {"getlocstring", nGetLocString, 1, 0},
    {"htmlencode", nHtmlEncode, 1, 0},
    {"consoleprint", nConsolePrint, 1, 0},
    {"settooltips", nSetTooltips, 1, 0},
    {nullptr, nullptr, 0, 0},
};

const kaui::js::PropertySpec kProperties[] = {
    {"ingame", kInGame, kaui::js::PROP_PERMANENT | kaui::js::PROP_READONLY},
    {"online", kIsOnline, kaui::js::PROP_PERMANENT | kaui::js::PROP_READONLY},
    {nullptr, 0, 0},
};

}  // namespace

kaui::js::Object* uiCreateGameObject() {
    if (!kaui::js::IsRunning()) return nullptr;
    GameObject* game = new GameObject(kGameFunctions, kProperties);
    if (!game->HasScriptObject() || game->MakeGlobal() != 0) {
        delete game;
        return nullptr;
    }
    // Scripts name it "game" as well as reaching its members directly.
    game->DefineProperty("game", game, kaui::js::PROP_PERMANENT | kaui::js::PROP_READONLY);
    jsGameAddServices(game);
    return game;
}
