// Data archives: mounting, the merged sorted directory of all mounted files, member lookup and
// loading, name normalisation, and the writer.
#include "app/core/archive.h"
#include "app/core/arcbytes.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <ctime>
#include <mutex>
#include <vector>

#include "app/core/file.h"
#include "app/core/sys.h"
#include "memmac/mem.h"

namespace {

ARCSET* g_set = nullptr;  // the process's mounted set

long fileLength(FILE* f)
{
    struct stat st;
    if (fstat(fileno(f), &st) != 0)
        return -1;
    return (long)st.st_size;
}

// Reads up to `count` bytes at `offset` of an archive file with positioned reads, past the
// stream's buffer (which holds nothing the file lacks once a written archive is flushed); the
// number read, short only at the end of the file or on an error.
size_t readAt(ARCFILE* archive, long offset, unsigned char* out, size_t count)
{
    if (archive->written && fflush(archive->file) != 0)
        return 0;
    int fd = fileno(archive->file);
    size_t done = 0;
    while (done < count) {
        ssize_t n = pread(fd, out + done, count - done, (off_t)offset + (off_t)done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    return done;
}

// A view's page past the end of its file (the file cut short since it was mapped) raises SIGBUS
// when touched. Before a member is read from a view a byte past it is touched with this handler
// armed for the thread: a cut file makes the touch fail instead of ending the process. A file
// is only ever cut from its end, so a member followed by a page still there is there whole. Any
// other SIGBUS goes to the disposition the process had before.
thread_local sigjmp_buf* t_viewTouch __attribute__((tls_model("initial-exec"))) = nullptr;
struct sigaction g_previousBus;

void onViewBus(int sig, siginfo_t* info, void* context)
{
    if (sigjmp_buf* touch = t_viewTouch) {
        t_viewTouch = nullptr;
        siglongjmp(*touch, 1);
    }
    if ((g_previousBus.sa_flags & SA_SIGINFO) && g_previousBus.sa_sigaction) {
        g_previousBus.sa_sigaction(sig, info, context);
    } else if (g_previousBus.sa_handler != SIG_DFL && g_previousBus.sa_handler != SIG_IGN) {
        g_previousBus.sa_handler(sig);
    } else {
        // The fault comes back on return and takes its default course.
        signal(SIGBUS, SIG_DFL);
    }
}

void armViewGuard()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_sigaction = onViewBus;
        sigemptyset(&action.sa_mask);
        // Not blocked while handled: the touch leaves the handler by a jump, which would leave
        // it blocked for the thread.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigaction(SIGBUS, &action, &g_previousBus);
    });
}

// Whether the byte at `at` of a view can be read.
bool touchable(const unsigned char* at)
{
    sigjmp_buf touch;
    if (sigsetjmp(touch, 0) != 0)
        return false;
    t_viewTouch = &touch;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    (void)*static_cast<const volatile unsigned char*>(at);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_viewTouch = nullptr;
    return true;
}

// Drops the file's read-only view, if any.
void dropView(ARCFILE* archive)
{
    if (archive->view)
        munmap(const_cast<unsigned char*>(archive->view), archive->viewLength);
    archive->view = nullptr;
    archive->viewLength = 0;
}

// Maps the first `size` bytes of the file read-only; without a view (a file that cannot be
// mapped) members are read with positioned reads instead.
void makeView(ARCFILE* archive, long size)
{
    dropView(archive);
    if (size <= 0)
        return;
    void* p = mmap(nullptr, (size_t)size, PROT_READ, MAP_SHARED, fileno(archive->file), 0);
    if (p == MAP_FAILED)
        return;
    armViewGuard();
    archive->view = static_cast<const unsigned char*>(p);
    archive->viewLength = (size_t)size;
}

