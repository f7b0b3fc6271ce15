// The settings object "settings": every "app." setting of the settings table as a writable
// property (read from and written to the settings store), a few read-only machine facts, and the
// colour object "color" that the colour settings and the game object's colour natives use.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/sys.h"
#include "app/core/display.h"
#include "kaui/src/Viewport.h"
#include "ui/js_game.h"
#include "ui/ui.h"

using kaui::js::jsval;

namespace {

// Ids past the generated setting properties.
enum {
    // These follow the order of the kFixed names in settingsProperties, which gives name i the id
    // 65 + i: "languages" is i = 3, so 68. GetProperty tests for setting ids first, so
    // CFG_SETTING_COUNT must not pass 65 or a setting would answer for one of these.
    kRestartNeeded = 65,
    kVideoCards,
    kSoundCards,
    kLanguages,
    kSse2Supported,
    kWaterSupported,
    kReflectionsSupported,
    kPostRenderSupported,
    kGrassShaderSupported,
    kNormalMapsSupported,
    kPropertyCount
};

// Settings whose value is a colour shown as "#rrggbb" (red in the low byte).
bool isLiveColour(int index) { return index >= 27 && index <= 31; }
// Both kinds use the same text form; the split decides whether cfgSetVariable is called on a write
// and which flag cfgGetByIndex gets on a read.
bool isStoredColour(int index) { return index == 61 || index == 62; }

// Each byte is masked out after its shift, so bits above the low 24 never show: 0x0080ff (33023)
// gives "#ff8000".
jsval colourText(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", value & 0xff, (value >> 8) & 0xff,
                  (value >> 16) & 0xff);
    return kaui::js::NewString(text);
}

kaui::js::Class kSoundCardClass = {"soundcard"};
kaui::js::Class kVideoCardClass = {"videocard"};
kaui::js::Class kCursorClass = {"cursor"};

// A sound card ("soundcard": index, name, id) or a display ("videocard": index, name, modes,
// id; the display's modes are read on the first read of "modes").
class jsDeviceCard : public kaui::js::Object {
public:
    jsDeviceCard(const PIDeviceInfo& info, int index, bool video)
        : kaui::js::Object(video ? &kVideoCardClass : &kSoundCardClass, nullptr,
                           video ? kVideoProps : kSoundProps),
          info_(info), index_(index), video_(video) {}

    bool GetProperty(int id, jsval* vp) override {
        if (!video_ && id == 2) id = 3;  // a sound card's id sits where a display's modes do
        switch (id) {
        case 0: *vp = kaui::js::IntValue(index_); return true;
        case 1: *vp = kaui::js::NewUTF8String(info_.deviceName.c_str()); return true;
        case 2:
            // Read once and kept: the root_ptr member keeps the array from collection between
            // reads, and a later change of modes does not show on this object. index_ is the
            // display's place in the device list and is what picks the display here.
            if (!modes_) {
                modes_ = new kaui::js::Array();
                std::vector<std::string> list;
                sysListDisplayModes(list, index_);
                for (unsigned i = 0; i < list.size(); ++i)
                    modes_->SetElement(kaui::js::NewUTF8String(list[i].c_str()), i);
            }
            *vp = modes_->Val();
            return true;
        case 3: *vp = kaui::js::NewUTF8String(info_.deviceId.c_str()); return true;
        default: return false;
        }
    }

private:
    static constexpr unsigned kRo = kaui::js::PROP_READONLY | kaui::js::PROP_PERMANENT | kaui::js::PROP_ENUMERATE;
    static constexpr kaui::js::PropertySpec kSoundProps[] = {
        {"index", 0, kRo}, {"name", 1, kRo}, {"id", 2, kRo}, {nullptr, 0, 0}};
    static constexpr kaui::js::PropertySpec kVideoProps[] = {
        {"index", 0, kRo}, {"name", 1, kRo}, {"modes", 2, kRo}, {"id", 3, kRo}, {nullptr, 0, 0}};
    PIDeviceInfo info_;
    int index_;
    bool video_;
    kaui::js::root_ptr<kaui::js::Array> modes_;
};

// The game object's "cursor": the mouse position in the window (x, y), whether the system
// cursor shows (visible, writable), and update([view name]).
class jsCursor : public kaui::js::Object {
public:
    jsCursor() : kaui::js::Object(&kCursorClass, kFunctions, kProps) {}

    bool GetProperty(int id, jsval* vp) override {
        int x = 0, y = 0;
        macGetMousePosition(&x, &y);
        switch (id) {
        case 0: *vp = kaui::js::IntValue(x); return true;
        case 1: *vp = kaui::js::IntValue(y); return true;
        case 2: *vp = kaui::js::BoolValue(uiOwnsMouse()); return true;
        default: return false;
        }
    }

