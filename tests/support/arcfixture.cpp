/*
 * Makes archives for tests in two ways and reads entry headers back. writeArchive drives the
 * archive code through a set: open, add, close, free. arcRawEntry lays out a header by hand and
 * enciphers its leading part, so its fields can disagree with the data that follows.
 * arcReadEntryHeader undoes that with the same offsets and key parameter, so a change of layout
 * must be made in both.
 */
#include "support/arcfixture.h"

#include <algorithm>
#include <cstring>

#include "app/core/archive.h"

namespace qx3test {

namespace {

void putInt(std::string& s, size_t at, uint32_t v)
{
    // The low byte goes first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; i++)
        s[at + i] = (char)(v >> (8 * i));
}

uint32_t getInt(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; i++)
        v |= (uint32_t)(unsigned char)s[at + i] << (8 * i);
    return v;
}

} // namespace

bool writeArchive(const std::string& path, const std::vector<ArcMember>& members)
{
    ARCSET* set = arcNewSet();
    int record = arcOpenFile(set, path.c_str(), "w+b");
    bool ok = record >= 0;
    for (const ArcMember& m : members) {
        // After a failure the remaining members are skipped, but the close and free below still
        // run.
        if (ok)
            ok = arcAddMember(&set->files[record], m.name.c_str(), m.data.data(), (int)m.data.size()) == 0;
    }
    if (record >= 0 && arcClose(set, record) != 0)
        ok = false;
    arcFreeSet(set);
    return ok;
}

std::string arcFileHeader()
{
    std::string h(ARC_FILE_HEADER_SIZE, '\0');
    memcpy(h.data(), "asrc", 4);
    return h;
}

std::string arcRawEntry(const RawEntry& e)
{
    std::string h(ARC_ENTRY_HEADER_SIZE, '\0');
    // A long name is cut so that at least one zero byte from the fill ends it.
    memcpy(h.data(), e.name.data(), std::min<size_t>(e.name.size(), ARC_NAME_MAX - 1));
    putInt(h, 128, (uint32_t)e.storedLength);
    putInt(h, 132, (uint32_t)e.memberLength);
    putInt(h, 140, (uint32_t)e.flags);
    // The fields must be in place before this step, because they are enciphered together.
    arcCipher(h.data(), ARC_ENCIPHERED_SIZE, ARC_ENCIPHER, arcHeaderKeyParam());
    return h + e.data;
}

RawEntry arcPlainEntry(const std::string& name, const std::string& data)
{
    return RawEntry{name, (int32_t)data.size(), (int32_t)data.size(), 0, data};
}

bool arcReadEntryHeader(const std::string& archive, size_t offset, EntryHeader& out)
{
    if (offset + ARC_ENTRY_HEADER_SIZE > archive.size())
        return false;
    std::string h = archive.substr(offset, ARC_ENTRY_HEADER_SIZE);
    arcCipher(h.data(), ARC_ENCIPHERED_SIZE, ARC_DECIPHER, arcHeaderKeyParam());
    out.name = std::string(h.c_str());
    out.storedLength = (int32_t)getInt(h, 128);
    out.memberLength = (int32_t)getInt(h, 132);
    out.crc = getInt(h, 136);
    out.flags = (int32_t)getInt(h, 140);
    out.seed = getInt(h, 144);
    out.sampleDigest = h.substr(148, 16);
    return true;
}

} // namespace qx3test
