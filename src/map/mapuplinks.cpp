// The map's tables of calls up and their neutral answers while none is installed.
#include "map/mapuplinks.h"

#include "app/services.h"

namespace {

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

const MAP_INTERFACE_OPS* gInterface = &kNoInterface;
const MAP_PERSONA_OPS* gPersona = &kNoPersona;

}  // namespace

namespace {
Service mapInterfaceOpsService("the map's interface service (MAP_INTERFACE_OPS)");
}  // namespace
void mapSetInterfaceOps(const MAP_INTERFACE_OPS* ops)
{
  gInterface = ops ? ops : &kNoInterface;
  mapInterfaceOpsService.markInstalled(ops != nullptr);
}
const MAP_INTERFACE_OPS& mapInterface() { return *gInterface; }
namespace {
Service mapPersonaOpsService("the map's crew service (MAP_PERSONA_OPS)");
}  // namespace
void mapSetPersonaOps(const MAP_PERSONA_OPS* ops)
{
  gPersona = ops ? ops : &kNoPersona;
  mapPersonaOpsService.markInstalled(ops != nullptr);
}
const MAP_PERSONA_OPS& mapPersona() { return *gPersona; }
