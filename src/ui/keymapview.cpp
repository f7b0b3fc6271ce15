// The key-map editor's capture of a new binding, the ids and types of a cell's bindings and a
// cell's caption.
#include "ui/keymapview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/input.h"
#include "kaui/src/GraphicsContext.h"
#include "kaui/src/Layout.h"
#include "ui/input.h"
#include "ui/ui.h"

namespace {

// Control codes the axis capture watches besides the axes.
constexpr uint32_t kLeftCtrl = 92, kRightCtrl = 96, kEquals = 29, kKeypadPlus = 58, kMinus = 28,
                   kKeypadMinus = 37;

bool isAxis(uint32_t code) { return qx3ControlInfo(code).axisKind != 0; }
// The test takes in both ends, so it relies on the mouse axis codes being consecutive from
// IAC_MOUSEX to IAC_MOUSEZ.
bool isMouseAxis(uint32_t code) { return code >= IAC_MOUSEX && code <= IAC_MOUSEZ; }

// Besides writing to the key map, this function's address serves as a mark: Step and stepKey
// compare store_ with it, so a capture given its own Store neither looks up existing bindings nor
// unbinds other functions.
int defaultStore(int category, int position, uint32_t function, uint32_t id, const imapBinding& b) {
    return qx3KeymapSetBinding(category, position, function, id, b);
}

}  // namespace

// The flags are tested in a fixed order, bit 4 (or no flag), then bit 7, then bit 6, so a kind
// with several of them takes the first. Kind 0x40 gives absolute ids 4 and 6 for slots 1 and 2;
// kind 0x50 also has bit 4 and gives delta ids 2 and 3. The capture and the caption both come
// here, so they agree on where a slot's keys live.
void keymapKeyBindingIdType(int32_t kind, int slot, uint32_t* id, int* type) {
    const bool b4 = kind & 0x10, b6 = kind & 0x40, b7 = kind & 0x80;
    const bool none = (kind & 0xF0) == 0;
    *type = (b4 || none || b7) ? IMAP_TYPE_DELTA : IMAP_TYPE_ABSOLUTE;
    if (b4 || none) *id = slot == 1 ? 2 : 3;
    else if (b7) *id = slot == 1 ? 0 : 1;
    else if (b6) *id = slot == 1 ? 4 : 6;
    else *id = slot == 1 ? 0 : 10;
}

bool keymapFindKeyBinding(int category, int position, uint32_t function, uint32_t id, int* type,
                          imapBinding* binding, int* level) {
    if (qx3KeymapFindBinding(category, position, function, id, *type, binding, level) == 0) return true;
    // A plain key binding has no counterpart type, so for IMAP_TYPE_KEYS the first lookup decides.
    // *type is changed only when the second lookup succeeds.
    if (*type != IMAP_TYPE_DELTA && *type != IMAP_TYPE_ABSOLUTE) return false;
    const int other = *type == IMAP_TYPE_DELTA ? IMAP_TYPE_ABSOLUTE : IMAP_TYPE_DELTA;
    if (qx3KeymapFindBinding(category, position, function, id, other, binding, level) != 0) return false;
    *type = other;
    return true;
}

std::string keymapCellText(int category, int position, uint32_t function, int slot, int* level) {
    const bool analogue = qx3FunctionAnalogue(function) != 0;
    std::string text;
    imapBinding b{};
    int found = -1;
    if (analogue && slot == 0) {
        // An axis sits under id 0, the id stepAxis stores it with. A binding whose code is 0 gives
        // an empty caption.
        if (qx3KeymapFindBinding(category, position, function, 0, IMAP_TYPE_AXIS, &b, &found) == 0 &&
            b.axis.code != 0) {
            // The marks come in this order before the name, so an inverted upper half reads "!+"
            // and then the control's name.
            if (b.axis.flags & IMAP_AXIS_INVERT) text += "!";
            const uint8_t half = b.axis.flags & IMAP_AXIS_RANGE_MASK;
            if (half == IMAP_AXIS_LOWER) text += "-";
            else if (half == IMAP_AXIS_UPPER) text += "+";
            text += qx3ControlDisplayName(b.axis.code);
        }
    } else {
        // For a function that is not analogue the slot number is itself the binding id; an
        // analogue one has both id and type replaced below.
        uint32_t id = uint32_t(slot);
        int type = IMAP_TYPE_KEYS;
        if (analogue) {
            // The prefix is set before the lookup, so an analogue slot without keys still shows
            // its "-: " or "+: ".
            text = slot == 1 ? "-: " : "+: ";
            keymapKeyBindingIdType(qx3FunctionKind(function), slot, &id, &type);
        }
        if (keymapFindKeyBinding(category, position, function, id, &type, &b, &found) && b.keys[0] != 0) {
            for (int i = 0; i < b.numKeys && i < IMAP_MAX_KEYS; ++i) {
                if (i) text += ", ";
                text += qx3ControlDisplayName(b.keys[i]);
            }
        }
    }
    if (level) *level = found;
    return text;
}

