// The key-map editor in the interface: the script class "keymap" (one cell of the editor), the
// game object's key-map natives, and the layout element "keymap" (a caption showing a function's
// binding that captures a new one when clicked twice).
#include <string>

#include "app/core/input.h"
#include "app/core/sys.h"
#include "app/core/localplayer.h"
#include "kaui/src/Control.h"
#include "kaui/src/Layout.h"
#include "ui/input.h"
#include "ui/js_game.h"
#include "ui/keymapview.h"
#include "ui/ui.h"
#include "ui/uiprivate.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"

using kaui::js::Args;
using kaui::js::jsval;

using namespace uiprops;

namespace {

kaui::js::Class kKeymapClass = {"keymap"};
// Scripts can list and read these properties but can neither overwrite nor delete them, so a cell
// keeps describing the function it was made for.
const unsigned kFixed = kaui::js::PROP_READONLY | kaui::js::PROP_PERMANENT | kaui::js::PROP_ENUMERATE;

// A script-side handle for one function of a category. The descriptive texts are worked out once,
// in the constructor. Category, position and function code stay in native fields and are not
// exposed as properties, so bindingCall takes them from here when a script hands the object back.
class jsKeymap : public kaui::js::Object {
public:
    jsKeymap(int category, int position, int index, int slot)
        : kaui::js::Object(&kKeymapClass, kNoFunctions, nullptr), category(category),
          position(position), index(index), slot(slot) {
        kaui::js::root_ptr<jsKeymap> hold(this);  // held while its texts are made
        function = uint32_t(qx3FunctionByCategory(category, index));
        analogue = qx3FunctionAnalogue(function) != 0;
        DefineProperty("header", kaui::js::NewUTF8String(qx3funcHeader(function)), kFixed);
        DefineProperty("isaxis", kaui::js::IntValue(analogue ? 1 : 0), kFixed);
        DefineProperty("keyidx", kaui::js::IntValue(slot), kFixed);
        DefineProperty("functionname", kaui::js::NewUTF8String(qx3GetFuncName(function)), kFixed);
        DefineProperty("scriptname", kaui::js::NewString(qx3FunctionControlName(function)), kFixed);
    }
    int category, position, index, slot;
    uint32_t function = 0;
    bool analogue = false;
};

// The id and type of a cell's binding.
void cellBinding(uint32_t function, int slot, uint32_t* id, int* type) {
    // For a function that is not analogue the slot is itself the binding id, with negative slots
    // clamped to 0: slot 2 gives id 2, and the -1 of a getkeymaps cell gives id 0, both as
    // IMAP_TYPE_KEYS.
    if (!qx3FunctionAnalogue(function)) {
        *id = uint32_t(slot < 0 ? 0 : slot);
        *type = IMAP_TYPE_KEYS;
    } else if (slot <= 0) {
        *id = 0;
        *type = IMAP_TYPE_AXIS;
    } else {
        // An analogue function keeps its axis at slot 0 or below, so only slots from 1 up reach
        // this call, which picks id and type by the function's kind.
        keymapKeyBindingIdType(qx3FunctionKind(function), slot, id, type);
    }
}

// Shared argument check of the category natives. On a missing or unconvertible category the
// outputs are left unwritten, so callers must not read them after false. An omitted position
// becomes -1.
bool categoryArgs(Args& a, int* category, int* position) {
    if (a.Count() < 1) return false;
    int32_t c = 0, p = -1;
    if (!kaui::js::ToInt32(a.Arg(0), &c)) return false;
    if (a.Count() > 1) kaui::js::ToInt32(a.Arg(1), &p);
    *category = c;
    *position = p;
    return c >= 0 && c <= 7;
}

// One array serves every getkeymaps call and stays rooted between calls. A script that keeps an
// earlier result therefore sees it emptied and refilled by the next call, and must copy what it
// wants to keep.
kaui::js::root_ptr<kaui::js::Array>& keymapList() {
    static kaui::js::root_ptr<kaui::js::Array> list;
    return list;
}

// getkeymaps(category, [position]): one keymap object per function of the category.
bool nGetKeymaps(Args& a) {
    int category, position;
    if (!categoryArgs(a, &category, &position)) return false;
    auto& list = keymapList();
    if (!list) list = new kaui::js::Array();
    list->Clear();
    // A function code of 0 marks the end of the category, so an array index equals the function's
    // index within it. The cells carry slot -1, as they stand for the whole function and not for
    // one of its bindings.
    for (int n = 0; qx3FunctionByCategory(category, n) != 0; ++n)
        list->SetElement(new jsKeymap(category, position, n, -1), unsigned(n));
    a.SetResult(list->Val());
    return true;
}

// The vehicle type index of the player's vehicle in play; -1 otherwise.
int currentVehicleType() {
    // The -1 also covers a player without a vehicle or a vehicle without a type; savekeymaps then
    // queues no reload.
    if (!sysIsInGame()) return -1;
    const vehVehicle* v = localPlayer().vehicle;
    return v && v->type ? v->type->VehicleTypeNum : -1;
}

// savekeymaps(): saves the edited key maps; in play the vehicle's key maps are loaded again
// (after the frame's input, as a handler may have called this).
bool nSaveKeymaps(Args& a) {
    qx3KeymapSaveAll();
    const int type = currentVehicleType();
    if (type >= 0) qx3QueueVehicleKeymapsReload(type);
    return true;
}
bool nInitKeymaps(Args& a) {
    qx3KeymapInit(0);
    return true;
}
bool nKillKeymaps(Args& a) {
    qx3KeymapKill();
    return true;
}

// Runs a key-map call that needs only category and position. With boolResult any non-zero return
// becomes true; otherwise the script receives the raw number.
bool categoryCall(Args& a, int (*call)(int, int), bool boolResult) {
    int category, position;
    if (!categoryArgs(a, &category, &position)) return false;
    const int r = call(category, position);
    a.SetResult(boolResult ? kaui::js::BoolValue(r != 0) : kaui::js::IntValue(r));
    return true;
}
bool nIsDirty(Args& a) { return categoryCall(a, qx3KeymapIsDirty, true); }
bool nRemoveAll(Args& a) { return categoryCall(a, qx3KeymapRemoveAll, false); }
bool nRestore(Args& a) { return categoryCall(a, qx3KeymapRestore, false); }
bool nHasUser(Args& a) { return categoryCall(a, qx3KeymapHasUser, true); }

// Common body of clearkeymap and resetkeymap. The function comes from the cell object but the slot
// from the second argument, not from the cell's own keyidx, so one object from getkeymaps can
// address each of its function's bindings.
bool bindingCall(Args& a, int (*call)(int, int, uint32_t, uint32_t, int)) {
    if (a.Count() < 2) return false;
    jsKeymap* k = kaui::js::Cast<jsKeymap>(a.Arg(0));
    int32_t slot = 0;
    if (!k || !kaui::js::ToInt32(a.Arg(1), &slot)) return false;
    uint32_t id;
    int type;
    cellBinding(k->function, slot, &id, &type);
    a.SetResult(kaui::js::IntValue(call(k->category, k->position, k->function, id, type)));
    return true;
}
bool nClearKeymap(Args& a) { return bindingCall(a, qx3KeymapClearBinding); }
bool nResetKeymap(Args& a) { return bindingCall(a, qx3KeymapResetBinding); }

bool nGetKeymapVehicles(Args& a) {
    int category, position;
    if (!categoryArgs(a, &category, &position)) return false;
    kaui::js::root_ptr<kaui::js::Array> list(new kaui::js::Array());  // held while its texts are made
    char name[128];
    // Positions are asked for in turn until the name call returns non-zero. The bound stops the
    // list at 1000 names even if that never happens.
    for (int p = 0; qx3KeymapVehicleName(category, p, name, sizeof name) == 0 && p < 1000; ++p)
        list->SetElement(kaui::js::NewUTF8String(name), unsigned(p));
    a.SetResult(list->Val());
    return true;
}

// Bad arguments answer false to the script here, where getkeymaps and its like make the native
// itself fail.
bool nSetKeymapPreset(Args& a) {
    int32_t category = -1, preset = -1;
    if (a.Count() < 2 || !kaui::js::ToInt32(a.Arg(0), &category) ||
        !kaui::js::ToInt32(a.Arg(1), &preset) || category < 0 || category > 7) {
        a.SetResult(kaui::js::BoolValue(false));
        return true;
    }
    a.SetResult(kaui::js::BoolValue(qx3SetKeymapPreset(category, preset)));
    return true;
}

// A missing or out-of-range category, or one without presets, gives an empty array, so scripts can
// loop over the result unchecked.
bool nGetKeymapPresets(Args& a) {
    int32_t category = -1;
    kaui::js::Array* list = new kaui::js::Array();
    if (a.Count() > 0 && kaui::js::ToInt32(a.Arg(0), &category) && category >= 0 && category <= 7)
        if (const std::vector<imap_preset>* presets = qx3KeymapPresets(category))
            for (unsigned i = 0; i < presets->size(); ++i)
                list->SetElement(kaui::js::NewUTF8String((*presets)[i].label.c_str()), i);
    a.SetResult(list->Val());
    return true;
}

// getkeymapkey(script name): the controls bound to the function, or the name itself.
bool nGetKeymapKey(Args& a) {
    if (a.Count() < 1) return false;
    const std::string name = kaui::js::ToUTF8(a.Arg(0));
    // A code of 0 means the name is unknown; it then counts as unbound, and the caller gets its
    // own argument back.
    const int32_t code = qx3FunctionByName(name.c_str());
    const char* bound = code ? qx3imapGetFuncKeyname(-1, currentVehicleType(), uint32_t(code)) : "";
    a.SetResult(bound && *bound ? kaui::js::NewUTF8String(bound) : a.Arg(0));
    return true;
}

// ---- the editor cell ------------------------------------------------------------------------

KeymapCapture& capture() {
    // The single capture shared by all cells: startCapture begins it and keymapCaptureFrame
    // advances it, so it does not depend on the view that started it.
    static KeymapCapture c;
    return c;
}

// A caption that looks its binding up again at each draw, so changes made by a capture, a preset
// or a restore show without any notification. Focus and armed_ together decide which click starts
// a capture.
class KeymapView : public kaui::Caption {
public:
    KeymapView(int category, int position, int index, int slot)
        : category_(category), position_(position), index_(index), slot_(slot) {
        function_ = uint32_t(qx3FunctionByCategory(category, index));
    }

