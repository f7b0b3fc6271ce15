// The launcher: the login window's logic, its state machine, the connection to the
// authentication server, the remembered credentials and the server's reply. Its windows are
// reached only through PlatLauncherView, so the logic runs the same with or without them.
#include "app/launcher.h"

#include <openssl/evp.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>

#include "app/cfgstore.h"
#include "app/delegate.h"
#include "app/launchersettings.h"
#include "app/core/options.h"
#include "app/core/sys.h"
#include "dorv/auth.h"
#include "dorv/dorv.h"
#include "platform/app/app.h"
#include "platform/sys/platform.h"

LauncherViewFactory launcherViewFactory = nullptr;
int (*launcherNetworkInstaller)() = nullptr;

namespace {

// Put into the password field when a password digest is remembered; never sent.
const char kPasswordPlaceholder[] = "kQzPwRmXvTa";

// Defaults of the launcher's addresses (settings store keys below override them).
const char kAuthServerKey[] = "launcher.authserver";
const char kHomePageKey[] = "launcher.homepage";
const char kTrainingPageKey[] = "launcher.trainingpage";
const char kDefaultAuthServer[] = "auth.qx3ol.net";
const char kDefaultHomePage[] = "https://www.qx3ol.net/";
const char kDefaultTrainingPage[] = "https://training.qx3ol.net/";

uint64_t (*gNow)() = platMicroseconds;

}  // namespace

const char* launcherAuthServerOption()
{
    int argc = 0;
    char** argv = nullptr;
    sysGetArgs(&argc, &argv);
    for (int i = 1; argv && i + 1 < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], "-authserver") == 0)
            return argv[i + 1];
    return nullptr;
}

std::string launcherDottedAddress(uint32_t address)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 255u, (address >> 16) & 255u,
                  (address >> 8) & 255u, address & 255u);
    return text;
}

bool launcherSplitAuthServer(const char* text, std::string& host, uint16_t& port)
{
    host = kDefaultAuthServer;
    port = 27015;
    if (!text || !*text)
        return false;
    std::string value = text;
    const size_t colon = value.rfind(':');
    if (colon != std::string::npos) {
        const std::string digits = value.substr(colon + 1);
        char* end = nullptr;
        const long number = std::strtol(digits.c_str(), &end, 10);
        if (colon == 0 || digits.empty() || *end != '\0' || number < 1 || number > 65535 ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            std::printf("[launcher] authentication server \"%.80s\" refused: bad port\n", text);
            return false;
        }
        port = uint16_t(number);
        value.resize(colon);
    }
    if (value.size() > 255) {
        std::printf("[launcher] authentication server name refused: over 255 characters\n");
        port = 27015;
        return false;
    }
    host = value;
    return true;
}

