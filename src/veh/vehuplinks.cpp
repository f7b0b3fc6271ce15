// The tables of what the vehicles reach above them, with their neutral entries.
#include "veh/vehuplinks.h"

#include <cstdarg>
#include <cwchar>

#include "app/core/services.h"

#include "app/core/chatsink.h"

namespace {

// Lets vehicle code call the crew, screen and key-binding modules without linking to them. Three
// file-local pointers start at tables of do-nothing functions; the setters hand a pointer, the
// offered table, the neutral table and a Service object to serviceInstallTable, and the accessors
// return whatever the pointer then targets. vehChatPrintf uses none of the tables and passes its
// formatted text straight to chatWideFull.
void noVehicleAction(vehVehicle*) {}
void noEnter(vehVehicle*, int) {}
void noAction() {}
void noIndex(int) {}
int none() { return 0; }
// Either pointer may be null, so a caller can ask for just one value. With no persona installed
// the crew counts as fully able and conscious, which keeps the controls working.
void fullAbility(float* ability, int* unconscious) {
  if (ability) *ability = 1.0f;
  if (unconscious) *unconscious = 0;
}
int noKey(int, uint32_t, const imapHandlerInfo*) { return 0; }
void noHitSounds(OBJECT*, int, float) {}

// An entry left out here would be a null pointer, and calling it would crash, so each new member
// of VEH_PERSONA_OPS needs a neutral function in this list, in declaration order.
const VEH_PERSONA_OPS kNoPersona = {                                    .enterVehicle = noEnter,
                                    .leaveVehicle = noVehicleAction,
                                    .switchCrewPosition = noIndex,
                                    .clearRememberedSelections = noAction,
                                    .controlAbility = fullAbility,
                                    .positionKey = noKey,
                                    .addHitSounds = noHitSounds,
                                    .bombsightClear = noAction,
                                    .selectCrewView = noIndex,
                                    .resetAllPhysiology = noAction,
                                    .resetGLoad = noAction,
                                    .markFrame = noAction,
                                    .inDeathView = none,
                                    .killCrew = none,
                                    .crewIncapacitated = none};

int noKeymaps(int) { return 0; }
const wchar_t* noWide(const char*) { return L""; }

const VEH_INTERFACE_OPS kNoInterface = {.showSpawnScreen = noAction,
                                        .showDespawnScreen = noAction,
                                        .loadVehicleKeymaps = noKeymaps,
                                        .exitDialogOpen = none,
                                        .openExitDialog = noAction,
                                        .toWide = noWide};

void noBind(uint32_t, vehKeyHandler) {}

// noBind drops the handler without recording it, so a binding made while this table is active is
// not replayed when a real one is installed.
const VEH_INPUT_MAP_OPS kNoInputMap = {.bindFunction = noBind, .setFunctionHandler = noBind, .unbindAll = noAction};

const VEH_PERSONA_OPS* gPersona = &kNoPersona;
const VEH_INTERFACE_OPS* gInterface = &kNoInterface;
const VEH_INPUT_MAP_OPS* gInputMap = &kNoInputMap;

// The services above, as the start-up check names them.
Service vehPersonaOpsService("the vehicles' crew service (VEH_PERSONA_OPS)");
Service vehInterfaceOpsService("the vehicles' screens service (VEH_INTERFACE_OPS)");
Service vehInputMapOpsService("the vehicles' key binding service (VEH_INPUT_MAP_OPS)");

}  // namespace

void vehSetPersonaOps(const VEH_PERSONA_OPS* ops)
{
  serviceInstallTable(gPersona, ops, kNoPersona, vehPersonaOpsService);
}
// Fetch the table again for each use: a reference kept across an install still points at the
// earlier table.
const VEH_PERSONA_OPS& vehPersona() { return *gPersona; }
void vehSetInterfaceOps(const VEH_INTERFACE_OPS* ops)
{
  serviceInstallTable(gInterface, ops, kNoInterface, vehInterfaceOpsService);
}
const VEH_INTERFACE_OPS& vehInterface() { return *gInterface; }
void vehSetInputMapOps(const VEH_INPUT_MAP_OPS* ops)
{
  serviceInstallTable(gInputMap, ops, kNoInputMap, vehInputMapOpsService);
}
const VEH_INPUT_MAP_OPS& vehInputMap() { return *gInputMap; }

void vehChatPrintf(int colour, const wchar_t* format, ...) {
  wchar_t line[4096];  // as long as a chat line may be
  va_list args;
  va_start(args, format);
  // The size is counted in wide characters, not bytes: 4096, of which one is the terminator.
  const int n = vswprintf(line, sizeof line / sizeof line[0], format, args);
  va_end(args);
  // A negative result means a formatting error or text over 4095 characters; the line is then
  // dropped whole, not cut short.
  if (n >= 0) chatWideFull(line, uint32_t(colour));
}