    void Draw() override {
        int level = -1;
        const std::string text = keymapCellText(category_, position_, function_, slot_, &level);
        SetValue(kaui::Scalar(text.c_str()));
        // Focus wins over the level colours because MakeFocus paints the background white, on
        // which white text would vanish.
        if (focused_) SetTextColor(0, 0, 0, 1);
        else if (level == 2) SetTextColor(0, 1, 0, 1);
        else if (level == 1) SetTextColor(1, 1, 0, 1);
        else SetTextColor(1, 1, 1, 1);
        kaui::Caption::Draw();
    }

    bool MakeFocus(bool focus) override {
        focused_ = focus;
        if (focus) SetBackgroundColor(1, 1, 1, 1);
        else {
            SetBackgroundColor(0, 0, 0, 0);
            // Losing focus re-arms the cell, so a click left half done does not count when the
            // user comes back.
            armed_ = true;
        }
        return kaui::Caption::MakeFocus(focus);
    }

    // Releases count only while focused. Starting armed, the first release just disarms; the
    // second re-arms and starts the capture, so a further capture again takes two releases.
    bool MouseUp(float x, float y, int button) override {
        if (focused_) {
            if (armed_) {
                armed_ = false;
            } else {
                armed_ = true;
                startCapture();
            }
        }
        return kaui::Caption::MouseUp(x, y, button);
    }

private:
    void startCapture() {
        // The function code is 0 when the layout's index lies outside the category; there is
        // nothing to bind then.
        if (!function_) return;
        const bool analogue = qx3FunctionAnalogue(function_) != 0;
        capture().Start(category_, position_, function_, slot_, analogue);
        // The cursor stays hidden until keymapCaptureFrame sees the capture end.
        uiSetCursorVisible(0);
        if (kaui::js::Object* game = uiGetGameObject()) {
            // The handler gets a fresh cell carrying this view's real slot, so its keyidx tells
            // which binding is being captured. The root holds it through the handler lookup and
            // the call.
            kaui::js::root_ptr<jsKeymap> cell(new jsKeymap(category_, position_, index_, slot_));
            jsval arg = cell->Val();
            jsval ignored;
            jsval fn;
            if (game->GetValue("onkeymapenter", &fn) && !kaui::js::IsUndefined(fn))
                game->CallFunction("onkeymapenter", 1, &arg, &ignored);
        }
    }

