// The interface's string tables: entity declarations of "ui.dtd" files read into a table of
// wide texts by key, and the English names of control functions and keys.
#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/SAX2.h>
#include <libxml/xmlIO.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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

// The texts of one definition file as its parse declares them: names and texts, each ended by a
// NUL, one after the other in one buffer (a few allocations for the whole file), applied to the
// tables only when the whole file parsed. A name declared again keeps its first text, as a
// document type's entities do.
struct Declarations {
    std::string bytes;
    std::vector<std::pair<size_t, size_t>> entries;  // offsets of a name and its text
    std::unordered_set<std::string_view> names;      // the parse's names (its dictionary's)
};

// The parser's declaration of an entity: the internal general ones (the texts) are taken here
// and never stored in a document type, which would be built only to be read and freed.
void declareEntity(void* context, const xmlChar* name, int type, const xmlChar* publicId,
                   const xmlChar* systemId, xmlChar* content) {
    xmlParserCtxtPtr ctxt = static_cast<xmlParserCtxtPtr>(context);
    Declarations* d = ctxt && ctxt->sax ? static_cast<Declarations*>(ctxt->sax->_private) : nullptr;
    if (!d || type != XML_INTERNAL_GENERAL_ENTITY || !name) {
        xmlSAX2EntityDecl(context, name, type, publicId, systemId, content);
        return;
    }
    const char* key = reinterpret_cast<const char*>(name);
    if (!d->names.insert(key).second) return;
    const char* text = content ? reinterpret_cast<const char*>(content) : "";
    const size_t at = d->bytes.size();
    d->bytes.append(key).push_back('\0');
    d->bytes.append(text).push_back('\0');
    d->entries.emplace_back(at, at + std::strlen(key) + 1);
}

void applyEntity(const char* key, const char* text) {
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
    static xmlSAXHandler* sax = [] {
        auto* h = new xmlSAXHandler{};
        xmlSAXVersion(h, 2);
        h->entityDecl = declareEntity;
        return h;
    }();
    Declarations declared;
    declared.bytes.reserve(size_t(length));
    // The callbacks reach the declarations through the handler while the parse runs.
    sax->_private = &declared;
    xmlDtdPtr dtd = xmlIOParseDTD(sax, input, XML_CHAR_ENCODING_NONE);  // frees the input
    sax->_private = nullptr;
    if (!dtd) return false;
    xmlFreeDtd(dtd);
    gStrings.reserve(gStrings.size() + declared.entries.size());
    for (const auto& [name, text] : declared.entries) applyEntity(&declared.bytes[name], &declared.bytes[text]);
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
    gMissingWide = L"?" + utf8Widen(key) + L"?";
    return gMissingWide.c_str();
}

const char* uiLocalizeUtf8(const char* key) {
    gLocalizedUtf8 = utf8Narrow(uiLocalize(key));
    return gLocalizedUtf8.c_str();
}

const char* uiLocalizeEnglish(const char* key) {
    auto it = gEnglishNames.find(key ? key : "");
    if (it != gEnglishNames.end()) return it->second.c_str();
    gMissingEnglish = std::string("?") + (key ? key : "") + "?";
    return gMissingEnglish.c_str();
}

bool uiHasLocString(const char* key) { return key && gStrings.count(key) != 0; }
