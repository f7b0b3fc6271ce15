// The input configuration of the game: start-up of the input mapping with the game's callbacks,
// the key-map store of every category and vehicle type, the composition of the engine's ten
// slots for the player's vehicle, calibration files and presets, and the developer keys.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "app/core/cfg.h"
#include "app/core/sys.h"
#include "app/core/display.h"
#include "app/core/file.h"
#include "app/core/frameclock.h"
#include "app/core/input.h"
#include "app/core/lessonsink.h"
#include "app/core/loc.h"
#include "app/core/options.h"
#include "app/core/worldclock.h"
#include "app/core/xmlloader.h"
#include "ml/ml.h"
#include "rn/rn.h"
#include "ui/chat.h"
#include "ui/dot.h"
#include "ui/input.h"
#include "ui/ui.h"

namespace {

const char* const kCategoryNames[QX3_FUNC_NUM_CATEGORIES] = {"general", "views",    "air",      "tank",
                                                            "truck",   "atgun",    "infantry", "sea"};
// The vehicle class each category lists (0: none).
const int kCategoryClass[QX3_FUNC_NUM_CATEGORIES] = {0, 0, 3, 4, 4, 4, 2, 5};
// Ground categories by the class name of the vehicle type.
const char* const kGroundClassName[QX3_FUNC_NUM_CATEGORIES] = {nullptr, nullptr, nullptr, "tank",
                                                               "truck", "gun",   nullptr, nullptr};
// Positions run from 0 to 511; typeAt and vehiclePosition both refuse anything beyond, so the
// store never holds a higher one.
constexpr int kMaxPositions = 512;
// Calibration files are a few lines; this is far past any real one.
constexpr int kMaxCalibrationBytes = 64 * 1024;
// At this size findAxis adds no further control, though the ones already listed can still be
// changed.
constexpr size_t kMaxCalibrationAxes = 256;

// The key maps of one category or one vehicle type. Both stay null until ensure() makes them, so
// readers that bypass ensure() must allow for null. Edits go to the user map only; the defaults
// come from the game data.
struct StoredKeymap {
    std::unique_ptr<imapKeymap, void (*)(imapKeymap*)> defaults{nullptr, imapKeymapFree};
    std::unique_ptr<imapKeymap, void (*)(imapKeymap*)> user{nullptr, imapKeymapFree};
    // Set when the user file could be opened at start-up or has been saved; an edit alone does not
    // set it.
    bool hasUser = false;
    // The user map holds edits that are not in its file yet.
    bool dirty = false;
};

// A map is used for the vehicles because its entries stay where they are when others are added, so
// a StoredKeymap pointer from stored() survives later insertions. The position counts visible
// types of the category only and is therefore not the vehicle type index.
struct Category {
    StoredKeymap keymaps;
    std::map<int, StoredKeymap> vehicles;  // by position
    std::vector<imap_preset> presets;
    // Index into presets, or -1 when the category has none to use; without one the category has no
    // default controls.
    int selected = -1;
};

Category categories[QX3_FUNC_NUM_CATEGORIES];
// Null until global() is first called; the getters answer with fixed values until then, and
// qx3KeymapKill writes a file only if it exists.
std::unique_ptr<Qx3Calibration> globalCalibration;
Qx3VehicleTypeSource vehicleSource = nullptr;

// Declared early because qx3KeymapInit calls it, while the body further down needs
// qx3ParseCalibration. Both stand in unnamed namespaces of the same source, so they are the same
// function.
Qx3Calibration readCalibrationHandle(int handle);

// Creates the keymap on first use and returns a pointer the slot still owns; the caller must not
// free it.
imapKeymap* ensure(std::unique_ptr<imapKeymap, void (*)(imapKeymap*)>& slot)
{
    if (!slot)
        slot.reset(imapKeymapCreate());
    return slot.get();
}

// Each call hands back its own list. Pointers from typeAt point into it, so a caller has to keep
// the list in a local variable for as long as it uses them.
std::vector<Qx3InputVehicleType> vehicleTypes()
{
    return vehicleSource ? vehicleSource() : std::vector<Qx3InputVehicleType>{};
}

// A vehicle id is used as a file name: letters, digits, '_', '-' and '.' only, no "..".
bool safeFileBase(const std::string& id)
{
    // The ".." test is needed on its own: in "a..b" every single character would pass the loop
    // below.
    if (id.empty() || id.size() > 64 || id.find("..") != std::string::npos)
        return false;
    // The cast matters, since isalnum is undefined for the negative values a plain char can hold.
    for (char c : id)
        if (!std::isalnum((unsigned char)c) && c != '_' && c != '-' && c != '.')
            return false;
    return true;
}

// Decides which types take up a position in a category. The general and view categories have class
// 0 and list no vehicle. Class 4 is shared by three categories, so there the class name decides:
// class 4 with "truck" belongs to category 4 and not to 3 or 5.
bool inCategory(const Qx3InputVehicleType& t, int category)
{
    if (t.hidden || category < 0 || category >= QX3_FUNC_NUM_CATEGORIES || kCategoryClass[category] == 0)
        return false;
    if (t.vehicleClass != kCategoryClass[category])
        return false;
    return !kGroundClassName[category] || t.className == kGroundClassName[category];
}

// The category of a vehicle type, or -1.
int categoryOfType(const Qx3InputVehicleType& t)
{
    // Unlike inCategory this does not look at the hidden flag, so a hidden vehicle still gets the
    // controls of its category when it is loaded, although it has no position in the lists.
    for (int c = 0; c < QX3_FUNC_NUM_CATEGORIES; ++c)
        if (kCategoryClass[c] != 0 && t.vehicleClass == kCategoryClass[c] &&
            (!kGroundClassName[c] || t.className == kGroundClassName[c]))
            return c;
    return -1;
}

// The vehicle type at a category position, or null.
const Qx3InputVehicleType* typeAt(const std::vector<Qx3InputVehicleType>& types, int category, int position)
{
    if (position < 0 || position >= kMaxPositions)
        return nullptr;
    // The counter moves only on types of the category, so others between them leave no gap:
    // position 1 is the second matching type wherever it stands in the list.
    int n = 0;
    for (const Qx3InputVehicleType& t : types)
        if (inCategory(t, category) && n++ == position)
            return &t;
    return nullptr;
}

// The position within the category of the vehicle type of that index; -1 when the type is not
// one of the category's.
int vehiclePosition(int category, int vehicleTypeIndex)
{
    const std::vector<Qx3InputVehicleType> types = vehicleTypes();
    if (vehicleTypeIndex < 0 || size_t(vehicleTypeIndex) >= types.size() ||
        !inCategory(types[size_t(vehicleTypeIndex)], category))
        return -1;
    // The inverse of typeAt: the position is the number of matching types in front. With tank,
    // truck, tank as types 0, 1 and 2, type 2 has one tank before it and so takes tank position 1.
    int position = 0;
    for (int i = 0; i < vehicleTypeIndex; ++i)
        if (inCategory(types[size_t(i)], category))
            ++position;
    return position < kMaxPositions ? position : -1;
}

// ---- file access for the engine ----------------------------------------------------------------

// Reads a control set from the game data (or the preferences folder); false when the file
// cannot be opened (the keymap then keeps its entries).
bool readKeymap(imapKeymap* keymap, const std::string& path, bool prefs)
{
    if (!keymap)
        return false;
    // The two openers look in different places: the player's own files come from the preferences
    // folder, the defaults from the game data.
    int handle = prefs ? fileOpenPrefs(path.c_str()) : fileOpen(path.c_str());
    if (handle < 0)
        return false;
    imapKeymapRead(keymap, &handle);
    fileClose(handle);
    return true;
}

std::string categoryUserFile(int category)
{
    return std::string(qx3UserFolder()) + "\\" + kCategoryNames[category] + ".cfml";
}

std::string vehicleFile(const char* folder, const std::string& id, const char* extension)
{
    return std::string(folder) + "\\" + id + extension;
}

// The category is used as an index unchecked, so callers must pass a valid one.
const imap_preset* selectedPreset(int category)
{
    const Category& c = categories[category];
    if (c.selected < 0 || size_t(c.selected) >= c.presets.size())
        return nullptr;
    return &c.presets[size_t(c.selected)];
}

// Without a selected preset nothing is read and the keymap stays as it was; the same holds if the
// preset's file cannot be opened.
bool readCategoryDefaults(imapKeymap* keymap, int category)
{
    const imap_preset* p = selectedPreset(category);
    return p && readKeymap(keymap, std::string("cfml\\") + p->path, false);
}

// ---- presets ----------------------------------------------------------------------------------

class ImapPresetLoader : public XMLLoader2<ImapPresetLoader> {
public:
    // The two handlers work as a pair: a category element sets current_, and the preset elements
    // inside it are filed under that value.
    explicit ImapPresetLoader(const char* path) : XMLLoader2<ImapPresetLoader>(path)
    {
        AddHandler("category", this, &ImapPresetLoader::DoCategory);
        AddHandler("preset", this, &ImapPresetLoader::DoPreset);
    }

