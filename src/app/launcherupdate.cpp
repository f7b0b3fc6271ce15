// The update download: the downloader and the launcher's part (credentials, progress display,
// the finished package). The package is only kept: the user is told where it is and installs it.
#include <sys/stat.h>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "app/delegate.h"
#include "app/launcher.h"
#include "app/core/sys.h"
#include "platform/app/app.h"
#include "platform/sys/platform.h"

namespace {

// A host name or address with an optional port: the only server text put into the address.
bool isServerName(const std::string& server)
{
    if (server.empty() || server.size() > 253)
        return false;
    // Colons and brackets admit a port and a bracketed IPv6 address. Refusing '/' and '@' keeps
    // this text from reaching into the path or the user part of the address that url() builds.
    for (char c : server)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':' && c != '[' && c != ']')
            return false;
    return true;
}

// A path on the server without blanks, control characters or characters that end a path.
bool isServerPath(const std::string& file)
{
    if (file.empty() || file.size() > 1024)
        return false;
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and fail
    // the test against 0x20, refusing UTF-8 names. A '/' passes, so the file may lie in a
    // subfolder.
    for (char c : file)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '?' || c == '#' || c == '\\')
            return false;
    return true;
}

}  // namespace

// ---- HMDownloader -----------------------------------------------------------------------------

std::unique_ptr<HMDownloader> HMDownloader::downloaderForFile(const std::string& file, const std::string& server,
                                                              const std::string& protocol, const std::string& user,
                                                              const std::string& password,
                                                              const std::string& directory)
{
    // Only stores the values. The server and file names are checked in startDownload, so a bad one
    // is reported to the delegate as a failed download and not by a null result here.
    std::unique_ptr<HMDownloader> d(new HMDownloader);
    d->file_ = file;
    d->server_ = server;
    d->protocol_ = protocol;
    d->user_ = user;
    d->password_ = password;
    std::error_code ec;
    // Normalizes the text of the path without looking at the disk: "/a/b/../c/" becomes "/a/c/",
    // and the loop below takes off the last slash. A plain "/" keeps its slash because of the size
    // check.
    std::filesystem::path dir = std::filesystem::path(directory).lexically_normal();
    d->directory_ = dir.string();
    while (d->directory_.size() > 1 && d->directory_.back() == '/')
        d->directory_.pop_back();
    return d;
}

std::string HMDownloader::url() const
{
    std::string scheme;
    for (char c : protocol_)
        scheme.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    return scheme + "://" + server_ + "/" + file_;
}

// Set the delegate and the TLS requirement before calling this, since both are used here. A
// refusal is reported before the call returns, so the delegate's failure handler can run inside
// it.
void HMDownloader::startDownload()
{
    PlatDownloadRequest request;
    request.url = url();
    request.user = user_;
    request.password = password_;
    request.folder = directory_;
    request.timeoutSeconds = 60;
    request.requireTls = requireTls_;
    std::string why;
    bytesReceived_ = 0;
    if (server_.empty() || file_.empty())
        why = "the server named no update file";
    else if (!isServerName(server_) || !isServerPath(file_))
        why = "the server named an update location that is not valid";
    else if (download_.start(request, this, why)) {
        // The path is known once the transfer has started, and downloadFinished sets it again from
        // the path it is given.
        downloadedFilePath_ = download_.path();
        return;
    }
    if (delegate_)
        delegate_->downloaderDidFailWithError(why);
}

void HMDownloader::abortDownload() { download_.abort(); }

void HMDownloader::poll(int waitMs) { download_.poll(waitMs); }

// The server's answer: nothing received yet, reported as progress of 0 bytes, then the start.
void HMDownloader::downloadDidStart(int64_t expected)
{
    downloadReceived(0, expected);
    if (delegate_)
        delegate_->downloaderDidStart();
}

