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
Service gRecord("the map's host service (MAP_HOST_SERVICE)");

}  // namespace

void mapHostServiceInstall(const MAP_HOST_SERVICE* service) { serviceInstallTable(gService, service, kNeutral, gRecord); }
const MAP_HOST_SERVICE& mapHostService() { return *gService; }
