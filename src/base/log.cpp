// The log's repeat counting and the standard streams routed through it.
#include "base/log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/base.h"

void LogRepeats::flush(uint32_t nowMs, bool all, std::string& out)
{
    // The unsigned difference survives the clock's wrap: printed at 0xFFFFFF00 and asked at 0x100,
    // it is 512 ms, still inside the window.
    if (more_ == 0 || (!all && uint32_t(nowMs - printedAt_) < kWindowMs))
        return;
    out += "[log] ";
    out += std::to_string(more_);
    out += more_ == 1 ? " more time: " : " more times: ";
    out += last_;
    out += '\n';
    more_ = 0;
    printedAt_ = nowMs;
}

void LogRepeats::line(const std::string& text, uint32_t nowMs, std::string& out)
{
    if (haveLast_ && text == last_) {
        // Counted before the window is checked: a line printed at 0 and repeated at 400 and 1000
        // gives "2 more times" at 1000.
        ++more_;
        flush(nowMs, false, out);
        return;
    }
    // The old line's count must go out before last_ is overwritten, since flush prints last_.
    flush(nowMs, true, out);
    out += text;
    out += '\n';
    last_ = text;
    // Without this flag an empty first line would pass for a repeat of the empty initial last_.
    haveLast_ = true;
    printedAt_ = nowMs;
}

namespace {

// Its address is the stream's cookie, so it must outlive the FILE.
struct FilteredStream {
    explicit FilteredStream(int descriptor) : fd(descriptor) {}
    int fd;
    FILE* file = nullptr;
    std::string partial;  // the line being written, up to its newline
    LogRepeats repeats;
};

FilteredStream gOut(1), gErr(2);

void writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // On any other error the rest of the text is dropped.
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

// Called with the stream's lock held.
ssize_t writeFiltered(void* cookie, const char* data, size_t size)
{
    auto* s = static_cast<FilteredStream*>(cookie);
    std::string out;
    const uint32_t now = sysGetMilliseconds();
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != '\n') {
            s->partial += data[i];
            continue;
        }
        s->repeats.line(s->partial, now, out);
        s->partial.clear();
    }
    // A line without an end that grows without bound goes out as it is.
    if (s->partial.size() > 65536) {
        out += s->partial;
        s->partial.clear();
    }
    writeAll(s->fd, out);
    // The full size is reported even when the descriptor took less, so stdio sees no error.
    return ssize_t(size);
}

void flushStream(FilteredStream& s, bool all)
{
    if (!s.file)
        return;
    // Pushes buffered text through writeFiltered first, so the counts are up to date; the lock
    // then keeps other writers away from repeats and partial.
    std::fflush(s.file);
    flockfile(s.file);
    std::string out;
    s.repeats.flush(sysGetMilliseconds(), all, out);
    if (all && !s.partial.empty()) {
        out += s.partial;
        s.partial.clear();
    }
    funlockfile(s.file);
    writeAll(s.fd, out);
}

void flushAtExit()
{
    flushStream(gOut, true);
    flushStream(gErr, true);
}

FILE* open(FilteredStream& s)
{
    cookie_io_functions_t io{};
    io.write = writeFiltered;
    FILE* f = fopencookie(&s, "w", io);
    if (f)
        std::setvbuf(f, nullptr, _IOLBF, 4096);
    s.file = f;
    return f;
}

}  // namespace

void logFilterStandardStreams()
{
    if (gOut.file || gErr.file)
        return;
    // Text still held by the old streams must go out before they are replaced.
    std::fflush(stdout);
    std::fflush(stderr);
    // When the new stream cannot be opened, the old one stays in use.
    if (FILE* f = open(gOut))
        stdout = f;
    if (FILE* f = open(gErr))
        stderr = f;
    std::atexit(flushAtExit);
}

void logFlushRepeats()
{
    flushStream(gOut, false);
    flushStream(gErr, false);
}
