// Data archives written by the program's own writer and read back through the file interface;
// hostile archives; names, cipher and digest.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/core/archive.h"
#include "app/core/file.h"
#include "support/arcfixture.h"
#include "support/tempdir.h"
#include "test_file_lines.h"

using qx3test::ArcMember;
using qx3test::EntryHeader;
using qx3test::RawEntry;

namespace {

// Cycles through the alphabet, so a slice read from a wrong offset differs from the right one
// unless the error is a multiple of 26. The tests expect members made of such text to be stored
// enciphered.
std::string textOf(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; i++)
        s += (char)('a' + i % 26);
    return s;
}

// Gives bytes from 0x80 to 0xE3 in a cycle of 100, all above ASCII. The tests expect members made
// of them to be stored plain, without padding, so their stored length equals n.
std::string binaryOf(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; i++)
        s += (char)(0x80 + i % 100);
    return s;
}

// Returns the 16 raw digest bytes, not hex text; the explicit length matters because a digest can
// contain NULs. It runs the archive code's own MD5 variant, so the result compares with archive
// headers and not with the output of a standard MD5 tool.
std::string digestOf(const std::string& bytes)
{
    MD5_CTX_ARC ctx;
    md5Init(&ctx);
    md5Update(&ctx, bytes.data(), (unsigned)bytes.size());
    unsigned char out[16];
    md5Final(out, &ctx);
    return std::string((char*)out, 16);
}

// Archive mode over archives made in a temporary folder; unmounts and restores afterwards.
class Archives : public testing::Test {
protected:
    // The mode in force is saved before archive mode replaces it, because TearDown puts that value
    // back.
    void SetUp() override
    {
        ASSERT_FALSE(dir.path().empty());
        savedMode = fileGetSourceMode();
        fileSetSourceMode(FILE_SOURCE_ARCHIVE);
    }
    // Mounted archives, source mode and cipher key outlive a fixture object, so a test that left
    // one changed would alter the tests run after it.
    void TearDown() override
    {
        arcCloseAll();
        fileSetSourceMode(savedMode);
        arcSetCipherKey(nullptr);
    }
    // Writes and mounts an archive; its path.
    std::string mount(const std::string& name, const std::vector<ArcMember>& members)
    {
        std::string path = dir.file(name);
        // EXPECT is needed here: the ASSERT macros return without a value and so do not compile in
        // a function that returns a string.
        EXPECT_TRUE(qx3test::writeArchive(path, members));
        EXPECT_GE(arcOpen(path.c_str()), 0);
        return path;
    }
    // Reads a whole member through the file interface; false when it does not open.
    bool readMember(const char* name, std::string& out)
    {
        int h = fileOpen(name);
        if (h < 0)
            return false;
        EXPECT_EQ(fileIsArchiveHandle(h), 1);
        out.clear();
        // The small buffer makes longer members arrive in pieces: 5000 bytes take sixteen reads of
        // 300 and one of 200, and a further read gives the -1 that ends the loop. Members up to
        // 300 bytes come in one read.
        char buf[300];
        int n;
        while ((n = fileRead(h, buf, sizeof buf)) > 0)
            out.append(buf, (size_t)n);
        EXPECT_EQ(n, -1) << "a member's end reads as -1";
        EXPECT_EQ(fileClose(h), 0);
        return true;
    }
    qx3test::TempDir dir;
    int savedMode = 0;
};

} // namespace

TEST_F(Archives, WrittenArchiveHasTheFormat)
{
    const std::string text = "ten bytes!";
    const std::string binary = binaryOf(10);
    std::string path = dir.file("dunarc.k5fmt");
    ASSERT_TRUE(qx3test::writeArchive(path, {{"..\\Text\\Readme.TXT", text}, {"bin/Blob.dat", binary}, {"empty.txt", ""}}));
    std::string bytes = dir.read("dunarc.k5fmt");
    // The file header takes 24 bytes and each entry header 164. Ten bytes of text grow to one
    // 16-byte cipher block, the ten binary bytes stay ten and the empty member adds only its
    // header: 24 + 180 + 174 + 164 = 542.
    ASSERT_EQ(bytes.size(), 24u + (164 + 16) + (164 + 10) + 164);
    // The length 8 is given explicitly, as the four zero bytes after the tag would otherwise end
    // the literal.
    EXPECT_EQ(bytes.substr(0, 8), std::string("asrc\0\0\0\0", 8));
    // The archive digest covers everything behind the 24-byte file header, entry headers included,
    // so changing a single byte of an entry changes it.
    EXPECT_EQ(bytes.substr(8, 16), digestOf(bytes.substr(24))) << "archive digest written at close";

    EntryHeader h;
    ASSERT_TRUE(qx3test::arcReadEntryHeader(bytes, 24, h));
    EXPECT_EQ(h.name, "text/readme.txt");
    EXPECT_EQ(h.storedLength, 16);
    EXPECT_EQ(h.memberLength, 10);
    EXPECT_EQ(h.flags, ARC_FLAG_ENCIPHERED);
    // The CRC is taken over the ten plain bytes, before padding and enciphering; a reader has to
    // decipher and cut the member to its length before it can compare.
    EXPECT_EQ(h.crc, (uint32_t)crc32(0, (const Bytef*)text.data(), 10));
    EXPECT_EQ(h.sampleDigest, digestOf(text)) << "a short member is sampled whole";
    std::string data = bytes.substr(24 + 164, 16);
    EXPECT_EQ(data.find(text), std::string::npos) << "text is stored enciphered";
    // The last argument is the member's length, 10, which takes part in the cipher key. Passing
    // the stored length of 16 instead would decipher with another key.
    arcCipher(data.data(), 16, ARC_DECIPHER, 10);
    EXPECT_EQ(data, text + std::string(6, '\xff')) << "padded with 0xFF";

    // The next header directly follows the stored bytes, not the member's bytes: 24 + 164 + 16 =
    // 204. Stepping by the member length of 10 would land inside the padding. The third header
    // lies at 204 + 174 = 378.
    size_t second = 24 + 164 + 16;
    ASSERT_TRUE(qx3test::arcReadEntryHeader(bytes, second, h));
    EXPECT_EQ(h.name, "bin/blob.dat");
    EXPECT_EQ(h.storedLength, 10);
    EXPECT_EQ(h.flags, 0);
    EXPECT_EQ(bytes.substr(second + 164, 10), binary) << "binary is stored plain";

    ASSERT_TRUE(qx3test::arcReadEntryHeader(bytes, second + 164 + 10, h));
    EXPECT_EQ(h.storedLength, 0);
    EXPECT_EQ(h.flags, ARC_FLAG_ENCIPHERED) << "an empty member counts as text";
    EXPECT_EQ(h.crc, 0u);
}

