// Fuzzes section decompression of kind 2: the first 6 bytes give the block ends, the rest are the
// stored bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz/gr2_decompress_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzDecompress(2, data, size); }
