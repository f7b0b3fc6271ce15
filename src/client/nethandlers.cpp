// The game's network handlers: the one table, and the installation record of each owner's part.
#include "client/nethandlers.h"

#include "app/core/services.h"

#include <cstddef>

namespace {

NET_HANDLERS_SERVICE gHandlers;

// Each part's entries by name, for the start-up check to name one its owner left empty.
#define NET_HANDLERS_PART_NAMES(Part, member, owner, entries, name) \
  const char* const k##Part##Entries[] = {entries(SERVICE_ENTRY_NAME)};
NET_HANDLERS_PARTS(NET_HANDLERS_PART_NAMES)

// One record per part, in the order of NET_HANDLERS_PART, so that the start-up check names the
// owner whose part, or entry of it, is missing.
#define NET_HANDLERS_PART_RECORD(Part, member, owner, entries, name) \
  Service("the game's network handlers: " name, serviceEntries<NET_HANDLERS_SERVICE::Part>(k##Part##Entries)),
Service gParts[NET_PART_COUNT] = {NET_HANDLERS_PARTS(NET_HANDLERS_PART_RECORD)};
// Where each part sits in the table, in the same order.
#define NET_HANDLERS_PART_OFFSET(Part, member, owner, entries, name) offsetof(NET_HANDLERS_SERVICE, member),
const size_t kPartOffset[NET_PART_COUNT] = {NET_HANDLERS_PARTS(NET_HANDLERS_PART_OFFSET)};

}  // namespace

NET_HANDLERS_SERVICE& netHandlersService() { return gHandlers; }

NET_HANDLERS_SERVICE& netHandlersServiceFill(NET_HANDLERS_PART part)
{
  gParts[part].markInstalled(static_cast<const void*>(reinterpret_cast<const char*>(&gHandlers) + kPartOffset[part]));
  return gHandlers;
}

void netHandlersServiceReset()
{
  gHandlers = NET_HANDLERS_SERVICE{};
  for (Service& service : gParts)
    service.markInstalled(static_cast<const void*>(nullptr));
}
