// Zero-filled heap memory. Running out of memory is never reported to the caller: the program
// stops with "Out of Memory!" instead.
#pragma once

// A block of `size` zero bytes; null for a size of 0 (nothing is allocated). A negative size or
// a failed allocation stops the program.
void* memAlloc(int size);
// Frees a block from memAlloc; null is accepted. Always returns null, so callers can write
// p = (T*)memFree(p).
void* memFree(void* p);
