// The settings table and the accessors every module uses, on the store the shell installs.
#include "app/core/cfg.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "app/core/options.h"
#include "app/core/shellservice.h"

namespace {

// Raised in cfgSetByIndex and cleared only by cfgTakeChangedFlag. It does not count: several
// changes before one take still give a single true.
bool gRestartFlag = false;

// Short alias for the table below. The rows hold addresses of the record's fields, not copies, so
// each access through a row sees the variable as it is at that moment.
ENGCONFIG& E = engConfig;

// One row: key, variable, type, now, min, max.
#define ROW(key, var, type, now, min, max) {key, 0, var, type, now, min, max}
// A row's position is its index in every by-index call and in the number passed to the shell's
// applySetting, so inserting or moving a row renumbers the ones after it. The rows with a null
// variable all have now = 1, since there is no variable to hold back until a restart. Of min and
// max, the accessors below read only the max of string rows; numbers are not clamped here.
const CFGSETTING kSettings[CFG_SETTING_COUNT] = {
    ROW("app.shademode", &E.shadeMode, CFG_INT, 1, 0, 0),
    ROW("app.bdithering", &E.dithering, CFG_BOOL, 1, 0, 1),
    ROW("app.bspecular", &E.specular, CFG_BOOL, 1, 0, 1),
    ROW("app.texturereduction", &E.textureReduction, CFG_BOOL, 1, 0, 1),
    ROW("app.sound", E.sound, CFG_STRING, 0, 0, 63),
    ROW("app.bsoundenable", &E.soundEnable, CFG_BOOL, 0, 0, 1),
    ROW("app.b3dsoundenable", &E.sound3DEnable, CFG_BOOL, 0, 0, 1),
    ROW("app.video", optScreen, CFG_STRING, 0, 0, 63),
    ROW("app.resolution", E.resolution, CFG_STRING, 0, 0, 31),
    ROW("app.bnoframerunahead", &E.noFrameRunAhead, CFG_BOOL, 0, 0, 1),
    ROW("app.enablevsync", &E.enableVsync, CFG_BOOL, 1, 0, 1),
    ROW("app.gammared", &E.gammaRed, CFG_FLOAT, 1, 0, 0),
    ROW("app.gammagreen", &E.gammaGreen, CFG_FLOAT, 1, 0, 0),
    ROW("app.gammablue", &E.gammaBlue, CFG_FLOAT, 1, 0, 0),
    ROW("app.bshowinfo", &E.showInfo, CFG_BOOL, 1, 0, 1),
    ROW("app.shadowsizeselect", &E.shadowSizeSelect, CFG_ENUM, 0, 0, 8),
    ROW("app.volumemultiplier", &E.volumeMultiplier, CFG_FLOAT, 1, 0, 0),
    ROW("app.musicmultiplier", &E.musicMultiplier, CFG_FLOAT, 1, 0, 0),
    ROW("app.hudvisible", &E.hudVisible, CFG_INT, 1, 0, 0),
    ROW("app.fogscaleselector", &E.fogScaleSelector, CFG_ENUM, 1, 0, 0),
    ROW("app.maxnumbersounds", &E.maxNumberSounds, CFG_INT, 0, 0, 0),
    ROW("app.suppressmuzzlesmoke", &E.suppressMuzzleSmoke, CFG_BOOL, 1, 0, 1),
    ROW("app.suppressmuzzlelight", &E.suppressMuzzleLight, CFG_BOOL, 1, 0, 1),
    ROW("app.suppresstracersmoke", &E.suppressTracerSmoke, CFG_BOOL, 1, 0, 1),
    ROW("app.lodfieldofview", &E.lodFieldOfView, CFG_BOOL, 1, 0, 1),
    ROW("app.lodlimitperframe", &E.lodLimitPerFrame, CFG_BOOL, 1, 0, 1),
    ROW("app.bcursorenabled", &E.cursorEnabled, CFG_BOOL, 1, 0, 1),
    ROW("app.friendlycolor", &E.friendlyColor, CFG_INT, 1, 0, 0),
    ROW("app.enemycolor", &E.enemyColor, CFG_INT, 1, 0, 0),
    ROW("app.squadcolor", &E.squadColor, CFG_INT, 1, 0, 0),
    ROW("app.missioncolor", &E.missionColor, CFG_INT, 1, 0, 0),
    ROW("app.missionleadercolor", &E.missionLeaderColor, CFG_INT, 1, 0, 0),
    ROW("app.language", &E.language, CFG_INT, 1, 0, 0),
    ROW("app.ambientlevel", &E.ambientLevel, CFG_ENUM, 0, 0, 0),
    ROW("app.radialclutter", &E.radialClutter, CFG_BOOL, 1, 0, 1),
    ROW("app.radialdensity", &E.radialDensity, CFG_FLOAT, 1, 0, 0),
    ROW("app.radialradius", &E.radialRadius, CFG_FLOAT, 1, 0, 0),
    ROW("app.visplayerlimit", &E.visPlayerLimit, CFG_ENUM, 0, 0, 0),
    ROW("app.fsaasamples", &E.fsaaSamples, CFG_ENUM, 1, 0, 0),
    ROW("app.fsaahighquality", &E.fsaaHighQuality, CFG_BOOL, 1, 0, 1),
    ROW("app.soundhighquality", &E.soundHighQuality, CFG_BOOL, 1, 0, 1),
    ROW("app.soundforcestereo", &E.soundForceStereo, CFG_BOOL, 1, 0, 1),
    ROW("app.soundconvertonload", &E.soundConvertOnLoad, CFG_BOOL, 0, 0, 1),
    ROW("app.capturealldisplays", &E.captureAllDisplays, CFG_BOOL, 0, 0, 1),
    ROW("app.enableh2oshaders", &E.enableH2OShaders, CFG_BOOL, 0, 0, 1),
    ROW("app.postrenderfilter", &E.postRenderFilter, CFG_BOOL, 0, 0, 1),
    ROW("app.grassshader", &E.grassShader, CFG_BOOL, 0, 0, 1),
    ROW("app.normalmaps", &E.normalMaps, CFG_BOOL, 0, 0, 1),
    ROW("app.waterreflections", &E.waterReflections, CFG_BOOL, 0, 0, 1),
    ROW("app.reflectionupdate", &E.reflectionUpdate, CFG_ENUM, 1, 0, 0),
    ROW("app.wantmessagealert", &E.wantMessageAlert, CFG_BOOL, 1, 0, 1),
    ROW("app.usenetworkroute", &E.useNetworkRoute, CFG_ENUM, 0, 0, 0),
    ROW("app.wantsse2", &E.wantSse2, CFG_BOOL, 0, 0, 1),
    ROW("app.fontsize", nullptr, CFG_INT, 1, 9, 12),
    ROW("app.squadinvites", &E.squadInvites, CFG_BOOL, 1, 0, 1),
    ROW("app.tooltips", nullptr, CFG_BOOL, 1, 0, 1),
    ROW("app.showreadout", nullptr, CFG_BOOL, 1, 0, 1),
    ROW("app.iconmode", nullptr, CFG_ENUM, 1, 0, 2),
    ROW("app.playmusic", nullptr, CFG_BOOL, 1, 0, 1),
    ROW("app.isrecruiting", nullptr, CFG_BOOL, 1, 0, 1),
    ROW("app.autoleader", nullptr, CFG_BOOL, 1, 0, 1),
    ROW("app.awslow", nullptr, CFG_INT, 1, 0, 0),
    ROW("app.awshigh", nullptr, CFG_INT, 1, 0, 0),
    ROW("app.awsalpha", nullptr, CFG_FLOAT, 1, 0, 1),
    ROW("app.ragdolls", nullptr, CFG_BOOL, 1, 0, 1),
};
#undef ROW

// Copies text into a variable of `max` characters and a NUL; overlapping buffers are allowed.
// A row's `max` is the capacity of its buffer: at most max bytes are written, the NUL included.
void boundedCopy(char* dst, const char* src, int max) {
    // With no capacity there is not even room for the NUL, so nothing is written.
    if (max <= 0) return;
    // The scan stops at max, so a longer source is never read past that point. With max 31, a
    // 40-character text gives n = 31, which the next line lowers to 30, and the NUL lands at index
    // 30.
    size_t n = strnlen(src, size_t(max));
    if (n > size_t(max) - 1) n = size_t(max) - 1;
    if (dst != src) std::memmove(dst, src, n);
    dst[n] = 0;
}

// Writes a row's value (bool 1 byte, double 8, string bounded, others 32 bits) from `src` into
// `dst`, both of the row's type.
void copyValue(const CFGSETTING& row, void* dst, const void* src) {
    // For strings both pointers address the characters themselves, not a pointer to them. Every
    // type not named here, the enumerated ints and floats included, moves as 4 bytes.
    switch (row.type) {
        case CFG_BOOL: {
            // Reads the raw byte and turns any non-zero value into 1, so a byte such as 7 never
            // ends up inside a bool.
            bool v = *static_cast<const unsigned char*>(src) != 0;
            std::memcpy(dst, &v, 1);
            break;
        }
        case CFG_DOUBLE: std::memmove(dst, src, 8); break;
        case CFG_STRING:
            boundedCopy(static_cast<char*>(dst), static_cast<const char*>(src), row.max);
            break;
        default: std::memmove(dst, src, 4); break;
    }
}

}  // namespace

