// The interface's string tables, its file tables (data folder and preferences folder) and the
// cache of interface textures.
//
// The string tables are read from the entity declarations of "ui.dtd" (the current language's
// over the English one). Definitions and layouts are read through our own per-parse input, so
// libxml2's process-wide input callbacks, which belong to the file interface, stay as they are.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/file.h"
#include "app/core/filereadall.h"
#include "app/core/loc.h"
#include "kaui/src/FileAccess.h"
#include "kaui/src/GraphicsContext.h"
#include "kaui/src/Layout.h"
#include "ogl/atlas.h"
#include "ogl/dds.h"
#include "ogl/ldpix.h"
#include "ogl/pi.h"
#include "ui/ui.h"
#include "ui/uiprivate.h"

namespace {

// Indexed by the language number of the settings, so the order is fixed: 0 is English, the
// fallback for a number out of range, and 5 is Chinese, which uiSetFont also tests for. A new
// language goes at the end and needs a folder of the same name under "languages/".
const char* const kLanguageFolders[] = {"english", "italian", "french", "german",
                                        "spanish", "chinese", "piglatin"};

// Language numbers: the one the string tables were loaded for, the one the assembled document type
// was written for, and the one picked by name. In each, -1 means none; since currentLanguage() is
// never negative, -1 in the first two makes the next comparison fail and forces the work to be
// done.
int gTablesLanguage = -1;
int gDtdLanguage = -1;
int gForcedLanguage = -1;

// Resolved path to texture handle. An entry with a handle of 0 or more holds one reference on that
// texture; -1 records a failed load, so that a missing file is not searched for again on each
// request.
std::map<std::string, int> gTextures;

// The extension of a name: from its last '.' on, or empty.
std::string extensionOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    const size_t slash = name.find_last_of("/\\");
    // A dot before the last slash belongs to a folder: "ui.v2/logo" has no extension, while
    // "ui.v2/logo.dds" gives ".dds".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    return name.substr(dot);
}

// ---- reading through the data-file layer ------------------------------------------------------

int readData(void* context, char* buffer, int length) {
    // The context carries the handle plus one, so that handle 0 does not become a null pointer.
    // Callers must add the one that is taken off here.
    const int handle = int(reinterpret_cast<intptr_t>(context)) - 1;
    // For an archive handle the end is asked for before reading and reported as 0, the usual end
    // of data; any negative result of the read becomes -1.
    if (fileIsArchiveHandle(handle) == 1 && fileEof(handle) == 1) return 0;
    const int n = fileRead(handle, buffer, length);
    return n < 0 ? -1 : n;
}

// Largest string table read.
constexpr int kMaxStringTableBytes = 4 << 20;

// Reads a definition file of the data folder into the string tables, in one read.
void loadDefinitions(const std::string& path) {
    std::string bytes;
    const int got = fileReadAll(path.c_str(), kMaxStringTableBytes, &bytes);
    // A missing or empty file is passed over without a message, leaving the tables as they are; a
    // language without its own file thus keeps the English texts loaded before it.
    if (got <= 0) return;
    if (!uiReadStringTable(bytes.data(), got)) std::printf("ui: %s does not parse\n", path.c_str());
}

// Copies a data file's content from its first '<' on into an open preferences file.
void appendFromFirstMarkup(int out, const std::string& path) {
    const int in = fileOpen(path.c_str());
    if (in < 0) return;
    char buffer[4096];
    bool started = false;
    for (;;) {
        const int n = readData(reinterpret_cast<void*>(intptr_t(in) + 1), buffer, int(sizeof buffer));
        if (n <= 0) break;
        int from = 0;
        if (!started) {
            const char* lt = static_cast<const char*>(std::memchr(buffer, '<', size_t(n)));
            // Blocks before the first '<' are dropped whole. In the block that has it, only the
            // bytes ahead of it go: after a three-byte mark, from is 3 and n - 3 bytes are
            // written. Later blocks are copied complete.
            if (!lt) continue;
            from = int(lt - buffer);
            started = true;
        }
        fileWrite(out, buffer + from, n - from);
    }
    fileClose(in);
}

int currentLanguage() {
    // A language picked by name goes before the one of the settings. The range check makes the
    // result usable as an index into kLanguageFolders.
    const int language = gForcedLanguage >= 0 ? gForcedLanguage : engConfig.language;
    return language >= 0 && language < int(sizeof kLanguageFolders / sizeof kLanguageFolders[0]) ? language : 0;
}

// ---- the data-folder table --------------------------------------------------------------------