    bool DoCategory(xmlNodePtr node, bool entering, void*)
    {
        if (!entering) {
            // Leaving the element ends its scope, so a preset standing after it is not filed under
            // the category just closed.
            current_ = -1;
            return true;
        }
        current_ = -1;
        const char* name = xmlGetString(node, "name");
        // A name that matches no category leaves current_ at -1, and the presets inside that
        // element are then skipped.
        for (int c = 0; c < QX3_FUNC_NUM_CATEGORIES; ++c)
            if (strcasecmp(name, kCategoryNames[c]) == 0)
                current_ = c;
        return true;
    }

    bool DoPreset(xmlNodePtr node, bool entering, void*)
    {
        if (!entering || current_ < 0)
            return true;
        imap_preset p;
        p.category = current_;
        p.path = xmlGetString(node, "path");
        // A preset named "pad" in the tank category gets the label "tank.pad"; one without a name
        // gets just "tank".
        std::string label = xmlGetString(node, "name");
        p.label = std::string(kCategoryNames[current_]) + (label.empty() ? "" : "." + label);
        const char* req = xmlGetString(node, "requires");
        // Codes the needed device: 1 joystick, 2 mouse, 3 keyboard, 0 for no or an unknown
        // requirement. presetUsable switches on the same numbers.
        p.required = strcasecmp(req, "joystick") == 0 ? 1 : strcasecmp(req, "mouse") == 0 ? 2
                     : strcasecmp(req, "keyboard") == 0                                    ? 3
                                                                                           : 0;
        // A preset names a file inside the data folder "cfml": no way out of it.
        if (p.path.empty() || p.path.size() > 128 || p.path.find("..") != std::string::npos ||
            p.path[0] == '/' || p.path[0] == '\\' || p.path.find(':') != std::string::npos) {
            std::fprintf(stderr, "[input] preset path refused: %s\n", p.path.c_str());
            return true;
        }
        // At most 64 presets are kept for a category. Refused or surplus ones take no index, so
        // the saved selection counts accepted presets only.
        if (categories[current_].presets.size() < 64)
            categories[current_].presets.push_back(p);
        return true;
    }

private:
    int current_ = -1;
};

// Only joystick and keyboard are looked for; a preset that needs a mouse counts as usable, as does
// one without a requirement.
bool presetUsable(const imap_preset& p)
{
    switch (p.required) {
    case 1: return sysHasJoysticks() != 0;
    case 3: return sysHasKeyboard() != 0;
    default: return true;
    }
}

// ---- calibration ------------------------------------------------------------------------------

Qx3AxisCalibration* findAxis(Qx3Calibration& c, uint32_t code, bool create)
{
    for (Qx3AxisCalibration& a : c.axes)
        if (a.code == code)
            return &a;
    // Null therefore means either that the control is unknown and was not to be added, or that the
    // list is full.
    if (!create || c.axes.size() >= kMaxCalibrationAxes)
        return nullptr;
    Qx3AxisCalibration a;
    a.code = code;
    // New controls go to the front, so a file that lists A and then B gives the order B, A. The
    // insertion can move the others in memory, so do not keep an axis pointer across a creating
    // call.
    c.axes.insert(c.axes.begin(), a);
    return &c.axes.front();
}

// One number of a calibration line; false for text that is not a finite number.
bool parseFloat(const std::string& field, float& out)
{
    const char* text = field.c_str();
    char* end = nullptr;
    double v = std::strtod(text, &end);
    // strtod also accepts words such as "inf" and "nan", hence the finiteness test; the limit of
    // one million keeps the value well inside the float range. Text behind a number is ignored, so
    // "1.5abc" reads as 1.5.
    if (end == text || !std::isfinite(v) || std::fabs(v) > 1e6)
        return false;
    out = float(v);
    return true;
}

// The shortest of "%f" and more digits that reads back as the same float.
std::string formatFloat(float v)
{
    // Large enough for any finite float in "%f": a sign, 39 digits, the point and 6 decimals make
    // 47 characters, plus the terminator.
    char text[48];
    std::snprintf(text, sizeof text, "%f", double(v));
    // 0.5 comes back unchanged from "0.500000". One third gives "0.333333", which reads back as a
    // different float, so it is written again as "0.333333343"; nine significant digits are enough
    // for any float.
    if (float(std::strtod(text, nullptr)) != v)
        std::snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}

// The way to the global calibration for code that changes it, since it creates the object when
// there is none. Code that only reads tests globalCalibration instead and creates nothing.
Qx3Calibration& global()
{
    if (!globalCalibration)
        globalCalibration = std::make_unique<Qx3Calibration>();
    return *globalCalibration;
}

// ---- permanent handlers -------------------------------------------------------------------------

int onCenterAxis(int value, uint32_t, const imapHandlerInfo*)
{
    // The other values a key reports, such as the one for its release, must not reset the axes a
    // second time.
    if (value == 1) {
        imapResetAxis(IAC_MOUSEX);
        imapResetAxis(IAC_MOUSEY);
        imapResetAxis(IAC_MOUSEZ);
    }
    return 0;
}

int onScreenshot(int value, uint32_t, const imapHandlerInfo*)
{
    if (value == 1)
        sysRequestScreenshot();
    return 0;
}

// The cursor key shows the cursor while held (only when it was hidden).
int onGuiCursor(int value, uint32_t code, const imapHandlerInfo* info)
{
    // The cast is there only because uiTemporaryCursor takes a pointer to non-const.
    return uiTemporaryCursor(value, int(code), const_cast<imapHandlerInfo*>(info));
}

// The key tells a running lesson as the map's keys do: its function code, then the value.
int onContinueTutorial(int value, uint32_t code, const imapHandlerInfo*)
{
    // No test for a value of 1 here: the lesson is told of every change of the key, not just the
    // press.
    lessonPost(TUT_EVENT_INPUT, {int(code), value});
    return 0;
}

// The one-key bindings a vehicle without a category still has (mouse look and field of view).
void builtInKeymap(imapKeymap* keymap)
{
    imapKeymapAdd(keymap, IMAP_MOUSE_LOOK_X, 0, imapBindingAxis(IAC_MOUSEX, 0));
    imapKeymapAdd(keymap, IMAP_MOUSE_LOOK_Y, 0, imapBindingAxis(IAC_MOUSEY, 0));
    // The key codes are passed by address with a count, so they need variables of their own.
    uint32_t up = IAC_MOUSE_WHEEL_UP, down = IAC_MOUSE_WHEEL_DOWN;
    imapKeymapAdd(keymap, IMAP_TMP_CHANGE_FOV_UP, 0, imapBindingKeys(IMAP_TYPE_KEYS, &up, 1));
    imapKeymapAdd(keymap, IMAP_TMP_CHANGE_FOV_DOWN, 0, imapBindingKeys(IMAP_TYPE_KEYS, &down, 1));
}

// The control on the function's first axis binding (id 0). Zero stands for unbound, which covers
// both a missing entry and one that was cleared and holds no control.
uint32_t axisOf(const imapKeymap* keymap, uint32_t function)
{
    imapBinding b;
    if (imapKeymapFind(keymap, function, 0, IMAP_TYPE_AXIS, &b) == 0 && imapBindingKeyCount(b) > 0)
        return b.axis.code;
    return 0;
}

// The common way into the store: a negative position means the category's own maps, any other one
// a vehicle's. Null is returned for a bad category or a position with no vehicle. Asking for an
// existing vehicle creates its entry if needed, even when the caller only wants to query it. The
// pointer holds until qx3KeymapKill.
StoredKeymap* stored(int category, int position)
{
    if (category < 0 || category >= QX3_FUNC_NUM_CATEGORIES)
        return nullptr;
    if (position < 0)
        return &categories[category].keymaps;
    const std::vector<Qx3InputVehicleType> types = vehicleTypes();
    if (!typeAt(types, category, position))
        return nullptr;
    return &categories[category].vehicles[position];
}

// An empty result means the vehicle does not exist or its id cannot serve as a file name; such a
// vehicle has nowhere to load its user map from or save it to.
std::string userFileOf(int category, int position)
{
    if (position < 0)
        return categoryUserFile(category);
    const std::vector<Qx3InputVehicleType> types = vehicleTypes();
    const Qx3InputVehicleType* t = typeAt(types, category, position);
    return t && safeFileBase(t->id) ? vehicleFile(qx3UserFolder(), t->id, ".cfml") : "";
}

}  // namespace