TEST_F(Archives, MembersReadBackThroughTheFileInterface)
{
    const std::string text = "ten bytes!";
    const std::string binary = binaryOf(10);
    const std::string longText = textOf(5000);
    // Names go in with mixed case and backslashes and are asked for below in other spellings, so
    // each successful read also shows that writer and lookup normalise alike.
    mount("dunarc.k5main", {{"Text\\Readme.TXT", text}, {"bin/blob.dat", binary}, {"empty.txt", ""},
                            {"long.txt", longText}});
    std::string got;
    ASSERT_TRUE(readMember("TEXT/readme.txt", got));
    EXPECT_EQ(got, text) << "padding is never read";
    ASSERT_TRUE(readMember("bin\\BLOB.dat", got));
    EXPECT_EQ(got, binary);
    ASSERT_TRUE(readMember("long.txt", got));
    EXPECT_EQ(got, longText);
    // Opened by hand to look at the handle itself: for an empty member the very first read reports
    // the end with -1, not 0, and the handle is at its end.
    int h = fileOpen("empty.txt");
    ASSERT_GE(h, 0) << "an empty member opens";
    char c;
    EXPECT_EQ(fileRead(h, &c, 1), -1);
    EXPECT_EQ(fileEof(h), 1);
    fileClose(h);

    EXPECT_EQ(fileExists("text\\readme.txt"), 1);
    EXPECT_EQ(fileSize("text\\readme.txt"), 10);
    EXPECT_EQ(fileSize("none.txt"), -1);
    EXPECT_EQ(fileOpen("none.txt"), -1);
    // Starts at 5 so that the 0 expected afterwards must have been written by the call. A member
    // has no time of its own: the call succeeds and gives 0.
    int t = 5;
    EXPECT_EQ(fileGetModTime(&t, "text\\readme.txt"), 0);
    EXPECT_EQ(t, 0);
    // Archive mode is read-only, so creating and appending fail with -1 even for a name that no
    // member has.
    EXPECT_EQ(fileCreate("new.txt"), -1);
    EXPECT_EQ(fileOpenAppend("new.txt"), -1);
}

TEST_F(Archives, SeekClampsAndWriteIsRefused)
{
    mount("dunarc.k5seek", {{"m.txt", "0123456789"}});
    int h = fileOpen("m.txt");
    ASSERT_GE(h, 0);
    // Positions are held between 0 and the member's 10 bytes: -5 gives 0 and 50 gives 10. The next
    // seek counts from the clamped 10, not from the requested 50, so -3 lands on 7 and clears the
    // end state.
    EXPECT_EQ(fileSeek(h, -5, SEEK_SET), 0);
    EXPECT_EQ(fileSeek(h, 50, SEEK_SET), 10);
    EXPECT_EQ(fileEof(h), 1);
    EXPECT_EQ(fileSeek(h, -3, SEEK_CUR), 7);
    EXPECT_EQ(fileEof(h), 0);
    // Zero-filled and eight long, so the three bytes left from position 7 are followed by a NUL
    // and can be compared as a C string.
    char buf[8] = {};
    EXPECT_EQ(fileRead(h, buf, 8), 3);
    EXPECT_STREQ(buf, "789");
    EXPECT_EQ(fileSeek(h, 0, SEEK_END), 10);
    EXPECT_EQ(fileSeek(h, 2, 99), 10) << "an unknown whence leaves the position";
    EXPECT_EQ(fileWrite(h, "x", 1), -1);
    EXPECT_EQ(fileClose(h), 0);
    EXPECT_EQ(fileClose(h), -1) << "a freed slot closes once";
}

