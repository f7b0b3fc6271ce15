// Messages: typed fields, result codes, enumeration and deep copies.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "kaui/src/Message.h"
#include "kaui_test_util.h"

using namespace kaui;

// The first character goes into the highest byte: S is 0x53, H 0x48, O 0x4F and W 0x57, which
// makes the code the same number on any byte order.
TEST(Message, FourCharacterCodes) {
    EXPECT_EQ(FourCC("SHOW"), 0x53484F57u);
    EXPECT_EQ(kLongType, 0x4C6F6E67u);
}

TEST(Message, OneNameHoldsOneType) {
    Message m;
    EXPECT_EQ(m.AddLong("n", 1), kMsgOK);
    // The first value fixes the type of the name. The float is refused, and the count of 1 shows
    // that nothing was stored.
    EXPECT_EQ(m.AddFloat("n", 2.0f), kMsgBadType);
    uint32_t type = 0;
    int32_t count = 0;
    EXPECT_EQ(m.GetInfo("n", &type, &count), kMsgOK);
    EXPECT_EQ(type, kLongType);
    EXPECT_EQ(count, 1);
}

TEST(Message, FindResults) {
    Message m;
    for (int32_t v : {10, 20, 30}) m.AddLong("n", v);
    int32_t v = -1;
    float f = -1;
    struct Case {
        // The five cases cover each way a find can end: found, index past the end, negative index,
        // wrong type and unknown name. The type case uses index 0, which exists, so only the type
        // can make it fail.
        const char* name;
        int32_t index;
        bool asFloat;
        int32_t result;
    } cases[] = {
        {"n", 2, false, kMsgOK}, {"n", 3, false, kMsgBadIndex}, {"n", -1, false, kMsgBadIndex},
        {"n", 0, true, kMsgBadType}, {"missing", 0, false, kMsgNameNotFound},
    };
    for (const Case& c : cases) {
        int32_t r = c.asFloat ? m.FindFloat(c.name, &f, c.index) : m.FindLong(c.name, &v, c.index);
        EXPECT_EQ(r, c.result) << c.name << " " << c.index;
    }
    m.FindLong("n", &v, 2);
    EXPECT_EQ(v, 30);
    EXPECT_EQ(f, -1);  // untouched on failure
    uint32_t type = 0;
    int32_t count = 0;
    EXPECT_EQ(m.GetInfo("n", &type, &count), kMsgOK);
    EXPECT_EQ(count, 3);
    // A message without fields reports the missing name, not a bad index.
    EXPECT_EQ(Message().FindLong("n", &v), kMsgNameNotFound);
}

TEST(Message, SetAddsOrReplacesAndIgnoresOtherTypes) {
    Message m;
    EXPECT_EQ(m.SetLong("a", 1), kMsgOK);
    EXPECT_EQ(m.SetLong("a", 2), kMsgOK);
    int32_t v = 0;
    m.FindLong("a", &v);
    EXPECT_EQ(v, 2);
    m.AddFloat("f", 1.5f);
    // SetLong answers kMsgOK although it leaves the float alone, so its result does not tell a
    // caller whether the value was stored. SetData is the call that reports this case.
    EXPECT_EQ(m.SetLong("f", 9), kMsgOK);
    float f = 0;
    EXPECT_EQ(m.FindFloat("f", &f), kMsgOK);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(m.FindLong("f", &v), kMsgBadType);
}

TEST(Message, GetInfoInNameOrder) {
    Message m;
    const char* name = nullptr;
    uint32_t type = 0;
    int32_t count = 0;
    // On a message that has had no field the enumeration answers kMsgNameNotFound. Once fields
    // have existed and all are removed, as at the end of this test, the same call answers
    // kMsgBadIndex, so a caller must take both as the end.
    EXPECT_EQ(m.GetInfo(kAnyType, 0, &name, &type, &count), kMsgNameNotFound);
    m.AddLong("b", 1);
    m.AddString("a", "x");
    EXPECT_EQ(m.GetInfo(kAnyType, 0, &name, &type, &count), kMsgOK);
    EXPECT_STREQ(name, "a");
    // The index counts only names of the requested type: "b" is number 0 among the longs although
    // "a" sorts before it.
    EXPECT_EQ(m.GetInfo(kLongType, 0, &name, &type, &count), kMsgOK);
    EXPECT_STREQ(name, "b");
    EXPECT_EQ(m.GetInfo(kAnyType, 2, &name, &type, &count), kMsgBadIndex);
    m.RemoveName("a");
    m.RemoveName("b");
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(m.GetInfo(kAnyType, 0, &name, &type, &count), kMsgBadIndex);
}

