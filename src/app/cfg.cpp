// The settings store: loading and saving "rorere.xml", storing and finding values by key, and
// applying settings; reached by every module's accessors (app/core/cfg.h) through the shell
// service, installed when the store is loaded.
#include "app/cfgstore.h"

#include <GL/gl.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/core/loc.h"
#include "app/core/options.h"
#include "app/core/sys.h"
#include "app/startup.h"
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
bool gLanguageApplied = false;
// The key cfgStoreAll is storing: held as another kind (a damaged file), it would refuse the
// value for ever, so it is replaced; any other key held as another kind refuses a value.
const char* gReplacingKey = nullptr;
std::string gSubfolder;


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
const kaui::FileOps kStoreFileOps = {
    .openRead = shiftedOpenRead,
    .openWrite = shiftedOpenWrite,
    .read = shiftedRead,
    .write = shiftedWrite,
    .close = shiftedClose,
    .size = shiftedSize,
    .seek = shiftedSeek,
};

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
    startupInstallShellService();
    kaui::FileAccessor files(&kStoreFileOps);
    if (havePrefsFolder()) kaui::ReadMessageXML(files, *gStore, storeName(kStoreFile).c_str());
    else gStore->MakeEmpty();

    if (!cfgGetBoolDefault(kAuthoritativeKey, false)) {
        // Not complete yet: take every setting from the legacy file once.
        std::string legacy = storePath(kLegacyFile);
        if (!engConfigLoad(havePrefsFolder() ? legacy.c_str() : nullptr)) return 0;
        // A load never writes: the start-up saves the store right after loading it, and until a
        // save the legacy file is simply read again.
        cfgStoreAll();
        return 1;
    }
    engSetStartValues();
    setStoreDefaults();
    cfgLoadAll();
    return 1;
}

int cfgStoreSave() {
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
        const CFGSETTING& row = *cfgSettingRecord(i);
        if (!row.variable) continue;
        gReplacingKey = row.name;
        cfgSetByIndex(i, row.variable, false);
    }
    gReplacingKey = kAuthoritativeKey;
    cfgSetBool(kAuthoritativeKey, true);
    gReplacingKey = nullptr;
}

void cfgLoadAll() {
    for (int i = 0; i < CFG_SETTING_COUNT; ++i) {
        const CFGSETTING& row = *cfgSettingRecord(i);
        if (row.variable) cfgGetByIndex(i, row.variable, true);
        cfgApplySetting(i);
    }
}

// ---- by index ----

void cfgApplySetting(int index) {
    switch (index) {
        case ROW_TEXTUREREDUCTION: ldpixSetTextureReduction(engConfig.textureReduction ? 1 : 0); break;
        case ROW_RESOLUTION: cfgParseResolution(engConfig.resolution); break;
        case ROW_ENABLEVSYNC: sysSetSwapInterval(); break;
        case ROW_SHADOWSIZESELECT:
            if (engConfig.shadowSizeSelect != 0 && engConfig.shadowSizeSelect != 6) {
                engConfig.shadowSizeSelect = 6;
                cfgSetLong(cfgSettingName(index), 6);
            }
            break;
        case ROW_MUSICMULTIPLIER:
        case ROW_PLAYMUSIC: uiRunScript("game.onmusicchange()"); break;
        case ROW_LANGUAGE: {
            locSetLanguage(engConfig.language);
            if (gLanguageApplied) uiLoadLocalization(nullptr);
            gLanguageApplied = true;
            uiDotCmdLocalize();
            uiSetFont(cfgGetIntDefault("app.fontsize", 11), nullptr);
            uiRunScript("game.onlanguagechange()");
            static const int kinds[] = {2, 3};
            cfgSendChatPreferenceList(kinds, 2);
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
            if (gStore && gStore->GetInfo(cfgSettingName(index), nullptr, nullptr) != kaui::kMsgOK)
                cfgSetLong(cfgSettingName(index), 65535);
            break;
        case ROW_AWSHIGH:
            if (gStore && gStore->GetInfo(cfgSettingName(index), nullptr, nullptr) != kaui::kMsgOK)
                cfgSetLong(cfgSettingName(index), 255);
            break;
        default: break;
    }
}

// ---- by key: the store's side of the accessors ----

namespace {

// Stores the value as its row's field kind, the way the message's typed setters store it; a key
// held as another kind refuses it (but for the key cfgStoreAll replaces). One look-up of the key.
int32_t storeAs(const char* key, int type, const void* value) {
    int32_t r;
    switch (type) {
        case CFG_BOOL: {
            const unsigned char b = *static_cast<const bool*>(value) ? 1 : 0;
            r = gStore->SetData(key, kaui::kBoolType, &b, 1);
            break;
        }
        case CFG_FLOAT: r = gStore->SetData(key, kaui::kFloatType, value, 4); break;
        case CFG_DOUBLE: r = gStore->SetData(key, kaui::kDoubleType, value, 8); break;
        case CFG_STRING: {
            const char* text = *static_cast<const char* const*>(value);
            if (!text) text = "";
            r = gStore->SetData(key, kaui::kStringType, text, int32_t(std::strlen(text) + 1));
            break;
        }
        default: r = gStore->SetData(key, kaui::kLongType, value, 4); break;
    }
    return r;
}

}  // namespace

int cfgStoreSet(const char* key, int type, const void* value) {
    if (!gStore || !key) return 0;
    int32_t r = storeAs(key, type, value);
    if (r == kaui::kMsgBadType && gReplacingKey && std::strcmp(key, gReplacingKey) == 0) {
        gStore->RemoveName(key);
        r = storeAs(key, type, value);
    }
    return r == kaui::kMsgOK ? 1 : 0;
}

int cfgStoreFind(const char* key, int type, void* out) {
    if (!gStore || !key) return 0;
    int32_t r;
    switch (type) {
        case CFG_BOOL: r = gStore->FindBool(key, static_cast<bool*>(out), 0); break;
        case CFG_FLOAT: r = gStore->FindFloat(key, static_cast<float*>(out), 0); break;
        case CFG_DOUBLE: r = gStore->FindDouble(key, static_cast<double*>(out), 0); break;
        case CFG_STRING: r = gStore->FindString(key, static_cast<const char**>(out), 0); break;
        default: r = gStore->FindLong(key, static_cast<int32_t*>(out), 0); break;
    }
    return r == kaui::kMsgOK ? 1 : 0;
}

