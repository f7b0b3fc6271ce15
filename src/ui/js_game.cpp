// The game object's services for the interface scripts: preferences through the settings store,
// interface sounds with a short debounce, web addresses through the platform's opener, content
// pages from the data folder, colours, saving and restoring a view's state, and the settings
// object. Added to the game object by the start-up.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/frameclock.h"
#include "app/core/input.h"
#include "app/core/lessonsink.h"
#include "app/core/worldclock.h"
#include "client/mapservice.h"
#include "kaui/src/TextView.h"
#include "ui/playerservice.h"
#include "map/mapscriptobject.h"
#include "rn/rn.h"
#include "ml/ml.h"
#include "ogl/pi.h"
#include "trn/trn.h"
#include "ui/chat.h"
#include "ui/input.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "app/core/file.h"
#include "ui/js_vehtype.h"
#include "app/core/options.h"
#include "app/core/sys.h"
#include "client/GameClient.h"
#include "client/comm.h"
#include "base/base.h"
#include "fx/fx.h"
#include "kaui/src/ElementDOM.h"
#include "kaui/src/FileAccess.h"
#include "kaui/src/View.h"
#include "ui/js_game.h"
#include "ui/ui.h"

using kaui::js::Args;
using kaui::js::jsval;

namespace {

uint32_t (*gClock)() = nullptr;
JsSoundPlayer gSoundPlayer = nullptr;

// A debounced sound within this many milliseconds of the last one played is refused.
constexpr uint32_t kSoundDebounceMs = 300;
bool gSoundPlayed = false;
uint32_t gLastSound = 0;

uint32_t now() { return gClock ? gClock() : sysGetMilliseconds(); }

std::string argText(Args& a, unsigned i) { return kaui::js::ToUTF8(a.Arg(i)); }

// ---- preferences ----------------------------------------------------------------------------

// getpref(key, type, [default]): the stored value of that type; the default (or null) when the
// key is absent or the type is unknown.
bool nGetPref(Args& a) {
    if (a.Count() < 2) return false;
    const std::string key = argText(a, 0);
    int32_t type = 0;
    kaui::js::ToInt32(a.Arg(1), &type);
    jsval result = a.Count() > 2 ? a.Arg(2) : kaui::js::NullValue();
    switch (type) {
    case 0: {
        bool b;
        if (cfgGetBool(key.c_str(), &b)) result = kaui::js::BoolValue(b);
        break;
    }
    case 4: {
        float f;
        if (cfgGetFloat(key.c_str(), &f)) result = kaui::js::NumberValue(f);
        break;
    }
    case 5: {
        double d;
        if (cfgGetDouble(key.c_str(), &d)) result = kaui::js::NumberValue(d);
        break;
    }
    case 6: {
        const char* s = nullptr;
        if (cfgGetString(key.c_str(), &s) && s) result = kaui::js::NewUTF8String(s);
        break;
    }
    default:
        if (type <= 3) {  // the integer types, and any other below the float one
            int i;
            if (cfgGetInt(key.c_str(), &i)) result = kaui::js::IntValue(i);
        }
        break;
    }
    a.SetResult(result);
    return true;
}

// setpref(key, type, value): stores the value under the key; whether it was stored.
bool nSetPref(Args& a) {
    if (a.Count() < 3) {
        a.SetResult(kaui::js::BoolValue(false));
        return true;
    }
    const std::string key = argText(a, 0);
    int32_t type = 0;
    kaui::js::ToInt32(a.Arg(1), &type);
    int ok = 0;
    double d = 0;
    int32_t i = 0;
    if (key.empty()) {
        ok = 0;
    } else if (type == 0) {
        ok = cfgSetBool(key.c_str(), kaui::js::ToBoolean(a.Arg(2)));
    } else if (type == 4) {
        ok = kaui::js::ToNumber(a.Arg(2), &d) && cfgSetFloat(key.c_str(), float(d));
    } else if (type == 5) {
        ok = kaui::js::ToNumber(a.Arg(2), &d) && cfgSetDouble(key.c_str(), d);
    } else if (type == 6) {
        ok = cfgSetString(key.c_str(), argText(a, 2).c_str());
    } else if (type <= 3) {
        ok = kaui::js::ToInt32(a.Arg(2), &i) && cfgSetInt(key.c_str(), i);
    }
    a.SetResult(kaui::js::BoolValue(ok != 0));
    return true;
}

// okpref(key): the named setting is supported on this machine; false for unknown keys.
bool nOkPref(Args& a) {
    if (a.Count() < 1) return false;
    const int index = cfgFindSettingIndex(argText(a, 0).c_str());
    a.SetResult(kaui::js::BoolValue(index >= 0 && cfgIsSettingSupported(index)));
    return true;
}

// ---- sounds ---------------------------------------------------------------------------------

// playsound(file, once, volume, [end script], [debounce = true]): the slot, or -1.
bool nPlaySound(Args& a) {
    if (a.Count() < 3) return false;
    const bool debounce = a.Count() < 5 || kaui::js::ToBoolean(a.Arg(4));
    const uint32_t t = now();
    if (debounce && gSoundPlayed && t - gLastSound < kSoundDebounceMs) {
        a.SetResult(kaui::js::IntValue(-1));
        return true;
    }
    double volume = 1;
    kaui::js::ToNumber(a.Arg(2), &volume);
    const std::string file = argText(a, 0);
    const bool once = kaui::js::ToBoolean(a.Arg(1));
    // The interface sound's end script, run when the sound ends.
    const std::string script = a.Count() > 3 ? argText(a, 3) : std::string();
    const int slot = gSoundPlayer ? gSoundPlayer(file.c_str(), once, float(volume))
                                  : uiPlaySound(file.c_str(), once ? 1 : 0, volume, script.c_str());
    if (slot >= 0) {
        gSoundPlayed = true;
        gLastSound = t;
    }
    a.SetResult(kaui::js::IntValue(slot));
    return true;
}

bool nSetSoundVolume(Args& a) {
    if (a.Count() < 2) return false;
    int32_t slot = -1;
    double volume = 0;
    if (kaui::js::ToInt32(a.Arg(0), &slot) && kaui::js::ToNumber(a.Arg(1), &volume) && slot > 0)
        uiSetSoundVolume(slot, volume);
    return true;
}

bool nStopSound(Args& a) {
    if (a.Count() < 1) return false;
    int32_t slot = -1;
    // The second argument keeps the sound's end script, which then runs at the next frame.
    if (kaui::js::ToInt32(a.Arg(0), &slot) && slot > 0)
        uiStopSound(slot, a.Count() > 1 && kaui::js::ToBoolean(a.Arg(1)) ? 1 : 0);
    return true;
}

// ---- addresses and content --------------------------------------------------------------------

// launchurl(address): only web addresses go to the platform's opener (which runs no shell).
bool nLaunchUrl(Args& a) {
    if (a.Count() < 1) {
        a.SetResult(kaui::js::BoolValue(false));
        return true;
    }
    const std::string address = argText(a, 0);
    if (!jsIsOpenableUrl(address.c_str())) {
        std::fprintf(stderr, "launchurl: refused address \"%.80s\"\n", address.c_str());
        a.SetResult(kaui::js::BoolValue(false));
        return true;
    }
    a.SetResult(kaui::js::BoolValue(sysLaunchUrl(address.c_str()) != 0));
    return true;
}

kaui::js::Class kContentClass = {"content"};

class jsContent : public kaui::js::Object {
public:
    explicit jsContent(const kaui::js::FunctionSpec* fs)
        : kaui::js::Object(&kContentClass, fs, nullptr) {}
    int pageType = -1;
};

// getloc(key): the page's own texts; none are filled, so "".
bool nContentGetLoc(Args& a) {
    a.SetResult(kaui::js::NewString(""));
    return true;
}

const kaui::js::FunctionSpec kContentFunctions[] = {
    {"getloc", nContentGetLoc, 1, 0},
    {nullptr, nullptr, 0, 0},
};

const unsigned kFixedProp =
    kaui::js::PROP_READONLY | kaui::js::PROP_PERMANENT | kaui::js::PROP_ENUMERATE;

const char* pathKind(std::string* path) {
    if (path->find("index.xml") != std::string::npos) return "directory";
    if (path->find('.') != std::string::npos) return "file";
    if (path->empty() || path->back() != '/') path->push_back('/');
    path->append("index.xml");
    return "directory";
}

std::string nodeText(xmlNode* node) {
    xmlChar* c = xmlNodeGetContent(node);
    std::string s = c ? reinterpret_cast<const char*>(c) : "";
    if (c) xmlFree(c);
    return s;
}

// Reads a whole data file through the interface's file table; false when it cannot.
bool readDataFile(const std::string& name, std::string* out) {
    const kaui::FileOps& ops = kaui::CurrentFileOps();
    if (!ops.openRead || !ops.read || !ops.close) return false;
    const kaui::FileHandle h = ops.openRead(name.c_str());
    if (kaui::FileHandleFailed(h)) return false;
    char buffer[4096];
    int32_t n;
    // Content pages are small; anything past 1 MB is not one.
    while ((n = ops.read(h, buffer, sizeof buffer)) > 0 && out->size() < (1u << 20))
        out->append(buffer, size_t(n));
    ops.close(h);
    return out->size() < (1u << 20);
}

jsContent* readContent(const std::string& requested) {
    std::string path = requested;
    const char* kind = pathKind(&path);
    std::string bytes;
    if (!readDataFile("loc://" + path, &bytes) || bytes.empty()) return nullptr;
    xmlDocPtr doc = xmlReadMemory(bytes.data(), int(bytes.size()), path.c_str(), nullptr,
                                  XML_PARSE_RECOVER | XML_PARSE_NOENT | XML_PARSE_NONET);
    xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
    if (!root || xmlStrcmp(root->name, BAD_CAST "content") != 0) {
        if (doc) xmlFreeDoc(doc);
        return nullptr;
    }
    jsContent* page = new jsContent(kContentFunctions);
    xmlChar* type = xmlGetProp(root, BAD_CAST "type");
    page->pageType = type ? std::atoi(reinterpret_cast<const char*>(type)) : 0;
    if (type) xmlFree(type);
    page->DefineProperty("type", kaui::js::NewString(kind), kFixedProp);
    page->DefineProperty("path", kaui::js::NewUTF8String(requested.c_str()), kFixedProp);
    for (xmlNode* n = root->children; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        const char* name = reinterpret_cast<const char*>(n->name);
        if (!std::strcmp(name, "title") || !std::strcmp(name, "body") ||
            !std::strcmp(name, "brief") || !std::strcmp(name, "image") ||
            !std::strcmp(name, "handler")) {
            page->DefineProperty(name, kaui::js::NewUTF8String(nodeText(n).c_str()), kFixedProp);
        } else if (!std::strcmp(name, "links")) {
            kaui::js::Array* links = new kaui::js::Array();
            unsigned count = 0;
            for (xmlNode* l = n->children; l; l = l->next) {
                if (l->type != XML_ELEMENT_NODE || xmlStrcmp(l->name, BAD_CAST "link")) continue;
                xmlChar* lp = xmlGetProp(l, BAD_CAST "path");
                if (!lp) continue;
                std::string linkPath = reinterpret_cast<const char*>(lp);
                xmlFree(lp);
                jsContent* link = new jsContent(kContentFunctions);
                xmlChar* title = xmlGetProp(l, BAD_CAST "title");
                if (title) {
                    link->DefineProperty("title",
                                         kaui::js::NewUTF8String(reinterpret_cast<char*>(title)),
                                         kFixedProp);
                    xmlFree(title);
                }
                link->DefineProperty("path", kaui::js::NewUTF8String(linkPath.c_str()),
                                     kFixedProp);
                std::string kindPath = linkPath;
                link->DefineProperty("type", kaui::js::NewString(pathKind(&kindPath)), kFixedProp);
                links->SetElement(link, count++);
            }
            page->DefineProperty("links", links, kFixedProp);
        }
    }
    xmlFreeDoc(doc);
    return page;
}

// getcontent(path): the content page, or null for an empty path, a path leaving the data
// folder, or a page that does not read.
bool nGetContent(Args& a) {
    if (a.Count() < 1) return false;
    const std::string path = argText(a, 0);
    jsContent* page = nullptr;
    if (!path.empty() && jsIsDataRelativePath(path)) page = readContent(path);
    else if (!path.empty()) std::fprintf(stderr, "getcontent: refused path \"%.80s\"\n", path.c_str());
    a.SetResult(page ? page->Val() : kaui::js::NullValue());
    return true;
}

// ---- colours and views ------------------------------------------------------------------------

bool nGetRgbColor(Args& a) {
    int c[3] = {255, 255, 255};
    if (a.Count() == 3)
        for (unsigned i = 0; i < 3; ++i) {
            int32_t v = 255;
            kaui::js::ToInt32(a.Arg(i), &v);
            c[i] = v;
        }
    a.SetResult(jsNewColor(c[0], c[1], c[2])->Val());
    return true;
}

bool nGetHexColor(Args& a) {
    int r = 255, g = 255, b = 255;
    if (a.Count() == 1 && !jsParseHexColor(argText(a, 0).c_str(), &r, &g, &b)) r = g = b = 255;
    a.SetResult(jsNewColor(r, g, b)->Val());
    return true;
}

kaui::View* viewOf(jsval v) {
    kaui::DOM::ElementDOM* e = kaui::js::Cast<kaui::DOM::ElementDOM>(v);
    return e ? e->GetView() : nullptr;
}

bool viewSettings(Args& a, bool save) {
    kaui::View* view = a.Count() > 0 ? viewOf(a.Arg(0)) : nullptr;
    int32_t flags = 1;
    if (a.Count() > 1) kaui::js::ToInt32(a.Arg(1), &flags);
    if (view) save ? cfgSaveViewState(view, flags) : cfgRestoreViewState(view, flags);
    return true;
}
bool nSaveSettings(Args& a) { return viewSettings(a, true); }
bool nRestoreSettings(Args& a) { return viewSettings(a, false); }

// close(view name): closes the named view; true.
bool nClose(Args& a) {
    if (a.Count() > 0) uiCloseView(argText(a, 0).c_str());
    a.SetResult(kaui::js::BoolValue(true));
    return true;
}

// load(name, [parent element]): loads and shows the layout; its element object.
bool nLoad(Args& a) {
    if (a.Count() < 1) return false;
    const std::string name = argText(a, 0);
    if (name.empty() || !jsIsDataRelativePath(name)) return true;
    kaui::View* parent = a.Count() > 1 ? viewOf(a.Arg(1)) : nullptr;
    // Loaded onto the viewport (its scripts run once there), then moved under the parent.
    kaui::View* view = uiLoadScreen(name.c_str(), true, true);
    if (!view) return true;
    if (parent) {
        if (kaui::View* from = view->Parent()) from->RemoveChild(view);
        parent->AddChild(view);
    }
    kaui::DOM::ElementDOM* e = kaui::DOM::ElementOf(view);
    a.SetResult(e ? e->Val() : kaui::js::NullValue());
    return true;
}

const kaui::js::FunctionSpec kServices[] = {
    {"getpref", nGetPref, 3, 0},
    {"setpref", nSetPref, 3, 0},
    {"okpref", nOkPref, 1, 0},
    {"playsound", nPlaySound, 5, 0},
    {"setsoundvolume", nSetSoundVolume, 2, 0},
    {"stopsound", nStopSound, 2, 0},
    {"launchurl", nLaunchUrl, 1, 0},
    {"getcontent", nGetContent, 1, 0},
    {"getrgbcolor", nGetRgbColor, 3, 0},
    {"gethexcolor", nGetHexColor, 1, 0},
    {"savesettings", nSaveSettings, 2, 0},
    {"restoresettings", nRestoreSettings, 2, 0},
    {"close", nClose, 1, 0},
    {"load", nLoad, 2, 0},
    {nullptr, nullptr, 0, 0},
};

}  // namespace

