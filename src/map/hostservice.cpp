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

// The slot and its record, with the table's entries by name for the start-up check.
ServiceTable<MAP_HOST_SERVICE, kNeutral> gService("the map's host service (MAP_HOST_SERVICE)",
                                                  {MAP_HOST_SERVICE_ENTRIES(SERVICE_ENTRY_NAME)});

}  // namespace

void mapHostServiceInstall(const MAP_HOST_SERVICE* service) { gService.install(service); }
const MAP_HOST_SERVICE& mapHostService() { return gService.table(); }