// A null store is replaced at once, so store_ can be called and compared with defaultStore without
// a null test.
KeymapCapture::KeymapCapture(Store store) : store_(store ? store : defaultStore) {}

// The movement must exceed this value: with 500, a stick that went from 1000 to 1500 is not bound
// yet, at 1501 it is.
int KeymapCapture::Threshold(uint32_t code) {
    if (code == IAC_TRACKIR_BASE + 1) return 75;   // head-tracker Y
    if (code == IAC_TRACKIR_BASE) return 300;      // head-tracker X
    return 500;
}

// Resets all that an earlier capture left, so starting while one is running simply replaces it.
// Inversion and half axis start off, and count only from modifier events seen after this call.
void KeymapCapture::Start(int category, int position, uint32_t function, int slot, bool analogue) {
    active_ = true;
    skipFirst_ = true;
    stored_ = false;
    category_ = category;
    position_ = position;
    function_ = function;
    slot_ = slot;
    analogue_ = analogue;
    invert_ = false;
    half_ = 0;
    binding_ = imapBinding{};
    seen_.clear();
}

void KeymapCapture::store(uint32_t id) {
    // The store answers 0 when it took the binding.
    stored_ = store_(category_, position_, function_, id, binding_) == 0;
}

// The call after Start consumes its frame even when it holds no events. Later events are fed one
// by one to the axis or key reader until one ends the capture; the rest of that frame is not read.
// True also comes back for a cancelled axis capture, so Stored() tells whether a binding was
// taken.
bool KeymapCapture::Step(const INPUT_EVENT* events, int count) {
    if (!active_) return false;
    if (skipFirst_) {
        // The frame of the click that started the capture.
        skipFirst_ = false;
        return false;
    }
    for (int i = 0; events && i < count; ++i) {
        const bool ended = analogue_ && slot_ == 0 ? stepAxis(events[i]) : stepKey(events[i]);
        if (ended) {
            active_ = false;
            seen_.clear();
            // Others are unbound only here, not at each store: stepKey stores after the first key
            // of a pair too, and unbinding then would strip functions that use that key alone.
            // seen_ is cleared, but binding_ must survive for this call and for Binding().
            if (stored_ && store_ == defaultStore) unbindOthers();
            return true;
        }
    }
    return false;
}

void KeymapCapture::unbindOthers() {
    // The keys just bound leave every other function they drove, and the player is told which.
    for (uint32_t other : qx3KeymapUnbindOthers(category_, position_, function_, binding_)) {
        std::string keys;
        for (int i = 0; i < binding_.numKeys && i < IMAP_MAX_KEYS; ++i)
            keys += (i ? "+" : "") + qx3ControlDisplayName(binding_.keys[i]);
        const std::string now = qx3GetFuncName(function_);  // one static buffer: copied first
        const std::string before = qx3GetFuncName(other);
        const std::string line = keys + " now drives " + now + "; it no longer drives " + before + ", which has no key now.";
        std::printf("[keymap] %s\n", line.c_str());
        uiChatPrintf("%s", line.c_str());
    }
}

bool KeymapCapture::stepAxis(const INPUT_EVENT& e) {
    if (e.code == kLeftCtrl || e.code == kRightCtrl) {
        // Modifiers are state, not part of the binding: what counts is how they stand when the
        // axis passes its threshold, so they must be held during the movement.
        invert_ = e.down != 0;
        return false;
    }
    if (e.code == kEquals || e.code == kKeypadPlus) {
        half_ = e.down ? IMAP_AXIS_UPPER : 0;
        return false;
    }
    if (e.code == kMinus || e.code == kKeypadMinus) {
        half_ = e.down ? IMAP_AXIS_LOWER : 0;
        return false;
    }
    // Nothing has been stored at this point, so the capture ends with stored_ still false.
    if (e.code == IAC_ESCAPE) return true;
    if (!isAxis(e.code)) return false;
    auto it = seen_.find(e.code);
    if (it == seen_.end()) {
        // The first event only sets the reference, so an axis resting away from zero is not taken
        // for a movement. With mouse movements of 40, 300 and 250 the pair goes (40, 40), (40,
        // 340), (40, 590); the distance 550 passes 500 and binds.
        seen_[e.code] = {e.value, e.value};
        return false;
    }
    // Mouse axes report movements; the others positions.
    if (isMouseAxis(e.code)) it->second.second += e.value;
    else it->second.second = e.value;
    // Widened before subtracting, because the difference of two 32-bit values can overflow 32
    // bits.
    const int64_t distance = int64_t(it->second.second) - int64_t(it->second.first);
    if ((distance < 0 ? -distance : distance) <= Threshold(e.code)) return false;
    binding_ = imapBindingAxis(e.code, uint8_t(half_ | (invert_ ? IMAP_AXIS_INVERT : 0)));
    store(0);
    return true;
}