// ---- public: names and sources --------------------------------------------------------------------

const char* qx3CategoryName(int category)
{
    return category >= 0 && category < QX3_FUNC_NUM_CATEGORIES ? kCategoryNames[category] : nullptr;
}

// A name relative to the preferences folder. Each caller asks again instead of keeping the result,
// as it depends on optData.
const char* qx3UserFolder() { return optData ? "usercfml" : "cfml"; }

// Should be set before qx3KeymapInit: with no source the type list is empty, and only the category
// maps would be read.
void qx3InputSetVehicleTypes(Qx3VehicleTypeSource source) { vehicleSource = source; }

// ---- presets ------------------------------------------------------------------------------------

void qx3LoadPresets()
{
    // Presets are appended while loading, so a second load without this would list each of them
    // twice.
    for (Category& c : categories) {
        c.presets.clear();
        c.selected = -1;
    }
    if (fileExists("cfml/presets.xml")) {
        ImapPresetLoader loader("cfml/presets.xml");
        loader.Load(nullptr);
    }
    for (int c = 0; c < QX3_FUNC_NUM_CATEGORIES; ++c) {
        char key[32];
        std::snprintf(key, sizeof key, "input.presets.%d", c);
        // A negative saved number is treated as 0.
        int index = std::max(0, cfgGetIntDefault(key, 0));
        Category& cat = categories[c];
        // Takes the first usable preset from the saved one onwards; earlier ones are not tried.
        // With 1 saved, preset 1 needing a joystick that is absent and preset 2 needing the
        // keyboard that is there, 2 is selected. If none qualifies the last one stays selected.
        // The choice is not written back, so the saved one counts again once its device returns.
        while (index < int(cat.presets.size())) {
            cat.selected = index;
            if (presetUsable(cat.presets[size_t(index)]))
                break;
            ++index;
        }
    }
}

const std::vector<imap_preset>* qx3KeymapPresets(int category)
{
    return category >= 0 && category < QX3_FUNC_NUM_CATEGORIES ? &categories[category].presets : nullptr;
}

int qx3KeymapSelectedPreset(int category)
{
    return category >= 0 && category < QX3_FUNC_NUM_CATEGORIES ? categories[category].selected : -1;
}

// Records the choice without testing for the device. The maps already loaded do not change: the
// new defaults come in when qx3LoadVehicleKeymaps or qx3KeymapInit next reads them.
bool qx3SetKeymapPreset(int category, int index)
{
    if (category < 0 || category >= QX3_FUNC_NUM_CATEGORIES)
        return false;
    Category& c = categories[category];
    if (index < 0 || size_t(index) >= c.presets.size())
        return false;
    c.selected = index;
    char key[32];
    std::snprintf(key, sizeof key, "input.presets.%d", category);
    // The same key that qx3LoadPresets reads, so the selection lasts beyond this run.
    cfgSetLong(key, index);
    return true;
}

// ---- start-up -----------------------------------------------------------------------------------

void qx3InputInit()
{
    qx3LoadPresets();
    // The engine comes up first, then the callbacks, then the game's functions, and only then the
    // handlers that are attached to single function codes.
    imapInit();
    imapSetCallbacks(nullptr, nullptr, qx3KeyCallback, qx3FunctionCallback);
    qx3RegisterFunctions();
    imapSetFunctionHandler(IMAP_CENTER_AXIS, onCenterAxis);
    imapSetFunctionHandler(IMAP_MOM_TAKE_SCREEN_SHOT, onScreenshot);
    imapSetFunctionHandler(IMAP_MOM_SHOW_GUI_CURSOR, onGuiCursor);
    imapSetFunctionHandler(IMAP_CONTINUE_TUTORIAL, onContinueTutorial);
    // Control and function names: English for the control-set files, the current language for
    // what the player reads.
    qx3InputSetLocalizers(uiLocalizeEnglish, uiLocalizeUtf8);
    // Until the vehicle set-up binds it with the other controls, the chat height stays bound.
    imapSetFunctionHandler(IMAP_MOM_TOGGLE_CHATHEIGHT, uiChatHeightHandler);
}

