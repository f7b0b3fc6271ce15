// The game interface's start-up and services: the toolkit's root objects and hooks, scripts and
// script events, screens, views and the default font.
#include <GL/gl.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "str/str.h"
#include "app/core/cfg.h"
#include "app/core/file.h"
#include "app/core/localplayer.h"
#include "app/core/sys.h"
#include "base/fault.h"
#include "client/GameClient.h"
#include "kaui/src/ControlDrawers.h"
#include "kaui/src/ElementDOM.h"
#include "kaui/src/GLGraphicsContext.h"
#include "kaui/src/Layout.h"
#include "kaui/src/MessageHandler.h"
#include "kaui/src/TextView.h"
#include "kaui/src/Viewport.h"
#include "ogl/atlas.h"
#include "ogl/pi.h"
#include "ogl/worldpos.h"
#include "rn/rn.h"
#include "ui/chat.h"
#include "ui/chatviews.h"
#include "ui/js_game.h"
#include "ui/ui.h"
#include "ui/uimap.h"
#include "ui/uiprivate.h"

namespace {

// The interface's graphics context: texture ids are the graphics layer's texture handles.
class UIGraphicsContext : public kaui::GLGraphicsContext {
public:
    void BindTexture(int id) override {
        TEXTURE* t = id >= 0 ? piGetTexture(id) : nullptr;
        if (fingerprinting) {
            // The handle's GL texture and its size: a texture loaded or replaced since shows.
            const int32_t record[4] = {id, t ? int32_t(t->glName) : 0, t ? t->width[0] : 0, t ? t->height[0] : 0};
            return FoldValue(record);
        }
        // Bound directly: the font renderer binds its own textures behind the layer's cache.
        glBindTexture(GL_TEXTURE_2D, t ? t->glName : 0);
    }
};

kaui::Viewport* gViewport = nullptr;
kaui::MessageLoop* gLoop = nullptr;
UIGraphicsContext* gContext = nullptr;
kaui::CSSViewDrawerFactory* gFactory = nullptr;
kaui::js::Object* gGame = nullptr;
bool gContextTargetActive = false;
int32_t gAfkTime = 0;
bool gAfkByClient = false;
bool gAfkSent = false;

// The script engine must be shut down before the process ends.
void shutdownScripts() { kaui::js::Shutdown(); }

// Appends one conversion's text as the inside of a script string literal (the one escaper of the
// game, strScriptEscape).
void appendEscaped(std::string& out, const char* text) { out += strScriptEscape(text ? text : "(null)"); }

// An event's text argument is cut to 99 bytes (whole UTF-8 characters) before it is escaped, so
// that a long text shortens the event and never breaks its script.
constexpr size_t kEventTextBytes = 99;
void appendEscapedCut(std::string& out, const char* text) {
    std::string raw = text ? text : "(null)";
    if (raw.size() > kEventTextBytes) {
        size_t cut = kEventTextBytes;
        while (cut > 0 && (static_cast<unsigned char>(raw[cut]) & 0xC0) == 0x80) --cut;
        raw.resize(cut);
    }
    out += strScriptEscape(raw.c_str());
}

// printf-style formatting of the event's argument text with every %s argument escaped.
std::string formatEventArguments(const char* format, va_list args) {
    std::string out;
    for (const char* p = format; *p; p++) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        std::string spec = "%";
        p++;
        while (*p && std::strchr("-+ #0123456789.", *p)) spec += *p++;
        std::string length;
        while (*p && std::strchr("hlLqjzt", *p)) length += *p++;
        if (!*p) break;
        const char conv = *p;
        spec += length;
        spec += conv;
        char buffer[128];
        buffer[0] = 0;
        switch (conv) {
            case '%': out += '%'; continue;
            case 's': appendEscapedCut(out, va_arg(args, const char*)); continue;
            case 'c': {
                const char s[2] = {char(va_arg(args, int)), 0};
                appendEscaped(out, s);
                continue;
            }
            case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
                if (length == "l")
                    std::snprintf(buffer, sizeof buffer, spec.c_str(), va_arg(args, long));
                else if (length == "ll")
                    std::snprintf(buffer, sizeof buffer, spec.c_str(), va_arg(args, long long));
                else
                    std::snprintf(buffer, sizeof buffer, spec.c_str(), va_arg(args, int));
                break;
            case 'f': case 'g': case 'e': case 'F': case 'G': case 'E':
                std::snprintf(buffer, sizeof buffer, spec.c_str(), va_arg(args, double));
                break;
            default:
                // Anything else (%p, %n, ...) is not an event argument: nothing is formatted.
                return out;
        }
        out += buffer;
    }
    return out;
}

}  // namespace