namespace {

// The launcher's string table: English texts of its keys. Status texts are their own keys.
const std::map<std::string, std::string>& stringTable()
{
    static const std::map<std::string, std::string> table = {
        {"ERROR", "Error"},
        {"ERROR_2", "The server %@ could not be found. Check the network connection."},
        {"ERROR_3", "The update could not be downloaded: %@"},
        {"UNKOWN_ERROR", "An unknown error occurred (code %d)."},
        {"dorv_ERROR", "The connection to the server failed (network error %d)."},
        {"UNKOWN_DOMAIN", "An unexpected error occurred: %@"},
        {"download completed", "Download completed"},
        {"README_MISSING", "The read-me file %@ is not there."},
        {"README_NO_OPENER", "No program could open the read-me file %@ (xdg-open is missing or failed). Open it with a text viewer."},
    };
    return table;
}

// Steps of the state machine under way. The windows are pumped inside a step (the status line
// is drawn and held), so a press can arrive in the middle of one: the presses that change the
// state wait for no step to be running, as they would behind a blocked main thread.
int gStepDepth = 0;

// Forwards the windows' actions to the delegate.
class DelegateActions : public PlatLauncherActions {
public:
    explicit DelegateActions(QX3AppDelegate* d) : d_(d) {}
    void launchOnline() override
    {
        if (gStepDepth == 0)
            d_->launchOnline();
    }
    void launchTraining() override
    {
        if (gStepDepth == 0)
            d_->launchTraining();
    }
    void launchOffline() override
    {
        if (gStepDepth == 0)
            d_->launchOffline();
    }
    void clearUserNameAndPassword() override { d_->clearUserNameAndPassword(); }
    void loginTextChanged() override { d_->controlTextDidChange(); }
    void passwordBeganEditing() override { d_->controlTextDidBeginEditing(); }
    void goHome() override { d_->goHome(); }
    void goTraining() override { d_->goOGM(); }
    void doReadme() override { d_->doReadme(); }
    void resetSettings() override { d_->resetSettings(); }
    void openSettings() override { d_->openSettings(); }
    void windowClosed() override { platAppTerminate(0); }
    void cancelDownload() override
    {
        if (gStepDepth == 0)
            d_->cancelDownload();
    }
    void settingsOK() override { d_->doOK(); }
    void settingsCancel() override { d_->doCancel(); }
    void popupChanged(int popup) override
    {
        switch (popup) {
        case PLAT_POPUP_DISPLAY: d_->displayMenuChanged(); break;
        case PLAT_POPUP_RESOLUTION: d_->resolutionMenuChanged(); break;
        case PLAT_POPUP_DEPTH: d_->depthMenuChanged(); break;
        case PLAT_POPUP_REFRESH: d_->refreshMenuChanged(); break;
        default:
            if (popup >= PLAT_POPUP_JOY1 && popup < PLAT_POPUP_JOY1 + 4)
                d_->joyChanged(popup - PLAT_POPUP_JOY1 + 1);
        }
    }
    void calibrate(int slot) override { d_->doCalibrate(slot); }
    void calibrationEnded(int slot, bool ok) override { d_->calibrationEnd(slot, ok); }

private:
    QX3AppDelegate* d_;
};

std::unique_ptr<DelegateActions> gActions;

// The network library's callbacks, forwarded to the delegate remembered at start-up.
void launcherOnConnect(int handle)
{
    if (launcherTarget)
        launcherTarget->dorvConnect(handle);
}

void launcherOnConnectError(int connection, const void* report, int length, DorvHandle handle, int code)
{
    if (launcherTarget)
        launcherTarget->dorvError(code);
}

void launcherOnVersionRequest(int connection, const AuthVersionRecord* request)
{
    if (launcherTarget)
        launcherTarget->verifyApplication(request);
}

void launcherOnAuthReply(int connection, const APP_LAUNCH* reply)
{
    if (launcherTarget)
        launcherTarget->authReplyReceived(reply);
}

// A message of the channel that could not be sent or received ends the login like a lost
// connection, instead of leaving the launcher waiting for a reply that never comes.
void launcherOnChannelFailure(int connection, int code, bool sending)
{
    if (launcherTarget)
        launcherTarget->dorvError(code);
}

// Copies at most `max` characters of text into a zeroed field.
void copyField(char* field, size_t capacity, const std::string& text, size_t max)
{
    size_t n = std::min(text.size(), std::min(max, capacity - 1));
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// The version text's four numbers; false when it does not read "a.b.c.d".
bool parseVersion(const char* text, long out[4])
{
    char tail = 0;
    return std::sscanf(text, "%ld.%ld.%ld.%ld%c", &out[0], &out[1], &out[2], &out[3], &tail) == 4;
}

}  // namespace

// ---- errors and texts -------------------------------------------------------------------------

HMError HMError::make(const std::string& domain, int code, const std::string* rootError, const std::string* data)
{
    HMError e;
    e.domain = domain;
    e.code = code;
    if (rootError) {
        e.rootError = *rootError;
        e.hasRootError = true;
    } else if (data) {
        e.data = *data;
        e.hasData = true;
    }
    return e;
}

bool HMError::localizedDescription(std::string& out) const
{
    if (domain == "HALLMERE") {
        if (code == -1)
            return false;
        const std::string key = "ERROR_" + std::to_string(code);
        const std::string entry = launcherLocalized(key);
        if (entry == key)
            out = launcherFormat(launcherLocalized("UNKOWN_ERROR"), std::to_string(code));
        else if (hasRootError)
            out = launcherFormat(entry, rootError);
        else if (hasData)
            out = launcherFormat(entry, data);
        else
            out = entry;
        return true;
    }
    if (domain == "HALLMERE-dorv") {
        out = launcherFormat(launcherLocalized("dorv_ERROR"), std::to_string(code));
        return true;
    }
    out = launcherFormat(launcherLocalized("UNKOWN_DOMAIN"), domain + " " + std::to_string(code));
    return true;
}

std::string launcherLocalized(const std::string& key)
{
    auto it = stringTable().find(key);
    return it == stringTable().end() ? key : it->second;
}

std::string launcherFormat(const std::string& text, const std::string& value)
{
    for (const char* mark : {"%@", "%d"}) {
        size_t at = text.find(mark);
        if (at != std::string::npos)
            return text.substr(0, at) + value + text.substr(at + 2);
    }
    return text;
}

void launcherSetClockForTests(uint64_t (*now)()) { gNow = now ? now : platMicroseconds; }

// ---- credentials and replies -------------------------------------------------------------------

std::string launcherMD5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) || length != 16)
        return std::string();
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

