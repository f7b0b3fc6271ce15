// User folders backed by Linux.
#include "platform/sys/platform.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A non-empty environment value, or null.
const char* envValue(const char* name)
{
    const char* v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}

// HOME wins over the account database, so a user can redirect every folder built on it. The result
// is empty when neither source gives a folder, and callers test for that before appending to it.
std::string homeFolder()
{
    if (const char* h = envValue("HOME"))
        return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return {};
}

// Stopping at one character keeps the root folder: "/a//" becomes "/a", while "///" becomes "/"
// and not an empty string, which callers would read as failure.
std::string withoutTrailingSlashes(std::string s)
{
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

} // namespace

bool platMakeFolders(const std::string& path)
{
    if (path.empty() || path.size() >= PATH_MAX)
        return false;
    std::string partial;
    partial.reserve(path.size());
    // The loop runs one step past the end so that the last component is made by the same branch:
    // "/a/b" makes "/a" at i = 2 and "/a/b" at i = 4. The test i > 0 skips the leading '/', where
    // partial is still empty.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            // EEXIST is also reported for a plain file of that name, hence the folder check after
            // the loop.
            if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
        if (i < path.size())
            partial += path[i];
    }
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string platConfigFolder()
{
    // A relative value is passed over and the home folder is used instead.
    if (const char* x = envValue("XDG_CONFIG_HOME"); x && x[0] == '/')
        return withoutTrailingSlashes(x);
    std::string home = homeFolder();
    return home.empty() ? std::string() : withoutTrailingSlashes(home) + "/.config";
}

std::string platPrefsFolder()
{
    std::string config = platConfigFolder();
    if (config.empty())
        return {};
    std::string prefs = config + "/qx3ol";
    if (!platMakeFolders(prefs))
        return {};
    return prefs + "/";
}

std::string platStateFolder()
{
    std::string state;
    if (const char* x = envValue("XDG_STATE_HOME"); x && x[0] == '/')
        state = withoutTrailingSlashes(x);
    else if (std::string home = homeFolder(); !home.empty())
        state = withoutTrailingSlashes(home) + "/.local/state";
    if (state.empty())
        return {};
    state += "/qx3ol";
    return platMakeFolders(state) ? state : std::string();
}

std::string platDocumentsFolder()
{
    if (const char* d = envValue("XDG_DOCUMENTS_DIR"))
        return withoutTrailingSlashes(d);
    std::string home = homeFolder();
    return home.empty() ? std::string() : withoutTrailingSlashes(home) + "/Documents";
}

std::string platExecutableFolder()
{
    char buf[PATH_MAX];
    // readlink writes no terminating NUL, so the string below is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    std::string exe(buf, size_t(n));
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos)
        return {};
    // An executable directly under the root would give an empty substring, which means failure
    // here.
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::string platDataFolder()
{
    if (const char* d = envValue("QX3_DATA_DIR"))
        return withoutTrailingSlashes(d);
    std::string exeDir = platExecutableFolder();
    return exeDir.empty() ? std::string() : withoutTrailingSlashes(exeDir) + "/AppData";
}