// Collects entries in a local array of five and passes them on in one call. A refused kind does
// not advance n, so the next one reuses its slot: the list 2, 9, 4 sends two entries, for 2 and 4.
// Repeated kinds are kept and use up slots, and reading stops once five are filled.
void cfgSendChatPreferenceList(const int* kinds, int count) {
    CFGCHATPREF prefs[5];
    int n = 0;
    for (int i = 0; i < count && n < 5; ++i)
        if (cfgChatPreference(kinds[i], &prefs[n])) ++n;
    if (n > 0) shellService().sendChatPreferences(prefs, n);
}

int cfgSave() { return shellService().storeSave ? shellService().storeSave() : 0; }

void cfgSaveViewState(kaui::View* view, int flags) {
    if (shellService().saveViewState) shellService().saveViewState(view, flags);
}
void cfgRestoreViewState(kaui::View* view, int flags) {
    if (shellService().restoreViewState) shellService().restoreViewState(view, flags);
}
void cfgStoreViewSettings(kaui::View* view, int flags) { cfgSaveViewState(view, flags); }
void cfgRestoreViewSettings(kaui::View* view, int flags) { cfgRestoreViewState(view, flags); }

namespace {

// The value is passed by address and the type tells the store what lies there. For CFG_STRING that
// is the address of a char pointer, not of the characters.
int setField(const char* key, int type, const void* value) {
    if (!key) return 0;
    return shellService().storeSet(key, type, value);
}

// The counterpart of setField: out must have room for the given type, and for CFG_STRING it
// receives a char pointer.
int findField(const char* key, int type, void* out) {
    if (!key) return 0;
    return shellService().storeFind(key, type, out);
}

// T must be the C++ type that matches the setting type, because the store writes through an
// untyped pointer. The result goes to a local first, so the caller's variable changes only on
// success. A null out turns the call into a test for presence.
template <typename T>
int getField(const char* key, int type, T* out) {
    T v;
    if (!findField(key, type, &v)) return 0;
    if (out) *out = v;
    return 1;
}

}  // namespace

