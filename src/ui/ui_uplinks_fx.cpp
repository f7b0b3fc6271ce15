// The interface's side of the effects' table: whether the game runs, and the interface sounds'
// end scripts, installed at start-up.
#include "fx/fxuplinks.h"
#include "ui/ui.h"

namespace {

const FX_INTERFACE_OPS kInterfaceForEffects = {.inGame = uiIsInGame, .runScript = uiRunScript};

}  // namespace

void uiInstallFxUplinks() { fxSetInterfaceOps(&kInterfaceForEffects); }
