// The file interface: the only way to the game's data files, whether they lie loose under the
// data folder or inside the mounted data archives, plus helpers for files in the user's
// preferences folder, a folder listing, and libxml2's input routed through the same lookup.
#pragma once

#include <cstdint>
#include <cstdio>

// Source modes.
#define FILE_SOURCE_LOOSE   0  // loose files under the data prefix
#define FILE_SOURCE_ARCHIVE 1  // members of the mounted data archives

// Handles: negative = none; 0..1023 a POSIX descriptor; 1024..1151 archive member slot 0..127.
#define FILE_ARCHIVE_HANDLE_BASE 1024
#define FILE_ARCHIVE_SLOTS       128
#define FILE_DATA_PREFIX_MAX     255   // characters of the data prefix
#define FILE_PATH_MAX            1024  // bytes of a built path, NUL included

// ---- by name (dispatch on the source mode) --------------------------------------------------

// A handle for reading, or -1. Loose files: only regular files; names are resolved
// case-insensitively with '\\' or '/' separators.
int fileOpen(const char* name);
// Loads an archive member into a free member slot; its handle or -1.
int fileOpenArchiveMember(const char* name);
// From now on `watch` is told of every data file opened for reading by fileOpen or fileReadAll
// (fileOpenArchiveMember included), on the thread that opened it: the loose file's path as opened,
// or the member's name. Null stops it. For tools that compare a load with the files it read.
void fileSetOpenWatch(void (*watch)(const char* opened));
// Reads every opened archive member not yet read into a block of its own: the archive layer calls
// it before the mounted archives or their key change, so a handle reads what it opened. The
// caller holds the archive lock.
void fileKeepOpenMembers();
// Loose mode: creates or truncates the file for writing (0600). Archive mode: -1.
int fileCreate(const char* name);
// Loose mode: opens for reading and appending, creating it when missing (0600). Archive mode: -1.
int fileOpenAppend(const char* name);
// 1 when the file exists (archive mode: a member of that name is mounted; loose mode: any kind
// of file), else 0.
int fileExists(const char* name);
// Size in bytes (archive mode: the member length), or -1 when missing.
int fileSize(const char* name);
// Loose mode: 1 and the modification time (seconds since 1970) when the file exists, else 0 and
// *outTime untouched. Archive mode: 0 and *outTime = 0.
int fileGetModTime(int* outTime, const char* name);
void fileSetSourceMode(int mode);
int fileGetSourceMode();
// Replaces the data prefix (initially ".\\Data\\"); null is ignored, and so is a prefix longer
// than FILE_DATA_PREFIX_MAX characters (logged).
void fileSetDataPrefix(const char* prefix);
const char* fileGetDataPrefix();

// ---- on a handle ----------------------------------------------------------------------------

// Bytes read. Descriptor: the POSIX result (0 at the end). Member: -1 at or past the end.
// Negative handle: stores a NUL at buf[0] (when buf is given) and returns -1.
int fileRead(int handle, void* buf, int count);
// Reads one line of at most size-1 bytes. LF, CR LF and a lone CR end it (a CR at the very end
// of the file stays part of the line); a terminator right after size-1 bytes still counts.
// Returns the line length + 1 when a terminator ended it, the length when the buffer filled or
// the file ended first (the rest comes with the next call), 0 at the end of the file, -1 for a
// bad handle or size.
int fileGets(int handle, char* buf, int size);
// The same line reading over a text already in memory: reads from text[*position] (length bytes
// in all) and moves *position past what it returned; -1 for a null argument, a negative length or
// position, or a bad size.
int fileGetsText(const char* text, int length, int* position, char* buf, int size);
// The new position, or -1 for a bad handle. Members clamp the position to 0..length.
int fileSeek(int handle, int offset, int whence);
// 1 at or past the end, 0 before it, -1 for a negative handle.
int fileEof(int handle);
// Bytes written; -1 for a negative or archive handle.
int fileWrite(int handle, const void* data, int count);
// Closes a descriptor (POSIX result) or frees a member slot (0); a negative handle is returned
// unchanged; an unused member handle gives -1. A file made by fileCreate/fileCreatePrefs replaces
// its old file only when every write to it was whole; otherwise its temporary is removed and the
// close gives -1.
int fileClose(int handle);
// -1 for a negative handle, 0 for a descriptor, 1 for 1024 and above.
int fileIsArchiveHandle(int handle);

// ---- typed reads and writes (host byte order, one fileRead/fileWrite each) ------------------
// Array forms return what fileRead/fileWrite returns for count * width bytes. Single reads start
// from 0, so bytes that could not be read stay 0.

int fileReadDoubles(int handle, double* values, int count);
int fileReadFloats(int handle, float* values, int count);
int fileReadInts(int handle, int32_t* values, int count);
int fileReadShorts(int handle, int16_t* values, int count);
double fileReadDouble(int handle);
float fileReadFloat(int handle);
int32_t fileReadInt(int handle);
int16_t fileReadShort(int handle);
int8_t fileReadByte(int handle);

int fileWriteDoubles(int handle, const double* values, int count);
int fileWriteFloats(int handle, const float* values, int count);
int fileWriteInts(int handle, const int32_t* values, int count);
int fileWriteShorts(int handle, const int16_t* values, int count);
int fileWriteDouble(int handle, double value);
int fileWriteFloat(int handle, float value);
int fileWriteInt(int handle, int32_t value);
int fileWriteShort(int handle, int16_t value);
int fileWriteByte(int handle, int8_t value);

// ---- preferences folder (path = sysPrefsFolder() + name, '\\' turned to '/') ----------------
// Not affected by the source mode. A path of FILE_PATH_MAX bytes or more is refused.

// A descriptor for reading when the path is a regular file, else -1.
int fileOpenPrefs(const char* name);
// A descriptor of the file created or truncated for writing (0600), or -1.
int fileCreatePrefs(const char* name);
int filePrefsExists(const char* name);
int filePrefsSize(const char* name);
int filePrefsModTime(int* outTime, const char* name);
// Makes the folder (0700); the POSIX result (0 on success, -1 on failure).
int filePrefsMakeFolder(const char* name);

// ---- folder listing -------------------------------------------------------------------------

// Lists the regular files of `folder` (the working folder when null; '\\' accepted), in
// directory order. Does nothing when an out argument is missing, the folder cannot be opened or
// holds no regular file. The caller frees every name and the array with memFree.
void sysListFiles(const char* folder, char*** outNames, int* outCount);

// ---- libxml2 input --------------------------------------------------------------------------
// The file interface owns libxml2's input callbacks: once registered they stay registered for
// the life of the process, so every XML document and DTD that names a data file is read from
// the same source as other data files (absolute paths and "file://" addresses are read from the
// disk directly). Never call xmlCleanupInputCallbacks: it removes every handler, ours included.
// Call fileReleaseXmlInput where a loader would clean up its input.

// Makes sure the file interface's input handler is registered with libxml2 (it checks and
// registers again when something removed it). Cheap; loaders call it before every read.
void fileRegisterXmlInput();
// A loader's clean-up: drops any input handler others added, keeping the file interface's.
void fileReleaseXmlInput();
// Whether libxml2 currently reaches the file interface's input handler.
int fileXmlInputRegistered();
// Whether a document being parsed may read the DTD or entity at url: data names that stay in the
// data folder, and absolute paths inside the data folder or the folder of the document (its name
// as libxml2 opened it); never other schemes. Registering the input installs this check.
int fileXmlNestedInputAllowed(const char* url, const char* documentName);
