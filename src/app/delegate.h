// The application delegate: prepares the process (installer, XML error output, data folder,
// settings, options, interface language) and then starts the game at once or sets up the
// launcher. It runs on the application loop (platform/app/app.h), whose timers carry the launch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/launcher.h"
#include "dorv/auth.h"
#include "platform/app/app.h"
#include "platform/launcher/launcher.h"

// The launch guard's handling of the game main routine: runs `run` and turns what it throws
// into an alert; the status the application ends with.
int delegateLaunchGuard(int (*run)());

class QX3AppDelegate : public PlatAppDelegate {
public:
    QX3AppDelegate();
    ~QX3AppDelegate() override;
    // Registers the user defaults "QX3OL_UserName" = "", "QX3OL_UserPassword" = "" and
    // "QX3OL_RememberUserPassword" = false.
    static void initialize();

    // The start-up sequence.
    void applicationDidFinishLaunching() override;
    // Saves the settings store.
    void applicationWillTerminate() override;

    // ---- start-up steps (each its own method, in the order the start-up runs them) ----------
    // Quits a running system installer (the stand-in has none to quit).
    virtual void closeInstaller();
    // Installs empty libxml2 error handlers, so the XML library prints nothing.
    virtual void silenceXmlErrors();
    // Makes the data folder the working folder.
    virtual void changeToDataFolder();
    // Loads the settings store (its result is not used).
    virtual void loadSettings();
    // Parses the option line again, so options override the loaded settings.
    virtual void parseOptions();
    // Picks the interface language from the user's languages and stores "app.language".
    virtual void setLanguage();
    // The launcher's set-up: its windows, remembered credentials, server and first state.
    virtual void setUpLauncher();

    // ---- launching ------------------------------------------------------------------------
    // Only in state 1: launchGame; state 6.
    virtual void launchOffline();
    // Schedules the one-shot 0.1-second launch timer that runs sysmain; state 6.
    virtual void launchGame();
    // The launch guard: closes the launcher windows, runs the game main routine, turns its
    // exceptions into alerts, then ends the application.
    virtual void sysmain();
    // Orders out the settings, launcher and status windows.
    virtual void closeAllWindows();

    // ---- the launcher (src/app/launcher*.cpp) -------------------------------------------------
    // The start buttons: only in state 1 (online: arena 1 for build 255, else 222; training:
    // arena 22); session 0; advanceState.
    void launchOnline();
    void launchTraining();
    void changeState(int newState);
    // One step of the launcher's state machine; an error set before it is shown and ends the
    // application.
    void advanceState();
    void goHome();
    void goOGM();
    void doReadme();
    void resetSettings();
    void updateLoginEnabled();
    void controlTextDidChange();
    void controlTextDidBeginEditing();
    void cancelDownload();
    void clearUserNameAndPassword();
    void loadUserNamePassword();
    void saveUserNamePassword();
    // The status line (held on screen for statusPauseSeconds).
    void setHallmereStatus(const std::string& text);
    void setShowDownloadProgress(bool show);
    // True at most once per 0.25 seconds.
    bool shouldUpdateStatus();

    // Network: connect, login, the server's version check, the library's callbacks, polling.
    void connectToAuthenticationServer();
    void login();
    int verifyApplication(const AuthVersionRecord* request);
    void dorvConnect(int handle);
    void dorvError(int code);
    void dorvUpdate();
    // What the launcher does with the server's reply.
    void authReplyReceived(const APP_LAUNCH* reply);
    // Shows the error set in `error` as an alert (nothing when it has no message).
    void showError();
    // A login step that cannot go on (the channel not registered, the login or the version answer
    // not sent): shows the library's error `code`, closes the connection and returns to state 1.
    void loginFailed(int code);

    // Update download.
    void downloadPatch();
    void launchPatch();
    void movePatchToTrash();
    void downloaderDidStart();
    void downloaderBytesReceived(int64_t received);
    void downloaderBytesReceivedOutOf(int64_t received, int64_t total);
    void downloaderDidDownloadFile(const std::string& path);
    void downloaderDidFailWithError(const std::string& rootError);

    // Settings window.
    void openSettings();
    void doOK();
    void doCancel();
    // Stops a calibration and closes the joysticks the settings window opened.
    void closeSettingsJoysticks();
    void populateDisplayMenu();
    void populateResolutionMenu();
    void populateDepthMenu();
    void populateRefreshMenu();
    void displayMenuChanged();
    void resolutionMenuChanged();
    void depthMenuChanged();
    void refreshMenuChanged();
    void setDisplayMask(int mask);
    void setResolutionWidth(int width, int height);
    void setBitDepth(int depth);
    void setRefreshRate(int rate);
    void setupJoyMenu(int slot);
    void setJoySelection(int slot, int joyId);
    void joyChanged(int slot);
    void doCalibrate(int slot);
    void calibrationEnd(int slot, bool ok);
    void hidUpdate();

    // The launcher state (0 start, 1 waiting for a start button, 6 game launched, ...).
    int state = 0;
    bool justPatch = false;
    int arena = 0;
    int session = 0;
    std::string userName;
    std::string userPassword;
    bool rememberUserPassword = false;
    std::string authServer;
    unsigned short authPort = 0;
    int dorvConnectionIndex = -1;
    bool isConnectedToAuthenticationServer = false;
    bool isdorvInitialized = false;
    int dorvTimer = 0;
    int launchTimer = 0;
    int hidTimer = 0;
    float downloadBoxResizeHeight = 0.0f;
    bool isHidingDownloadProgress = false;
    // The launcher's windows (null: none, as in tests that drive the logic alone).
    std::unique_ptr<PlatLauncherView> view;
    // The error that ends the launcher (HMError).
    HMError error;
    APP_LAUNCH authReply{};
    std::string patchFilePath;
    std::unique_ptr<HMDownloader> downloader;
    // The folder updates are downloaded to (empty: the user's desktop folder).
    std::string downloadFolder;
    // Test switch: lets the update come from a plain (non-TLS) local server.
    bool allowPlainDownloadForTests = false;
    uint64_t lastStatusUpdateTime = 0;  // microseconds of the application loop's clock
    double statusPauseSeconds = 0.75;
    int windowPumpTimer = 0;
    int downloadPollTimer = 0;
    int selectedMonitor = 0;
    std::unique_ptr<LauncherSettingsModel> settings;
};

// The delegate the launcher's plain callbacks forward to (set by the launcher's set-up).
extern QX3AppDelegate* launcherTarget;

// The interface language (0 English, 1 Italian, 2 French, 3 German, 4 Spanish) of the first
// of the user's languages that equals one of "en", "it", "fr", "de", "es" once put in canonical
// form (language in lower case, "_" for "-"; a regional form such as "de_DE" is not "de");
// `current` when none does.
int delegateLanguageFor(const std::vector<std::string>& languages, int current);

// The version text shown in the launcher's title and sent to the servers.
#define QX3_VERSION_TEXT "1.29.3.255"
