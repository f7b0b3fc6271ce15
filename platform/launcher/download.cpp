// Downloads over libcurl's multi interface, advanced by poll from the application loop. FTP
// downloads require TLS on both connections unless the request says otherwise. The file is
// written to a temporary file beside its final name and renamed into place when complete.
#include <curl/curl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/launcher/launcher.h"

namespace {

// Runs one file transfer at a time, with a curl easy handle inside a curl multi handle. start
// derives the local name, opens a temporary file and sets up both handles. Each poll lets libcurl
// work, during which the write callback stores bytes and queues events rather than calling the
// listener. Once libcurl has returned, poll delivers the queue, looks for the end of the transfer,
// renames or removes the file and reports the result. The easy handle doubles as the running flag,
// so releasing it, as abort does, ends a transfer.
void curlGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The local file name: the last component of the address's path, when it is a usable name.
bool fileNameOf(const std::string& url, std::string& name)
{
    std::string path = url;
    size_t scheme = path.find("://");
    if (scheme == std::string::npos)
        return false;
    path = path.substr(scheme + 3);
    size_t slash = path.find('/');
    if (slash == std::string::npos)
        return false;
    path = path.substr(slash);
    size_t cut = path.find_first_of("?#");
    if (cut != std::string::npos)
        path.resize(cut);
    name = path.substr(path.find_last_of('/') + 1);
    if (name.empty() || name == "." || name == ".." || name.size() > 255)
        return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\')
            return false;
    return true;
}

// A clear reason for a failed transfer.
std::string describe(CURLcode code, const char* detail)
{
    switch (code) {
    case CURLE_USE_SSL_FAILED:
        return "the update server offers no secure (TLS) connection, so nothing was downloaded";
    case CURLE_LOGIN_DENIED:
        return "the update server refused the login";
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return "the update file was not found on the server";
    case CURLE_COULDNT_RESOLVE_HOST:
        return "the update server's name could not be resolved";
    case CURLE_COULDNT_CONNECT:
        return "the update server could not be reached";
    case CURLE_OPERATION_TIMEDOUT:
        return "the update server stopped answering";
    case CURLE_PEER_FAILED_VERIFICATION:
        return "the update server's certificate could not be verified";
    default:
        break;
    }
    std::string text = curl_easy_strerror(code);
    if (detail && *detail)
        text += std::string(" (") + detail + ")";
    return text;
}

}  // namespace

struct PlatDownload::Impl {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    FILE* out = nullptr;
    std::string path;      // the final name
    std::string tempPath;  // where the bytes go until the transfer is complete
    PlatDownloadListener* listener = nullptr;
    // libcurl writes its detailed message here during the transfer, so the buffer has to live as
    // long as the easy handle.
    char errorText[CURL_ERROR_SIZE] = {};
    int64_t received = 0;
    bool started = false;
    bool writeFailed = false;

    // Events gathered inside libcurl's callbacks, delivered once it has returned.
    struct Event {
        int kind;  // 0 start, 1 progress
        int64_t received, expected;  // expected: -1 when the server sent no length
    };
    std::vector<Event> events;

