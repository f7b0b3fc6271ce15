// Inside the vehicle module: the type array and the bounded text copy its readers share.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <libxml/tree.h>

#include "veh/vehtype.h"

// The types in file order; indices and pointers stay valid once loading is over.
std::vector<vehType>& vehTypes();
// Copies at most size-1 characters and always terminates (null copies as "").
void vehCopyText(char* to, size_t size, const char* from);
// False (logged) for a name that would leave its folder (the name's first component, "vehicles"
// for every file the database reads): a ".." that climbs out of it, a name from the root, a drive
// or a scheme. Otherwise true, with *path (when given) the name with '/' for '\\' and its ".",
// ".." and empty components resolved. Every file the database reads is checked with it.
bool vehStaysInFolder(const char* name, std::string* path = nullptr);
// Reads a whole data file (through the file interface) into *out; false when it is missing,
// leaves the vehicle folder, or is larger than limit bytes (logged).
bool vehReadDataFile(const std::string& name, int limit, std::string* out);
// The same file's text without a copy: during a load the text kept for the load (it lives until
// the load ends), otherwise *own filled. Null when vehReadDataFile would give false.
const std::string* vehDataFileText(const std::string& name, int limit, std::string* own);
// An attribute's text ("" for an empty one), or null when the element does not have it.
const char* vehAttr(xmlNode* node, const char* name);
// Whether a node is an element of that name.
bool vehIsElement(xmlNode* node, const char* name);