// The stored data of a directory entry inside the file's view, or null when the view does not
// hold it or the file no longer does (cut short since it was mapped).
const unsigned char* viewOf(const ARCDIRENTRY* e)
{
    const ARCFILE* archive = e->archive;
    size_t end = (size_t)e->dataOffset + (size_t)e->storedLength;
    if (!archive->view || end == 0 || end > archive->viewLength)
        return nullptr;
    // Bytes of the file's last page that it lost read as zeros, not as a fault, so a byte on the
    // page after the member's last one is touched: still there, the file holds the member whole.
    // A member ending on the view's last page, or one that faults, asks the file's length.
    static const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    const size_t next = (end - 1) / page * page + page;
    if (next < archive->viewLength && touchable(archive->view + next))
        return archive->view + e->dataOffset;
    if (fileLength(archive->file) < (long)end)
        return nullptr;
    return archive->view + e->dataOffset;
}

// Reads the entry headers of one archive file into `out`. A header cut short by the end of the
// file ends the listing quietly. An entry whose stored length cannot be right (negative, or
// running past the end of the file) ends it with a log line, since no next header can be found;
// an entry whose stored length is sound but whose other fields are not (member length negative
// or over its stored data, enciphered data not whole blocks) is skipped with a log line, and the
// listing goes on with the header after its data.
void listArchive(ARCFILE* archive, std::vector<ARCDIRENTRY>& out)
{
    if (archive->written && fflush(archive->file) != 0)
        return;
    long size = fileLength(archive->file);
    makeView(archive, size);
    if (size < ARC_FILE_HEADER_SIZE)
        return;
    long pos = ARC_FILE_HEADER_SIZE;
    const int headerKey = arcHeaderKeyParam();
    for (;;) {
        unsigned char header[ARC_ENTRY_HEADER_SIZE];
        size_t got = readAt(archive, pos, header, sizeof header);
        if (got != sizeof header) {
            if (got != 0)
                fprintf(stderr, "[arcList] %s: entry header at offset %ld is cut short\n",
                        archive->path, pos);
            return;
        }
        arcCipher(header, ARC_ENCIPHERED_SIZE, ARC_DECIPHER, headerKey);
        ARCDIRENTRY e;
        memset(&e, 0, sizeof e);
        e.archive = archive;
        memcpy(e.name, header, ARC_NAME_MAX - 1);
        e.name[ARC_NAME_MAX - 1] = '\0';
        long dataOffset = pos + ARC_ENTRY_HEADER_SIZE;
        e.storedLength = (int32_t)arcGetWord(header + 128);
        e.memberLength = (int32_t)arcGetWord(header + 132);
        e.crc = (int32_t)arcGetWord(header + 136);
        e.flags = (int32_t)arcGetWord(header + 140);
        e.seed = (int32_t)arcGetWord(header + 144);
        const char* lost = nullptr;
        if (e.storedLength < 0)
            lost = "negative stored length";
        else if (e.storedLength > size - dataOffset || dataOffset + e.storedLength > INT_MAX)
            lost = "stored length runs past the end of the file";
        if (lost) {
            fprintf(stderr, "[arcList] %s: bad entry at offset %ld (%s); listing ends there\n",
                    archive->path, pos, lost);
            return;
        }
        const char* fault = nullptr;
        if (e.memberLength < 0)
            fault = "negative member length";
        else if (e.memberLength > e.storedLength)
            fault = "member length larger than its stored data";
        else if ((e.flags & ARC_FLAG_ENCIPHERED) && (e.storedLength & 15) != 0)
            fault = "enciphered data not a whole number of blocks";
        if (fault) {
            fprintf(stderr, "[arcList] %s: bad entry at offset %ld (%s); entry skipped\n",
                    archive->path, pos, fault);
        } else {
            e.dataOffset = (int)dataOffset;
            out.push_back(e);
        }
        pos = dataOffset + e.storedLength;
    }
}

