// Folders and small text helpers of the shell.
#include "app/core/sys.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/sys/platform.h"

// Enters the data folder, supplies the preferences path, compares and formats short texts, and
// holds a few process-wide flags. The folder functions ask the platform layer for a path and print
// a line when they cannot use it. The texts handed out sit in static storage, so callers must not
// free them. The flags are plain variables that modules set and poll; setting one triggers nothing
// by itself.
int sysChdirToBundle()
{
    std::string data = platDataFolder();
    if (data.empty() || data.size() > 4000) {
        std::printf("[sysChdirToBundle] no data folder\n");
        return 0;
    }
    if (chdir(data.c_str()) != 0) {
        std::printf("[sysChdirToBundle] cannot enter %s: %s\n", data.c_str(), std::strerror(errno));
        return 0;
    }
    return 1;
}

const char* sysPrefsFolder()
{
    // Computed once; a later call after a failure tries again.
    static char path[4192];
    // An empty first byte means no path is stored yet. It is filled only after the length check,
    // so a failure leaves it empty and the next call asks again.
    if (path[0] == '\0') {
        std::string prefs = platPrefsFolder();
        if (prefs.empty() || prefs.size() >= sizeof path) {
            std::printf("[sysPrefsFolder] no preferences folder\n");
            return path;
        }
        std::memcpy(path, prefs.c_str(), prefs.size() + 1);
    }
    return path;
}

const char* sysPathSeparator()
{
    return "/";
}

// The mismatch test comes before the NUL test, so a text that ends early differs from a longer
// one. The result gives no order and cannot serve for sorting.
int strWideCompareNoCaseN(const wchar_t* a, const wchar_t* b, int n)
{
    // Only ASCII letters fold, as the C library's tolower does in the C locale, and the fold
    // stays defined for every code point.
    auto fold = [](wchar_t c) { return (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c; };
    for (int i = 0; i < n; ++i) {
        if (fold(a[i]) != fold(b[i]))
            return 1;
        if (a[i] == 0)
            return 0;
    }
    return 0;
}

const char* timeFormatDuration(unsigned int seconds)
{
    static char daysText[48];
    static char partText[64];
    if (seconds == 0)
        return "moments";
    unsigned days = seconds / 86400;
    if (days >= 2) {
        std::snprintf(daysText, sizeof daysText, "%u days", days);
        return daysText;
    }
    unsigned hours = (seconds % 86400) / 3600;
    if (days == 1 && hours == 0)
        return "1 day";
    unsigned minutes = 0, secs = 0;
    // Beside a day, minutes and seconds stay 0, which selects the whole-hour wording below: 90061
    // seconds gives "1 day 1 hour", while 3661 gives "01h01m01".
    if (days == 0) {
        minutes = (seconds % 3600) / 60;
        secs = seconds % 60;
    }
    if (hours) {
        if (minutes || secs)
            std::snprintf(partText, sizeof partText, "%02uh%02um%02u", hours, minutes, secs);
        else if (hours == 1)
            std::snprintf(partText, sizeof partText, "1 hour");
        else
            std::snprintf(partText, sizeof partText, "%u hours", hours);
    } else if (minutes) {
        if (secs)
            std::snprintf(partText, sizeof partText, "%02um%02u", minutes, secs);
        else if (minutes == 1)
            std::snprintf(partText, sizeof partText, "1 minute");
        else
            std::snprintf(partText, sizeof partText, "%u minutes", minutes);
    } else if (secs == 1) {
        std::snprintf(partText, sizeof partText, "1 second");
    } else {
        // Zero seconds has returned "moments" already, so the count here is 2 to 59.
        std::snprintf(partText, sizeof partText, "%u seconds", secs);
    }
    if (days == 1) {
        std::snprintf(daysText, sizeof daysText, "1 day %.40s", partText);
        return daysText;
    }
    return partText;
}

int sysLaunchUrl(const char* url)
{
    return 1;
}

// ---- whether the game runs ----

namespace {
bool gInGame = false;
}
bool sysIsInGame() { return gInGame; }
void sysSetInGame(bool on) { gInGame = on; }

// ---- the main loop's run state ----

int sysmainRunning = 0;

void sysmainStop() { sysmainRunning = 0; }

namespace {
// Nothing resets this, so a request holds for the rest of the process.
bool gLauncherRequested = false;
}
void sysmainRequestLauncher() { gLauncherRequested = true; }
bool sysmainLauncherRequested() { return gLauncherRequested; }
