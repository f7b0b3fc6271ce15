// The map's host service (MAP_HOST_SERVICE).
#pragma once

#include "app/core/servicelist.h"

namespace kaui {
class MessageLoop;
class Viewport;
}  // namespace kaui

// What the strategic map asks of the interface it is shown in and of the player's persona its
// panels show. The shell installs it once at start-up (startupInstallInterfaceUplinks), before the
// interface starts; the map's lesson events go to the lesson sink, its texts come from loc.h. Until
// it is installed the neutral service answers: no texture, no viewport, not in the game.
// Its entries in order, each ENTRY(return type, name, (parameters)) (app/core/servicelist.h).
#define MAP_HOST_SERVICE_ENTRIES(ENTRY)                                                                    \
  /* The interface's texture of that file (0 when it cannot be loaded), its viewport and message loop, the \
     chat's private message line opened to a player. */                                                    \
  ENTRY(int, texture, (const char* path))                                                                  \
  ENTRY(kaui::Viewport*, viewport, ())                                                                     \
  ENTRY(kaui::MessageLoop*, messageLoop, ())                                                               \
  ENTRY(void, startPrivateMessage, (const wchar_t* name))                                                  \
  /* Whether the player is oversupplied (his crew's deaths and body are the local player's record). */     \
  ENTRY(bool, isOversupplied, ())

struct MAP_HOST_SERVICE {
  MAP_HOST_SERVICE_ENTRIES(SERVICE_MEMBER)
};
// Null puts back the neutral service. A table is kept by address: it must outlive its use.
void mapHostServiceInstall(const MAP_HOST_SERVICE* service);
// The installed service (the neutral one when none is).
const MAP_HOST_SERVICE& mapHostService();