std::string launcherReplyAddress(const APP_LAUNCH& reply)
{
    int size = std::clamp(reply.dataSize, 0, APP_LAUNCH::kDataCapacity);
    return std::string(reply.data, strnlen(reply.data, size_t(size)));
}

bool launcherUpdateLocation(const APP_LAUNCH& reply, std::string& server, std::string& file)
{
    server.clear();
    file.clear();
    const int size = std::clamp(reply.dataSize, 0, APP_LAUNCH::kDataCapacity);
    const size_t first = strnlen(reply.data, size_t(size));
    if (first + 1 >= size_t(size))
        return false;
    const char* second = reply.data + first + 1;
    const std::string text(second, strnlen(second, size_t(size) - first - 1));
    // Lines with their leading blanks skipped; empty lines do not count.
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        size_t start = line.find_first_not_of(" \t");
        line = start == std::string::npos ? std::string() : line.substr(start);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
        pos = end + 1;
    }
    if (!lines.empty())
        server = lines[0];
    if (lines.size() >= 3)
        file = lines[2];
    return true;
}

bool launcherIsWebAddress(const std::string& address)
{
    std::string lower;
    for (char c : address) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return false;
        lower.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    }
    for (const char* scheme : {"http://", "https://"}) {
        const size_t n = std::strlen(scheme);
        if (lower.compare(0, n, scheme) == 0)
            return lower.size() > n && lower[n] != '/';
    }
    return false;
}

std::string launcherDesktopFolder()
{
    if (const char* dir = std::getenv("XDG_DESKTOP_DIR"); dir && *dir)
        return dir;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/Desktop";
    return platDocumentsFolder();
}

// ---- the delegate: set-up and windows -------------------------------------------------------------

QX3AppDelegate::QX3AppDelegate() = default;

QX3AppDelegate::~QX3AppDelegate()
{
    if (launcherTarget == this)
        launcherTarget = nullptr;
    for (int* timer : {&dorvTimer, &windowPumpTimer, &downloadPollTimer, &hidTimer})
        if (*timer)
            platTimerInvalidate(*timer);
    if (downloader)
        downloader->abortDownload();
    if (view)
        view->closeAll();
}

void QX3AppDelegate::setUpLauncher()
{
    // 1. The delegate receives the windows', the web view's and the network library's callbacks.
    launcherTarget = this;
    gActions = std::make_unique<DelegateActions>(this);
    if (launcherViewFactory && !view)
        view = launcherViewFactory(gActions.get());
    if (view)
        windowPumpTimer = platTimerSchedule(0.02, true, [this] {
            if (view)
                view->pump();
        });
    goHome();
    // 2-3. Remembered credentials into the login fields.
    loadUserNamePassword();
    if (view) {
        view->setUserNameField(userName);
        view->setRememberChecked(rememberUserPassword);
        if (rememberUserPassword && !userPassword.empty())
            view->setPasswordField(kPasswordPlaceholder);
    }
    // 4. The start buttons follow the fields.
    updateLoginEnabled();
    // 5. The authentication server.
    // The "-authserver" option, else the setting, else the built-in host; either may name a
    // port after a colon (a test host listens where the system lets it).
    launcherSplitAuthServer(launcherAuthServerOption() ? launcherAuthServerOption()
                                                       : cfgGetStringDefault(kAuthServerKey, kDefaultAuthServer),
                            authServer, authPort);
    // 6. The download box starts hidden; the state machine starts.
    downloadBoxResizeHeight = 0.0f;
    isHidingDownloadProgress = false;
    setShowDownloadProgress(false);
    changeState(0);
    // 7. The window's title with the version.
    if (view)
        view->showLauncherWindow(std::string("QX3OL Launcher ") + QX3_VERSION_TEXT);
}

void QX3AppDelegate::closeAllWindows()
{
    if (windowPumpTimer) {
        platTimerInvalidate(windowPumpTimer);
        windowPumpTimer = 0;
    }
    if (view)
        view->closeAll();
}

void QX3AppDelegate::goHome()
{
    if (view)
        view->loadPage(cfgGetStringDefault(kHomePageKey, kDefaultHomePage));
}

