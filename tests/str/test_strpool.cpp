// The string pool.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/core/sys.h"
#include "str/str.h"

// The pool is shared by the whole process, so it is cleared first to make the count exact. Two
// separate buffers with equal text give one entry, and engine_right makes two.
TEST(StrPool, EqualTextsShareOnePointer)
{
    strpoolClear();
    std::string a = "engine_left", b = "engine_left";
    const char* pa = strpoolAdd(a.c_str());
    EXPECT_NE(pa, a.c_str()) << "a copy is pooled";
    EXPECT_EQ(strpoolAdd(b.c_str()), pa);
    EXPECT_NE(strpoolAdd("engine_right"), pa);
    EXPECT_EQ(strpoolCount(), 2);
    strpoolClear();
    EXPECT_EQ(strpoolCount(), 0);
}

// Null and empty text yield the same non-null pointer, so callers can read the result without a
// check.
TEST(StrPool, EmptyTextUsesNoEntry)
{
    strpoolClear();
    const char* e = strpoolAdd("");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e, "");
    EXPECT_EQ(strpoolAdd(nullptr), e);
    EXPECT_EQ(strpoolCount(), 0);
}

TEST(StrPoolDeathTest, FullPoolStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The marker printed after the loop proves that STRPOOL_MAX distinct names fit. An earlier
    // stop would leave it out and fail the pattern.
    EXPECT_EXIT(
        {
            dup2(2, 1);  // the stop report goes to standard output
            strpoolClear();
            char name[32];
            for (int i = 0; i < STRPOOL_MAX; i++) {
                snprintf(name, sizeof name, "n%d", i);
                strpoolAdd(name);
            }
            fprintf(stderr, "pool full\n");
            strpoolAdd("n0");  // already pooled: no stop
            strpoolAdd("one too many");
        },
        testing::ExitedWithCode(SYS_EXIT_FAILURE), "pool full(.|\n)*strpool exhausted");
}
