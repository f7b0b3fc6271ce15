// The tables through which the physics reaches the persona and the interface, and their neutral
// defaults.
#include "ml/mluplinks.h"

#include <cstdarg>
#include <cstdio>

namespace {

const ML_PERSONA_OPS kNoPersona = {
    [] { return static_cast<mlVEHICLE*>(nullptr); },
    [] { return static_cast<vehVehicle*>(nullptr); },
    [] { return static_cast<OBJECT*>(nullptr); },
    [] { return 0; },
    [](int) { return 0; },
    [](int, int) {},
    [](int) {},
    [] {},
    [](unsigned) {},
    [](unsigned) { return 0; },
    [](unsigned) { return 0; },
    [](float, unsigned, int, int) { return 0; },
    [] { return 0; },
    [](float*, int*) {},
    [](float, vehVehicle*) {},
    [](float) {},
    [] { return 0.0f; },
    [](piMATRIX*, OBJECT*, OBJECT*, float) { return 0; },
    [](float*, const char*, float) { return 0; },
    [] { return 0.0f; },
    [](float) {},
    [](unsigned, const char*, mlVEHICLE*) { return 0; },
    [] {},
};

const ML_INTERFACE_OPS kNoInterface = {
    [](const char*) {},
    [](const wchar_t*) {},
    [](int, int) {},
    [](int, int, bool, const wchar_t*, const wchar_t*) {},
    [](const wchar_t*, const wchar_t* const*) {},
    [](const char*) {},
    [] {},
};

const ML_PERSONA_OPS* gPersona = &kNoPersona;
const ML_INTERFACE_OPS* gInterface = &kNoInterface;

}  // namespace

void mlSetPersonaOps(const ML_PERSONA_OPS* ops) { gPersona = ops ? ops : &kNoPersona; }
void mlSetInterfaceOps(const ML_INTERFACE_OPS* ops) { gInterface = ops ? ops : &kNoInterface; }
const ML_PERSONA_OPS& mlPersona() { return *gPersona; }
const ML_INTERFACE_OPS& mlInterface() { return *gInterface; }

void mlChatPrintf(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    gInterface->chatText(line);
}
