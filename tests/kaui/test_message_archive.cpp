// The message XML archive: exact output, round trips of every field type, and hostile files.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "kaui/src/MessageArchive.h"
#include "kaui_test_util.h"

using namespace kaui;

namespace {

// Gives the archive functions access to files on disk; the tests here share it, apart from the
// last one, which reads from memory.
const FileAccessor kFiles(&StdioFileOps);

// Binary mode keeps line ends as they are, so the exact comparison sees the bytes that were
// written. A file that cannot be opened gives an empty string.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes the whole string, zero bytes included, and closes the file on return, before a test
// starts reading it.
void writeAll(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Writes the message and reads it back into a fresh message.
Message roundTrip(const TempFolder& dir, const Message& m) {
    std::string path = dir.file("m.xml");
    // EXPECT is used because the ASSERT macros need a function that returns nothing. If reading
    // fails, the file's text is printed with the failure.
    EXPECT_TRUE(WriteMessageXML(kFiles, m, path.c_str()));
    Message back;
    EXPECT_TRUE(ReadMessageXML(kFiles, back, path.c_str())) << readAll(path);
    return back;
}

}  // namespace

TEST(MessageArchive, WorkedExampleIsWrittenExactly) {
    TempFolder dir;
    Message m(1234);
    m.AddLong("n", 5);
    Message sub;
    sub.AddString("s", "abc");
    m.AddMessage("sub", &sub);
    std::string path = dir.file("example.xml");
    ASSERT_TRUE(WriteMessageXML(kFiles, m, path.c_str()));
    // The code is written in decimal, nested messages are indented by two more spaces, and the
    // file ends with a line break.
    EXPECT_EQ(readAll(path),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<message what=\"1234\">\n"
              "  <value name=\"n\" type=\"long\" value=\"5\"/>\n"
              "  <message name=\"sub\" what=\"0\">\n"
              "    <value name=\"s\" type=\"string\" value=\"abc\"/>\n"
              "  </message>\n"
              "</message>\n");
    Message back;
    ASSERT_TRUE(ReadMessageXML(kFiles, back, path.c_str()));
    EXPECT_TRUE(SameMessage(m, back));
}

TEST(MessageArchive, EveryFieldTypeReadsBackEqual) {
    TempFolder dir;
    Message m(FourCC("SETS"));
    m.AddBool("bool", true);
    m.AddBool("bool", false);
    m.AddChar("char", 'q');
    m.AddShort("short", -1234);
    m.AddLong("long", -2000000000);
    m.AddFloat("float", 0.25f);
    m.AddDouble("double", -1234.5);
    // The pointer travels as a number and is only compared, so an address that points nowhere will
    // do.
    m.AddPointer("pointer", reinterpret_cast<const void*>(intptr_t(-42)));
    // A raw tab or line break inside an XML attribute is read back as a space, and a raw < or &
    // breaks the file, so equality here depends on the writer escaping them.
    m.AddString("string", "text with <markup> & \"quotes\"\tand\nlines");
    m.AddString("utf8", "caf\xC3\xA9 \xF0\x9F\x98\x80");
    m.AddString("empty", "");
    for (int32_t t = Scalar::kBool; t <= Scalar::kString; ++t) {
        Scalar s("7");
        s.SetType(t);
        m.AddScalar("scalar", Scalar());  // empty scalars are not written...
        // Removed again before writing: the reader would have no "scalar" field, and the
        // comparison of the two messages would fail.
        m.RemoveName("scalar");
        m.AddScalar(("scalar" + std::to_string(t)).c_str(), s);
    }
    Message nested(3);
    Message deeper(4);
    deeper.AddLong("x", 1);
    nested.AddMessage("deeper", &deeper);
    m.AddMessage("nested", &nested);
    // A second message under one name, with other contents than the first, so that the order of
    // repeated messages counts as well.
    m.AddMessage("nested", &deeper);
    EXPECT_TRUE(SameMessage(m, roundTrip(dir, m)));
}

TEST(MessageArchive, NumberFormats) {
    TempFolder dir;
    Message m;
    m.AddFloat("f", 0.5f);
    // Numbers are written with six decimals, so a value this small becomes 0.000000 in the file
    // and is read back as zero.
    m.AddDouble("d", 1e-9);
    // Without an exponent this needs 301 digits before the point, more than a short fixed buffer
    // would hold.
    m.AddDouble("big", 1e300);
    std::string path = dir.file("n.xml");
    ASSERT_TRUE(WriteMessageXML(kFiles, m, path.c_str()));
    std::string text = readAll(path);
    EXPECT_NE(text.find("value=\"0.500000\""), std::string::npos);
    EXPECT_NE(text.find("name=\"d\" type=\"double\" value=\"0.000000\""), std::string::npos);
    Message back;
    ASSERT_TRUE(ReadMessageXML(kFiles, back, path.c_str()));
    double big = 0;
    back.FindDouble("big", &big);
    EXPECT_DOUBLE_EQ(big, 1e300);  // a long number is never cut
}

TEST(MessageArchive, ScalarKeepsTheTextItWasReadFrom) {
    TempFolder dir;
    std::string path = dir.file("s.xml");
    writeAll(path, "<message what=\"0\"><scalar name=\"v\" type=\"float\" value=\"1.5\"/></message>");
    Message m;
    ASSERT_TRUE(ReadMessageXML(kFiles, m, path.c_str()));
    Scalar v;
    ASSERT_EQ(m.FindScalar("v", &v), kMsgOK);
    EXPECT_EQ(v.Type(), Scalar::kFloat);
    EXPECT_FLOAT_EQ(v.AsFloat(), 1.5f);
    std::string out = dir.file("out.xml");
    ASSERT_TRUE(WriteMessageXML(kFiles, m, out.c_str()));
    // The scalar keeps "1.5" as it was read. A plain float field goes through the number format
    // instead and would come out as 1.500000.
    EXPECT_NE(readAll(out).find("<scalar name=\"v\" type=\"float\" value=\"1.5\"/>"),
              std::string::npos);
}

TEST(MessageArchive, WideStringsAndWideScalarsAreNotWritten) {
    TempFolder dir;
    Message m;
    m.AddWString("w", L"wide");
    m.AddScalar("ws", Scalar(L"wide"));
    m.AddScalar("empty", Scalar());
    m.AddLong("kept", 1);
    // Fields that cannot be written do not make the writing fail: roundTrip expects success, and
    // "kept" comes through.
    Message back = roundTrip(dir, m);
    uint32_t type;
    int32_t count;
    EXPECT_EQ(back.GetInfo("w", &type, &count), kMsgNameNotFound);
    EXPECT_EQ(back.GetInfo("ws", &type, &count), kMsgNameNotFound);
    EXPECT_EQ(back.GetInfo("empty", &type, &count), kMsgNameNotFound);
    EXPECT_EQ(back.GetInfo("kept", &type, &count), kMsgOK);
}

TEST(MessageArchive, ReaderRules) {
    TempFolder dir;
    std::string path = dir.file("r.xml");
    writeAll(path,
             "<?xml version=\"1.0\"?>\n"
             "<anything what=\"77\">\n"
             "  <!-- comments and text are ignored --> text\n"
             "  <value name=\"b\" type=\"bool\" value=\"1\"/>\n"
             "  <value name=\"r\" type=\"long\" value=\"1\"/>\n"
             "  <value name=\"r\" type=\"long\" value=\"2\"/>\n"
             "  <value name=\"r\" type=\"string\" value=\"dropped\"/>\n"
             "  <value name=\"u\" type=\"unknown\" value=\"x\"/>\n"
             "  <value name=\"noType\" value=\"x\"/>\n"
             "  <message what=\"5\"><value name=\"lost\" type=\"long\" value=\"1\"/></message>\n"
             "  <other name=\"o\" type=\"long\" value=\"1\"/>\n"
             "  <scalar name=\"s\" type=\"whatever\" value=\"kept as text\"/>\n"
             "</anything>\n");
    Message m;
    // The root element may have any name. Fields are dropped one by one when they have no type or
    // an unknown one, clash with the type their name holds, or use an unknown element; a nested
    // message without a name goes with all its contents.
    ASSERT_TRUE(ReadMessageXML(kFiles, m, path.c_str()));
    EXPECT_EQ(m.what, 77u);
    // Starts as true so that the false below must come from the file: the text "1" is not read as
    // true.
    bool b = true;
    EXPECT_EQ(m.FindBool("b", &b), kMsgOK);
    EXPECT_FALSE(b);
    uint32_t type;
    int32_t count;
    ASSERT_EQ(m.GetInfo("r", &type, &count), kMsgOK);
    // The third "r" is a string while the name already holds longs, so two values remain.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(type, kLongType);
    for (const char* missing : {"u", "noType", "lost", "o"})
        EXPECT_EQ(m.GetInfo(missing, &type, &count), kMsgNameNotFound) << missing;
    Scalar s;
    ASSERT_EQ(m.FindScalar("s", &s), kMsgOK);
    // Unlike a value element, a scalar of unknown type is kept, as a string.
    EXPECT_EQ(s.Type(), Scalar::kString);
}

TEST(MessageArchive, CharactersOfEveryByteValueReadBack) {
    TempFolder dir;
    Message m;
    for (int b = 1; b < 256; ++b) {
        m.AddChar("c", char(b));
        // The braces matter: with parentheses this line would declare a function s that takes a
        // char named b.
        Scalar s{char(b)};
        m.AddScalar("s", s);
    }
    Message back = roundTrip(dir, m);
    // The bytes start at 1 and the indexes at 0, so byte b is value b - 1. The casts are needed
    // where char is signed: byte 200 would otherwise compare as -56.
    for (int b = 1; b < 256; ++b) {
        char c = 0;
        ASSERT_EQ(back.FindChar("c", &c, b - 1), kMsgOK);
        EXPECT_EQ(static_cast<unsigned char>(c), b);
        Scalar s;
        ASSERT_EQ(back.FindScalar("s", &s, b - 1), kMsgOK);
        EXPECT_EQ(static_cast<unsigned char>(s.AsChar()), b);
    }
}

TEST(MessageArchive, TextThatIsNotUtf8StillMakesAReadableFile) {
    TempFolder dir;
    Message m;
    m.AddString("latin1", "caf\xE9");
    // The literal is split because a hex escape takes as many hex digits as follow, and the b
    // would become part of it.
    m.AddString("control", "a\x01" "b");
    m.AddString("surrogate", "\xED\xA0\x80");
    m.AddString("caf\xE9", "name not UTF-8");
    m.AddLong("after", 9);
    Message back = roundTrip(dir, m);
    const char* s = nullptr;
    ASSERT_EQ(back.FindString("latin1", &s), kMsgOK);
    EXPECT_STREQ(s, "caf\xC3\xA9");  // the byte is kept as the character of the same value
    ASSERT_EQ(back.FindString("control", &s), kMsgOK);
    // XML 1.0 does not allow this control character, so it is replaced by U+FFFD, whose UTF-8
    // bytes are EF BF BD.
    EXPECT_STREQ(s, "a\xEF\xBF\xBD" "b");
    int32_t v = 0;
    EXPECT_EQ(back.FindLong("after", &v), kMsgOK);
    EXPECT_EQ(v, 9);
}

TEST(MessageArchive, HostileFilesGiveAnEmptyMessage) {
    TempFolder dir;
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<message name=\"n\">";
    // The explicit length of 20 keeps the zero byte, where a plain literal would end. In the
    // entity case each level repeats the one before ten times: a has 10 characters, g has 10
    // million, and the attribute asks for four of those.
    const std::string cases[] = {
        "",
        "not xml at all",
        "<message what=\"1\"><value name=\"a\" type=\"long\" value=\"1\"/>",  // unterminated
        std::string("<message>\0</message>", 20),
        "<message what=\"1\"><value name=\"x\xFF\" type=\"long\" value=\"1\"/></message>",
        "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
        "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
        "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
        "]><message what=\"1\"><value name=\"s\" type=\"string\" value=\"&g;&g;&g;&g;\"/></message>",
        deep,
    };
    int i = 0;
    for (const std::string& text : cases) {
        // The counter goes up while the path is built, so the number printed with a failure is one
        // higher than the index of the case.
        std::string path = dir.file(("h" + std::to_string(i++) + ".xml").c_str());
        writeAll(path, text);
        Message m(99);
        // Put in so the test can see that the reader clears the message it is given, even when the
        // file cannot be read.
        m.AddLong("old", 1);
        ReadMessageXML(kFiles, m, path.c_str());
        uint32_t type;
        int32_t count;
        EXPECT_EQ(m.GetInfo("old", &type, &count), kMsgNameNotFound) << i;
        const char* big = nullptr;
        // Only the entity case has a field "s". The file may be refused or the text cut short, but
        // it must not be expanded to its full length.
        if (m.FindString("s", &big) == kMsgOK) {
            EXPECT_LT(strlen(big), 100000u) << i;
        }
    }
    Message missing(5);
    EXPECT_FALSE(ReadMessageXML(kFiles, missing, dir.file("none.xml").c_str()));
    EXPECT_TRUE(missing.IsEmpty());
    // A missing file empties the fields but leaves the message's code as it was.
    EXPECT_EQ(missing.what, 5u);
}

TEST(MessageArchive, HostileValuesAreCutNotTrusted) {
    TempFolder dir;
    std::string path = dir.file("v.xml");
    writeAll(path,
             "<message what=\"99999999999999999999\">"
             "<value name=\"s\" type=\"short\" value=\"70000\"/>"
             "<value name=\"l\" type=\"long\" value=\"-99999999999999999999\"/>"
             "<value name=\"f\" type=\"float\" value=\"1e999\"/>"
             "<value name=\"c\" type=\"char\" value=\"\"/>"
             "<scalar name=\"x\" type=\"long\" value=\"\"/>"
             "</message>");
    Message m;
    ASSERT_TRUE(ReadMessageXML(kFiles, m, path.c_str()));
    int16_t s = 0;
    EXPECT_EQ(m.FindShort("s", &s), kMsgOK);
    // Numbers too large for the type are cut to its width, not refused: 70000 - 65536 = 4464.
    EXPECT_EQ(s, int16_t(70000 & 0xFFFF));
    // Starts as x so that the zero must come from the empty text in the file.
    char c = 'x';
    EXPECT_EQ(m.FindChar("c", &c), kMsgOK);
    EXPECT_EQ(c, 0);
    Scalar x;
    EXPECT_EQ(m.FindScalar("x", &x), kMsgOK);
    EXPECT_EQ(x.AsLong(), 0);
}

TEST(MessageArchive, ThroughMemoryFiles) {
    static const char text[] =
        "<message what=\"3\"><value name=\"a\" type=\"long\" value=\"12\"/></message>";
    // The size leaves out the literal's terminator, which would otherwise be read as part of the
    // XML.
    RegisterMemoryFile("settings", text, int32_t(sizeof text - 1));
    FileAccessor memory(&MemoryFileOps);
    Message m;
    ASSERT_TRUE(ReadMessageXML(memory, m, "settings"));
    int32_t a = 0;
    EXPECT_EQ(m.FindLong("a", &a), kMsgOK);
    EXPECT_EQ(a, 12);
    EXPECT_FALSE(WriteMessageXML(memory, m, "settings"));  // the memory table cannot write
    // The name was registered in a table outside this test, so it is taken out again before the
    // test ends.
    UnregisterMemoryFile("settings");
}
