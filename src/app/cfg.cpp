// The settings store: the settings table, loading and saving "rorere.xml", the by-index and
// by-key accessors, applying settings and the chat preferences.
#include "app/cfg.h"

#include <GL/gl.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/loc.h"
#include "app/options.h"
#include "app/sys.h"
#include "kaui/src/Message.h"
#include "kaui/src/MessageArchive.h"
#include "ogl/pi.h"
#include "rn/rn.h"
#include "ui/ui.h"
#include "veh/veh.h"

namespace {

const char kStoreFile[] = "rorere.xml";
const char kStoreTempFile[] = "rorere.xml.tmp";
const char kLegacyFile[] = "rorere.cfg";
const char kAuthoritativeKey[] = "config.authoritative";

kaui::Message* gStore = nullptr;
bool gRestartFlag = false;
bool gLanguageApplied = false;
std::string gSubfolder;
CFGCHATSENDER gChatSender = nullptr;

ENGCONFIG& E = engConfig;

// One row: key, variable, type, now, min, max.
#define ROW(key, var, type, now, min, max) {key, 0, var, type, now, min, max}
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

// Row indexes that applying a setting looks at.
enum {
    ROW_TEXTUREREDUCTION = 3,
    ROW_RESOLUTION = 8,
    ROW_ENABLEVSYNC = 10,
    ROW_SHADOWSIZESELECT = 15,
    ROW_MUSICMULTIPLIER = 17,
    ROW_LANGUAGE = 32,
    ROW_VISPLAYERLIMIT = 37,
    ROW_FONTSIZE = 53,
    ROW_TOOLTIPS = 55,
    ROW_ICONMODE = 57,
    ROW_PLAYMUSIC = 58,
    ROW_ISRECRUITING = 59,
    ROW_AUTOLEADER = 60,
    ROW_AWSLOW = 61,
    ROW_AWSHIGH = 62,
};

// The bound variables' values when the store is authoritative, row by row (number or text).
struct StoreDefault {
    double number;
    const char* text;
};
const StoreDefault kStoreDefaults[] = {
    {GL_SMOOTH, nullptr}, {1, nullptr}, {1, nullptr}, {0, nullptr}, {0, ""}, {1, nullptr},
    {0, nullptr}, {0, nullptr} /* app.video: the command-line option keeps its value */,
    {0, "800x600x32"}, {1, nullptr}, {0, nullptr}, {1.0, nullptr}, {1.0, nullptr}, {1.0, nullptr},
    {0, nullptr}, {6, nullptr}, {1.0, nullptr}, {1.0, nullptr}, {1, nullptr}, {0, nullptr},
    {16, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr},
    {1, nullptr}, {0xff0000, nullptr}, {0x0000ff, nullptr}, {0xffffff, nullptr},
    {0xffff00, nullptr}, {0xff00ff, nullptr}, {0, nullptr}, {0, nullptr}, {1, nullptr},
    {0.5, nullptr}, {1.0, nullptr}, {2, nullptr}, {0, nullptr}, {0, nullptr}, {1, nullptr},
    {0, nullptr}, {0, nullptr}, {1, nullptr}, {1, nullptr}, {0, nullptr}, {1, nullptr},
    {0, nullptr}, {0, nullptr}, {3, nullptr}, {1, nullptr}, {0, nullptr}, {0, nullptr},
    {11, nullptr}, {1, nullptr}, {1, nullptr}, {0, nullptr}, {0, nullptr}, {0, nullptr},
    {0, nullptr}, {1, nullptr}, {65535, nullptr}, {255, nullptr}, {0.5, nullptr}, {0, nullptr},
};
static_assert(sizeof kStoreDefaults / sizeof kStoreDefaults[0] == CFG_SETTING_COUNT,
              "one default per row");
const int kVideoRow = 7;

void setStoreDefaults() {
    for (int i = 0; i < CFG_SETTING_COUNT; ++i)
        if (i != kVideoRow) cfgSetVariable(i, kStoreDefaults[i].number, kStoreDefaults[i].text);
}

std::string storeName(const char* file) { return gSubfolder + file; }
std::string storePath(const char* file) { return std::string(sysPrefsFolder()) + gSubfolder + file; }
// Without a preferences folder the names would land in the working folder: nothing is read or
// written then.
bool havePrefsFolder() { return sysPrefsFolder()[0] != 0; }

// The field kind a row is stored as.
uint32_t fieldKind(int type) {
    switch (type) {
        case CFG_BOOL: return kaui::kBoolType;
        case CFG_FLOAT: return kaui::kFloatType;
        case CFG_DOUBLE: return kaui::kDoubleType;
        case CFG_STRING: return kaui::kStringType;
        default: return kaui::kLongType;
    }
}

// Whether the store may hold the key as that kind (absent, or already of that kind).
bool kindAccepted(const char* key, uint32_t kind) {
    uint32_t type = 0;
    int32_t count = 0;
    return gStore->GetInfo(key, &type, &count) != kaui::kMsgOK || type == kind;
}

// Copies text into a variable of `max` characters and a NUL; overlapping buffers are allowed.
// A row's `max` is the capacity of its buffer: at most max bytes are written, the NUL included.
void boundedCopy(char* dst, const char* src, int max) {
    if (max <= 0) return;
    size_t n = strnlen(src, size_t(max));
    if (n > size_t(max) - 1) n = size_t(max) - 1;
    if (dst != src) std::memmove(dst, src, n);
    dst[n] = 0;
}

// The store is read and written through the preferences table, whose handles are descriptors: a
// valid one may be 0 (standard input closed), which the archive would take for a failed open. This
// table hands them out one higher, so that only a failed open (-1) reads as handle 0.
kaui::FileHandle shiftedOpenRead(const char* path) { return uiPrefsFileOps.openRead(path) + 1; }
kaui::FileHandle shiftedOpenWrite(const char* path) { return uiPrefsFileOps.openWrite(path) + 1; }
int32_t shiftedRead(kaui::FileHandle h, void* buffer, int32_t count) {
    return uiPrefsFileOps.read(h - 1, buffer, count);
}
int32_t shiftedWrite(kaui::FileHandle h, const void* data, int32_t count) {
    return uiPrefsFileOps.write(h - 1, data, count);
}
int32_t shiftedClose(kaui::FileHandle h) { return uiPrefsFileOps.close(h - 1); }
int32_t shiftedSeek(kaui::FileHandle h, int32_t offset) { return uiPrefsFileOps.seek(h - 1, offset); }
int32_t shiftedSize(const char* path) { return uiPrefsFileOps.size(path); }
const kaui::FileOps kStoreFileOps = {shiftedOpenRead, shiftedOpenWrite, shiftedRead, shiftedWrite,
                                     shiftedClose,    shiftedSize,      shiftedSeek};

// Writes a row's value (bool 1 byte, double 8, string bounded, others 32 bits) from `src` into
// `dst`, both of the row's type.
void copyValue(const CFGSETTING& row, void* dst, const void* src) {
    switch (row.type) {
        case CFG_BOOL: {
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

void sendPreferences(const int* kinds, int count) {
    if (!gChatSender) return;
    CFGCHATPREF prefs[5];
    int n = 0;
    for (int i = 0; i < count && n < 5; ++i)
        if (cfgChatPreference(kinds[i], &prefs[n])) ++n;
    if (n > 0) gChatSender(prefs, n);
}

}  // namespace

// ---- lifecycle ----

void cfgSetPrefsSubfolder(const char* subfolder) {
    gSubfolder = subfolder ? subfolder : "";
    if (!gSubfolder.empty() && gSubfolder.back() != '/') gSubfolder += '/';
}

const char* cfgPrefsSubfolder() { return gSubfolder.c_str(); }

kaui::Message* cfgGetStore() { return gStore; }

int cfgLoad() {
    if (!gStore) gStore = new kaui::Message;
    kaui::FileAccessor files(&kStoreFileOps);
    if (havePrefsFolder()) kaui::ReadMessageXML(files, *gStore, storeName(kStoreFile).c_str());
    else gStore->MakeEmpty();

    if (!cfgGetBoolDefault(kAuthoritativeKey, false)) {
        // Not complete yet: take every setting from the legacy file once.
        std::string legacy = storePath(kLegacyFile);
        if (!engConfigLoad(havePrefsFolder() ? legacy.c_str() : nullptr)) return 0;
        cfgStoreAll();
        // Keep the migration at once, so a crash before the next save does not repeat it.
        cfgSave();
        return 1;
    }
    engSetStartValues();
    setStoreDefaults();
    cfgLoadAll();
    return 1;
}

int cfgSave() {
    if (!gStore) return 0;
    if (!havePrefsFolder()) {
        std::printf("[cfgSave] no preferences folder; the settings are not saved\n");
        return 0;
    }
    kaui::FileAccessor files(&kStoreFileOps);
    std::string tempName = storeName(kStoreTempFile);
    std::string tempPath = storePath(kStoreTempFile);
    if (!kaui::WriteMessageXML(files, *gStore, tempName.c_str())) {
        std::remove(tempPath.c_str());
        return 0;
    }
    // The new file must read back before it replaces the old one.
    kaui::Message check;
    if (!kaui::ReadMessageXML(files, check, tempName.c_str())) {
        std::printf("[cfgSave] %s does not read back; the old settings file is kept\n",
                    tempPath.c_str());
        std::remove(tempPath.c_str());
        return 0;
    }
    int fd = ::open(tempPath.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    if (std::rename(tempPath.c_str(), storePath(kStoreFile).c_str()) != 0) {
        std::printf("[cfgSave] cannot replace %s\n", storePath(kStoreFile).c_str());
        std::remove(tempPath.c_str());
        return 0;
    }
    return 1;
}

void cfgStoreAll() {
    if (!gStore) return;
    for (int i = 0; i < CFG_SETTING_COUNT; ++i) {
        const CFGSETTING& row = kSettings[i];
        if (!row.variable) continue;
        // A key held as another kind (a damaged file) would refuse the value for ever.
        if (!kindAccepted(row.name, fieldKind(row.type))) gStore->RemoveName(row.name);
        cfgSetByIndex(i, row.variable, false);
    }
    if (!kindAccepted(kAuthoritativeKey, kaui::kBoolType)) gStore->RemoveName(kAuthoritativeKey);
    cfgSetBool(kAuthoritativeKey, true);
}

void cfgLoadAll() {
    for (int i = 0; i < CFG_SETTING_COUNT; ++i) {
        if (kSettings[i].variable) cfgGetByIndex(i, kSettings[i].variable, true);
        cfgApplySetting(i);
    }
}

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

int cfgFindSettingIndex(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < CFG_SETTING_COUNT; ++i)
        if (strcasecmp(kSettings[i].name, name) == 0) return i;
    return -1;
}

int cfgSetByIndex(int index, const void* value, bool assign) {
    const CFGSETTING* row = cfgSettingRecord(index);
    if (!row || !gStore || !value || row->type < 0 || row->type > CFG_STRING) return 0;

    int stored = 0;
    switch (row->type) {
        case CFG_BOOL: stored = cfgSetBool(row->name, *static_cast<const unsigned char*>(value) != 0); break;
        case CFG_FLOAT: {
            float v;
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
    if (!stored) return 0;

    if (assign && row->variable) {
        if (row->now == 0) {
            // The running game keeps the value in use until the next start.
            gRestartFlag = true;
            return 1;
        }
        copyValue(*row, row->variable, value);
    }
    if (row->now == 1) cfgApplySetting(index);
    else if (assign) gRestartFlag = true;
    return 1;
}

int cfgGetByIndex(int index, void* buffer, bool fromStore) {
    const CFGSETTING* row = cfgSettingRecord(index);
    if (!row || !buffer) return 0;
    if (fromStore && gStore) {
        const void* data = nullptr;
        if (gStore->FindData(row->name, fieldKind(row->type), &data, nullptr, 0) == kaui::kMsgOK) {
            copyValue(*row, buffer, data);
            return 1;
        }
    }
    if (!row->variable) return 0;
    copyValue(*row, buffer, row->variable);
    return 1;
}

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

void cfgApplySetting(int index) {
    switch (index) {
        case ROW_TEXTUREREDUCTION: ldpixSetTextureReduction(E.textureReduction ? 1 : 0); break;
        case ROW_RESOLUTION: cfgParseResolution(E.resolution); break;
        case ROW_ENABLEVSYNC: sysSetSwapInterval(); break;
        case ROW_SHADOWSIZESELECT:
            if (E.shadowSizeSelect != 0 && E.shadowSizeSelect != 6) {
                E.shadowSizeSelect = 6;
                cfgSetLong(kSettings[index].name, 6);
            }
            break;
        case ROW_MUSICMULTIPLIER:
        case ROW_PLAYMUSIC: uiRunScript("game.onmusicchange()"); break;
        case ROW_LANGUAGE: {
            locSetLanguage(E.language);
            if (gLanguageApplied) uiLoadLocalization(nullptr);
            gLanguageApplied = true;
            uiDotCmdLocalize();
            uiSetFont(cfgGetIntDefault("app.fontsize", 11), nullptr);
            uiRunScript("game.onlanguagechange()");
            static const int kinds[] = {2, 3};
            sendPreferences(kinds, 2);
            if (rnOnline) uiChatLoadBadWords();
            break;
        }
        case ROW_VISPLAYERLIMIT: cfgSendChatPreference(1); break;
        case ROW_ISRECRUITING: cfgSendChatPreference(4); break;
        case ROW_AUTOLEADER: cfgSendChatPreference(5); break;
        case ROW_FONTSIZE: uiSetFont(cfgGetIntDefault("app.fontsize", 11), nullptr); break;
        case ROW_TOOLTIPS: uiSetTooltipsEnabled(cfgGetBoolDefault("app.tooltips", true)); break;
        case ROW_ICONMODE: vehtagSetMode(cfgGetIntDefault("app.iconmode", 0)); break;
        case ROW_AWSLOW:
            if (gStore && gStore->GetInfo(kSettings[index].name, nullptr, nullptr) != kaui::kMsgOK)
                cfgSetLong(kSettings[index].name, 65535);
            break;
        case ROW_AWSHIGH:
            if (gStore && gStore->GetInfo(kSettings[index].name, nullptr, nullptr) != kaui::kMsgOK)
                cfgSetLong(kSettings[index].name, 255);
            break;
        default: break;
    }
}

bool cfgTakeChangedFlag() {
    bool flag = gRestartFlag;
    gRestartFlag = false;
    return flag;
}

// ---- by key ----

namespace {

template <typename T, typename Setter>
int setField(const char* key, uint32_t kind, T value, Setter set) {
    if (!gStore || !key || !kindAccepted(key, kind)) return 0;
    return (gStore->*set)(key, value) == kaui::kMsgOK ? 1 : 0;
}

template <typename T, typename Finder>
int getField(const char* key, T* out, Finder find) {
    if (!gStore || !key) return 0;
    T v;
    if ((gStore->*find)(key, &v, 0) != kaui::kMsgOK) return 0;
    if (out) *out = v;
    return 1;
}

}  // namespace

int cfgSetBool(const char* key, bool v) { return setField(key, kaui::kBoolType, v, &kaui::Message::SetBool); }
int cfgSetInt(const char* key, int v) { return setField(key, kaui::kLongType, int32_t(v), &kaui::Message::SetLong); }
int cfgSetLong(const char* key, int v) { return cfgSetInt(key, v); }
int cfgSetFloat(const char* key, float v) { return setField(key, kaui::kFloatType, v, &kaui::Message::SetFloat); }
int cfgSetDouble(const char* key, double v) { return setField(key, kaui::kDoubleType, v, &kaui::Message::SetDouble); }
int cfgSetString(const char* key, const char* v) {
    return setField(key, kaui::kStringType, v ? v : "", &kaui::Message::SetString);
}

int cfgGetBool(const char* key, bool* out) { return getField(key, out, &kaui::Message::FindBool); }
int cfgGetInt(const char* key, int* out) {
    int32_t v = 0;
    if (!getField(key, &v, &kaui::Message::FindLong)) return 0;
    if (out) *out = v;
    return 1;
}
int cfgGetIntOut(const char* key, int* out) { return cfgGetInt(key, out); }
int cfgGetFloat(const char* key, float* out) { return getField(key, out, &kaui::Message::FindFloat); }
int cfgGetDouble(const char* key, double* out) { return getField(key, out, &kaui::Message::FindDouble); }
int cfgGetString(const char* key, const char** out) { return getField(key, out, &kaui::Message::FindString); }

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
const char* cfgGetStringDefault(const char* key, const char* def) {
    const char* v = def;
    cfgGetString(key, &v);
    return v;
}

// ---- chat preferences ----

void cfgSetChatPreferenceSender(CFGCHATSENDER sender) { gChatSender = sender; }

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

void cfgSendChatPreference(int kind) { sendPreferences(&kind, 1); }

void cfgSendChatPreferences() {
    static const int kinds[] = {1, 2, 3, 4, 5};
    sendPreferences(kinds, 5);
}