// Builds the merged directory of every open file of the set, sorted by name. 0 or -1.
int rebuildDirectory(ARCSET* set)
{
    free(set->directory);
    set->directory = nullptr;
    set->count = 0;
    std::vector<ARCDIRENTRY> all;
    for (int i = 0; i < ARC_MAX_FILES; i++) {
        if (set->files[i].file)
            listArchive(&set->files[i], all);
    }
    std::stable_sort(all.begin(), all.end(), [](const ARCDIRENTRY& a, const ARCDIRENTRY& b) {
        return strcmp(a.name, b.name) < 0;
    });
    set->directory = static_cast<ARCDIRENTRY*>(malloc(sizeof(ARCDIRENTRY) * (all.size() + 1)));
    if (!set->directory)
        return -1;
    if (!all.empty())
        memcpy(set->directory, all.data(), sizeof(ARCDIRENTRY) * all.size());
    set->count = (int)all.size();
    set->stale = 0;
    return 0;
}

// The directory entry of a name, or null.
const ARCDIRENTRY* lookup(ARCSET* set, const char* name)
{
    if (!set || !name)
        return nullptr;
    if ((set->stale || !set->directory) && rebuildDirectory(set) != 0)
        return nullptr;
    char key[ARC_NAME_MAX];
    strncpy(key, name, ARC_NAME_MAX - 1);
    key[ARC_NAME_MAX - 1] = '\0';
    arcNormalizeName(key);
    const ARCDIRENTRY* begin = set->directory;
    const ARCDIRENTRY* end = set->directory + set->count;
    const ARCDIRENTRY* it = std::lower_bound(begin, end, key, [](const ARCDIRENTRY& e, const char* k) {
        return strcmp(e.name, k) < 0;
    });
    if (it == end || strcmp(it->name, key) != 0 || !it->archive || !it->archive->file)
        return nullptr;
    return it;
}

// Runs a lookup of the process's set under its mutex.
template <typename F>
auto withProcessSet(F f) -> decltype(f(g_set))
{
    if (!g_set)
        return f(nullptr);
    sysMutexLock(g_set->mutex);
    auto result = f(g_set);
    sysMutexUnlock(g_set->mutex);
    return result;
}

} // namespace

// ---- sets -----------------------------------------------------------------------------------

ARCSET* arcNewSet()
{
    return static_cast<ARCSET*>(calloc(1, sizeof(ARCSET)));
}

void arcFreeSet(ARCSET* set)
{
    if (!set)
        return;
    for (int i = 0; i < ARC_MAX_FILES; i++)
        arcClose(set, i);
    free(set->directory);
    sysMutexDestroy(set->mutex);
    free(set);
}

int arcOpenFile(ARCSET* set, const char* path, const char* mode)
{
    if (!set || !path || !mode)
        return -1;
    int slot = -1;
    for (int i = 0; i < ARC_MAX_FILES && slot < 0; i++) {
        if (!set->files[i].file)
            slot = i;
    }
    if (slot < 0)
        return -1;
    FILE* f = fopen(path, mode);
    if (!f)
        return -1;
    if (set == g_set)
        fileKeepOpenMembers();  // the directory is about to change
    ARCFILE& rec = set->files[slot];
    rec.file = f;
    snprintf(rec.path, sizeof rec.path, "%s", path);
    rec.written = 0;
    rec.view = nullptr;
    rec.viewLength = 0;
    set->stale = 1;
    return slot;
}

int arcOpen(const char* path)
{
    if (!g_set) {
        ARCSET* set = arcNewSet();
        if (!set)
            return -1;
        set->mutex = sysMutexCreate();
        g_set = set;
    }
    return withProcessSet([&](ARCSET* set) { return arcOpenFile(set, path, "rb"); });
}

ARCSET* arcGetSet()
{
    return g_set;
}

pthread_mutex_t* arcGetMutex()
{
    return g_set ? g_set->mutex : nullptr;
}

int arcMountFolder(const char* folder)
{
    char** names = nullptr;
    int count = 0;
    sysListFiles(folder, &names, &count);
    int mounted = 0;
    for (int i = 0; i < count; i++) {
        if (strncmp(names[i], ARC_PREFIX, strlen(ARC_PREFIX)) == 0) {
            std::string path = folder ? std::string(folder) + "/" + names[i] : names[i];
            std::replace(path.begin(), path.end(), '\\', '/');
            if (arcOpen(path.c_str()) >= 0)
                mounted++;
            else
                fprintf(stderr, "[arcMountFolder] cannot mount %s\n", path.c_str());
        }
        memFree(names[i]);
    }
    memFree(names);
    return mounted;
}