// The keymap store is not released here; that, and writing the global calibration, is the work of
// qx3KeymapKill.
void qx3InputShutdown()
{
    imapShutdown();
}

// Fills the store for the key-map editor: for each category the default and user maps, then the
// same for each of its vehicles, and last the global calibration. The engine's slots are not
// touched. Maps that already exist are reused.
int qx3KeymapInit(int)
{
    filePrefsMakeFolder(qx3UserFolder());
    const std::vector<Qx3InputVehicleType> types = vehicleTypes();
    for (int c = 0; c < QX3_FUNC_NUM_CATEGORIES; ++c) {
        Category& cat = categories[c];
        // The defaults map is created even when no preset supplies entries. qx3imapGetFuncKeyname
        // relies on that: it takes a null general defaults map as the sign that the store has not
        // been read.
        readCategoryDefaults(ensure(cat.keymaps.defaults), c);
        cat.keymaps.hasUser = readKeymap(ensure(cat.keymaps.user), categoryUserFile(c), true);
        cat.keymaps.dirty = false;
        for (int p = 0; p < kMaxPositions; ++p) {
            // Positions have no gaps, so the first empty one ends the category. General and views
            // have no vehicles and stop at position 0.
            const Qx3InputVehicleType* t = typeAt(types, c, p);
            if (!t)
                break;
            StoredKeymap& v = cat.vehicles[p];
            // The entry stays in the store so that the position can be edited, but no file name is
            // built from such an id.
            if (!safeFileBase(t->id))
                continue;
            v.hasUser = readKeymap(ensure(v.user), vehicleFile(qx3UserFolder(), t->id, ".cfml"), true);
            v.dirty = false;
            readKeymap(ensure(v.defaults), vehicleFile("cfml", t->id, ".cfml"), false);
        }
    }
    // The player's global calibration; before there is one, the game data's starting values.
    const std::string globalFile = std::string(qx3UserFolder()) + "\\global.calib";
    // If neither file is there the open returns a negative handle, which readCalibrationHandle
    // turns into a default calibration.
    if (filePrefsExists(globalFile.c_str()))
        global() = qx3ReadCalibration(globalFile.c_str());
    else
        global() = readCalibrationHandle(fileOpen("cfml/global.calib"));
    return 0;
}

void qx3KeymapKill()
{
    for (Category& c : categories) {
        // Frees both maps together with any edits not yet saved; call qx3KeymapSaveAll first if
        // they are to be kept.
        c.keymaps = StoredKeymap{};
        c.vehicles.clear();
    }
    // Changes of sensitivity and axis values live in memory until this point, which is where they
    // reach the file. If no calibration was ever created, the file on disk is left alone.
    if (globalCalibration) {
        qx3WriteCalibration((std::string(qx3UserFolder()) + "\\global.calib").c_str(), *globalCalibration);
        globalCalibration.reset();
    }
}

// ---- the engine's slots -------------------------------------------------------------------------

int qx3LoadVehicleKeymaps(int vehicleTypeIndex)
{
    // This list has to outlive the whole function, because type points into it.
    const std::vector<Qx3InputVehicleType> types = vehicleTypes();
    const Qx3InputVehicleType* type = nullptr;
    // A negative index asks for the general and view controls alone. An index past the end returns
    // before any slot has changed.
    if (vehicleTypeIndex >= 0) {
        if (size_t(vehicleTypeIndex) >= types.size())
            return -1;
        type = &types[size_t(vehicleTypeIndex)];
    }
    // One working map serves all slots in turn: it is filled from a file, handed to a slot, then
    // filled from the next. Where a file cannot be opened it keeps its entries, and the following
    // slot is set from those.
    std::unique_ptr<imapKeymap, void (*)(imapKeymap*)> work(imapKeymapCreate(), imapKeymapFree);
    if (!work)
        return IMAP_ERR_ALLOC;
    // Slots the new vehicle does not use would otherwise keep the controls of the previous one. It
    // comes after the allocation check, so running out of memory leaves the old controls in force.
    for (int s = 0; s < IMAP_SLOTS; ++s)
        imapSetKeymap(nullptr, s);

    const int vclass = type ? type->vehicleClass : 0;
    const std::string user = qx3UserFolder();
    // The slots rise from general to specific, with defaults before the player's file each time: 0
    // and 1 general, 2 and 3 views, 4 and 5 the category, 6 and 7 the vehicle type.
    readCategoryDefaults(work.get(), QX3_FUNC_CATEGORY_GENERAL);
    imapSetKeymap(work.get(), 0);
    readKeymap(work.get(), categoryUserFile(QX3_FUNC_CATEGORY_GENERAL), true);
    imapSetKeymap(work.get(), 1);
    // Infantry gets no view controls; its slots 2 and 3 stay empty.
    if (vclass != 2) {
        readCategoryDefaults(work.get(), QX3_FUNC_CATEGORY_VIEW);
        imapSetKeymap(work.get(), 2);
        readKeymap(work.get(), categoryUserFile(QX3_FUNC_CATEGORY_VIEW), true);
        imapSetKeymap(work.get(), 3);
    }
    const int category = type ? categoryOfType(*type) : -1;
    // The axes found while slots 4 to 7 are filled. A later slot replaces the value of an earlier
    // one, while a slot without the axis leaves it, so at the end each holds the most specific
    // control found. Zero means it was found nowhere.
    uint32_t mouseLook = 0, lookX = 0, lookY = 0, torsoH = 0, torsoV = 0, turretT = 0, turretE = 0;
    if (category >= 0) {
        const bool safe = safeFileBase(type->id);
        for (int slot = 4; slot <= 7; ++slot) {
            switch (slot) {
            case 4: readCategoryDefaults(work.get(), category); break;
            case 5: readKeymap(work.get(), categoryUserFile(category), true); break;
            case 6:
                if (safe)
                    readKeymap(work.get(), vehicleFile("cfml", type->id, ".cfml"), false);
                break;
            case 7:
                if (safe)
                    readKeymap(work.get(), vehicleFile(user.c_str(), type->id, ".cfml"), true);
                break;
            }
            imapSetKeymap(work.get(), slot);
            // Either look axis may set this one. When a slot binds both, the vertical one wins, as
            // it is asked last.
            for (uint32_t f : {uint32_t(IMAP_MOUSE_LOOK_X), uint32_t(IMAP_MOUSE_LOOK_Y)})
                if (uint32_t a = axisOf(work.get(), f))
                    mouseLook = a;
            if (uint32_t a = axisOf(work.get(), IMAP_MOUSE_LOOK_X))
                lookX = a;
            if (uint32_t a = axisOf(work.get(), IMAP_MOUSE_LOOK_Y))
                lookY = a;
            if (uint32_t a = axisOf(work.get(), IMAP_ASX_FP_TORSO_HORIZONTAL_AXIS))
                torsoH = a;
            if (uint32_t a = axisOf(work.get(), IMAP_ASX_FP_TORSO_VERTICAL_AXIS))
                torsoV = a;
            if (uint32_t a = axisOf(work.get(), IMAP_ASX_TURRET_TRAVERSE))
                turretT = a;
            if (uint32_t a = axisOf(work.get(), IMAP_ASX_TURRET_ELEVATE))
                turretE = a;
        }
    }
    if (vclass == 2)
        // The soldier's torso follows the mouse look: the infantry controls' free look.
        mlSetInfantryKeyFlag(mouseLook == torsoH || mouseLook == torsoV || torsoH == 0 || torsoV == 0);
    else
        // A turret axis on the mouse look's control of its own direction is the look's while the
        // mouse look is on (an unbound axis follows nothing).
        mlSetTurretOnMouseLook(turretT != 0 && turretT == lookX, turretE != 0 && turretE == lookY);

    // Calibration: the category's file, else the vehicle type's, else the global one.
    std::string calib = user + "\\global.calib";
    if (category >= 0 && filePrefsExists((user + "\\" + kCategoryNames[category] + ".calib").c_str()))
        calib = user + "\\" + kCategoryNames[category] + ".calib";
    else if (type && safeFileBase(type->id) && filePrefsExists(vehicleFile(user.c_str(), type->id, ".calib").c_str()))
        calib = vehicleFile(user.c_str(), type->id, ".calib");
    // The calibration is read from disk here, not taken from the one in memory, so a change made
    // through the setters counts only after it has been written. A missing file gives default
    // values, which also replace those of the previous vehicle.
    qx3PushCalibration(qx3ReadCalibration(calib.c_str()));

    // Class 1 belongs to no category, so the loop above did not run and slot 6 is free. The
    // working map still holds the general or view entries and has to be emptied before the
    // built-in bindings go in.
    if (vclass == 1) {
        imapKeymapClear(work.get());
        builtInKeymap(work.get());
        imapSetKeymap(work.get(), 6);
    }
    if (type)
        std::printf("[qx3LoadVehicleKeymaps] %s: key maps of %s, calibration %s%s\n", type->id.c_str(),
                    category >= 0 ? kCategoryNames[category] : "no category", calib.c_str(),
                    vclass != 2 ? "" : mlGetInfantryKeyFlag() ? ", the torso follows the mouse look"
                                                              : ", the torso keeps its own axes");
    return 0;
}