void QX3AppDelegate::goOGM()
{
    if (view)
        view->loadPage(cfgGetStringDefault(kTrainingPageKey, kDefaultTrainingPage));
}

void QX3AppDelegate::doReadme()
{
    // A read-me that cannot be shown is told to the user, not only logged.
    const std::string path = platDataFolder() + "/README";
    std::string message;
    if (access(path.c_str(), R_OK) != 0)
        message = launcherFormat(launcherLocalized("README_MISSING"), path);
    else if (!platOpenExternal(path))
        message = launcherFormat(launcherLocalized("README_NO_OPENER"), path);
    else
        return;
    std::printf("[launcher] %s\n", message.c_str());
    platShowAlert(launcherLocalized("ERROR").c_str(), message.c_str(), "OK");
}

// Removes the settings files from the folder the settings store uses; without a preferences
// folder nothing is removed (the names alone would point into the working folder).
void QX3AppDelegate::resetSettings()
{
    if (sysPrefsFolder()[0] == '\0')
        return;
    const std::string folder = std::string(sysPrefsFolder()) + cfgPrefsSubfolder();
    for (const char* name : {"rorere.cfg", "rorere.xml"})
        std::remove((folder + name).c_str());
}

void QX3AppDelegate::updateLoginEnabled()
{
    if (view)
        view->setStartButtonsEnabled(!view->userNameField().empty() && !view->passwordField().empty());
}

void QX3AppDelegate::controlTextDidChange() { updateLoginEnabled(); }

void QX3AppDelegate::controlTextDidBeginEditing()
{
    // Editing starts from an empty field, so typing replaces the remembered password.
    if (view && view->passwordField() == kPasswordPlaceholder) {
        view->setPasswordField("");
        updateLoginEnabled();
    }
}

void QX3AppDelegate::clearUserNameAndPassword()
{
    userName.clear();
    userPassword.clear();
    if (view) {
        view->setUserNameField("");
        view->setPasswordField("");
    }
    updateLoginEnabled();
    saveUserNamePassword();
}

// The digest lives in the user-defaults file, which is written with mode 0600.
void QX3AppDelegate::saveUserNamePassword()
{
    platDefaultsSetBool("QX3OL_RememberUserPassword", rememberUserPassword);
    platDefaultsSetString("QX3OL_UserPassword", rememberUserPassword ? userPassword.c_str() : "");
    platDefaultsSetString("QX3OL_UserName", userName.c_str());
}

void QX3AppDelegate::loadUserNamePassword()
{
    std::string value;
    userName = platDefaultsLookup("QX3OL_UserName", value) ? value : std::string();
    rememberUserPassword = false;
    if (platDefaultsLookup("QX3OL_RememberUserPassword", value))
        rememberUserPassword = value == "1" || value == "true" || value == "YES" || value == "yes";
    if (rememberUserPassword && platDefaultsLookup("QX3OL_UserPassword", value))
        userPassword = value;
}

void QX3AppDelegate::setHallmereStatus(const std::string& text)
{
    const std::string shown = launcherLocalized(text);
    std::printf("[launcher] %s\n", shown.c_str());
    std::fflush(stdout);
    if (!view)
        return;
    view->setStatus(shown);
    view->pump();
    // The text stays readable before the next step replaces it; the windows keep drawing.
    const uint64_t until = platMicroseconds() + uint64_t(statusPauseSeconds * 1e6);
    while (platMicroseconds() < until) {
        timespec ts{0, 20 * 1000 * 1000};
        nanosleep(&ts, nullptr);
        view->pump();
    }
}

void QX3AppDelegate::setShowDownloadProgress(bool show)
{
    if (isHidingDownloadProgress == !show)
        return;
    isHidingDownloadProgress = !show;
    if (view)
        view->setDownloadBoxShown(show);
}

bool QX3AppDelegate::shouldUpdateStatus()
{
    const uint64_t now = gNow();
    if (lastStatusUpdateTime != 0 && now - lastStatusUpdateTime < 250000)
        return false;
    lastStatusUpdateTime = now;
    return true;
}

// ---- the state machine ------------------------------------------------------------------------

void QX3AppDelegate::launchOnline()
{
    if (state != 1)
        return;
    long v[4] = {0, 0, 0, 0};
    parseVersion(QX3_VERSION_TEXT, v);
    session = 0;
    arena = v[3] == 255 ? 1 : 222;
    advanceState();
}