    int category_, position_, index_, slot_;
    uint32_t function_ = 0;
    bool armed_ = true, focused_ = false;
};

kaui::View* buildKeymap(const _xmlNode* node, kaui::View* parent) {
    // The default applies only when the attribute is absent; text that is not a number reads as 0.
    auto intAttr = [&](const char* name, int def) {
        std::string text;
        return kaui::LayoutAttribute(node, name, &text) ? std::atoi(text.c_str()) : def;
    };
    const int category = intAttr("category", 0);
    // An out-of-range category creates no view at all.
    if (category < 0 || category > 7) return nullptr;
    KeymapView* view = new KeymapView(category, intAttr("vehidx", -1), intAttr("funcidx", 0),
                                      intAttr("keyidx", 0));
    kaui::ApplyCommonAttributes(node, view, parent);
    return view;
}

// The null row ends the table, so new natives go above it.
const kaui::js::FunctionSpec kKeymapFunctions[] = {
    {"getkeymaps", nGetKeymaps, 2, 0},
    {"savekeymaps", nSaveKeymaps, 0, 0},
    {"initkeymaps", nInitKeymaps, 0, 0},
    {"killkeymaps", nKillKeymaps, 0, 0},
    {"getkeymapvehicles", nGetKeymapVehicles, 1, 0},
    {"keymapisdirty", nIsDirty, 2, 0},
    {"keymapremoveall", nRemoveAll, 2, 0},
    {"keymaprestore", nRestore, 2, 0},
    {"hasuserkeymap", nHasUser, 2, 0},
    {"clearkeymap", nClearKeymap, 2, 0},
    {"resetkeymap", nResetKeymap, 2, 0},
    {"setkeymappreset", nSetKeymapPreset, 2, 0},
    {"getkeymappresets", nGetKeymapPresets, 1, 0},
    {"getkeymapkey", nGetKeymapKey, 1, 0},
    {nullptr, nullptr, 0, 0},
};

}  // namespace

void jsGameAddKeymaps(kaui::js::Object* game) {
    game->DefineFunctions(kKeymapFunctions);
    kaui::RegisterElement("keymap", buildKeymap);
    joycalibRegister();
}

void keymapCaptureFrame(const INPUT_EVENT* events, int count) {
    KeymapCapture& c = capture();
    if (!c.Active()) return;
    // Step returning true ends the wait: the cursor hidden by startCapture comes back before the
    // script's handler runs. The typeof test lets pages without a handler pass silently.
    if (c.Step(events, count)) {
        uiSetCursorVisible(1);
        uiRunScript("if (typeof game.onkeymapchange == 'function') game.onkeymapchange()");
    }
}

bool keymapCapturing() { return capture().Active(); }