// A member is deciphered at its first read: a whole read goes straight into the caller's buffer
// and writes nothing past the member, any other first read reads it into a block; either way the
// handle reads what it opened, even after the mounted archives or their key changed.
TEST_F(Archives, MembersReadTheSameWholeInPartsAndAfterTheArchivesChange)
{
    const std::string text = textOf(5000);  // not whole cipher blocks: 312 blocks and 8 bytes
    const std::string binary = binaryOf(999);
    const std::string path = mount("dunarc.k5parts", {{"long.txt", text}, {"blob.dat", binary}});
    // Holds a member of the same name with other content, so a handle that looked its member up
    // again by name at the first read would return the wrong text.
    const std::string other = dir.file("dunarc.k5other");
    ASSERT_TRUE(qx3test::writeArchive(other, {{"long.txt", "another archive's member"}}));
    struct Case {
        const char* what;
        const char* name;
        // Runs while the handle is open but nothing has been read, the moment at which a handle
        // still depends on what it took from the archive at the open.
        std::function<void()> between;  // what happens after the open, before the first read
    };
    const std::vector<Case> cases = {
        {"text read at once", "long.txt", [] {}},
        {"binary read at once", "blob.dat", [] {}},
        {"another key set", "long.txt",
         [] { arcSetCipherKey("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"); }},
        {"another archive mounted", "long.txt", [&] { ASSERT_GE(arcOpen(other.c_str()), 0); }},
        {"its archive closed", "long.txt", [] { arcCloseAll(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& want = std::string(c.name) == "long.txt" ? text : binary;
        for (bool whole : {true, false}) {
            // Each round starts from one mounted archive and the key it was written with;
            // otherwise the key or the extra archive left by the previous round's change would
            // decide which member is opened.
            arcCloseAll();
            arcSetCipherKey(nullptr);
            ASSERT_GE(arcOpen(path.c_str()), 0);
            int h = fileOpen(c.name);
            ASSERT_GE(h, 0);
            c.between();
            // The 32 extra bytes let the whole read ask for more than the member holds, 5032
            // against 5000 for the text, and their '#' filling shows a write past the member's
            // end, such as cipher padding.
            std::string got(want.size() + 32, '#');
            if (whole) {
                ASSERT_EQ(fileRead(h, got.data(), (int)got.size()), (int)want.size());
                EXPECT_EQ(got.substr(want.size()), std::string(32, '#')) << "nothing is written past the member";
                got.resize(want.size());
            } else {
                // A first read of 7 bytes ends inside a cipher block, so the second read has to
                // continue from the middle of it. It asks for 5000 bytes at position 7 and gets
                // the remaining 4993.
                ASSERT_EQ(fileRead(h, got.data(), 7), 7);
                ASSERT_EQ(fileRead(h, got.data() + 7, (int)want.size()), (int)want.size() - 7);
                got.resize(want.size());
            }
            EXPECT_EQ(got, want) << (whole ? "whole" : "in parts");
            EXPECT_EQ(fileRead(h, got.data(), 1), -1);
            // After a whole read the bytes went to the caller's buffer, so going back makes the
            // handle produce them once more, even with its archive closed. For the text the seek
            // lands on 4995.
            ASSERT_EQ(fileSeek(h, -5, SEEK_END), (int)want.size() - 5);
            char tail[5];
            ASSERT_EQ(fileRead(h, tail, 5), 5);
            EXPECT_EQ(std::string(tail, 5), want.substr(want.size() - 5)) << "read again after a seek";
            EXPECT_EQ(fileClose(h), 0);
        }
    }
}

TEST_F(Archives, GetsLineEndingsInEncipheredMembers)
{
    std::vector<ArcMember> members;
    const auto& cases = qx3test::getsCases();
    // The index in the name keeps members apart, and the order of insertion is relied on below:
    // line case i is members[i], and rest case i is members[cases.size() + i].
    for (size_t i = 0; i < cases.size(); i++)
        members.push_back({"lines/" + std::to_string(i) + ".txt", cases[i].bytes});
    const auto& rests = qx3test::restCases();
    for (size_t i = 0; i < rests.size(); i++)
        members.push_back({"rest/" + std::to_string(i) + ".txt", rests[i].bytes});
    mount("dunarc.k5lines", members);
    for (size_t i = 0; i < cases.size(); i++) {
        int h = fileOpen(members[i].name.c_str());
        ASSERT_GE(h, 0);
        qx3test::expectLines(h, cases[i]);
        fileClose(h);
    }
    for (size_t i = 0; i < rests.size(); i++) {
        int h = fileOpen(members[cases.size() + i].name.c_str());
        ASSERT_GE(h, 0);
        qx3test::expectRest(h, rests[i]);
        fileClose(h);
        // A second open gives a handle at the member's start, so the place check does not depend
        // on where the check before it left the first handle.
        h = fileOpen(members[cases.size() + i].name.c_str());
        qx3test::expectPlace(h, rests[i]);
        fileClose(h);
    }
}

TEST(ArchiveNames, Normalisation)
{
    // Either slash and the colon act as separators; a run of them becomes one '/', and leading
    // dots and separators are dropped. Letters become lower case. The cut to 127 characters comes
    // before the leading part is dropped: two slashes and 200 letters are cut to 127 characters,
    // which leaves 125 letters, not 127.
    struct {
        std::string in, out;
    } cases[] = {
        {"..\\Sounds\\Gun.WAV", "sounds/gun.wav"},
        {"a//b", "a/b"},
        {"a\\/b", "a/b"},
        {".\\fx\\xml\\effects.xml", "fx/xml/effects.xml"},
        {"C:\\Data\\x", "c/data/x"},
        {"::/.\\x", "x"},
        {"", ""},
        {std::string(200, 'A'), std::string(127, 'a')},
        {"//" + std::string(200, 'b'), std::string(125, 'b')},
    };
    for (auto& c : cases) {
        // The function takes a writable, NUL-terminated buffer, so the input is copied first and
        // the terminator added by hand; for the empty name the buffer is that single NUL.
        std::vector<char> buf(c.in.begin(), c.in.end());
        buf.push_back('\0');
        EXPECT_EQ(std::string(arcNormalizeName(buf.data())), c.out) << c.in;
    }
}

TEST_F(Archives, LookupsNormaliseTheirNames)
{
    // Exactly as long as a normalised name can be. The member's "-tail-a" lies wholly behind the
    // cut, so a name that differs only there finds the same member.
    std::string longName = std::string(127, 'q');
    mount("dunarc.k5names", {{"Sounds\\Gun.wav", "bang"}, {longName + "-tail-a", "long"}});
    for (const char* name : {"SOUNDS\\Gun.wav", "sounds/gun.wav", "./sounds//gun.wav", "..\\sounds\\GUN.WAV"}) {
        std::string got;
        ASSERT_TRUE(readMember(name, got)) << name;
        EXPECT_EQ(got, "bang");
    }
    std::string other = longName + "-other-tail";
    EXPECT_EQ(arcExists(other.c_str()), 1) << "compared on the first 127 characters";
    // 200 capitals become 127 small letters and so match the same member, whose text "long" has 4
    // bytes.
    EXPECT_EQ(arcMemberSize(std::string(200, 'Q').c_str()), 4);
}

TEST_F(Archives, MountingAnotherArchiveRebuildsTheDirectory)
{
    mount("dunarc.k5a", {{"a.txt", "A"}});
    // These lookups make the directory exist before the second mount, so finding b.txt afterwards
    // shows that a directory already built is not kept when an archive is added.
    EXPECT_EQ(fileExists("a.txt"), 1);
    EXPECT_EQ(fileExists("b.txt"), 0);
    mount("dunarc.k5b", {{"b.txt", "B"}});
    EXPECT_EQ(fileExists("b.txt"), 1);
    EXPECT_EQ(fileExists("a.txt"), 1);
    // Record 0 is the archive mounted first, the one with a.txt, as records are numbered from 0 in
    // mounting order.
    arcClose(arcGetSet(), 0);
    EXPECT_EQ(fileExists("a.txt"), 0) << "an unmounted archive's members are gone";
}

TEST_F(Archives, MountFolderTakesOnlyArchiveNames)
{
    ASSERT_TRUE(qx3test::writeArchive(dir.file("dunarc.k5one"), {{"one.txt", "1"}}));
    ASSERT_TRUE(qx3test::writeArchive(dir.file("dunarc.k5two"), {{"two.txt", "2"}}));
    // A well-formed archive as well, so only its file name can keep it from being mounted.
    ASSERT_TRUE(qx3test::writeArchive(dir.file("other.k5"), {{"three.txt", "3"}}));
    EXPECT_EQ(arcMountFolder(dir.path().c_str()), 2);
    EXPECT_EQ(fileExists("one.txt") + fileExists("two.txt"), 2);
    EXPECT_EQ(fileExists("three.txt"), 0);
}

TEST_F(Archives, AllMemberSlotsInUse)
{
    mount("dunarc.k5slots", {{"m.txt", "m"}});
    std::vector<int> handles;
    // Every open takes a slot of its own, even for a member already open, and the handle is the
    // base plus the slot's index. Opening one member repeatedly is therefore enough to fill the
    // table.
    for (int i = 0; i < FILE_ARCHIVE_SLOTS; i++) {
        handles.push_back(fileOpen("m.txt"));
        ASSERT_EQ(handles.back(), FILE_ARCHIVE_HANDLE_BASE + i);
    }
    EXPECT_EQ(fileOpen("m.txt"), -1) << "the 129th open fails";
    EXPECT_EQ(fileClose(handles[57]), 0);
    // The new handle has the same number as the one closed, so the list still names every open
    // handle and the loop below closes each exactly once.
    EXPECT_EQ(fileOpen("m.txt"), handles[57]) << "the freed slot is reused";
    for (int h : handles)
        EXPECT_EQ(fileClose(h), 0);
}

TEST(ArchiveMount, NothingMountedFindsNothing)
{
    // A plain TEST has no fixture to unmount for it, so archives left mounted are closed here, if
    // a set exists at all. The member functions are called directly, which makes the result
    // independent of the source mode.
    if (arcGetSet())
        arcCloseAll();
    EXPECT_EQ(arcExists("a.txt"), 0);
    EXPECT_EQ(arcMemberSize("a.txt"), -1);
    EXPECT_EQ(fileOpenArchiveMember("a.txt"), -1);
    EXPECT_EQ(arcOpen("/nonexistent/dunarc.k5x"), -1);
}

TEST_F(Archives, SampleDigests)
{
    // The two lengths lie on either side of a change in sampling: 1279 bytes are digested whole,
    // while 2560 bytes are represented by two samples of 64 bytes.
    const std::string small = textOf(1279), big = textOf(2560);
    std::string path = dir.file("dunarc.k5dig");
    ASSERT_TRUE(qx3test::writeArchive(path, {{"small.txt", small}, {"big.txt", big}}));
    std::string bytes = dir.read("dunarc.k5dig");
    EntryHeader h;
    ASSERT_TRUE(qx3test::arcReadEntryHeader(bytes, 24, h));
    EXPECT_EQ(h.sampleDigest, digestOf(small)) << "1279 bytes: one sample of the whole data";
    // The 1279 bytes are padded to 80 cipher blocks, 1280 bytes, so the second header is at 24 +
    // 164 + 1280 = 1468.
    ASSERT_TRUE(qx3test::arcReadEntryHeader(bytes, 24 + 164 + 1280, h));
    ASSERT_EQ(h.memberLength, 2560);
    // Two 64-byte samples at offsets drawn from the stored seed.
    uint32_t state = h.seed;
    std::string samples;
    // Repeats the writer's generator step for step: 32-bit unsigned arithmetic that wraps, with 15
    // bits taken from each state. Each sample uses two draws, in this order. Their product is at
    // most 32767 * 32767, which fits 32 bits, and the remainder by 2496 keeps the offset at 2495
    // or less, so a sample ends by byte 2559.
    for (int i = 0; i < 2; i++) {
        state = state * 1103515245u + 12345u;
        uint32_t a = (state >> 16) & 0x7fff;
        state = state * 1103515245u + 12345u;
        uint32_t b = (state >> 16) & 0x7fff;
        samples += big.substr((a * b) % (2560 - 64), 64);
    }
    EXPECT_EQ(h.sampleDigest, digestOf(samples));
}

// ---- cipher and key setting -------------------------------------------------------------

TEST(ArchiveCipher, RoundTripAndPartialBlock)
{
    // Two whole 16-byte blocks and a tail of 5, which the cipher leaves as it is. The archive
    // writer pads its text for that reason: without padding the last bytes would be stored
    // readable.
    std::string plain = textOf(37);
    std::string buf = plain;
    EXPECT_EQ(arcCipher(buf.data(), 37, ARC_ENCIPHER, 37), 0);
    EXPECT_NE(buf.substr(0, 32), plain.substr(0, 32));
    EXPECT_EQ(buf.substr(32), plain.substr(32)) << "a tail shorter than a block is untouched";
    std::string other = plain;
    arcCipher(other.data(), 37, ARC_ENCIPHER, 38);
    EXPECT_NE(other.substr(0, 32), buf.substr(0, 32)) << "the key parameter changes the key";
    // Deciphering needs the same key parameter as enciphering, here 37; the copy made with 38
    // would not come back from this call.
    EXPECT_EQ(arcCipher(buf.data(), 37, ARC_DECIPHER, 37), 0);
    EXPECT_EQ(buf, plain);
    // Missing data, a negative length and an unknown direction are each refused with -1 rather
    // than treated as nothing to do.
    EXPECT_EQ(arcCipher(nullptr, 16, ARC_ENCIPHER, 1), -1);
    EXPECT_EQ(arcCipher(buf.data(), -16, ARC_ENCIPHER, 1), -1);
    EXPECT_EQ(arcCipher(buf.data(), 16, 7, 1), -1);
}

TEST(ArchiveCipher, KeySettingText)
{
    std::string def = arcDefaultCipherKey();
    EXPECT_EQ(def.size(), 64u);
    EXPECT_EQ(def, arcGetCipherKey());
    // Has the right length but no hex digit, so it is refused for its characters, while "abc" is
    // already too short.
    const std::string notHex(64, 'g');
    for (const char* bad : {"abc", "zz", notHex.c_str()})
        EXPECT_EQ(arcSetCipherKey(bad), 0) << bad;
    EXPECT_EQ(def, arcGetCipherKey()) << "a malformed key changes nothing";
    std::string custom(64, '7');
    EXPECT_EQ(arcSetCipherKey(custom.c_str()), 1);
    EXPECT_EQ(custom, arcGetCipherKey());
    // Ends the test with the default key in force, as a plain TEST has no TearDown to put it back.
    EXPECT_EQ(arcSetCipherKey(""), 1);
    EXPECT_EQ(def, arcGetCipherKey());
}

TEST_F(Archives, WriterAndReaderMustShareTheKey)
{
    std::string custom = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    // Set before writing, because the writer takes the key in force at that moment; the archive
    // itself does not tell which key it needs.
    ASSERT_EQ(arcSetCipherKey(custom.c_str()), 1);
    std::string path = dir.file("dunarc.k5key");
    ASSERT_TRUE(qx3test::writeArchive(path, {{"k.txt", "keyed text"}}));
    arcSetCipherKey(nullptr);
    ASSERT_GE(arcOpen(path.c_str()), 0);
    // Mounting succeeded although the key is wrong, so a result of 0 or more from arcOpen does not
    // prove that members can be read. The directory depends on the key too: even the name is not
    // found.
    EXPECT_EQ(fileExists("k.txt"), 0) << "another key reads nothing";
    // The archive stays mounted; changing the key alone is enough for the next lookup to find its
    // member.
    arcSetCipherKey(custom.c_str());
    std::string got;
    ASSERT_TRUE(readMember("k.txt", got)) << "the directory is rebuilt under the new key";
    EXPECT_EQ(got, "keyed text");
}

// ---- hostile archives -------------------------------------------------------------------

TEST_F(Archives, HostileEntriesAreSkippedOrEndTheListing)
{
    const RawEntry good = qx3test::arcPlainEntry("good.bin", binaryOf(20));
    const RawEntry after = qx3test::arcPlainEntry("after.bin", binaryOf(8));
    const std::string text = textOf(40);
    // Each bad entry stands between two good ones, and what matters is whether its stored length
    // can be used to step over it. A stored length of -164 is the sharpest case: header and length
    // add up to 0, so following it would lead back to the same header without end.
    struct Case {
        const char* what;
        std::string bad;    // bytes between the good entry and the one after it
        bool afterIsFound;  // the bad entry's stored length leads to the next header
    } cases[] = {
        // The stored length is sound: only the bad entry is dropped.
        {"negative member length", qx3test::arcRawEntry({"bad.bin", 4, -1, 0, "abcd"}), true},
        {"member longer than its block", qx3test::arcRawEntry({"bad.bin", 4, 4000, 0, "abcd"}), true},
        {"enciphered block not a multiple of 16", qx3test::arcRawEntry({"bad.txt", 20, 20, 1, std::string(20, 'x')}), true},
        {"enciphered member longer than its blocks", qx3test::arcRawEntry({"bad.txt", 16, 17, 1, std::string(16, 'x')}), true},
        // No next header can be found.
        {"negative stored length", qx3test::arcRawEntry({"bad.bin", -164, 4, 0, ""}), false},
        {"stored length past the end", qx3test::arcRawEntry({"bad.bin", 0x7fffffff, 4, 0, "abcd"}), false},
        {"truncated entry header", qx3test::arcRawEntry({"bad.bin", 4, 4, 0, ""}).substr(0, 100), false},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string name = "dunarc.k5bad" + std::to_string(n++);
        // The truncated header is not at the end of this file: 100 of its 164 bytes are followed
        // by the good entry, whose first bytes then fill the missing part, so that entry is lost
        // as well.
        ASSERT_TRUE(dir.write(name, qx3test::arcFileHeader() + qx3test::arcRawEntry(good) + c.bad +
                                        qx3test::arcRawEntry(after)));
        int rec = arcOpen(dir.file(name).c_str());
        ASSERT_GE(rec, 0) << c.what;
        std::string got;
        EXPECT_TRUE(readMember("good.bin", got)) << c.what;
        EXPECT_EQ(got, good.data) << c.what;
        // Both names are asked for because the bad entry is called bad.bin in some cases and
        // bad.txt in others; neither may be listed.
        EXPECT_EQ(fileExists("bad.bin") + fileExists("bad.txt"), 0) << c.what;
        EXPECT_EQ(fileExists("after.bin"), c.afterIsFound ? 1 : 0) << c.what;
        if (c.afterIsFound) {
            EXPECT_TRUE(readMember("after.bin", got)) << c.what;
            EXPECT_EQ(got, after.data) << c.what;
        }
        // Every case uses the names good.bin and after.bin, so an archive left mounted could
        // answer for the next one and hide a failure.
        arcClose(arcGetSet(), rec);
    }
}

TEST_F(Archives, EntriesAfterSeveralBadOnesStayAvailable)
{
    // A written archive whose first and third members are then damaged in place (their stored
    // lengths kept): the second and fourth members, enciphered text among them, still read back.
    const std::vector<ArcMember> members = {
        {"one.txt", textOf(33)}, {"two.txt", textOf(50)}, {"three.bin", binaryOf(7)}, {"four.txt", textOf(5)}};
    std::string path = dir.file("dunarc.k5damaged");
    ASSERT_TRUE(qx3test::writeArchive(path, members));
    const std::string bytes = dir.read("dunarc.k5damaged");
    size_t offset = ARC_FILE_HEADER_SIZE;
    std::string rebuilt = bytes.substr(0, offset);
    for (int i = 0; i < 4; i++) {
        EntryHeader h;
        ASSERT_TRUE(qx3test::arcReadEntryHeader(bytes, offset, h));
        // The stored bytes are copied still enciphered. That works for the second and fourth
        // members because their member length, which is also the cipher's key parameter, stays the
        // same.
        std::string data = bytes.substr(offset + ARC_ENTRY_HEADER_SIZE, (size_t)h.storedLength);
        RawEntry raw{h.name, h.storedLength, h.memberLength, h.flags, data};
        // The two kinds of damage differ: a negative length here, and below one byte more than is
        // stored, 8 against 7 for the binary member. In both the stored length still leads to the
        // next header.
        if (i == 0)
            raw.memberLength = -5;
        if (i == 2)
            raw.memberLength = h.storedLength + 1;
        rebuilt += qx3test::arcRawEntry(raw);
        offset += ARC_ENTRY_HEADER_SIZE + (size_t)h.storedLength;
    }
    // The walk must end exactly at the end of the file; otherwise an entry was missed or misread
    // and the rebuilt archive would not test what it is meant to.
    ASSERT_EQ(offset, bytes.size());
    ASSERT_TRUE(dir.write("dunarc.k5damaged", rebuilt));
    ASSERT_GE(arcOpen(path.c_str()), 0);
    std::string got;
    EXPECT_EQ(fileExists("one.txt") + fileExists("three.bin"), 0);
    EXPECT_TRUE(readMember("two.txt", got));
    EXPECT_EQ(got, members[1].data);
    EXPECT_TRUE(readMember("four.txt", got));
    EXPECT_EQ(got, members[3].data);
    // Dropped entries are not counted, so the count is that of usable members and not of headers
    // met.
    EXPECT_EQ(arcGetSet()->count, 2);
}

TEST_F(Archives, ShortFilesMountEmpty)
{
    // Lengths 0, 4, 23 and 24: no header, its tag only, one byte too few and a complete header
    // with no entry. Each mounts without an error, unlike a path that does not exist, and lists
    // nothing.
    for (std::string bytes : {std::string(""), std::string("asrc"), qx3test::arcFileHeader().substr(0, 23),
                              qx3test::arcFileHeader()}) {
        ASSERT_TRUE(dir.write("dunarc.k5short", bytes));
        int rec = arcOpen(dir.file("dunarc.k5short").c_str());
        ASSERT_GE(rec, 0);
        EXPECT_EQ(fileExists("anything"), 0);
        // Read after a lookup, since a lookup is what brings the directory up to date.
        EXPECT_EQ(arcGetSet()->count, 0);
        arcClose(arcGetSet(), rec);
    }
}

TEST_F(Archives, ArchiveCutInsideAnEntryHeaderKeepsTheEntriesBefore)
{
    const RawEntry good = qx3test::arcPlainEntry("good.bin", binaryOf(20));
    // Keeps 100 of the 164 header bytes and ends the file there, so no later entry can fill the
    // gap as in the case with a good entry behind it.
    std::string cut = qx3test::arcRawEntry(qx3test::arcPlainEntry("cut.bin", binaryOf(4))).substr(0, 100);
    ASSERT_TRUE(dir.write("dunarc.k5cut", qx3test::arcFileHeader() + qx3test::arcRawEntry(good) + cut));
    ASSERT_GE(arcOpen(dir.file("dunarc.k5cut").c_str()), 0);
    std::string got;
    EXPECT_TRUE(readMember("good.bin", got));
    EXPECT_EQ(got, good.data);
    EXPECT_EQ(fileExists("cut.bin"), 0);
}

// An archive cut short after it was mounted: its members still wholly inside the file read as
// before, a member whose pages are gone fails to read, whole or in parts, and nothing crashes.
// A cut a few bytes short of a member's end leaves its last page mapped, the lost bytes reading
// as zeros: the member still reads nothing, and the member before it reads whole.
TEST_F(Archives, ArchiveCutInsideAMembersLastPageFailsThatMember)
{
    const std::string first = binaryOf(4096 + 100);
    const std::string lost = binaryOf(3 * 4096 + 50);
    const std::string path = mount("dunarc.k5page", {{"first.dat", first}, {"lost.dat", lost}});
    // Has to come before the cut: the lookup makes the program read the directory and map the file
    // at its full length.
    ASSERT_EQ(fileExists("lost.dat"), 1) << "the directory is read and the file mapped";
    std::string bytes;
    {
        FILE* f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            bytes.append(buf, n);
        fclose(f);
    }
    size_t end = ARC_FILE_HEADER_SIZE;
    for (int i = 0; i < 2; i++) {
        qx3test::EntryHeader h;
        ASSERT_TRUE(qx3test::arcReadEntryHeader(bytes, end, h));
        end += ARC_ENTRY_HEADER_SIZE + (size_t)h.storedLength;
    }
    // The entries end at 24 + 4360 + 12502 = 16886, which is 502 bytes into a page, so the cut
    // falls at 16878 and the last page stays. Were the end 8 bytes or fewer into a page, removing
    // 8 would take the whole page, and only one byte is removed instead.
    const size_t cut = end % 4096 > 8 ? end - 8 : end - 1;
    // Shortens the file in place, so the existing mapping sees the loss; writing a new file under
    // the same name could leave the mapped one whole.
    ASSERT_EQ(truncate(path.c_str(), (off_t)cut), 0);
    std::string got;
    ASSERT_TRUE(readMember("first.dat", got));
    EXPECT_EQ(got, first);
    int h = fileOpen("lost.dat");
    ASSERT_GE(h, 0);
    // At 65536 bytes larger than the member's 12338, so the first read asks for the whole member
    // at once.
    char buf[1 << 16];
    got.clear();
    int n;
    while ((n = fileRead(h, buf, sizeof buf)) > 0)
        got.append(buf, (size_t)n);
    EXPECT_EQ(fileClose(h), 0);
    EXPECT_TRUE(got.empty()) << "a member cut short read " << got.size() << " bytes";
}

TEST_F(Archives, ArchiveCutShortAfterMountingFailsOnlyTheMembersItLost)
{
    const std::string first = textOf(100);
    const std::string big = binaryOf(3 * 4096);
    const std::string last = textOf(20000);
    const std::string path = mount("dunarc.k5shrunk", {{"first.txt", first}, {"big.dat", big}, {"last.txt", last}});
    ASSERT_EQ(fileExists("last.txt"), 1) << "the directory is read and the file mapped";
    // The first member's 112 stored bytes lie at 188 to 299 and survive. The second starts at 464
    // and runs past 4096; the third lies wholly behind the cut.
    ASSERT_EQ(truncate(path.c_str(), 4096), 0);
    struct Case {
        const char* name;
        const std::string* want;  // null: the member is lost
    };
    const Case cases[] = {{"first.txt", &first}, {"big.dat", nullptr}, {"last.txt", nullptr}};
    for (const Case& c : cases) {
        // One size takes the member in a single read, the other in steps of 7, since the two ways
        // of reading a member must both detect the loss.
        for (int part : {1 << 20, 7}) {
            SCOPED_TRACE(std::string(c.name) + (part == 7 ? " in parts" : " whole"));
            int h = fileOpen(c.name);
            ASSERT_GE(h, 0) << "the directory read before the cut still lists it";
            std::string got;
            std::vector<char> buf((size_t)part);
            int n;
            while ((n = fileRead(h, buf.data(), part)) > 0)
                got.append(buf.data(), (size_t)n);
            EXPECT_EQ(fileClose(h), 0);
            if (c.want)
                EXPECT_EQ(got, *c.want);
            else
                EXPECT_EQ(got, "") << "a lost member reads nothing";
        }
    }
}

TEST_F(Archives, SixtyFifthArchiveIsRefused)
{
    std::string path = dir.file("dunarc.k5one");
    ASSERT_TRUE(qx3test::writeArchive(path, {{"x.txt", "x"}}));
    // Mounting one path repeatedly gives each mount a record of its own, numbered from 0, so one
    // small file is enough to fill the table.
    for (int i = 0; i < ARC_MAX_FILES; i++)
        ASSERT_EQ(arcOpen(path.c_str()), i);
    EXPECT_EQ(arcOpen(path.c_str()), -1);
    EXPECT_EQ(fileExists("x.txt"), 1) << "the others stay usable";
}

// ---- digest -----------------------------------------------------------------------------

TEST(ArchiveDigest, OwnVariantOfTheConstruction)
{
    unsigned char d[16];
    char hex[40];
    md5String("", d);
    // The return value is 34 although the text has 32 characters, so it cannot serve as the length
    // of the string.
    EXPECT_EQ(md5ToHex(d, hex), 34);
    EXPECT_EQ(strlen(hex), 32u);
    EXPECT_STRNE(hex, "d41d8cd98f00b204e9800998ecf8427e") << "not standard MD5";
    for (char c : std::string(hex))
        EXPECT_TRUE(isdigit((unsigned char)c) || (c >= 'a' && c <= 'f'));

    // Pieces give the same digest as the whole; a file the same as its bytes.
    std::string text = textOf(1000);
    MD5_CTX_ARC ctx;
    md5Init(&ctx);
    // Twelve pieces of 77 bytes and a last one of 76. The odd size makes the context carry
    // unfinished input from one call to the next.
    for (size_t i = 0; i < text.size(); i += 77)
        md5Update(&ctx, text.data() + i, (unsigned)std::min<size_t>(77, text.size() - i));
    unsigned char pieces[16], whole[16], file[16];
    md5Final(pieces, &ctx);
    md5String(text.c_str(), whole);
    EXPECT_EQ(memcmp(pieces, whole, 16), 0);
    qx3test::TempDir dir;
    ASSERT_TRUE(dir.write("f", text));
    // md5File returns 1 on success and 0 for a file that is missing or a null path, the reverse of
    // the cipher's 0 for success.
    EXPECT_EQ(md5File(dir.file("f").c_str(), file), 1);
    EXPECT_EQ(memcmp(file, whole, 16), 0);
    EXPECT_EQ(md5File(dir.file("missing").c_str(), file), 0);
    EXPECT_EQ(md5File(nullptr, file), 0);
}
