// File tables and text utilities.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <filesystem>

#include "kaui/src/FileAccess.h"
#include "kaui_test_util.h"

using namespace kaui;

TEST(TextUtilities, Utf8AndWide) {
    const wchar_t* w = UTF8ToWide("\xF0\x9F\x98\x80");
    // A code point above 0xFFFF becomes two units even where wchar_t is wider: 0x1F600 - 0x10000 =
    // 0xF600, whose upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
    EXPECT_EQ(uint32_t(w[0]), 0xD83Du);
    EXPECT_EQ(uint32_t(w[1]), 0xDE00u);
    EXPECT_EQ(w[2], 0);
    EXPECT_STREQ(WideToUTF8(w), "\xF0\x9F\x98\x80");

    EXPECT_STREQ(UTF8ToWide("a\xC0\x80" "b"), L"a");  // illegal lead byte stops
    const wchar_t big[] = {wchar_t(0x200000), 0};
    EXPECT_STREQ(WideToUTF8(big), "\xEF\xBF\xBD");
    EXPECT_STREQ(UTF8ToWide("\xF4\x90\x80\x80"), L"");  // above U+10FFFF: illegal
}

TEST(TextUtilities, RotatingBuffers) {
    const wchar_t* first = UTF8ToWide("one");
    // Eight buffers are handed out in turn, and these checks compare pointers, not text: seven
    // more calls avoid the first buffer, the next one overwrites it. A result must be copied if it
    // has to outlive eight further conversions.
    for (int i = 0; i < 7; ++i) EXPECT_NE(UTF8ToWide("x"), first);
    EXPECT_EQ(UTF8ToWide("ninth"), first);
}

// No text converts to an empty text, never to what the buffer it is handed last held.
TEST(TextUtilities, NoTextIsEmpty) {
    for (int i = 0; i < 8; ++i) {
        UTF8ToWide("held");
        WideToUTF8(L"held");
    }
    EXPECT_STREQ(UTF8ToWide(nullptr), L"");
    EXPECT_STREQ(WideToUTF8(nullptr), "");
}

TEST(TextUtilities, ConversionLimits) {
    wchar_t small[3];
    // The size counts bytes, so three wchar_t hold two characters and the terminator. A cut still
    // answers 1 here, while the narrowing call below answers 0.
    EXPECT_EQ(vornUTF8toUTF32("abcdef", small, sizeof small), 1);
    EXPECT_STREQ(small, L"ab");  // cut at the buffer
    wchar_t pair[2];
    vornUTF8toUTF32("\xF0\x9F\x98\x80", pair, sizeof pair);  // no room for a surrogate pair
    EXPECT_EQ(pair[0], 0);
    char out[4];
    EXPECT_EQ(vornUTF32toUTF8(L"abcd", out, sizeof out), 0);
    EXPECT_STREQ(out, "ab");
}

TEST(TextUtilities, CopiesAndEscape) {
    wchar_t w[8];
    CopyToWide(w, "a\xff", 7);
    // Bytes are widened one by one without decoding, and 0xFF must not be sign-extended. The way
    // back keeps the low byte, so 0x141 becomes 0x41.
    EXPECT_EQ(uint32_t(w[1]), 0xFFu);
    char n[8];
    const wchar_t src[] = {0x141, 0};
    CopyToNarrow(n, src, 7);
    EXPECT_EQ(n[0], 0x41);
    EXPECT_STREQ(XMLEscape(L"a<b & 'c'"), L"a&lt;b &amp; &#39;c&#39;");
    EXPECT_STREQ(XMLEscape(L"&lt;"), L"&amp;lt;");
    EXPECT_STREQ(XMLEscape(L"\"x>"), L"&#34;x&gt;");

    std::wstring longText(20000, L'<');
    // Each < grows to four characters, so the whole text would need 80000; the result is cut
    // instead.
    const wchar_t* e = XMLEscape(longText.c_str());
    EXPECT_LE(std::wcslen(e), 8184u);
}

TEST(FileTables, MemoryFile) {
    const char data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    RegisterMemoryFile("mem", data, 10);
    FileHandle h = MemoryFileOps.openRead("mem");
    ASSERT_FALSE(FileHandleFailed(h));
    char buf[4];
    EXPECT_EQ(MemoryFileOps.read(h, buf, 4), 4);
    EXPECT_EQ(MemoryFileOps.read(h, buf, 4), 4);
    EXPECT_EQ(MemoryFileOps.read(h, buf, 4), 2);
    EXPECT_EQ(MemoryFileOps.read(h, buf, 4), 0);
    EXPECT_EQ(MemoryFileOps.seek(h, 20), 10);
    EXPECT_EQ(MemoryFileOps.close(h), 0);
    EXPECT_EQ(MemoryFileOps.size("mem"), 10);
    UnregisterMemoryFile("mem");
    // A failed open gives 0 here and in the stdio table, but -1 in the POSIX one.
    EXPECT_EQ(MemoryFileOps.openRead("mem"), 0);
    EXPECT_EQ(MemoryFileOps.size("mem"), -1);
    EXPECT_EQ(MemoryFileOps.read(0, buf, 4), -1);
    EXPECT_EQ(MemoryFileOps.openWrite("mem"), 0);
}

TEST(FileTables, PosixWriteNeedsAnExistingFile) {
    TempFolder dir;
    std::string path = dir.file("missing");
    EXPECT_EQ(PosixFileOps.openWrite(path.c_str()), -1);
    EXPECT_FALSE(std::filesystem::exists(path));

    FileHandle h = StdioFileOps.openWrite(path.c_str());
    ASSERT_FALSE(FileHandleFailed(h));
    EXPECT_EQ(StdioFileOps.write(h, "hello", 5), 5);
    EXPECT_EQ(StdioFileOps.close(h), 0);
    EXPECT_EQ(PosixFileOps.size(path.c_str()), 5);
    EXPECT_EQ(StdioFileOps.openRead(dir.file("none").c_str()), 0);
}

TEST(FileTables, CurrentTable) {
    SetFileOps(&MemoryFileOps);
    EXPECT_EQ(CurrentFileOps().openRead, MemoryFileOps.openRead);
    SetFileOps(nullptr);
    // With no table set the call still answers a table, but its openRead is null, so check the
    // pointer before calling it.
    EXPECT_EQ(CurrentFileOps().openRead, nullptr);
}
