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
    std::map<std::string, std::string> byLower;  // lower-case name -> real name
};

std::mutex gCacheLock;
std::map<FolderKey, Listing> gCache;

bool laterTime(const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

Listing readFolder(const std::string& dir, const timespec& mtime, bool& ok)
{
    Listing fresh;
    fresh.mtime = mtime;
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);  // before the names are read
    const time_t margin = mtime.tv_nsec % kCoarseStep == 0 ? kCoarseSettleSeconds : 0;
    fresh.settled = laterTime(now, timespec{mtime.tv_sec + margin, mtime.tv_nsec});
    DIR* d = opendir(dir.c_str());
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

// The real name of `component` in `folder` matched case-insensitively; false when none. `known`
// is the folder's status when the caller has just taken it. A cached listing of the folder's
// current time answers when it is settled; one not settled is trusted only when it answers with a
// name that still exists, and a miss or a vanished name reads the folder again, since the folder
// may have changed again under the same time.
bool findInFolder(const std::string& folder, const std::string& component, std::string& real,
                  const struct stat* known = nullptr)
{
    const std::string& dir = folder.empty() ? std::string(".") : folder;
    struct stat st{};
    if (known)
        st = *known;
    else if (stat(dir.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return false;
    const FolderKey key{st.st_dev, st.st_ino};
    const std::string lower = platLowerAscii(component);
    std::lock_guard<std::mutex> g(gCacheLock);
    auto it = gCache.find(key);
    if (it != gCache.end() && platSameTime(it->second.mtime, st.st_mtim)) {
        const Listing& listing = it->second;
        auto hit = listing.byLower.find(lower);
        if (hit == listing.byLower.end()) {
            if (listing.settled)
                return false;
        } else if (struct stat entry{}; listing.settled || lstat((dir + "/" + hit->second).c_str(), &entry) == 0) {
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
bool plainName(const std::string& path)
{
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        const size_t length = i - start;
        const bool root = i == 0;  // the '/' that starts an absolute name
        if (!root && (length == 0 || length >= kMaxComponent || (length == 1 && path[start] == '.')))
            return false;
        start = i + 1;
    }
    return true;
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
    size_t len = strnlen(name, kMaxName);
    if (len >= kMaxName)
        return false;
    std::string path(name, len);
    for (char& c : path)
        if (c == '\\')
            c = '/';

    // The name as written is the usual case: take it when it exists.
    struct stat st{};
    if (!spelledMissing && stat(path.c_str(), &st) == 0) {
        out = path;
        return true;
    }

    // A name in plain form (no empty or "." component, no '/' at the end), its folder existing as
    // spelled: only the last component is looked up, in its folder's listing, with no component
    // split off as a string of its own. The walk below gives the same answer for it.
    const size_t lastSlash = path.rfind('/');
    if (lastSlash != std::string::npos && lastSlash > 0 && lastSlash + 1 < path.size() && plainName(path)) {
        const std::string parent = path.substr(0, lastSlash);
        struct stat folder{};
        if (stat(parent.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode)) {
            std::string real;
            if (findInFolder(parent, path.substr(lastSlash + 1), real, &folder))
                out = join(parent, real);
            else if (!mustExist)
                out = path;
            else
                return false;
            return true;
        }
    }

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
