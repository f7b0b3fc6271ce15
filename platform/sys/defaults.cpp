// The user-defaults store: string values by key in one file of the config folder, rewritten
// through a temporary file and a rename on every change so a crash never leaves half a file.
//
// File format: one "key=value" line per entry; in keys and values every byte below 0x20, '\\',
// '=' and 0x7F is written as "\xNN".
#include "platform/sys/platform.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <map>
#include <mutex>
#include <strings.h>
#include <unistd.h>

namespace {

// Both limits count bytes before escaping, so a line in the file can be up to four times as long.
constexpr size_t kMaxKey = 255;
constexpr size_t kMaxValue = 65535;
constexpr size_t kMaxFile = 16u << 20;

// The lock guards all the other fields. Functions that take a Store& expect the caller to hold it
// already.
struct Store {
    std::mutex lock;
    std::string overridePath;
    // Set by the first load even if there was no file, so the disk is not asked again on each
    // lookup.
    bool loaded = false;
    std::map<std::string, std::string> values;
};

Store& store()
{
    // Built on first use, in a thread-safe way, so the store also works when called from another
    // static object's constructor.
    static Store s;
    return s;
}

// Empty when there is neither an override nor a config folder; loading then gives an empty store
// and saving fails.
std::string storePath(const Store& s)
{
    if (!s.overridePath.empty())
        return s.overridePath;
    std::string config = platConfigFolder();
    return config.empty() ? std::string() : config + "/qx3ol.defaults";
}

// Appends to out without clearing it, so saveLocked() can build the whole file in one string. The
// key "a=b" becomes "a\x3Db". With '=' and newline escaped, the first '=' on a line is the
// separator and an entry cannot spill onto a second line.
void escapeInto(std::string& out, const std::string& in)
{
    static const char hex[] = "0123456789ABCDEF";
    // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and get caught by the test
    // for control characters.
    for (unsigned char c : in) {
        if (c < 0x20 || c == '\\' || c == '=' || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes escapeInto; false on a malformed escape or a NUL byte.
bool unescape(const char* p, size_t n, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < n; ++i) {
        if (p[i] != '\\') {
            out += p[i];
            continue;
        }
        // An escape needs three more characters after the backslash. In the four characters "\x3D"
        // the last index is 3, which is still below n; the result is 3 * 16 + 13 = 61, '='.
        if (i + 3 >= n || p[i + 1] != 'x')
            return false;
        int hi = hexDigit(p[i + 2]), lo = hexDigit(p[i + 3]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
            return false;
        out += char(hi * 16 + lo);
        i += 3;
    }
    return true;
}

// Reads the store's file into s.values; a missing file is an empty store. Bad lines are
// skipped with a log line.
void loadLocked(Store& s)
{
    s.values.clear();
    s.loaded = true;
    std::string path = storePath(s);
    if (path.empty())
        return;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return;
    std::string data;
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        data.append(buf, n);
        if (data.size() > kMaxFile) {
            std::printf("[platDefaults] %s is too large; ignored\n", path.c_str());
            std::fclose(f);
            data.clear();
            return;
        }
    }
    std::fclose(f);
    size_t pos = 0, lineNo = 0;
    while (pos < data.size()) {
        size_t end = data.find('\n', pos);
        // The last line counts even without a newline at its end.
        if (end == std::string::npos)
            end = data.size();
        ++lineNo;
        const char* line = data.data() + pos;
        size_t len = end - pos;
        pos = end + 1;
        if (len == 0)
            continue;
        const char* eq = static_cast<const char*>(std::memchr(line, '=', len));
        std::string key, value;
        // The order matters: eq is tested before it is used in pointer arithmetic. An empty key is
        // malformed, an empty value is not.
        if (!eq || !unescape(line, size_t(eq - line), key) || key.empty() || key.size() > kMaxKey ||
            !unescape(eq + 1, len - size_t(eq - line) - 1, value) || value.size() > kMaxValue) {
            std::printf("[platDefaults] %s line %zu is malformed; skipped\n", path.c_str(), lineNo);
            continue;
        }
        // If a key appears twice, the later line wins.
        s.values[key] = value;
    }
}

void ensureLoaded(Store& s)
{
    if (!s.loaded)
        loadLocked(s);
}

// Writes every value to a temporary file beside the store's file and renames it into place.
bool saveLocked(Store& s)
{
    std::string path = storePath(s);
    if (path.empty())
        return false;
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !platMakeFolders(path.substr(0, slash)))
        return false;
    std::string text;
    for (const auto& [k, v] : s.values) {
        escapeInto(text, k);
        text += '=';
        escapeInto(text, v);
        text += '\n';
    }
    // The temporary file lies in the same folder because rename() replaces a file in one step only
    // within one file system. mkstemp() writes the final name into tmp.
    std::string tmp = path + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) {
        std::printf("[platDefaults] cannot write %s\n", path.c_str());
        return false;
    }
    fchmod(fd, 0600);
    size_t done = 0;
    bool ok = true;
    // write() may take fewer bytes than offered, so the loop goes on from where it stopped.
    while (done < text.size()) {
        ssize_t w = write(fd, text.data() + done, text.size() - done);
        if (w <= 0) {
            ok = false;
            break;
        }
        done += size_t(w);
    }
    // The contents must be on disk before the rename; otherwise a crash could leave the final name
    // pointing at an incomplete file.
    if (ok && fsync(fd) != 0)
        ok = false;
    // Called whether or not the writing worked, so that the descriptor is not leaked; a late write
    // error can still show up here.
    if (close(fd) != 0)
        ok = false;
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0)
        ok = false;
    // The store's old file has not been touched at this point, so only the temporary one needs
    // removing.
    if (!ok) {
        unlink(tmp.c_str());
        std::printf("[platDefaults] cannot write %s\n", path.c_str());
    }
    return ok;
}

