// The application delegate's start-up: preparing the process and starting the game or the
// launcher. The launcher's own steps (its set-up, windows, login and state machine) are defined
// with the launcher (app/launcher*.cpp).
#include "app/delegate.h"

#include <libxml/xmlerror.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "app/cfgstore.h"
#include "app/core/display.h"
#include "app/core/options.h"
#include "app/core/sys.h"
#include "app/sysmain.h"
#include "client/Client.h"

QX3AppDelegate* launcherTarget = nullptr;

namespace {

// The libxml2 error handlers: the XML library prints nothing.
void xmlGenericSilent(void*, const char*, ...) {}
void xmlStructuredSilent(void*, xmlError*) {}

const char* const kLanguageCodes[] = {"en", "it", "fr", "de", "es"};

// The canonical form of a language entry: lower-case language, "_" between its parts.
std::string canonicalLanguage(const std::string& entry)
{
    std::string out;
    out.reserve(entry.size());
    for (char c : entry)
        out.push_back(c == '-' ? '_' : char(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

// Splits the user's languages (a ':'-separated list) into entries.
std::vector<std::string> splitLanguages(const std::string& list)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            out.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace

int delegateLanguageFor(const std::vector<std::string>& languages, int current)
{
    for (const std::string& entry : languages) {
        std::string canonical = canonicalLanguage(entry);
        for (int i = 0; i < 5; ++i)
            if (canonical == kLanguageCodes[i])
                return i;
    }
    return current;
}

void QX3AppDelegate::initialize()
{
    platRegisterDefault("QX3OL_UserName", "");
    platRegisterDefault("QX3OL_UserPassword", "");
    platRegisterDefault("QX3OL_RememberUserPassword", "0");
}

void QX3AppDelegate::applicationDidFinishLaunching()
{
    // 1. Asked by the installer to close it.
    int argc = 0;
    char** argv = nullptr;
    sysGetArgs(&argc, &argv);
    if (argc > 1 && argv && argv[1] && std::strcmp(argv[1], "-closeinstaller") == 0)
        closeInstaller();
    // 2. The XML library prints nothing.
    silenceXmlErrors();
    // 3. The data folder becomes the working folder.
    changeToDataFolder();
    // 4. The settings store (its result is not used).
    loadSettings();
    // 5. Options override the loaded settings.
    parseOptions();
    // 6. The interface language.
    setLanguage();
    // 7. A game server on the command line starts the game at once; 8. else the launcher.
    if (optServerIp[0] != '\0') {
        state = 1;
        launchOffline();
    } else {
        setUpLauncher();
    }
}

void QX3AppDelegate::applicationWillTerminate() { cfgSave(); }

void QX3AppDelegate::closeInstaller()
{
    // No system installer runs beside the game on this platform; there is nothing to quit.
    std::printf("[delegate] -closeinstaller: no installer to close\n");
}

void QX3AppDelegate::silenceXmlErrors()
{
    xmlSetGenericErrorFunc(nullptr, xmlGenericSilent);
    xmlSetStructuredErrorFunc(nullptr, xmlStructuredSilent);
}

void QX3AppDelegate::changeToDataFolder() { sysChdirToBundle(); }

void QX3AppDelegate::loadSettings() { cfgLoad(); }

void QX3AppDelegate::parseOptions() { sysParseCommandLine(); }

void QX3AppDelegate::setLanguage()
{
    std::string list;
    if (platDefaultsLookup("AppleLanguages", list))
        engConfig.language = delegateLanguageFor(splitLanguages(list), engConfig.language);
    // Stored, not applied: the game applies it when it starts.
    cfgSetLong("app.language", engConfig.language);
    cfgSave();
}

void QX3AppDelegate::launchOffline()
{
    if (state != 1)
        return;
    launchGame();
    state = 6;
}

void QX3AppDelegate::launchGame()
{
    if (launchTimer)
        platTimerInvalidate(launchTimer);
    launchTimer = platTimerSchedule(0.1, false, [this] {
        launchTimer = 0;
        sysmain();
    });
    state = 6;
}

namespace {

// An exception the game was never meant to throw: a bug, shown and logged as one.
int internalError(const char* text)
{
    std::fprintf(stderr, "*** internal error: %s\n", text);
    std::fflush(stderr);
    sysmainQuit();
    if (ddpHasWindow())
        ddpDestroyWnd();
    platShowAlert("Internal Error", text, "OK");
    return SYS_EXIT_FAILURE;
}

}  // namespace

int delegateLaunchGuard(int (*run)())
{
    try {
        run();
    } catch (const char* text) {
        // Window or context creation failed.
        if (ddpHasWindow())
            ddpDestroyWnd();
        platShowAlert(text ? text : "", "", "OK");
        return SYS_EXIT_FAILURE;
    } catch (const ClientNetError& e) {
        // The connect and login failures of the client.
        std::printf("Network error#%d: %s\n", e.code(), e.text() ? e.text() : "");
        sysmainQuit();
        if (ddpHasWindow())
            ddpDestroyWnd();
        platShowAlert("Network Error", "", "OK");
        return SYS_EXIT_FAILURE;
    } catch (const std::exception& e) {
        return internalError(e.what());
    } catch (...) {
        return internalError("unknown exception");
    }
    return 0;
}

void QX3AppDelegate::sysmain()
{
    closeAllWindows();
    platAppTerminate(delegateLaunchGuard(sysmainRun));
}