// Where the target marker measures its range from: the viewer, the camera's eye in the world
// (in the vehicle, beside it in the outside view, over the start point with none). The eye is kept
// negated in drawing space, the world origin taken off and the vertical axis down: the inverse of
// the marker's own projection (jsWorldToScreen).
bool uiViewerPosition(double out[3]) {
    const FLOAT64VECTOR* origin = trnGetWorldOriginPtr();
    out[0] = -double(rnCamera.position[0]) + (origin ? origin->x : 0);
    out[1] = -double(rnCamera.position[1]) + (origin ? origin->y : 0);
    out[2] = double(rnCamera.position[2]);
    return true;
}

// ---- start-up -------------------------------------------------------------------------------------

int uiInit() {
    if (gViewport) return 0;
    // String tables first: layouts and texts need them from the first screen on.
    uiLoadLocalizationTables(false);
    // Every toolkit file goes through the data folder's table.
    kaui::SetFileOps(&uiDataFileOps);
    // The graphics context reads its fonts through the same table.
    gContext = new UIGraphicsContext;
    gContext->fileOps = &uiDataFileOps;
    gLoop = new kaui::MessageLoop;
    const float width = float(piGetScreenWidth()), height = float(piGetScreenHeight());
    gViewport = new kaui::Viewport(gContext, 0, 0, width, height);
    if (!uiSetFont(cfgGetIntDefault("app.fontsize", 11), nullptr))
        sysExitProgram(__FILE__, __LINE__, "default font not found!");
    gViewport->EnableTooltips(cfgGetBoolDefault("app.tooltips", true));
    // Every view's tooltip, unless it names its own: this layout, after half a second.
    gViewport->SetTooltipLayout("widgets/tooltips/tooltip.uixml");
    gViewport->SetTooltipDelay(500);
    gLoop->AddHandler(gViewport);
    // Script errors are printed; the script layer's own failures stop the program.
    kaui::js::SetErrorReporter(uiScriptErrorReporter);
    kaui::js::SetLogCallback(uiScriptLogFatal);
    if (kaui::js::Init() == 0) std::atexit(shutdownScripts);
    kaui::DOM::InstallScriptFilter(gLoop);
    // Textures of layouts and element scripts come from the atlases or their own files.
    kaui::DOM::SetTextureLoader(uiAtlasTexture);
    gFactory = new kaui::CSSViewDrawerFactory(gViewport, uiAtlasTexture);
    kaui::SetTextureLoader(uiAtlasTexture);
    kaui::SetTextureAllocator(uiCreateUITexture);
    kaui::SetTextureDeleter(uiFreeUITexture);
    kaui::SetDrawerFactory(gFactory);
    kaui::SetDisplaySize(gViewport->Width(), gViewport->Height());
    // The game object: the global scope of every interface script.
    gGame = uiCreateGameObject();
    // The game's hooks of the messages and of the target marker's range.
    uiChatSetGameMessageHooks(GameMessageHooks{});
    jsTargetSetVehicleSource(uiViewerPosition);
    gAfkTime = 0;
    gAfkByClient = false;
    uiFrameReset(rnOnline != 0);
    return 0;
}

void uiSetScreenSize(int width, int height) {
    if (!gViewport || width <= 0 || height <= 0) return;
    gViewport->ResizeTo(float(width), float(height));
    kaui::SetDisplaySize(float(width), float(height));
}

int uiLoadGameScript() {
    static const char* const kAtlases[] = {
        "ui/textures/atlas/mapicon.dds", "ui/textures/atlas/mapterrain.dds", "ui/textures/atlas/mapto.dds",
        "ui/textures/atlas/mapbld.dds",  "ui/textures/atlas/mapcp.dds",      "ui/textures/atlas/ui.dds",
    };
    for (const char* atlas : kAtlases)
        if (fileExists(atlas)) piTextureAtlasSet::Instance().Load(atlas);
    uiMapInit();  // the "mapview" element, the map atlas and the map keys
    // Online chat is filtered from the first line on.
    if (rnOnline) uiChatLoadBadWords();
    const int handle = fileOpen("ui/game.js");
    if (handle < 0) return 0;
    const int size = fileSize("ui/game.js");
    if (size > 0) {
        std::string text(size_t(size) + 1, '\0');
        if (fileRead(handle, &text[0], size) == size) {
            text.resize(size_t(size));
            if (gGame) gGame->Evaluate(text.c_str(), nullptr, "ui/game.js", 1);
        }
    }
    fileClose(handle);
    // From now on the client's records reach the script's hooks.
    if (GameClient* client = GameClient::Instance()) client->SetScriptHooksReady(true);
    return 0;
}

int uiShutdown()
{
    uiChatFreeIconSheet();
    jsFreeElementSheets();
    return 0;
}

kaui::js::Object* uiGetGameObject() { return gGame; }
kaui::Viewport* uiGetViewport() { return gViewport; }
kaui::MessageLoop* uiGetMessageLoop() { return gLoop; }

// ---- scripts --------------------------------------------------------------------------------------

void uiRunScript(const char* text) {
    if (gGame && text) gGame->Evaluate(text);
}

void uiRunViewScript(kaui::View* view, const char* text) {
    if (!view || !text || !*text) return;
    if (kaui::DOM::ElementDOM* e = kaui::DOM::ElementOf(view)) e->Run(text);
}