    static size_t write(char* data, size_t size, size_t count, void* user)
    {
        Impl* self = static_cast<Impl*>(user);
        const size_t bytes = size * count;
        // Returning fewer bytes than were offered makes libcurl end the transfer with an error;
        // writeFailed lets poll report it as a disk problem.
        if (!self->out || std::fwrite(data, 1, bytes, self->out) != bytes) {
            self->writeFailed = true;
            return 0;
        }
        curl_off_t length = -1;
        curl_easy_getinfo(self->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // A length of 0 counts as unknown too. For an 8000-byte file arriving as 5000 and 3000
        // bytes the queue gets {0, 0, 8000}, {1, 5000, 8000} and {1, 8000, 8000}.
        const int64_t expected = length > 0 ? int64_t(length) : -1;
        if (!self->started) {
            self->started = true;
            self->events.push_back({0, 0, expected});
        }
        self->received += int64_t(bytes);
        self->events.push_back({1, self->received, expected});
        return bytes;
    }

    // Returns the object to idle and can be called when it already is. The easy handle leaves the
    // multi handle before either is cleaned up, the order libcurl asks for, and the file is closed
    // only after libcurl can no longer write to it.
    void release(bool removeFile)
    {
        if (easy) {
            if (multi)
                curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            easy = nullptr;
        }
        if (multi) {
            curl_multi_cleanup(multi);
            multi = nullptr;
        }
        if (out) {
            std::fclose(out);
            out = nullptr;
        }
        if (removeFile && !tempPath.empty())
            unlink(tempPath.c_str());
        tempPath.clear();
    }

    // Closes the complete temporary file and renames it over the final name.
    bool finish()
    {
        // Buffered bytes may fail to reach the disk only now, so both results count. fclose ends
        // the stream even when it fails, hence the reset of out. On failure tempPath is kept, so
        // that release(true) can still remove the file.
        const bool flushed = out && std::fflush(out) == 0;
        const bool closed = out && std::fclose(out) == 0;
        out = nullptr;
        if (!flushed || !closed || std::rename(tempPath.c_str(), path.c_str()) != 0)
            return false;
        tempPath.clear();
        return true;
    }
};

PlatDownload::PlatDownload() : impl_(new Impl) {}

PlatDownload::~PlatDownload() { impl_->release(impl_->easy != nullptr); }

bool PlatDownload::running() const { return impl_->easy != nullptr; }

const std::string& PlatDownload::path() const { return impl_->path; }

bool PlatDownload::start(const PlatDownloadRequest& request, PlatDownloadListener* listener, std::string& error)
{
    // A transfer still running is dropped without events, and its temporary file removed, before
    // its state is reused.
    abort();
    curlGlobalInit();
    Impl& d = *impl_;
    std::string name;
    if (!fileNameOf(request.url, name)) {
        error = "the update address names no file";
        return false;
    }
    d.path = request.folder + "/" + name;
    // Hidden, beside the final name, and short enough for the longest name allowed.
    d.tempPath = request.folder + "/." + name.substr(0, 200) + ".XXXXXX";
    // mkstemp replaces the six X characters in place, so tempPath then holds the real name. It
    // creates the file for its owner alone; fchmod opens it for reading by others, and the rename
    // keeps that mode.
    const int fd = mkstemp(d.tempPath.data());
    if (fd >= 0)
        fchmod(fd, 0644);
    d.out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!d.out) {
        if (fd >= 0) {
            close(fd);
            unlink(d.tempPath.c_str());
        }
        error = "the update could not be written to " + d.path;
        d.path.clear();
        d.tempPath.clear();
        return false;
    }
    d.listener = listener;
    d.received = 0;
    d.started = false;
    d.writeFailed = false;
    d.events.clear();
    d.errorText[0] = '\0';
    d.multi = curl_multi_init();
    d.easy = curl_easy_init();
    if (!d.multi || !d.easy) {
        d.release(true);
        error = "the download could not be set up";
        return false;
    }
    CURL* e = d.easy;
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    // Another scheme gets past fileNameOf but is refused by libcurl once the transfer runs, so it
    // arrives as a failure event and not as an error from start.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
    curl_easy_setopt(e, CURLOPT_USERNAME, request.user.c_str());
    curl_easy_setopt(e, CURLOPT_PASSWORD, request.password.c_str());
    curl_easy_setopt(e, CURLOPT_USE_SSL, long(request.requireTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &d);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, d.errorText);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, long(request.timeoutSeconds));
    // A transfer that stalls for the time-out is given up.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Works with the limit above: less than 1 byte per second over this many seconds, 60 by
    // default, ends in CURLE_OPERATION_TIMEDOUT.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(request.timeoutSeconds));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    if (curl_multi_add_handle(d.multi, e) != CURLM_OK) {
        d.release(true);
        error = "the download could not be started";
        return false;
    }
    return true;
}

void PlatDownload::poll(int waitMs)
{
    Impl& d = *impl_;
    if (!d.easy)
        return;
    int runningHandles = 0;
    curl_multi_perform(d.multi, &runningHandles);
    if (runningHandles > 0 && waitMs > 0) {
        curl_multi_poll(d.multi, nullptr, 0, waitMs, nullptr);
        curl_multi_perform(d.multi, &runningHandles);
    }
    // Progress first; the listener may abort, which ends the delivery.
    std::vector<Impl::Event> events;
    // The queue is moved to a local vector because a listener may call abort or start from its
    // event, and start clears d.events.
    events.swap(d.events);
    PlatDownloadListener* listener = d.listener;
    for (const Impl::Event& ev : events) {
        if (!d.easy || !listener)
            return;
        if (ev.kind == 0)
            listener->downloadDidStart(ev.expected);
        else
            listener->downloadReceived(ev.received, ev.expected);
    }
    if (!d.easy)
        return;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(d.multi, &left)) {
        if (msg->msg != CURLMSG_DONE || msg->easy_handle != d.easy)
            continue;
        const CURLcode code = msg->data.result;
        const std::string detail = d.errorText;
        const bool writeFailed = d.writeFailed;
        // A copy, since the listener receives it by reference and a new start would change d.path.
        const std::string path = d.path;
        // finish runs only after a good transfer. If it fails, the else branch sees CURLE_OK and
        // reports a write error.
        if (code == CURLE_OK && d.finish()) {
            // The handles are released before the listener is told, so running() is already false
            // inside its last event.
            d.release(false);
            if (listener) {
                // No data reached the write callback, as with an empty file, so the start event is
                // made up here with length 0.
                if (!d.started)
                    listener->downloadDidStart(0);
                listener->downloadFinished(path);
            }
        } else {
            d.release(true);
            if (listener)
                listener->downloadFailed(writeFailed || code == CURLE_OK ? "the update could not be written to " + path
                                                                         : describe(code, detail.c_str()));
        }
        // release has destroyed the multi handle, so the message loop must not read from it again.
        return;
    }
}

void PlatDownload::abort() { impl_->release(impl_->easy != nullptr); }
