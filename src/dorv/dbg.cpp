// The library's debug message log: leveled printf-style lines with a fixed prefix, written to
// "<name>.<n>.log" files that rotate over four numbers, and per-level handlers.
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "dorv/dorv.h"

namespace {

// Formats each message into one shared object and writes it to the current log file. dbgPrint and
// dbgTrace both end in printKind and differ in the kind, which selects the threshold and flag
// word. dbgInit opens the file; a message that comes earlier creates a default object that writes
// nothing. After the text is written, the handler for the level runs, and a level 0 message
// without one ends the process.
struct ErrorObject {
  int outputMode = -1;
  int fd = -1;
  int lastKind = 0;
  int threshold[2] = {7, 7};
  int flagWord[2] = {0, 0};
  int callFlags = 0, level = 1, savedErrno = 0, line = -1;
  const char* file = nullptr;
  std::string name;
  char text[4097] = {};

  int formatText(const char* format, va_list args) {
    // vsnprintf returns the length the full text would have had, so a 5000-character message is
    // brought down to the 4095 stored.
    int n = std::vsnprintf(text, 4096, format, args);
    if (n < 0) n = 0;
    if (n > 4095) n = 4095;
    return n;
  }
};

ErrorObject* gObject = nullptr;
DbgHandlerFn* gDbgHandlers = nullptr;
int gFileNumber = 0;
uint64_t gWritten = 0;
constexpr uint64_t kRotateBytes = 0x4FFFFFF;
const char kLetters[] = "FEAMWNID";

void openFile(ErrorObject* o, int flags) {
  if (o->name.empty() || (flags & 0x20)) return;
  char path[1200];
  std::snprintf(path, sizeof path, "%s.%d.log", o->name.c_str(), gFileNumber);
  // Numbers run 0, 1, 2, 3 and back to 0, and the file opened under a reused number is emptied.
  gFileNumber = (gFileNumber + 1) % 4;
  gWritten = 0;
  o->fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

void writeOut(ErrorObject* o, const char* text, size_t n, bool isMessage) {
  if (o->outputMode != 1 || o->fd <= 0) return;
  ssize_t w = ::write(o->fd, text, n);
  (void)w;
  gWritten += n;
  // Checked after a message and not after its prefix, so the two stay in the same file.
  if (isMessage && gWritten > kRotateBytes) {
    ::close(o->fd);
    o->fd = -1;
    openFile(o, 0);
  }
}

int printKind(int kind, const char* file, int line, int levelFlags, const char* format, va_list args) {
  if (gObject == nullptr) {
    gObject = new ErrorObject();
    gObject->name = "not_initialized";
    gObject->fd = 0;
    gObject->threshold[0] = gObject->threshold[1] = 6;
  }
  ErrorObject* o = gObject;
  // With no file open, nothing is formatted and no handler runs.
  if (o->fd == -1) return 0;
  // The low four bits of levelFlags are the level and the rest are flags, added to those set for
  // the kind.
  int flags = o->flagWord[kind] | (levelFlags & ~15);
  if (flags & 0x40) flags &= 0x30;
  const int level = levelFlags & 15;
  // A higher number is less urgent. Level 0 passes whatever the threshold.
  if (level != 0 && o->threshold[kind] < level) return 0;
  o->lastKind = kind;
  o->callFlags = flags;
  o->level = level;
  o->savedErrno = errno;
  const char* base = file;
  if (file) {
    const char* slash = std::strrchr(file, '/');
    if (slash == nullptr) slash = std::strrchr(file, '\\');
    if (slash) base = slash + 1;
  }
  o->file = base;
  o->line = line;
  // Flag 0x80 leaves the prefix and its line break out, so the text continues the previous line.
  if (!(flags & 0x80)) {
    char prefix[256];
    int n = std::snprintf(prefix, sizeof prefix, "\n%c [%s %s:%d] ", level < 8 ? kLetters[level] : '?', dorvTimeText(),
                          base ? base : "", line);
    if (n > 0) writeOut(o, prefix, size_t(n < int(sizeof prefix) ? n : int(sizeof prefix) - 1), false);
  }
  int length = format ? o->formatText(format, args) : 0;
  // A null format and an empty result are both logged as "[NULL]", with 6 returned.
  if (length == 0) {
    writeOut(o, "[NULL]", 6, true);
    length = 6;
  } else {
    writeOut(o, o->text, size_t(length), true);
  }
  if (level == 0) {
    // This flag aborts before a handler gets the chance to run.
    if (flags & 0x200) abort();
    if (gDbgHandlers && gDbgHandlers[0]) {
      std::fprintf(stderr, "\ncalling handler %p for type %d\n", reinterpret_cast<void*>(gDbgHandlers[0]), 0);
      gDbgHandlers[0](flags);
    } else {
      std::fprintf(stderr, "terminating application on error");
      std::exit(-1);
    }
  } else if (gDbgHandlers && level < 8 && gDbgHandlers[level]) {
    gDbgHandlers[level](flags);
  }
  return length;
}

}  // namespace

int dbgInit(int mode, const char* logName) {
  const bool fresh = gObject == nullptr;
  if (fresh) gObject = new ErrorObject();
  gObject->outputMode = mode == -1 ? -1 : 1;
  gObject->name = logName ? logName : "";
  // A repeated call closes the previous file and starts the next number with the same object.
  if (gObject->fd > 0) ::close(gObject->fd);
  gObject->fd = -1;
  if (mode != -1) openFile(gObject, 0);
  gObject->threshold[0] = gObject->threshold[1] = 7;
  if (fresh) {
    gObject->level = 1;
    gObject->line = -1;
    if (gObject->fd > 0) writeOut(gObject, "\nDebugMessage System Open.\n\n", 28, false);
  }
  // The parentheses zero the array, so levels without a handler are null.
  if (gDbgHandlers == nullptr) gDbgHandlers = new DbgHandlerFn[8]();
  return 1;
}

namespace {
void setLevel(int kind, int flags) {
  if (gObject == nullptr) return;
  gObject->flagWord[kind] = (flags & 0x40) ? (flags & 0x30) : (flags & ~15);
  // Bit 8 keeps the old threshold, so flags can change alone.
  if (!(flags & 8)) gObject->threshold[kind] = flags & 15;
}
}  // namespace

// Kind 0 is the trace output, kind 1 the print output.
void dbgSetLevel(int flags) { setLevel(0, flags); }
void dbgSetLevel2(int flags) { setLevel(1, flags); }
int dbgThreshold(int kind) { return gObject ? gObject->threshold[kind & 1] : -1; }

int dbgPrint(const char* file, int line, int levelFlags, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = printKind(1, file, line, levelFlags, format, args);
  va_end(args);
  return r;
}

int dbgTrace(const char* file, int line, int levelFlags, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = printKind(0, file, line, levelFlags, format, args);
  va_end(args);
  return r;
}

void dbgSetHandler(int level, DbgHandlerFn handler) {
  if (gDbgHandlers == nullptr) gDbgHandlers = new DbgHandlerFn[8]();
  if (level >= 0 && level < 8) gDbgHandlers[level] = handler;
}

// Handlers go too and must be set again after the next dbgInit.
void dbgClose() {
  if (gObject) {
    if (gObject->outputMode == 1 && gObject->fd > 0) {
      writeOut(gObject, "\n\nDebug Message System Closed.\n", 31, false);
      ::close(gObject->fd);
    }
    delete gObject;
    gObject = nullptr;
  }
  delete[] gDbgHandlers;
  gDbgHandlers = nullptr;
}
