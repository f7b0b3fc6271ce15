// Zero-filled allocation and the stop on exhaustion.
#include <gtest/gtest.h>

#include <cstdint>

#include "memmac/mem.h"

// Checks the allocator's edge cases, zeroed contents and fatal exit in tests that share no state.
TEST(MemAlloc, SizeZeroGivesNullAndFreeOfNullIsHarmless)
{
    EXPECT_EQ(memAlloc(0), nullptr);
    EXPECT_EQ(memFree(nullptr), nullptr);
}

TEST(MemAlloc, BlocksAreZeroFilledAndFreeReturnsNull)
{
    for (int size : {1, 7, 4096, 1 << 20}) {
        auto* p = static_cast<unsigned char*>(memAlloc(size));
        ASSERT_NE(p, nullptr);
        // Folding the bytes into one flag reports a bad block once per size, not up to 1048576
        // times.
        bool allZero = true;
        for (int i = 0; i < size; ++i)
            allZero = allZero && p[i] == 0;
        EXPECT_TRUE(allZero) << size;
        EXPECT_EQ(memFree(p), nullptr);
    }
}

TEST(MemAllocDeathTest, NegativeSizeStopsTheProgramWithAFailureStatus)
{
    // The call runs in a child process, so its exit with status 1 leaves the test run alive.
    EXPECT_EXIT(memAlloc(-5), ::testing::ExitedWithCode(1), "");
}