// Names are enumerated in byte order, as unsigned, with a prefix before its extensions, whether
// they differ within their first eight bytes or after them; each is found again by its spelling.
TEST(Message, NameOrderAcrossLongSharedPrefixes) {
    const char* const sorted[] = {"",
                                  "app.font",
                                  "app.fontsize",
                                  "app.fontsize.large",
                                  "app.fontsizeZ",
                                  "app.fontsize\x7f",
                                  "app.fontsize\xc3\xa9",
                                  "app.fontsize\xff",
                                  "app.fontsize\xff\x01",
                                  "app.fontsizf",
                                  "b"};
    const int n = int(sizeof sorted / sizeof sorted[0]);
    Message m;
    // Adding from last to first means the sorted result cannot come from the order of insertion.
    // Each value is the name's place in the list, which the loop below uses to tell the names
    // apart.
    for (int i = n - 1; i >= 0; --i) ASSERT_EQ(m.AddLong(sorted[i], i), kMsgOK) << sorted[i];
    // This goes behind the existing value 2, so index 0 still finds 2 and only the count for that
    // name rises.
    m.AddLong("app.fontsize", 100);  // a second value of one name
    for (int i = 0; i < n; ++i) {
        const char* name = nullptr;
        int32_t count = 0;
        ASSERT_EQ(m.GetInfo(kAnyType, i, &name, nullptr, &count), kMsgOK) << i;
        EXPECT_STREQ(name, sorted[i]) << i;
        int32_t v = -1;
        EXPECT_EQ(m.FindLong(sorted[i], &v), kMsgOK) << sorted[i];
        EXPECT_EQ(v, i) << sorted[i];
        EXPECT_EQ(count, i == 2 ? 2 : 1) << sorted[i];
    }
    // Removing a name takes both of its values and leaves the longer names that begin with it.
    EXPECT_EQ(m.RemoveName("app.fontsize"), kMsgOK);
    EXPECT_EQ(m.GetInfo("app.fontsize", nullptr, nullptr), kMsgNameNotFound);
    EXPECT_EQ(m.RemoveName("app.fontsize"), kMsgNameNotFound);
    EXPECT_EQ(m.GetInfo("app.fontsize.large", nullptr, nullptr), kMsgOK);
}

TEST(Message, CopiesAreDeep) {
    Message inner(1);
    inner.AddString("s", "abc");
    Message m;
    m.AddMessage("sub", &inner);
    Message copy(m);
    Message changed;
    // FindMessage fills a separate message, so the edit reaches the copy only through
    // ReplaceMessage. The nested message in m must still hold "abc" after that; sharing it between
    // m and copy would show "xyz".
    copy.FindMessage("sub", &changed);
    changed.ReplaceString("s", "xyz");
    copy.ReplaceMessage("sub", &changed);
    Message original;
    m.FindMessage("sub", &original);
    const char* s = nullptr;
    original.FindString("s", &s);
    EXPECT_STREQ(s, "abc");
}

TEST(Message, SelfAssignmentAndMakeEmpty) {
    Message m(FourCC("TEST"));
    m.AddLong("n", 1);
    // The alias makes the assignment one of m to itself. An assignment that cleared its target
    // before copying would lose the field here.
    Message& alias = m;
    m = alias;
    EXPECT_FALSE(m.IsEmpty());
    // MakeEmpty drops the fields but keeps what, so an emptied message still has its code.
    m.MakeEmpty();
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(m.what, FourCC("TEST"));
}

TEST(Message, WideStringsKeepTheirTerminator) {
    Message m;
    // The mask keeps the first unit within 16 bits, so the array is the same where wchar_t has two
    // bytes and where it has four.
    const wchar_t text[] = {0x1F600 & 0xFFFF, L'a', 0};
    m.AddWString("w", text);
    const wchar_t* out = nullptr;
    const void* data = nullptr;
    int32_t size = 0;
    EXPECT_EQ(m.FindWString("w", &out), kMsgOK);
    EXPECT_EQ(std::wcscmp(out, text), 0);
    // The stored size is in bytes and includes the terminator: three units, thus 6 or 12 bytes
    // depending on wchar_t.
    m.FindData("w", kWStringType, &data, &size);
    EXPECT_EQ(size, int32_t(3 * sizeof(wchar_t)));
}