// ---- by index ----

const CFGSETTING* cfgSettingRecord(int index) {
    if (index < 0 || index >= CFG_SETTING_COUNT) return nullptr;
    return &kSettings[index];
}

const char* cfgSettingName(int index) {
    const CFGSETTING* row = cfgSettingRecord(index);
    return row ? row->name : nullptr;
}

const CFGSETTING* cfgFindSetting(const char* name) {
    int i = cfgFindSettingIndex(name);
    return i < 0 ? nullptr : &kSettings[i];
}

// A linear search over all rows, so callers that need a row often should keep the index. A null
// name counts as not found.
int cfgFindSettingIndex(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < CFG_SETTING_COUNT; ++i)
        if (strcasecmp(kSettings[i].name, name) == 0) return i;
    return -1;
}

// The value points to raw data in the row's type, or to the characters for a string. Setting row
// 11 (app.gammared) to 1.2f with assign stores it, copies it to gammaRed and calls
// applySetting(11). Setting row 8 (app.resolution) with assign stores the text and raises the
// restart flag, but leaves the variable alone. Without assign, row 8 is only stored.
int cfgSetByIndex(int index, const void* value, bool assign) {
    const CFGSETTING* row = cfgSettingRecord(index);
    if (!row || !value || row->type < 0 || row->type > CFG_STRING) return 0;

    int stored = 0;
    switch (row->type) {
        case CFG_BOOL: stored = cfgSetBool(row->name, *static_cast<const unsigned char*>(value) != 0); break;
        case CFG_FLOAT: {
            float v;
            // Copying the bytes avoids any demand on the alignment of the caller's buffer.
            std::memcpy(&v, value, sizeof v);
            stored = cfgSetFloat(row->name, v);
            break;
        }
        case CFG_DOUBLE: {
            double v;
            std::memcpy(&v, value, sizeof v);
            stored = cfgSetDouble(row->name, v);
            break;
        }
        case CFG_STRING: stored = cfgSetString(row->name, static_cast<const char*>(value)); break;
        default: {
            int32_t v;
            std::memcpy(&v, value, sizeof v);
            stored = cfgSetLong(row->name, v);
            break;
        }
    }
    // A refused store ends the call before the variable, the flag or the apply hook is touched, so
    // a failed set has no side effects here.
    if (!stored) return 0;

    if (assign && row->variable) {
        if (row->now == 0) {
            // The running game keeps the value in use until the next start.
            gRestartFlag = true;
            return 1;
        }
        // Must come before applySetting, so that code run by the hook finds the new value in the
        // variable.
        copyValue(*row, row->variable, value);
    }
    // Runs even without assign. If no apply hook is installed, an assigned change raises the
    // restart flag instead.
    if (row->now == 1 && shellService().applySetting) shellService().applySetting(index);
    else if (assign) gRestartFlag = true;
    return 1;
}

