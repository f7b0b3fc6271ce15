// The archive digest: the MD5 construction (64-byte blocks, length padding, four rounds of
// sixteen steps) with this program's own first and fourth chaining words and a few changed step
// constants, so its results differ from standard MD5. Only the archive writer uses it.
#include "app/core/archive.h"
#include "app/core/arcbytes.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Computes 16-byte digests of byte streams and of sampled data. A context carries four chaining
// words, a running bit count and a partly filled block between calls. It must pass through
// md5Init, then md5Update for each piece in order, then md5Final, which clears it, so reuse needs
// a new md5Init. The string, file and sample functions wrap that sequence around a local context,
// while the step table is shared and read-only once built.
struct StepTable {
    uint32_t t[64];
    StepTable()
    {
        for (int i = 0; i < 64; i++)
            t[i] = (uint32_t)(std::fabs(std::sin((double)(i + 1))) * 4294967296.0);
        // The program's own constants for six of the steps.
        t[3] ^= 0x5a3c0f11u;
        t[17] ^= 0x00c3e71du;
        t[29] ^= 0x91e4b2a0u;
        t[38] ^= 0x2d5f7a63u;
        t[50] ^= 0x6e01c94bu;
        t[63] ^= 0xb7a4d215u;
    }
};

const StepTable& steps()
{
    // Built on the first call; C++ makes this initialisation happen once even when threads race to
    // it.
    static const StepTable table;
    return table;
}

constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

} // namespace

void md5Init(MD5_CTX_ARC* ctx)
{
    ctx->count[0] = ctx->count[1] = 0;
    ctx->state[0] = 0x61c88647u;  // own value
    ctx->state[1] = 0xefcdab89u;
    ctx->state[2] = 0x98badcfeu;
    ctx->state[3] = 0x2b7e1516u;  // own value
    memset(ctx->buffer, 0, sizeof ctx->buffer);
}

void md5Transform(uint32_t state[4], const unsigned char block[64])
{
    const uint32_t* t = steps().t;
    uint32_t m[16];
    for (int i = 0; i < 16; i++)
        m[i] = arcGetWord(block + 4 * i);
    // The rounds work on copies because the old chaining words are added back in at the end.
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; i++) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // The mask is modulo 16, so each round reads all sixteen words once in its own order:
            // step 16 takes word 1, step 17 word 6.
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        uint32_t next = b + arcRotl(a + f + t[i] + m[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void md5Update(MD5_CTX_ARC* ctx, const void* data, unsigned int count)
{
    const unsigned char* in = static_cast<const unsigned char*>(data);
    // Bytes waiting in the buffer, derived from the bit count, so no separate fill counter is
    // kept.
    unsigned int used = (ctx->count[0] >> 3) & 63;
    uint32_t bits = (uint32_t)count << 3;
    ctx->count[0] += bits;
    // A sum smaller than what was added means the low word wrapped, so one is carried.
    if (ctx->count[0] < bits)
        ctx->count[1]++;
    // The three bits that the shift by 3 pushed out of the low word.
    ctx->count[1] += count >> 29;
    unsigned int room = 64 - used;
    unsigned int i = 0;
    // With 60 bytes waiting and 10 arriving, 4 complete the block and the other 6 start the next
    // one.
    if (count >= room) {
        memcpy(ctx->buffer + used, in, room);
        md5Transform(ctx->state, ctx->buffer);
        for (i = room; i + 63 < count; i += 64)
            md5Transform(ctx->state, in + i);
        used = 0;
    }
    memcpy(ctx->buffer + used, in + i, count - i);
}

void md5Final(unsigned char out[16], MD5_CTX_ARC* ctx)
{
    unsigned char length[8];
    // Saved before padding, since md5Update counts the padding bytes too.
    arcPutWord(length, ctx->count[0]);
    arcPutWord(length + 4, ctx->count[1]);
    static const unsigned char pad[64] = {0x80};
    unsigned int used = (ctx->count[0] >> 3) & 63;
    // Fills up to byte 56 of a block, leaving 8 for the length. With 55 bytes used it adds 1; with
    // 56 it adds 64 and runs into another block.
    unsigned int padLength = used < 56 ? 56 - used : 120 - used;
    md5Update(ctx, pad, padLength);
    md5Update(ctx, length, 8);
    for (int i = 0; i < 4; i++)
        arcPutWord(out + 4 * i, ctx->state[i]);
    memset(ctx, 0, sizeof *ctx);
}

void md5String(const char* text, unsigned char out[16])
{
    MD5_CTX_ARC ctx;
    md5Init(&ctx);
    if (text)
        md5Update(&ctx, text, (unsigned int)strlen(text));
    md5Final(out, &ctx);
}

int md5File(const char* path, unsigned char out[16])
{
    if (!path || !out)
        return 0;
    FILE* f = fopen(path, "rb");
    if (!f)
        return 0;
    MD5_CTX_ARC ctx;
    md5Init(&ctx);
    unsigned char piece[4096];
    size_t n;
    while ((n = fread(piece, 1, sizeof piece, f)) > 0)
        md5Update(&ctx, piece, (unsigned int)n);
    fclose(f);
    md5Final(out, &ctx);
    return 1;
}

int md5ToHex(const unsigned char digest[16], char* out)
{
    // Each snprintf ends with a NUL that the next pair overwrites; the last one stays at out[32].
    for (int i = 0; i < 16; i++)
        snprintf(out + 2 * i, 3, "%02x", digest[i]);
    return 34;
}

void arcSampleDigest(const void* data, int length, uint32_t seed, unsigned char out[16])
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    MD5_CTX_ARC ctx;
    md5Init(&ctx);
    if (length < 0 || (!bytes && length > 0))
        length = 0;
    // The factor is 1/1280: 12800 bytes give 10 samples, while data under 1280 bytes is digested
    // whole.
    int count = (int)((float)length * 7.8125e-4f);
    if (count <= 0) {
        if (length > 0)
            md5Update(&ctx, bytes, (unsigned int)length);
    } else {
        // A count above 0 means at least 1280 bytes, so length - 64 is positive.
        uint32_t state = seed;
        for (int i = 0; i < count; i++) {
            state = state * 1103515245u + 12345u;
            uint32_t a = (state >> 16) & 0x7fff;
            state = state * 1103515245u + 12345u;
            uint32_t b = (state >> 16) & 0x7fff;
            // Both factors are below 32768, so the product fits 32 bits, and the remainder keeps
            // all 64 bytes inside the data. The same seed and length pick the same blocks, so the
            // seed must be kept to repeat the digest.
            uint32_t offset = (a * b) % (uint32_t)(length - 64);
            md5Update(&ctx, bytes + offset, 64);
        }
    }
    md5Final(out, &ctx);
}
