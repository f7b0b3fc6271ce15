// The tables through which the soldier reaches the persona and the interface, and their neutral
// defaults.
#include "fp/fpuplinks.h"

namespace {

// Without a persona there are no sights to load: a load neither fails nor reports.
const FP_PERSONA_OPS kNoPersona = {
    [] { return 0; },
    [](float*, float*, float*, float*) { return 0; },
    [](float, unsigned, int, int) { return 0; },
    [](float) {},
    [] {},
    [](float*, const char*, float) { return 0; },
    [](float) {},
    [](int) { return 0; },
    [] {},
    [](int) {},
    [] {},
    [](const char*) { return 1; },
    [](const char*) { return 1; },
    [](float) {},
};

const FP_INTERFACE_OPS kNoInterface = {
    [](const char*) {},
    [](int, int) {},
    [](int, int, int, const wchar_t*, const wchar_t*) {},
    [](const char*, const wchar_t* const*) {},
    [](int, const char*) {},
    [](const wchar_t*) { return ""; },
    [](const char*) { return L""; },
    [](const char*) {},
    [](const char*, bool) { return 0; },
    [](uint32_t, uint32_t, int, int, int32_t) {},
    [](uint32_t) {},
    [] { return static_cast<void*>(nullptr); },
    [](void*, const char*) { return false; },
    [](void*) {},
    [] { return false; },
    [](int, int) {},
    [] {},
    [](int) {},
    [](int, int) {},
};

const FP_PERSONA_OPS* gPersona = &kNoPersona;
const FP_INTERFACE_OPS* gInterface = &kNoInterface;

}  // namespace

void fpSetPersonaOps(const FP_PERSONA_OPS* ops) { gPersona = ops ? ops : &kNoPersona; }
void fpSetInterfaceOps(const FP_INTERFACE_OPS* ops) { gInterface = ops ? ops : &kNoInterface; }
const FP_PERSONA_OPS& fpPersona() { return *gPersona; }
const FP_INTERFACE_OPS& fpInterface() { return *gInterface; }
