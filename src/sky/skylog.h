// The tuning panels' logs: numbered file names in a folder and whole-file writes.
#pragma once

#include <string>

// folder/base.ext when free, else the first free folder/baseN.ext for N = 1..last; when all are
// taken, folder/base<last>.ext if overwriteLast, else "".
std::string skyLogName(const char* folder, const char* base, const char* ext, int last, bool overwriteLast);
// Writes text to a temporary file beside path and renames it into place; false on any failure.
bool skyLogWrite(const std::string& path, const std::string& text);
// The four lines that open every panel log.
std::string skyLogHeader();
// Parses a panel log given relative to the working folder (the data-folder prefix is emptied
// for the read); null when it is missing or broken. Free with skyLogFree.
struct _xmlDoc;
_xmlDoc* skyLogParse(const char* path);
void skyLogFree(_xmlDoc* doc);
