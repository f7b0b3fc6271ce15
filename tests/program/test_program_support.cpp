// The program tests' own helpers, on a small shell child instead of the program: a waited line
// is whole when it is found (a busy program's line may reach the pipe in pieces), and a wait for a
// condition reads the output meanwhile.
#include <gtest/gtest.h>

#include <string>

#include "program_support.h"

namespace {

using namespace qx3prog;

TEST(ChildOutput, AWaitedLineIsWholeWhenFound)
{
    Child child;
    // The line's first part, then after a while its rest (as a slow writer's pieces come).
    ASSERT_TRUE(child.start({"/bin/sh", "-c", "printf 'shot at '; sleep 1; printf '1.25 m\\n'; exec sleep 30"}, {}));
    ASSERT_TRUE(child.waitFor("shot at ", 20)) << child.text;
    EXPECT_NE(child.text.find("shot at 1.25 m\n"), std::string::npos) << child.text;
    // A needle that ends its line needs nothing more.
    ASSERT_TRUE(child.waitFor("1.25 m\n", 0)) << child.text;
}

TEST(ChildOutput, ALineThatNeverEndsIsNotFound)
{
    Child child;
    ASSERT_TRUE(child.start({"/bin/sh", "-c", "printf 'shot at '; exec sleep 30"}, {}));
    EXPECT_FALSE(child.waitFor("shot at ", 2)) << child.text;
}

TEST(ChildOutput, WaitUntilReadsTheOutputUntilTheConditionHolds)
{
    Child child;
    ASSERT_TRUE(child.start({"/bin/sh", "-c", "for i in 1 2 3; do echo step $i; sleep 0.2; done; exec sleep 30"}, {}));
    auto steps = [&] {
        int n = 0;
        for (size_t at = child.text.find("step "); at != std::string::npos; at = child.text.find("step ", at + 1))
            ++n;
        return n;
    };
    EXPECT_TRUE(child.waitUntil([&] { return steps() == 3; }, 20)) << child.text;
    EXPECT_FALSE(child.waitUntil([&] { return steps() == 4; }, 1)) << child.text;
}

}  // namespace