bool keyOk(const char* key)
{
    return key && *key && std::strlen(key) <= kMaxKey;
}

// The language codes of the user's preferred languages, ':'-separated, from the locale
// environment ("de_DE.UTF-8" gives "de"; "C" and "POSIX" give nothing).
std::string preferredLanguages()
{
    // Asked in this order, and the first variable that yields at least one code decides. LC_ALL=C
    // yields none, so the search moves on.
    const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* name : names) {
        const char* v = std::getenv(name);
        if (!v || !*v)
            continue;
        std::string out;
        const char* p = v;
        while (*p) {
            const char* end = std::strchr(p, ':');
            size_t n = end ? size_t(end - p) : std::strlen(p);
            std::string item(p, n);
            // LANGUAGE="de_AT:C:en_GB" is cut to "de", "C" and "en", and gives "de:en".
            size_t cut = item.find_first_of("_.@");
            if (cut != std::string::npos)
                item.resize(cut);
            bool alpha = !item.empty() && item.size() <= 8;
            for (char c : item)
                alpha = alpha && std::isalpha(static_cast<unsigned char>(c));
            if (alpha && strcasecmp(item.c_str(), "C") != 0 && strcasecmp(item.c_str(), "POSIX") != 0) {
                for (char& c : item)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
                if (!out.empty())
                    out += ':';
                out += item;
            }
            p += n;
            if (*p == ':')
                ++p;
        }
        if (!out.empty())
            return out;
    }
    return "en";
}

} // namespace

bool platDefaultsGetString(const char* key, std::string& out)
{
    if (!keyOk(key))
        return false;
    // This key is worked out from the environment on each call and does not come from the file,
    // which is why platDefaultsSetString() refuses it.
    if (std::strcmp(key, "AppleLanguages") == 0) {
        out = preferredLanguages();
        return true;
    }
    Store& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    ensureLoaded(s);
    auto it = s.values.find(key);
    if (it == s.values.end())
        return false;
    out = it->second;
    return true;
}

// A key with an empty value counts as present.
bool platDefaultsHasKey(const char* key)
{
    std::string v;
    return platDefaultsGetString(key, v);
}

int platDefaultsGetInt(const char* key, int fallback)
{
    std::string v;
    if (!platDefaultsGetString(key, v) || v.empty())
        return fallback;
    errno = 0;
    char* end = nullptr;
    // Base 0 accepts prefixes: "0x10" is 16 and "010" is 8. Trailing blanks are skipped below,
    // while other trailing text, as in "12abc", gives the fallback.
    long n = std::strtol(v.c_str(), &end, 0);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    // errno catches what does not fit a long; the explicit bounds are needed where long is wider
    // than 32 bits.
    if (errno != 0 || !end || *end != '\0' || n < INT32_MIN || n > INT32_MAX)
        return fallback;
    return int(n);
}

// Only these six words count, in upper or lower case; other text, such as "2", gives the fallback.
bool platDefaultsGetBool(const char* key, bool fallback)
{
    std::string v;
    if (!platDefaultsGetString(key, v))
        return fallback;
    const char* c = v.c_str();
    if (!strcasecmp(c, "1") || !strcasecmp(c, "true") || !strcasecmp(c, "yes"))
        return true;
    if (!strcasecmp(c, "0") || !strcasecmp(c, "false") || !strcasecmp(c, "no"))
        return false;
    return fallback;
}

bool platDefaultsSetString(const char* key, const char* value)
{
    if (!keyOk(key) || !value || std::strlen(value) > kMaxValue || std::strcmp(key, "AppleLanguages") == 0)
        return false;
    Store& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    ensureLoaded(s);
    s.values[key] = value;
    // The value is in memory by now and stays there even if the file cannot be written; false
    // reports that failure.
    return saveLocked(s);
}

bool platDefaultsSetInt(const char* key, int value)
{
    return platDefaultsSetString(key, std::to_string(value).c_str());
}

bool platDefaultsSetBool(const char* key, bool value)
{
    return platDefaultsSetString(key, value ? "1" : "0");
}

bool platDefaultsRemove(const char* key)
{
    if (!keyOk(key))
        return false;
    Store& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    ensureLoaded(s);
    // Removing a key that is not there counts as success and leaves the file alone.
    if (s.values.erase(key) == 0)
        return true;
    return saveLocked(s);
}

// Drops the values in memory and reads the new file at once. Nothing is saved first, because each
// change is written when it is made. An empty path goes back to the file in the config folder.
void platDefaultsUseFile(const std::string& path)
{
    Store& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    s.overridePath = path;
    loadLocked(s);
}

std::string platDefaultsFile()
{
    Store& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    return storePath(s);
}
