// The file interface: loose files under the data prefix or members of the mounted archives,
// behind one handle space; preferences-folder helpers and the folder listing.
#include "app/core/file.h"
#include "app/core/filereadall.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/archive.h"
#include "app/core/sys.h"
#include "memmac/mem.h"
#include "platform/sys/platform.h"

namespace {

// An opened archive member. Opening only looks the member up and keeps its directory entry (the
// archive layer has every pending member read into a block before the directory changes, so the
// entry outlives the slot's pending state); its bytes are deciphered at the first read: a read of the whole member straight into the caller's buffer (the common case: size,
// allocate, read), any other read into a block of the slot's own that later reads copy from.
struct MemberSlot {
    int position = 0;
    int length = 0;
    unsigned char* data = nullptr;         // the deciphered member once read into a block
    bool used = false;                     // false when the slot is free
    bool pending = false;                  // opened and not yet read into a block
    const ARCDIRENTRY* entry = nullptr;    // its directory entry, while pending
};

MemberSlot g_slots[FILE_ARCHIVE_SLOTS];
std::atomic<void (*)(const char*)> g_openWatch{nullptr};

void noteOpened(const char* opened)
{
    if (void (*watch)(const char*) = g_openWatch.load(std::memory_order_acquire))
        watch(opened);
}
int g_sourceMode = FILE_SOURCE_LOOSE;
char g_dataPrefix[FILE_DATA_PREFIX_MAX + 1] = ".\\Data\\";

// Files made by fileCreate/fileCreatePrefs are written under a temporary name and renamed over
// their real name when closed, so a crash mid-write leaves the old file whole.
struct PendingRename {
    std::string temp;
    std::string final;
    dev_t dev = 0;
    ino_t ino = 0;
    bool failed = false;  // a write failed or fell short: the old file stays
};
std::mutex g_pendingLock;
PendingRename g_pending[FILE_ARCHIVE_HANDLE_BASE];

MemberSlot* memberSlot(int handle)
{
    if (handle < FILE_ARCHIVE_HANDLE_BASE || handle >= FILE_ARCHIVE_HANDLE_BASE + FILE_ARCHIVE_SLOTS)
        return nullptr;
    MemberSlot* s = &g_slots[handle - FILE_ARCHIVE_HANDLE_BASE];
    return s->used ? s : nullptr;
}

// Reads a pending member into a block of its own; the caller holds the archive lock. A member that
// can no longer be read reads as empty.
void keepBlockLocked(MemberSlot* s)
{
    void* data = nullptr;
    if (arcLoadEntry(s->entry, &data) != 0) {
        fprintf(stderr, "[file] archive member %s cannot be read\n", s->entry->name);
        s->length = 0;
        s->position = 0;
    }
    s->data = static_cast<unsigned char*>(data);
    s->pending = false;
    s->entry = nullptr;
}

// A pending member's whole bytes deciphered into `out`; false when that cannot be done directly.
bool readWholeInto(MemberSlot* s, void* out)
{
    if (!arcGetSet() || sysMutexLock(arcGetMutex()) != 0)
        return false;
    const bool ok = s->pending && arcReadEntryInto(s->entry, out) == 0;
    sysMutexUnlock(arcGetMutex());
    return ok;
}

bool keepBlock(MemberSlot* s)
{
    if (!arcGetSet() || sysMutexLock(arcGetMutex()) != 0)
        return false;
    if (s->pending)
        keepBlockLocked(s);
    sysMutexUnlock(arcGetMutex());
    return true;
}

bool isDescriptor(int handle)
{
    return handle >= 0 && handle < FILE_ARCHIVE_HANDLE_BASE;
}

// The bytes fileGets read from a descriptor past the line it gave out, kept for its next call;
// any other use of the descriptor first gives them back to the file (one seek), so a file read
// line by line costs one read a block instead of a read and a seek a line. Each descriptor is
// used by one thread at a time, as its position is.
struct ReadAhead {
    char block[4096];
    int next = 0, end = 0;
};
std::unique_ptr<ReadAhead> g_ahead[FILE_ARCHIVE_HANDLE_BASE];

// Puts a descriptor's position back where its reader left it.
void settle(int fd)
{
    ReadAhead* a = g_ahead[fd].get();
    if (a && a->end > a->next)
        lseek(fd, a->next - a->end, SEEK_CUR);
    if (a)
        a->next = a->end = 0;
}

// Forgets what was read ahead of a descriptor that is closed or newly opened.
int forgetAhead(int fd)
{
    if (isDescriptor(fd) && g_ahead[fd])
        g_ahead[fd]->next = g_ahead[fd]->end = 0;
    return fd;
}

// Keeps a descriptor only when it fits below the member handles.
int acceptDescriptor(int fd)
{
    if (fd >= FILE_ARCHIVE_HANDLE_BASE) {
        fprintf(stderr, "[fileOpen] descriptor %d collides with archive handles\n", fd);
        close(fd);
        return -1;
    }
    return forgetAhead(fd);
}

// Data prefix + name with '\\' turned to '/'; false when it would not fit a path buffer.
bool loosePath(const char* name, std::string& out)
{
    if (!name)
        return false;
    out = g_dataPrefix;
    out += name;
    if (out.size() >= FILE_PATH_MAX)
        return false;
    std::replace(out.begin(), out.end(), '\\', '/');
    return true;
}

// The real path of an existing loose file, its name matched case-insensitively.
bool resolveLoose(const char* name, std::string& out, bool mustExist)
{
    std::string path;
    if (!loosePath(name, path))
        return false;
    return platResolvePath(path.c_str(), out, mustExist);
}

// Preferences folder + name with '\\' turned to '/'; false when too long or no folder.
bool prefsPath(const char* name, std::string& out)
{
    const char* folder = sysPrefsFolder();
    if (!name || !folder || !*folder)
        return false;
    out = folder;
    out += name;
    if (out.size() >= FILE_PATH_MAX)
        return false;
    std::replace(out.begin(), out.end(), '\\', '/');
    return true;
}

// The path as spelled when it exists, else its case-insensitive match, with its status. The same
// answer as resolving the name first, in one status call where the spelling is right (the usual
// case) instead of two; the resolver is told the spelling is missing and does not ask again, and a
// name missing in every case (a data set asks for many optional files) is answered from its
// folder's listing.
// The path is made in a buffer on the stack and copied out only when found, so a name missing in
// every case costs no string of its own here.
bool statLoose(const char* name, std::string& path, struct stat& st)
{
    if (!name)
        return false;
    char spelled[FILE_PATH_MAX];
    const size_t prefixLength = strlen(g_dataPrefix);
    const size_t nameLength = strlen(name);
    if (prefixLength + nameLength >= FILE_PATH_MAX)
        return false;
    memcpy(spelled, g_dataPrefix, prefixLength);
    memcpy(spelled + prefixLength, name, nameLength + 1);
    const size_t length = prefixLength + nameLength;
    for (char* p = spelled; (p = static_cast<char*>(memchr(p, '\\', size_t(spelled + length - p)))) != nullptr;)
        *p++ = '/';
    if (stat(spelled, &st) == 0) {
        path.assign(spelled, length);
        return true;
    }
    std::string real;
    if (!platResolveMissing(spelled, real) || stat(real.c_str(), &st) != 0)
        return false;
    path = std::move(real);
    return true;
}

// Opens a path for reading and keeps the descriptor only when it is a regular file (its status,
// taken on the descriptor, in st); -1 otherwise.
int openRegular(const std::string& path, int flags, struct stat& st)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Opens a file whose status, taken just before, showed a regular file (never a device or a pipe
// whose opening could block); its status is checked again on the descriptor.
int openCheckedRegular(const std::string& path)
{
    struct stat st;
    const int fd = openRegular(path, 0, st);
    return fd < 0 ? -1 : acceptDescriptor(fd);
}

// Only a regular file is opened: the status taken first keeps a device or pipe from being opened at
// all (opening one can block or act), and the descriptor's own status is checked again.
int openRegularForReading(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return openCheckedRegular(path);
}

// Opens a temporary file beside `path` for writing; the real name replaces it at fileClose.
int createReplacing(const std::string& path)
{
    std::string temp = path + ".XXXXXX";
    std::vector<char> buf(temp.begin(), temp.end());
    buf.push_back('\0');
    int fd = mkostemp(buf.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0)
        return -1;
    temp = buf.data();
    struct stat st;
    if (fstat(fd, &st) != 0 || fd >= FILE_ARCHIVE_HANDLE_BASE) {
        close(fd);
        unlink(temp.c_str());
        return -1;
    }
    std::lock_guard<std::mutex> guard(g_pendingLock);
    g_pending[fd] = PendingRename{temp, path, st.st_dev, st.st_ino};
    return forgetAhead(fd);
}

int statPath(const std::string& path, struct stat& st)
{
    return stat(path.c_str(), &st);
}

// Reads up to `size` bytes into out through `readSome` (which returns the bytes it read, or 0 or less
// at the end or on an error); out keeps what arrived. Returns the count read.
template <typename ReadSome>
int readUpTo(int size, std::string* out, ReadSome readSome)
{
    out->resize((size_t)size);
    int have = 0;
    while (have < size) {
        const long n = readSome(&(*out)[(size_t)have], size - have);
        if (n <= 0)
            break;
        have += (int)n;
    }
    out->resize((size_t)have);
    return have;
}

} // namespace

// ---- by name --------------------------------------------------------------------------------

void fileSetSourceMode(int mode)
{
    g_sourceMode = mode;
}

int fileGetSourceMode()
{
    return g_sourceMode;
}

void fileSetDataPrefix(const char* prefix)
{
    if (!prefix)
        return;
    if (strlen(prefix) > FILE_DATA_PREFIX_MAX) {
        fprintf(stderr, "[fileSetDataPrefix] prefix longer than %d characters ignored\n",
                FILE_DATA_PREFIX_MAX);
        return;
    }
    snprintf(g_dataPrefix, sizeof g_dataPrefix, "%s", prefix);
}

const char* fileGetDataPrefix()
{
    return g_dataPrefix;
}

void fileSetOpenWatch(void (*watch)(const char* opened))
{
    g_openWatch.store(watch, std::memory_order_release);
}

int fileOpenArchiveMember(const char* name)
{
    ARCSET* set = arcGetSet();
    if (!set || !name)
        return -1;
    if (sysMutexLock(arcGetMutex()) != 0)
        return -1;
    int handle = -1;
    for (int i = 0; i < FILE_ARCHIVE_SLOTS; i++) {
        if (g_slots[i].used)
            continue;
        if (const ARCDIRENTRY* e = arcFindEntry(set, name)) {
            MemberSlot& s = g_slots[i];
            s.used = true;
            s.pending = true;
            s.data = nullptr;
            s.entry = e;
            s.length = e->memberLength;
            s.position = 0;
            handle = FILE_ARCHIVE_HANDLE_BASE + i;
        }
        break;
    }
    sysMutexUnlock(arcGetMutex());
    if (handle >= 0)
        noteOpened(name);
    return handle;
}

int fileOpen(const char* name)
{
    if (g_sourceMode == FILE_SOURCE_ARCHIVE)
        return fileOpenArchiveMember(name);
    std::string path;
    struct stat st;
    if (!statLoose(name, path, st) || !S_ISREG(st.st_mode))
        return -1;
    const int handle = openCheckedRegular(path);
    if (handle >= 0)
        noteOpened(path.c_str());
    return handle;
}

int fileCreate(const char* name)
{
    if (g_sourceMode == FILE_SOURCE_ARCHIVE)
        return -1;
    std::string path;
    if (!resolveLoose(name, path, false))
        return -1;
    return createReplacing(path);
}

int fileOpenAppend(const char* name)
{
    if (g_sourceMode == FILE_SOURCE_ARCHIVE)
        return -1;
    std::string path;
    if (!resolveLoose(name, path, false))
        return -1;
    int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    return fd < 0 ? -1 : acceptDescriptor(fd);
}

int fileExists(const char* name)
{
    if (g_sourceMode == FILE_SOURCE_ARCHIVE)
        return arcExists(name);
    std::string path;
    struct stat st;
    return statLoose(name, path, st) ? 1 : 0;
}

int fileSize(const char* name)
{
    if (g_sourceMode == FILE_SOURCE_ARCHIVE)
        return arcMemberSize(name);
    std::string path;
    struct stat st;
    if (!statLoose(name, path, st))
        return -1;
    return st.st_size > 0x7fffffff ? 0x7fffffff : (int)st.st_size;
}

int fileReadAll(const char* name, int limit, std::string* out)
{
    out->clear();
    if (g_sourceMode == FILE_SOURCE_ARCHIVE) {
        const int size = arcMemberSize(name);
        if (size < 0)
            return -1;
        if (size > limit)
            return -2;
        const int handle = fileOpenArchiveMember(name);
        if (handle < 0)
            return -1;
        const int have = readUpTo(size, out, [handle](char* at, int want) {
            return (long)fileRead(handle, at, want);
        });
        fileClose(handle);
        return have;
    }
    std::string path;
    if (!loosePath(name, path))
        return -1;
    // The name as written is the usual case: opened at once, resolved only when that fails. No
    // blocking on a pipe or device: only a regular file is read.
    struct stat st;
    int fd = openRegular(path, O_NONBLOCK, st);
    if (fd < 0) {
        std::string real;
        if (!platResolvePath(path.c_str(), real, true))
            return -1;
        fd = openRegular(real, O_NONBLOCK, st);
        if (fd < 0)
            return -1;
        path = std::move(real);
    }
    noteOpened(path.c_str());
    if (st.st_size > (off_t)limit) {
        close(fd);
        return -2;
    }
    const int have = readUpTo((int)st.st_size, out, [fd](char* at, int want) {
        return (long)read(fd, at, (size_t)want);
    });
    close(fd);
    return have;
}

int fileGetModTime(int* outTime, const char* name)
{
    if (g_sourceMode == FILE_SOURCE_ARCHIVE) {
        if (outTime)
            *outTime = 0;
        return 0;
    }
    std::string path;
    struct stat st;
    if (!statLoose(name, path, st))
        return 0;
    if (outTime)
        *outTime = (int)st.st_mtime;
    return 1;
}

// ---- on a handle ----------------------------------------------------------------------------

int fileRead(int handle, void* buf, int count)
{
    if (handle < 0) {
        if (buf)
            *static_cast<char*>(buf) = '\0';
        return -1;
    }
    if (!buf || count < 0)
        return -1;
    if (isDescriptor(handle)) {
        settle(handle);
        return (int)read(handle, buf, (size_t)count);
    }
    MemberSlot* s = memberSlot(handle);
    if (!s || s->position >= s->length)
        return -1;
    if (s->pending) {
        if (s->position == 0 && count >= s->length && readWholeInto(s, buf)) {
            s->position = s->length;
            return s->length;
        }
        if (!keepBlock(s) || s->position >= s->length)
            return -1;
    }
    int n = std::min(count, s->length - s->position);
    memcpy(buf, s->data + s->position, (size_t)n);
    s->position += n;
    return n;
}

namespace {

// The bytes of one handle, one at a time: a descriptor's through its read-ahead block, a member's
// straight from its deciphered block.
class ByteSource {
public:
    explicit ByteSource(int handle) : handle_(handle)
    {
        if (isDescriptor(handle)) {
            if (!g_ahead[handle])
                g_ahead[handle].reset(new (std::nothrow) ReadAhead);
            ahead_ = g_ahead[handle].get();
        } else if ((member_ = memberSlot(handle)) != nullptr && member_->pending && !keepBlock(member_)) {
            member_ = nullptr;
        }
    }
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;
    bool ok() const { return ahead_ || member_; }
    // The bytes that can be taken without another read, reading the next block when none are left;
    // 0 at the end of the data.
    int window(const char** bytes)
    {
        if (member_) {
            if (!member_->data || member_->position >= member_->length)
                return 0;
            *bytes = reinterpret_cast<const char*>(member_->data) + member_->position;
            return member_->length - member_->position;
        }
        if (ahead_->next == ahead_->end) {
            const ssize_t n = read(handle_, ahead_->block, sizeof ahead_->block);
            if (n <= 0)
                return 0;
            ahead_->next = 0;
            ahead_->end = (int)n;
        }
        *bytes = ahead_->block + ahead_->next;
        return ahead_->end - ahead_->next;
    }
    // Takes `count` bytes of the last window.
    void advance(int count)
    {
        if (member_)
            member_->position += count;
        else
            ahead_->next += count;
    }

private:
    int handle_;
    ReadAhead* ahead_ = nullptr;
    MemberSlot* member_ = nullptr;
};

// Bytes of a text already in memory, with the same window and advance as ByteSource.
class TextReader {
public:
    TextReader(const char* text, int length, int* position) : text_(text), length_(length), position_(position) {}
    int window(const char** bytes)
    {
        if (*position_ >= length_)
            return 0;
        *bytes = text_ + *position_;
        return length_ - *position_;
    }
    void advance(int count) { *position_ += count; }

private:
    const char* text_;
    int length_;
    int* position_;
};

// One line per call. A terminator is still recognised when the buffer is full, so a line of
// exactly size-1 characters comes back whole with its +1; any other byte that does not fit is
// left for the next call.
template <typename Reader>
int takeLine(Reader& in, char* buf, int size)
{
    int stored = 0;
    for (;;) {
        const char* bytes;
        const int available = in.window(&bytes);
        if (available <= 0)
            break;
        // The first terminator among the bytes that fit and the one after them.
        const int room = size - 1 - stored;
        const int scan = std::min(available, room + 1);
        const void* lf = memchr(bytes, '\n', (size_t)scan);
        const int lfAt = lf ? int(static_cast<const char*>(lf) - bytes) : scan;
        const void* cr = memchr(bytes, '\r', (size_t)lfAt);
        const int end = cr ? int(static_cast<const char*>(cr) - bytes) : lfAt;
        if (end == scan) {  // no terminator: keep what fits and stop when the buffer is full
            const int keep = std::min(available, room);
            memcpy(buf + stored, bytes, (size_t)keep);
            stored += keep;
            in.advance(keep);
            if (available > room)
                break;
            continue;
        }
        memcpy(buf + stored, bytes, (size_t)end);
        stored += end;
        in.advance(end + 1);
        if (!cr) {
            buf[stored] = '\0';
            return stored + 1;
        }
        const char* after;
        if (in.window(&after) > 0) {
            if (after[0] == '\n')  // a lone CR ends the line; the byte after it is kept
                in.advance(1);
            buf[stored] = '\0';
            return stored + 1;
        }
        // A CR at the very end of the data is an ordinary character.
        if (stored >= size - 1) {
            in.advance(-1);
            break;
        }
        buf[stored++] = '\r';
    }
    buf[stored] = '\0';
    return stored;
}

} // namespace

int fileGets(int handle, char* buf, int size)
{
    if (handle < 0 || !buf || size <= 0)
        return -1;
    ByteSource in(handle);
    if (!in.ok()) {
        buf[0] = '\0';
        return 0;
    }
    return takeLine(in, buf, size);
}

int fileGetsText(const char* text, int length, int* position, char* buf, int size)
{
    if (!text || length < 0 || !position || *position < 0 || !buf || size <= 0)
        return -1;
    TextReader in(text, length, position);
    return takeLine(in, buf, size);
}

int fileSeek(int handle, int offset, int whence)
{
    if (isDescriptor(handle)) {
        settle(handle);
        off_t r = lseek(handle, offset, whence);
        return r > 0x7fffffff ? -1 : (int)r;
    }
    MemberSlot* s = memberSlot(handle);
    if (!s)
        return -1;
    long long pos = s->position;
    switch (whence) {
    case SEEK_SET: pos = offset; break;
    case SEEK_CUR: pos += offset; break;
    case SEEK_END: pos = (long long)s->length + offset; break;
    default: break;
    }
    s->position = (int)std::clamp<long long>(pos, 0, s->length);
    return s->position;
}

int fileEof(int handle)
{
    if (handle < 0)
        return -1;
    if (isDescriptor(handle)) {
        // Bytes read ahead and not yet given out lie before the end: the answer needs no system
        // call, and the block stays for the next line (a reader that asks before every line
        // would otherwise cost a seek back, a seek, a status and a read a line).
        if (const ReadAhead* a = g_ahead[handle].get(); a && a->end > a->next)
            return 0;
        settle(handle);
        struct stat st;
        off_t pos = lseek(handle, 0, SEEK_CUR);
        if (pos < 0 || fstat(handle, &st) != 0)
            return 1;
        return pos >= st.st_size ? 1 : 0;
    }
    MemberSlot* s = memberSlot(handle);
    return !s || s->position >= s->length ? 1 : 0;
}

int fileWrite(int handle, const void* data, int count)
{
    if (!isDescriptor(handle) || (!data && count > 0) || count < 0)
        return -1;
    settle(handle);
    const ssize_t written = write(handle, data, (size_t)count);
    if (written != count) {
        // A full disk: the file that replaces the old one at the close would be cut short.
        std::lock_guard<std::mutex> guard(g_pendingLock);
        g_pending[handle].failed = true;
    }
    return (int)written;
}

int fileClose(int handle)
{
    if (handle < 0)
        return handle;
    if (isDescriptor(handle)) {
        PendingRename pending;
        {
            std::lock_guard<std::mutex> guard(g_pendingLock);
            std::swap(pending, g_pending[handle]);
        }
        struct stat st;
        bool renaming = !pending.temp.empty() && fstat(handle, &st) == 0 &&
                        st.st_dev == pending.dev && st.st_ino == pending.ino;
        forgetAhead(handle);
        int result = close(handle);
        if (renaming) {
            if (pending.failed) {
                fprintf(stderr, "[fileClose] %s was not written whole: the old file stays\n",
                        pending.final.c_str());
                result = -1;
            }
            if (result == 0 && rename(pending.temp.c_str(), pending.final.c_str()) != 0) {
                fprintf(stderr, "[fileClose] cannot replace %s: %s\n", pending.final.c_str(),
                        strerror(errno));
                result = -1;
            }
            if (result != 0)
                unlink(pending.temp.c_str());
        }
        return result;
    }
    MemberSlot* s = memberSlot(handle);
    if (!s)
        return -1;
    free(s->data);  // member blocks come from arcFind
    *s = MemberSlot();
    return 0;
}

void fileKeepOpenMembers()
{
    if (!arcGetSet())
        return;
    for (MemberSlot& s : g_slots) {
        if (s.used && s.pending)
            keepBlockLocked(&s);
    }
}

int fileIsArchiveHandle(int handle)
{
    if (handle < 0)
        return -1;
    return handle >= FILE_ARCHIVE_HANDLE_BASE ? 1 : 0;
}

// ---- typed reads and writes -----------------------------------------------------------------

namespace {

template <typename T>
int readValues(int handle, T* values, int count)
{
    if (count < 0 || (long long)count * (long long)sizeof(T) > 0x7fffffffLL)
        return -1;
    return fileRead(handle, values, count * (int)sizeof(T));
}

template <typename T>
int writeValues(int handle, const T* values, int count)
{
    if (count < 0 || (long long)count * (long long)sizeof(T) > 0x7fffffffLL)
        return -1;
    return fileWrite(handle, values, count * (int)sizeof(T));
}

template <typename T>
T readValue(int handle)
{
    T value{};
    fileRead(handle, &value, (int)sizeof(T));
    return value;
}

} // namespace

int fileReadDoubles(int h, double* v, int n) { return readValues(h, v, n); }
int fileReadFloats(int h, float* v, int n) { return readValues(h, v, n); }
int fileReadInts(int h, int32_t* v, int n) { return readValues(h, v, n); }
int fileReadShorts(int h, int16_t* v, int n) { return readValues(h, v, n); }
double fileReadDouble(int h) { return readValue<double>(h); }
float fileReadFloat(int h) { return readValue<float>(h); }
int32_t fileReadInt(int h) { return readValue<int32_t>(h); }
int16_t fileReadShort(int h) { return readValue<int16_t>(h); }
int8_t fileReadByte(int h) { return readValue<int8_t>(h); }

int fileWriteDoubles(int h, const double* v, int n) { return writeValues(h, v, n); }
int fileWriteFloats(int h, const float* v, int n) { return writeValues(h, v, n); }
int fileWriteInts(int h, const int32_t* v, int n) { return writeValues(h, v, n); }
int fileWriteShorts(int h, const int16_t* v, int n) { return writeValues(h, v, n); }
int fileWriteDouble(int h, double v) { return writeValues(h, &v, 1); }
int fileWriteFloat(int h, float v) { return writeValues(h, &v, 1); }
int fileWriteInt(int h, int32_t v) { return writeValues(h, &v, 1); }
int fileWriteShort(int h, int16_t v) { return writeValues(h, &v, 1); }
int fileWriteByte(int h, int8_t v) { return writeValues(h, &v, 1); }

// ---- preferences folder ---------------------------------------------------------------------

int fileOpenPrefs(const char* name)
{
    std::string path;
    return prefsPath(name, path) ? openRegularForReading(path) : -1;
}

int fileCreatePrefs(const char* name)
{
    std::string path;
    return prefsPath(name, path) ? createReplacing(path) : -1;
}

int filePrefsExists(const char* name)
{
    std::string path;
    struct stat st;
    return prefsPath(name, path) && statPath(path, st) == 0 ? 1 : 0;
}

int filePrefsSize(const char* name)
{
    std::string path;
    struct stat st;
    if (!prefsPath(name, path) || statPath(path, st) != 0)
        return -1;
    return st.st_size > 0x7fffffff ? 0x7fffffff : (int)st.st_size;
}

int filePrefsModTime(int* outTime, const char* name)
{
    std::string path;
    struct stat st;
    if (!prefsPath(name, path) || statPath(path, st) != 0)
        return 0;
    if (outTime)
        *outTime = (int)st.st_mtime;
    return 1;
}

int filePrefsMakeFolder(const char* name)
{
    std::string path;
    if (!prefsPath(name, path))
        return -1;
    return mkdir(path.c_str(), 0700);
}

// ---- folder listing -------------------------------------------------------------------------

void sysListFiles(const char* folder, char*** outNames, int* outCount)
{
    if (!outNames || !outCount)
        return;
    std::string dir = folder ? folder : ".\\";
    std::replace(dir.begin(), dir.end(), '\\', '/');
    std::string resolved;
    if (platResolvePath(dir.c_str(), resolved, true))
        dir = resolved;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    std::vector<std::string> names;
    while (struct dirent* entry = readdir(d)) {
        std::string path = dir + "/" + entry->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(entry->d_name);
    }
    closedir(d);
    if (names.empty() || names.size() > 0x0fffffff)
        return;
    char** list = static_cast<char**>(memAlloc((int)(names.size() * sizeof(char*))));
    for (size_t i = 0; i < names.size(); i++) {
        list[i] = static_cast<char*>(memAlloc((int)names[i].size() + 1));
        memcpy(list[i], names[i].c_str(), names[i].size() + 1);
    }
    *outNames = list;
    *outCount = (int)names.size();
}
