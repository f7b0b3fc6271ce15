// Reading whole texture files through the file interface (loose files or archive members).
#pragma once

#include <cstdint>
#include <vector>

// Reads the whole file into `out`; false (nothing logged) when it cannot be opened or read
// completely.
bool oglReadWholeFile(const char* path, std::vector<uint8_t>* out);