void arcCloseAll()
{
    withProcessSet([](ARCSET* set) {
        for (int i = 0; set && i < ARC_MAX_FILES; i++)
            arcClose(set, i);
        return 0;
    });
}

int arcExists(const char* name)
{
    return withProcessSet([&](ARCSET* set) { return lookup(set, name) ? 1 : 0; });
}

int arcMemberSize(const char* name)
{
    return withProcessSet([&](ARCSET* set) {
        const ARCDIRENTRY* e = lookup(set, name);
        return e ? e->memberLength : -1;
    });
}

const ARCDIRENTRY* arcFindEntry(ARCSET* set, const char* name)
{
    return lookup(set, name);
}

int arcFind(ARCSET* set, const char* name, void** outData, int* outLength)
{
    if (outData)
        *outData = nullptr;
    if (outLength)
        *outLength = -1;
    const ARCDIRENTRY* e = lookup(set, name);
    if (!e || (outData && arcLoadEntry(e, outData) != 0))
        return -1;
    if (outLength)
        *outLength = e->memberLength;
    return 0;
}

int arcLoadEntry(const ARCDIRENTRY* e, void** outData)
{
    if (!outData)
        return -1;
    *outData = nullptr;
    if (!e)
        return -1;
    // At least one byte, so an empty member still has a block (a null block means "none"). The
    // read fills every byte but the last, which is cleared: the block is zero-filled as promised
    // without clearing it all first.
    unsigned char* data = static_cast<unsigned char*>(malloc((size_t)e->storedLength + 1));
    if (!data)
        return -1;
    data[e->storedLength] = 0;
    const bool enciphered = (e->flags & ARC_FLAG_ENCIPHERED) != 0;
    if (const unsigned char* stored = viewOf(e)) {
        // Deciphered (or copied) straight from the view into the block.
        if (enciphered)
            arcCipherInto(stored, data, e->storedLength, ARC_DECIPHER, e->memberLength);
        else if (e->storedLength > 0)
            memcpy(data, stored, (size_t)e->storedLength);
    } else {
        if (readAt(e->archive, e->dataOffset, data, (size_t)e->storedLength) != (size_t)e->storedLength) {
            fprintf(stderr, "[arcFind] %s: cannot read member %s\n", e->archive->path, e->name);
            free(data);
            return -1;
        }
        if (enciphered)
            arcCipher(data, e->storedLength, ARC_DECIPHER, e->memberLength);
    }
    *outData = data;
    return 0;
}

int arcReadEntryInto(const ARCDIRENTRY* e, void* out)
{
    if (!e || !out)
        return -1;
    const unsigned char* stored = viewOf(e);
    if (!stored)
        return -1;
    const int length = e->memberLength;
    unsigned char* to = static_cast<unsigned char*>(out);
    if (!(e->flags & ARC_FLAG_ENCIPHERED)) {
        if (length > 0)
            memcpy(to, stored, (size_t)length);
        return 0;
    }
    // The cipher works on 16-byte blocks, each on its own: the whole blocks go straight into
    // `out`, the member's last part block through a block of its own.
    const int whole = length & ~15;
    if (whole > 0 && arcCipherInto(stored, to, whole, ARC_DECIPHER, e->memberLength) != 0)
        return -1;
    if (length > whole) {
        unsigned char last[16];
        if (whole + 16 > e->storedLength || arcCipherInto(stored + whole, last, 16, ARC_DECIPHER, e->memberLength) != 0)
            return -1;
        memcpy(to + whole, last, (size_t)(length - whole));
    }
    return 0;
}

// ---- closing and writing --------------------------------------------------------------------

