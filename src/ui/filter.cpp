// The language filter of received chat lines: listed words (whole or as the start of longer
// words) are masked with a rotating set of mask characters. The rules come from the current
// language's "badwords.xml".
#include <strings.h>

#include <algorithm>
#include <cwctype>
#include <cstdio>
#include <string>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/loc.h"
#include "app/core/xmlloader.h"
#include "ui/chat.h"
#include "ui/uiprivate.h"

namespace {

// Masks listed words in a chat line while keeping its length and spacing. Loading or adding words
// fills one shared rule list and its shortest word length; the filter then splits the text at
// white space and tests each word against the rules in list order. The result lives in a shared
// buffer that the next filtered line overwrites, so callers must copy what they keep.
struct OBSCENITY_RULE {
    std::wstring word;
    int prefix = 1;
};

std::vector<OBSCENITY_RULE> rules;
// Lower bound on the rule lengths, so shorter words skip the rule loop; it must be lowered
// whenever a rule is added.
size_t shortest = 999;
// Runs on across words and calls. Only its remainder by 8 counts, so 8 starts at the first mask
// character.
unsigned maskCounter = 8;
const wchar_t kMask[8] = {L'%', L'*', L'$', L'&', L'^', L'!', L'@', L'#'};
// The last filtered text; sized from its input, however long that is.
std::wstring output;

// Only ASCII white space separates words (wide characters above 127 are never spaces here).
bool isSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// Reads b.size() characters of a without looking for its end, so the caller must first know that
// the word is that long.
bool sameIgnoringCase(const wchar_t* a, const std::wstring& b)
{
    for (size_t i = 0; i < b.size(); ++i)
        if (std::towlower(wint_t(a[i])) != std::towlower(wint_t(b[i])))
            return false;
    return true;
}

class BadWordLoader : public XMLLoader2<BadWordLoader> {
public:
    explicit BadWordLoader(const char* path) : XMLLoader2<BadWordLoader>(path)
    {
        AddHandler("rule", this, &BadWordLoader::DoRule);
    }

    bool DoRule(xmlNodePtr node, bool entering, void* data)
    {
        if (!entering || !data)
            return true;
        auto* out = static_cast<std::vector<OBSCENITY_RULE>*>(data);
        if (out->size() >= 4096)
            return true;
        // libxml2 returns an allocated copy, freed once converted. Missing content gives an empty
        // word, which the filter skips.
        xmlChar* content = xmlNodeGetContent(node);
        OBSCENITY_RULE rule;
        rule.word = uiUtf8ToWide(content ? reinterpret_cast<const char*>(content) : "");
        if (content)
            xmlFree(content);
        // A rule without the attribute also matches longer words; with it, only "true" in any
        // letter case does.
        bool prefix = true;
        if (xmlHasProp(node, BAD_CAST "prefix"))
            prefix = strcasecmp(xmlGetString(node, "prefix"), "true") == 0;
        rule.prefix = prefix ? 1 : 0;
        if (rule.word.size() < shortestLength)
            shortestLength = rule.word.size();
        out->push_back(rule);
        return true;
    }

    size_t shortestLength = 999;
};

}  // namespace

void uiChatFilterRestartMask() { maskCounter = 8; }

void uiChatClearBadWords()
{
    rules.clear();
    shortest = 999;
}

void uiChatAddBadWord(const std::wstring& word, bool prefix)
{
    rules.push_back(OBSCENITY_RULE{word, prefix ? 1 : 0});
    shortest = std::min(shortest, word.size());
}

bool uiChatLoadBadWordFile(const char* path)
{
    uiChatClearBadWords();
    BadWordLoader loader(path);
    if (!loader.Load(&rules))
        return false;
    shortest = loader.shortestLength;
    return true;
}

void uiChatLoadBadWords()
{
    int language = locGetLanguage();
    if (language < 0 || language > 6)
        language = 0;
    std::string path = std::string("languages/") + uiLanguageFolder(language) + "/badwords.xml";
    if (uiChatLoadBadWordFile(path.c_str()))
        std::printf("[chat] language filter: %zu words from %s\n", rules.size(), path.c_str());
    else
        std::printf("[chat] language filter: %s cannot be read\n", path.c_str());
}

const wchar_t* uiChatFilter(const wchar_t* text)
{
    if (!text)
        return L"";
    // The caller's own pointer comes back here, not the shared buffer.
    if (rules.empty() || !cfgGetBoolDefault("app.languagefilter", true))
        return text;
    output.clear();
    const wchar_t* p = text;
    while (*p) {
        if (isSpace(*p)) {
            output += *p++;
            continue;
        }
        size_t n = 0;
        while (p[n] && !isSpace(p[n]))
            ++n;
        if (n >= shortest) {
            for (const OBSCENITY_RULE& r : rules) {
                const size_t c = r.word.size();
                // The length test comes first and keeps the comparison inside the word. With a
                // prefix rule "abc", "abcde" has n = 5 and c = 3: three characters are masked and
                // "de" is kept.
                if (c == 0 || !(c == n || (r.prefix && n >= c)) || !sameIgnoringCase(p, r.word))
                    continue;
                for (size_t i = 0; i < c; ++i)
                    output += kMask[maskCounter++ % 8];
                p += c;
                n -= c;
                break;
            }
        }
        // Copies the tail after a masked start, or the whole word when no rule matched.
        output.append(p, n);
        p += n;
    }
    return output.c_str();
}
