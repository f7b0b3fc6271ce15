// The language filter.
#include <gtest/gtest.h>

#include <string>

#include "fakechat.h"
#include "support/tempdir.h"

namespace {

// A prefix rule masks its own letters and leaves the ending, so "Darned" keeps "ed"; a whole-word
// rule leaves "heckle" alone. Case is ignored. The mask has eight characters: darn and heck use
// four each, so the next line starts at "%" again.
TEST(LanguageFilter, PrefixAndWholeWordRules)
{
    uiChatClearBadWords();
    uiChatFilterRestartMask();
    uiChatAddBadWord(L"darn", true);
    uiChatAddBadWord(L"heck", false);
    EXPECT_STREQ(L"%*$&ed heckle ^!@#", uiChatFilter(L"Darned heckle heck"));
    // The mask characters carry on from line to line.
    EXPECT_STREQ(L"%*$&", uiChatFilter(L"DARN"));
    EXPECT_STREQ(L"  \t", uiChatFilter(L"  \t"));
}

TEST(LanguageFilter, LongAndWideLines)
{
    uiChatClearBadWords();
    uiChatAddBadWord(L"bad", true);
    std::wstring line;
    for (int i = 0; i < 250; ++i)
        line += L"bad ";
    ASSERT_EQ(1000u, line.size());
    const wchar_t* out = uiChatFilter(line.c_str());
    // 250 times four characters is 1000, and masking must keep that length.
    ASSERT_EQ(1000u, std::wcslen(out));
    EXPECT_EQ(std::wstring::npos, std::wstring(out).find(L"bad"));
    // Characters far above 255, spaces of other scripts and surrogates are just characters.
    std::wstring wide = L"\x3000\xd83d\xde00 bad\x10ffff \xff";
    EXPECT_EQ(wide.size(), std::wcslen(uiChatFilter(wide.c_str())));
}

TEST(LanguageFilter, NoRulesLeavesTheTextAlone)
{
    uiChatClearBadWords();
    const wchar_t* text = L"anything";
    // Compares pointers, not text: without rules the caller's own string comes back.
    EXPECT_EQ(text, uiChatFilter(text));
    uiChatAddBadWord(L"", true);  // an empty rule never applies
    EXPECT_STREQ(L"anything", uiChatFilter(text));
}

// A rule without the prefix attribute matches as a prefix, 'FALSE' in capitals makes it
// whole-word, and rules inside a group count.
TEST(LanguageFilter, RulesFromTheListFile)
{
    qx3test::TempDir dir;
    ASSERT_TRUE(dir.write("badwords.xml",
                          "<?xml version='1.0'?><badwords><rule>darn</rule><group><rule prefix='FALSE'>heck</rule>"
                          "</group><other>skip</other><rule prefix='yes'>gosh</rule></badwords>"));
    ASSERT_TRUE(uiChatLoadBadWordFile(dir.file("badwords.xml").c_str()));
    uiChatFilterRestartMask();
    EXPECT_STREQ(L"%*$&ed heckle ^!@# %*$& ^!@#", uiChatFilter(L"darned heckle heck gosh gosh"));
    EXPECT_FALSE(uiChatLoadBadWordFile(dir.file("missing.xml").c_str()));
    // The failed load has also removed the earlier rules, so "darn" now passes unmasked.
    EXPECT_STREQ(L"darn", uiChatFilter(L"darn"));
}

}  // namespace