namespace {
// One request is remembered, not a queue of them: if two vehicles are asked for before the next
// run, only the later one is loaded.
bool reloadQueued = false;
int reloadType = -1;
}  // namespace

void qx3QueueVehicleKeymapsReload(int vehicleTypeIndex)
{
    reloadQueued = true;
    reloadType = vehicleTypeIndex;
}

bool qx3RunQueuedKeymapsReload()
{
    if (!reloadQueued)
        return false;
    // Cleared before the load, so that a request made while loading is kept for the next run.
    reloadQueued = false;
    // The result of the load is not passed on; true only says that a request was waiting.
    qx3LoadVehicleKeymaps(reloadType);
    return true;
}

// Returns -1 for a null or unknown id and then leaves the slots as they are.
int qx3LoadVehicleKeymapsById(const char* id)
{
    const std::vector<Qx3InputVehicleType> types = vehicleTypes();
    for (size_t i = 0; i < types.size(); ++i)
        if (id && types[i].id == id)
            return qx3LoadVehicleKeymaps(int(i));
    return -1;
}

const char* qx3imapGetFuncKeyname(int category, int vehicleTypeIndex, uint32_t functionCode)
{
    // The returned text lives in this one buffer and the next call overwrites it, so a caller that
    // needs two names at once must copy the first. The result is never null: when there is no name
    // to give it is an empty string.
    static char buffer[128];
    buffer[0] = 0;
    // The store is read when the key-map editor first opens; a notice in play that names a key
    // before then reads it here.
    if (!categories[QX3_FUNC_CATEGORY_GENERAL].keymaps.defaults)
        qx3KeymapInit(0);
    // With a negative category the function's own is looked up. The vehicle class helps to choose
    // it, 0 standing for no valid vehicle.
    if (category < 0) {
        const std::vector<Qx3InputVehicleType> types = vehicleTypes();
        int vclass = vehicleTypeIndex >= 0 && size_t(vehicleTypeIndex) < types.size()
                         ? types[size_t(vehicleTypeIndex)].vehicleClass
                         : 0;
        category = qx3FunctionCategory(functionCode, vclass);
    }
    if (category < 0 || category >= QX3_FUNC_NUM_CATEGORIES)
        return buffer;
    // A vehicle of the category answers from its own maps first (its user map, then its
    // default), then the category's: what the vehicle's slots hold in play.
    const int position = vehiclePosition(category, vehicleTypeIndex);
    // Shared by the two lambdas: found() fills it and nameKeys() reads it, so nameKeys() may only
    // run after found() has returned true.
    imapBinding b;
    const auto found = [&](int type, uint32_t id = 0) {
        return qx3KeymapFindBinding(category, position, functionCode, id, type, &b, nullptr) == 0;
    };
    std::string text;
    const auto nameKeys = [&] {
        for (int i = 0; i < imapBindingKeyCount(b); ++i) {
            // Code 0 is what a cleared binding holds; it has no name to show.
            if (b.keys[i] == 0)
                continue;
            if (!text.empty())
                text += ", ";
            text += qx3ControlDisplayName(b.keys[i]);
        }
    };
    if (qx3FunctionAnalogue(functionCode) != 0) {
        // An axis names its control; a function that keys alone drive (the gas held down, a
        // throttle stepped open) names the keys that set or move its value.
        if (found(IMAP_TYPE_AXIS) && imapBindingKeyCount(b) > 0 && b.axis.code != 0)
            text = qx3ControlDisplayName(b.axis.code);
        // The key that drives it up: the first binding, or the key-map editor's "+" cell (id 10
        // for a key that sets the value while held, 3 for one that moves it in steps).
        for (const int type : {IMAP_TYPE_ABSOLUTE, IMAP_TYPE_DELTA})
            for (const uint32_t id : {0u, 10u, 3u})
                if (text.empty() && found(type, id))
                    nameKeys();
    } else if (found(IMAP_TYPE_KEYS)) {
        nameKeys();
    }
    // Longer text is cut to 127 characters.
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
    return buffer;
}

// ---- the store ----------------------------------------------------------------------------------

imapKeymap* qx3KeymapGet(int category, int position, bool defaults)
{
    // The keymap remains the property of the store and is created empty when missing. Whoever
    // changes it directly does not set the dirty flag, so qx3KeymapSaveAll would pass it by; the
    // set and clear functions below do set it.
    StoredKeymap* s = stored(category, position);
    if (!s)
        return nullptr;
    return defaults ? ensure(s->defaults) : ensure(s->user);
}

