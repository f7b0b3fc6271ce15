// The file interface over loose files: case-insensitive names, line reading, seeking, typed
// values, replacing writes, the preferences folder and the folder listing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/core/file.h"
#include "app/core/filereadall.h"
#include "app/core/sys.h"
#include "memmac/mem.h"
#include "support/data_dir.h"
#include "support/tempdir.h"
#include "test_file_lines.h"

namespace {

// Loose-file mode with the data prefix on a fresh temporary folder (restored afterwards).
class LooseFiles : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running without a data folder.
    void SetUp() override { ASSERT_FALSE(data.path().empty()); }
    // Returns true so that a call can stand inside ASSERT_TRUE, as TempDir's write does.
    bool write(const std::string& name, const std::string& bytes) const
    {
        data.write(name, bytes);
        return true;
    }
    // Reads with a plain stream instead of the interface under test, so the name must have its
    // exact case and forward slashes. A file that cannot be opened reads as an empty string.
    std::string read(const std::string& name) const
    {
        std::ifstream in(file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string file(const std::string& name) const { return data.path() + "/" + name; }
    // Declared as a member so that each test gets its own folder, set up before SetUp and taken
    // down after TearDown.
    qx3test::DataDir data;
};

} // namespace

TEST_F(LooseFiles, NamesResolveWithBackslashesAndAnyCase)
{
    ASSERT_TRUE(write("Terrain/BACK.PCX", "pcx"));
    for (const char* name : {"Terrain\\BACK.PCX", "terrain\\back.pcx", "TERRAIN/Back.Pcx"}) {
        int h = fileOpen(name);
        ASSERT_GE(h, 0) << name;
        // The zeros supply the terminator that the string comparison needs after the 3 bytes read.
        char buf[8] = {};
        EXPECT_EQ(fileRead(h, buf, sizeof buf), 3);
        EXPECT_STREQ(buf, "pcx");
        EXPECT_EQ(fileClose(h), 0);
        EXPECT_EQ(fileExists(name), 1);
        EXPECT_EQ(fileSize(name), 3);
    }
    // The failure values differ: opening and measuring give -1, while the existence question gives
    // 0.
    EXPECT_EQ(fileOpen("terrain\\missing.pcx"), -1);
    EXPECT_EQ(fileExists("terrain\\missing.pcx"), 0);
    EXPECT_EQ(fileSize("terrain\\missing.pcx"), -1);
}

namespace {
// Lives at namespace scope because the watch is a lambda without captures, which can reach only
// variables like this one.
std::vector<std::string> watchedOpens;
} // namespace

// The watch hears every data file opened for reading, by its path as opened (a misspelt name
// resolved), whether opened by handle or read whole; nothing for a failed open or once stopped.
TEST_F(LooseFiles, TheOpenWatchHearsTheFilesOpenedForReading)
{
    ASSERT_TRUE(write("Tables/One.xml", "<a/>"));
    ASSERT_TRUE(write("two.txt", "2"));
    watchedOpens.clear();
    fileSetOpenWatch([](const char* opened) { watchedOpens.push_back(opened); });
    const int h = fileOpen("tables\\one.XML");
    ASSERT_GE(h, 0);
    fileClose(h);
    std::string text;
    EXPECT_EQ(fileReadAll("two.txt", 10, &text), 1);
    // The misspelt name must be reported as two.txt, the spelling on disk.
    EXPECT_EQ(fileReadAll("TWO.TXT", 10, &text), 1);
    EXPECT_EQ(fileOpen("missing.txt"), -1);
    EXPECT_EQ(fileReadAll("missing.txt", 10, &text), -1);
    // Stops the watch, so the next read succeeds without adding an entry.
    fileSetOpenWatch(nullptr);
    EXPECT_EQ(fileReadAll("two.txt", 10, &text), 1);
    // Six attempts were made while watching or after it, and three are recorded: the two failed
    // ones and the read after stopping leave no trace.
    EXPECT_EQ(watchedOpens, (std::vector<std::string>{file("Tables/One.xml"), file("two.txt"), file("two.txt")}));
}

// A name missing in every spelling is answered from the folder's names once they are known; every
// change to the folder shows at once, however soon after the question it comes (a file made, put
// in another case, removed, or its whole folder replaced), through each way of asking.
TEST_F(LooseFiles, MissingNamesFollowEveryChangeToTheirFolder)
{
    // Makes the folder exist before the first question, so round 0 asks about a missing name in a
    // known folder.
    ASSERT_TRUE(write("sounds/keep.wav", "k"));
    // Asks in four ways and adds up the yes answers: 4 gives 1, 0 gives 0, and anything between
    // gives -1, which fails either expectation. Closing a handle of -1 is harmless and just
    // returns -1.
    const auto found = [](const char* name) {
        std::string text;
        const int h = fileOpen(name);
        fileClose(h);
        const int answers = (h >= 0) + fileExists(name) + (fileSize(name) >= 0) + (fileReadAll(name, 64, &text) >= 0);
        return answers == 4 ? 1 : answers == 0 ? 0 : -1;  // -1: the ways of asking disagree
    };
    const std::string folder = file("sounds");
    // Repeating the sequence lets the changes fall at many different moments relative to the
    // questions, which would catch an answer remembered too long.
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(found("sounds\\step.wav"), 0);
        ASSERT_TRUE(write("sounds/Step.WAV", "s"));
        EXPECT_EQ(found("sounds\\step.wav"), 1);
        EXPECT_EQ(found("sounds\\STEP.wav"), 1);
        // Renamed behind the interface's back, so the old name must vanish and the new one appear
        // with no call that announces it.
        ASSERT_EQ(std::rename((folder + "/Step.WAV").c_str(), (folder + "/other.wav").c_str()), 0);
        EXPECT_EQ(found("sounds\\step.wav"), 0);
        EXPECT_EQ(found("Sounds\\OTHER.wav"), 1);
        ASSERT_EQ(unlink((folder + "/other.wav").c_str()), 0);
        EXPECT_EQ(found("sounds\\other.wav"), 0);
        // The folder itself replaced by a new one that holds the name.
        std::filesystem::remove_all(folder);
        // Writing the file makes the folder anew under the same path, so what was known about the
        // old folder no longer holds.
        ASSERT_TRUE(write("sounds/STEP.wav", "s"));
        EXPECT_EQ(found("sounds\\step.wav"), 1);
        ASSERT_EQ(unlink((folder + "/STEP.wav").c_str()), 0);
        // keep.wav went away with the first folder, so a yes here would come from outdated names.
        EXPECT_EQ(found("sounds\\keep.wav"), 0);
    }
    EXPECT_EQ(found("nofolder\\step.wav"), 0);
}