void QX3AppDelegate::launchTraining()
{
    if (state != 1)
        return;
    arena = 22;
    session = 0;
    advanceState();
}

void QX3AppDelegate::changeState(int newState)
{
    state = newState;
    advanceState();
}

void QX3AppDelegate::cancelDownload()
{
    if (downloader)
        downloader->abortDownload();
    if (downloadPollTimer) {
        platTimerInvalidate(downloadPollTimer);
        downloadPollTimer = 0;
    }
    changeState(11);
}

void QX3AppDelegate::advanceState()
{
    struct Step {
        Step() { ++gStepDepth; }
        ~Step() { --gStepDepth; }
    } step;
    if (error.isSet()) {
        showError();
        // A page the server asked to open ends the launcher normally; anything else is a failure.
        platAppTerminate(error.domain == "HALLMERE" && error.code == -1 ? 0 : SYS_EXIT_FAILURE);
        return;
    }
    switch (state) {
    case 0:
        state = 1;
        break;
    case 1:
        setHallmereStatus("Connecting to server.");
        if (view)
            view->showStatusWindow();
        if (!isConnectedToAuthenticationServer) {
            // State 2 first: a connection that fails at once returns to state 1 from inside.
            state = 2;
            connectToAuthenticationServer();
            // A host that does not resolve, or a connect refused at once: shown now, since no
            // callback will come.
            if (error.isSet())
                advanceState();
            break;
        }
        [[fallthrough]];
    case 2:
        setHallmereStatus("Getting user login information.");
        state = 3;
        if (view) {
            userName = view->userNameField();
            const std::string typed = view->passwordField();
            if (typed != kPasswordPlaceholder)
                userPassword = launcherMD5Hex(typed);
            rememberUserPassword = view->rememberChecked();
        }
        saveUserNamePassword();
        [[fallthrough]];
    case 3:
        setHallmereStatus("Logging into server to check for updates.");
        state = 5;
        login();
        break;
    case 5: {
        if (dorvTimer) {
            platTimerInvalidate(dorvTimer);
            dorvTimer = 0;
        }
        if (isConnectedToAuthenticationServer) {
            isConnectedToAuthenticationServer = false;
            ::dorvDisconnect(dorvConnectionIndex);
        }
        if (justPatch) {
            setHallmereStatus("Game is up-to-date.");
            justPatch = false;
            changeState(0);
            break;
        }
        setHallmereStatus("Game is up-to-date, launching game.");
        // The address as the dotted text the game's connection parameters read: a signed decimal
        // number would be negative for every address from 128.0.0.0 up and refused there.
        std::snprintf(optServerIp, sizeof optServerIp, "%s", launcherDottedAddress(authReply.serverIP).c_str());
        std::snprintf(optServerPort, sizeof optServerPort, "%d", int32_t(authReply.serverPort));
        std::snprintf(optServerOtp, sizeof optServerOtp, "%d", int32_t(authReply.otp));
        launchGame();
        state = 6;
        break;
    }
    case 6:
        state = 7;
        break;
    case 7:
        platAppTerminate(0);
        break;
    case 8:
        setHallmereStatus("Game is out-of-date, downloading patch.");
        state = 9;
        downloadPatch();
        break;
    case 9:
        setHallmereStatus("Patch downloaded, launching patcher.");
        setShowDownloadProgress(false);
        launchPatch();
        break;
    case 11:
        state = 1;
        if (view)
            view->hideStatusWindow();
        break;
    default:
        break;
    }
}

// ---- network ----------------------------------------------------------------------------------

void QX3AppDelegate::connectToAuthenticationServer()
{
    isConnectedToAuthenticationServer = true;
    uint32_t* addresses = dorvResolveHost(authServer.c_str());
    if (!addresses || addresses[0] == 0) {
        delete[] addresses;
        error = HMError::make("HALLMERE", 2, nullptr, &authServer);
        return;
    }
    const uint32_t address = addresses[0];
    delete[] addresses;
    if (!isdorvInitialized) {
        isdorvInitialized = true;
        if (launcherNetworkInstaller)
            launcherNetworkInstaller();
        dbgSetLevel(2);
        dbgSetLevel2(2);
        const int registered = authnetRegister(AuthnetHandlers{.onVersion = launcherOnVersionRequest,
                                                               .onReply = launcherOnAuthReply,
                                                               .onFailure = launcherOnChannelFailure});
        if (registered != 0) {
            // No login can travel without the channel: tried again at the next start button.
            std::printf("[launcher] authentication channel registration failed (%d)\n", registered);
            isdorvInitialized = false;
            loginFailed(-registered);
            return;
        }
    }
    dorvTimer = platTimerSchedule(0.1, true, [this] { dorvUpdate(); });
    const int handle = ::dorvConnect(address, authPort, launcherOnConnect, 100000, DORV_KIND_TCP,
                                     launcherOnConnectError);
    if (handle < 0)
        error = HMError::make("HALLMERE-dorv", -handle, nullptr, nullptr);
}