// Finds the binding in force: the vehicle's user map, the vehicle's defaults, the category's user
// map, the category's defaults, in that order, and the first hit wins. A cleared binding in a user
// map is a hit as well, which is how it hides the default behind it.
int qx3KeymapFindBinding(int category, int position, uint32_t functionCode, uint32_t id, int type,
                         imapBinding* out, int* level)
{
    if (category < 0 || category >= QX3_FUNC_NUM_CATEGORIES)
        return IMAP_ERR_NOT_FOUND;
    struct Step {
        const imapKeymap* keymap;
        int level;
    };
    std::vector<Step> steps;
    if (position >= 0) {
        if (StoredKeymap* v = stored(category, position)) {
            // Both maps of the vehicle report level 2, so the level alone does not tell a user
            // entry from a default there. Level 1 is the category's user map and 0 its defaults.
            steps.push_back({v->user.get(), 2});
            steps.push_back({v->defaults.get(), 2});
        }
    }
    steps.push_back({categories[category].keymaps.user.get(), 1});
    steps.push_back({categories[category].keymaps.defaults.get(), 0});
    for (const Step& s : steps) {
        // A map is null when nothing has created it yet, and it is then passed over.
        if (s.keymap && imapKeymapFind(s.keymap, functionCode, id, type, out) == 0) {
            if (level)
                *level = s.level;
            return 0;
        }
    }
    return IMAP_ERR_NOT_FOUND;
}

int qx3KeymapSetBinding(int category, int position, uint32_t functionCode, uint32_t id, const imapBinding& given)
{
    imapBinding existing;
    // Setting what already applies adds nothing, so the user map holds only real differences and
    // does not become dirty for no reason.
    if (qx3KeymapFindBinding(category, position, functionCode, id, given.keymapType, &existing, nullptr) == 0 &&
        imapBindingEqual(existing, given))
        return 0;
    imapBinding b = given;
    const int kind = qx3FunctionKind(functionCode);
    // Kind is a set of bits. With bit 8 the value returns to rest when the key is let go: to 0 if
    // bit 2 is set too, otherwise to the middle. Kind 10 gives 0.0 and kind 8 gives 0.5.
    if (b.keymapType == IMAP_TYPE_ABSOLUTE && (kind & 8)) {
        b.absolute.onrelease = 1;
        b.absolute.releasePercent = (kind & 2) ? 0.0f : 0.5f;
    }
    StoredKeymap* s = stored(category, position);
    imapKeymap* keymap = s ? ensure(s->user) : nullptr;
    if (!keymap)
        return -1;
    s->dirty = true;
    return imapKeymapAdd(keymap, functionCode, id, b);
}

// Unbinds a function by storing an empty binding in the user map. Just removing the user's entry
// would let the default show through again; that is what qx3KeymapResetBinding is for.
int qx3KeymapClearBinding(int category, int position, uint32_t functionCode, uint32_t id, int type)
{
    StoredKeymap* s = stored(category, position);
    imapKeymap* keymap = s ? ensure(s->user) : nullptr;
    if (!keymap)
        return -1;
    imapBinding b = imapBindingMake(type);
    // A cleared key binding keeps one key, with code 0, while a cleared axis has none; axisOf
    // takes a count of 0 as unbound.
    b.numKeys = type == IMAP_TYPE_AXIS ? 0 : 1;
    s->dirty = true;
    return imapKeymapAdd(keymap, functionCode, id, b);
}