TEST_F(LooseFiles, DirectoryExistsButDoesNotOpen)
{
    ASSERT_TRUE(write("fx/xml/effects.xml", "<e/>"));
    // The existence question answers yes for a folder, so a 1 from fileExists does not promise
    // that fileOpen will succeed.
    EXPECT_EQ(fileOpen("fx\\xml"), -1);
    EXPECT_EQ(fileExists("fx\\xml"), 1);
}

TEST_F(LooseFiles, ReadAtEndGivesZeroAndEofTracksPosition)
{
    ASSERT_TRUE(write("a.bin", "xyz"));
    int h = fileOpen("a.bin");
    ASSERT_GE(h, 0);
    EXPECT_EQ(fileIsArchiveHandle(h), 0);
    EXPECT_EQ(fileEof(h), 0);
    char buf[8];
    EXPECT_EQ(fileRead(h, buf, 8), 3);
    // The end is reported as soon as the position reaches the size, without a further read that
    // comes up short.
    EXPECT_EQ(fileEof(h), 1);
    EXPECT_EQ(fileRead(h, buf, 8), 0);
    // Moving back to byte 1 clears the end state, and a seek returns the new position: 1 here, 3
    // for the end of the three-byte file.
    EXPECT_EQ(fileSeek(h, 1, SEEK_SET), 1);
    EXPECT_EQ(fileEof(h), 0);
    EXPECT_EQ(fileSeek(h, 0, SEEK_END), 3);
    fileClose(h);
}