// Records up to two controls and stores the binding after each event of a recorded one. Escape has
// no special role here, unlike in stepAxis.
bool KeymapCapture::stepKey(const INPUT_EVENT& e) {
    if (isAxis(e.code)) return false;
    auto it = seen_.find(e.code);
    if (it == seen_.end()) {
        // A control joins only by a press, so the release of a key held since before the capture
        // is ignored, as is a third key.
        if (!e.down || seen_.size() >= 2) return false;
        it = seen_.emplace(e.code, std::pair<int32_t, int32_t>(1, 1)).first;
    }
    it->second.first = it->second.second = e.down ? 1 : 0;

    // The recorded controls in ascending code order (the map's order).
    uint32_t keys[IMAP_MAX_KEYS] = {};
    // The order of pressing is lost on purpose of the map: code 92 pressed before 58 still gives
    // {58, 92}.
    int n = 0;
    int held = 0;
    for (const auto& k : seen_) {
        if (n < IMAP_MAX_KEYS) keys[n++] = k.first;
        held += k.second.second ? 1 : 0;
    }
    uint32_t id = uint32_t(slot_);
    int type = IMAP_TYPE_KEYS;
    if (analogue_) keymapKeyBindingIdType(qx3FunctionKind(function_), slot_, &id, &type);
    // A key binding of the slot's id that moves the function the other way (a stick key that
    // sets a position where the editor would step it, or the reverse) keeps its way and its
    // amounts: only its keys change.
    imapBinding before{};
    int level = -1;
    // This must come before binding_ is built, since the lookup may switch type to that of the
    // binding it finds, and the copied amounts fit only that type.
    const bool kept = analogue_ && store_ == defaultStore &&
                      keymapFindKeyBinding(category_, position_, function_, id, &type, &before, &level);
    binding_ = imapBindingKeys(type, keys, n);
    if (kept) {
        std::memcpy(binding_.param, before.param, sizeof binding_.param);
    } else if (analogue_) {
        const int32_t kind = qx3FunctionKind(function_);
        // A new delta binding gets its amounts from bit 7 of the kind: kind 0x80 in slot 2 gives
        // type 1 and rate -0.01, without the bit it would be type 2 and -0.1.
        if (type == IMAP_TYPE_DELTA) {
            const bool perPress = kind & 0x80;
            binding_.delta.type = perPress ? 1 : 2;
            const float rate = perPress ? 0.01f : 0.1f;
            binding_.delta.rate = slot_ == 1 ? rate : -rate;
        } else {
            const bool middle = kind & 0x40;
            // With bit 6 the two slots set positions on either side of the middle, 0.4 and 0.6;
            // otherwise they set the ends, 0 and 1.
            binding_.absolute.percent = middle ? (slot_ == 1 ? 0.4f : 0.6f) : (slot_ == 1 ? 0.0f : 1.0f);
        }
    }
    store(id);
    // Ends when a recorded key is released, which leaves a single key bound, or when two are held
    // together.
    return !e.down || held >= 2;
}

// ---- joystick calibration ---------------------------------------------------------------------

void joycalibConstrain(float v[4]) {
    float& d = v[0];
    float& bx = v[1];
    float& by = v[2];
    float& s = v[3];
    auto clamp = [](float x) { return x < 0 ? 0.0f : (x > 1 ? 1.0f : x); };
    // The dead zone gives way to the saturation first, then the saturation is raised if there was
    // no room below it. With d 0.45 and s 0.5, d becomes 0.4; with d 0.3 and s 0.05, d becomes 0
    // and s 0.1. The bend comes last because it needs both final limits.
    d = clamp(std::min(d, s - 0.1f));
    s = clamp(std::max(s, d + 0.1f));
    bx = clamp(std::min(std::max(bx, d + 0.05f), s - 0.05f));
    by = clamp(by);
}