void HMDownloader::downloadReceived(int64_t received, int64_t expected)
{
    bytesReceived_ = received;
    if (!delegate_)
        return;
    // A negative expected size means the total is unknown, and the delegate then gets only the
    // received count. A total of 0 still goes to the other call, which guards its division.
    if (expected < 0)
        delegate_->downloaderBytesReceived(received);
    else
        delegate_->downloaderBytesReceivedOutOf(received, expected);
}

void HMDownloader::downloadFinished(const std::string& path)
{
    downloadedFilePath_ = path;
    if (delegate_)
        delegate_->downloaderDidDownloadFile(path);
}

void HMDownloader::downloadFailed(const std::string& error)
{
    if (delegate_)
        delegate_->downloaderDidFailWithError(error);
}

// ---- the launcher's part ----------------------------------------------------------------------

namespace {

// The user's trash folder ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash); empty when unknown.
std::string trashFolder()
{
    // A variable that is set but empty counts as missing, so it cannot turn into a folder directly
    // under the root.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::string(data) + "/Trash";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/Trash";
    return std::string();
}

}  // namespace

// Clears the way for a new download by moving the earlier package out of its folder. The
// std::filesystem calls that touch the disk report through ec and do not throw, so a failed move
// only prints a message and the update goes on.
void QX3AppDelegate::movePatchToTrash()
{
    if (patchFilePath.empty())
        return;
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path source(patchFilePath);
    const std::string trash = trashFolder();
    if (!trash.empty() && fs::exists(source, ec)) {
        fs::create_directories(fs::path(trash) / "files", ec);
        fs::create_directories(fs::path(trash) / "info", ec);
        // A free name in the trash, with the record the desktop's trash reads.
        std::string name = source.filename().string();
        // If "patch.zip" is taken in the trash, "patch.2.zip" is tried next, then "patch.3.zip",
        // with n stopping below 1000.
        for (int n = 2; fs::exists(fs::path(trash) / "files" / name, ec) && n < 1000; ++n)
            name = source.stem().string() + "." + std::to_string(n) + source.extension().string();
        // A rename cannot cross file systems. If the trash lies on another one, ec is set and the
        // package stays where it was.
        fs::rename(source, fs::path(trash) / "files" / name, ec);
        if (!ec) {
            char when[32];
            std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &local);
            // Written only after the move succeeded, so no record exists without its file. The
            // record must carry the name chosen above, because the trash pairs the two by name.
            // Path holds the original place, for restoring.
            std::ofstream((fs::path(trash) / "info" / (name + ".trashinfo")).string())
                << "[Trash Info]\nPath=" << fs::absolute(source, ec).string() << "\nDeletionDate=" << when << "\n";
        } else {
            std::printf("[launcher] the earlier update %s could not be moved to the trash\n", patchFilePath.c_str());
        }
    }
    // Forgotten even when the move failed, so a later call does not try the same file again.
    patchFilePath.clear();
}

void QX3AppDelegate::downloadPatch()
{
    movePatchToTrash();
    std::string server, file;
    launcherUpdateLocation(authReply, server, file);
    // The credential the update server expects.
    std::string user, password;
    if (arena < 200) {
        // The cast prints the value as signed 32-bit: one with all 32 bits set becomes "-1". In
        // this branch the user name serves as the password.
        user = authReply.protocol == 2 ? std::string("anonymous") : std::to_string(int32_t(authReply.otp));
        password = userName;
    } else {
        user = userName;
        password = userPassword;
    }
    setHallmereStatus(launcherFormat(launcherLocalized("Downloading: %@"), file));
    if (view) {
        view->setProgress(true, 0.0);
        view->setDownloadStatus(launcherLocalized("(waiting for download to begin)"));
    }
    const std::string folder = downloadFolder.empty() ? launcherDesktopFolder() : downloadFolder;
    // A desktop without its folder (a fresh account) still takes the update.
    if (!folder.empty())
        platMakeFolders(folder);
    downloader = HMDownloader::downloaderForFile(file, server, "FTP", user, password, folder);
    downloader->setDelegate(this);
    // TLS is required unless the test switch is set. This has to precede startDownload, which
    // copies the flag into the request.
    downloader->setRequireTls(!allowPlainDownloadForTests);
    if (downloadPollTimer)
        platTimerInvalidate(downloadPollTimer);
    // Scheduled before startDownload because a refused start calls downloaderDidFailWithError at
    // once, and that handler cancels this timer. Scheduled afterwards, it would keep running after
    // such a failure.
    downloadPollTimer = platTimerSchedule(0.05, true, [this] {
        if (downloader)
            downloader->poll(0);
    });
    downloader->startDownload();
    // The start may already have failed and advanced the state, so the progress display is shown
    // only for a running transfer.
    if (downloader && downloader->running())
        setShowDownloadProgress(true);
}