bool jsIsOpenableUrl(const char* address) {
    if (!address) return false;
    size_t prefix = 0;
    if (!strncasecmp(address, "http://", 7)) prefix = 7;
    else if (!strncasecmp(address, "https://", 8)) prefix = 8;
    else return false;
    const size_t length = std::strlen(address);
    if (length <= prefix || length > 2048) return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char ch = static_cast<unsigned char>(address[i]);
        if (ch <= ' ' || ch == 0x7f || ch == '"' || ch == '\'' || ch == '`' || ch == '\\')
            return false;
    }
    // A host must follow the scheme.
    return address[prefix] != '/';
}

bool jsIsDataRelativePath(const std::string& path) {
    if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos ||
        path.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

void jsGameSetClock(uint32_t (*clock)()) {
    gClock = clock;
    gSoundPlayed = false;
}

void jsGameSetSoundPlayer(JsSoundPlayer player) { gSoundPlayer = player; }

void jsGameAddServices(kaui::js::Object* game) {
    if (!game || !game->HasScriptObject()) return;
    game->DefineFunctions(kServices);
    jsGameAddKeymaps(game);
    jsGameAddPlay(game);
    jsRegisterElements();
    const unsigned fixed = kaui::js::PROP_READONLY | kaui::js::PROP_PERMANENT;
    kaui::js::Object* settings = jsNewSettings();
    game->DefineProperty("settings", settings, fixed);
    game->DefineProperty("cursor", jsNewCursor(), fixed);
    game->DefineProperty("online", kaui::js::IntValue(rnOnline != 0 ? 1 : 0), fixed);
    game->DefineProperty("screenwidth", kaui::js::IntValue(optWidth), fixed);
    game->DefineProperty("screenheight", kaui::js::IntValue(optHeight), fixed);
    game->DefineProperty("betarelease", kaui::js::IntValue(1), fixed);
    game->DefineProperty("ostype", kaui::js::NewString("mac"), fixed);

    // The player object carries the client object, which the game client calls back.
    jsClient* client = new jsClient(GameClient::Instance());
    jsPlayer* player = new jsPlayer(client);
    game->DefineProperty("player", player, fixed);
    GameClient::Instance()->SetScriptClient(client);
}

// ---- play, world and tutorials ------------------------------------------------------------------

namespace {

// spawn's reader of its vehicle-type argument: the "vehtype" script class's type index and
// category.
bool readVehtype(kaui::js::jsval v, int* typeIndex, int* vehicleClass) {
    const vehType* type = jsVehtypeType(v);
    if (!type) return false;
    *typeIndex = vehTypeRequestWord(type);
    *vehicleClass = type->Type;
    return true;
}

JsVehtypeReader gVehtypeReader = readVehtype;

// The arrays the game object keeps and hands out again on every read.
struct GameArrays {
    kaui::js::root_ptr<kaui::js::Array> cps, spawnable, screen;
    unsigned cpsCount = 0;
};
GameArrays& arrays() {
    static GameArrays a;
    return a;
}

// spawn(vehicle type, [strategic object]): spawn at the object's spawn building (online the
// request to the game host names it); true only when a spawn point was found.
bool nSpawn(Args& a) {
    int typeIndex = -1, vehicleClass = 0;
    if (a.Count() < 1 || !gVehtypeReader || !gVehtypeReader(a.Arg(0), &typeIndex, &vehicleClass))
        return false;
    // Online (the spawn choice beside the persona list) leaving the world shows the mission results.
    uiSetDespawnUI(rnOnline ? "missionresults" : "offline", 0);
    // Without a spawn point found the vehicle model places the vehicle at its offline default.
    mlSetSpawnObject(0, 0, -1, 1);
    // The spawn record: the spawn point's key and the type's weapon identity, by which a game
    // host's grant names the vehicle.
    SpawnRef record;
    record.spec = vehtypeGetWeaponSpec(typeIndex);
    bool found = false;
    if (a.Count() > 1) {
        jsStratObject* strat = kaui::js::Cast<jsStratObject>(a.Arg(1));
        const StratDB::StratObject* spawn =
            strat && strat->object_ ? uiFindSpawnPoint(strat->object_, vehicleClass) : nullptr;
        if (spawn) {
            mlSetSpawnObject(spawn->supercellX, spawn->supercellY, spawn->id, 1);
            std::memcpy(&record.key, &spawn->fullId, std::min(sizeof spawn->fullId, sizeof record.key));
            std::printf("[spawn] vehicle type %d at spawn object %d of cell %d, %d\n", typeIndex, spawn->id,
                        spawn->supercellX, spawn->supercellY);
            found = true;
        }
    }
    if (!found) std::printf("[spawn] vehicle type %d at the default spawn point\n", typeIndex);
    vehcommRequestVehicle(typeIndex, &record);
    a.SetResult(kaui::js::BoolValue(found));
    return true;
}

// despawn(): the player leaves the vehicle and the world; the vehicle manager shows the despawn
// screen once the vehicle has gone.
bool nDespawn(Args& a) {
    a.SetResult(kaui::js::UndefinedValue());
    vehmainDespawn(1);
    return true;
}

// setdespawnui(name, [value]): the screen (and its "body" value) shown at the next despawn, as
// the tutorials set it.
bool nSetDespawnUI(Args& a) {
    a.SetResult(kaui::js::UndefinedValue());
    if (a.Count() < 1) return false;
    int32_t value = 0;
    if (a.Count() > 1) kaui::js::ToInt32(a.Arg(1), &value);
    uiSetDespawnUI(argText(a, 0).c_str(), value);
    return true;
}

// arena(key): the arena's setting of that key; nothing when absent.
bool nArena(Args& a) {
    a.SetResult(kaui::js::UndefinedValue());
    if (a.Count() < 1) return false;
    if (const char* value = ArenaDescription::Get(argText(a, 0).c_str()))
        a.SetResult(kaui::js::NewUTF8String(value));
    return true;
}

// consoleclear(): empties the console display "terminal-display" inside "terminal".
bool nConsoleClear(Args& a) {
    a.SetResult(kaui::js::UndefinedValue());
    kaui::View* terminal = uiFindView("terminal");
    kaui::View* display = terminal ? terminal->FindView("terminal-display") : nullptr;
    if (kaui::TextView* text = dynamic_cast<kaui::TextView*>(display)) text->SetText("");
    return true;
}

// tutorialevent(event, [value]): posts the event to the running tutorial; false for event 0.
bool nTutorialEvent(Args& a) {
    if (a.Count() < 1) return false;
    double event = 0;
    kaui::js::ToNumber(a.Arg(0), &event);
    const uint32_t code = event >= 0 && event <= 4294967295.0 ? uint32_t(event) : 0;
    if (code == 0) {
        a.SetResult(kaui::js::BoolValue(false));
        return true;
    }
    if (code == TUT_EVENT_MAP) {
        int32_t value = 0;
        if (a.Count() > 1) kaui::js::ToInt32(a.Arg(1), &value);
        lessonPost(code, {TutorialValue(int(value))});
    } else {
        const bool value = a.Count() < 2 || kaui::js::ToBoolean(a.Arg(1));
        lessonPost(code, {TutorialValue(value)});
    }
    a.SetResult(kaui::js::BoolValue(true));
    return true;
}

// starttutorial(name, [return screen, [index]]): starts the named tutorial.
bool nStartTutorial(Args& a) {
    if (a.Count() < 1) return false;
    const std::string name = argText(a, 0);
    if (a.Count() > 1) {
        int32_t index = 0;
        if (a.Count() > 2) kaui::js::ToInt32(a.Arg(2), &index);
        uiSetDespawnUI(argText(a, 1).c_str(), index < 0 ? 0 : index);
    }
    const bool ok = !name.empty() && jsIsDataRelativePath(name) &&
                    playerService().lessonStart(name.c_str()) >= 0;
    a.SetResult(kaui::js::BoolValue(ok));
    return true;
}

bool nTutorialCompleted(Args& a) {
    if (a.Count() < 2) return false;
    const std::string name = argText(a, 0);
    int32_t step = 0;
    kaui::js::ToInt32(a.Arg(1), &step);
    a.SetResult(kaui::js::BoolValue(!name.empty() &&
                                    playerService().lessonIsComplete(name.c_str(), step)));
    return true;
}

bool nSetTutorialCompleted(Args& a) {
    if (a.Count() < 2) return false;
    const std::string name = argText(a, 0);
    int32_t step = 0;
    kaui::js::ToInt32(a.Arg(1), &step);
    const bool done = a.Count() < 3 || kaui::js::ToBoolean(a.Arg(2));
    if (!name.empty()) playerService().lessonSetComplete(name.c_str(), step, done);
    a.SetResult(kaui::js::BoolValue(true));
    return true;
}

// getworldtoscreen(x, y, z): [window x, window y, depth] in the one reused array.
bool nGetWorldToScreen(Args& a) {
    double p[3] = {0, 0, 0}, out[3] = {0, 0, 0};
    if (a.Count() >= 3) {
        for (unsigned i = 0; i < 3; ++i) kaui::js::ToNumber(a.Arg(i), &p[i]);
        jsWorldToScreen(p, out);
    }
    kaui::js::root_ptr<kaui::js::Array>& screen = arrays().screen;
    if (!screen) screen = new kaui::js::Array();
    for (unsigned i = 0; i < 3; ++i) screen->SetElement(kaui::js::NumberValue(out[i]), i);
    a.SetResult(screen->Val());
    return true;
}

// resetcontrollers(): lets the platform find the input devices again and reselects the presets.
bool nResetControllers(Args& a) {
    static bool released = false;
    if (!released) {
        released = true;
        sysShutdown();
    }
    sysCheckKeyboard();
    uiInputPresetsReset();
    a.SetResult(kaui::js::BoolValue(true));
    return true;
}

// getkeymapcalibration(device): the mouse sensitivity for "mouse", nothing otherwise.
bool nGetKeymapCalibration(Args& a) {
    a.SetResult(kaui::js::UndefinedValue());
    if (a.Count() < 1) return false;
    if (argText(a, 0) == "mouse") a.SetResult(kaui::js::NumberValue(qx3GetMouseSensitivity()));
    return true;
}

bool nSetKeymapCalibration(Args& a) {
    a.SetResult(kaui::js::UndefinedValue());
    if (a.Count() < 2) return false;
    double value = 0;
    if (argText(a, 0) == "mouse" && kaui::js::ToNumber(a.Arg(1), &value) && std::isfinite(value))
        qx3SetMouseSensitivity(float(value));
    return true;
}

// enableimapinput(on): the engine's key and axis input from the next frame's input step.
bool nEnableImapInput(Args& a) {
    a.SetResult(kaui::js::UndefinedValue());
    if (a.Count() < 1) return false;
    const bool on = kaui::js::ToBoolean(a.Arg(0));
    gameloopKeyBlock = on ? 0 : 1;
    gameloopMouseBlock = on ? 0 : 1;
    return true;
}

// reloadchat(): rebuilds the chat window, hidden again when it was hidden.
bool nReloadChat(Args& a) {
    a.SetResult(kaui::js::UndefinedValue());
    ChatWindowView* window = uiChatWindowView();
    if (!window) return true;
    const bool shown = window->Exists() && window->Visible();
    window->Close(true);
    window->Open();
    if (!shown) window->Close(false);
    return true;
}

const kaui::js::FunctionSpec kPlay[] = {
    {"spawn", nSpawn, 2, 0},
    {"despawn", nDespawn, 0, 0},
    {"setdespawnui", nSetDespawnUI, 2, 0},
    {"arena", nArena, 1, 0},
    {"consoleclear", nConsoleClear, 0, 0},
    {"tutorialevent", nTutorialEvent, 2, 0},
    {"starttutorial", nStartTutorial, 3, 0},
    {"tutorialcompleted", nTutorialCompleted, 2, 0},
    {"settutorialcompleted", nSetTutorialCompleted, 3, 0},
    {"getworldtoscreen", nGetWorldToScreen, 3, 0},
    {"resetcontrollers", nResetControllers, 0, 0},
    {"getkeymapcalibration", nGetKeymapCalibration, 1, 0},
    {"setkeymapcalibration", nSetKeymapCalibration, 2, 0},
    {"enableimapinput", nEnableImapInput, 1, 0},
    {"reloadchat", nReloadChat, 0, 0},
    {nullptr, nullptr, 0, 0},
};

const unsigned kGameFixed = kaui::js::PROP_READONLY | kaui::js::PROP_PERMANENT;
const kaui::js::PropertySpec kPlayProps[] = {
    {"cps", kGameCps, kGameFixed},
    {"time", kGameTime, kGameFixed},
    {"spawnablevehicles", kGameSpawnableVehicles, kGameFixed},
    {"training", kGameTraining, kGameFixed},
    {nullptr, 0, 0},
};

// A spawn building's name prefix for a vehicle class: ground "gv", person "in", sea "sv"; class
// 1 takes any; null for the others.
const char* spawnPrefix(int vehicleClass) {
    switch (vehicleClass) {
    case 1: return "";
    case 2: return "in";
    case 4: return "gv";
    case 5: return "sv";
    default: return nullptr;
    }
}

}  // namespace

const StratDB::StratObject* jsFindSpawnObject(const StratDB::StratObject* object, int vehicleClass) {
    const char* prefix = spawnPrefix(vehicleClass);
    if (!object || !prefix) return nullptr;
    for (StratDB::StratObject* linked : StratDB::GetLinked(object)) {
        if (linked->stratClass != CLASS_BUILDING || linked->type != BUILDING_SPAWN) continue;
        const char* name = linked->Filename();
        if (!strncasecmp(name, prefix, std::strlen(prefix))) return linked;
    }
    return nullptr;
}

void jsWorldToScreen(const double world[3], double out[3]) {
    piMATRIX saved = *piGetWorldMatrix();
    piMATRIX identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1;
    piSetWorldMatrix(&identity);
    const FLOAT64VECTOR* origin = trnGetWorldOriginPtr();
    out[0] = out[1] = out[2] = 0;
    piProject(world[0] - (origin ? origin->x : 0), world[1] - (origin ? origin->y : 0), world[2],
              &out[0], &out[1], &out[2]);
    piSetWorldMatrix(&saved);
}

void jsGameSetVehtypeReader(JsVehtypeReader reader) { gVehtypeReader = reader ? reader : readVehtype; }

void jsGameFillSpawnable(kaui::js::Array* list) {
    // Hidden types are listed too while the data comes from loose files (a development set).
    const bool loose = fileGetSourceMode() == FILE_SOURCE_LOOSE;
    uint32_t n = 0;
    for (int i = 0; i < vehtypeGetCount(); ++i) {
        vehType* type = vehtypeGetByIndex(uint32_t(i));
        if (type && (!type->Hidden || loose)) list->SetElement(new jsVehtype(type), n++);
    }
}

bool jsGameGetProperty(int tinyid, kaui::js::jsval* vp) {
    GameArrays& g = arrays();
    switch (tinyid) {
    case kGameCps:
        // Filled on a read that finds it empty, then kept.
        if (!g.cps) g.cps = new kaui::js::Array();
        if (g.cpsCount == 0) {
            std::vector<StratDB::StratObject*> cps;
            StratDB::GetAllCPs(cps);
            for (unsigned i = 0; i < cps.size(); ++i)
                g.cps->SetElement(new jsStratObject(cps[i], CLASS_CP), i);
            g.cpsCount = unsigned(cps.size());
        }
        *vp = g.cps->Val();
        return true;
    case kGameTime: {
        uint32_t second = 0;
        clockGetSecondOfDay(&second);
        *vp = kaui::js::IntValue(int32_t(second % 86400));
        return true;
    }
    case kGameSpawnableVehicles:
        // Filled on a read that finds it empty (the types load with the world), then kept.
        if (!g.spawnable) g.spawnable = new kaui::js::Array();
        if (g.spawnable->Length() == 0) jsGameFillSpawnable(g.spawnable.get());
        *vp = g.spawnable->Val();
        return true;
    case kGameTraining: *vp = kaui::js::BoolValue(lessonRunning()); return true;
    default: return false;
    }
}

std::vector<Qx3InputVehicleType> jsGameKeymapVehicleTypes() {
    std::vector<Qx3InputVehicleType> list;
    for (int i = 0; i < vehtypeGetCount(); ++i) {
        const vehType* type = vehtypeGetByIndex(uint32_t(i));
        if (!type) continue;
        Qx3InputVehicleType t;
        t.id = type->Id;
        t.name = type->Description;
        const WEAPON_SPEC spec = type->WeaponSpec;
        if (spec.wClass >= 1 && spec.wClass <= WEAP_MAX_CLASS && weapClasses[spec.wClass].defined) {
            t.className = weapClasses[spec.wClass].name;
            for (char& c : t.className) c = char(std::tolower((unsigned char)c));
        }
        t.vehicleClass = type->Type;
        t.country = spec.wCountry;
        t.hidden = type->Hidden != 0;
        list.push_back(std::move(t));
    }
    return list;
}

void jsGameAddPlay(kaui::js::Object* game) {
    game->DefineFunctions(kPlay);
    game->DefineProperties(kPlayProps);
    // The key maps list the vehicle database's types.
    qx3InputSetVehicleTypes(jsGameKeymapVehicleTypes);
}