int cfgGetByIndex(int index, void* buffer, bool fromStore) {
    const CFGSETTING* row = cfgSettingRecord(index);
    if (!row || !buffer) return 0;
    if (fromStore) {
        // The store fills the member that matches the row's type.
        union {
            bool b;
            int32_t i;
            float f;
            double d;
            const char* text;
        } v;
        if (findField(row->name, row->type, &v)) {
            // For a string the union holds a pointer, so the pointer itself is passed on; for
            // other types the value lies in the union and its address is passed.
            copyValue(*row, buffer, row->type == CFG_STRING ? static_cast<const void*>(v.text) : &v);
            return 1;
        }
    }
    // Reached when the store was not asked or lacks the key. A row such as 53 (app.fontsize) has
    // no variable, so the call fails and the buffer stays as it was.
    if (!row->variable) return 0;
    copyValue(*row, buffer, row->variable);
    return 1;
}

// Writes only the variable: nothing is stored, applied or flagged, and rows that need a restart
// are changed as well. Int rows drop the fraction, so 2.9 becomes 2, and the number must fit an
// int. A null text empties the string.
void cfgSetVariable(int index, double number, const char* text) {
    const CFGSETTING* row = cfgSettingRecord(index);
    if (!row || !row->variable) return;
    switch (row->type) {
        case CFG_BOOL: *static_cast<bool*>(row->variable) = number != 0; break;
        case CFG_FLOAT: *static_cast<float*>(row->variable) = float(number); break;
        case CFG_DOUBLE: *static_cast<double*>(row->variable) = number; break;
        case CFG_STRING: boundedCopy(static_cast<char*>(row->variable), text ? text : "", row->max); break;
        default: *static_cast<int*>(row->variable) = int(number); break;
    }
}