int arcClose(ARCSET* set, int record)
{
    if (!set || record < 0 || record >= ARC_MAX_FILES || !set->files[record].file)
        return -1;
    if (set == g_set)
        fileKeepOpenMembers();  // the view opened members read from is about to go
    ARCFILE& rec = set->files[record];
    int result = 0;
    if (rec.written) {
        // The archive digest over everything after the file header, stored at offset 8.
        MD5_CTX_ARC ctx;
        md5Init(&ctx);
        unsigned char piece[1024];
        if (fseek(rec.file, ARC_FILE_HEADER_SIZE, SEEK_SET) != 0)
            result = -1;
        size_t n;
        while (result == 0 && (n = fread(piece, 1, sizeof piece, rec.file)) > 0)
            md5Update(&ctx, piece, (unsigned int)n);
        unsigned char digest[16];
        md5Final(digest, &ctx);
        if (result != 0 || fseek(rec.file, 8, SEEK_SET) != 0 ||
            fwrite(digest, 1, 16, rec.file) != 16 || fflush(rec.file) != 0)
            result = -1;
    }
    dropView(&rec);
    if (fclose(rec.file) != 0)
        result = -1;
    memset(&rec, 0, sizeof rec);
    set->stale = 1;
    return result;
}

char* arcNormalizeName(char* name)
{
    if (!name)
        return name;
    size_t limit = strnlen(name, ARC_NAME_MAX - 1);
    size_t i = 0;
    while (i < limit && (name[i] == '\\' || name[i] == ':' || name[i] == '/' || name[i] == '.'))
        i++;
    size_t o = 0;
    for (; i < limit; i++) {
        char c = name[i];
        if (c == '\\' || c == ':')
            c = '/';
        c = (char)tolower((unsigned char)c);
        if (c == '/' && o > 0 && name[o - 1] == '/')
            continue;
        name[o++] = c;
    }
    name[o] = '\0';
    return name;
}

int arcAddMember(ARCFILE* archive, const char* name, const void* data, int length)
{
    if (!archive || !archive->file || !name || length < 0 || (!data && length > 0) ||
        length > INT_MAX - 64)
        return -1;
    FILE* f = archive->file;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);

    unsigned char fileHeader[ARC_FILE_HEADER_SIZE] = {'a', 's', 'r', 'c'};
    if (fseek(f, 0, SEEK_SET) != 0 || fwrite(fileHeader, 1, sizeof fileHeader, f) != sizeof fileHeader)
        return -1;

    bool text = true;
    for (int i = 0; i < length && text; i++)
        text = bytes[i] < 0x80;

    std::vector<unsigned char> padded;
    const unsigned char* stored = bytes;
    int storedLength = length;
    int flags = 0;
    if (text) {
        padded.assign((size_t)length + 64, 0xff);
        if (length > 0)
            memcpy(padded.data(), bytes, (size_t)length);
        storedLength = (length + 15) & ~15;
        arcCipher(padded.data(), storedLength, ARC_ENCIPHER, length);
        stored = padded.data();
        flags = ARC_FLAG_ENCIPHERED;
    }

    unsigned char header[ARC_ENTRY_HEADER_SIZE] = {};
    char normal[ARC_NAME_MAX];
    strncpy(normal, name, ARC_NAME_MAX - 1);
    normal[ARC_NAME_MAX - 1] = '\0';
    arcNormalizeName(normal);
    memcpy(header, normal, strlen(normal));
    arcPutWord(header + 128, (uint32_t)storedLength);
    arcPutWord(header + 132, (uint32_t)length);
    uint32_t crc = length > 0 ? (uint32_t)crc32(0L, bytes, (uInt)length) : 0;
    arcPutWord(header + 136, crc);
    arcPutWord(header + 140, (uint32_t)flags);
    uint32_t seed = (uint32_t)clock();
    arcPutWord(header + 144, seed);
    arcSampleDigest(bytes, length, seed, header + 148);
    arcCipher(header, ARC_ENCIPHERED_SIZE, ARC_ENCIPHER, arcHeaderKeyParam());

    if (fseek(f, 0, SEEK_END) != 0 || fwrite(header, 1, sizeof header, f) != sizeof header)
        return -1;
    if (storedLength > 0 && fwrite(stored, 1, (size_t)storedLength, f) != (size_t)storedLength)
        return -1;
    archive->written = 1;
    return 0;
}