TEST(Message, RemoveData) {
    Message m;
    m.AddLong("n", 1);
    m.AddLong("n", 2);
    EXPECT_EQ(m.RemoveData("n", 5), kMsgBadIndex);
    // Later values move down to fill the gap, so the 2 that was at index 1 is then found at index
    // 0.
    EXPECT_EQ(m.RemoveData("n", 0), kMsgOK);
    int32_t v = 0;
    m.FindLong("n", &v);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(m.RemoveData("x", 0), kMsgNameNotFound);
}

TEST(Message, ScalarsAndPointersStored) {
    Message m;
    Scalar s("1.5");
    s.SetType(Scalar::kFloat);
    m.AddScalar("v", s);
    Scalar out;
    EXPECT_EQ(m.FindScalar("v", &out), kMsgOK);
    EXPECT_EQ(out.Type(), Scalar::kFloat);
    EXPECT_STREQ(out.ToString(), "1.5");

    int target = 0;
    m.AddPointer("p", &target);
    void* p = nullptr;
    EXPECT_EQ(m.FindPointer("p", &p), kMsgOK);
    EXPECT_EQ(p, &target);
}

TEST(Message, ShortPlainDataIsReadSafely) {
    Message m;
    unsigned char one = 7;
    // The type does not fix the size: one byte is accepted as a double. The value read back is not
    // compared, only that the find succeeds.
    EXPECT_EQ(m.AddData("d", kDoubleType, &one, 1), kMsgOK);
    double d = -1;
    EXPECT_EQ(m.FindDouble("d", &d), kMsgOK);  // reads padding, never past the storage
    EXPECT_EQ(m.AddData("s", kStringType, "ab", 2), kMsgOK);  // no terminator given
    const char* s = nullptr;
    m.FindString("s", &s);
    EXPECT_STREQ(s, "ab");
    // A null pointer with a size above zero is refused, and the answer is kMsgBadType.
    EXPECT_EQ(m.AddData("bad", kLongType, nullptr, 4), kMsgBadType);
}

TEST(Message, PrintToStreamWritesEveryField) {
    Message inner(2);
    inner.AddString("s", "abc");
    Message m(1);
    m.AddBool("b", true);
    m.AddLong("n", -5);
    m.AddMessage("sub", &inner);
    // PrintToStream writes to standard output, so the capture has to begin before the call and end
    // after it. Fields come out in name order, and the nested message's lines carry one more tab
    // than the outer ones.
    testing::internal::CaptureStdout();
    m.PrintToStream();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\twhat: 1\n\t\"b\": true\n\t\"n\": -5\n\t\"sub\": \t\twhat: 2\n\t\t\"s\": \"abc\"\n");
}

// SetData stores as the typed setters do, but tells a name of another type apart (nothing changes).
TEST(Message, SetDataReplacesAddsOrRefusesAnotherType) {
    Message m;
    m.AddFloat("f", 1.5f);
    m.AddLong("n", 1);
    m.AddLong("n", 2);
    const int32_t seven = 7;
    struct Case {
        const char* name;
        uint32_t type;
        const void* data;
        int32_t size;
        int32_t result;
    } cases[] = {
        {"n", kLongType, &seven, 4, kMsgOK},         // the first value replaced
        {"new", kLongType, &seven, 4, kMsgOK},       // added
        {"f", kLongType, &seven, 4, kMsgBadType},    // held as float: unchanged
        {nullptr, kLongType, &seven, 4, kMsgNameNotFound},
        {"bad", kLongType, nullptr, 4, kMsgBadType},
        {"bad", kLongType, &seven, -1, kMsgBadType},
    };
    // The cases run in order on one message, and the checks after the loop read what they left: in
    // "n" only index 0 became 7 and index 1 kept its 2, and neither refused call created "bad".
    for (const Case& c : cases)
        EXPECT_EQ(m.SetData(c.name, c.type, c.data, c.size), c.result) << (c.name ? c.name : "(null)");
    int32_t v = 0;
    EXPECT_EQ(m.FindLong("n", &v, 0), kMsgOK);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(m.FindLong("n", &v, 1), kMsgOK);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(m.FindLong("new", &v), kMsgOK);
    EXPECT_EQ(v, 7);
    float f = 0;
    EXPECT_EQ(m.FindFloat("f", &f), kMsgOK);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(m.GetInfo("bad", nullptr, nullptr), kMsgNameNotFound);
    // The typed setters still answer 0 for a name of another type.
    EXPECT_EQ(m.SetLong("f", 3), kMsgOK);
    EXPECT_EQ(m.SetMessage("absent", nullptr), kMsgBadType);
    // The type of the name is looked at before the pointer: for "f" the null message does not
    // matter and the answer is kMsgOK, while for an absent name it gives kMsgBadType.
    EXPECT_EQ(m.SetMessage("f", nullptr), kMsgOK);
}