    bool SetProperty(int id, jsval* vp) override {
        // Only visible is writable; a write to x or y is dropped without an error.
        if (id == 2) uiSetCursorVisible(kaui::js::ToBoolean(*vp) ? 1 : 0);
        return true;
    }

private:
    // update([view name]): in play the cursor shows exactly while a visible modal view other
    // than the named one is up; out of play it shows.
    static bool nUpdate(kaui::js::Args& a) {
        const std::string skip = a.Count() > 0 ? kaui::js::ToUTF8(a.Arg(0)) : "";
        uiUpdateCursor(skip.c_str());
        return true;
    }
    static constexpr unsigned kRo = kaui::js::PROP_READONLY | kaui::js::PROP_PERMANENT;
    static constexpr kaui::js::PropertySpec kProps[] = {
        {"x", 0, kRo}, {"y", 1, kRo}, {"visible", 2, kaui::js::PROP_PERMANENT}, {nullptr, 0, 0}};
    static constexpr kaui::js::FunctionSpec kFunctions[] = {{"update", nUpdate, 1, 0}, {nullptr, nullptr, 0, 0}};
};

kaui::js::Class kSettingsClass = {"settings"};
kaui::js::Class kColorClass = {"color"};

// The property table, made once from the settings table (names without the "app." prefix).
const kaui::js::PropertySpec* settingsProperties() {
    static std::vector<std::string> names;
    static std::vector<kaui::js::PropertySpec> specs;
    // Built on the first call. Both vectors are static because the property table points into
    // them: specs.data() is handed to the object and the setting rows hold a c_str() of names, so
    // neither may change afterwards.
    if (!specs.empty()) return specs.data();
    // Reserving the most that can be added keeps the strings from moving, as a short string's
    // c_str() may point into the string object itself.
    names.reserve(CFG_SETTING_COUNT);
    for (int i = 0; i < CFG_SETTING_COUNT; ++i) {
        const char* name = cfgSettingName(i);
        if (!name || !cfgSettingRecord(i)) continue;
        // Cuts at the first dot only, and a name without one is used whole: "app.a.b" would become
        // "a.b".
        const char* dot = std::strchr(name, '.');
        names.emplace_back(dot ? dot + 1 : name);
    }
    int n = 0;
    for (int i = 0; i < CFG_SETTING_COUNT; ++i) {
        // Must skip exactly what the first loop skipped, or names[n] drifts from its setting. n
        // counts accepted settings while the id stays the settings index: if setting 1 has no
        // record, setting 2 takes names[1] but keeps id 2.
        if (!cfgSettingName(i) || !cfgSettingRecord(i)) continue;
        specs.push_back({names[n++].c_str(), i, kaui::js::PROP_PERMANENT | kaui::js::PROP_ENUMERATE});
    }
    const unsigned fixed = kaui::js::PROP_PERMANENT | kaui::js::PROP_READONLY;
    static const char* const kFixed[] = {"restartneeded",        "videocards",
                                         "soundcards",           "languages",
                                         "sse2supported",        "watersupported",
                                         "reflectionssupported", "postrendersupported",
                                         "grassshadersupported", "normalmapssupported"};
    for (int i = 0; i < 10; ++i) specs.push_back({kFixed[i], kRestartNeeded + i, fixed});
    // The closing row ends the table; since it is added every time, specs is not empty after the
    // first call and the test at the top holds.
    specs.push_back({nullptr, 0, 0});
    return specs.data();
}

// Setting ids go to the settings store at every read and write, with no copy kept here; the device
// and language arrays are made on first read and then kept. A read that cannot be answered leaves
// *vp as it was and still returns true.
class jsSettings : public kaui::js::Object {
public:
    jsSettings() : kaui::js::Object(&kSettingsClass, nullptr, settingsProperties()) {}

    bool GetProperty(int id, jsval* vp) override {
        if (id >= 0 && id < CFG_SETTING_COUNT) return getSetting(id, vp);
        switch (id) {
        case kRestartNeeded:
            *vp = kaui::js::BoolValue(cfgTakeChangedFlag());
            return true;
        case kVideoCards:
            *vp = videoCards();
            return true;
        case kSoundCards:
            *vp = soundCards();
            return true;
        case kLanguages:
            *vp = languages();
            return true;
        case kSse2Supported: *vp = kaui::js::BoolValue(cfgIsSettingSupported(52)); return true;
        case kWaterSupported: *vp = kaui::js::BoolValue(cfgIsSettingSupported(44)); return true;
        case kReflectionsSupported: *vp = kaui::js::BoolValue(cfgIsSettingSupported(48)); return true;
        case kPostRenderSupported: *vp = kaui::js::BoolValue(cfgIsSettingSupported(45)); return true;
        case kGrassShaderSupported: *vp = kaui::js::BoolValue(cfgIsSettingSupported(46)); return true;
        case kNormalMapsSupported: *vp = kaui::js::BoolValue(cfgIsSettingSupported(47)); return true;
        default: return true;
        }
    }