void QX3AppDelegate::dorvUpdate() { dorvPump(100); }

void QX3AppDelegate::dorvConnect(int handle)
{
    dorvConnectionIndex = handle;
    advanceState();
}

void QX3AppDelegate::dorvError(int code)
{
    if (!isConnectedToAuthenticationServer)
        return;
    error = HMError::make("HALLMERE-dorv", code, nullptr, nullptr);
    advanceState();
}

void QX3AppDelegate::login()
{
    static AuthLoginRecord record;
    record = AuthLoginRecord{};
    record.w0 = arena;
    record.w4 = uint32_t(session);
    record.w8 = 0;
    record.w12 = 0x01010007;
    record.kind = 1;
    const int sent = dorvSend(dorvConnectionIndex, authnetLoginHandle, &record);
    if (sent < 0 && sent != -DORV_EWOULDBLOCK) {
        std::printf("[launcher] login could not be sent (%d)\n", sent);
        loginFailed(-sent);
    }
}

void QX3AppDelegate::showError()
{
    std::string message;
    if (error.localizedDescription(message)) {
        std::printf("[launcher] %s\n", message.c_str());
        platShowAlert(launcherLocalized("ERROR").c_str(), message.c_str(), "OK");
    }
}

void QX3AppDelegate::loginFailed(int code)
{
    error = HMError::make("HALLMERE-dorv", code, nullptr, nullptr);
    showError();
    error = HMError();
    if (dorvTimer) {
        platTimerInvalidate(dorvTimer);
        dorvTimer = 0;
    }
    if (isConnectedToAuthenticationServer) {
        isConnectedToAuthenticationServer = false;
        if (dorvConnectionIndex > 0)
            ::dorvDisconnect(dorvConnectionIndex);
    }
    dorvConnectionIndex = -1;
    // Back to waiting for a start button, the status window put away.
    changeState(11);
}

int QX3AppDelegate::verifyApplication(const AuthVersionRecord* request)
{
    static AuthCredentialsRecord answer;
    answer = AuthCredentialsRecord{};
    std::memset(&answer, 0, sizeof answer);
    copyField(answer.user, sizeof answer.user, userName, 15);
    copyField(answer.password, sizeof answer.password, userPassword, 32);
    answer.w52 = request->w0;
    answer.w56 = uint32_t(request->w4);
    answer.w60 = request->w12;
    long v[4] = {0, 0, 0, 0};
    parseVersion(QX3_VERSION_TEXT, v);
    answer.w64 = uint32_t(v[0]) << 24 | uint32_t(v[1]) << 16 | uint32_t(v[2]) << 8 | uint32_t(v[3]);
    char text[96];
    std::snprintf(text, sizeof text, "Found version %ld.%ld.%ld.%ld installed.", v[0], v[1], v[2], v[3]);
    setHallmereStatus(text);
    const int sent = dorvSend(dorvConnectionIndex, authnetCredentialsHandle, &answer);
    if (sent < 0 && sent != -DORV_EWOULDBLOCK) {
        std::printf("[launcher] version answer could not be sent (%d)\n", sent);
        loginFailed(-sent);
    }
    return 0;
}

void QX3AppDelegate::authReplyReceived(const APP_LAUNCH* reply)
{
    // Only the reply to our login counts; a late or repeated one must not step the machine on.
    if (state != 5) {
        std::printf("[launcher] reply %d ignored in state %d\n", reply->appID, state);
        return;
    }
    switch (reply->appID) {
    case 7:
        authReply = *reply;
        changeState(8);
        break;
    case 8:
        clearUserNameAndPassword();
        [[fallthrough]];
    case 0:
    case 9: {
        const std::string address = launcherReplyAddress(*reply);
        if (launcherIsWebAddress(address))
            platOpenExternal(address);
        else
            std::printf("[launcher] the server named a page that is not a web address; not opened\n");
        error = HMError::make("HALLMERE", -1, nullptr, nullptr);
        advanceState();
        break;
    }
    default:
        authReply = *reply;
        advanceState();
        break;
    }
}