// Values added to a name come after its earlier ones, between names that sort around it; a name
// that is a prefix of others, and others that are prefixes of it, keep their own values.
TEST(Message, AddedValuesFollowTheNamesEarlierOnes) {
    Message m;
    const char* names[] = {"app.b", "app.a", "app.bb", "app.b", "app", "app.b", "app.c", "app.bb"};
    // Each value is its position in names, so the expected lists show the order of adding: "app.b"
    // stands at 0, 3 and 5.
    for (int32_t i = 0; i < 8; i++) ASSERT_EQ(m.AddLong(names[i], i), kMsgOK);
    const struct {
        const char* name;
        std::vector<int32_t> values;
    } expected[] = {{"app", {4}}, {"app.a", {1}}, {"app.b", {0, 3, 5}}, {"app.bb", {2, 7}}, {"app.c", {6}}};
    for (int32_t i = 0; i < 5; i++) {
        const char* name = nullptr;
        int32_t count = 0;
        ASSERT_EQ(m.GetInfo(kAnyType, i, &name, nullptr, &count), kMsgOK);
        EXPECT_STREQ(name, expected[i].name);
        std::vector<int32_t> values;
        int32_t v;
        // Walks the values until the index runs past the last one, then checks that GetInfo's
        // count agrees with the number found.
        for (int32_t j = 0; m.FindLong(expected[i].name, &v, j) == kMsgOK; j++) values.push_back(v);
        EXPECT_EQ(values, expected[i].values) << expected[i].name;
        EXPECT_EQ(count, int32_t(values.size())) << expected[i].name;
    }
    // The output pointer may be null when the find fails, since nothing is written then.
    EXPECT_EQ(m.FindLong("app.b", nullptr, 3), kMsgBadIndex);
    EXPECT_EQ(m.FindLong("app.", nullptr), kMsgNameNotFound);
    EXPECT_EQ(m.RemoveName("app.b"), kMsgOK);
    EXPECT_EQ(m.GetInfo("app.b", nullptr, nullptr), kMsgNameNotFound);
    int32_t count = 0;
    EXPECT_EQ(m.GetInfo("app.bb", nullptr, &count), kMsgOK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(m.GetInfo("app.a", nullptr, &count), kMsgOK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(m.RemoveName("app.b"), kMsgNameNotFound);
}

// Plain values of every length read back whole and terminated, replaced by shorter and longer
// ones, and copied with the message.
TEST(Message, PlainValuesOfEveryLengthReadBack) {
    const char text[] = "abcdefghijklmnopq";
    Message m;
    // The text has 17 characters and is passed with a length of n, so for n below 17 the next byte
    // is another letter, not a terminator. The message must add its own, and the size read back
    // stays n without it.
    for (int32_t n = 0; n <= 17; n++) {
        const std::string name = "s" + std::to_string(n);
        ASSERT_EQ(m.AddData(name.c_str(), kStringType, text, n), kMsgOK);
    }
    Message copy(m);
    for (const Message* msg : {&m, &copy})
        for (int32_t n = 0; n <= 17; n++) {
            const std::string name = "s" + std::to_string(n);
            const char* s = nullptr;
            const void* data = nullptr;
            int32_t size = -1;
            ASSERT_EQ(msg->FindString(name.c_str(), &s), kMsgOK);
            EXPECT_EQ(std::string(s), std::string(text, size_t(n)));
            ASSERT_EQ(msg->FindData(name.c_str(), kStringType, &data, &size), kMsgOK);
            EXPECT_EQ(size, n);
        }
    // The texts go from long to 1, 0, 8 and 9 characters, so the value both shrinks and grows.
    // Each is then set from the pointer just found, one character on: "x" becomes "", while the
    // empty text is set from itself.
    for (const char* v : {"a much longer text than before", "x", "", "eightchr", "ninechars"}) {
        ASSERT_EQ(m.SetString("s8", v), kMsgOK);
        const char* s = nullptr;
        m.FindString("s8", &s);
        EXPECT_STREQ(s, v);
        // Replaced by (a part of) itself.
        ASSERT_EQ(m.SetString("s8", s + (s[0] ? 1 : 0)), kMsgOK);
        const char* again = nullptr;
        m.FindString("s8", &again);
        EXPECT_STREQ(again, v[0] ? v + 1 : v);
    }
    const double d = 1.0 / 3;
    m.SetDouble("d", d);
    double out = 0;
    EXPECT_EQ(m.FindDouble("d", &out), kMsgOK);
    EXPECT_EQ(out, d);
}
