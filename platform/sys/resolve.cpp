// Case-insensitive resolution of data-relative names. The data set spells its paths with
// backslashes and in any case; on Linux each component is matched against the real entries of
// its folder. Folder listings are cached by folder identity and refreshed when the folder's
// modification time changes; a listing old enough to be settled (below) also answers that a name
// is missing, so the optional files a data set asks for and does not hold cost two status calls
// instead of a fresh read of their folder each.
#include "platform/sys/platform.h"

#include <cstring>
#include <ctime>
#include <dirent.h>
#include <map>
#include <mutex>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr size_t kMaxName = 4096;
constexpr size_t kMaxComponent = 256;
constexpr size_t kMaxCachedFolders = 4096;

struct FolderKey {
    dev_t dev;
    ino_t ino;
    bool operator<(const FolderKey& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

// How far the clock must be past a folder's modification time before its listing is settled. A
// change to the folder stamps the time it happens, so a listing read on a clock reading later than
// the folder's time holds every name the folder has for as long as that time stays. A time in whole
// hundredths of a second may come from a file system that keeps times coarser than the clock (to
// two seconds): such a folder settles only two seconds after its time.
constexpr time_t kCoarseSettleSeconds = 2;
constexpr long kCoarseStep = 10000000;  // ns

struct Listing {
    timespec mtime{};
    // Read when the clock was past mtime by the margin: a name it lacks is missing for as long as
    // the folder's time stays mtime. A listing not settled answers only for names it holds that
    // still exist.
    bool settled = false;
    std::map<std::string, std::string, std::less<>> byLower;  // lower-case name -> real name
};

std::mutex gCacheLock;
std::map<FolderKey, Listing> gCache;

bool laterTime(const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

Listing readFolder(const char* dir, const timespec& mtime, bool& ok)
{
    Listing fresh;
    fresh.mtime = mtime;
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);  // before the names are read
    const time_t margin = mtime.tv_nsec % kCoarseStep == 0 ? kCoarseSettleSeconds : 0;
    fresh.settled = laterTime(now, timespec{mtime.tv_sec + margin, mtime.tv_nsec});
    DIR* d = opendir(dir);
    ok = d != nullptr;
    if (!d)
        return fresh;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        auto [pos, added] = fresh.byLower.emplace(platLowerAscii(name), name);
        // Two spellings of one name: keep the smallest, so the choice does not depend on the
        // order the folder lists them in.
        if (!added && name < pos->second)
            pos->second = name;
    }
    closedir(d);
    return fresh;
}

// The real name of `component` in the folder `dir` (a non-empty path) matched case-insensitively;
// false when none. `known` is the folder's status when the caller has just taken it. A cached
// listing of the folder's current time answers when it is settled; one not settled is trusted only
// when it answers with a name that still exists, and a miss or a vanished name reads the folder
// again, since the folder may have changed again under the same time. The component is folded on
// the stack and looked up without a string of its own, so a miss costs no allocation.
bool findInFolder(const char* dir, std::string_view component, std::string& real,
                  const struct stat* known = nullptr)
{
    if (component.size() >= kMaxComponent)
        return false;
    struct stat st{};
    if (known)
        st = *known;
    else if (stat(dir, &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return false;
    const FolderKey key{st.st_dev, st.st_ino};
    char folded[kMaxComponent];
    for (size_t i = 0; i < component.size(); ++i) {
        const char c = component[i];
        folded[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    const std::string_view lower(folded, component.size());
    std::lock_guard<std::mutex> g(gCacheLock);
    auto it = gCache.find(key);
    if (it != gCache.end() && platSameTime(it->second.mtime, st.st_mtim)) {
        const Listing& listing = it->second;
        auto hit = listing.byLower.find(lower);
        if (hit == listing.byLower.end()) {
            if (listing.settled)
                return false;
        } else if (struct stat entry{}; listing.settled ||
                                        lstat((std::string(dir) + "/" + hit->second).c_str(), &entry) == 0) {
            real = hit->second;
            return true;
        }
    }
    bool ok = false;
    Listing fresh = readFolder(dir, st.st_mtim, ok);
    if (!ok)
        return false;
    if (gCache.size() >= kMaxCachedFolders)
        gCache.clear();
    it = gCache.insert_or_assign(key, std::move(fresh)).first;
    auto hit = it->second.byLower.find(lower);
    if (hit == it->second.byLower.end())
        return false;
    real = hit->second;
    return true;
}

// findInFolder for a folder named as the walk builds it: "" is the working folder.
bool findInFolder(const std::string& folder, std::string_view component, std::string& real,
                  const struct stat* known = nullptr)
{
    return findInFolder(folder.empty() ? "." : folder.c_str(), component, real, known);
}

std::string join(const std::string& base, const std::string& part)
{
    if (base.empty())
        return part;
    if (base.back() == '/')
        return base + part;
    return base + "/" + part;
}

// Whether a name (with '/' separators) has no empty or "." component, no component of
// kMaxComponent bytes or more and no '/' at the end: the form the walk keeps as it is.
bool plainName(const char* path, size_t size)
{
    const char* const end = path + size;
    const char* start = path;
    if (size > 0 && *path == '/')
        ++start;  // the '/' that starts an absolute name
    for (;;) {
        const char* slash = static_cast<const char*>(memchr(start, '/', size_t(end - start)));
        const char* stop = slash ? slash : end;
        const size_t length = size_t(stop - start);
        if (length == 0 || length >= kMaxComponent || (length == 1 && *start == '.'))
            return false;
        if (!slash)
            return true;
        start = slash + 1;
    }
}

} // namespace

std::string platLowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

bool platSameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

namespace {

// platResolvePath; `spelledMissing` when the caller's status call on the name as spelled has just
// failed, so that it is not made again.
bool resolve(const char* name, std::string& out, bool mustExist, bool spelledMissing)
{
    if (!name || !*name)
        return false;
    const size_t len = strnlen(name, kMaxName);
    if (len >= kMaxName)
        return false;
    // The name is worked on in a buffer on the stack: a name missing in every case (the data sets
    // ask for many optional files) is answered without a string of its own.
    char spelled[kMaxName];
    memcpy(spelled, name, len);
    spelled[len] = 0;
    for (char* p = spelled; (p = static_cast<char*>(memchr(p, '\\', size_t(spelled + len - p)))) != nullptr;)
        *p++ = '/';

    // The name as written is the usual case: take it when it exists.
    struct stat st{};
    if (!spelledMissing && stat(spelled, &st) == 0) {
        out.assign(spelled, len);
        return true;
    }

    // A name in plain form (no empty or "." component, no '/' at the end), its folder existing as
    // spelled: only the last component is looked up, in its folder's listing, with no component
    // split off as a string of its own. The folder's status is taken every time, so a listing
    // older than the folder's last change is read again. The walk below gives the same answer.
    const char* slashAt = static_cast<const char*>(memrchr(spelled, '/', len));
    const size_t lastSlash = slashAt ? size_t(slashAt - spelled) : 0;
    if (slashAt && lastSlash > 0 && lastSlash + 1 < len && plainName(spelled, len)) {
        spelled[lastSlash] = 0;  // the folder's name, for as long as it is stated and looked in
        struct stat folder{};
        if (stat(spelled, &folder) == 0 && S_ISDIR(folder.st_mode)) {
            std::string real;
            const bool found = findInFolder(spelled, std::string_view(spelled + lastSlash + 1, len - lastSlash - 1),
                                            real, &folder);
            spelled[lastSlash] = '/';
            if (found) {
                out.reserve(lastSlash + 1 + real.size());
                out.assign(spelled, lastSlash + 1);
                out += real;
            } else if (!mustExist) {
                out.assign(spelled, len);
            } else {
                return false;
            }
            return true;
        }
        spelled[lastSlash] = '/';
    }

    const std::string path(spelled, len);
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos)
            slash = path.size();
        std::string part = path.substr(pos, slash - pos);
        if (part.size() >= kMaxComponent)
            return false;
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        pos = slash + 1;
    }

    std::string resolved = path[0] == '/' ? "/" : "";
    size_t first = 0;
    // The folder as spelled exists (the usual case for a missing or misspelt file): every folder
    // on its way exists as spelled too, so only the last component is looked up, in its listing,
    // and not stated again when it is the name stated above.
    struct stat folder{};
    bool folderKnown = false;
    if (parts.size() >= 2) {
        std::string parent = resolved;
        for (size_t i = 0; i + 1 < parts.size(); ++i)
            parent = join(parent, parts[i]);
        if (stat(parent.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode)) {
            resolved = std::move(parent);
            first = parts.size() - 1;
            folderKnown = true;
        }
    }
    for (size_t i = first; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        std::string candidate = join(resolved, parts[i]);
        const bool statedAbove = folderKnown && candidate == path;
        if (!statedAbove && stat(candidate.c_str(), &st) == 0) {
            resolved = std::move(candidate);
            continue;
        }
        std::string real;
        if (findInFolder(resolved, parts[i], real, folderKnown ? &folder : nullptr)) {
            resolved = join(resolved, real);
            continue;
        }
        if (last && !mustExist) {
            resolved = std::move(candidate);
            continue;
        }
        return false;
    }
    if (resolved.empty())
        resolved.assign(1, '.');
    out = resolved;
    return true;
}

} // namespace

bool platResolvePath(const char* name, std::string& out, bool mustExist)
{
    return resolve(name, out, mustExist, false);
}

bool platResolveMissing(const char* name, std::string& out)
{
    return resolve(name, out, true, true);
}

void platResolveCacheClear()
{
    std::lock_guard<std::mutex> g(gCacheLock);
    gCache.clear();
}