namespace {
int runGameEvent(int code, const std::string* arguments) {
    std::string script = "game.ongameevent(" + std::to_string(code);
    if (arguments) script += ", " + *arguments;
    script += ")";
    uiRunScript(script.c_str());
    return code;
}
}  // namespace

// The caller's own argument code (a lesson's), cut to 99 characters as given.
int uiGameEventScript(int code, const char* arguments) {
    if (!arguments) return runGameEvent(code, nullptr);
    const std::string text(arguments, strnlen(arguments, kEventTextBytes));
    return runGameEvent(code, &text);
}

// Formatted arguments: every text argument is cut (before escaping) rather than the script.
int uiGameEvent(int code, const char* format, ...) {
    if (!format) return runGameEvent(code, nullptr);
    va_list args;
    va_start(args, format);
    const std::string text = formatEventArguments(format, args);
    va_end(args);
    return runGameEvent(code, &text);
}

void uiPopupEvent(int code, const char* text) {
    if (text)
        uiGameEvent(code, "'%s'", text);
    else
        uiGameEvent(code, nullptr);
}

int uiSetContextTarget(const char* name, bool active) {
    if (!gContextTargetActive) {
        if (!active) return 1;
        if (!name) return 0;
        uiGameEvent(2, "'%s'", name);
        gContextTargetActive = true;
        return 1;
    }
    if (!active) {
        uiGameEvent(2, nullptr);
        gContextTargetActive = false;
    }
    return 1;
}

void uiCollectGarbage() {
    if (kaui::js::IsRunning()) kaui::js::CollectGarbage();
}

// The console display is the view "terminal-display" of the view "terminal"; without one the
// text goes to standard output.
int uiConsoleprintf(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    kaui::View* terminal = uiFindView("terminal");
    kaui::TextView* display =
        terminal ? dynamic_cast<kaui::TextView*>(terminal->FindView("terminal-display")) : nullptr;
    if (kaui::ConsoleView* console = dynamic_cast<kaui::ConsoleView*>(display))
        console->AppendText(text);
    else if (display)
        display->AppendText(text);
    else
        std::fputs(text, stdout);
    return 0;
}

void uiScriptErrorReporter(const kaui::js::ErrorReport& report) {
    char line[64];
    std::snprintf(line, sizeof line, "%s:%u", report.file ? report.file : "", report.line);
    uiConsoleprintf("%s %s\n", report.message ? report.message : "", line);
    if (!report.warning) sysLogFault("JS error", (std::string(report.message ? report.message : "") + " " + line).c_str());
    if (report.message && std::strstr(report.message, "out of memory")) {
        char fatal[128];
        std::snprintf(fatal, sizeof fatal, "JS error report: %s %s %u", report.message,
                      report.file ? report.file : "", report.line);
        sysExitProgram(__FILE__, __LINE__, fatal);
    }
}

void uiScriptLogFatal(const char* text) { sysExitProgram(__FILE__, __LINE__, text ? text : "script failure"); }

// ---- screens and views ------------------------------------------------------------------------------

kaui::View* uiLoadScreen(const char* name, bool add, bool show) {
    if (!name) return nullptr;
    const std::string file = std::string(name) + ".uixml";
    kaui::View* view = kaui::LoadLayout(file.c_str(), &uiDataFileOps);
    if (view) {
        if (add && gViewport) gViewport->AddChild(view);
        kaui::DOM::InitViewTree(view);
        if (show) view->Show();
    }
    uiCollectGarbage();
    return view;
}

kaui::View* uiFindView(const char* id) { return gViewport && id ? gViewport->FindView(id) : nullptr; }

void uiCloseView(const char* id) {
    if (kaui::View* view = uiFindView(id)) view->Close();
}

bool uiHasFocus() { return gViewport && gViewport->FindFocus() != nullptr; }
bool uiHasKeyFocus() { return uiHasFocus(); }

int uiSetFont(int pointSize, const char* file) {
    if (!gViewport) return 0;
    if (!file) file = engConfig.language == 5 ? "simhei.ttf" : "arialbd.ttf";
    const int size = int(double(pointSize) * double(piGetScreenHeight()) / 768.0);
    return gViewport->SetDefaultFont(file, size) ? 1 : 0;
}

void uiSetTooltipsEnabled(bool on) {
    if (gViewport) gViewport->EnableTooltips(on);
}

// ---- away mark --------------------------------------------------------------------------------------

int32_t uiGetAfkTime() { return gAfkTime; }
void uiSetAfkTime(int32_t time) {
    gAfkTime = time;
    if (time == 0) gAfkByClient = false;
}
bool uiIsAfkByClient() { return gAfkByClient; }
void uiSetAfkByClient(bool byClient) { gAfkByClient = byClient; }
void uiSetAfkSent(bool sent) { gAfkSent = sent; }
bool uiGetAfkSent() { return gAfkSent; }
