// The launcher's windows, the update download and the opening of pages and files, with no
// toolkit type in sight. The program's launcher logic talks to its windows through
// PlatLauncherView and hears from them through PlatLauncherActions; the real view is made of
// GTK 3 windows with a WebKitGTK page view (launcher_gtk.cpp), tests use their own. Downloads run
// over libcurl and are polled from the application loop; pages and files open with "xdg-open"
// started without a shell.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// ---- the windows ------------------------------------------------------------------------------

// The pop-up menus of the settings window.
enum PlatLauncherPopup {
    PLAT_POPUP_DISPLAY = 0,
    PLAT_POPUP_RESOLUTION,
    PLAT_POPUP_DEPTH,
    PLAT_POPUP_REFRESH,
    PLAT_POPUP_CONNECTION,
    PLAT_POPUP_JOY1,  // PLAT_POPUP_JOY1 + 0..3
    PLAT_POPUP_COUNT = PLAT_POPUP_JOY1 + 4,
};

struct PlatMenuItem {
    std::string title;
    bool enabled = true;
};

// What the user does in the launcher's windows.
class PlatLauncherActions {
public:
    virtual ~PlatLauncherActions() = default;
    // Login window.
    virtual void launchOnline() = 0;
    virtual void launchTraining() = 0;
    virtual void launchOffline() = 0;
    virtual void clearUserNameAndPassword() = 0;
    virtual void loginTextChanged() = 0;        // user name or password edited, check box toggled
    virtual void passwordBeganEditing() = 0;    // the password field took the focus
    virtual void goHome() = 0;
    virtual void goTraining() = 0;
    virtual void doReadme() = 0;
    virtual void resetSettings() = 0;
    virtual void openSettings() = 0;
    virtual void windowClosed() = 0;            // the login window was closed by the user
    // Status window.
    virtual void cancelDownload() = 0;
    // Settings window.
    virtual void settingsOK() = 0;
    virtual void settingsCancel() = 0;
    virtual void popupChanged(int popup) = 0;   // PlatLauncherPopup
    virtual void calibrate(int slot) = 0;       // 1..4
    virtual void calibrationEnded(int slot, bool ok) = 0;
};

// The launcher's windows as the logic sees them.
class PlatLauncherView {
public:
    virtual ~PlatLauncherView() = default;

    // Login window.
    virtual void showLauncherWindow(const std::string& title) = 0;
    virtual std::string userNameField() = 0;
    virtual void setUserNameField(const std::string& text) = 0;
    virtual std::string passwordField() = 0;
    virtual void setPasswordField(const std::string& text) = 0;
    virtual bool rememberChecked() = 0;
    virtual void setRememberChecked(bool on) = 0;
    virtual void setStartButtonsEnabled(bool enabled) = 0;
    // Loads a web address into the page view.
    virtual void loadPage(const std::string& address) = 0;

    // Status window.
    virtual void showStatusWindow() = 0;
    virtual void hideStatusWindow() = 0;
    virtual void setStatus(const std::string& text) = 0;
    virtual void setDownloadBoxShown(bool shown) = 0;
    // Determinate bars show `percent` (0..100); an indeterminate bar pulses.
    virtual void setProgress(bool determinate, double percent) = 0;
    virtual void setDownloadStatus(const std::string& text) = 0;

    // Settings window.
    virtual void setPopup(int popup, const std::vector<PlatMenuItem>& items, int selected) = 0;
    // The selected index of a pop-up, -1 when none.
    virtual int popupSelection(int popup) = 0;
    virtual void setCalibrateButton(int slot, const std::string& title, bool enabled) = 0;
    virtual void showSettingsWindow(bool shown) = 0;
    // A sheet with "OK" and "Cancel" over the settings window; its end comes back through
    // PlatLauncherActions::calibrationEnded.
    virtual void showCalibrationSheet(int slot, const std::string& title, const std::string& message) = 0;

    // Handles the windows' pending events (called from the application loop).
    virtual void pump() = 0;
    // Destroys every window and leaves the toolkit's loop; the view does nothing afterwards.
    virtual void closeAll() = 0;
};

// The GTK view; null when no display can be opened. The actions object is not owned.
std::unique_ptr<PlatLauncherView> platLauncherCreateGtkView(PlatLauncherActions* actions);
// Shows alerts (platShowAlert) as GTK message dialogs from now on, when a display can be opened.
void platLauncherUseGtkAlerts();

// Test hooks of the GTK view, for the tests alone: the program calls none of them (they need a
// display; without one they return false or nothing).
// Saves the screen as a PNG file.
bool platLauncherSaveScreenshot(const std::string& path);
// The screen position of the centre of a shown widget named by gtk_widget_set_name ("userName",
// "password", "playOffline").
bool platLauncherWidgetCenter(const std::string& name, int& x, int& y);
// The labels of the shown buttons and check boxes, and the texts of shown labels.
std::vector<std::string> platLauncherVisibleLabels();
// The text of the page in the login window's web view (its body, tags left out); "" when there
// is none. It runs the GTK loop and waits up to 5 s for the page's data, so a test may call it
// and the program must not.
std::string platLauncherPageText();
// The number of GTK windows on screen.
int platLauncherShownWindowCount();
// Handles pending GTK events.
void platLauncherPumpEvents();

// ---- opening pages and files -----------------------------------------------------------------

// Opens a web address or a file with the desktop's opener ("xdg-open"), started without a shell
// and not waited for. False when it could not be started.
bool platOpenExternal(const std::string& target);
// Test hook: a function that receives the targets instead (null: the real opener).
void platSetOpenHook(std::function<bool(const std::string&)> hook);

// ---- downloads ---------------------------------------------------------------------------------

struct PlatDownloadRequest {
    std::string url;          // "ftp://host/path"
    std::string user;
    std::string password;
    // Where the file goes, under the last component of the path. It is written to a temporary
    // file beside it and renamed into place only when complete, so a failed download leaves an
    // existing file of that name as it was.
    std::string folder;
    int timeoutSeconds = 60;  // connect and stall time-out
    // TLS is required on the control and data connections ("explicit FTPS"); a server that
    // offers none fails the download. Only tests turn this off, for their plain local server.
    bool requireTls = true;
};

// Events of one download, delivered from PlatDownload::poll.
class PlatDownloadListener {
public:
    virtual ~PlatDownloadListener() = default;
    // The server answered; expected is the file's length, -1 when the server sent none.
    virtual void downloadDidStart(int64_t expected) = 0;
    // Bytes received so far; expected is -1 when the server sent no length.
    virtual void downloadReceived(int64_t received, int64_t expected) = 0;
    virtual void downloadFinished(const std::string& path) = 0;
    virtual void downloadFailed(const std::string& error) = 0;
};

class PlatDownload {
public:
    PlatDownload();
    ~PlatDownload();
    PlatDownload(const PlatDownload&) = delete;
    PlatDownload& operator=(const PlatDownload&) = delete;

    // Starts the transfer (it advances in poll); false, with the reason in `error`, when it
    // cannot start. The listener is not owned and must outlive the download.
    bool start(const PlatDownloadRequest& request, PlatDownloadListener* listener, std::string& error);
    // Advances the transfer, waiting at most waitMs for its sockets, and delivers its events.
    // After the finish or failure event the download is idle.
    void poll(int waitMs = 0);
    // Stops a running transfer without events and removes the partial (temporary) file.
    void abort();
    bool running() const;
    // The local path the file goes to.
    const std::string& path() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
