// The launcher's pieces that stand apart from the application delegate: its error type, the
// update downloader, its string table, the password digest, the reading of the server's update
// location and the check of web addresses the server names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/launcher/launcher.h"

struct APP_LAUNCH;
class QX3AppDelegate;

// ---- errors -----------------------------------------------------------------------------------

// An error that ends the launcher. Domains: "HALLMERE" (code 2: the server's host name does not
// resolve, `data` = the host name; code 3: the download failed, `rootError` = its reason; code
// -1: the server asked to open a web page, no message) and "HALLMERE-dorv" (a network library
// error code). An empty domain means no error.
struct HMError {
    std::string domain;
    int code = 0;
    std::string rootError;  // "ROOT ERROR": the underlying error's description
    std::string data;       // "DATA"
    bool hasRootError = false;
    bool hasData = false;

    bool isSet() const { return !domain.empty(); }
    // With an underlying error the user information is only that error; without one, `data`.
    static HMError make(const std::string& domain, int code, const std::string* rootError,
                        const std::string* data);
    // The message shown in the alert; false when the error has none (code -1 of "HALLMERE").
    bool localizedDescription(std::string& out) const;
};

// ---- texts ------------------------------------------------------------------------------------

// The launcher's text for a key or English text: its entry in the launcher's string table, else
// the key itself.
std::string launcherLocalized(const std::string& key);
// Formats a table text holding one "%@" (or "%d") with the given value.
std::string launcherFormat(const std::string& text, const std::string& value);

// ---- the authentication server ------------------------------------------------------------------

// The value of the "-authserver" command-line option, or null when it is not given.
const char* launcherAuthServerOption();
// Splits "host" or "host:port" into the host and port (27015 when none is given). A bad port or
// an over-long name gives the built-in host and port 27015, false and a log line.
bool launcherSplitAuthServer(const char* text, std::string& host, uint16_t& port);

// An IPv4 address (host order, first byte highest) as dotted text: the form of the serverip
// option that the game's connection parameters read.
std::string launcherDottedAddress(uint32_t address);

// ---- credentials and replies -------------------------------------------------------------------

// The MD5 digest of the text's bytes as 32 lower-case hexadecimal digits.
std::string launcherMD5Hex(const std::string& text);

// The update location in a reply's data: the server's host name and the file's path on it.
// False when the data holds no second text (both are then empty).
bool launcherUpdateLocation(const APP_LAUNCH& reply, std::string& server, std::string& file);

// The first text of the reply's data (the web address of the codes that open a page), bounded
// by the data's size.
std::string launcherReplyAddress(const APP_LAUNCH& reply);

// True for an "http://" or "https://" address with a host and no blanks or control characters:
// the only addresses the launcher opens for the server.
bool launcherIsWebAddress(const std::string& address);

// Test hook: the clock of the status-update throttle (null: the monotonic clock).
void launcherSetClockForTests(uint64_t (*now)());

// The user's desktop folder ($XDG_DESKTOP_DIR, else $HOME/Desktop), where updates go.
std::string launcherDesktopFolder();

// ---- the update downloader ----------------------------------------------------------------------

// Downloads one file from a server into a folder and reports to the launcher. The credential is
// offered once; a refused credential ends the download.
class HMDownloader : private PlatDownloadListener {
public:
    static std::unique_ptr<HMDownloader> downloaderForFile(const std::string& file, const std::string& server,
                                                           const std::string& protocol,
                                                           const std::string& user, const std::string& password,
                                                           const std::string& directory);
    void setDelegate(QX3AppDelegate* delegate) { delegate_ = delegate; }
    void setRequireTls(bool require) { requireTls_ = require; }
    // Starts the download; a download that cannot start reports its failure at once.
    void startDownload();
    void abortDownload();
    // Advances the running download (from the launcher's poll timer).
    void poll(int waitMs = 0);
    bool running() const { return download_.running(); }

    const std::string& file() const { return file_; }
    const std::string& server() const { return server_; }
    const std::string& directory() const { return directory_; }
    const std::string& downloadedFilePath() const { return downloadedFilePath_; }
    int64_t bytesReceived() const { return bytesReceived_; }
    // The address the download asks for: protocol "://" server "/" file.
    std::string url() const;

private:
    void downloadDidStart(int64_t expected) override;
    void downloadReceived(int64_t received, int64_t expected) override;
    void downloadFinished(const std::string& path) override;
    void downloadFailed(const std::string& error) override;

    std::string file_, server_, protocol_, user_, password_, directory_;
    std::string downloadedFilePath_;
    int64_t bytesReceived_ = 0;
    bool requireTls_ = true;
    QX3AppDelegate* delegate_ = nullptr;
    PlatDownload download_;
};

// ---- the settings window's model ----------------------------------------------------------------

struct LauncherSettingsModel;

// ---- windows --------------------------------------------------------------------------------------

// Makes the launcher's windows; set by the program (the GTK view) before the application runs.
// Null: the launcher runs without windows.
using LauncherViewFactory = std::unique_ptr<PlatLauncherView> (*)(PlatLauncherActions* actions);
extern LauncherViewFactory launcherViewFactory;

// Installs the game client's message handlers and starts the network library, once per process;
// the launcher runs it before its first connection. Set by the program (null: the library is
// already running, as in tests).
extern int (*launcherNetworkInstaller)();