TEST(FileHandles, BadHandlesNeverFault)
{
    char buf[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(fileRead(-1, buf, 4), -1);
    // A refused read still clears the buffer's start, so a caller that ignores the result does not
    // see its old contents.
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(fileGets(-1, buf, 4), -1);
    EXPECT_EQ(fileClose(-1), -1);
    // A negative handle is handed back as it came, so -7 returns -7, while the large bad handles
    // below return -1.
    EXPECT_EQ(fileClose(-7), -7);
    EXPECT_EQ(fileEof(-1), -1);
    EXPECT_EQ(fileSeek(-1, 0, SEEK_SET), -1);
    EXPECT_EQ(fileWrite(-1, "a", 1), -1);
    for (int h : {1024, 1100, 1151, 1152, 5000}) {
        EXPECT_EQ(fileRead(h, buf, 4), -1) << h;
        EXPECT_EQ(fileSeek(h, 0, SEEK_SET), -1) << h;
        // These handles count as being at the end, so a loop that reads until the end stops. A
        // negative handle gives -1 instead.
        EXPECT_EQ(fileEof(h), 1) << h;
        EXPECT_EQ(fileWrite(h, "a", 1), -1) << h;
        EXPECT_EQ(fileClose(h), -1) << h;
    }
    // The boundary lies between 1023 and 1024. The answer goes by the number alone: none of these
    // handles was opened here, and 1152 still gives 1.
    struct {
        int handle, expected;
    } kinds[] = {{-1, -1}, {0, 0}, {1023, 0}, {1024, 1}, {1151, 1}, {1152, 1}};
    for (auto k : kinds)
        EXPECT_EQ(fileIsArchiveHandle(k.handle), k.expected) << k.handle;
}

TEST_F(LooseFiles, TypedValuesRoundTrip)
{
    int h = fileCreate("values.bin");
    ASSERT_GE(h, 0);
    const int32_t ints[2] = {-5, 0x12345678};
    const int16_t shorts[2] = {-2, 300};
    const float floats[1] = {1.5f};
    const double doubles[1] = {-0.25};
    // The results count bytes, not values: two 32-bit integers give 8, two shorts give 4.
    EXPECT_EQ(fileWriteInts(h, ints, 2), 8);
    EXPECT_EQ(fileWriteShorts(h, shorts, 2), 4);
    EXPECT_EQ(fileWriteFloats(h, floats, 1), 4);
    EXPECT_EQ(fileWriteDoubles(h, doubles, 1), 8);
    EXPECT_EQ(fileWriteInt(h, 7), 4);
    EXPECT_EQ(fileWriteShort(h, -300), 2);
    EXPECT_EQ(fileWriteFloat(h, 2.5f), 4);
    EXPECT_EQ(fileWriteDouble(h, 3.25), 8);
    EXPECT_EQ(fileWriteByte(h, -3), 1);
    EXPECT_EQ(fileWriteShort(h, 0x0102), 2);  // the tail: a 4-byte read gets only these 2
    EXPECT_EQ(fileClose(h), 0);

    h = fileOpen("values.bin");
    ASSERT_GE(h, 0);
    int32_t ri[2];
    int16_t rs[2];
    float rf[1];
    double rd[1];
    // The file holds bare values with no type marks, so they must be read in the order and sizes
    // in which they were written.
    EXPECT_EQ(fileReadInts(h, ri, 2), 8);
    EXPECT_EQ(fileReadShorts(h, rs, 2), 4);
    EXPECT_EQ(fileReadFloats(h, rf, 1), 4);
    EXPECT_EQ(fileReadDoubles(h, rd, 1), 8);
    EXPECT_EQ(ri[0], -5);
    EXPECT_EQ(ri[1], 0x12345678);
    EXPECT_EQ(rs[0], -2);
    EXPECT_EQ(rs[1], 300);
    EXPECT_EQ(rf[0], 1.5f);
    EXPECT_EQ(rd[0], -0.25);
    EXPECT_EQ(fileReadInt(h), 7);
    EXPECT_EQ(fileReadShort(h), -300);
    EXPECT_EQ(fileReadFloat(h), 2.5f);
    EXPECT_EQ(fileReadDouble(h), 3.25);
    EXPECT_EQ(fileReadByte(h), -3);
    // Only the bytes 02 01 remain. Followed by two zero bytes they make 0x00000102 in
    // little-endian order.
    EXPECT_EQ(fileReadInt(h), 0x0102) << "missing bytes read as zero";
    // At the end a typed read gives 0, which a caller cannot tell from a stored zero without
    // asking for the end.
    EXPECT_EQ(fileReadInt(h), 0);
    fileClose(h);
}

TEST_F(LooseFiles, CreateReplacesOnlyWhenClosed)
{
    ASSERT_TRUE(write("Vehicles/cache.mdl", "old contents"));
    // The lower-case name must resolve to the existing Vehicles/cache.mdl. Otherwise a second file
    // would appear beside it and the count below would be 2.
    int h = fileCreate("vehicles\\cache.mdl");
    ASSERT_GE(h, 0);
    EXPECT_EQ(fileWrite(h, "new", 3), 3);
    EXPECT_EQ(read("Vehicles/cache.mdl"), "old contents") << "the old file stays whole while writing";
    EXPECT_EQ(fileClose(h), 0);
    EXPECT_EQ(read("Vehicles/cache.mdl"), "new");
    struct stat st;
    ASSERT_EQ(stat(file("Vehicles/cache.mdl").c_str(), &st), 0);
    // The replacement is readable and writable by its owner alone, whatever mode the old file had.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    int count = 0;
    char** names = nullptr;
    // Takes a real path, not a name under the data prefix. The names and the array that holds them
    // are separate allocations, and the caller frees both with memFree.
    sysListFiles((data.path() + "/Vehicles").c_str(), &names, &count);
    EXPECT_EQ(count, 1) << "no temporary file is left behind";
    for (int i = 0; i < count; i++)
        memFree(names[i]);
    memFree(names);
}

TEST_F(LooseFiles, AppendCreatesAndAppends)
{
    // The first pass creates the file and the second must continue after its contents.
    for (const char* part : {"one ", "two"}) {
        int h = fileOpenAppend("log.txt");
        ASSERT_GE(h, 0);
        EXPECT_EQ(fileWrite(h, part, (int)strlen(part)), (int)strlen(part));
        fileClose(h);
    }
    EXPECT_EQ(read("log.txt"), "one two");
}

TEST_F(LooseFiles, ModificationTime)
{
    ASSERT_TRUE(write("t.txt", "x"));
    struct stat st;
    ASSERT_EQ(stat(file("t.txt").c_str(), &st), 0);
    int t = -1;
    // The name in the wrong case resolves here too, and the time must match what stat reports for
    // the real file.
    EXPECT_EQ(fileGetModTime(&t, "T.TXT"), 1);
    EXPECT_EQ(t, (int)st.st_mtime);
    t = 12;
    EXPECT_EQ(fileGetModTime(&t, "none.txt"), 0);
    EXPECT_EQ(t, 12) << "left unchanged on failure";
}

TEST(FilePrefix, OverlongPrefixIsRefused)
{
    // Copied into a string because the prefix is changed below and the saved text is needed to
    // restore it.
    std::string saved = fileGetDataPrefix();
    EXPECT_STREQ(saved.c_str(), ".\\Data\\");
    // One character over the limit is refused whole, not cut short, and the earlier prefix stays.
    // A null pointer is refused in the same way.
    fileSetDataPrefix(std::string(FILE_DATA_PREFIX_MAX + 1, 'a').c_str());
    EXPECT_EQ(saved, fileGetDataPrefix());
    fileSetDataPrefix(nullptr);
    EXPECT_EQ(saved, fileGetDataPrefix());
    // Exactly the maximum length must still be accepted and come back complete.
    std::string longest(FILE_DATA_PREFIX_MAX, 'b');
    fileSetDataPrefix(longest.c_str());
    EXPECT_EQ(longest, fileGetDataPrefix());
    // The prefix is shared by the whole process, so later tests depend on this being put back.
    fileSetDataPrefix(saved.c_str());
}

// ---- fileGets ---------------------------------------------------------------------------

TEST_F(LooseFiles, GetsLineEndings)
{
    for (const qx3test::GetsCase& c : qx3test::getsCases()) {
        ASSERT_TRUE(write("lines.txt", c.bytes));
        int h = fileOpen("lines.txt");
        ASSERT_GE(h, 0);
        qx3test::expectLines(h, c);
        fileClose(h);
        // Each case starts over from a newly opened handle, so nothing read or buffered in the
        // first pass carries into the second.
        h = fileOpen("lines.txt");
        qx3test::expectLines(h, c, true);
        fileClose(h);
    }
    for (const qx3test::RestCase& c : qx3test::restCases()) {
        ASSERT_TRUE(write("lines.txt", c.bytes));
        int h = fileOpen("lines.txt");
        ASSERT_GE(h, 0);
        qx3test::expectRest(h, c);
        fileClose(h);
        h = fileOpen("lines.txt");
        qx3test::expectPlace(h, c);
        fileClose(h);
    }
    char buf[4];
    // Reads the file left by the last case; only the size of 0 matters, and it is refused even
    // though the handle is good.
    int h = fileOpen("lines.txt");
    EXPECT_EQ(fileGets(h, buf, 0), -1) << "no room at all";
    fileClose(h);
}

// A file of many read blocks, its line endings (LF, CR LF, lone CR) falling across block
// boundaries, read as the table reader reads it (the end asked for before each line): every line,
// the position now and then, and the end come exactly where reading the lines alone puts them.
TEST_F(LooseFiles, AskingForTheEndBetweenLinesChangesNoLine)
{
    std::string bytes;
    const char* endings[] = {"\n", "\r\n", "\r"};
    for (int i = 0; i < 900; i++)
        bytes += std::string(size_t(i * 37 % 97), char('a' + i % 26)) + endings[i % 3];
    // The final line has no ending, so the end of the file must finish it.
    bytes += "last";
    ASSERT_TRUE(write("many.txt", bytes));
    // Records each result with its text, so two runs match only if both agree. With ask set, the
    // end is queried before each line, which must not disturb the position or the buffered bytes.
    const auto readAll = [](bool ask) {
        std::vector<std::string> lines;
        const int h = fileOpen("many.txt");
        // Shorter than the longest lines, so those arrive in several pieces and the splitting is
        // compared as well.
        char line[64];
        for (int n;;) {
            if (ask && fileEof(h) == 1)
                break;
            if ((n = fileGets(h, line, sizeof line)) <= 0)
                break;
            lines.push_back(std::to_string(n) + ":" + line);
            // A seek of 0 from the current place reports the position without moving. It must
            // count the bytes handed out, not those read ahead, and the reading must go on
            // correctly after it.
            if (lines.size() % 50 == 0)
                lines.push_back("at " + std::to_string(fileSeek(h, 0, SEEK_CUR)));
        }
        lines.push_back("end " + std::to_string(fileEof(h)) + " " + std::to_string(fileGets(h, line, sizeof line)));
        fileClose(h);
        return lines;
    };
    const std::vector<std::string> plain = readAll(false);
    // Guards against a loop that stopped early, for example at the empty first line, since two
    // equally short results would still compare equal.
    EXPECT_GT(plain.size(), 900u);
    // Reading stopped at the true end: the end is reported and one more call gives 0, not an
    // error.
    EXPECT_EQ(plain.back(), "end 1 0");
    EXPECT_EQ(readAll(true), plain);
}

// The same cases over a text in memory: the same results, and the position ends exactly after
// what the line took.
TEST(FileGetsText, ReadsAsFileGets)
{
    for (const qx3test::GetsCase& c : qx3test::getsCases()) {
        // The caller owns the position, and it carries over from one call to the next like a
        // handle's place in a file.
        int position = 0;
        for (size_t i = 0; i < c.lines.size(); i++) {
            char buf[64];
            // Filled with a letter so that a missing terminator shows up as extra characters in
            // the comparison.
            memset(buf, 'Z', sizeof buf);
            const int r = fileGetsText(c.bytes.data(), int(c.bytes.size()), &position, buf, c.size);
            EXPECT_EQ(r, c.lines[i].result) << c.what << ", call " << i;
            if (r > 0) {
                EXPECT_EQ(std::string(buf), c.lines[i].text) << c.what << ", call " << i;
            }
        }
    }
    for (const qx3test::RestCase& c : qx3test::restCases()) {
        int position = 0;
        char line[8192];
        EXPECT_GT(fileGetsText(c.bytes.data(), int(c.bytes.size()), &position, line, c.size), 0) << c.what;
        // One line is taken, and whatever lies from the new position on must be the expected rest,
        // so an ending that is skipped too far or not far enough is noticed.
        EXPECT_EQ(c.bytes.substr(size_t(position)), c.rest) << c.what;
    }
    char buf[4];
    int position = 0;
    EXPECT_EQ(fileGetsText("a\n", 2, &position, buf, 0), -1) << "no room at all";
    EXPECT_EQ(fileGetsText(nullptr, 2, &position, buf, 4), -1) << "no text";
    EXPECT_EQ(fileGetsText("a\n", 2, nullptr, buf, 4), -1) << "no position";
    position = -1;
    EXPECT_EQ(fileGetsText("a\n", 2, &position, buf, 4), -1) << "a negative position";
    // A position beyond the text counts as the end and gives 0, while a negative one is an error
    // and gives -1.
    position = 5;
    EXPECT_EQ(fileGetsText("a\n", 2, &position, buf, 4), 0) << "past the end";
}

// ---- preferences folder and listing -----------------------------------------------------

TEST(FilePrefs, CreateReadAndMeasure)
{
    // The folder is made inside one of this run's own, named by the system (a process id can come
    // again in a later run and meet a folder left behind).
    std::filesystem::create_directories(sysPrefsFolder());
    std::string own = std::string(sysPrefsFolder()) + "test_file_prefs_XXXXXX";
    // mkdtemp writes the chosen name over the six X's, so it needs the string's own writable
    // storage. The parent folder must exist, hence the call before it.
    ASSERT_NE(mkdtemp(own.data()), nullptr) << own;
    // The preferences calls take names relative to their folder, so only the last path component
    // is kept, followed by a backslash and the new folder's name.
    std::string folder = std::filesystem::path(own).filename().string() + "\\made";
    ASSERT_EQ(filePrefsMakeFolder(folder.c_str()), 0);
    EXPECT_NE(filePrefsMakeFolder(folder.c_str()), 0) << "already there";
    std::string name = folder + "\\keys.cfml";
    EXPECT_EQ(filePrefsExists(name.c_str()), 0);
    EXPECT_EQ(filePrefsSize(name.c_str()), -1);
    EXPECT_EQ(fileOpenPrefs(name.c_str()), -1);
    int h = fileCreatePrefs(name.c_str());
    ASSERT_GE(h, 0);
    EXPECT_EQ(fileWrite(h, "keymap", 6), 6);
    EXPECT_EQ(fileClose(h), 0);
    EXPECT_EQ(filePrefsExists(name.c_str()), 1);
    EXPECT_EQ(filePrefsSize(name.c_str()), 6);
    // Starts at 0 so that the check below proves a time was stored.
    int t = 0;
    EXPECT_EQ(filePrefsModTime(&t, name.c_str()), 1);
    EXPECT_GT(t, 0);
    h = fileOpenPrefs(name.c_str());
    ASSERT_GE(h, 0);
    char buf[8] = {};
    EXPECT_EQ(fileRead(h, buf, 8), 6);
    fileClose(h);
    EXPECT_EQ(fileOpenPrefs(folder.c_str()), -1) << "a folder is not opened";

    // Removes the whole folder of this run, including the one made inside it.
    std::filesystem::remove_all(own);
}

TEST(FilePrefs, OverlongNamesAreRefused)
{
    // A name of FILE_PATH_MAX characters is already too long. Each call refuses it with its usual
    // failure value: 0 for the existence question, -1 for the others.
    std::string name(FILE_PATH_MAX, 'k');
    EXPECT_EQ(fileCreatePrefs(name.c_str()), -1);
    EXPECT_EQ(fileOpenPrefs(name.c_str()), -1);
    EXPECT_EQ(filePrefsExists(name.c_str()), 0);
    EXPECT_EQ(filePrefsMakeFolder(name.c_str()), -1);
}

TEST(FileListing, OnlyRegularFilesAreListed)
{
    qx3test::TempDir dir;
    ASSERT_TRUE(dir.write("dunarc.k5a", "a"));
    ASSERT_TRUE(dir.write("dunarc.k5b", "b"));
    // Writing this also makes the folder sub. The count of 2 shows that the folder is not listed
    // and not searched.
    ASSERT_TRUE(dir.write("sub/inner.txt", "c"));
    char** names = nullptr;
    int count = 0;
    sysListFiles(dir.path().c_str(), &names, &count);
    ASSERT_EQ(count, 2);
    std::vector<std::string> got;
    for (int i = 0; i < count; i++) {
        // The name is copied before its memory is released on the next line.
        got.push_back(names[i]);
        memFree(names[i]);
    }
    memFree(names);
    // Sorted because the listing's order is not part of what is tested.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"dunarc.k5a", "dunarc.k5b"}));
}

TEST(FileListing, NothingToListLeavesOutputsAlone)
{
    qx3test::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("only-a-folder").c_str(), 0700), 0);
    // Gives names a known address that is not null, so a listing that replaces or clears the
    // pointer is caught, just as 77 catches a count reset to 0.
    char* sentinel[1] = {nullptr};
    char** names = sentinel;
    int count = 77;
    sysListFiles(dir.path().c_str(), &names, &count);
    EXPECT_EQ(names, sentinel);
    EXPECT_EQ(count, 77);
    // A missing folder is treated like one with nothing to list.
    sysListFiles(dir.file("missing").c_str(), &names, &count);
    EXPECT_EQ(count, 77);
    // With either output null the call does nothing, and the count passed beside a null names
    // pointer must also stay as it was.
    sysListFiles(dir.path().c_str(), nullptr, &count);
    sysListFiles(dir.path().c_str(), &names, nullptr);
    EXPECT_EQ(count, 77);
}
