// The map's host service and its neutral answers while none is installed.
#include "map/hostservice.h"

#include "app/core/services.h"

namespace {

const MAP_HOST_SERVICE kNeutral = {
    .texture = [](const char*) { return 0; },
    .viewport = []() -> kaui::Viewport* { return nullptr; },
    .messageLoop = []() -> kaui::MessageLoop* { return nullptr; },
    .startPrivateMessage = [](const wchar_t*) {},
    .isOversupplied = [] { return false; },
};

const MAP_HOST_SERVICE* gService = &kNeutral;
// The table's entries, for the start-up check to name one left empty.
const ServiceEntry kMapHostServiceEntries[] = {
    SERVICE_ENTRY(MAP_HOST_SERVICE, texture), SERVICE_ENTRY(MAP_HOST_SERVICE, viewport),
    SERVICE_ENTRY(MAP_HOST_SERVICE, messageLoop), SERVICE_ENTRY(MAP_HOST_SERVICE, startPrivateMessage),
    SERVICE_ENTRY(MAP_HOST_SERVICE, isOversupplied),
};
Service gRecord("the map's host service (MAP_HOST_SERVICE)", serviceEntries<MAP_HOST_SERVICE>(kMapHostServiceEntries));

}  // namespace

void mapHostServiceInstall(const MAP_HOST_SERVICE* service) { serviceInstallTable(gService, service, kNeutral, gRecord); }
const MAP_HOST_SERVICE& mapHostService() { return *gService; }