bool cfgTakeChangedFlag() {
    bool flag = gRestartFlag;
    gRestartFlag = false;
    return flag;
}

// ---- by key ----


int cfgSetBool(const char* key, bool v) { return setField(key, CFG_BOOL, &v); }
int cfgSetInt(const char* key, int v) {
    int32_t n = v;
    return setField(key, CFG_INT, &n);
}
int cfgSetLong(const char* key, int v) { return cfgSetInt(key, v); }
int cfgSetFloat(const char* key, float v) { return setField(key, CFG_FLOAT, &v); }
int cfgSetDouble(const char* key, double v) { return setField(key, CFG_DOUBLE, &v); }
int cfgSetString(const char* key, const char* v) {
    // Null becomes empty text, so the key is still set. The address of this pointer is what the
    // store expects for strings.
    const char* text = v ? v : "";
    return setField(key, CFG_STRING, &text);
}

int cfgGetBool(const char* key, bool* out) { return getField(key, CFG_BOOL, out); }
int cfgGetInt(const char* key, int* out) {
    int32_t v = 0;
    if (!getField(key, CFG_INT, &v)) return 0;
    if (out) *out = v;
    return 1;
}
int cfgGetIntOut(const char* key, int* out) { return cfgGetInt(key, out); }
int cfgGetFloat(const char* key, float* out) { return getField(key, CFG_FLOAT, out); }
int cfgGetDouble(const char* key, double* out) { return getField(key, CFG_DOUBLE, out); }
// Hands out the pointer the store supplied, not a copy of the characters, so the caller does not
// own the text.
int cfgGetString(const char* key, const char** out) { return getField(key, CFG_STRING, out); }

// The getter leaves v alone when nothing is found, so starting from def is enough and the result
// needs no test. The other default getters work the same way.
bool cfgGetBoolDefault(const char* key, bool def) {
    bool v = def;
    cfgGetBool(key, &v);
    return v;
}
int cfgGetIntDefault(const char* key, int def) {
    int v = def;
    cfgGetInt(key, &v);
    return v;
}
int cfgGetLongDefault(const char* key, int def) { return cfgGetIntDefault(key, def); }
float cfgGetFloatDefault(const char* key, float def) {
    float v = def;
    cfgGetFloat(key, &v);
    return v;
}
double cfgGetDoubleDefault(const char* key, double def) {
    double v = def;
    cfgGetDouble(key, &v);
    return v;
}
// May return def itself, so that text must live as long as the caller uses the result.
const char* cfgGetStringDefault(const char* key, const char* def) {
    const char* v = def;
    cfgGetString(key, &v);
    return v;
}

// ---- chat preferences ----

bool cfgChatPreference(int kind, CFGCHATPREF* out) {
    int value;
    switch (kind) {
        case 1: value = cfgGetIntDefault("app.visplayerlimit", 2); break;
        case 2:
        case 3: value = cfgGetIntDefault("app.language", 0); break;
        case 4: value = cfgGetBoolDefault("app.isrecruiting", false) ? 1 : 0; break;
        case 5: value = cfgGetBoolDefault("app.autoleader", true) ? 1 : 0; break;
        default: return false;
    }
    if (out) *out = CFGCHATPREF{kind, value};
    return true;
}

void cfgSendChatPreference(int kind) { cfgSendChatPreferenceList(&kind, 1); }

void cfgSendChatPreferences() {
    // The five kinds exactly fill the array in cfgSendChatPreferenceList; a sixth would be dropped
    // there.
    static const int kinds[] = {1, 2, 3, 4, 5};
    cfgSendChatPreferenceList(kinds, 5);
}
