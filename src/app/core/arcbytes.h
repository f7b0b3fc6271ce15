// Little-endian 32-bit words as the archive format and the cipher key store them (internal to
// the archive sources).
#pragma once

#include <cstdint>

inline void arcPutWord(unsigned char* p, uint32_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

inline uint32_t arcRotl(uint32_t v, int s) { return (v << s) | (v >> (32 - s)); }

inline uint32_t arcGetWord(const unsigned char* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// arcCipher from one buffer into another of the same length (they may be the same); 0 or -1.
int arcCipherInto(const void* in, void* out, int length, int direction, int keyParam);