kaui::FileHandle dataOpenRead(const char* name) {
    if (!name) return -1;
    // A document type is not opened where its name points: it is assembled for the current
    // language, and the handle returned is that of the copy in the preferences folder. It is read
    // and closed through this same table.
    if (extensionOf(name) == ".dtd") return uiBuildLocalDTD(name);
    const std::string path = uiResolvePath(name);
    const int handle = fileOpen(path.c_str());
    if (handle < 0) return -1;
    const std::string ext = extensionOf(name);
    if (ext == ".xml" || ext == ".uixml") {
        // Anything before the markup (a byte-order mark) is skipped.
        char c = 0;
        int read = 0;
        while (fileRead(handle, &c, 1) == 1) {
            read++;
            if (c == '<') {
                // The search has consumed the '<', so it steps back one byte and the parser's
                // first read starts with it.
                fileSeek(handle, -1, SEEK_CUR);
                break;
            }
        }
    }
    return handle;
}

kaui::FileHandle dataOpenWrite(const char* name) { return name ? fileCreate(name) : -1; }
int32_t dataRead(kaui::FileHandle h, void* buffer, int32_t count) {
    return readData(reinterpret_cast<void*>(h + 1), static_cast<char*>(buffer), count);
}
int32_t dataWrite(kaui::FileHandle h, const void* data, int32_t count) { return fileWrite(int(h), data, count); }
int32_t dataClose(kaui::FileHandle h) {
    fileClose(int(h));
    return 0;
}
int32_t dataSize(const char* name) { return name ? fileSize(uiResolvePath(name).c_str()) : -1; }
// The offset counts from the current position, not from the start of the file; the preferences
// table does the same.
int32_t dataSeek(kaui::FileHandle h, int32_t offset) { return fileSeek(int(h), offset, SEEK_CUR); }

// ---- the preferences-folder table --------------------------------------------------------------

kaui::FileHandle prefsOpenRead(const char* path) { return path ? fileOpenPrefs(uiResolvePath(path).c_str()) : -1; }
kaui::FileHandle prefsOpenWrite(const char* path) { return path ? fileCreatePrefs(path) : -1; }
int32_t prefsRead(kaui::FileHandle h, void* buffer, int32_t count) { return fileRead(int(h), buffer, count); }
int32_t prefsWrite(kaui::FileHandle h, const void* data, int32_t count) { return fileWrite(int(h), data, count); }
int32_t prefsClose(kaui::FileHandle h) { return fileClose(int(h)); }
int32_t prefsSize(const char* path) { return path ? filePrefsSize(uiResolvePath(path).c_str()) : -1; }
int32_t prefsSeek(kaui::FileHandle h, int32_t offset) { return fileSeek(int(h), offset, SEEK_CUR); }

}  // namespace

// uiInit installs this table for the whole toolkit and for the graphics context's fonts, and
// uiLoadScreen reads layouts through it, so the names they pass go through uiResolvePath when
// opened for reading.
const kaui::FileOps uiDataFileOps = {
    .openRead = dataOpenRead,
    .openWrite = dataOpenWrite,
    .read = dataRead,
    .write = dataWrite,
    .close = dataClose,
    .size = dataSize,
    .seek = dataSeek,
};
const kaui::FileOps uiPrefsFileOps = {
    .openRead = prefsOpenRead,
    .openWrite = prefsOpenWrite,
    .read = prefsRead,
    .write = prefsWrite,
    .close = prefsClose,
    .size = prefsSize,
    .seek = prefsSeek,
};

// ---- localisation ---------------------------------------------------------------------------------

const char* uiLanguageFolder(int language) {
    return language >= 0 && language < int(sizeof kLanguageFolders / sizeof kLanguageFolders[0])
               ? kLanguageFolders[language]
               : kLanguageFolders[0];
}

void uiLoadLocalizationTables(bool force) {
    const int language = currentLanguage();
    // Without force, a call for the language already loaded costs nothing. The language is noted
    // before the files are read, so a failed read is not tried again until the language changes or
    // the caller forces it.
    if (!force && gTablesLanguage == language) return;
    gTablesLanguage = language;
    // Cleared first, because loading only adds or replaces entries: a text found only in the
    // former language would otherwise stay.
    uiClearStringTables();
    // The layouts' kept document type holds the texts of the language before.
    kaui::ForgetLayoutDefinitions();
    // The English file first: the current language's texts replace its entries.
    loadDefinitions("languages/english/ui.dtd");
    // English is number 0 and has just been read, so it is not read twice.
    if (language != 0) loadDefinitions(std::string("languages/") + uiLanguageFolder(language) + "/ui.dtd");
}

