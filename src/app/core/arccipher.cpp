// The archive cipher: AES-256 in ECB mode through OpenSSL, under a key built from a 32-byte base
// (a setting, with a built-in default) and a key parameter. Key schedules are cached per key
// parameter and direction.
#include "app/core/archive.h"
#include "app/core/arcbytes.h"
#include "app/core/file.h"

#include <openssl/evp.h>

#include <cstring>
#include <mutex>

namespace {

// The built-in base of every key, as eight words mixed from two constant sets.
constexpr uint32_t kBaseA[8] = {0x6b3d91e4u, 0x1f07c2a9u, 0xd45e8813u, 0x92a6f05bu,
                                0x3c71be2du, 0xe8094d76u, 0x57f2a3c1u, 0xa1c8e93fu};
constexpr uint32_t kBaseB[8] = {0x0e5a7c31u, 0xb9d2406eu, 0x2473f8a5u, 0x7fe1135cu,
                                0xc63b9d02u, 0x41a8e6f7u, 0x98c5210bu, 0x5d0f7ae8u};
constexpr int kHeaderKeyParam = 0x2f6b91c3;

struct CipherCache {
    std::mutex lock;
    unsigned char base[32];
    bool haveBase = false;
    char text[65];
    unsigned generation = 1;
    struct Entry {
        EVP_CIPHER_CTX* ctx = nullptr;
        unsigned generation = 0;
        int param = 0;
        int direction = 0;
    } entries[256];
};

CipherCache& cache()
{
    static CipherCache c;
    return c;
}

void defaultBase(unsigned char out[32])
{
    for (int i = 0; i < 8; i++)
        arcPutWord(out + 4 * i, kBaseA[i] ^ kBaseB[i]);
}

void toHex(const unsigned char* bytes, int n, char* out)
{
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < n; i++) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    out[2 * n] = '\0';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Caller holds the lock.
void ensureBase(CipherCache& c)
{
    if (!c.haveBase) {
        defaultBase(c.base);
        toHex(c.base, 32, c.text);
        c.haveBase = true;
    }
}

// The 32 key bytes for one key parameter: the base with the parameter mixed into four words.
void buildKey(const unsigned char base[32], int param, unsigned char key[32])
{
    uint32_t p = (uint32_t)param;
    uint32_t w[8];
    for (int i = 0; i < 8; i++)
        w[i] = arcGetWord(base + 4 * i);
    w[0] ^= p;
    w[2] ^= p * 0x9e3779b1u;
    w[5] ^= arcRotl(p, 11);
    w[7] ^= ~p;
    for (int i = 0; i < 8; i++)
        arcPutWord(key + 4 * i, w[i]);
}

} // namespace

int arcHeaderKeyParam()
{
    return kHeaderKeyParam;
}

const char* arcDefaultCipherKey()
{
    static char text[65];
    static std::once_flag once;
    std::call_once(once, [] {
        unsigned char base[32];
        defaultBase(base);
        toHex(base, 32, text);
    });
    return text;
}

const char* arcGetCipherKey()
{
    CipherCache& c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    ensureBase(c);
    return c.text;
}

int arcSetCipherKey(const char* hex)
{
    unsigned char base[32];
    if (!hex || !*hex) {
        defaultBase(base);
    } else {
        if (strlen(hex) != 64)
            return 0;
        for (int i = 0; i < 32; i++) {
            int hi = hexValue(hex[2 * i]), lo = hexValue(hex[2 * i + 1]);
            if (hi < 0 || lo < 0)
                return 0;
            base[i] = (unsigned char)(hi << 4 | lo);
        }
    }
    fileKeepOpenMembers();  // opened members are read under the key they were opened with
    CipherCache& c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    memcpy(c.base, base, 32);
    toHex(c.base, 32, c.text);
    c.haveBase = true;
    c.generation++;  // every cached key schedule is now stale
    if (ARCSET* set = arcGetSet())
        set->stale = 1;  // the mounted directory was read under the old key
    return 1;
}

int arcCipher(void* buf, int length, int direction, int keyParam)
{
    return arcCipherInto(buf, buf, length, direction, keyParam);
}

int arcCipherInto(const void* in, void* out, int length, int direction, int keyParam)
{
    if (!in || !out || length < 0 || (direction != ARC_ENCIPHER && direction != ARC_DECIPHER))
        return -1;
    int whole = length & ~15;  // only whole 16-byte blocks are processed
    if (in != out && length > whole)
        memcpy(static_cast<unsigned char*>(out) + whole, static_cast<const unsigned char*>(in) + whole,
               (size_t)(length - whole));  // the tail is left as it is
    if (whole == 0)
        return 0;
    CipherCache& c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    ensureBase(c);
    uint32_t h = ((uint32_t)keyParam ^ ((uint32_t)direction << 31)) * 0x9e3779b1u;
    CipherCache::Entry& e = c.entries[(h >> 24) & 255];
    if (!e.ctx) {
        e.ctx = EVP_CIPHER_CTX_new();
        if (!e.ctx)
            return -1;
        e.generation = 0;
    }
    if (e.generation != c.generation || e.param != keyParam || e.direction != direction) {
        unsigned char key[32];
        buildKey(c.base, keyParam, key);
        int ok = EVP_CipherInit_ex(e.ctx, EVP_aes_256_ecb(), nullptr, key, nullptr,
                                   direction == ARC_ENCIPHER ? 1 : 0);
        memset(key, 0, sizeof key);
        if (ok != 1 || EVP_CIPHER_CTX_set_padding(e.ctx, 0) != 1) {
            e.generation = 0;
            return -1;
        }
        e.generation = c.generation;
        e.param = keyParam;
        e.direction = direction;
    }
    // ECB without padding keeps no state between whole-block updates, so the context is reused.
    int outLength = 0;
    if (EVP_CipherUpdate(e.ctx, static_cast<unsigned char*>(out), &outLength,
                         static_cast<const unsigned char*>(in), whole) != 1 ||
        outLength != whole) {
        e.generation = 0;
        return -1;
    }
    return 0;
}