// The name is resolved on each call, so SetValue has nothing else to update.
uint32_t JoystickCalibView::Axis() const { return qx3ParseLongControlName(axis_.c_str()); }

void JoystickCalibView::SetValue(const kaui::Scalar& value) {
    const char* text = value.ToString();
    axis_ = text ? text : "";
}

kaui::Scalar JoystickCalibView::GetValue() const {
    return kaui::Scalar(axis_.c_str());
}

void JoystickCalibView::Draw() {
    kaui::GraphicsContext* gc = GetGraphicsContext();
    if (!gc) return;
    float c[4];
    qx3GetAxisCalibration(Axis(), c);
    const float w = Width(), h = Height();
    const float d = c[0], bx = c[1], by = c[2], s = c[3];
    gc->DisableTexture();
    // The response curve: a cubic Bezier from (d, 0) through the bend twice to (s, 1).
    float points[65 * 2];
    for (int i = 0; i <= 64; ++i) {
        const float t = i / 64.0f, u = 1 - t;
        // b12 is the sum of the two middle weights, since both middle control points are the bend.
        // At t 0.5 the weights are 0.125, 0.75 and 0.125; the start point's height is 0, so b0 is
        // missing from y.
        const float b0 = u * u * u, b12 = 3 * u * u * t + 3 * u * t * t, b3 = t * t * t;
        points[i * 2] = w * (b0 * d + b12 * bx + b3 * s);
        points[i * 2 + 1] = h * (b12 * by + b3);
    }
    gc->SetColor(1, 1, 1, 1);
    gc->DrawLines(65, points, false);
    gc->SetColor(1, 0, 0, 1);
    const float square[8] = {w * bx - 5, h * by - 5, w * bx + 5, h * by - 5,
                             w * bx + 5, h * by + 5, w * bx - 5, h * by + 5};
    gc->FillPolygon(4, square);
    gc->SetColor(0, 1, 0, 1);
    for (float x : {w * d, w * s}) {
        const float bar[8] = {x - 2, 0, x + 2, 0, x + 2, h, x - 2, h};
        gc->FillPolygon(4, bar);
    }
    gc->SetColor(1, 1, 1, 1);
}

// The handle is chosen at the start of a drag and kept in the grab flags for the calls that
// follow. Each call reads the calibration afresh, changes the grabbed value and writes all four
// back.
bool JoystickCalibView::MouseDragged(float x, float y, int button, bool dragStart) {
    const uint32_t axis = Axis();
    float c[4];
    qx3GetAxisCalibration(axis, c);
    const float w = Width(), h = Height();
    // A view without size would make the divisions below fail.
    if (w <= 0 || h <= 0) return true;
    if (dragStart) {
        grabDead_ = grabSaturation_ = grabBend_ = false;
        // Tested in this order; a later match wins.
        if (std::fabs(x - w * c[3]) <= 10) {
            grabSaturation_ = true;
            // Keeping the distance between pointer and bar stops the bar from jumping on the first
            // move. At width 200 and saturation 0.9 the bar is at 180; grabbed at 184 the offset
            // is 4, and dragging to 164 gives 0.8.
            offsetX_ = x - w * c[3];
        }
        if (std::fabs(x - w * c[0]) <= 10) {
            grabSaturation_ = false;
            grabDead_ = true;
            offsetX_ = x - w * c[0];
        }
        if (std::fabs(x - w * c[1]) <= 10 && std::fabs(y - h * c[2]) <= 10) {
            grabSaturation_ = grabDead_ = false;
            grabBend_ = true;
            offsetX_ = x - w * c[1];
            offsetY_ = y - h * c[2];
        }
    }
    if (!grabDead_ && !grabSaturation_ && !grabBend_) return true;
    if (grabBend_) {
        c[1] = (x - offsetX_) / w;
        c[2] = (y - offsetY_) / h;
    } else if (grabDead_) {
        c[0] = (x - offsetX_) / w;
    } else {
        c[3] = (x - offsetX_) / w;
    }
    // Moving one handle can push others, as when the saturation bar is dragged towards the dead
    // zone, so the whole set is constrained before it is written.
    joycalibConstrain(c);
    qx3SetAxisCalibration(axis, c);
    return true;
}

namespace {
kaui::View* buildJoycalib(const _xmlNode* node, kaui::View* parent) {
    kaui::View* view = new JoystickCalibView();
    kaui::ApplyCommonAttributes(node, view, parent);
    return view;
}
}  // namespace

void joycalibRegister() { kaui::RegisterElement("joycalib", buildJoycalib); }