void QX3AppDelegate::downloaderDidStart() {}

void QX3AppDelegate::downloaderBytesReceived(int64_t received)
{
    // The bar is set on each call, but the text only when shouldUpdateStatus allows it.
    if (view)
        view->setProgress(false, 0.0);
    if (!shouldUpdateStatus())
        return;
    char text[96];
    // Whole kilobytes, rounded down: 1535 bytes show as 1 KB.
    std::snprintf(text, sizeof text, "Downloaded %" PRId64 " KB", received / 1024);
    if (view)
        view->setDownloadStatus(text);
}

void QX3AppDelegate::downloaderBytesReceivedOutOf(int64_t received, int64_t total)
{
    if (!shouldUpdateStatus())
        return;
    // A total of 0 gives 0 percent and avoids the division. 524288 of 2097152 bytes show as 512 KB
    // of 2048 KB, 25.0%.
    const double percent = total > 0 ? double(received) / double(total) * 100.0 : 0.0;
    char text[128];
    std::snprintf(text, sizeof text, "Downloaded %" PRId64 " KB of %" PRId64 " KB, %3.1f%%", received / 1024,
                  total / 1024, percent);
    if (view) {
        view->setProgress(true, percent);
        view->setDownloadStatus(text);
    }
}

// Runs inside HMDownloader::downloadFinished, so destroying downloader at this point would destroy
// the object whose method is still running.
void QX3AppDelegate::downloaderDidDownloadFile(const std::string& path)
{
    if (downloadPollTimer) {
        platTimerInvalidate(downloadPollTimer);
        downloadPollTimer = 0;
    }
    if (view) {
        // Set outright, because shouldUpdateStatus may have held back the last progress report.
        view->setProgress(true, 100.0);
        view->setDownloadStatus(launcherLocalized("download completed"));
    }
    // Stored before advanceState so that it is in place when launchPatch names the file and when
    // movePatchToTrash later looks for it.
    patchFilePath = path;
    advanceState();
}

// Reached from a running transfer or straight from startDownload. The timer is stopped and error
// set before advanceState, so the next state starts with both settled.
void QX3AppDelegate::downloaderDidFailWithError(const std::string& rootError)
{
    if (downloadPollTimer) {
        platTimerInvalidate(downloadPollTimer);
        downloadPollTimer = 0;
    }
    error = HMError::make("HALLMERE", 3, &rootError, nullptr);
    advanceState();
}

void QX3AppDelegate::launchPatch()
{
    state = 10;
    // The package is not opened or run: nothing has checked it. The user installs it.
    const std::string message = "The update was saved as \"" + patchFilePath +
                                "\". It has not been opened or installed: check it and install it, then start the "
                                "game again.";
    std::printf("[launcher] update saved as %s (not opened)\n", patchFilePath.c_str());
    // Flushed before the alert, so the line is out even while the alert waits or if stdout is a
    // buffered file.
    std::fflush(stdout);
    platShowAlert(launcherLocalized("Update downloaded").c_str(), message.c_str(), "OK");
    platAppTerminate(0);
}
