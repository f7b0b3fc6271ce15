// The interface's string tables: entity declarations of "ui.dtd" files read into a table of
// wide texts by key, and the English names of control functions and keys.
#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/fault.h"
#include "kaui/src/FileAccess.h"
#include "ui/ui.h"
#include "ui/uiprivate.h"

namespace {

// A table that keeps its nodes over a clear: the reload that follows (a language switch)
// refills it without allocating a node, a key or a text again where the old ones have room.
template <class Map>
struct Table {
    Map map;
    std::vector<typename Map::node_type> spare;

    void clear() {
        spare.reserve(spare.size() + map.size());
        while (!map.empty()) spare.push_back(map.extract(map.begin()));
    }
    // The entry of key, made when missing (on a spare node when there is one; its old value is
    // the caller's to overwrite); *made tells which.
    typename Map::mapped_type& entry(const std::string& key, bool* made) {
        auto it = map.find(key);
        *made = it == map.end();
        if (!*made) return it->second;
        if (spare.empty()) return map.try_emplace(key).first->second;
        typename Map::node_type node = std::move(spare.back());
        spare.pop_back();
        node.key() = key;
        return map.insert(std::move(node)).position->second;
    }
};

Table<std::unordered_map<std::string, std::wstring>> gStringTable;
Table<std::unordered_map<std::string, std::string>> gEnglishTable;
auto& gStrings = gStringTable.map;
auto& gEnglishNames = gEnglishTable.map;
std::wstring gMissingWide;
std::string gMissingEnglish;
std::string gLocalizedUtf8;

// *out becomes utf8 in wide characters, in the room it already has when that is enough.
void assignWide(std::wstring* out, const char* utf8) {
    out->assign(std::strlen(utf8) + 2, L'\0');  // the converter wants room for two
    vornUTF8toUTF32(utf8, out->data(), out->size() * sizeof(wchar_t));
    out->resize(std::wcslen(out->c_str()));
}

std::wstring toWide(const char* utf8) {
    std::wstring out;
    assignWide(&out, utf8);
    return out;
}

std::string toUtf8(const wchar_t* wide) {
    size_t n = 0;
    while (wide[n]) n++;
    std::vector<char> buffer(n * 4 + 2);
    vornUTF32toUTF8(wide, buffer.data(), buffer.size());
    return std::string(buffer.data());
}

void visitEntity(void* payload, void*, const xmlChar* name) {
    const xmlEntity* entity = static_cast<const xmlEntity*>(payload);
    if (!entity || !name || entity->etype != XML_INTERNAL_GENERAL_ENTITY) return;
    const char* key = reinterpret_cast<const char*>(name);
    const char* text = entity->content ? reinterpret_cast<const char*>(entity->content) : "";
    // One key string, kept between calls, so that a lookup makes no copy of the name.
    static std::string k;
    k.assign(key);
    bool made = false;
    if (std::strstr(key, "loc.function.") || std::strstr(key, "loc.iac.")) {
        std::string& english = gEnglishTable.entry(k, &made);
        if (made) english.assign(text);
    }
    assignWide(&gStringTable.entry(k, &made), text);
}

}  // namespace

void uiClearStringTables() {
    gStringTable.clear();
    gEnglishTable.clear();
}

bool uiReadStringTable(const char* bytes, int length) {
    if (!bytes || length < 0) return false;
    // The definition is parsed from memory: no file or network name is followed from it.
    xmlParserInputBufferPtr input = xmlParserInputBufferCreateMem(bytes, length, XML_CHAR_ENCODING_NONE);
    if (!input) return false;
    xmlDtdPtr dtd = xmlIOParseDTD(nullptr, input, XML_CHAR_ENCODING_NONE);  // frees the input
    if (!dtd) return false;
    if (dtd->entities) {
        xmlHashTablePtr entities = static_cast<xmlHashTablePtr>(dtd->entities);
        gStrings.reserve(gStrings.size() + size_t(std::max(0, xmlHashSize(entities))));
        xmlHashScan(entities, visitEntity, nullptr);
    }
    xmlFreeDtd(dtd);
    return true;
}

const wchar_t* uiLocalizeOptional(const char* key) {
    auto it = gStrings.find(key ? key : "");
    return it != gStrings.end() ? it->second.c_str() : nullptr;
}

const wchar_t* uiLocalize(const char* key) {
    if (const wchar_t* text = uiLocalizeOptional(key)) return text;
    // The player would read the key itself: logged once for each key.
    sysLogFault("text key not found", key ? key : "(none)");
    gMissingWide = L"?" + toWide(key ? key : "") + L"?";
    return gMissingWide.c_str();
}

const char* uiLocalizeUtf8(const char* key) {
    gLocalizedUtf8 = toUtf8(uiLocalize(key));
    return gLocalizedUtf8.c_str();
}

const char* uiLocalizeEnglish(const char* key) {
    auto it = gEnglishNames.find(key ? key : "");
    if (it != gEnglishNames.end()) return it->second.c_str();
    gMissingEnglish = std::string("?") + (key ? key : "") + "?";
    return gMissingEnglish.c_str();
}

bool uiHasLocString(const char* key) { return key && gStrings.count(key) != 0; }
