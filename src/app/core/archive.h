// Data archives: files whose names begin "dunarc.k5" holding the game's data files as members.
// Mounting, the merged sorted directory of all mounted archives, member lookup and loading with
// deciphering, name normalisation, the cipher and digest, and the writer that builds archives.
//
// Format (all integers 32-bit little-endian):
//   file header, 24 bytes: "asrc", 0, 16-byte digest of every byte from offset 24 to the end.
//   entries back to back: a 164-byte entry header, then the entry's stored data.
//   entry header: name[128] (normalised, NUL-padded), stored length, member length, CRC-32,
//   flags (bit 0: data enciphered), sample seed, sample digest[16]. Bytes 0..143 are enciphered
//   with the header key; 144..163 are plain.
//   enciphered data: the member padded with 0xFF to a multiple of 16, under the member key.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#define ARC_MAX_FILES        64
#define ARC_NAME_MAX         128   // bytes of a member name, NUL included
#define ARC_FILE_HEADER_SIZE 24
#define ARC_ENTRY_HEADER_SIZE 164
#define ARC_ENCIPHERED_SIZE  144   // leading bytes of an entry header under the header key
#define ARC_FLAG_ENCIPHERED  1
#define ARC_PREFIX           "dunarc.k5"  // names of the archive files to mount

// Cipher direction.
#define ARC_ENCIPHER 0
#define ARC_DECIPHER 1

// One archive file of the set.
struct ARCFILE {
    FILE* file;            // null when the record is free
    char path[128];
    int written;           // set when a member was added
    // A read-only view of the file as it was when the directory was last built (null when
    // none): member loads decipher straight out of it instead of reading through a copy.
    const unsigned char* view;
    size_t viewLength;
};

// One entry of the merged directory.
struct ARCDIRENTRY {
    ARCFILE* archive;
    char name[ARC_NAME_MAX];
    int dataOffset;        // file position of the entry's data
    int storedLength;
    int memberLength;
    int crc;
    int flags;
    int seed;
};

// A set of archive files with its merged directory (the process has one, see arcGetSet).
struct ARCSET {
    ARCFILE files[ARC_MAX_FILES];
    int stale;             // set when a file was opened or closed: the next lookup rebuilds
    int count;
    ARCDIRENTRY* directory;
    pthread_mutex_t* mutex;
};

// ---- the process's mounted set --------------------------------------------------------------

// Mounts one archive read-only into the process's set (made, with its mutex, on first use);
// the record number (0-63) or -1.
int arcOpen(const char* path);
// The process's set, null until the first arcOpen.
ARCSET* arcGetSet();
// The archive mutex guarding member loads, null until the first arcOpen.
pthread_mutex_t* arcGetMutex();
// 1 when a member of that name is mounted; 0 when not or when nothing is mounted.
int arcExists(const char* name);
// The member length, or -1.
int arcMemberSize(const char* name);
// Mounts every regular file of `folder` (the working folder when null) whose name begins
// "dunarc.k5", in the order the folder listing gives them; the number mounted.
int arcMountFolder(const char* folder);
// Unmounts every archive of the process's set (shutdown and tests).
void arcCloseAll();

// ---- any set --------------------------------------------------------------------------------

// A new empty set (no mutex); freed with arcFreeSet, which closes its files.
ARCSET* arcNewSet();
void arcFreeSet(ARCSET* set);
// Opens the file in C mode `mode` into the first free record; "w+b" makes a new archive for
// arcAddMember. The record number or -1.
int arcOpenFile(ARCSET* set, const char* path, const char* mode);
// Looks a member up. 0 when found: *outLength gets the member length and, when outData is
// given, *outData a new zero-filled block (freed with free()) holding the deciphered data
// (at least one byte, so never null on success). -1 when not found or loading failed.
// On entry *outData = null and *outLength = -1.
int arcFind(ARCSET* set, const char* name, void** outData, int* outLength);
// The directory entry of a member, or null: what arcFind looks up, for reading the member later
// without looking it up again. It stays valid until the set's directory changes (a file opened or
// closed, or the key set), which the process's set tells the file interface of first
// (fileKeepOpenMembers).
const ARCDIRENTRY* arcFindEntry(ARCSET* set, const char* name);
// An entry's data as arcFind loads it: a new zero-filled block of its stored length (freed with
// free()) into *outData. 0, or -1 (and *outData null) when it cannot be read.
int arcLoadEntry(const ARCDIRENTRY* entry, void** outData);
// Deciphers an entry's member straight from its archive's mapped view into `out` (the member
// length, nothing past it). 0, or -1 when it cannot be read from the view (arcLoadEntry still
// reads it then).
int arcReadEntryInto(const ARCDIRENTRY* entry, void* out);
// Closes one file; when members were added, first writes the archive digest. 0, or -1 for a
// bad record.
int arcClose(ARCSET* set, int record);

// ---- names, cipher, writer ------------------------------------------------------------------

// Normalises in place: at most 127 characters, leading '\\', ':', '/', '.' skipped, '\\' and ':'
// turned to '/', lower case, doubled separators collapsed. Returns name.
char* arcNormalizeName(char* name);
// Enciphers or deciphers whole 16-byte blocks of buf in place (a tail shorter than a block is
// left as it is) with AES-256-ECB under the key built from keyParam. Returns 0, or -1 for a bad
// argument.
int arcCipher(void* buf, int length, int direction, int keyParam);
// The key parameter of every entry header.
int arcHeaderKeyParam();
// The base of every key as 64 hexadecimal digits; the built-in default is arcDefaultCipherKey().
// Null or "" restores the default. Returns 1, or 0 for a malformed text (the key is unchanged).
// Writer and reader agree as long as both use the same base (settings key "archive.key").
int arcSetCipherKey(const char* hex);
const char* arcGetCipherKey();
const char* arcDefaultCipherKey();
// Appends one entry to an archive opened for reading and writing (arcOpenFile "w+b" or "r+b").
// 0, or -1 when the record has no open file, a bad argument or a failed write.
int arcAddMember(ARCFILE* archive, const char* name, const void* data, int length);
// The digest over sampled 64-byte blocks that the writer stores in each entry header.
void arcSampleDigest(const void* data, int length, uint32_t seed, unsigned char out[16]);

// ---- digest (MD5 construction with the program's own constants; not standard MD5) ----------

struct MD5_CTX_ARC {
    uint32_t state[4];
    uint32_t count[2];     // length in bits, low word first
    unsigned char buffer[64];
};

void md5Init(MD5_CTX_ARC* ctx);
void md5Update(MD5_CTX_ARC* ctx, const void* data, unsigned int count);
void md5Final(unsigned char out[16], MD5_CTX_ARC* ctx);
void md5Transform(uint32_t state[4], const unsigned char block[64]);
void md5String(const char* text, unsigned char out[16]);
// Digest of a whole file; 0 when the path or output is missing or the file cannot be opened.
int md5File(const char* path, unsigned char out[16]);
// 32 lower-case hexadecimal digits and a NUL into out (33 bytes); returns 34.
int md5ToHex(const unsigned char digest[16], char* out);