namespace {

// The keys of a key binding as a sorted set (a cleared binding's code 0 left out).
std::vector<uint32_t> keySet(const imapBinding& b)
{
    std::vector<uint32_t> keys;
    if (b.keymapType == IMAP_TYPE_AXIS)
        return keys;
    // Limited by the size of the array as well as by the count the binding carries.
    for (int i = 0; i < b.numKeys && i < IMAP_MAX_KEYS; ++i)
        if (b.keys[i] != 0)
            keys.push_back(b.keys[i]);
    // Sorted so that two bindings compare equal whatever order their keys were given in.
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace

// Clears the same keys from other functions that can be active together with the given one, and
// returns the functions that lost them, each once however many of its bindings were cleared.
std::vector<uint32_t> qx3KeymapUnbindOthers(int category, int position, uint32_t functionCode,
                                            const imapBinding& given)
{
    std::vector<uint32_t> unbound;
    // An axis or a cleared binding has no keys, so it cannot collide with anything.
    const std::vector<uint32_t> keys = keySet(given);
    if (keys.empty() || category < 0 || category >= QX3_FUNC_NUM_CATEGORIES)
        return unbound;
    // The general (0) and view (1) keys load with every vehicle category; a vehicle category's
    // keys with those two.
    std::vector<int> related;
    // For the tank category (3) this gives 0, 1 and 3; for general or views it gives all eight,
    // since their keys are active beside every vehicle's.
    for (int c = 0; c < QX3_FUNC_NUM_CATEGORIES; ++c)
        if (category <= 1 || c <= 1 || c == category)
            related.push_back(c);
    for (int c : related) {
        // Only the edited category is looked at for the single vehicle; the others are checked and
        // changed at category level. A clash on one vehicle is thus cleared in that vehicle's user
        // map, and the other vehicles of its category keep the key.
        const int at = c == category ? position : -1;
        std::vector<const imapKeymap*> keymaps = {categories[c].keymaps.user.get(), categories[c].keymaps.defaults.get()};
        if (at >= 0)
            if (StoredKeymap* v = stored(c, at)) {
                keymaps.push_back(v->user.get());
                keymaps.push_back(v->defaults.get());
            }
        // The candidates first: clearing adds to the keymaps being walked.
        struct Hit {
            uint32_t function, id;
            int type;
        };
        std::vector<Hit> hits;
        for (const imapKeymap* keymap : keymaps) {
            for (int i = 0; keymap && i < imapKeymapCount(keymap); ++i) {
                uint32_t function = 0, id = 0;
                imapBinding b;
                // The function being bound may have the same keys under another id; that is no
                // conflict.
                if (!imapKeymapGetEntry(keymap, i, &function, &id, &b) || function == functionCode)
                    continue;
                if (keySet(b) == keys)
                    hits.push_back({function, id, b.keymapType});
            }
        }
        for (const Hit& h : hits) {
            // Only a binding in force counts (a user entry may already override the default).
            imapBinding now;
            // This also deals with duplicates. If a function has the keys in both the user map and
            // the defaults, it is collected twice; the first pass clears it, and the second finds
            // the cleared binding in force and skips it.
            if (qx3KeymapFindBinding(c, at, h.function, h.id, h.type, &now, nullptr) != 0 || keySet(now) != keys)
                continue;
            qx3KeymapClearBinding(c, at, h.function, h.id, h.type);
            if (std::find(unbound.begin(), unbound.end(), h.function) == unbound.end())
                unbound.push_back(h.function);
        }
    }
    return unbound;
}

// Drops the user's entry so that the next map in the search order of qx3KeymapFindBinding answers
// again, the opposite of storing an empty binding.
int qx3KeymapResetBinding(int category, int position, uint32_t functionCode, uint32_t id, int type)
{
    StoredKeymap* s = stored(category, position);
    if (!s)
        return -1;
    imapKeymapRemove(s->user.get(), functionCode, id, type);
    // The removal has to reach the file too, or the old entry would be back at the next start.
    s->dirty = true;
    return 0;
}

int qx3KeymapRemoveAll(int category, int position)
{
    StoredKeymap* s = stored(category, position);
    if (!s)
        return -1;
    // Only the map in memory is emptied; the user file keeps its contents until the next save, and
    // the defaults are untouched.
    imapKeymapClear(s->user.get());
    s->dirty = true;
    return 0;
}

int qx3KeymapRestore(int category, int position)
{
    StoredKeymap* s = stored(category, position);
    if (!s)
        return -1;
    std::string path = userFileOf(category, position);
    // Emptied before reading so that bindings added since the last save are gone, and so that the
    // map ends up empty if there is no file.
    imapKeymapClear(ensure(s->user));
    if (!path.empty())
        readKeymap(s->user.get(), path, true);
    s->dirty = false;
    return -1;
}

int qx3KeymapSave(int category, int position)
{
    StoredKeymap* s = stored(category, position);
    std::string path = userFileOf(category, position);
    if (!s || path.empty())
        return -1;
    filePrefsMakeFolder(qx3UserFolder());
    // The file is written beside its place and renamed over it when closed.
    int handle = fileCreatePrefs(path.c_str());
    if (handle < 0)
        return -1;
    // A map that was never created is made here and written as an empty one.
    const int written = imapKeymapWrite(ensure(s->user), &handle);
    // A short write leaves the old file in place (the close removes the temporary); the edits
    // stay unsaved.
    if (fileClose(handle) != 0 || written != 0)
        return -1;
    // Reached only after both the writing and the closing succeeded, so a failed save leaves the
    // map marked as unsaved.
    s->dirty = false;
    s->hasUser = true;
    return 0;
}

int qx3KeymapSaveAll()
{
    int result = -1;
    for (int c = 0; c < QX3_FUNC_NUM_CATEGORIES; ++c) {
        if (categories[c].keymaps.dirty)
            result = qx3KeymapSave(c, -1);
        // The save looks its entry up again through stored(). The position is already in the map,
        // so nothing is inserted during this walk.
        for (auto& [position, v] : categories[c].vehicles)
            if (v.dirty)
                result = qx3KeymapSave(c, position);
    }
    return result;
}

// Three answers: 1 or 0 for an existing place in the store, -1 for one that does not exist.
int qx3KeymapHasUser(int category, int position)
{
    StoredKeymap* s = stored(category, position);
    return s ? (s->hasUser ? 1 : 0) : -1;
}

int qx3KeymapIsDirty(int category, int position)
{
    StoredKeymap* s = stored(category, position);
    return s ? (s->dirty ? 1 : 0) : -1;
}

int qx3KeymapVehicleName(int category, int position, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return -1;
    // The buffer becomes a valid empty string before anything can fail, so the caller may print it
    // whatever the result.
    buffer[0] = 0;
    const std::vector<Qx3InputVehicleType> types = vehicleTypes();
    const Qx3InputVehicleType* t = typeAt(types, category, position);
    if (!t)
        return -1;
    // Only countries 1, 3 and 4 have a word here. For any other number the buffer stays empty even
    // though the call returns 0.
    const char* country = t->country == 1 ? "British" : t->country == 3 ? "French" : t->country == 4 ? "German" : nullptr;
    if (country)
        std::snprintf(buffer, size_t(size), "%s %s", country, t->name.c_str());
    return 0;
}

// ---- calibration files --------------------------------------------------------------------------

Qx3Calibration qx3ParseCalibration(const std::string& text)
{
    Qx3Calibration c;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        // At most 254 characters of a line are used. The rest is dropped and not read as a new
        // line, since the position moves on to the real line end.
        std::string line = text.substr(at, std::min<size_t>(end - at, 254));
        // A carriage return and line feed end one line.
        at = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
        // An empty line has no second field: it ends the reading, as a short line does.
        if (line.empty())
            break;
        if (line[0] == '#')
            continue;
        std::vector<std::string> fields;
        size_t from = 0;
        for (;;) {
            // Empty fields are kept, so "a,,b" has three fields and the numbers behind a gap do
            // not shift forward.
            size_t comma = line.find(',', from);
            fields.push_back(line.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
        if (fields.size() < 2)
            break;
        char* endp = nullptr;
        // Base 0 accepts hexadecimal with 0x as well as decimal. A line whose code is no number or
        // exceeds 32 bits is skipped, and reading goes on with the next.
        unsigned long code = std::strtoul(fields[0].c_str(), &endp, 0);
        if (endp == fields[0].c_str() || code > 0xffffffffUL)
            continue;
        // Code 0 stands for both mouse axes: "0,1.5" sets X and Y to 1.5, while a line with the
        // code of one axis changes only that one.
        if (code == 0 || code == IAC_MOUSEX || code == IAC_MOUSEY) {
            float v;
            if (!parseFloat(fields[1], v) || v <= 0.0f) {
                std::fprintf(stderr, "[input] calibration sensitivity refused: %s\n", line.c_str());
                continue;
            }
            // The same upper limit as in qx3SetMouseSensitivity.
            v = std::min(v, 1000.0f);
            if (code != IAC_MOUSEY)
                c.mouseX = v;
            if (code != IAC_MOUSEX)
                c.mouseY = v;
            continue;
        }
        float values[4];
        int read = 0;
        // Stops at the first field that is not a number, so read is the count of good values from
        // the start of the line.
        for (size_t i = 1; i < fields.size() && read < 4; ++i, ++read)
            if (!parseFloat(fields[i], values[read]))
                break;
        // Five or more fields with a bad number make a damaged line, which is dropped whole while
        // reading continues. Fewer fields make a short line, handled below: with a code and two
        // numbers, values 0 and 1 are set and nothing after that line is read.
        if (read < 4 && fields.size() >= 5) {
            std::fprintf(stderr, "[input] calibration line refused: %s\n", line.c_str());
            continue;
        }
        // A short line keeps the values it has (the others stay as they were) and ends the file.
        if (Qx3AxisCalibration* a = findAxis(c, uint32_t(code), true))
            for (int i = 0; i < read; ++i)
                a->values[i] = std::clamp(values[i], 0.0f, 1.0f);
        if (read < 4)
            break;
    }
    return c;
}

namespace {
Qx3Calibration readCalibrationHandle(int handle)
{
    // A failed open can be passed straight in and yields default values. A valid handle is closed
    // here, so the caller must not use it again.
    if (handle < 0)
        return Qx3Calibration{};
    std::string text;
    char buffer[1024];
    int n;
    // The limit is tested before each block is added, so the text can pass it by less than one
    // buffer. Whatever lies beyond is not read.
    while ((n = fileRead(handle, buffer, sizeof buffer)) > 0 && text.size() < size_t(kMaxCalibrationBytes))
        text.append(buffer, size_t(n));
    fileClose(handle);
    return qx3ParseCalibration(text);
}
}  // namespace

Qx3Calibration qx3ReadCalibration(const char* name) { return readCalibrationHandle(fileOpenPrefs(name)); }

// Writes only what differs from the plain values: a mouse sensitivity of 1, and 0, 0.5, 0.5, 1 for
// an axis. The result can therefore be empty, and then the file is empty as well.
std::string qx3FormatCalibration(const Qx3Calibration& c)
{
    std::string out;
    char line[160];
    if (c.mouseX != 1.0f) {
        std::snprintf(line, sizeof line, "0x%X,%s\n", IAC_MOUSEX, formatFloat(c.mouseX).c_str());
        out += line;
    }
    if (c.mouseY != 1.0f) {
        std::snprintf(line, sizeof line, "0x%X,%s\n", IAC_MOUSEY, formatFloat(c.mouseY).c_str());
        out += line;
    }
    for (const Qx3AxisCalibration& a : c.axes) {
        if (a.values[0] == 0.0f && a.values[1] == 0.5f && a.values[2] == 0.5f && a.values[3] == 1.0f)
            continue;
        // The same order of fields that qx3ParseCalibration reads: the code, then the four values.
        std::snprintf(line, sizeof line, "0x%X,%s,%s,%s,%s\n", a.code, formatFloat(a.values[0]).c_str(),
                      formatFloat(a.values[1]).c_str(), formatFloat(a.values[2]).c_str(),
                      formatFloat(a.values[3]).c_str());
        out += line;
    }
    return out;
}

bool qx3WriteCalibration(const char* name, const Qx3Calibration& calibration)
{
    filePrefsMakeFolder(qx3UserFolder());
    int handle = fileCreatePrefs(name);
    if (handle < 0)
        return false;
    std::string text = qx3FormatCalibration(calibration);
    bool ok = fileWrite(handle, text.data(), int(text.size())) == int(text.size());
    // The close comes first in the condition so that it also runs after a short write; tested the
    // other way round, the handle would stay open.
    return fileClose(handle) == 0 && ok;
}

void qx3PushCalibration(const Qx3Calibration& c)
{
    // Controls calibrated for the previous vehicle but absent from this set would otherwise keep
    // their old values.
    imapClearCalibrations();
    imapSetCalibration(IAC_MOUSEX, 1, 1, &c.mouseX);
    imapSetCalibration(IAC_MOUSEY, 1, 1, &c.mouseY);
    // A control the engine refuses is only reported; the remaining ones are still set.
    for (const Qx3AxisCalibration& a : c.axes)
        if (imapSetCalibration(a.code, 2, 4, a.values) != 0)
            std::fprintf(stderr, "[input] calibration of control 0x%X refused\n", a.code);
}

// Answers with the X value alone. After qx3SetMouseSensitivity the two are equal, but a file can
// give X and Y different values.
float qx3GetMouseSensitivity() { return globalCalibration ? globalCalibration->mouseX : 1.0f; }

void qx3SetMouseSensitivity(float value)
{
    // Zero, negative and non-finite values are ignored and the old sensitivity stays.
    if (!std::isfinite(value) || value <= 0.0f)
        return;
    global().mouseX = global().mouseY = std::min(value, 1000.0f);
}

void qx3GetAxisCalibration(uint32_t code, float values[4])
{
    // Looks without creating, so a mere query never adds a control to the calibration. A control
    // that is not listed gives four zeros.
    Qx3AxisCalibration* a = globalCalibration ? findAxis(*globalCalibration, code, false) : nullptr;
    for (int i = 0; i < 4; ++i)
        values[i] = a ? a->values[i] : 0.0f;
}

void qx3SetAxisCalibration(uint32_t code, const float values[4])
{
    // All four values are checked in a copy first: if the third is not finite, the first two have
    // not been stored either.
    float v[4];
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(values[i]))
            return;
        v[i] = std::clamp(values[i], 0.0f, 1.0f);
    }
    if (Qx3AxisCalibration* a = findAxis(global(), code, true))
        std::copy(v, v + 4, a->values);
}

// Changes only the calibration in memory; the file follows when qx3KeymapKill writes it.
void qx3ResetCalibration() { global() = Qx3Calibration{}; }

// ---- developer keys -----------------------------------------------------------------------------

namespace {
// The key state of the last call, kept to tell a new press from a key that is held down.
unsigned char previousKeys[128];
// The hour set last, or -1 before the first press.
int nextHour = -1;
bool fastClock = false;
// Indexes into the 128-byte key table; the highest, 0x6F, is 111 and so within it.
constexpr int kMacF9 = 0x65, kMacF11 = 0x67, kMacF12 = 0x6F;
}  // namespace

void qx3DeveloperKeys(const unsigned char* keys, bool inPlay, bool online)
{
    // A null state counts as all keys up, so a key that is down in the next call is a new press.
    unsigned char now[128] = {};
    if (keys)
        std::memcpy(now, keys, sizeof now);
    // The top bit marks a key as down. A press is down now and up in the last call, so holding the
    // key acts once.
    auto pressed = [&](int k) { return (now[k] & 0x80) && !(previousKeys[k] & 0x80); };
    if (pressed(kMacF9) && !inPlay)
        sysRequestScreenshot();
    if (pressed(kMacF11) && !online) {
        if (nextHour < 0) {
            uint32_t second = 0;
            clockGetSecondOfDay(&second);
            // The first press goes to the next full hour: at second 48300 (13:25) the division
            // gives 13, so 14 is set. In hour 23 the remainder brings it to 0. Later presses step
            // on from the hour set last, not from what the clock shows by then.
            nextHour = int(second / 3600 + 1) % 24;
        } else {
            nextHour = (nextHour + 1) % 24;
        }
        clockSetSecondOfDay(uint32_t(nextHour) * 3600);
        char hour[8];
        // Hour 9 becomes "0900" and hour 14 becomes "1400".
        std::snprintf(hour, sizeof hour, nextHour > 9 ? "%d00" : "0%d00", nextHour);
        uiChatPrintf("Time set to %s", hour);
        std::printf("[clock] time set to %s\n", hour);
    }
    if (pressed(kMacF12) && !online) {
        fastClock = !fastClock;
        clockSetRate(fastClock ? 100.0f : 1.0f);
        uiChatPrintWide(L"%ls", locGetString(fastClock ? 13 : 14));
    }
    // Must come last, since pressed() compares with the old state. It is stored even when a key
    // was not allowed to act, so a key held while play ends does not fire afterwards.
    std::memcpy(previousKeys, now, sizeof now);
}

// ---- the interface's input entry points ------------------------------------------------------------

int uiInputInit()
{
    // Has to run before the key maps are loaded below: it selects the presets their defaults are
    // read from and starts the engine that takes the slots.
    qx3InputInit();
    uiDotCmdInit();
    // The general and view bindings hold from the start; a vehicle's come when it is entered.
    qx3LoadVehicleKeymaps(-1);
    return 0;
}

void uiDebugKeys()
{
    // Starts as all keys up.
    unsigned char keys[128] = {};
    sysGetKeyState(128, keys);
    qx3DeveloperKeys(keys, sysIsInGame(), rnOnline != 0);
}

// Reads the preset list and the saved selection again. Controls already in the slots or the store
// stay as they are until they are next loaded.
void uiInputPresetsReset() { qx3LoadPresets(); }