// A language name picks that language's folder; null keeps the language of the settings.
void uiLoadLocalization(const char* language) {
    // Dropping the earlier choice first means that an unknown name, like null, falls back to the
    // language of the settings.
    gForcedLanguage = -1;
    if (language)
        for (int i = 0; i < int(sizeof kLanguageFolders / sizeof kLanguageFolders[0]); i++)
            if (!std::strcmp(language, kLanguageFolders[i])) gForcedLanguage = i;
    // A given name reloads the tables even if the language is the same; null reloads them only if
    // it differs from the one loaded.
    uiLoadLocalizationTables(language != nullptr);
}

const wchar_t* uiUtf8ToWide(const char* text) { return kaui::UTF8ToWide(text ? text : ""); }
const wchar_t* uiTextToWide(const char* text) { return uiUtf8ToWide(text); }
const char* uiWideToUtf8(const wchar_t* text) { return kaui::WideToUTF8(text ? text : L""); }

// ---- files ------------------------------------------------------------------------------------------

std::string uiResolvePath(const char* name) {
    if (!name) return std::string();
    const std::string n(name);
    if (n.compare(0, 6, "loc://") == 0) {
        const std::string rest = n.substr(6);
        const int language = currentLanguage();
        const std::string local = std::string("languages/") + uiLanguageFolder(language) + "/" + rest;
        // English has nothing to fall back on, so its path is returned without a check and opening
        // it may still fail.
        if (language != 0 && !fileExists(local.c_str())) return "languages/english/" + rest;
        return local;
    }
    const std::string ext = extensionOf(n);
    if (ext == ".uixml") return "ui/xml/" + n;
    if (ext == ".ttf") return "fonts/" + n;
    return n;
}

int uiBuildLocalDTD(const char* name) {
    std::string rest = name ? name : "";
    if (rest.compare(0, 6, "loc://") == 0) rest.erase(0, 6);
    // The assembled file lives in the preferences folder under a plain file name: a name from
    // a layout never reaches another folder.
    const size_t slash = rest.find_last_of("/\\");
    if (slash != std::string::npos) rest.erase(0, slash + 1);
    if (rest.empty() || rest == "." || rest == "..") return -1;
    const int language = currentLanguage();
    // The file is written once per language and then just reopened, until the language changes or
    // uiResetLocalDTD clears the mark.
    if (gDtdLanguage != language) {
        gDtdLanguage = language;
        const int out = fileCreatePrefs(rest.c_str());
        if (out >= 0) {
            // The language's own declarations come before the English ones because in XML the
            // first declaration of an entity counts. This is the reverse of
            // uiLoadLocalizationTables, where the later file replaces the earlier one.
            appendFromFirstMarkup(out, std::string("languages/") + uiLanguageFolder(language) + "/" + rest);
            // The English texts fill what the language lacks (English itself only once).
            if (language != 0) {
                fileWrite(out, "\n", 1);
                appendFromFirstMarkup(out, "languages/english/" + rest);
            }
            // Closed before it is opened again for reading below, so that the reader gets the
            // finished file.
            fileClose(out);
        }
    }
    return fileOpenPrefs(rest.c_str());
}

void uiResetLocalDTD() {
    // Makes the next opening of a document type write the file again; the toolkit's kept
    // definitions are forgotten with it, or layouts would go on using the old texts.
    gDtdLanguage = -1;
    kaui::ForgetLayoutDefinitions();
}

// ---- textures ---------------------------------------------------------------------------------------

