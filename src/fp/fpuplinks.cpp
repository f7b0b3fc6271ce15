// The table through which the soldier reaches the persona, and its neutral default.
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

const FP_PERSONA_OPS* gPersona = &kNoPersona;

}  // namespace

void fpSetPersonaOps(const FP_PERSONA_OPS* ops) { gPersona = ops ? ops : &kNoPersona; }
const FP_PERSONA_OPS& fpPersona() { return *gPersona; }
