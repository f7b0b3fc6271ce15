// The map's tables of calls up and their neutral answers while none is installed.
#include "map/mapuplinks.h"

#include "app/core/services.h"

namespace {

// Each entry is filled, so the map can call through mapInterface() without testing the function
// pointer. The texts fall back to an empty string, but viewport and messageLoop return null, which
// their callers have to test for.
const MAP_INTERFACE_OPS kNoInterface = {
    .texture = [](const char*) { return 0; },
    .viewport = []() -> kaui::Viewport* { return nullptr; },
    .messageLoop = []() -> kaui::MessageLoop* { return nullptr; },
    .startPrivateMessage = [](const wchar_t*) {},
    .inGame = [] { return false; },
    .localize = [](const char*) { return L""; },
    .utf8ToWide = [](const char*) { return L""; },
};

const MAP_PERSONA_OPS kNoPersona = {
    .isCrewDead = [](unsigned) { return 0; },
    .physiology = [](float*, float*, float*, float*) { return 0; },
    .isOversupplied = [] { return false; },
};

// Starts on the neutral table, because mapInterface() dereferences this pointer unchecked, even
// before any table is installed. Only a pointer is kept here, not a copy of the table.
const MAP_INTERFACE_OPS* gInterface = &kNoInterface;
const MAP_PERSONA_OPS* gPersona = &kNoPersona;

// The services above, as the start-up check names them.
Service mapInterfaceOpsService("the map's interface service (MAP_INTERFACE_OPS)");
Service mapPersonaOpsService("the map's crew service (MAP_PERSONA_OPS)");

}  // namespace

// The neutral table is passed along with the new one as the fallback.
void mapSetInterfaceOps(const MAP_INTERFACE_OPS* ops)
{
  serviceInstallTable(gInterface, ops, kNoInterface, mapInterfaceOpsService);
}
const MAP_INTERFACE_OPS& mapInterface() { return *gInterface; }
void mapSetPersonaOps(const MAP_PERSONA_OPS* ops)
{
  serviceInstallTable(gPersona, ops, kNoPersona, mapPersonaOpsService);
}
const MAP_PERSONA_OPS& mapPersona() { return *gPersona; }