namespace {

int loadTextureFile(const std::string& resolved) {
    char scratch[256];
    std::snprintf(scratch, sizeof scratch, "%s", resolved.c_str());
    // The graphics layer knows the texture by its lower-case path without extension: "UI/Logo.BMP"
    // and "ui/logo.dds" both become "ui/logo" and share one texture. The extension asked for does
    // not choose the file; a ".dds" is tried before a ".bmp".
    for (char* p = scratch; *p; p++) *p = char(std::tolower(static_cast<unsigned char>(*p)));
    if (char* dot = std::strrchr(scratch, '.')) *dot = 0;
    const std::string base(scratch);
    int handle = piFindTexture(base.c_str());
    if (handle >= 0) {
        // The texture is already loaded, perhaps under another spelling, so the new cache entry
        // takes a reference of its own, to be given back by uiReleaseTexture or uiPurgeTextures.
        piAddRefTexture(handle);
        return handle;
    }
    const std::string dds = base + ".dds", bmp = base + ".bmp", alpha = base + "_alpha.bmp";
    if (fileExists(dds.c_str())) {
        handle = ddsLoadTexture2D(dds.c_str(), 255, 4);
        if (handle >= 0) piSetTextureName(handle, base.c_str());
        return handle;
    }
    if (fileExists(bmp.c_str())) {
        // Transparency may come from a second picture beside the first: "ui/logo.bmp" is paired
        // with "ui/logo_alpha.bmp".
        const bool hasAlpha = fileExists(alpha.c_str()) != 0;
        handle = ldpixLoadTexture(bmp.c_str(), hasAlpha ? 0x08ff00ffu : 0xffff00ffu, 0);
        if (handle < 0) return -1;
        piSetTextureName(handle, base.c_str());
        if (hasAlpha) {
            if (!ldpixLoadAlphaBMP(alpha.c_str(), handle, 0)) {
                // A picture whose alpha file exists but does not load counts as failed as a whole,
                // so the texture just made is released rather than leaked.
                piReleaseTexture(handle);
                return -1;
            }
            if (TEXTURE* t = piGetTexture(handle)) t->alphaKind = 2;
            // Uploaded again because the alpha values were added after the texture was created.
            piUploadTexture(handle, 0);
        }
        return handle;
    }
    return -1;
}

}  // namespace

int uiGetTexture(const char* path) {
    if (!path) return -1;
    const std::string resolved = uiResolvePath(path);
    auto it = gTextures.find(resolved);
    if (it != gTextures.end()) return it->second;
    const int handle = loadTextureFile(resolved);
    // Failures are stored too. A file that appears later is found only after uiReleaseTexture or
    // uiPurgeTextures has removed the entry.
    gTextures[resolved] = handle;
    return handle;
}

void uiReleaseTexture(const char* path) {
    if (!path) return;
    auto it = gTextures.find(uiResolvePath(path));
    if (it == gTextures.end()) return;
    // Gives back the entry's one reference; a stored failure has none and is just forgotten.
    if (it->second >= 0) piReleaseTexture(it->second);
    gTextures.erase(it);
}

void uiPurgeTextures() {
    // Drops the textures that only this cache still holds, along with the stored failures. The
    // loop has no step of its own, as erase already returns the next entry.
    for (auto it = gTextures.begin(); it != gTextures.end();) {
        const int handle = it->second;
        if (handle >= 0) {
            piReleaseTexture(handle);
            // Still valid after the cache's reference is gone means someone else uses the texture:
            // the reference is taken back and the entry stays.
            if (piIsTextureValid(handle, 0)) {
                piAddRefTexture(handle);
                ++it;
                continue;
            }
        }
        it = gTextures.erase(it);
    }
}

void uiPollTextures() {}

kaui::GraphicsContext::TextureInfo uiAtlasTexture(const char* path, bool) {
    piTextureInfo entry;
    // A picture found in no atlas is loaded from its own file and used whole.
    if (!piTextureAtlasSet::Instance().Lookup(path, &entry)) piTextureInfoWhole(uiGetTexture(path), &entry);
    float v1 = entry.v1, v2 = entry.v2;
    if (TEXTURE* t = entry.texture >= 0 ? piGetTexture(entry.texture) : nullptr)
        if (t->kind == PI_TEXKIND_DDS) std::swap(v1, v2);
    kaui::Quad uv;
    uv.Set(0, entry.u1, v1);
    uv.Set(1, entry.u2, v1);
    uv.Set(2, entry.u2, v2);
    uv.Set(3, entry.u1, v2);
    return kaui::GraphicsContext::TextureInfo(entry.texture, uv);
}

kaui::GraphicsContext::TextureInfo uiCreateUITexture(int width, int height, int bits) {
    const int handle = piCreateRawTexture(-1, 0, width, height, bits, 1, 4);
    TEXTURE* t = handle >= 0 ? piGetTexture(handle) : nullptr;
    if (!t) return kaui::GraphicsContext::TextureInfo();
    piUploadTexture(handle, 0);
    // The quad ends at the texture's own scale values instead of 1, and the toolkit must draw with
    // these coordinates.
    const float u = t->uScale[0], v = t->vScale[0];
    return kaui::GraphicsContext::TextureInfo(handle, kaui::CornerQuad(0, 0, u, v));
}

void uiFreeUITexture(int id) {
    // The check lets an id that is no longer valid pass without effect.
    if (piIsTextureValid(id, 0)) piFreeTextureLevel(id, 0);
}
