// The fault log: one line under the fixed prefix for each kind and text, however often it is
// reported, each on one line.
#include <gtest/gtest.h>

#include <string>

#include "base/fault.h"

namespace {

std::string logged(const char* kind, const char* text)
{
    testing::internal::CaptureStdout();
    sysLogFault(kind, text);
    return testing::internal::GetCapturedStdout();
}

TEST(FaultLog, EachFaultOnceUnderThePrefix)
{
    const struct {
        const char* kind;
        const char* text;
        std::string expected;
    } cases[] = {
        {"text key not found", "loc.ui.9999", SYS_FAULT_PREFIX "text key not found: loc.ui.9999\n"},
        {"text key not found", "loc.ui.9999", ""},  // the same again: already told
        {"JS error", "ReferenceError: x is not defined :1", SYS_FAULT_PREFIX "JS error: ReferenceError: x is not defined :1\n"},
        {"Lua error", "a\nb\n", SYS_FAULT_PREFIX "Lua error: a b\n"},  // one line, the end trimmed
        {nullptr, nullptr, SYS_FAULT_PREFIX "fault: \n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logged(c.kind, c.text), c.expected) << (c.text ? c.text : "(null)");
}

}  // namespace