    bool SetProperty(int id, jsval* vp) override {
        // The ids from kRestartNeeded on are read-only, so writes to them end here.
        if (id < 0 || id >= CFG_SETTING_COUNT) return true;
        const CFGSETTING* rec = cfgSettingRecord(id);
        if (!rec) return true;
        if (isLiveColour(id) || isStoredColour(id)) {
            int r, g, b;
            // Text that is not six hex digits leaves the setting as it was, and the write still
            // returns true.
            if (!jsParseHexColor(kaui::js::ToUTF8(*vp).c_str(), &r, &g, &b)) return true;
            // Red goes in the low byte, the reverse of the text's order: "#ff8000" gives 255 + 128
            // * 256 = 33023, which colourText turns back into the same text.
            const int32_t value = r | (g << 8) | (b << 16);
            // The live colour changes at once; the store is updated without applying.
            if (isLiveColour(id)) cfgSetVariable(id, value, nullptr);
            cfgSetByIndex(id, &value, false);
            return true;
        }
        // Each case hands over the address of a variable of the setting's own type, so a new type
        // needs its own case; whatever has none is treated as a 32-bit integer. A value that
        // cannot be converted to a number leaves a numeric setting alone.
        switch (rec->type) {
        case CFG_BOOL: {
            const bool b = kaui::js::ToBoolean(*vp);
            cfgSetByIndex(id, &b, true);
            break;
        }
        case CFG_FLOAT: {
            double d = 0;
            if (!kaui::js::ToNumber(*vp, &d)) return true;
            const float f = float(d);
            cfgSetByIndex(id, &f, true);
            break;
        }
        case CFG_DOUBLE: {
            double d = 0;
            if (!kaui::js::ToNumber(*vp, &d)) return true;
            cfgSetByIndex(id, &d, true);
            break;
        }
        case CFG_STRING: {
            std::string text = kaui::js::ToUTF8(*vp);
            // max counts bytes of UTF-8, not characters, and 0 or less means no cut.
            if (rec->max > 0 && text.size() > size_t(rec->max)) text.resize(size_t(rec->max));
            cfgSetByIndex(id, text.c_str(), true);
            break;
        }
        default: {
            int32_t i = 0;
            if (!kaui::js::ToInt32(*vp, &i)) return true;
            cfgSetByIndex(id, &i, true);
            break;
        }
        }
        return true;
    }

private:
    bool getSetting(int id, jsval* vp) {
        const CFGSETTING* rec = cfgSettingRecord(id);
        if (!rec) return true;
        // Large enough for every type; strings are read only when they fit.
        union {
            bool b;
            int32_t i;
            float f;
            double d;
            char text[1024];
        } value;
        std::memset(&value, 0, sizeof value);
        // The limit leaves room for the terminator: a max of 1023 still fits text[1024], 1024 is
        // refused, and so is a negative max. *vp is then left untouched.
        if (rec->type == CFG_STRING && (rec->max < 0 || rec->max >= int(sizeof value.text)))
            return true;
        if (isLiveColour(id)) {
            if (!cfgGetByIndex(id, &value, false)) return true;
            *vp = colourText(value.i);
            return true;
        }
        if (!cfgGetByIndex(id, &value, true)) return true;
        if (isStoredColour(id)) {
            *vp = colourText(value.i);
            return true;
        }
        switch (rec->type) {
        case CFG_BOOL: *vp = kaui::js::BoolValue(value.b); break;
        case CFG_FLOAT: *vp = kaui::js::NumberValue(value.f); break;
        case CFG_DOUBLE: *vp = kaui::js::NumberValue(value.d); break;
        case CFG_STRING:
            // Ends the text even if the whole buffer was filled.
            value.text[sizeof value.text - 1] = 0;
            *vp = kaui::js::NewUTF8String(value.text);
            break;
        default: *vp = kaui::js::IntValue(value.i); break;
        }
        return true;
    }

    jsval languages() {
        if (!languages_) {
            static const char* const kNames[] = {"english", "italian", "french", "german",
                                                 "spanish", "chinese", "piglatin"};
            languages_ = new kaui::js::Array();
            for (unsigned i = 0; i < 7; ++i)
                languages_->SetElement(kaui::js::NewString(kNames[i]), i);
        }
        return languages_->Val();
    }

    jsval soundCards() {
        if (!soundCards_) {
            soundCards_ = new kaui::js::Array();
            std::vector<PIDeviceInfo> list;
            sysListSoundDevices(list);
            fillDevices(soundCards_.get(), list, false);
        }
        return soundCards_->Val();
    }

