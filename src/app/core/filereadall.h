// Whole-file reads through the file interface (loose files or archive members, as fileOpen finds
// them).
#pragma once

#include <string>

// The whole content of a file that fileOpen would open, into *out: the bytes read (fewer than its
// size only when it shrank meanwhile), -1 when it does not open, -2 when it holds more than
// `limit` bytes (nothing read). A loose file's name is resolved once and its size taken from the
// open file: a third of the system calls of fileSize, fileOpen, fileRead and fileClose.
int fileReadAll(const char* name, int limit, std::string* out);
