// The soldier's full-screen overlays: a scoped rifle's sight picture and the binoculars.
#include "app/core/localplayer.h"
#include "fp/fp.h"
#include "fp/fpdata.h"
#include "fp/fpsoldier.h"
#include "veh/vehtype.h"
#include "veh/crewservice.h"

void fpFPSDrawOverlays()
{
  if (!fpFPSLocalBlock() || !localPlayerCategoryIs(VEH_TYPE_PERSON)) return;
  const fpFPSTrooperState& t = fpFPSLocalTrooper;
  // The scope's picture follows the soldier's country (the infantry kind's place in its triple).
  if (t.scopeView) crewService().sightDrawScopeOverlay(t.infantryKind);
  else if (t.weapon == BINOCS && (t.stateFlags & FPS_ST_AIM)) crewService().sightDrawBinoculars();
}