    // The list is taken once, so a display added later does not show until a new settings object
    // is made. The array is in the rooted member before the cards are allocated, which protects it
    // during fillDevices.
    jsval videoCards() {
        if (!videoCards_) {
            videoCards_ = new kaui::js::Array();
            std::vector<PIDeviceInfo> list;
            sysListDisplays(list);
            fillDevices(videoCards_.get(), list, true);
        }
        return videoCards_->Val();
    }

    // One "soundcard" or "videocard" object per device, in list order.
    static void fillDevices(kaui::js::Array* array, const std::vector<PIDeviceInfo>& list, bool video) {
        // The list position becomes the card's index, and for a display it is also what
        // jsDeviceCard later passes to sysListDisplayModes, so the order of sysListDisplays must
        // be kept.
        for (unsigned i = 0; i < list.size(); ++i)
            array->SetElement(new jsDeviceCard(list[i], int(i), video), i);
    }

    kaui::js::root_ptr<kaui::js::Array> languages_, soundCards_, videoCards_;
};

}  // namespace

// ---- colour ---------------------------------------------------------------------------------

namespace {
// Three components are the only state, white until set; the hex and packed forms are worked out at
// each read, so they follow a write to r, g or b at once.
class jsColor : public kaui::js::Object {
public:
    jsColor(const kaui::js::PropertySpec* ps) : kaui::js::Object(&kColorClass, nullptr, ps) {}
    int c[3] = {255, 255, 255};

    bool GetProperty(int id, jsval* vp) override {
        char text[16];
        switch (id) {
        case 0: case 1: case 2: *vp = kaui::js::IntValue(c[id]); return true;
        case 3: case 4: case 5:
            std::snprintf(text, sizeof text, "%02x", c[id - 3]);
            break;
        // Same byte order as the colour settings, with red lowest: 255, 128, 0 gives 33023.
        case 6: *vp = kaui::js::IntValue(c[0] | (c[1] << 8) | (c[2] << 16)); return true;
        case 7: std::snprintf(text, sizeof text, "%02x%02x%02x", c[0], c[1], c[2]); break;
        case 8: std::snprintf(text, sizeof text, "#%02x%02x%02x", c[0], c[1], c[2]); break;
        default: return true;
        }
        *vp = kaui::js::NewString(text);
        return true;
    }

    bool SetProperty(int id, jsval* vp) override {
        if (id < 0 || id > 2) return true;
        int32_t v = 0;
        if (!kaui::js::ToInt32(*vp, &v)) return true;
        // Out of range in either direction becomes 255: -5 gives 255, not 0. jsNewColor treats its
        // arguments the same way, which keeps every component to the two hex digits the formats
        // expect.
        c[id] = (v < 0 || v > 255) ? 255 : v;
        return true;
    }
};
}  // namespace

kaui::js::Object* jsNewColor(int r, int g, int b) {
    const unsigned rw = kaui::js::PROP_PERMANENT | kaui::js::PROP_ENUMERATE;
    const unsigned ro = rw | kaui::js::PROP_READONLY;
    static const kaui::js::PropertySpec kProps[] = {
        {"r", 0, rw},       {"g", 1, rw},        {"b", 2, rw},
        {"rhex", 3, ro},    {"ghex", 4, ro},     {"bhex", 5, ro},
        {"color", 6, ro},   {"colorhex", 7, ro}, {"colorhexcss", 8, ro},
        {nullptr, 0, 0},
    };
    jsColor* colour = new jsColor(kProps);
    const int in[3] = {r, g, b};
    for (int i = 0; i < 3; ++i) colour->c[i] = (in[i] < 0 || in[i] > 255) ? 255 : in[i];
    return colour;
}

// Takes six hex digits in either case, with or without one leading '#'; a short form such as
// "#fff" is refused. The outputs are written only after all three pairs have parsed, so on false
// the caller's values are unchanged.
bool jsParseHexColor(const char* text, int* r, int* g, int* b) {
    if (!text) return false;
    if (*text == '#') ++text;
    if (std::strlen(text) != 6) return false;
    int out[3];
    for (int i = 0; i < 3; ++i) {
        unsigned v = 0;
        for (int k = 0; k < 2; ++k) {
            const char ch = text[i * 2 + k];
            int d;
            if (ch >= '0' && ch <= '9') d = ch - '0';
            else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
            else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
            else return false;
            // Builds the pair from the high digit down: "c8" gives 12, then 12 * 16 + 8 = 200.
            v = v * 16 + unsigned(d);
        }
        out[i] = int(v);
    }
    *r = out[0];
    *g = out[1];
    *b = out[2];
    return true;
}

kaui::js::Object* jsNewSettings() { return new jsSettings(); }

kaui::js::Object* jsNewCursor() { return new jsCursor(); }
