// Case-insensitive resolution of data-relative names. The data set spells its paths with
// backslashes and in any case; on Linux each component is matched against the real entries of
// its folder. Folder listings are cached by folder identity and refreshed when the folder's
// modification time changes.
#include "platform/sys/platform.h"

#include <cstring>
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

struct Listing {
    timespec mtime{};
    std::map<std::string, std::string> byLower;  // lower-case name -> real name
};

std::mutex gCacheLock;
std::map<FolderKey, Listing> gCache;

Listing readFolder(const std::string& dir, const timespec& mtime, bool& ok)
{
    Listing fresh;
    fresh.mtime = mtime;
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

// The real name of `component` in `folder` matched case-insensitively; false when none. A
// cached listing is trusted only when it answers with a name that still exists; a miss or a
// vanished name reads the folder again, since a folder's modification time is too coarse to
// show every change.
bool findInFolder(const std::string& folder, const std::string& component, std::string& real)
{
    const std::string& dir = folder.empty() ? std::string(".") : folder;
    struct stat st{};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    const FolderKey key{st.st_dev, st.st_ino};
    const std::string lower = platLowerAscii(component);
    std::lock_guard<std::mutex> g(gCacheLock);
    auto it = gCache.find(key);
    if (it != gCache.end() && platSameTime(it->second.mtime, st.st_mtim)) {
        auto hit = it->second.byLower.find(lower);
        struct stat entry{};
        if (hit != it->second.byLower.end() && lstat((dir + "/" + hit->second).c_str(), &entry) == 0) {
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

bool platResolvePath(const char* name, std::string& out, bool mustExist)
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
    if (stat(path.c_str(), &st) == 0) {
        out = path;
        return true;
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
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        std::string candidate = join(resolved, parts[i]);
        if (stat(candidate.c_str(), &st) == 0) {
            resolved = std::move(candidate);
            continue;
        }
        std::string real;
        if (findInFolder(resolved, parts[i], real)) {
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

void platResolveCacheClear()
{
    std::lock_guard<std::mutex> g(gCacheLock);
    gCache.clear();
}
