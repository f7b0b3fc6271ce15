// Archive fixtures: archives written with the program's own writer, and hand-made entries for
// hostile archives (entry headers with any lengths the test wants).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx3test {

struct ArcMember {
    std::string name;
    std::string data;
};

// Writes an archive with arcOpenFile/arcAddMember/arcClose; true on success.
bool writeArchive(const std::string& path, const std::vector<ArcMember>& members);

// The 24-byte file header ("asrc", zero, zero digest).
std::string arcFileHeader();

// One entry as stored: the 164-byte header (first 144 bytes under the header key) with the
// given fields, followed by `data` exactly as given.
struct RawEntry {
    std::string name;
    int32_t storedLength;
    int32_t memberLength;
    int32_t flags;
    std::string data;
};
std::string arcRawEntry(const RawEntry& entry);

// A plain member as arcAddMember would store it when it holds binary bytes.
RawEntry arcPlainEntry(const std::string& name, const std::string& data);

// Reads the entry header at `offset` of an archive's bytes, deciphering its first 144 bytes.
// False when the bytes end first.
struct EntryHeader {
    std::string name;
    int32_t storedLength = 0;
    int32_t memberLength = 0;
    uint32_t crc = 0;
    int32_t flags = 0;
    uint32_t seed = 0;
    std::string sampleDigest;  // 16 bytes
};
bool arcReadEntryHeader(const std::string& archive, size_t offset, EntryHeader& out);

} // namespace qx3test
